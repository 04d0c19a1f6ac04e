// What stands at the names of a project's files, put there by whoever may
// write its folders: the reports are made new and put in place, never
// written through; every input is read within its limits, whatever its size.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "connector.h"
#include "report_cases.h"
#include "runtime/journal.h"
#include "runtime/list_io.h"
#include "runtime/replacement.h"
#include "runtime/units.h"
#include "state/area_veldarin.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::run_captured;
using testing_support::RunResult;
using testing_support::TempDir;

#if !defined(_WIN32)
namespace {

// A copy of the example project, ready for its set-up run, which reads
// every input and writes every report.
struct Example {
    TempDir dir;
    Example() {
        fs::copy(EXAMPLE_DIR, dir.path(), fs::copy_options::recursive);
        ::chmod(dir.path().c_str(), 0755);
    }
    std::string work() const { return dir.file("dds"); }
};

constexpr std::uint64_t kAddressSpace = std::uint64_t{1} << 30;

// The connector program on the example, in a process whose address space is
// capped at 1 GiB (beyond what the sanitizers reserve, in their build), run
// by `as` where given.
RunResult run_connector(const Example& e, std::optional<testing_support::Identity> as = {},
                        const std::function<void()>& before = {}) {
    testing_support::ProgramStart start;
    start.as = as;
    start.before = [before, cap = testing_support::address_space_cap(kAddressSpace)] {
        if (before) before();
        const rlimit limit{cap, cap};
        ::setrlimit(RLIMIT_AS, &limit);
    };
    return testing_support::run_program_file(CONNECTOR_PROGRAM, e.work(), {}, start);
}

bool rewrote_the_parameter_file(const RunResult& r) {
    return r.out.find("\n veldarin par file rewritten\n") != std::string::npos;
}

mode_t mode_of(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

bool temporary_files_in(const std::string& folder) {
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().front() == '.') return true;
    return false;
}

}  // namespace

TEST(HostileNames, EachReportIsPutInPlaceWhateverStandsAtItsName) {
    const Example reference;
    const RunResult first = run_connector(reference);
    ASSERT_TRUE(rewrote_the_parameter_file(first)) << first.out << first.err;

    const struct {
        const char* name;
        // Puts something at `at`; `other` is the file it reaches.
        void (*put)(const std::string& at, const std::string& other);
        bool other_exists;
    } holders[] = {
        {"a link to the owner's private file",
         [](const std::string& at, const std::string& other) { ASSERT_EQ(::symlink(other.c_str(), at.c_str()), 0); },
         true},
        {"a dangling link",
         [](const std::string& at, const std::string& other) {
             fs::remove(other);
             ASSERT_EQ(::symlink(other.c_str(), at.c_str()), 0);
         },
         false},
        {"a hard link to the owner's private file",
         [](const std::string& at, const std::string& other) { ASSERT_EQ(::link(other.c_str(), at.c_str()), 0); },
         true},
        {"a FIFO", [](const std::string& at, const std::string&) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }, true},
    };
    for (const char* report : {"dds_vldr_info.txt", "summary_header.txt", "dds_init_value.txt"}) {
        for (const auto& h : holders) {
            SCOPED_TRACE(std::string(report) + ", " + h.name);
            const Example e;
            const std::string other = e.dir.file("private.txt");
            e.dir.write("private.txt", "private notes\r\n");
            ::chmod(other.c_str(), 0600);
            h.put(e.dir.file(std::string("dds/") + report), other);
            const RunResult r = run_connector(e);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(rewrote_the_parameter_file(r));
            // A FIFO still there would hold the read below for ever.
            if (!S_ISREG(mode_of(e.dir.file(std::string("dds/") + report)))) {
                ADD_FAILURE() << "not a regular file";
                continue;
            }
            EXPECT_EQ(e.dir.read(std::string("dds/") + report), reference.dir.read(std::string("dds/") + report));
            EXPECT_EQ(fs::exists(other), h.other_exists);
            if (h.other_exists) {
                EXPECT_EQ(e.dir.read("private.txt"), "private notes\r\n");
                EXPECT_EQ(mode_of(other) & 07777, 0600u);
            }
            EXPECT_FALSE(temporary_files_in(e.work()));
        }
    }
}

TEST(HostileNames, TheDiagnosticsReportHoldsThisRunsLinesOrTheRunSaysWhyNot) {
    // Each kind of name and folder of the table of report cases, run as an
    // ordinary user (the superuser's runs are judged by no permission): a
    // trial that stops for a missing variables_in.txt before its first
    // line leaves the report empty, a whole trial leaves its lines, and a
    // report that the run may not replace stays as it was, with the
    // report's warning lines once the banner is written.
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can run the project as another user";
    using testing_support::kReportCases;
    using testing_support::ReportPlace;
    const Example stopping, whole;
    fs::remove(stopping.dir.file("dds/variables_in.txt"));
    whole.dir.write("dds/variables_in.txt", testing_support::kTrialVector);
    testing_support::give_to_ordinary_user(stopping.dir.path());
    testing_support::give_to_ordinary_user(whole.dir.path());
    const RunResult clean[] = {run_connector(stopping, testing_support::kOrdinaryUser),
                               run_connector(whole, testing_support::kOrdinaryUser)};
    ASSERT_EQ(clean[0].status, 29) << clean[0].err;
    ASSERT_TRUE(rewrote_the_parameter_file(clean[1])) << clean[1].out << clean[1].err;
    const std::string lines = whole.dir.read("dds/dds_vldr_info.txt");
    ASSERT_NE(lines.find(" Grid properties:"), std::string::npos);
    for (const auto& c : kReportCases) {
        if (!c.on_linux) continue;
        for (const bool stops : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (stops ? ", a trial that stops" : ", a whole trial"));
            const Example e;
            if (stops) fs::remove(e.dir.file("dds/variables_in.txt"));
            else e.dir.write("dds/variables_in.txt", testing_support::kTrialVector);
            const std::string report = e.dir.file("dds/dds_vldr_info.txt");
            if (c.place != ReportPlace::Nothing) e.dir.write("dds/dds_vldr_info.txt", testing_support::kOldReport);
            // Given to the runner, but for the reports of another user's.
            if (c.place != ReportPlace::AnotherUsers && c.place != ReportPlace::AnotherUsersInStickyFolder)
                testing_support::give_to_ordinary_user(e.dir.path());
            if (c.place == ReportPlace::AnotherUsers) {
                ::lchown(e.dir.path().c_str(), testing_support::kOrdinaryUser.uid, testing_support::kOrdinaryUser.gid);
                for (const auto& f : fs::recursive_directory_iterator(e.dir.path()))
                    if (f.path() != report) ::lchown(f.path().c_str(), testing_support::kOrdinaryUser.uid,
                                                     testing_support::kOrdinaryUser.gid);
            }
            if (c.place == ReportPlace::AnotherUsersInStickyFolder) {
                const std::string kept = e.dir.file("kept");
                fs::rename(report, kept);
                testing_support::give_to_ordinary_user(e.dir.path());
                ::lchown(kept.c_str(), 0, 0);
                fs::rename(kept, report);
                ASSERT_EQ(::chown(e.work().c_str(), 0, 0), 0);
                ::chmod(e.work().c_str(), 01777);
            }
            if (c.place == ReportPlace::RunnersOwnReadOnly || c.place == ReportPlace::AnotherUsers)
                ::chmod(report.c_str(), 0444);
            if (c.place == ReportPlace::FolderClosedToNewFiles) ::chmod(e.work().c_str(), 0555);
            const RunResult r = run_connector(e, testing_support::kOrdinaryUser);
            ::chmod(e.work().c_str(), 0755);
            testing_support::expect_report_case(c, stops, clean, lines, r, e.dir.read("dds/dds_vldr_info.txt"));
            EXPECT_FALSE(temporary_files_in(e.work()));
        }
    }
}

TEST(HostileNames, InAFolderClosedToNewFilesOnlyAFileStandingAloneIsWrittenOver) {
    // The working folder takes no new file from the runner (an ordinary
    // user): the diagnostics report is written over in place where a regular
    // file with no other name stands; a link, a hard link or a FIFO is never
    // opened, and the run goes on without the report.
    // Trials, which make no file in the working folder.
    const std::string trial = "1.5\r\n0.4\r\n0.3\r\n2.0e-5\r\n3.0e-5\r\n2.1\r\n2.4\r\n";
    const Example reference;
    reference.dir.write("dds/variables_in.txt", trial);
    ASSERT_TRUE(rewrote_the_parameter_file(run_connector(reference)));
    const struct {
        const char* name;
        void (*put)(const std::string& at, const std::string& other);
        bool written;
    } holders[] = {
        {"the runner's own report", [](const std::string& at, const std::string&) { std::ofstream(at) << "old\r\n"; },
         true},
        {"a link to the runner's private file",
         [](const std::string& at, const std::string& other) { ASSERT_EQ(::symlink(other.c_str(), at.c_str()), 0); },
         false},
        {"a hard link to the runner's private file",
         [](const std::string& at, const std::string& other) { ASSERT_EQ(::link(other.c_str(), at.c_str()), 0); },
         false},
        {"a FIFO", [](const std::string& at, const std::string&) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }, false},
    };
    for (const auto& h : holders) {
        SCOPED_TRACE(h.name);
        const Example e;
        e.dir.write("dds/variables_in.txt", trial);
        const std::string report = e.dir.file("dds/dds_vldr_info.txt");
        e.dir.write("private.txt", "private notes\r\n");
        ::chmod(e.dir.file("private.txt").c_str(), 0600);
        h.put(report, e.dir.file("private.txt"));
        testing_support::give_to_ordinary_user(e.dir.path());
        ::chmod(e.work().c_str(), 0555);
        const RunResult r = run_connector(e, testing_support::kOrdinaryUser);
        ::chmod(e.work().c_str(), 0755);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(rewrote_the_parameter_file(r)) << r.out << r.err;
        EXPECT_EQ(r.out.find("\n Problems on unit 51\n") == std::string::npos, h.written);
        EXPECT_EQ(e.dir.read("private.txt"), "private notes\r\n");
        if (h.written) {
            EXPECT_EQ(e.dir.read("dds/dds_vldr_info.txt"), reference.dir.read("dds/dds_vldr_info.txt"));
        }
    }
}

TEST(HostileNames, AnotherUsersReportIsReplacedByTheRunnersOwnWithANewFilesMode) {
    // A report of another user's (root's) in a folder the runner may write
    // is replaced by the runner's own, with the mode of a new file: never
    // that user's, which anyone may write.
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    const Example e;
    testing_support::give_to_ordinary_user(e.dir.path());
    e.dir.write("dds/dds_vldr_info.txt", "root's file\r\n");
    ::chmod(e.dir.file("dds/dds_vldr_info.txt").c_str(), 0666);
    const RunResult r = run_connector(e, testing_support::kOrdinaryUser, [] { ::umask(022); });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(rewrote_the_parameter_file(r));
    struct stat st {};
    ASSERT_EQ(::lstat(e.dir.file("dds/dds_vldr_info.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, testing_support::kOrdinaryUser.uid);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_NE(e.dir.read("dds/dds_vldr_info.txt"), "root's file\r\n");
}

TEST(HostileNames, AnotherUsersReadOnlyReportIsReplacedByTheSuperusersTrial) {
    // Only its owner's own read-only report is kept: another user's (0444)
    // is replaced by root's trial, without a warning, as if none stood.
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    const std::string trial = "1.5\r\n0.4\r\n0.3\r\n2.0e-5\r\n3.0e-5\r\n2.1\r\n2.4\r\n";
    const Example reference;
    reference.dir.write("dds/variables_in.txt", trial);
    const RunResult expected = run_connector(reference);
    ASSERT_TRUE(rewrote_the_parameter_file(expected)) << expected.out << expected.err;
    const Example e;
    e.dir.write("dds/variables_in.txt", trial);
    const std::string report = e.dir.file("dds/dds_vldr_info.txt");
    e.dir.write("dds/dds_vldr_info.txt", "the colleague's old report\r\n");
    ASSERT_EQ(::chown(report.c_str(), testing_support::kOrdinaryUser.uid, testing_support::kOrdinaryUser.gid), 0);
    ::chmod(report.c_str(), 0444);
    const RunResult r = run_connector(e, {}, [] { ::umask(022); });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, expected.out);
    EXPECT_EQ(e.dir.read("dds/dds_vldr_info.txt"), reference.dir.read("dds/dds_vldr_info.txt"));
    struct stat st {};
    ASSERT_EQ(::lstat(report.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_FALSE(temporary_files_in(e.work()));
}

TEST(HostileNames, AnotherUsersReportInAStickyWorkingFolderIsJudgedAtItsOpen) {
    // The runner may not replace root's report in a sticky working folder
    // (as /tmp is): the open says so with the report's warning lines, before
    // the parameter file is rewritten, and the trial ends as one without
    // the report, its old report left as it was.
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    const Example e;
    e.dir.write("dds/variables_in.txt", "1.5\r\n0.4\r\n0.3\r\n2.0e-5\r\n3.0e-5\r\n2.1\r\n2.4\r\n");
    testing_support::give_to_ordinary_user(e.dir.path());
    ASSERT_EQ(::chown(e.work().c_str(), 0, 0), 0);
    ::chmod(e.work().c_str(), 01777);
    e.dir.write("dds/dds_vldr_info.txt", "root's file\r\n");
    const RunResult r = run_connector(e, testing_support::kOrdinaryUser);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::size_t warning =
        r.out.find("\n Problems on unit 51\n filename = dds_vldr_info.txt\n iostat code =           9\n");
    EXPECT_LT(warning, r.out.find("\n veldarin par file rewritten\n")) << r.out;
    EXPECT_TRUE(rewrote_the_parameter_file(r));
    EXPECT_EQ(e.dir.read("dds/dds_vldr_info.txt"), "root's file\r\n");
    EXPECT_FALSE(temporary_files_in(e.work()));
}

TEST(HostileNames, AReportItsOwnerMadeReadOnlyIsKept) {
    // As a file that refuses writing, whoever runs: the diagnostics report
    // with its warning lines, and the run goes on; the set-up's own reports
    // with their stops, before the parameter file is rewritten.
    const Example reference;
    const std::string par = reference.dir.read("basin/example.par");
    const struct {
        const char* report;
        const char* out;  // on standard output
        const char* err;
        bool rewritten;  // the parameter file
    } cases[] = {
        {"dds_vldr_info.txt", "\n Problems on unit 51\n filename = dds_vldr_info.txt\n iostat code =           9\n",
         "", true},
        {"summary_header.txt", "\n \n Unable to open file  summary_header.txt\n Possible cause(s):\n", 
         "Program aborted in par_init @ 566\n", false},
        {"dds_init_value.txt", "\n \n Unable to open file dds_init_value.txt\n Possible cause(s):\n",
         "Program aborted in par_init @ 472\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        const Example e;
        const std::string report = std::string("dds/") + c.report;
        e.dir.write(report, "kept\r\n");
        ::chmod(e.dir.file(report).c_str(), 0444);
        const RunResult r = run_connector(e);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_EQ(rewrote_the_parameter_file(r), c.rewritten);
        EXPECT_EQ(e.dir.read("basin/example.par") != par, c.rewritten);
        EXPECT_EQ(e.dir.read(report), "kept\r\n");
        EXPECT_EQ(mode_of(e.dir.file(report)), S_IFREG | 0444);
        EXPECT_FALSE(temporary_files_in(e.work()));
    }
}

namespace {
// Ends the child process at once where a report's new file could be opened
// by another user (its group or others may read it) at any change made to
// it, from its creation on.
void end_where_a_new_report_is_open(const rt::platform::FileChangeNote& note) {
    if (note.file == rt::platform::kNoFile) return;
    const std::string name(note.name);
    for (const char* report : {".dds_vldr_info.txt.new-", ".summary_header.txt.new-", ".dds_init_value.txt.new-"}) {
        struct stat st {};
        if (name.starts_with(report) && ::fstat(note.file, &st) == 0 && (st.st_mode & 077) != 0) std::_Exit(99);
    }
}
}  // namespace

TEST(HostileNames, APrivateReportsNewFileIsPrivateFromItsCreation) {
    // Each report is its owner's alone (0600): no other user may open its
    // new file at any moment of the run, whatever the umask.
    const Example e;
    for (const char* report : {"dds_vldr_info.txt", "summary_header.txt", "dds_init_value.txt"}) {
        e.dir.write(std::string("dds/") + report, "private\r\n");
        ::chmod(e.dir.file(std::string("dds/") + report).c_str(), 0600);
    }
    const RunResult r = testing_support::run_captured_in_child(
        [] {
            ::umask(022);
            rt::platform::set_file_change_call(end_where_a_new_report_is_open);
        },
        [] {
            reset_model_state();
            connector_workers = kRealWorkers;
            CONNECTOR_DDS_VELDARIN();
        },
        {}, e.work());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(rewrote_the_parameter_file(r));
    for (const char* report : {"dds_vldr_info.txt", "summary_header.txt", "dds_init_value.txt"}) {
        EXPECT_EQ(mode_of(e.dir.file(std::string("dds/") + report)), S_IFREG | 0600) << report;
        EXPECT_NE(e.dir.read(std::string("dds/") + report), "private\r\n") << report;
    }
}

TEST(HostileNames, ARunKilledOutrightLeavesTheOldReportWhichTheNextRunReplaces) {
    // Killed as the parameter file goes in place, with the diagnostics
    // written: the old report stays whole beside the new one's file, which
    // the next run removes as it puts its own report in place.
    const Example e;
    e.dir.write("dds/dds_vldr_info.txt", "earlier diagnostics\r\n");
    const int w = testing_support::wait_status_of_cut_run({SIGKILL, rt::ReplacementStep::PutInPlace, "example.par"},
                                                          [] {
                                                              reset_model_state();
                                                              connector_workers = kRealWorkers;
                                                              CONNECTOR_DDS_VELDARIN();
                                                          },
                                                          e.work());
    ASSERT_TRUE(WIFSIGNALED(w) && WTERMSIG(w) == SIGKILL) << w;
    EXPECT_EQ(e.dir.read("dds/dds_vldr_info.txt"), "earlier diagnostics\r\n");
    EXPECT_TRUE(temporary_files_in(e.work()));
    const RunResult r = run_connector(e);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(e.dir.read("dds/dds_vldr_info.txt").find(" Grid properties:"), std::string::npos);
    EXPECT_FALSE(temporary_files_in(e.work()));
}

TEST(HostileNames, ARunThatFailsPutsItsDiagnosticsInPlace) {
    // A FIFO at the override's name fails its read (error 61), once the
    // watershed file's diagnostics are written.
    const Example e;
    e.dir.write("dds/dds_vldr_info.txt", "earlier diagnostics\r\n");
    ASSERT_EQ(::mkfifo(e.dir.file("dds/ddsflg_override.txt").c_str(), 0666), 0);
    const RunResult r = run_connector(e);
    EXPECT_EQ(r.status, 61) << r.err;
    EXPECT_NE(e.dir.read("dds/dds_vldr_info.txt").find(" Grid properties:"), std::string::npos);
    EXPECT_FALSE(temporary_files_in(e.work()));
}

namespace {
std::string g_report_folder;
// A folder with a file in it put at the report's name just before the
// report goes in place.
void fill_the_reports_name(std::string_view name, rt::ReplacementStep step) {
    if (step != rt::ReplacementStep::PutInPlace || name != "report.txt") return;
    fs::create_directory(g_report_folder + "/report.txt");
    std::ofstream(g_report_folder + "/report.txt/x") << "x";
}
}  // namespace

TEST(HostileNames, AReportThatCannotGoInPlaceAtTheEndLeavesItsWarningAndTheRunEndsAsWithoutIt) {
    // The report still open when the run ends goes in place then; where it
    // cannot, the report's warning lines say so and the run ends with the
    // status it has without the report: a trial whose parameter file was
    // rewritten never ends as a failed one for its report.
    TempDir d;
    g_report_folder = d.path();
    const RunResult r = testing_support::run_captured_in_child(
        [] { rt::set_replacement_hook(fill_the_reports_name); },
        [] {
            rt::open_report_status(7, "report.txt");
            rt::unit(7).write_record("report");
        },
        {}, d.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, " Problems on unit 7\n filename = report.txt\n iostat code =          60\n");
    EXPECT_EQ(d.read("report.txt/x"), "x");
    EXPECT_FALSE(temporary_files_in(d.path()));
}

TEST(HostileNames, AReportTakesTheModeOfANewFileOrOfTheRunnersOwnReport) {
    // Every file the run creates has 0666 less the umask; a report of the
    // runner's own keeps its permissions, whatever the umask.
    const auto make_files = [] {
        rt::open_report_status(7, "report.txt");
        rt::unit(7).write_record("report");
        rt::close_unit(7, rt::CloseStatus::Keep);
        rt::open_report_status(7, "own.txt");
        rt::close_unit(7, rt::CloseStatus::Keep);
        rt::open_replacement(8, "rewritten.txt", rt::OpenStatus::Unknown);
        rt::unit(8).write_record("rewritten");
        rt::close_unit(8, rt::CloseStatus::Replace);
        rt::open_file(9, "unit.txt", rt::OpenStatus::Unknown, rt::kSmallFileLimit);
        rt::unit(9).write_record("unit");
        rt::close_unit(9, rt::CloseStatus::Keep);
    };
    for (const mode_t mask : {022, 027, 077, 0}) {
        SCOPED_TRACE(mask);
        TempDir d;
        d.write("own.txt", "own\r\n");
        ::chmod(d.file("own.txt").c_str(), 0604);
        const RunResult r = testing_support::run_captured_in_child([mask] { ::umask(mask); }, make_files, {}, d.path());
        ASSERT_EQ(r.status, 0) << r.err;
        for (const char* f : {"report.txt", "rewritten.txt", "unit.txt"})
            EXPECT_EQ(mode_of(d.file(f)), S_IFREG | (0666 & ~mask)) << f;
        EXPECT_EQ(mode_of(d.file("own.txt")), S_IFREG | 0604);
        EXPECT_EQ(d.read("report.txt"), "report\r\n");
        EXPECT_EQ(d.read("own.txt"), "");
    }
}

TEST(HostileInputs, ASparseFileAtEachInputsNameStopsTheRunNamingItsSize) {
    // 64 GiB that take no disk: read on, the run would fill its capped
    // address space; it stops at once with a message, and no file changes.
    const struct {
        const char* file;  // in the project
        std::uint64_t size;
        const char* stop;
        bool after_the_watershed_file;  // the run stops once that is read
    } cases[] = {
        {"dds/variables_in.txt", std::uint64_t{64} << 30,
         "Program aborted: variables_in.txt holds 68719476736 bytes, more than the 1048576 bytes a run reads of it",
         false},
        {"event/event.evt", std::uint64_t{64} << 30,
         "Program aborted: ../event/event.evt holds 68719476736 bytes, more than the 1048576 bytes a run reads of it",
         false},
        {"basin/example_shd.r2c", std::uint64_t{64} << 30,
         "Program aborted: ..\\basin\\example_shd.r2c holds 68719476736 bytes, more than the 4294967296 bytes a run "
         "reads of it", false},
        {"basin/example.par", std::uint64_t{64} << 30,
         "Program aborted: ..\\basin\\example.par holds 68719476736 bytes, more than the 32770000 bytes a run reads "
         "of it", true},
        {"dds/ddsflg_override.txt", std::uint64_t{64} << 30,
         "Program aborted: ddsflg_override.txt holds 68719476736 bytes, more than the 1048576 bytes a run reads of "
         "it", true},
        {"dds/DDS_init.txt", std::uint64_t{64} << 30,
         "Program aborted: DDS_init.txt holds 68719476736 bytes, more than the 1048576 bytes a run reads of it", true},
        // Within the watershed file's size, but one line without end.
        {"basin/example_shd.r2c", std::uint64_t{100} << 20,
         "Program aborted: ..\\basin\\example_shd.r2c (104857600 bytes) holds a line longer than the 67108864 bytes "
         "a run reads of one line", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Example e;
        const std::string par = e.dir.read("basin/example.par");
        fs::remove(e.dir.file(c.file));
        std::ofstream(e.dir.file(c.file)).close();
        fs::resize_file(e.dir.file(c.file), c.size);
        const RunResult r = run_connector(e);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, std::string(c.stop) + "\n");
        EXPECT_FALSE(rewrote_the_parameter_file(r));
        // The stop puts the diagnostics written so far in place: the
        // watershed file's, once it was read.
        EXPECT_EQ(e.dir.read("dds/dds_vldr_info.txt").find(" Grid properties:") != std::string::npos,
                  c.after_the_watershed_file);
        EXPECT_FALSE(temporary_files_in(e.work()));
        if (std::string(c.file) != "basin/example.par") {
            EXPECT_EQ(e.dir.read("basin/example.par"), par);
        }
        // Nor does a set-up's report take its place before the run stops.
        EXPECT_FALSE(fs::exists(e.dir.file("dds/dds_init_value.txt")));
        EXPECT_FALSE(fs::exists(e.dir.file("dds/summary_header.txt")));
    }
}

TEST(HostileInputs, AWatershedHeaderThatDeclaresMoreThanItsFileHoldsStopsTheRunAtOnce) {
    // A small file whose header declares a grid of 20000 x 20000 cells: its
    // grids would take gigabytes of the capped address space; the run stops
    // before they take any, naming the file, the grid and its size.
    const Example e;
    std::string shed = e.dir.read("basin/example_shd.r2c");
    for (const char* count : {":xCount                  5", ":yCount                  4"}) {
        ASSERT_NE(shed.find(count), std::string::npos) << count;
        shed.replace(shed.find(count), std::string(count).size(), std::string(count, 7) + "   20000");
    }
    e.dir.write("basin/example_shd.r2c", shed);
    const std::string par = e.dir.read("basin/example.par");
    const RunResult r = run_connector(e);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Program aborted: ..\\basin\\example_shd.r2c (" + std::to_string(shed.size()) +
                         " bytes) declares a grid of 20000 x 20000 cells for 23 attributes, more values than the "
                         "file can hold\n");
    EXPECT_FALSE(rewrote_the_parameter_file(r));
    EXPECT_EQ(e.dir.read("basin/example.par"), par);
    EXPECT_FALSE(temporary_files_in(e.work()));
}

namespace {

// `text` with the value after `keyword` (a header line of the watershed
// file) replaced by `value`.
std::string with_header_value(std::string text, const std::string& keyword, const std::string& value) {
    const std::size_t at = text.find(keyword);
    if (at == std::string::npos) return "no " + keyword;
    const std::size_t from = text.find_first_not_of(' ', at + keyword.size());
    text.replace(from, text.find("\r\n", from) == std::string::npos ? text.find('\n', from) - from
                                                                     : text.find("\r\n", from) - from,
                 value);
    return text;
}

// The watershed file with as many numbered cells declared as it then holds
// bytes, and `more` beyond.
std::string numbered_cells_at_its_size(const std::string& shed, std::uint64_t more) {
    for (std::uint64_t n = 1;; ++n) {
        const std::string text = with_header_value(shed, ":TotalNumOfGrids", std::to_string(n + more));
        if (text.size() == n) return text;
    }
}

}  // namespace

TEST(HostileInputs, AnInputAtItsVeryLimitIsReadAndOneMoreStopsTheRunAtOnce) {
    // Each limit counts what it allows: a variables_in.txt of exactly 1 MiB
    // and a watershed file that declares exactly as many numbered cells as
    // it holds bytes are read, the run as it is without them; one byte, or
    // one cell, more stops the run before any file changes.  So does a
    // header whose grid fits the file but whose grids, one per attribute,
    // do not.
    const std::string trial = "1.5\r\n0.4\r\n0.3\r\n2.0e-5\r\n3.0e-5\r\n2.1\r\n2.4\r\n";
    const auto padded_to = [&](std::size_t size) { return trial + std::string(size - trial.size() - 2, ' ') + "\r\n"; };
    const Example reference;
    reference.dir.write("dds/variables_in.txt", trial);
    const RunResult expected = run_connector(reference);
    ASSERT_TRUE(rewrote_the_parameter_file(expected)) << expected.out << expected.err;
    const std::string shed = reference.dir.read("basin/example_shd.r2c");
    const std::string wide_grid =
        with_header_value(with_header_value(shed, ":xCount", "100"), ":yCount", "50");  // 5000 cells, 23 attributes
    const std::string shown_shed = "..\\basin\\example_shd.r2c";
    const struct {
        const char* name;
        const char* file;
        std::string content;
        std::string err;  // empty: the run goes on as the reference's
    } rows[] = {
        {"variables_in.txt of 1 MiB", "dds/variables_in.txt", padded_to(std::size_t{1} << 20), ""},
        {"variables_in.txt of 1 MiB and a byte", "dds/variables_in.txt", padded_to((std::size_t{1} << 20) + 1),
         "Program aborted: variables_in.txt holds 1048577 bytes, more than the 1048576 bytes a run reads of it\n"},
        {"as many numbered cells as bytes", "basin/example_shd.r2c", numbered_cells_at_its_size(shed, 0), ""},
        {"a numbered cell more than bytes", "basin/example_shd.r2c", numbered_cells_at_its_size(shed, 1),
         "Program aborted: " + shown_shed + " (" + std::to_string(numbered_cells_at_its_size(shed, 1).size()) +
             " bytes) declares " + std::to_string(numbered_cells_at_its_size(shed, 1).size() + 1) +
             " numbered cells, more than the file can hold\n"},
        {"a grid that fits, its 23 attributes' grids that do not", "basin/example_shd.r2c", wide_grid,
         "Program aborted: " + shown_shed + " (" + std::to_string(wide_grid.size()) +
             " bytes) declares a grid of 100 x 50 cells for 23 attributes, more values than the file can hold\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Example e;
        e.dir.write("dds/variables_in.txt", trial);
        e.dir.write(row.file, row.content);
        const std::string par = e.dir.read("basin/example.par");
        const RunResult r = run_connector(e);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, row.err);
        if (row.err.empty()) {
            EXPECT_EQ(r.out, expected.out);
        } else {
            EXPECT_FALSE(rewrote_the_parameter_file(r));
            EXPECT_EQ(e.dir.read("basin/example.par"), par);
        }
        EXPECT_FALSE(temporary_files_in(e.work()));
    }
}
#endif

TEST(HostileInputs, ALineOfExactlyTheLineLimitIsRead) {
    // A line of 4 MiB, the size of the window a file is read through, under
    // a line limit of 4 MiB: read where it ends the file with or without its
    // line end; one byte more stops the run.
    constexpr std::size_t kLine = std::size_t{4} << 20;
    const struct {
        const char* name;
        std::string last;  // the file's last line
        const char* err;
    } cases[] = {
        {"without its line end", std::string(kLine, 'x'), ""},
        {"with its line end", std::string(kLine - 1, 'x') + "\n", ""},
        {"with CR LF", std::string(kLine - 2, 'x') + "\r\n", ""},
        {"a byte longer", std::string(kLine + 1, 'x'),
         "Program aborted: f.txt (4194310 bytes) holds a line longer than the 4194304 bytes a run reads of one line\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        d.write("f.txt", "1.0\r\n" + c.last);
        const auto body = [] {
            rt::open_file(7, "f.txt", rt::OpenStatus::Old, {std::uint64_t{1} << 30, kLine});
            std::string out;
            std::string_view rec;
            while (rt::unit(7).read_record(rec) == 0) out.append(std::to_string(rec.size())).append(" ");
            *rt::io().out << out << '\n';
        };
        const RunResult r = run_captured(body, {}, d.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.err);
        if (*c.err == '\0') {
            EXPECT_EQ(r.out, "3 " + std::to_string(c.last.find_first_of("\r\n") == std::string::npos
                                                       ? c.last.size()
                                                       : c.last.find_first_of("\r\n")) +
                                 " \n");
        }
    }
}

TEST(HostileInputs, AFileIsReadNoFurtherThanItsLimitEvenAsItGrows) {
    // A file within its limit at the open that grows before it is read stops
    // the run at the read that would go beyond; one of the limit's size is
    // read whole.
    const struct {
        const char* added;  // after the open
        const char* out;
        const char* err;
    } cases[] = {
        {"3.0\r\n", "1.0 2.0 3.0 \n", ""},
        {"3.0\r\n\n", "1.0 2.0 3.0  \n", ""},
        {"3.0\r\n\r\n", "", "Program aborted: f.txt holds 17 bytes, more than the 16 bytes a run reads of it\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.added);
        TempDir d;
        d.write("f.txt", "1.0\r\n2.0\r\n");
        const auto body = [&] {
            rt::open_file(7, "f.txt", rt::OpenStatus::Old, {16, 16});
            std::ofstream(d.file("f.txt"), std::ios::app | std::ios::binary) << c.added;
            std::string out;
            std::string_view rec;
            while (rt::unit(7).read_record(rec) == 0) out.append(rec).append(" ");
            *rt::io().out << out << '\n';
        };
        const RunResult r = run_captured(body, {}, d.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}
