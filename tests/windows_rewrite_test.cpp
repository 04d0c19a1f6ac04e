// Rewrites on Windows, on copies of the example project: a file that another
// program holds without sharing, or that is read-only, stops the set-up
// before any file changes and the stop says which of the two it is; a file
// held for a moment is waited for; Ctrl+C removes the temporary files and
// ends the run, or waits while the set-up's files go in place; paths longer
// than 260 characters, and every path in the form the system is given it;
// the attributes, security and creation time of a replaced file are kept,
// and a file that appears meanwhile is replaced; a run ended outright as
// its files go in place leaves each whole, old or new.
//
// Wine, where these tests run in CI, does not deliver console control events
// to programs without a console window, so the interrupt comes through the
// platform's seam, which runs the console's handler on a thread of its own
// as the console does.
#include <gtest/gtest.h>
#include <windows.h>
#include <sddl.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "connector.h"
#include "report_cases.h"
#include "runtime/journal.h"
#include "runtime/platform/platform.h"
#include "runtime/replacement.h"
#include "runtime/units.h"
#include "state/area_veldarin.h"
#include "test_support.h"

using testing_support::read_file;
using testing_support::run_captured;
using testing_support::RunResult;
using testing_support::TempDir;

namespace fs = std::filesystem;

namespace {

// The files a set-up replaces, and the one it deletes.
const char* const kReplaced[] = {"dds/DDS_init.txt", "dds/variables_in.txt", "basin/example.par",
                                 "dds/pre_emption_value.txt"};

// Which of the replaced files of the project at `root` are as in `before`.
std::map<std::string, bool> unchanged(const std::string& root, const std::map<std::string, std::string>& before) {
    std::map<std::string, bool> same;
    for (const char* f : kReplaced) same[f] = read_file(root + "/" + f) == before.at(f);
    return same;
}

std::map<std::string, std::string> replaced_files(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const char* f : kReplaced) files[f] = read_file(root + "/" + f);
    return files;
}

// Names beginning with a dot, the temporary files of replacements, in the
// project's folders.
std::vector<std::string> temporary_files(const std::string& root) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.path().filename().string()[0] == '.') found.push_back(e.path().generic_string());
    return found;
}

// A run of the connector in the working folder `dds`, as the optimiser
// starts it.
RunResult run_connector(const std::string& dds) {
    reset_model_state();
    connector_workers = kRealWorkers;
    RunResult r = run_captured(CONNECTOR_DDS_VELDARIN, {}, dds);
    reset_model_state();
    return r;
}

// A copy of the example project under `root` (in `deep`, a chain of folders,
// when given), ready for a set-up run, with the optimiser's
// "pre_emption_value.txt" that the set-up deletes.
struct ExampleCopy {
    TempDir root;
    std::string path;
    explicit ExampleCopy(const std::string& deep = {}) : path(deep.empty() ? root.path() : root.file(deep)) {
        fs::create_directories(path);
        fs::copy(EXAMPLE_DIR, path, fs::copy_options::recursive);
        root.write((deep.empty() ? "" : deep + "/") + "dds/variables_in.txt", "-999.9\r\n");
        root.write((deep.empty() ? "" : deep + "/") + "dds/pre_emption_value.txt", "1\r\n");
    }
    std::string file(const std::string& rel) const { return path + "/" + rel; }
    RunResult run() const { return run_connector(file("dds")); }
};

const char* const kChildEnv = "VELDARIN_TEST_CHILD";

// Starts this test program again, running only the test `test` with the
// child's work in kChildEnv; its process handle.
HANDLE start_child(const std::string& test, const std::string& work) {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=" + fs::path(test).wstring();
    ::SetEnvironmentVariableA(kChildEnv, work.c_str());
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const BOOL started =
        ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    ::SetEnvironmentVariableA(kChildEnv, nullptr);
    if (!started) return nullptr;
    ::CloseHandle(pi.hThread);
    return pi.hProcess;
}

DWORD wait_for_exit(HANDLE process) {
    ::WaitForSingleObject(process, 120000);
    DWORD code = 0;
    ::GetExitCodeProcess(process, &code);
    ::CloseHandle(process);
    return code;
}

bool wait_until(const std::function<bool()>& ready) {
    for (int i = 0; i < 6000; ++i) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The child's work, "<what>|<argument>|<argument>".
std::vector<std::string> child_work() {
    const char* work = std::getenv(kChildEnv);
    std::vector<std::string> parts;
    if (!work) return parts;
    std::string s = work;
    for (std::size_t at = 0;;) {
        const std::size_t bar = s.find('|', at);
        parts.push_back(s.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
        if (bar == std::string::npos) return parts;
        at = bar + 1;
    }
}

// Where the child's interrupt comes: at `step` of the replacement of a file
// whose name ends in `file`.
rt::ReplacementStep g_interrupt_step;
std::string g_interrupt_file;

void interrupt_the_run(std::string_view file, rt::ReplacementStep step) {
    static bool raised = false;
    if (raised || step != g_interrupt_step || !file.ends_with(g_interrupt_file)) return;
    raised = true;
    rt::platform::raise_interrupt();
    // Outside a hold the handler ends the process at once; while the files
    // go in place it waits for their end.
    if (step == rt::ReplacementStep::Record) std::this_thread::sleep_for(std::chrono::seconds(60));
}

// A file held for a moment, as a virus scanner or an indexer holds one: a
// handle of this process that shares `share` (share modes bind handles, in
// one process as between two), taken as the run starts or when the
// replacement of a file whose name ends in `at` is about to go in place,
// and closed as soon as the run waits for it.
struct MomentaryHold {
    std::wstring file;
    std::string at;  // empty: from the start of the run
    DWORD share = 0;
    HANDLE handle = nullptr;
    bool taken = false;
    int waits = 0;
};
MomentaryHold g_moment;

void take_momentary_hold() {
    g_moment.handle = ::CreateFileW(g_moment.file.c_str(), GENERIC_READ, g_moment.share, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    g_moment.taken = g_moment.handle != INVALID_HANDLE_VALUE;
}

void hold_at_step(std::string_view file, rt::ReplacementStep step) {
    if (!g_moment.taken && !g_moment.at.empty() && step == rt::ReplacementStep::PutInPlace &&
        file.ends_with(g_moment.at))
        take_momentary_hold();
}

void release_at_first_wait() {
    ++g_moment.waits;
    if (g_moment.handle && g_moment.handle != INVALID_HANDLE_VALUE) ::CloseHandle(g_moment.handle);
    g_moment.handle = nullptr;
}

// A file's content without the line of its creation date, which differs
// from run to run.
std::string without_creation_date(const std::string& content) {
    const std::size_t at = content.find(":CreationDate");
    if (at == std::string::npos) return content;
    const std::size_t end = content.find('\n', at);
    return content.substr(0, at) + (end == std::string::npos ? "" : content.substr(end + 1));
}

// The names in the folder `folder`.
std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// Within a run: each file of `replaced` rewritten to "new" and each of
// `deleted` deleted, held to go in place together as a set-up's files do,
// or, not `held`, each replaced as its unit closes, as a trial's are.
void replace_and_delete(const std::vector<std::string>& replaced, const std::vector<std::string>& deleted,
                        bool held) {
    rt::hold_replacements(held);
    for (const std::string& name : replaced) {
        rt::open_replacement(9, name, rt::OpenStatus::Old);
        ASSERT_EQ(rt::unit(9).write_record("new"), 0);
        rt::close_unit(9, rt::CloseStatus::Replace);
    }
    for (const std::string& name : deleted) {
        rt::open_null(10, name);
        rt::close_unit(10, rt::CloseStatus::Delete);
    }
    rt::hold_replacements(false);
    rt::put_held_replacements_in_place();
}

}  // namespace

// The other process of the tests below; it does nothing when started as a
// test of its own.
TEST(WindowsChild, DoesWhatItsParentAsks) {
    const std::vector<std::string> work = child_work();
    if (work.empty()) GTEST_SKIP() << "started by the tests below only";
    if (work[0] == "hold" && work.size() == 4) {
        // Holds the file until the marker is removed, sharing nothing,
        // reading, reading and writing but not its deletion, or all three.
        const DWORD share = work[3] == "rwd"  ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                            : work[3] == "rw" ? FILE_SHARE_READ | FILE_SHARE_WRITE
                            : work[3] == "r"  ? FILE_SHARE_READ
                                              : 0;
        HANDLE h = ::CreateFileW(fs::path(work[1]).wstring().c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        std::FILE* marker = std::fopen(work[2].c_str(), "wb");
        ASSERT_NE(marker, nullptr);
        std::fclose(marker);
        wait_until([&] { return !fs::exists(work[2]); });
        ::CloseHandle(h);
    } else if (work[0] == "interrupt" && work.size() == 4) {
        // A set-up run that an interrupt cuts at the given step and file.
        g_interrupt_step = work[2] == "record" ? rt::ReplacementStep::Record : rt::ReplacementStep::PutInPlace;
        g_interrupt_file = work[3];
        rt::set_replacement_hook(interrupt_the_run);
        reset_model_state();
        connector_workers = kRealWorkers;
        run_captured(CONNECTOR_DDS_VELDARIN, {}, work[1]);
        ADD_FAILURE() << "the run was not ended by the interrupt";
    } else if (work[0] == "kill" && work.size() == 4) {
        // A set-up run killed outright at the given step of the given file:
        // at the commit ("commit"), as the file goes in place ("put"), or
        // once every file is in place and before the record goes ("end").
        g_interrupt_step = work[2] == "commit" ? rt::ReplacementStep::Commit
                           : work[2] == "end"  ? rt::ReplacementStep::EndCommit
                                               : rt::ReplacementStep::PutInPlace;
        g_interrupt_file = work[3];
        rt::set_replacement_hook([](std::string_view file, rt::ReplacementStep step) {
            if (step == g_interrupt_step && file.ends_with(g_interrupt_file))
                ::TerminateProcess(::GetCurrentProcess(), 137);
        });
        reset_model_state();
        connector_workers = kRealWorkers;
        run_captured(CONNECTOR_DDS_VELDARIN, {}, work[1]);
        ADD_FAILURE() << "the run was not killed";
    } else if (work[0] == "end at step" && work.size() == 3) {
        // A run ended outright after the given step of putting the parameter
        // file in its place; one that takes fewer steps ends as usual.
        static int steps_left = std::stoi(work[2]);
        rt::platform::set_put_in_place_step_call([](const std::wstring& file) {
            if (file.ends_with(L"\\example.par") && --steps_left == 0) ::TerminateProcess(::GetCurrentProcess(), 137);
        });
        run_connector(work[1]);
    } else {
        FAIL() << "unknown work";
    }
}

// A file the set-up must replace or delete that another program holds
// (sharing nothing, reading only, or reading and writing but not its
// deletion), or that is
// read-only, stops the run before any file changes: with the stop's own
// lines (the reader's, for a file that is read first) and one more that
// says which of the two it is.  Every file of the project stays as it was,
// "pre_emption_value.txt" included, and no temporary file is left.
TEST(WindowsRewrite, AFileThatCannotBeReplacedOrDeletedStopsTheSetUpAndLeavesEveryFileAsItWas) {
    const std::string held_line = "The file is held open by another program: close it there and run again.\n";
    const std::string read_only_line = "The file is read-only: clear Read-only in its Properties and run again.\n";
    struct Case {
        const char* name;
        std::string file;
        const char* hold;  // what another program that holds it shares ("none", "r", "rw"), or "read-only"
        std::string err;   // standard error, whole
        bool opening;      // the parameter file's stop: its lines on standard output before
    };
    const Case cases[] = {
        {"DDS_init.txt held by another program", "dds/DDS_init.txt", "none",
         "Run-time error 30: open failure (unit 9, file \"DDS_init.txt\")\n" + held_line, false},
        {"the parameter file held by another program", "basin/example.par", "none",
         " Program aborted in read_par_parser @ 289\n" + held_line, true},
        {"the parameter file held by another program that shares its reading", "basin/example.par", "r",
         " Program aborted in write_par_10 @ ~104\n" + held_line, true},
        {"variables_in.txt read-only", "dds/variables_in.txt", "read-only",
         "Run-time error 9: permission to access file denied (unit 9, file \"variables_in.txt\")\n" +
             read_only_line,
         false},
        {"the parameter file read-only", "basin/example.par", "read-only",
         " Program aborted in write_par_10 @ ~104\n" + read_only_line, true},
        {"pre_emption_value.txt held by another program, sharing nothing", "dds/pre_emption_value.txt", "none",
         "Run-time error 30: open failure (unit 99, file \"pre_emption_value.txt\")\n" + held_line, false},
        {"pre_emption_value.txt held by another program, not sharing its deletion", "dds/pre_emption_value.txt", "rw",
         "Run-time error 30: open failure (unit 99, file \"pre_emption_value.txt\")\n" + held_line, false},
        {"pre_emption_value.txt read-only", "dds/pre_emption_value.txt", "read-only",
         "Run-time error 9: permission to access file denied (unit 99, file \"pre_emption_value.txt\")\n" +
             read_only_line,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExampleCopy project;
        const auto before = replaced_files(project.path);
        const std::string file = project.file(c.file);
        HANDLE holder = nullptr;
        TempDir markers;
        const std::string marker = markers.file("held");
        if (c.hold == std::string("read-only")) {
            ::SetFileAttributesW(fs::path(file).wstring().c_str(), FILE_ATTRIBUTE_READONLY);
        } else {
            holder = start_child("WindowsChild.DoesWhatItsParentAsks", "hold|" + file + "|" + marker + "|" + c.hold);
            ASSERT_NE(holder, nullptr);
            ASSERT_TRUE(wait_until([&] { return fs::exists(marker); }));
        }
        const RunResult r = project.run();
        EXPECT_EQ(r.err, c.err);
        if (c.opening) {
            EXPECT_NE(r.out.find("\n  Error opening..\\basin\\example.par "), std::string::npos) << r.out;
            EXPECT_TRUE(r.out.ends_with(" \n on unit=          50\n \n")) << r.out;
        }
        if (holder) {
            fs::remove(marker);
            EXPECT_EQ(wait_for_exit(holder), 0u);
        }
        ::SetFileAttributesW(fs::path(file).wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
        for (const auto& [name, same] : unchanged(project.path, before)) EXPECT_TRUE(same) << name;
        EXPECT_EQ(temporary_files(project.path), std::vector<std::string>{});
    }
}

// A report that another program holds open (a viewer that follows it, say)
// cannot be replaced: it is written through where the holder shares its
// writing, and the run ends as one that nothing held; where the holder
// shares less, the report stays, with its warning lines (the diagnostics
// report, and the run goes on) or its stop (a set-up's own reports, before
// the parameter file is rewritten), as when reports were written through;
// so it does where it has another name, which is never written through.
TEST(WindowsRewrite, AReportHeldByAnotherProgramIsWrittenThroughWhereItsHolderSharesItsWriting) {
    const std::string trial = "1.5\r\n0.4\r\n0.3\r\n2.0e-5\r\n3.0e-5\r\n2.1\r\n2.4\r\n";
    const std::string held_line = "The file is held open by another program: close it there and run again.\n";
    enum class Ends { AsUnheld, WithWarning, WithStop };
    struct Case {
        bool set_up;
        const char* report;
        const char* share;  // what its holder shares
        Ends ends;
        std::string lines;  // on standard output (with a warning) or error (with a stop)
        bool other_name = false;  // the report has another name, "private.txt" beside the project
    };
    const std::string unit51 = " Problems on unit 51\n filename = dds_vldr_info.txt\n iostat code =          30\n";
    const std::string summary_stop = "Program aborted in par_init @ 566\n" + held_line;
    const std::string limits_stop = "Program aborted in par_init @ 472\n" + held_line;
    const Case cases[] = {
        {true, "dds_vldr_info.txt", "none", Ends::WithWarning, unit51},
        {true, "dds_vldr_info.txt", "r", Ends::WithWarning, unit51},
        {true, "dds_vldr_info.txt", "rw", Ends::AsUnheld, ""},
        {true, "dds_vldr_info.txt", "rwd", Ends::AsUnheld, ""},
        {true, "summary_header.txt", "none", Ends::WithStop, summary_stop},
        {true, "summary_header.txt", "r", Ends::WithStop, summary_stop},
        {true, "summary_header.txt", "rw", Ends::AsUnheld, ""},
        {true, "summary_header.txt", "rwd", Ends::AsUnheld, ""},
        {true, "dds_init_value.txt", "none", Ends::WithStop, limits_stop},
        {true, "dds_init_value.txt", "r", Ends::WithStop, limits_stop},
        {true, "dds_init_value.txt", "rw", Ends::AsUnheld, ""},
        {true, "dds_init_value.txt", "rwd", Ends::AsUnheld, ""},
        {false, "dds_vldr_info.txt", "none", Ends::WithWarning, unit51},
        {false, "dds_vldr_info.txt", "r", Ends::WithWarning, unit51},
        {false, "dds_vldr_info.txt", "rw", Ends::AsUnheld, ""},
        {false, "dds_vldr_info.txt", "rwd", Ends::AsUnheld, ""},
        // Never written through where it has another name.
        {false, "dds_vldr_info.txt", "rwd", Ends::WithWarning, unit51, true},
    };
    ExampleCopy unheld_set_up, unheld_trial;
    unheld_trial.root.write("dds/variables_in.txt", trial);
    const RunResult set_up = unheld_set_up.run(), trial_run = unheld_trial.run();
    ASSERT_EQ(set_up.status, 0);
    ASSERT_EQ(trial_run.status, 0);
    const std::string rewritten = "\n veldarin par file rewritten\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.set_up ? "set-up, " : "trial, ") + c.report + " held sharing " + c.share +
                     (c.other_name ? ", with another name" : ""));
        const ExampleCopy& unheld = c.set_up ? unheld_set_up : unheld_trial;
        const RunResult& as_unheld = c.set_up ? set_up : trial_run;
        ExampleCopy project;
        if (!c.set_up) project.root.write("dds/variables_in.txt", trial);
        const std::string report = std::string("dds/") + c.report;
        project.root.write(report, "old report\r\n");
        if (c.other_name) {
            ASSERT_TRUE(::CreateHardLinkW(fs::path(project.root.file("private.txt")).wstring().c_str(),
                                          fs::path(project.file(report)).wstring().c_str(), nullptr));
        }
        TempDir markers;
        const std::string marker = markers.file("held");
        HANDLE holder = start_child("WindowsChild.DoesWhatItsParentAsks",
                                    "hold|" + project.file(report) + "|" + marker + "|" + c.share);
        ASSERT_NE(holder, nullptr);
        ASSERT_TRUE(wait_until([&] { return fs::exists(marker); }));
        const RunResult r = project.run();
        fs::remove(marker);
        EXPECT_EQ(wait_for_exit(holder), 0u);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.ends == Ends::WithStop ? c.lines : "");
        if (c.ends == Ends::AsUnheld) {
            EXPECT_EQ(r.out, as_unheld.out);
        }
        if (c.ends == Ends::WithWarning) {
            EXPECT_NE(r.out.find("\n" + c.lines), std::string::npos) << r.out;
        }
        EXPECT_EQ(r.out.find(rewritten) != std::string::npos, c.ends != Ends::WithStop) << r.out;
        EXPECT_EQ(read_file(project.file(report)),
                  c.ends == Ends::AsUnheld ? read_file(unheld.file(report)) : "old report\r\n");
        if (c.ends != Ends::WithStop) {
            EXPECT_EQ(without_creation_date(read_file(project.file("basin/example.par"))),
                      without_creation_date(read_file(unheld.file("basin/example.par"))));
        }
        if (c.other_name) {
            EXPECT_EQ(project.root.read("private.txt"), "old report\r\n");
        }
        EXPECT_EQ(temporary_files(project.path), std::vector<std::string>{});
    }
}

// The table of report cases, on those that exist on Windows: a trial that
// stops for a missing variables_in.txt before its first line leaves the
// report empty, whether or not another program holds it, a whole trial
// leaves its lines, and a report that the run may not replace stays as it
// was, with the report's warning lines once the banner is written.
TEST(WindowsRewrite, TheDiagnosticsReportHoldsThisRunsLinesOrTheRunSaysWhyNot) {
    using testing_support::kReportCases;
    using testing_support::ReportPlace;
    ExampleCopy stopping, whole;
    fs::remove(stopping.file("dds/variables_in.txt"));
    whole.root.write("dds/variables_in.txt", testing_support::kTrialVector);
    const RunResult clean[] = {stopping.run(), whole.run()};
    ASSERT_EQ(clean[0].status, 29) << clean[0].err;
    ASSERT_NE(clean[1].out.find("\n veldarin par file rewritten\n"), std::string::npos) << clean[1].out;
    const std::string lines = read_file(whole.file("dds/dds_vldr_info.txt"));
    ASSERT_NE(lines.find(" Grid properties:"), std::string::npos);
    for (const auto& c : kReportCases) {
        if (!c.on_windows) continue;
        for (const bool stops : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (stops ? ", a trial that stops" : ", a whole trial"));
            ExampleCopy project;
            if (stops) fs::remove(project.file("dds/variables_in.txt"));
            else project.root.write("dds/variables_in.txt", testing_support::kTrialVector);
            const std::string report = project.file("dds/dds_vldr_info.txt");
            if (c.place != ReportPlace::Nothing) project.root.write("dds/dds_vldr_info.txt", testing_support::kOldReport);
            if (c.place == ReportPlace::RunnersOwnReadOnly)
                ::SetFileAttributesW(fs::path(report).wstring().c_str(), FILE_ATTRIBUTE_READONLY);
            TempDir markers;
            const std::string marker = markers.file("held");
            HANDLE holder = nullptr;
            if (c.place == ReportPlace::HeldSharingWriting || c.place == ReportPlace::HeldSharingReading) {
                holder = start_child("WindowsChild.DoesWhatItsParentAsks",
                                     "hold|" + report + "|" + marker + "|" +
                                         (c.place == ReportPlace::HeldSharingWriting ? "rw" : "r"));
                ASSERT_NE(holder, nullptr);
                ASSERT_TRUE(wait_until([&] { return fs::exists(marker); }));
            }
            const RunResult r = project.run();
            if (holder) {
                fs::remove(marker);
                EXPECT_EQ(wait_for_exit(holder), 0u);
            }
            ::SetFileAttributesW(fs::path(report).wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
            testing_support::expect_report_case(c, stops, clean, lines, r, read_file(report));
            EXPECT_EQ(temporary_files(project.path), std::vector<std::string>{});
        }
    }
}

// A report that another program opens once the run has made its new file,
// and holds, cannot take its place: its warning lines say so, the old
// report stays, and the trial, whose parameter file was rewritten, ends as
// one without the report.
TEST(WindowsRewrite, AReportHeldFromItsPutInPlaceOnLeavesItsWarningAndTheTrialEndsAsWithoutIt) {
    ExampleCopy project;
    project.root.write("dds/variables_in.txt", "1.5\r\n0.4\r\n0.3\r\n2.0e-5\r\n3.0e-5\r\n2.1\r\n2.4\r\n");
    project.root.write("dds/dds_vldr_info.txt", "old report\r\n");
    g_moment = MomentaryHold{fs::path(project.file("dds/dds_vldr_info.txt")).wstring(), "dds_vldr_info.txt",
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE};
    rt::set_replacement_hook(hold_at_step);
    const RunResult r = project.run();
    rt::set_replacement_hook(nullptr);
    EXPECT_TRUE(g_moment.taken);
    release_at_first_wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("\n veldarin par file rewritten\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n Problems on unit 51\n filename = dds_vldr_info.txt\n iostat code =          60\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(read_file(project.file("dds/dds_vldr_info.txt")), "old report\r\n");
    EXPECT_EQ(temporary_files(project.path), std::vector<std::string>{});
}

// Files held together go in place together or not at all: a file of the
// group that another program holds is refused before any file changes,
// whether it is to be replaced (held without sharing) or deleted (held
// without sharing its deletion).
TEST(WindowsRewrite, HeldFilesGoInPlaceTogetherOrNotAtAll) {
    struct Case {
        const char* name;
        std::string held;
        const char* share;
    };
    const Case cases[] = {
        {"the second file to be replaced, held without sharing", "b.txt", "none"},
        {"the file to be deleted, held without sharing its deletion", "c.txt", "rw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        for (const char* f : {"a.txt", "b.txt", "c.txt"}) d.write(f, "old\r\n");
        TempDir markers;
        const std::string marker = markers.file("held");
        HANDLE holder = start_child("WindowsChild.DoesWhatItsParentAsks",
                                    "hold|" + d.file(c.held) + "|" + marker + "|" + c.share);
        ASSERT_NE(holder, nullptr);
        ASSERT_TRUE(wait_until([&] { return fs::exists(marker); }));
        const RunResult r =
            run_captured([] { replace_and_delete({"a.txt", "b.txt"}, {"c.txt"}, true); }, {}, d.path());
        fs::remove(marker);
        EXPECT_EQ(wait_for_exit(holder), 0u);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find("\"" + c.held + "\""), std::string::npos) << r.err;
        for (const char* f : {"a.txt", "b.txt", "c.txt"}) EXPECT_EQ(d.read(f), "old\r\n") << f;
        EXPECT_EQ(names_in(d.path()), (std::set<std::string>{"a.txt", "b.txt", "c.txt"}));
    }
}

// A file that another program holds for a moment (a virus scanner or an
// indexer) is waited for wherever the set-up meets it: as the parameter
// file is read, as "pre_emption_value.txt" is checked and deleted, as the
// parameter file is replaced.  The run ends clean, with the files of a run
// that nothing held.
TEST(WindowsRewrite, AFileHeldForAMomentIsWaitedForAndTheSetUpEndsClean) {
    struct Case {
        const char* name;
        std::string file;
        std::string at;  // the replacement at whose put in place the hold begins; empty: before the run
        DWORD share;     // what the holder shares
    };
    const Case cases[] = {
        {"the parameter file, as it is read", "basin/example.par", "", 0},
        {"pre_emption_value.txt, as it is checked before the files go in place", "dds/pre_emption_value.txt", "",
         FILE_SHARE_READ | FILE_SHARE_WRITE},
        {"pre_emption_value.txt, as it is deleted", "dds/pre_emption_value.txt", "variables_in.txt",
         FILE_SHARE_READ | FILE_SHARE_WRITE},
        {"the parameter file, as it is replaced", "basin/example.par", "example.par", 0},
    };
    ExampleCopy untouched;
    ASSERT_EQ(untouched.run().status, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExampleCopy project;
        g_moment = MomentaryHold{fs::path(project.file(c.file)).wstring(), c.at, c.share};
        if (c.at.empty()) take_momentary_hold();
        rt::set_replacement_hook(hold_at_step);
        rt::platform::set_held_file_wait_call(release_at_first_wait);
        const RunResult r = project.run();
        rt::platform::set_held_file_wait_call(nullptr);
        rt::set_replacement_hook(nullptr);
        const int waits = g_moment.waits;
        release_at_first_wait();
        EXPECT_TRUE(g_moment.taken);
        EXPECT_EQ(waits, 1);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        for (const char* f : kReplaced)
            EXPECT_EQ(without_creation_date(read_file(project.file(f))),
                      without_creation_date(read_file(untouched.file(f))))
                << f;
        EXPECT_EQ(temporary_files(project.path), std::vector<std::string>{});
    }
}

// A file that did not exist when its rewrite began but appears before the
// new content goes in place (another program made it) is replaced by it.
TEST(WindowsRewrite, AFileThatAppearsBeforeThePutInPlaceIsReplaced) {
    TempDir d;
    const RunResult r = run_captured(
        [&] {
            rt::open_replacement(9, "f.txt", rt::OpenStatus::Unknown);
            ASSERT_EQ(rt::unit(9).write_record("new"), 0);
            d.write("f.txt", "made meanwhile\r\n");
            rt::close_unit(9, rt::CloseStatus::Replace);
        },
        {}, d.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(d.read("f.txt"), "new\r\n");
    EXPECT_EQ(names_in(d.path()), std::set<std::string>{"f.txt"});
}

// Ctrl+C as the set-up writes a file ends the run at once with the status
// of an interrupt and leaves every file as it was, without temporary files;
// as its files go in place, it waits until all of them are new.
TEST(WindowsRewrite, CtrlCDuringTheSetUpRemovesTheTemporaryFilesOrWaitsForTheFilesToGoInPlace) {
    struct Case {
        const char* step;
        const char* file;
        bool all_new;
    };
    const Case cases[] = {
        {"record", "DDS_init.txt", false},
        {"record", "example.par", false},
        {"put", "example.par", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " " + c.file);
        ExampleCopy project;
        const auto before = replaced_files(project.path);
        HANDLE child = start_child("WindowsChild.DoesWhatItsParentAsks", std::string("interrupt|") +
                                                                             project.file("dds") + "|" + c.step +
                                                                             "|" + c.file);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(wait_for_exit(child), static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
        EXPECT_EQ(temporary_files(project.path), std::vector<std::string>{});
        for (const auto& [name, same] : unchanged(project.path, before)) EXPECT_EQ(same, !c.all_new) << name;
    }
}

// A project deeper than 260 characters: the set-up and a trial run rewrite
// its files.
TEST(WindowsRewrite, PathsLongerThan260CharactersWork) {
    std::string deep;
    for (int i = 0; i < 6; ++i) deep += std::string(50, static_cast<char>('a' + i)) + "/";
    deep += "project";
    ExampleCopy project(deep);
    ASSERT_GT(fs::absolute(project.file("basin/example.par")).string().size(), 260u);
    const auto before = replaced_files(project.path);
    RunResult r = project.run();
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& [name, same] : unchanged(project.path, before)) EXPECT_FALSE(same) << name;
    r = project.run();  // a trial run on the vector the set-up wrote
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(temporary_files(project.path), std::vector<std::string>{});
}

// A file whose name is too long for a temporary name of its own (a dot, the
// name and ".new-" with the working folder's mark and six letters would pass
// the 255 letters a name may have) is rewritten through a temporary name of
// that form cut from the name's first letters: alone, as a trial rewrites
// its parameter file, and in a group with a commit record, as a set-up does.
// A temporary file of that cut name that a killed run of the same working
// folder left goes, and nothing but another working folder's is left beside
// the file.
TEST(WindowsRewrite, AFileWhoseNameIsTooLongForATemporaryNameOfItsOwnIsRewritten) {
    static const std::string name = std::string(246, 'p') + ".par";
    static std::string folder;
    static std::vector<std::string> seen;  // the file's temporary names as it goes in place
    const struct {
        const char* name;
        bool group;
    } cases[] = {{"alone, as a trial", false}, {"in a group, as a set-up", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        d.write(name, "old\r\n");
        d.write("gone.txt", "old\r\n");
        // The name's first 226 letters leave room for the dot and
        // ".new-<mark>-XXXXXX".
        const std::string cut = "." + name.substr(0, 226) + ".new-";
        std::string killed = rt::platform::temp_name_of(name, rt::platform::folder_identity(d.path()));
        ASSERT_TRUE(killed.starts_with(cut)) << killed;
        d.write(killed.replace(killed.size() - 6, 6, "KILLED"), "left by a killed run\r\n");
        const TempDir elsewhere;
        std::string others = rt::platform::temp_name_of(name, rt::platform::folder_identity(elsewhere.path()));
        ASSERT_NE(others.substr(0, others.size() - 6), killed.substr(0, killed.size() - 6));
        d.write(others.replace(others.size() - 6, 6, "OTHERS"), "another project's journal\r\n");
        folder = d.path();
        seen.clear();
        rt::set_replacement_hook([](std::string_view file, rt::ReplacementStep step) {
            if (step != rt::ReplacementStep::PutInPlace || file != name) return;
            for (const auto& e : fs::directory_iterator(folder))
                if (const std::string n = e.path().filename().string(); n.starts_with(".ppp") && !n.ends_with("OTHERS"))
                    seen.push_back(n);
        });
        const RunResult r = run_captured([&] { replace_and_delete({name}, {"gone.txt"}, c.group); }, {}, d.path());
        rt::set_replacement_hook(nullptr);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(d.read(name), "new\r\n");
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_TRUE(seen[0].starts_with(cut)) << seen[0];
        EXPECT_EQ(seen[0].size(), 255u);
        EXPECT_EQ(names_in(d.path()), (std::set<std::string>{name, others}));
    }
}

// The replaced file keeps its attributes, its security (owner, group and
// DACL) and its creation time, which the rename that puts the new file in
// its place does not carry; a file that did not exist is created.  Wine
// keeps a DACL as the file's mode, which the new file's DACL then shows,
// and no creation time that a program sets: that is compared only where the
// system keeps it.
TEST(WindowsRewrite, AReplacedFileKeepsItsAttributesSecurityAndCreationTime) {
    TempDir d;
    d.write("f.txt", "old\r\n");
    const std::wstring f = fs::path(d.file("f.txt")).wstring();
    const auto security_of = [&] {
        constexpr SECURITY_INFORMATION kWhat =
            OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
        DWORD size = 0;
        ::GetFileSecurityW(f.c_str(), kWhat, nullptr, 0, &size);
        std::vector<BYTE> sd(size);
        LPWSTR text = nullptr;
        if (size == 0 || !::GetFileSecurityW(f.c_str(), kWhat, sd.data(), size, &size) ||
            !::ConvertSecurityDescriptorToStringSecurityDescriptorW(sd.data(), SDDL_REVISION_1, kWhat, &text, nullptr))
            return std::wstring(L"none");
        const std::wstring s = text;
        ::LocalFree(text);
        return s;
    };
    const auto creation_time_of = [&] {
        WIN32_FILE_ATTRIBUTE_DATA a{};
        ::GetFileAttributesExW(f.c_str(), GetFileExInfoStandard, &a);
        return (static_cast<std::uint64_t>(a.ftCreationTime.dwHighDateTime) << 32) | a.ftCreationTime.dwLowDateTime;
    };
    // Everyone may change it, which no new file of the folder allows.
    PSECURITY_DESCRIPTOR everyone = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;WD)", SDDL_REVISION_1, &everyone,
                                                                       nullptr));
    ASSERT_TRUE(::SetFileSecurityW(f.c_str(), DACL_SECURITY_INFORMATION, everyone));
    ::LocalFree(everyone);
    HANDLE h = ::CreateFileW(f.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    const FILETIME in_2001{0xC89DC000u, 0x01C07385u};  // 2001-01-01
    ::SetFileTime(h, &in_2001, nullptr, nullptr);
    ::CloseHandle(h);
    const bool creation_time_kept = creation_time_of() == 0x01C07385C89DC000u;
    ::SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    const std::wstring security = security_of();
    const RunResult r = run_captured(
        [] {
            for (const char* name : {"f.txt", "new.txt"}) {
                rt::open_replacement(9, name, rt::OpenStatus::Unknown);
                ASSERT_EQ(rt::unit(9).write_record("new"), 0);
                rt::close_unit(9, rt::CloseStatus::Replace);
            }
        },
        {}, d.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(d.read("f.txt"), "new\r\n");
    EXPECT_EQ(d.read("new.txt"), "new\r\n");
    const DWORD attributes = ::GetFileAttributesW(f.c_str());
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE),
              static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(security_of(), security);
    if (creation_time_kept) {
        EXPECT_EQ(creation_time_of(), 0x01C07385C89DC000u);
    }
    ::SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(names_in(d.path()), (std::set<std::string>{"f.txt", "new.txt"}));
}

// A read-only file opens for reading, and a write to it is refused (error 9);
// a file that will be written is refused at the open.
TEST(WindowsUnits, AReadOnlyFileIsReadButNotWritten) {
    TempDir d;
    d.write("ro.txt", "x\r\n");
    const std::wstring f = fs::path(d.file("ro.txt")).wstring();
    ::SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_READONLY);
    const RunResult r = run_captured(
        [] {
            std::ostream& out = *rt::io().out;
            out << rt::open_status(9, "ro.txt", rt::OpenStatus::Old, rt::kSmallFileLimit, rt::OpenFor::Writing) << ' '
                << rt::open_status(9, "ro.txt", rt::OpenStatus::Old, rt::kSmallFileLimit);
            std::string_view rec;
            if (rt::unit(9).read_record(rec) == 0) out << " read " << rec;
            rt::check_status(rt::unit(9).write_record("y"), rt::unit(9));
        },
        {}, d.path());
    ::SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(r.out, "9 0 read x");
    EXPECT_EQ(r.status, 9);
    EXPECT_EQ(r.err, "Run-time error 9: permission to access file denied (unit 9, file \"ro.txt\")\n");
    EXPECT_EQ(d.read("ro.txt"), "x\r\n");
}

// Paths as the system's calls are given them: absolute, with backslashes,
// "." and ".." resolved, behind "\\?\" whatever their length, so that paths
// longer than 260 characters work (Wine would take them without it); a
// share's behind "\\?\UNC\"; devices as they are.
TEST(WindowsPaths, TheSystemIsGivenEveryPathInItsLongForm) {
    std::string deep;
    for (int i = 0; i < 6; ++i) deep += "/" + std::string(50, static_cast<char>('a' + i));
    std::wstring wdeep = fs::path(deep).wstring();
    for (wchar_t& ch : wdeep)
        if (ch == L'/') ch = L'\\';
    wchar_t cwd[32768];
    ::GetCurrentDirectoryW(32768, cwd);
    const std::wstring here = cwd;
    struct Case {
        std::string path;  // as os_path gives it
        std::wstring system;
    };
    const Case cases[] = {
        {"C:" + deep + "/example.par", L"\\\\?\\C:" + wdeep + L"\\example.par"},
        {"C:" + deep + "/./basin/../example.par", L"\\\\?\\C:" + wdeep + L"\\example.par"},
        {"C:/project/basin/example.par", L"\\\\?\\C:\\project\\basin\\example.par"},
        {"//server/share/project/basin/example.par", L"\\\\?\\UNC\\server\\share\\project\\basin\\example.par"},
        {"//server/share" + deep + "/example.par", L"\\\\?\\UNC\\server\\share" + wdeep + L"\\example.par"},
        {"//?/C:/project/example.par", L"\\\\?\\C:\\project\\example.par"},
        {"//./COM1", L"\\\\.\\COM1"},
        {"NUL", L"\\\\.\\NUL"},
        {"dds/../basin/example.par", L"\\\\?\\" + here + L"\\basin\\example.par"},
        {"example.par", L"\\\\?\\" + here + L"\\example.par"},
    };
    for (const Case& c : cases) EXPECT_EQ(rt::platform::system_path_of(c.path), c.system) << c.path;
}

// A set-up killed outright as its files go in place, before or after their
// commit: the next run finds them all as they were, or completes them all
// as the set-up writes them, and leaves nothing behind in the second case.
// "pre_emption_value.txt" that the killed run, or someone by hand, deleted
// already counts as deleted.  A journal that another file took the place
// of, though it holds the same bytes, is not the one the record names: the
// record cannot be completed, and stays, and the files stay as they are;
// so too where the parameter file's folder was replaced by a copy, whose
// line says so, not that a journal is lost.  The event file naming the
// parameter file in letters of another case names the same file.
TEST(WindowsRewrite, ASetUpKilledAsItsFilesGoInPlaceIsCompletedOrUndoneByTheNextRun) {
    const auto masked = [](std::string text) {
        const std::size_t at = text.find(":CreationDate ,");
        if (at != std::string::npos) text.erase(at, text.find("\r\n", at) - at);
        return text;
    };
    const auto files_of = [&](const ExampleCopy& p) {
        std::map<std::string, std::string> files = replaced_files(p.path);
        files["basin/example.par"] = masked(files["basin/example.par"]);
        files["dds/pre_emption_value.txt"] = fs::exists(p.file("dds/pre_emption_value.txt")) ? "there" : "deleted";
        return files;
    };
    // A journal's mark of the working folder and six letters, which differ
    // from run to run.
    const auto without_unique_letters = [](std::string text) {
        for (std::size_t at = text.find(".new-"); at != std::string::npos; at = text.find(".new-", at + 1))
            text.replace(at + 5, 16 + 1 + 6, "XXXXXX");
        return text;
    };
    const auto delete_pre_emption_value = [](const ExampleCopy& p) {
        ASSERT_TRUE(fs::remove(p.file("dds/pre_emption_value.txt")));
    };
    // The journal of DDS_init.txt replaced by a copy: the same bytes under
    // the same name, but another file (made before the journal goes, so
    // that it cannot take the journal's file ID).
    const auto copy_over_journal = [](const ExampleCopy& p) {
        for (const auto& e : fs::directory_iterator(p.file("dds"))) {
            if (!e.path().filename().string().starts_with(".DDS_init.txt.new-")) continue;
            const fs::path copy = e.path().parent_path() / "copy";
            fs::copy_file(e.path(), copy);
            ASSERT_TRUE(::MoveFileExW(copy.wstring().c_str(), e.path().wstring().c_str(), MOVEFILE_REPLACE_EXISTING));
            return;
        }
        FAIL() << "no journal of DDS_init.txt";
    };
    // The parameter file's folder replaced by a copy of it: another folder,
    // in which the record's rename cannot go, though its journal is there.
    const auto copy_over_parameter_folder = [](const ExampleCopy& p) {
        fs::rename(p.file("basin"), p.file("basin.aside"));
        fs::copy(p.file("basin.aside"), p.file("basin"), fs::copy_options::recursive);
        fs::remove_all(p.file("basin.aside"));
    };
    // The event file names the parameter file with its letters in another
    // case, which on Windows names the same file.
    const auto name_in_another_case = [](const ExampleCopy& p) {
        std::string event = read_file(p.file("event/event.evt"));
        const std::size_t at = event.find("basin\\example.par");
        ASSERT_NE(at, std::string::npos);
        event.replace(at, 17, "BASIN\\Example.PAR");
        p.root.write("event/event.evt", event);
    };
    ExampleCopy reference;
    const auto old_files = files_of(reference);
    ASSERT_EQ(reference.run().status, 0);
    const auto new_files = files_of(reference);
    const std::string completed =
        " An interrupted run's rewrite is completed: ..\\basin\\example.par, DDS_init.txt, variables_in.txt, "
        "pre_emption_value.txt (deleted)\n";
    enum class Files { Old, New, AsLeft };
    const struct {
        const char* name;
        const char* work;
        std::function<void(const ExampleCopy&)> meanwhile;  // before the next run
        std::string out;
        Files files;
        std::size_t temporary_files;
        int status = 0;
        std::string err = "";
    } cases[] = {
        {"before the commit record is renamed into its name", "commit|.dds_vldr_commit", nullptr, "", Files::Old, 3},
        {"as the parameter file goes in place", "put|example.par", nullptr, completed, Files::New, 0},
        {"between two files put in place", "put|DDS_init.txt", nullptr, completed, Files::New, 0},
        {"as the last file goes in place", "put|variables_in.txt", nullptr, completed, Files::New, 0},
        {"once pre_emption_value.txt is deleted, before the record goes", "end|.dds_vldr_commit", nullptr, completed,
         Files::New, 0},
        {"between two files put in place, pre_emption_value.txt then deleted by hand", "put|DDS_init.txt",
         delete_pre_emption_value, completed, Files::New, 0},
        {"between two files put in place, the event file then naming the parameter file in another case",
         "put|DDS_init.txt", name_in_another_case, completed, Files::New, 0},
        // The record stays, with the journals it names.
        {"as the parameter file goes in place, its folder then replaced by a copy", "put|example.par",
         copy_over_parameter_folder, "", Files::AsLeft, 4, rt::kErrOpenFailure,
         "Run-time error 30: open failure (unit 99, file \"..\\basin\\example.par\")\n..\\basin\\example.par is not "
         "the file that .dds_vldr_commit names, as another was put in its place: put that file back and run again, "
         "which completes the rewrite, or, to keep the files' old content, remove .dds_vldr_commit.\n"},
        {"between two files put in place, a journal then replaced by a copy", "put|DDS_init.txt", copy_over_journal, "",
         Files::AsLeft, 3, rt::kErrOpenFailure,
         "Run-time error 30: open failure (unit 99, file \".DDS_init.txt.new-XXXXXX\")\n.dds_vldr_commit names a "
         "rewrite of DDS_init.txt whose journal .DDS_init.txt.new-XXXXXX is gone or not the one it names, so it cannot "
         "be completed and DDS_init.txt may be half written: to keep the files' old content, put the old "
         "..\\basin\\example.par and DDS_init.txt back (from a copy), then remove .dds_vldr_commit.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExampleCopy project;
        HANDLE child = start_child("WindowsChild.DoesWhatItsParentAsks", "kill|" + project.file("dds") + "|" + c.work);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(wait_for_exit(child), 137u);
        if (c.meanwhile) c.meanwhile(project);
        const auto left = files_of(project);
        const RunResult next = run_captured(complete_interrupted_rewrites, {}, project.file("dds"));
        EXPECT_EQ(next.status, c.status) << next.err;
        EXPECT_EQ(without_unique_letters(next.out), c.out);
        EXPECT_EQ(without_unique_letters(next.err), c.err);
        EXPECT_EQ(files_of(project), c.files == Files::Old ? old_files : c.files == Files::New ? new_files : left);
        EXPECT_EQ(fs::exists(project.file("dds/.dds_vldr_commit")), c.status != 0);
        // Without a record, what the killed run left goes at the next set-up;
        // so does the new file of the diagnostics report, open the whole run.
        std::size_t left_by_rewrites = 0;
        for (const std::string& f : temporary_files(project.path))
            left_by_rewrites += !rt::platform::is_temp_name_of(fs::path(f).filename().string(), "dds_vldr_info.txt");
        EXPECT_EQ(left_by_rewrites, c.temporary_files);
    }
}

// A set-up killed once its files are committed: its record carries the
// working folder's full path as the system names it (never ".", never the
// long form's "\\?\" that the program gives the system), in a project of
// any depth, beyond 260 characters too.
TEST(WindowsRewrite, AKilledSetUpsRecordCarriesItsWorkingFoldersFullPath) {
    std::string deep;
    for (int i = 0; i < 6; ++i) deep += std::string(50, static_cast<char>('a' + i)) + "/";
    for (const std::string& at : {std::string(), deep + "project"}) {
        SCOPED_TRACE(at.empty() ? "a project in a folder of its own" : "a project deeper than 260 characters");
        ExampleCopy project(at);
        HANDLE child =
            start_child("WindowsChild.DoesWhatItsParentAsks", "kill|" + project.file("dds") + "|put|example.par");
        ASSERT_NE(child, nullptr);
        ASSERT_EQ(wait_for_exit(child), 137u);
        const std::string record = read_file(project.file("dds/.dds_vldr_commit"));
        const std::string words = "\nworking folder path ";
        const std::size_t from = record.find(words);
        ASSERT_NE(from, std::string::npos) << record;
        const std::string path = record.substr(from + words.size(), record.find('\n', from + 1) - from - words.size());
        EXPECT_EQ(path, testing_support::carried(fs::absolute(project.file("dds")).make_preferred().string()));
        EXPECT_EQ(path.substr(1, 2), ":\\") << path;
    }
}

namespace {

// The identity of a file or a folder as a record keeps it.
std::string identity_text(const std::string& path) {
    const rt::platform::FileIdentity id = rt::platform::folder_identity(path);
    char b[40];
    std::snprintf(b, sizeof b, "%llx %llx", static_cast<unsigned long long>(id.device),
                  static_cast<unsigned long long>(id.number));
    return b;
}

}  // namespace

// A record of the runner's own that a run in another working folder made,
// standing in this one, is completed only where it names the project's own
// files: names are the same on Windows whatever the case of their letters,
// so a record that spells them otherwise than the event file and the
// program do ("..\basin\example.par", "dds_init.txt" against
// "BASIN\Example.PAR" and "DDS_init.txt") is completed, each file taking its
// journal's content; one that names another file of the project's folder
// is not applied, and alone removed, every file left as it is.
TEST(WindowsRewrite, ARecordIsCompletedWhereItsNamesDifferFromTheProjectsOnlyInTheCaseOfTheirLetters) {
    const std::string new_par = "the interrupted run's parameters\r\n";
    const std::string new_init = "the interrupted run's start file\r\n";
    const struct {
        const char* name;
        const char* par;  // as the record spells the parameter file
        std::string out;
        bool completed;
    } rows[] = {
        {"the parameter file and DDS_init.txt in letters of another case", "..\\basin\\example.par",
         " An interrupted run's rewrite is completed: ..\\basin\\example.par, dds_init.txt\n", true},
        {"another file of the parameter file's folder", "..\\basin\\other.par",
         " The commit record .dds_vldr_commit is not applied, as \"..\\basin\\other.par\" is not a file of this "
         "project; it alone is removed, the files are left as they are\n",
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ExampleCopy project;
        project.root.write("basin/other.par", project.root.read("basin/example.par"));
        std::string event = read_file(project.file("event/event.evt"));
        const std::size_t at = event.find("basin\\example.par");
        ASSERT_NE(at, std::string::npos);
        event.replace(at, 17, "BASIN\\Example.PAR");
        project.root.write("event/event.evt", event);
        // The journals, named as the run in the other working folder names
        // them, beside the files.
        const TempDir elsewhere;
        const rt::platform::FileIdentity other = rt::platform::folder_identity(elsewhere.path());
        const std::string par_name = fs::path(row.par).filename().string();
        const std::string par_journal = rt::platform::temp_name_of(par_name, other);
        const std::string init_journal = rt::platform::temp_name_of("dds_init.txt", other);
        project.root.write("basin/" + par_journal, new_par);
        project.root.write("dds/" + init_journal, new_init);
        const std::string entries =
            testing_support::planted_entry("rename", row.par, "beside", par_journal, new_par,
                                           identity_text(project.file("basin")),
                                           identity_text(project.file("basin/" + par_journal))) +
            testing_support::planted_entry("rename", "dds_init.txt", "beside", init_journal, new_init,
                                           identity_text(project.file("dds")),
                                           identity_text(project.file("dds/" + init_journal)));
        project.root.write("dds/.dds_vldr_commit",
                           testing_support::planted_record(entries, identity_text(elsewhere.path()),
                                                           fs::path(elsewhere.path()).make_preferred().string()));
        const auto before = replaced_files(project.path);
        const std::string other_par = project.root.read("basin/other.par");
        const RunResult next = run_captured(complete_interrupted_rewrites, {}, project.file("dds"));
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_EQ(next.err, "");
        EXPECT_EQ(next.out, row.out);
        EXPECT_FALSE(fs::exists(project.file("dds/.dds_vldr_commit")));
        EXPECT_EQ(project.root.read("basin/example.par"), row.completed ? new_par : before.at("basin/example.par"));
        EXPECT_EQ(project.root.read("dds/DDS_init.txt"), row.completed ? new_init : before.at("dds/DDS_init.txt"));
        EXPECT_EQ(project.root.read("basin/other.par"), other_par);
        EXPECT_EQ(fs::exists(project.file("dds/" + init_journal)), !row.completed);
    }
}

// A trial ended outright after each step of putting its parameter file in
// place (the new file given the old one's attributes and security; renamed
// over it): the file is whole, old or new, never missing, and the next run
// ends clean, as the trial itself does, and leaves nothing behind.
TEST(WindowsRewrite, ATrialEndedBetweenTheStepsOfPuttingItsFileInPlaceLeavesItWhole) {
    const auto par_file = [](const std::string& project) {
        return without_creation_date(read_file(project + "/basin/example.par"));
    };
    const auto copy_of = [](const std::string& from, const std::string& to) {
        fs::copy(from, to, fs::copy_options::recursive);
        return to;
    };
    // A set-up project whose trial vector changes the calibrated values.
    ExampleCopy set_up;
    ASSERT_EQ(set_up.run().status, 0);
    set_up.root.write("dds/variables_in.txt", "30.0\r\n0.6\r\n0.6\r\n0.00002\r\n0.00003\r\n2.0\r\n2.1\r\n");
    const std::string old_par = par_file(set_up.path);
    TempDir reference;
    const std::string trial = copy_of(set_up.path, reference.file("trial"));
    const RunResult first = run_connector(trial + "/dds");
    ASSERT_EQ(first.status, 0);
    ASSERT_EQ(first.err, "");
    const std::string new_par = par_file(trial);
    ASSERT_TRUE(new_par != old_par);
    std::set<std::string> found;
    for (int step = 1; step <= 10; ++step) {
        SCOPED_TRACE("ended after step " + std::to_string(step));
        TempDir d;
        const std::string project = copy_of(set_up.path, d.file("project"));
        HANDLE child =
            start_child("WindowsChild.DoesWhatItsParentAsks", "end at step|" + project + "/dds|" + std::to_string(step));
        ASSERT_NE(child, nullptr);
        const DWORD status = wait_for_exit(child);
        if (status == 0) break;  // no such step: the run ended as usual
        ASSERT_EQ(status, 137u);
        const std::string par = par_file(project);
        ASSERT_TRUE(par == old_par || par == new_par) << (fs::exists(project + "/basin/example.par") ? "torn" : "missing");
        found.insert(par == old_par ? "old" : "new");
        const RunResult next = run_connector(project + "/dds");
        EXPECT_EQ(next.status, 0);
        EXPECT_EQ(next.err, "");
        EXPECT_EQ(next.out, first.out);
        EXPECT_EQ(temporary_files(project), std::vector<std::string>{});
    }
    EXPECT_EQ(found, (std::set<std::string>{"old", "new"}));
}
