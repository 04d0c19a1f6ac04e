// The cases of the diagnostics report "dds_vldr_info.txt": each kind of
// name and folder a run may find it in, on the systems where the kind
// exists, and what the run leaves there.  Each is run twice: a trial that
// stops for a missing "variables_in.txt" before it writes a line, and a
// whole trial.  The Linux rows (hostile_inputs_test.cpp) and the Windows
// rows (windows_rewrite_test.cpp) read this one table.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace testing_support {

enum class ReportPlace {
    Nothing,                      // no report stands there
    RunnersOwn,                   // an earlier run's report, the runner's own
    RunnersOwnReadOnly,           // the same, made read-only by its owner
    AnotherUsers,                 // another user's read-only report (Linux)
    AnotherUsersInStickyFolder,   // another user's, in a sticky folder of another's (Linux)
    FolderClosedToNewFiles,       // the runner's own, in a folder closed to new files (Linux)
    HeldSharingWriting,           // held open by another program that shares its writing (Windows)
    HeldSharingReading,           // held open by another program that shares its reading only (Windows)
};

struct ReportCase {
    const char* name;
    ReportPlace place;
    bool on_linux, on_windows;
    // 0: the report holds this run's lines (none for the stop); else the
    // iostat code of the report's warning lines, and the old report stays.
    int kept_with;
};

inline constexpr ReportCase kReportCases[] = {
    {"no report", ReportPlace::Nothing, true, true, 0},
    {"the runner's own report", ReportPlace::RunnersOwn, true, true, 0},
    {"the runner's own report, read-only", ReportPlace::RunnersOwnReadOnly, true, true, 9},
    {"another user's read-only report", ReportPlace::AnotherUsers, true, false, 0},
    {"another user's report in a sticky folder", ReportPlace::AnotherUsersInStickyFolder, true, false, 9},
    {"the runner's own report in a folder closed to new files", ReportPlace::FolderClosedToNewFiles, true, false, 0},
    {"a report held by a program that shares its writing", ReportPlace::HeldSharingWriting, false, true, 0},
    {"a report held by a program that shares its reading only", ReportPlace::HeldSharingReading, false, true, 30},
};

// What an earlier run left in the report.
inline const std::string kOldReport = "old report\r\n";
// A trial vector of the example project.
inline const std::string kTrialVector = "1.5\r\n0.4\r\n0.3\r\n2.0e-5\r\n3.0e-5\r\n2.1\r\n2.4\r\n";

// The console of a run that kept its old report: the lines of the run
// without one (`clean`), with the report's warning lines once the opening
// banner (`banner`, the whole console of a run that stops before its first
// line of its own) is written.
inline std::string with_report_warning(const std::string& clean, const std::string& banner, int code) {
    std::string status = std::to_string(code);
    status.insert(0, 12 - status.size(), ' ');
    return banner + " Problems on unit 51\n filename = dds_vldr_info.txt\n iostat code =" + status + "\n" +
           clean.substr(banner.size());
}

// The run `r` of case `c` (`stops`: the trial that stops) against the runs
// of a project with no report, `clean` (the stop, then the whole trial),
// and the report that the whole trial wrote, `lines`: the same status and
// stop, the same console (with the warning where the report is kept), and
// in `report` this run's lines, or the old report.
inline void expect_report_case(const ReportCase& c, bool stops, const RunResult (&clean)[2], const std::string& lines,
                               const RunResult& r, const std::string& report) {
    const RunResult& as_clean = clean[stops ? 0 : 1];
    EXPECT_EQ(r.status, as_clean.status) << r.err;
    EXPECT_EQ(r.err, as_clean.err);
    EXPECT_EQ(r.out, c.kept_with == 0 ? as_clean.out : with_report_warning(as_clean.out, clean[0].out, c.kept_with));
    EXPECT_EQ(report, c.kept_with != 0 ? kOldReport : stops ? "" : lines);
}

}  // namespace testing_support
