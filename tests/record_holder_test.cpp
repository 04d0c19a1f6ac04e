// What stands at the commit record's name in a parameter file's folder
// that anyone may write (root's, world-writable and sticky, as /tmp is):
// another user's folder, FIFO, link or file there is no record of the
// owner's, and the owner may not remove it.  The owner's runs go on
// without a record there, naming it and who may remove it; a run that
// needs a record there stops before any file changes.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "connector.h"
#include "runtime/journal.h"
#include "state/area_veldarin.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testing_support::RunResult;
using testing_support::TempDir;

namespace {

// The project is the owner's ("nobody"); the colleague has no name.
constexpr uid_t kColleague = 4244;
const std::string kShownRecord = "..\\basin\\.dds_vldr_commit";
const std::string kWho = "user 4244 (its owner), user root (the folder's owner) or an administrator";
const char* const kReports[] = {"dds_vldr_info.txt", "summary_header.txt", "dds_init_value.txt"};

// The example project, the owner's, in a folder the owner may enter; its
// parameter file's folder "basin" root's and anyone's to write (1777).
// Where the working folder takes no new file, the reports stand there
// beforehand.
struct SharedBasin {
    TempDir dir;
    explicit SharedBasin(bool closed_working_folder) {
        fs::copy(EXAMPLE_DIR, dir.path(), fs::copy_options::recursive);
        ::chmod(dir.path().c_str(), 0755);
        dir.write("dds/variables_in.txt", "-999.9\r\n");
        if (closed_working_folder)
            for (const char* r : kReports) dir.write(std::string("dds/") + r, "");
        testing_support::give_to_ordinary_user(dir.path());
        ::chown(dir.file("basin").c_str(), 0, 0);
        ::chmod(dir.file("basin").c_str(), 01777);
        if (closed_working_folder) ::chmod(dir.file("dds").c_str(), 0555);
    }
};

// A run of the connector as the owner, in the working folder.
RunResult owners_run(const SharedBasin& p) {
    testing_support::ProgramStart start;
    start.as = testing_support::kOrdinaryUser;
    return testing_support::run_program_file(CONNECTOR_PROGRAM, p.dir.file("dds"), {}, start);
}

// Every name of the project and what it holds (a file's bytes, its
// creation date masked; a link's target; a folder; anything else), with
// its owner; the record's names apart.
std::map<std::string, std::string> tree_of(const SharedBasin& p) {
    std::map<std::string, std::string> tree;
    for (const auto& e : fs::recursive_directory_iterator(p.dir.path())) {
        const std::string rel = e.path().string().substr(p.dir.path().size());
        if (rel.rfind("/basin/.dds_vldr_commit", 0) == 0 || rel.rfind("/dds/.dds_vldr_commit", 0) == 0) continue;
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        std::string what = std::to_string(st.st_uid) + " ";
        if (e.is_symlink()) what += "link to " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file()) what += testing_support::read_file(e.path().string());
        else if (e.is_directory()) what += "folder";
        else what += "other";
        if (const std::size_t at = what.find("\r\n:CreationDate ,"); at != std::string::npos)
            what.replace(at, what.find("\r\n", at + 2) - at, "(date)");
        tree[rel] = what;
    }
    return tree;
}

// The tree without the reports, which a run writes before its files change.
std::map<std::string, std::string> without_reports(std::map<std::string, std::string> tree) {
    for (const char* r : kReports) tree.erase(std::string("/dds/") + r);
    return tree;
}

// What stands at the record's name in the parameter file's folder: its
// kind, mode, owner and identity.
std::string holder_at(const SharedBasin& p) {
    struct stat st {};
    if (::lstat(p.dir.file("basin/.dds_vldr_commit").c_str(), &st) != 0) return "nothing";
    return std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " " + std::to_string(st.st_ino);
}

// `reference`'s console with `line` just after the opening banner, as a run
// that meets something at the record's name shows it.
std::string with_line(std::string reference, const std::string& line) {
    const std::size_t at = reference.find(" \n \n variables_in.txt opened\n");
    if (at == std::string::npos) return "no banner in: " + reference;
    return reference.insert(at + 2, line + "\n");
}

// The colleague's things at the record's name.
void colleagues(const std::string& path) { ASSERT_EQ(::lchown(path.c_str(), kColleague, kColleague), 0); }

// The owner's set-up, in-process: at its commit, a folder of the owner's
// is put at the record's name in the working folder; the run is killed as
// its parameter file is about to take its place.
std::string g_working_folder;
int g_commits = 0;
void folder_at_the_commit_then_kill(std::string_view name, rt::ReplacementStep step) {
    if (step == rt::ReplacementStep::Commit && g_commits++ == 0)
        ::mkdir((g_working_folder + "/.dds_vldr_commit").c_str(), 0755);
    if (step == rt::ReplacementStep::PutInPlace && name.ends_with("example.par")) ::raise(SIGKILL);
}

struct Row {
    const char* name;
    std::function<void(const TempDir&)> plant;  // as the colleague, at basin/.dds_vldr_commit
    const char* why;                            // why it is no record, as the line says
    const char* holder;                         // what it is, as a stop says
    // Where it claims to be the colleague's record: the line (none where it
    // may name the project's files: a format this build does not read, or
    // a file the owner may not read), and the stop.
    std::string claimed_line = {}, claimed_stop = {};
};

}  // namespace

TEST(RecordHolder, AnotherUsersThingAtTheRecordsNameInASharedStickyFolderNeverStopsTheOwnersRunsForGood) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    const auto at = [](const TempDir& d) { return d.file("basin/.dds_vldr_commit"); };
    const Row rows[] = {
        {"a folder",
         [&](const TempDir& d) {
             d.write("basin/.dds_vldr_commit/notes.txt", "the colleague's\n");
             colleagues(d.file("basin/.dds_vldr_commit/notes.txt"));
             colleagues(at(d));
         },
         "is a folder, not a file", "a folder"},
        {"a FIFO",
         [&](const TempDir& d) {
             ASSERT_EQ(::mkfifo(at(d).c_str(), 0666), 0);
             colleagues(at(d));
         },
         "is a FIFO, not a file", "a FIFO"},
        {"a link to the owner's start file",
         [&](const TempDir& d) {
             ASSERT_EQ(::symlink("../dds/DDS_init.txt", at(d).c_str()), 0);
             colleagues(at(d));
         },
         "is a symbolic link, not a file", "a symbolic link"},
        {"a dangling link",
         [&](const TempDir& d) {
             ASSERT_EQ(::symlink("../dds/missing.txt", at(d).c_str()), 0);
             colleagues(at(d));
         },
         "is a symbolic link, not a file", "a symbolic link"},
        {"a junk file",
         [&](const TempDir& d) {
             d.write("basin/.dds_vldr_commit", "junk\r\n");
             colleagues(at(d));
         },
         "is not a whole commit record", "a file"},
        // Another build's record may name the project's files: the owner's
        // runs stop, whether they need the name or not.
        {"a file that claims another build's format",
         [&](const TempDir& d) {
             d.write("basin/.dds_vldr_commit", "veldarin commit 1\ndelete\npre_emption_value.txt\n");
             colleagues(at(d));
         },
         "", "a file", "",
         "Run-time error 9: permission to access file denied (unit 99, file \"" + kShownRecord +
             "\")\nThe rewrite that " + kShownRecord +
             " names is user 4244's, of another build (\"veldarin commit 1\"): 4244's next run in its working folder "
             "completes it (where no run of 4244's was cut short there, let " + kWho + " remove " + kShownRecord +
             ").\n"},
        // A file the owner may not read may be the colleague's record, and
        // name the project's files: never removed, it stops the owner's runs.
        {"a junk file the owner may not read",
         [&](const TempDir& d) {
             d.write("basin/.dds_vldr_commit", "junk\r\n");
             ::chmod(at(d).c_str(), 0600);
             colleagues(at(d));
         },
         "", "a file", "",
         "Run-time error 9: permission to access file denied (unit 99, file \"" + kShownRecord +
             "\")\nThe rewrite that " + kShownRecord +
             " names is user 4244's: 4244's next run in its working folder completes it (where no run of 4244's was "
             "cut short there, let " + kWho + " remove " + kShownRecord + ").\n"},
    };
    // The owner's set-up, then the next run, a trial on the set-up's
    // vector, in a twin project with nothing at the record's name.
    const SharedBasin twin(false);
    const RunResult twin_set_up = owners_run(twin);
    ASSERT_EQ(twin_set_up.status, 0) << twin_set_up.err;
    const auto twin_after_set_up = tree_of(twin);
    const RunResult twin_trial = owners_run(twin);
    ASSERT_EQ(twin_trial.status, 0) << twin_trial.err;
    const auto twin_after_trial = tree_of(twin);
    // And where the working folder takes no new file: the record, and the
    // start files' journals, go in the parameter file's folder.
    const SharedBasin closed_twin(true);
    const RunResult closed_twin_set_up = owners_run(closed_twin);
    ASSERT_EQ(closed_twin_set_up.status, 0) << closed_twin_set_up.err;
    const auto closed_twin_after_set_up = tree_of(closed_twin);

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string line =
            !row.claimed_line.empty()
                ? row.claimed_line
                : " The commit record " + kShownRecord + " is not applied, as \"" + kShownRecord + "\" " + row.why +
                      "; it is left as it stands, as only " + kWho + " may remove it";
        // What may be the colleague's record of the project's files stops
        // the owner's runs before any file changes, wherever its record goes.
        const bool stops_always = !row.claimed_stop.empty() && row.claimed_line.empty();
        {
            SCOPED_TRACE("the working folder takes new files");
            const SharedBasin p(false);
            row.plant(p.dir);
            const std::string holder = holder_at(p);
            const auto before = tree_of(p);
            const RunResult set_up = owners_run(p);
            EXPECT_EQ(holder_at(p), holder) << "left as it stands";
            if (stops_always) {
                EXPECT_EQ(set_up.status, 9);
                EXPECT_EQ(set_up.err, row.claimed_stop);
                EXPECT_TRUE(twin_set_up.out.starts_with(set_up.out)) << set_up.out;
                EXPECT_EQ(without_reports(tree_of(p)), without_reports(before)) << "no file changes";
            } else {
                // The run goes on without a record there, as ever: its
                // record stands in the working folder.
                EXPECT_EQ(set_up.status, 0) << set_up.err;
                EXPECT_EQ(set_up.err, "");
                EXPECT_EQ(set_up.out, with_line(twin_set_up.out, line));
                EXPECT_EQ(tree_of(p), twin_after_set_up);
                const RunResult trial = owners_run(p);
                EXPECT_EQ(trial.status, 0) << trial.err;
                EXPECT_EQ(trial.err, "");
                EXPECT_EQ(trial.out, with_line(twin_trial.out, line));
                EXPECT_EQ(tree_of(p), twin_after_trial);
                EXPECT_EQ(holder_at(p), holder);
            }
        }
        {
            SCOPED_TRACE("the working folder takes no new file");
            const SharedBasin p(true);
            row.plant(p.dir);
            const std::string holder = holder_at(p);
            const auto before = tree_of(p);
            // The set-up needs its record there: it stops before any file
            // changes, once, naming who may remove what stands there.
            const RunResult set_up = owners_run(p);
            EXPECT_EQ(set_up.status, 9);
            EXPECT_EQ(set_up.err, !row.claimed_stop.empty()
                                      ? row.claimed_stop
                                      : "Run-time error 9: permission to access file denied (unit 99, file \"" +
                                            kShownRecord + "\")\n" + kShownRecord + " in its folder is " +
                                            row.holder + ", not a commit record, and only " + kWho +
                                            " may remove it: let one of them move it away and run again.\n");
            // Its console as the twin's, with the line, up to the stop.
            if (!stops_always) {
                EXPECT_NE(set_up.out.find(line), std::string::npos);
            }
            EXPECT_TRUE((stops_always ? closed_twin_set_up.out : with_line(closed_twin_set_up.out, line))
                            .starts_with(set_up.out))
                << set_up.out;
            EXPECT_EQ(without_reports(tree_of(p)), without_reports(before))
                << "no file changes, nothing is left beside them";
            EXPECT_EQ(holder_at(p), holder);
            // An administrator removes it, as the line says: the next run
            // is the set-up, as the twin's.
            fs::remove_all(at(p.dir));
            const RunResult again = owners_run(p);
            EXPECT_EQ(again.status, 0) << again.err;
            EXPECT_EQ(again.out, closed_twin_set_up.out);
            EXPECT_EQ(tree_of(p), closed_twin_after_set_up);
            EXPECT_EQ(holder_at(p), "nothing");
        }
    }
}

TEST(RecordHolder, AnotherUsersWholeRecordInASharedStickyFolderStopsTheRunNamingWhoMayRemoveIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    const SharedBasin p(false);
    // A record that a run in this working folder made.
    p.dir.write("basin/.dds_vldr_commit", testing_support::planted_record("delete\npre_emption_value.txt\n",
                                                                          testing_support::identity_of(p.dir.file("dds"))));
    ASSERT_EQ(::lchown(p.dir.file("basin/.dds_vldr_commit").c_str(), kColleague, kColleague), 0);
    const auto before = tree_of(p);
    const std::string holder = holder_at(p);
    const RunResult r = owners_run(p);
    EXPECT_EQ(r.status, 9);
    EXPECT_EQ(r.err, "Run-time error 9: permission to access file denied (unit 99, file \"" + kShownRecord +
                         "\")\nThe rewrite that " + kShownRecord +
                         " names is user 4244's: 4244's next run here completes it (where no run of 4244's was cut "
                         "short here, let " + kWho + " remove " + kShownRecord + ").\n");
    EXPECT_EQ(tree_of(p), before) << "no file changes";
    EXPECT_EQ(holder_at(p), holder);
}

TEST(RecordHolder, AnotherUsersRecordOfAnotherWorkingFolderInASharedStickyFolderIsLeftAndStopsOnlyTheRunsItConcerns) {
    // The colleague's whole record in "basin", of this build or the previous
    // one, that a run in a working folder of the colleague's made: never
    // removed.  Where it names a file of the project, or where the owner's
    // run needs its name (the working folder takes no new file), the run
    // stops before any file changes, naming the colleague and who may
    // remove it; elsewhere the run goes on, saying it is left.
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    const std::string whose_line = " The commit record " + kShownRecord + " is user 4244's";
    const std::string stop_head = "Run-time error 9: permission to access file denied (unit 99, file \"" +
                                  kShownRecord + "\")\nThe rewrite that " + kShownRecord + " names is user 4244's";
    const std::string stop_tail =
        "completes it (where no run of 4244's was cut short there, let " + kWho + " remove " + kShownRecord + ").\n";
    const std::string made = ", made by a run in /home/colleague/dds";
    const std::string previous = ", of another build (\"veldarin commit 3\")";
    const struct {
        const char* name;
        std::string record;
        bool names_the_project;
        std::string made;  // as the lines say
        std::string run;   // where the colleague's next run completes it
    } rows[] = {
        {"naming none of the project's files",
         testing_support::planted_record("delete\nnotes.txt\n", "1 1", "/home/colleague/dds"), false, made, "there"},
        {"naming a file of the project",
         testing_support::planted_record("delete\npre_emption_value.txt\n", "1 1", "/home/colleague/dds"), true, made,
         "there"},
        {"of the previous build, naming none of the project's files",
         testing_support::planted_previous_record("delete\nnotes.txt\n", "1 1"), false, previous,
         "in its working folder"},
    };
    const SharedBasin twin(false);
    const RunResult twin_set_up = owners_run(twin);
    ASSERT_EQ(twin_set_up.status, 0) << twin_set_up.err;
    const auto twin_after_set_up = tree_of(twin);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string left = whose_line + row.made + ", not this run's to complete; it is left as it stands";
        const std::string stop = stop_head + row.made + ": 4244's next run " + row.run + " " + stop_tail;
        for (const bool closed : {false, true}) {
            SCOPED_TRACE(closed ? "the working folder takes no new file" : "the working folder takes new files");
            const SharedBasin p(closed);
            p.dir.write("basin/.dds_vldr_commit", row.record);
            colleagues(p.dir.file("basin/.dds_vldr_commit"));
            const auto before = tree_of(p);
            const std::string holder = holder_at(p);
            const std::string record = p.dir.read("basin/.dds_vldr_commit");
            const RunResult r = owners_run(p);
            if (row.names_the_project || closed) {
                EXPECT_EQ(r.status, 9);
                EXPECT_EQ(r.err, stop);
                EXPECT_EQ(without_reports(tree_of(p)), without_reports(before)) << "no file changes";
            } else {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.err, "");
                EXPECT_EQ(r.out, with_line(twin_set_up.out, left));
                EXPECT_EQ(tree_of(p), twin_after_set_up);
            }
            EXPECT_EQ(holder_at(p), holder) << "left as it stands";
            EXPECT_EQ(p.dir.read("basin/.dds_vldr_commit"), record);
        }
    }
}

TEST(RecordHolder, ARecordWhoseNameAFolderTakesAsItIsCommittedGoesToTheParameterFilesFolder) {
    // A folder put at the record's name in the working folder between the
    // record's write and its rename: the record goes to the parameter file's
    // folder, where the next run completes it; the folder is left, named.
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    const SharedBasin twin(false);
    ASSERT_EQ(owners_run(twin).status, 0);
    const RunResult twin_trial = owners_run(twin);
    ASSERT_EQ(twin_trial.status, 0) << twin_trial.err;
    const SharedBasin p(false);
    g_working_folder = p.dir.file("dds");
    g_commits = 0;
    reset_model_state();
    connector_workers = kRealWorkers;
    const RunResult killed = testing_support::run_captured_in_child(
        [] {
            testing_support::take_identity(testing_support::kOrdinaryUser);
            rt::set_replacement_hook(folder_at_the_commit_then_kill);
        },
        CONNECTOR_DDS_VELDARIN, {}, p.dir.file("dds"));
    reset_model_state();
    ASSERT_EQ(killed.status, -1) << killed.err;
    // The record is the owner's, in the parameter file's folder.
    struct stat record {};
    ASSERT_EQ(::lstat(p.dir.file("basin/.dds_vldr_commit").c_str(), &record), 0);
    EXPECT_TRUE(S_ISREG(record.st_mode));
    EXPECT_EQ(record.st_uid, testing_support::kOrdinaryUser.uid);
    const RunResult next = owners_run(p);
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.out,
              with_line(twin_trial.out,
                        " The commit record .dds_vldr_commit is not applied, as \".dds_vldr_commit\" is a folder, not "
                        "a file; it is left as it stands: move it away to let a record stand there\n An interrupted "
                        "run's rewrite is completed: ..\\basin\\example.par, DDS_init.txt, variables_in.txt"));
    EXPECT_EQ(tree_of(p), tree_of(twin));
    EXPECT_EQ(holder_at(p), "nothing");
    EXPECT_TRUE(std::filesystem::is_directory(p.dir.file("dds/.dds_vldr_commit")));
}
#endif
