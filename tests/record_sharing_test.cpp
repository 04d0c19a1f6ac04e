// Commit records in folders that several runs and users share: a record is
// put in place only where nothing stands at its name, another user's record
// is never removed nor completed, and a stop on the event file with a
// record standing says so with a failure's status.  Real runs of the
// example project, killed at exact steps through the replacement hook.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "connector.h"
#include "runtime/journal.h"
#include "state/area_veldarin.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testing_support::RunResult;
using testing_support::TempDir;

namespace {

// A colleague of the ordinary user ("nobody"), with no name.
constexpr testing_support::Identity kColleague{4244, 4244, {}};
const char* const kReports[] = {"dds_vldr_info.txt", "summary_header.txt", "dds_init_value.txt"};

// Every regular file under `folder` and what it holds.
std::map<std::string, std::string> files_of(const std::string& folder) {
    std::map<std::string, std::string> tree;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file() && !e.is_symlink())
            tree[e.path().string().substr(folder.size())] = testing_support::read_file(e.path().string());
    return tree;
}

// The files of a working folder but the reports, which a run writes before
// its files change.
std::map<std::string, std::string> without_reports(std::map<std::string, std::string> files) {
    for (const char* r : kReports) files.erase(std::string("/") + r);
    return files;
}

// A set-up in the working folder `dds`, in a child process that first takes
// `who`'s identity, and, where given, tears its writes or is cut.
int cut_set_up(const std::string& dds, const testing_support::Identity* who, const testing_support::Cut& cut,
               const testing_support::Tear* tear = nullptr) {
    reset_model_state();
    connector_workers = kRealWorkers;
    const int w = testing_support::wait_status_of_cut_run(cut, CONNECTOR_DDS_VELDARIN, dds, [=] {
        if (who) testing_support::take_identity(*who);
        if (tear) testing_support::tear_writes(*tear);
    });
    reset_model_state();
    return w;
}

// A whole run in the working folder `dds`, in a child process as `who`.
RunResult run_as(const std::string& dds, const testing_support::Identity& who) {
    reset_model_state();
    connector_workers = kRealWorkers;
    const RunResult r = testing_support::run_captured_in_child([=] { testing_support::take_identity(who); },
                                                               CONNECTOR_DDS_VELDARIN, {}, dds);
    reset_model_state();
    return r;
}

// ---------------------------------------------------------------------------
// A run held just before its record goes in place.

int g_arrived = -1, g_go = -1;
void hold_at_the_commit(std::string_view name, rt::ReplacementStep step) {
    if (step != rt::ReplacementStep::Commit || name != rt::journal::kRecordName || g_go < 0) return;
    char c = 'h';
    if (::write(g_arrived, &c, 1) != 1 || ::read(g_go, &c, 1) != 1) ::_exit(121);
    g_go = -1;  // once
}

// A run of `who` in `dds`, in a child process, held as its record is about
// to take its name until let go.
class HeldRun {
  public:
    HeldRun(const std::string& dds, const testing_support::Identity& who) {
        int arrived[2], go[2], result[2];
        if (::pipe(arrived) != 0 || ::pipe(go) != 0 || ::pipe(result) != 0) throw std::runtime_error("pipe");
        reset_model_state();
        connector_workers = kRealWorkers;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(arrived[0]);
            ::close(go[1]);
            ::close(result[0]);
            testing_support::take_identity(who);
            g_arrived = arrived[1];
            g_go = go[0];
            rt::set_replacement_hook(hold_at_the_commit);
            const RunResult r = testing_support::run_captured(CONNECTOR_DDS_VELDARIN, {}, dds);
            const std::string said = std::to_string(r.status) + "\n" + r.err;
            if (::write(result[1], said.data(), said.size()) != static_cast<ssize_t>(said.size())) ::_exit(121);
            ::_exit(0);
        }
        ::close(arrived[1]);
        ::close(go[0]);
        ::close(result[1]);
        arrived_ = arrived[0];
        go_ = go[1];
        result_ = result[0];
    }
    ~HeldRun() {
        if (pid_ > 0) finish();
    }

    // Whether the run reached its commit (it waits there).
    bool at_the_commit() {
        char c = 0;
        return ::read(arrived_, &c, 1) == 1;
    }
    // Lets it go on: its status and error lines.
    RunResult finish() {
        // A run that ended before its commit reads nothing: no SIGPIPE here.
        char c = 'g';
        const auto pipe_handler = std::signal(SIGPIPE, SIG_IGN);
        (void)!::write(go_, &c, 1);
        std::signal(SIGPIPE, pipe_handler);
        ::close(go_);
        go_ = -1;
        std::string said;
        char buf[4096];
        for (ssize_t n; (n = ::read(result_, buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
        ::close(result_);
        ::close(arrived_);
        int w = 0;
        ::waitpid(pid_, &w, 0);
        pid_ = -1;
        reset_model_state();
        RunResult r;
        r.status = said.empty() ? -1 : std::stoi(said);
        if (!said.empty()) r.err = said.substr(said.find('\n') + 1);
        return r;
    }

  private:
    pid_t pid_ = -1;
    int arrived_ = -1, go_ = -1, result_ = -1;
};

// Two copies of the example project, "p1", the ordinary user's, and "p2",
// `p2_user`'s, whose working folders take no new file (their reports stand
// there beforehand): both parameter files stand in p1's "basin" ("p2.par"
// for p2), which both may write, so both records go there.  And "twin", a
// project as p1 whose set-up ran whole.
struct SharedParameterFolder {
    TempDir dir;
    std::map<std::string, std::string> twin_after_set_up;
    explicit SharedParameterFolder(const testing_support::Identity& p2_user) {
        for (const char* p : {"p1", "p2", "twin"}) {
            fs::copy(EXAMPLE_DIR, dir.file(p), fs::copy_options::recursive);
            dir.write(std::string(p) + "/dds/variables_in.txt", "-999.9\r\n");
            for (const char* r : kReports) dir.write(std::string(p) + "/dds/" + r, "");
        }
        dir.write("p1/basin/p2.par", dir.read("p1/basin/example.par"));
        std::string event = dir.read("p2/event/event.evt");
        event.replace(event.find("basin\\example.par"), 17, "..\\p1\\basin\\p2.par");
        dir.write("p2/event/event.evt", event);
        ::chmod(dir.path().c_str(), 0755);
        testing_support::give_to_ordinary_user(dir.path());
        ::lchown(dir.file("p2").c_str(), p2_user.uid, p2_user.gid);
        for (const auto& e : fs::recursive_directory_iterator(dir.file("p2")))
            ::lchown(e.path().c_str(), p2_user.uid, p2_user.gid);
        ::lchown(dir.file("p1/basin/p2.par").c_str(), p2_user.uid, p2_user.gid);
        ::chmod(dir.file("p1/basin").c_str(), 0777);
        for (const char* p : {"p1", "p2", "twin"}) ::chmod(dir.file(std::string(p) + "/dds").c_str(), 0555);
        const RunResult twin = run_as(dir.file("twin/dds"), testing_support::kOrdinaryUser);
        EXPECT_EQ(twin.status, 0) << twin.err;
        twin_after_set_up = files_of(dir.file("twin/dds"));
    }
};

}  // namespace

TEST(RecordSharing, ARunHeldBeforeItsRecordGoesInPlaceNeverReplacesTheRecordAnotherRunCommitted) {
    // p2's set-up judges the record's name at its start and is held just
    // before its record goes in place; meanwhile p1's set-up commits and is
    // killed as it writes variables_in.txt over in place, half way.  p2
    // finds p1's record at the name: it stops before any file changes, and
    // p1's next run completes p1's set-up.  Without the kill both end well.
    // p2's run is the same user's, or the colleague's, who finds another
    // user's record.
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    for (const auto& [colleagues, killed] : {std::pair{false, true}, std::pair{false, false}, std::pair{true, true},
                                             std::pair{true, false}}) {
        SCOPED_TRACE(std::string(colleagues ? "p2 the colleague's" : "p2 the same user's") +
                     (killed ? ", p1 killed once committed" : ", p1 whole"));
        const testing_support::Identity& p2_user = colleagues ? kColleague : testing_support::kOrdinaryUser;
        const SharedParameterFolder s(p2_user);
        const auto p2_before = files_of(s.dir.file("p2/dds"));
        const std::string p2_par = s.dir.read("p1/basin/p2.par");
        HeldRun p2(s.dir.file("p2/dds"), p2_user);
        ASSERT_TRUE(p2.at_the_commit());
        if (killed) {
            const testing_support::Tear tear{"variables_in.txt", 56};
            const int w = cut_set_up(s.dir.file("p1/dds"), &testing_support::kOrdinaryUser,
                                     {SIGKILL, rt::ReplacementStep::Record, "no such file"}, &tear);
            ASSERT_TRUE(WIFSIGNALED(w) && WTERMSIG(w) == SIGKILL) << w;
            ASSERT_EQ(s.dir.read("p1/dds/variables_in.txt").size(), 56u) << "half written";
        } else {
            const RunResult p1 = run_as(s.dir.file("p1/dds"), testing_support::kOrdinaryUser);
            EXPECT_EQ(p1.status, 0) << p1.err;
        }
        const std::string record = killed ? s.dir.read("p1/basin/.dds_vldr_commit") : "";
        const RunResult r2 = p2.finish();
        if (killed) {
            const std::string p1_path = fs::canonical(s.dir.file("p1/dds")).string();
            const std::string record_name = "..\\..\\p1\\basin\\.dds_vldr_commit";
            EXPECT_EQ(r2.status, colleagues ? rt::kErrPermission : rt::kErrOpenFailure);
            EXPECT_EQ(r2.err, colleagues ? "Run-time error 9: permission to access file denied (unit 99, file \"" +
                                               record_name + "\")\nThe rewrite that " + record_name +
                                               " names is user nobody's, made by a run in " + p1_path +
                                               ": nobody's next run there completes it (where no run of nobody's "
                                               "was cut short there, remove " + record_name + ").\n"
                                         : "Run-time error 30: open failure (unit 99, file \"" + record_name + "\")\n" +
                                               record_name + " names a rewrite that a run in " + p1_path +
                                               " made: run there once, which completes it, and run again here.\n");
            EXPECT_EQ(without_reports(files_of(s.dir.file("p2/dds"))), without_reports(p2_before))
                << "no file of p2's changes";
            EXPECT_EQ(s.dir.read("p1/basin/p2.par"), p2_par);
            EXPECT_EQ(s.dir.read("p1/basin/.dds_vldr_commit"), record) << "p1's record stays";
            // p1's next run completes p1's set-up, then runs as a trial on
            // its vector.
            const RunResult r1 = run_as(s.dir.file("p1/dds"), testing_support::kOrdinaryUser);
            EXPECT_EQ(r1.status, 0) << r1.err;
            EXPECT_NE(r1.out.find("\n An interrupted run's rewrite is completed: ..\\basin\\example.par, DDS_init.txt, "
                                  "variables_in.txt\n"),
                      std::string::npos)
                << r1.out;
        } else {
            EXPECT_EQ(r2.status, 0) << r2.err;
            EXPECT_EQ(r2.err, "");
            EXPECT_EQ(files_of(s.dir.file("p2/dds")), s.twin_after_set_up);
        }
        EXPECT_EQ(files_of(s.dir.file("p1/dds")), s.twin_after_set_up);
        EXPECT_FALSE(fs::exists(s.dir.file("p1/basin/.dds_vldr_commit")));
    }
}

namespace {

// The example project, `who`'s, that anyone may read and write, with the
// optimiser's pre_emption_value.txt; `who`'s set-up killed once committed,
// as its parameter file was about to take its place: its record stands in
// the working folder.
struct KilledSetUp {
    TempDir dir;
    explicit KilledSetUp(const testing_support::Identity& who) {
        fs::copy(EXAMPLE_DIR, dir.path(), fs::copy_options::recursive);
        dir.write("dds/variables_in.txt", "-999.9\r\n");
        dir.write("dds/pre_emption_value.txt", "pre-emption\r\n");
        for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
            ::lchown(e.path().c_str(), who.uid, who.gid);
            ::chmod(e.path().c_str(), e.is_directory() ? 0777 : 0666);
        }
        ::chmod(dir.path().c_str(), 0777);
        const int w = cut_set_up(dir.file("dds"), &who, {SIGKILL, rt::ReplacementStep::PutInPlace, "example.par"});
        EXPECT_TRUE(WIFSIGNALED(w) && WTERMSIG(w) == SIGKILL) << w;
        EXPECT_TRUE(fs::exists(dir.file("dds/.dds_vldr_commit")));
    }
};

// A run of the connector as the ordinary user, in the working folder.
RunResult ordinary_users_run(const std::string& dds) {
    testing_support::ProgramStart start;
    start.as = testing_support::kOrdinaryUser;
    return testing_support::run_program_file(CONNECTOR_PROGRAM, dds, {}, start);
}

// The stop on the colleague's record in the working folder, made there.
std::string colleagues_stop(const std::string& made) {
    return "Run-time error 9: permission to access file denied (unit 99, file \".dds_vldr_commit\")\nThe rewrite that "
           ".dds_vldr_commit names is user 4244's" +
           made + ": 4244's next run here completes it (where no run of 4244's was cut short here, remove "
                  ".dds_vldr_commit).\n";
}

// The record's text with the checksum its lines give, as a run makes it:
// the lines of `record` but its last, changed by `change`.
std::string rechecked(const std::string& record, const std::function<void(std::string&)>& change) {
    std::string lines = record.substr(0, record.rfind("end "));
    change(lines);
    // The record's own lines, with the working folder's identity and path
    // that planted_record writes first.
    const std::size_t id_at = lines.find('\n') + 1, path_at = lines.find('\n', id_at) + 1,
                      entries_at = lines.find('\n', path_at) + 1;
    const std::string id = lines.substr(id_at, path_at - id_at - 1).substr(std::string("working folder ").size());
    const std::string path =
        lines.substr(path_at, entries_at - path_at - 1).substr(std::string("working folder path ").size());
    return testing_support::planted_record(lines.substr(entries_at), id, path);
}

}  // namespace

TEST(RecordSharing, AnotherUsersRecordOfAnyFormReadableOrNotIsNeverRemovedAndStopsTheRun) {
    // The colleague's committed record, made private, of another build's
    // format naming the project's parameter file, or whole but escaping a
    // byte that needs none: the ordinary user's run stops before any file
    // changes, naming the colleague, and leaves it; the colleague's next
    // run completes a record of its own build.
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    const struct {
        const char* name;
        std::function<void(const TempDir&)> change;
        std::string made;  // as the stop says
        bool completed;    // by the colleague's next run
    } rows[] = {
        {"made private",
         [](const TempDir& d) { ASSERT_EQ(::chmod(d.file("dds/.dds_vldr_commit").c_str(), 0600), 0); }, "", true},
        {"of another build, naming the parameter file",
         [](const TempDir& d) {
             d.write("dds/.dds_vldr_commit", "veldarin commit 2\nwrite over\n..\\basin\\example.par\nend 0\n");
         },
         ", of another build (\"veldarin commit 2\")", false},
        {"whole, escaping a byte that needs none",
         [](const TempDir& d) {
             d.write("dds/.dds_vldr_commit",
                     rechecked(d.read("dds/.dds_vldr_commit"), [](std::string& lines) {
                         const std::size_t at = lines.find("\n.DDS_init.txt.new-");
                         ASSERT_NE(at, std::string::npos);
                         lines.replace(at + 1, 1, "%2E");
                     }));
         },
         "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const KilledSetUp p(kColleague);
        row.change(p.dir);
        ASSERT_EQ(::lchown(p.dir.file("dds/.dds_vldr_commit").c_str(), kColleague.uid, kColleague.gid), 0);
        const auto before = files_of(p.dir.path());
        const RunResult r = ordinary_users_run(p.dir.file("dds"));
        EXPECT_EQ(r.status, rt::kErrPermission);
        EXPECT_EQ(r.err, colleagues_stop(row.made));
        EXPECT_EQ(files_of(p.dir.path()), before) << "no file changes, the record stays";
        if (row.completed) {
            const RunResult c = run_as(p.dir.file("dds"), kColleague);
            EXPECT_EQ(c.status, 0) << c.err;
            EXPECT_NE(c.out.find("\n An interrupted run's rewrite is completed: ..\\basin\\example.par, DDS_init.txt, "
                                 "variables_in.txt, pre_emption_value.txt (deleted)\n"),
                      std::string::npos)
                << c.out;
            EXPECT_FALSE(fs::exists(p.dir.file("dds/pre_emption_value.txt")));
        }
    }
}

TEST(RecordSharing, AStopOnTheEventFileWithACommittedRecordStandingEndsWithAFailureAndTheRecordsLine) {
    // After a set-up killed once committed, the runner's own or the
    // colleague's, an event file larger than a run reads, or none: the run
    // stops before any file changes with a failure's status and the line of
    // the record, which names the colleague and never says that this run
    // completes the colleague's.  With the event file back, the runner's own
    // record is completed, the colleague's stops the run.
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    const std::string over = "Run-time error 30: open failure (unit 50, file \"../event/event.evt\")\n"
                             "../event/event.evt holds 1048708 bytes, more than the 1048576 bytes a run reads of it.\n";
    const std::string missing = "Run-time error 29: file not found (unit 50, file \"../event/event.evt\")\n";
    const std::string own_line = "The rewrite that .dds_vldr_commit names is not completed, as ../event/event.evt, "
                                 "which names the project's files, cannot be read: mend that and run again, which "
                                 "completes it.\n";
    const std::string colleagues_line =
        "The rewrite that .dds_vldr_commit names is user 4244's, which 4244's next run here completes (where no run "
        "of 4244's was cut short here, remove .dds_vldr_commit); ../event/event.evt, which names the project's files, "
        "cannot be read: mend that and run again.\n";
    const std::string completed = "\n An interrupted run's rewrite is completed: ..\\basin\\example.par, DDS_init.txt, "
                                  "variables_in.txt, pre_emption_value.txt (deleted)\n";
    for (const bool colleagues : {false, true}) {
        for (const bool too_large : {true, false}) {
            SCOPED_TRACE(std::string(colleagues ? "the colleague's record" : "the runner's own record") +
                         (too_large ? ", the event file too large" : ", no event file"));
            const KilledSetUp p(colleagues ? kColleague : testing_support::kOrdinaryUser);
            const std::string event = p.dir.read("event/event.evt");
            if (too_large) {
                std::string large = event + "#";
                large.append(1048708 - large.size() - 1, '-').append("\n");
                p.dir.write("event/event.evt", large);
            } else {
                fs::remove(p.dir.file("event/event.evt"));
            }
            const auto before = files_of(p.dir.file("dds"));
            const RunResult r = ordinary_users_run(p.dir.file("dds"));
            EXPECT_EQ(r.status, too_large ? rt::kErrOpenFailure : rt::kErrNotFound);
            EXPECT_EQ(r.err, (too_large ? over : missing) + (colleagues ? colleagues_line : own_line));
            EXPECT_EQ(files_of(p.dir.file("dds")), before) << "no file changes, the record stays";
            // The event file back.
            p.dir.write("event/event.evt", event);
            const RunResult again = ordinary_users_run(p.dir.file("dds"));
            if (colleagues) {
                EXPECT_EQ(again.status, rt::kErrPermission);
                EXPECT_EQ(again.err, colleagues_stop(""));
                EXPECT_EQ(files_of(p.dir.file("dds")), before);
            } else {
                EXPECT_EQ(again.status, 0) << again.err;
                EXPECT_NE(again.out.find(completed), std::string::npos) << again.out;
                EXPECT_FALSE(fs::exists(p.dir.file("dds/.dds_vldr_commit")));
            }
        }
    }
}
namespace {

// At the end of a commit, the record in `g_record` is gone, or another
// file (`g_other`) was renamed over it.
std::string g_record, g_other;
void at_the_end_of_the_commit(std::string_view name, rt::ReplacementStep step) {
    if (step != rt::ReplacementStep::EndCommit || name != rt::journal::kRecordName) return;
    if (g_other.empty()) ::unlink(g_record.c_str());
    else ::rename(g_other.c_str(), g_record.c_str());
}

}  // namespace

TEST(RecordSharing, TheEndOfACommitRemovesOnlyTheRecordItsRunPutThereAndNeverFailsAWholeGroup) {
    // A set-up whose record, once every file is in place, is gone, or is
    // another file: the run ends well, and what stands at the name stays.
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "another file at the record's name" : "the record gone");
        TempDir d;
        fs::copy(EXAMPLE_DIR, d.path(), fs::copy_options::recursive);
        d.write("dds/variables_in.txt", "-999.9\r\n");
        const std::string other = testing_support::planted_record("delete\nnotes.txt\n", "1 1", "/elsewhere");
        g_record = d.file("dds/.dds_vldr_commit");
        g_other = replaced ? d.file("other") : "";
        if (replaced) d.write("other", other);
        reset_model_state();
        connector_workers = kRealWorkers;
        const RunResult r = testing_support::run_captured_in_child(
            [] { rt::set_replacement_hook(at_the_end_of_the_commit); }, CONNECTOR_DDS_VELDARIN, {}, d.file("dds"));
        reset_model_state();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(d.read("dds/variables_in.txt"), "-999.9\r\n") << "the set-up's vector";
        EXPECT_EQ(fs::exists(g_record), replaced);
        if (replaced) {
            EXPECT_EQ(d.read("dds/.dds_vldr_commit"), other);
        }
    }
}
#endif
