// The commit record says what its run did, whatever the names it carries,
// and a run acts only on records made from its own working folder: hostile
// layouts of the example project, every kill played through the
// replacement hook at one exact step.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "connector.h"
#include "runtime/platform/platform.h"
#include "runtime/journal.h"
#include "runtime/replacement.h"
#include "runtime/units.h"
#include "state/area_veldarin.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testing_support::carried;
using testing_support::identity_of;
using testing_support::planted_entry;
using testing_support::planted_record;
using testing_support::read_file;
using testing_support::RunResult;
using testing_support::TempDir;

namespace {

const std::string kSetUpCompleted =
    " An interrupted run's rewrite is completed: ..\\basin\\example.par, DDS_init.txt, variables_in.txt, "
    "pre_emption_value.txt (deleted)\n";
const std::string kNotCommitted = " An interrupted run's rewrite was not committed; its files are as they were\n";
const std::string kPrivate = "the owner's private notes\r\n";

// Copies of the example project, each in a folder of its own under one
// root: "p" (the project worked on, from "p/dds") and "p2" (another project
// of the same user), beside "o", the user's private folder beyond both.
struct Projects {
    TempDir root;
    Projects() {
        for (const char* p : {"p", "p2"}) fs::copy(EXAMPLE_DIR, root.file(p), fs::copy_options::recursive);
        for (const char* p : {"p/dds/pre_emption_value.txt", "p2/dds/pre_emption_value.txt"})
            root.write(p, "pre-emption\r\n");
        root.write("o/notes.txt", kPrivate);
    }
    std::string path(std::string_view rel) const { return root.file(rel); }
    std::string read(std::string_view rel) const { return root.read(rel); }
};

// Every regular file and link under `folder` and what it holds.
std::map<std::string, std::string> tree_of(const std::string& folder) {
    std::map<std::string, std::string> tree;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string rel = e.path().string().substr(folder.size());
        if (e.is_symlink()) tree[rel] = "link to " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file()) tree[rel] = read_file(e.path().string());
    }
    return tree;
}

// The journals (".<name>.new-XXXXXX") that stand in `folder`, by name.
std::map<std::string, std::string> journals_in(const std::string& folder) {
    std::map<std::string, std::string> found;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string n = e.path().filename().string();
        // The diagnostics report's new file, open the whole run, is left by
        // a killed run too: the next run's to remove, no journal.
        if (n.front() == '.' && n.find(".new-") != std::string::npos &&
            !rt::platform::is_temp_name_of(n, "dds_vldr_info.txt"))
            found[n] = read_file(e.path().string());
    }
    return found;
}

// A set-up of the project whose working folder is `dds`, killed once its
// files are committed, as its parameter file is about to take its place;
// its process first calls `before` (to take another user's identity, say).
void kill_set_up(const std::string& dds, const std::function<void()>& before = {}) {
    reset_model_state();
    connector_workers = kRealWorkers;
    const int w = testing_support::wait_status_of_cut_run({SIGKILL, rt::ReplacementStep::PutInPlace, "example.par"},
                                                          CONNECTOR_DDS_VELDARIN, dds, before);
    reset_model_state();
    ASSERT_TRUE(WIFSIGNALED(w) && WTERMSIG(w) == SIGKILL) << w;
    ASSERT_TRUE(fs::exists(dds + "/.dds_vldr_commit"));
}

RunResult run(const std::function<void()>& body, const std::string& dds) {
    reset_model_state();
    connector_workers = kRealWorkers;
    const RunResult r = testing_support::run_captured(body, {}, dds);
    reset_model_state();
    return r;
}

// The event file of the project `p`, naming `parfile` as its parameter file.
void name_parameter_file(const Projects& ps, const std::string& parfile) {
    std::string event = ps.read("p/event/event.evt");
    event.replace(event.find("basin\\example.par"), 17, parfile);
    ps.root.write("p/event/event.evt", event);
}

}  // namespace

TEST(RecordNames, ANameOfAnyBytesPastALinkIsCarriedSoThatAKilledSetUpIsCompletedOnItsOwnFiles) {
    // A colleague who may write "basin" makes the parameter file a link to
    // a file of a folder "c" whose name holds a line feed, a CR, the
    // record's own words (a whole entry writing the owner's private notes
    // over), or 250 bytes that escape to three times as many.  The set-up
    // renames the file past the link; killed once committed, the next run
    // completes it on the very files, from the very journals.
    std::string long_name;
    while (long_name.size() < 246) long_name += "%\xc3\xa9\n";
    long_name = long_name.substr(0, 246) + ".par";
    ASSERT_EQ(long_name.size(), 250u);
    const struct {
        const char* row;
        std::string name;
    } rows[] = {
        {"a line feed", "example\npar"},
        {"a CR", "example\rpar"},
        {"the record's own words, a whole entry over the private notes",
         "x\nwrite over\n..\\..\\o\\notes.txt\nbeside\n.notes.txt.new-ABCDEF\n7\n0\n0 0\n0 0\n\ndelete\n"
         "..\\..\\o\\notes.txt\nend 0\nveldarin commit 3\n%41"},
        {"a name of 250 bytes, escaped to more", long_name},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.row);
        const Projects ps;
        ps.root.mkdir("p/c");
        fs::rename(ps.path("p/basin/example.par"), ps.path("p/c/" + c.name));
        fs::create_symlink("../c/" + c.name, ps.path("p/basin/example.par"));
        kill_set_up(ps.path("p/dds"));
        // What the killed run's journals hold is what each file takes.
        const auto c_journals = journals_in(ps.path("p/c"));
        const auto dds_journals = journals_in(ps.path("p/dds"));
        ASSERT_EQ(c_journals.size(), 1u);
        ASSERT_EQ(dds_journals.size(), 2u);
        const RunResult r = run(complete_interrupted_rewrites, ps.path("p/dds"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, kSetUpCompleted);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(ps.read("p/c/" + c.name), c_journals.begin()->second);
        for (const auto& [journal, content] : dds_journals) {
            const std::string file = journal.substr(1, journal.find(".new-") - 1);
            EXPECT_EQ(ps.read("p/dds/" + file), content) << file;
        }
        EXPECT_FALSE(fs::exists(ps.path("p/dds/pre_emption_value.txt")));
        EXPECT_TRUE(journals_in(ps.path("p/c")).empty());
        EXPECT_TRUE(journals_in(ps.path("p/dds")).empty());
        EXPECT_FALSE(fs::exists(ps.path("p/dds/.dds_vldr_commit")));
        EXPECT_EQ(ps.read("o/notes.txt"), kPrivate);
        EXPECT_TRUE(fs::is_symlink(ps.path("p/basin/example.par")));
    }
}

TEST(RecordNames, ARecordMadeHereIsCompletedWhateverTheEventFileNamesAndAnotherFoldersIsLeftWithItsJournals) {
    // After a killed set-up, a colleague who may write "event" names another
    // parameter file, or one in the working folder of the user's other
    // project p2, whose own set-up was killed too.  The record made here is
    // completed on the files it names; p2's record and journals stay as they
    // stand for p2's next run, which completes them.
    const struct {
        const char* row;
        std::string parfile;
    } rows[] = {
        {"another parameter file of the project", "basin\\other.par"},
        {"a parameter file in the working folder of another project", "..\\p2\\dds\\example.par"},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.row);
        const Projects ps;
        ps.root.write("p/basin/other.par", ps.read("p/basin/example.par"));
        ps.root.write("p2/dds/example.par", ps.read("p2/basin/example.par"));
        kill_set_up(ps.path("p2/dds"));
        kill_set_up(ps.path("p/dds"));
        const auto p2_before = tree_of(ps.path("p2"));
        const auto basin_journals = journals_in(ps.path("p/basin"));
        ASSERT_EQ(basin_journals.size(), 1u);
        name_parameter_file(ps, c.parfile);

        // The whole next run: its start completes the set-up, then it runs
        // as a trial on the file the event file names now.
        const RunResult r = run(CONNECTOR_DDS_VELDARIN, ps.path("p/dds"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("\n" + kSetUpCompleted), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\n veldarin par file rewritten\n"), std::string::npos) << r.out;
        EXPECT_EQ(ps.read("p/basin/example.par"), basin_journals.begin()->second);
        EXPECT_FALSE(fs::exists(ps.path("p/dds/.dds_vldr_commit")));
        EXPECT_FALSE(fs::exists(ps.path("p/dds/pre_emption_value.txt")));
        // p2 as it stood, but the file the event file named, which the
        // trial rewrote.
        auto p2_after = tree_of(ps.path("p2"));
        auto p2_expected = p2_before;
        if (c.parfile.find("p2") != std::string::npos) {
            EXPECT_NE(p2_after["/dds/example.par"], p2_expected["/dds/example.par"]);
            p2_after.erase("/dds/example.par");
            p2_expected.erase("/dds/example.par");
        }
        EXPECT_EQ(p2_after, p2_expected);
        EXPECT_EQ(ps.read("o/notes.txt"), kPrivate);

        // p2's next run completes p2's own set-up.
        const RunResult r2 = run(complete_interrupted_rewrites, ps.path("p2/dds"));
        EXPECT_EQ(r2.status, 0) << r2.err;
        EXPECT_EQ(r2.out, kSetUpCompleted);
        EXPECT_FALSE(fs::exists(ps.path("p2/dds/.dds_vldr_commit")));
    }
}

namespace {

// The project p2, its set-up killed once committed (its record in its
// working folder, its parameter file's journal beside that file): the
// runner's own, or (`others`) the ordinary user's, in a folder only that
// user may enter.  A colleague who may write p's event file names p2's
// parameter file there: p's run rewrites that file and leaves p2's journals
// and record as they stand, as no run of p's working folder made them; p2's
// next run completes p2's set-up.
void expect_another_projects_set_up_left_to_its_run(bool others) {
    const Projects ps;
    std::function<void()> p2_user = [] {};
    if (others) {
        ASSERT_EQ(::chmod(ps.root.path().c_str(), 0755), 0);
        testing_support::give_to_ordinary_user(ps.path("p2"));
        ASSERT_EQ(::chmod(ps.path("p2").c_str(), 0700), 0);
        p2_user = [] { testing_support::take_identity(testing_support::kOrdinaryUser); };
    }
    kill_set_up(ps.path("p2/dds"), p2_user);
    if (::testing::Test::HasFatalFailure()) return;
    const auto p2_journals = journals_in(ps.path("p2/basin"));
    ASSERT_EQ(p2_journals.size(), 1u);
    const auto p2_dds = tree_of(ps.path("p2/dds"));
    name_parameter_file(ps, "..\\p2\\basin\\example.par");

    const RunResult r = run(CONNECTOR_DDS_VELDARIN, ps.path("p/dds"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n veldarin par file rewritten\n"), std::string::npos) << r.out;
    EXPECT_EQ(journals_in(ps.path("p2/basin")), p2_journals) << "p2's journal stays";
    EXPECT_EQ(tree_of(ps.path("p2/dds")), p2_dds);

    reset_model_state();
    connector_workers = kRealWorkers;
    const RunResult r2 = testing_support::run_captured_in_child(p2_user, complete_interrupted_rewrites, {}, ps.path("p2/dds"));
    reset_model_state();
    EXPECT_EQ(r2.status, 0) << r2.err;
    EXPECT_EQ(r2.out, kSetUpCompleted);
    EXPECT_EQ(ps.read("p2/basin/example.par"), p2_journals.begin()->second);
    EXPECT_TRUE(journals_in(ps.path("p2/basin")).empty());
    EXPECT_FALSE(fs::exists(ps.path("p2/dds/.dds_vldr_commit")));
}

}  // namespace

TEST(RecordNames, AnotherProjectsJournalsAreNoLeftoversWhereverTheEventFileNamesItsFiles) {
    expect_another_projects_set_up_left_to_its_run(false);
}

TEST(RecordNames, AnotherUsersProjectsJournalsAreNoLeftoversOfTheSuperusersRun) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    expect_another_projects_set_up_left_to_its_run(true);
}

TEST(RecordNames, ARecordThisRunCannotJudgeStaysAndTheRunStopsSayingWhatToDo) {
    // A record of the previous builds' formats, and a record made here when
    // the event file cannot be read to its end (a line before the parameter
    // file's that cannot be read): the run stops before any file changes and
    // keeps the record.
    const auto old_format = [](std::string_view header) {
        return [h = std::string(header)](const Projects& ps) {
            std::string record = planted_record(
                planted_entry("rename", "DDS_init.txt", "beside", ".DDS_init.txt.new-ABCDEF", "new\r\n"));
            record.replace(0, record.find("\nwrite") == std::string::npos ? record.find("\nrename")
                                                                           : record.find("\nwrite"),
                           h);
            ps.root.write("p/dds/.DDS_init.txt.new-ABCDEF", "new\r\n");
            ps.root.write("p/dds/.dds_vldr_commit", record);
        };
    };
    const std::string other_build =
        "Run-time error 30: open failure (unit 99, file \".dds_vldr_commit\")\n.dds_vldr_commit is a commit record "
        "of another build (\"veldarin commit N\"), which this one cannot complete: run that build once here, which "
        "completes it, or remove .dds_vldr_commit to keep the files as they stand.\n";
    const auto with_format = [&](const char* n) {
        std::string s = other_build;
        s.replace(s.find("commit N"), 8, std::string("commit ") + n);
        return s;
    };
    const struct {
        const char* row;
        std::function<void(const Projects&)> lay_out;
        int status;
        std::string err;
    } rows[] = {
        {"a record of format 2", old_format("veldarin commit 2"), rt::kErrOpenFailure, with_format("2")},
        {"a record of format 1", old_format("veldarin commit 1"), rt::kErrOpenFailure, with_format("1")},
        {"a killed set-up's record, the event file unreadable before its parameter file",
         [](const Projects& ps) {
             kill_set_up(ps.path("p/dds"));
             std::string event = ps.read("p/event/event.evt");
             event.insert(event.find(":parfilename"), ":parfilename 'unended\r\n");
             ps.root.write("p/event/event.evt", event);
         },
         rt::kErrEndOfFile,
         "Run-time error 24: end of file during read (unit 50, file \"../event/event.evt\")\nThe event file's line "
         "\":parfilename\" names no file after its keyword.\nThe rewrite that "
         ".dds_vldr_commit names is not completed, as ../event/event.evt, which names the project's files, cannot be "
         "read: mend that and run again, which completes it.\n"},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.row);
        const Projects ps;
        c.lay_out(ps);
        if (::testing::Test::HasFatalFailure()) return;
        const auto before = tree_of(ps.root.path());
        const RunResult r = run(CONNECTOR_DDS_VELDARIN, ps.path("p/dds"));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(tree_of(ps.root.path()), before) << "nothing changes, the record stays";
    }
}

namespace {

// A record of the runner's own made here, naming a rewrite of DDS_init.txt
// whose journal stands whole, and how the next run judges it.
constexpr const char* kReadBackJournal = ".DDS_init.txt.new-ABCDEF";
constexpr const char* kNewInit = "new init\r\n";

std::string init_entry(const Projects& ps, std::string_view file, std::string_view journal) {
    return planted_entry("rename", file, "beside", journal, kNewInit, identity_of(ps.path("p/dds")),
                         identity_of(ps.path(std::string("p/dds/") + kReadBackJournal)));
}

std::function<void(const Projects&)> made_here(std::function<std::string(const Projects&)> entries) {
    return [=](const Projects& ps) {
        ps.root.write(std::string("p/dds/") + kReadBackJournal, kNewInit);
        ps.root.write("p/dds/.dds_vldr_commit", planted_record(entries(ps), identity_of(ps.path("p/dds"))));
    };
}

struct JudgedRecord {
    const char* row;
    std::function<void(const Projects&)> lay_out;
    std::string out;
    std::string init;  // DDS_init.txt after the run
};

void expect_judged(const JudgedRecord& c) {
    SCOPED_TRACE(c.row);
    const Projects ps;
    c.lay_out(ps);
    if (::testing::Test::HasFatalFailure()) return;
    const RunResult r = run(complete_interrupted_rewrites, ps.path("p/dds"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ps.read("p/dds/DDS_init.txt"), c.init);
    EXPECT_FALSE(fs::exists(ps.path("p/dds/.dds_vldr_commit")));
}

}  // namespace

TEST(RecordNames, ARecordsNamesReadBackExactlyOrItIsNotWhole) {
    // One whose names read back exactly is completed; a bad or needless
    // escape, or a byte left bare, makes it not whole (not committed:
    // removed, the file as it was).  Named twice under two spellings, a file
    // is never rewritten.
    const auto journal_spelt = [&](std::string journal) {
        return made_here([=](const Projects& ps) { return init_entry(ps, "DDS_init.txt", journal); });
    };
    const std::string old_init = read_file(std::string(EXAMPLE_DIR) + "/dds/DDS_init.txt");
    const JudgedRecord rows[] = {
        {"names as carried", journal_spelt(kReadBackJournal),
         " An interrupted run's rewrite is completed: DDS_init.txt\n", kNewInit},
        {"a needless escape", journal_spelt(".DDS_init.txt.new-ABCDE%46"), kNotCommitted, old_init},
        {"an escape in small letters", journal_spelt(".DDS_init%2etxt.new-ABCDEF"), kNotCommitted, old_init},
        {"an escape cut short", journal_spelt(".DDS_init.txt.new-ABCDEF%4"), kNotCommitted, old_init},
        {"a CR left bare", journal_spelt(".DDS_init.txt.new-ABCDEF\r"), kNotCommitted, old_init},
        {"one file under two spellings",
         made_here([&](const Projects& ps) {
             ps.root.write("p/dds/.DDS_init.txt.new-OTHER1", "other init\r\n");
             return init_entry(ps, "DDS_init.txt", kReadBackJournal) +
                    planted_entry("rename", "./DDS_init.txt", "beside", ".DDS_init.txt.new-OTHER1", "other init\r\n",
                                  identity_of(ps.path("p/dds")), identity_of(ps.path("p/dds/.DDS_init.txt.new-OTHER1")));
         }),
         " The commit record .dds_vldr_commit is not applied, as \"./DDS_init.txt\" is named twice; it alone is "
         "removed, the files are left as they are\n",
         old_init},
    };
    for (const auto& c : rows) expect_judged(c);
}

TEST(RecordNames, NoRecordPast64KiBIsWholeAndARefusalShowsTheNamesItQuotesEscaped) {
    // A record of the runner's own made here, its working folder's path as
    // long as makes the record 65,536 bytes (the most a record may hold) or
    // one byte more; and a rename whose journal stands in another folder,
    // its file named with an escape sequence, BEL and a C1 control.
    const auto of_size = [](std::size_t size) {
        return [size](const Projects& ps) {
            ps.root.write(std::string("p/dds/") + kReadBackJournal, kNewInit);
            const std::string entries = init_entry(ps, "DDS_init.txt", kReadBackJournal);
            const std::string id = identity_of(ps.path("p/dds"));
            // The checksum's digits vary in number (a leading zero is not
            // written): the path that fits, of one letter or another.
            const std::size_t path = size - planted_record(entries, id, "").size();
            for (char letter = 'a'; letter <= 'z'; ++letter) {
                for (std::size_t n = path - 16; n <= path + 16; ++n) {
                    std::string working_path(n, letter);
                    working_path.front() = '/';
                    const std::string record = planted_record(entries, id, working_path);
                    if (record.size() == size) return ps.root.write("p/dds/.dds_vldr_commit", record);
                }
            }
            FAIL() << "no record of " << size << " bytes";
        };
    };
    const std::string old_init = read_file(std::string(EXAMPLE_DIR) + "/dds/DDS_init.txt");
    const JudgedRecord rows[] = {
        {"a record of 65,536 bytes", of_size(65536), " An interrupted run's rewrite is completed: DDS_init.txt\n",
         kNewInit},
        {"a record of 65,537 bytes", of_size(65537), kNotCommitted, old_init},
        {"a rename whose journal stands in another folder, its file named with control characters",
         made_here([](const Projects& ps) {
             return planted_entry("rename", carried("\x1b]0;title\x07\xc2\x9b.txt"), "record folder", kReadBackJournal,
                                  kNewInit, identity_of(ps.path("p/dds")),
                                  identity_of(ps.path(std::string("p/dds/") + kReadBackJournal)));
         }),
         " The commit record .dds_vldr_commit is not applied, as \".DDS_init.txt.new-ABCDEF\" is not a journal of "
         "^[]0;title^G\\u009B.txt; it alone is removed, the files are left as they are\n",
         old_init},
    };
    for (const auto& c : rows) expect_judged(c);
}

TEST(RecordNames, AnotherUsersRecordThatIsNotWholeGoesAlone) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    expect_judged({"another user's record that is not whole",
                   [&](const Projects& ps) {
                       made_here([](const Projects& p) { return init_entry(p, "DDS_init.txt", kReadBackJournal); })(ps);
                       std::string record = ps.read("p/dds/.dds_vldr_commit");
                       record.back() = ' ';
                       ps.root.write("p/dds/.dds_vldr_commit", record);
                       ASSERT_EQ(::chown(ps.path("p/dds/.dds_vldr_commit").c_str(), 65534, 65534), 0);
                   },
                   " The commit record .dds_vldr_commit is not applied, as \".dds_vldr_commit\" is not a whole "
                   "commit record; it alone is removed, the files are left as they are\n",
                   read_file(std::string(EXAMPLE_DIR) + "/dds/DDS_init.txt")});
}

TEST(RecordNames, AKilledRunsRecordCarriesItsWorkingFoldersFullPath) {
    // A set-up started in its working folder through a link, in a project
    // whose folder's name holds a blank and a '%', killed once its files are
    // committed: its record carries the working folder's full path as the
    // system names it, the link resolved, never ".", which is what another
    // run's line names as the folder to run in.
    TempDir root;
    fs::copy(EXAMPLE_DIR, root.file("a project %"), fs::copy_options::recursive);
    fs::create_directory_symlink(root.file("a project %/dds"), root.file("through a link"));
    kill_set_up(root.file("through a link"));
    if (::testing::Test::HasFatalFailure()) return;
    const std::string record = root.read("a project %/dds/.dds_vldr_commit");
    const std::string words = "\nworking folder path ";
    const std::size_t at = record.find(words);
    ASSERT_NE(at, std::string::npos) << record;
    const std::string path = record.substr(at + words.size(), record.find('\n', at + 1) - at - words.size());
    EXPECT_EQ(path, carried(fs::canonical(root.file("a project %/dds")).string()));
    EXPECT_TRUE(path.starts_with("/")) << path;
}

TEST(RecordNames, AnotherUsersWholeRecordStopsTheRunWhereTheEventFileCannotBeRead) {
    // A colleague's run in the project, killed once its files were
    // committed, leaves the colleague's record in the working folder: a
    // set-up's, or a trial's that writes root's parameter file over in place
    // (the colleague may write it, through the group, not make files beside
    // it).  Root's run there, with the event file away or unreadable before
    // its parameter file, cannot tell which files the record names: it stops
    // with the event file's error before anything changes (no event file
    // made), and the colleague's next run, the event file put back,
    // completes the rewrite.
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    const testing_support::Identity colleague{4244, 4244, {4242}};
    const auto away = [](const Projects& ps) { fs::remove(ps.path("p/event/event.evt")); };
    const auto unreadable = [](const Projects& ps) {
        std::string event = ps.read("p/event/event.evt");
        event.insert(event.find(":parfilename"), ":parfilename 'unended\r\n");
        ps.root.write("p/event/event.evt", event);
    };
    const std::string not_found = "Run-time error 29: file not found (unit 50, file \"../event/event.evt\")\n";
    const std::string end_of_file = "Run-time error 24: end of file during read (unit 50, file \"../event/event.evt\")\n";
    const std::string trial = "1.5\r\n0.4\r\n0.3\r\n2.0e-5\r\n3.0e-5\r\n2.1\r\n2.4\r\n";
    const struct {
        const char* row;
        std::string vector;  // in variables_in.txt
        rt::ReplacementStep killed_at;  // of the parameter file
        std::function<void(const Projects&)> spoil;
        int status;
        std::string first_line;
    } rows[] = {
        {"a set-up's record, the event file away", "-999.9\r\n", rt::ReplacementStep::PutInPlace, away,
         rt::kErrNotFound, not_found},
        {"a trial's record, the event file away", trial, rt::ReplacementStep::WriteInPlace, away, rt::kErrNotFound,
         not_found},
        {"a trial's record, the event file unreadable before its parameter file", trial,
         rt::ReplacementStep::WriteInPlace, unreadable, rt::kErrEndOfFile, end_of_file},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.row);
        const Projects ps;
        ::chmod(ps.root.path().c_str(), 0755);
        ps.root.write("p/dds/variables_in.txt", c.vector);
        // The project is the colleague's, but for root's parameter file,
        // which the colleague's group may write, in root's folder.
        for (const auto& e : fs::recursive_directory_iterator(ps.path("p")))
            ASSERT_EQ(::lchown(e.path().c_str(), colleague.uid, colleague.gid), 0);
        ASSERT_EQ(::chown(ps.path("p/basin").c_str(), 0, 0), 0);
        ASSERT_EQ(::chown(ps.path("p/basin/example.par").c_str(), 0, 4242), 0);
        ::chmod(ps.path("p/basin/example.par").c_str(), 0664);
        reset_model_state();
        connector_workers = kRealWorkers;
        const int w = testing_support::wait_status_of_cut_run({SIGKILL, c.killed_at, "example.par"},
                                                              CONNECTOR_DDS_VELDARIN, ps.path("p/dds"),
                                                              [&] { testing_support::take_identity(colleague); });
        reset_model_state();
        ASSERT_TRUE(WIFSIGNALED(w) && WTERMSIG(w) == SIGKILL) << w;
        ASSERT_TRUE(fs::exists(ps.path("p/dds/.dds_vldr_commit")));
        const std::string event = ps.read("p/event/event.evt");
        c.spoil(ps);
        const auto before = tree_of(ps.root.path());
        const RunResult r = run(CONNECTOR_DDS_VELDARIN, ps.path("p/dds"));
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.err.starts_with(c.first_line)) << r.err;
        EXPECT_EQ(r.out.find("left as it stands"), std::string::npos) << r.out;
        EXPECT_EQ(tree_of(ps.root.path()), before) << "nothing changes, the record stays";
        ps.root.write("p/event/event.evt", event);
        ASSERT_EQ(::chown(ps.path("p/event/event.evt").c_str(), colleague.uid, colleague.gid), 0);
        const RunResult completed = testing_support::run_captured_in_child(
            [&] { testing_support::take_identity(colleague); },
            [] {
                reset_model_state();
                connector_workers = kRealWorkers;
                CONNECTOR_DDS_VELDARIN();
            },
            {}, ps.path("p/dds"));
        EXPECT_EQ(completed.status, 0) << completed.err;
        EXPECT_NE(completed.out.find("\n An interrupted run's rewrite is completed: ..\\basin\\example.par"),
                  std::string::npos)
            << completed.out;
        EXPECT_FALSE(fs::exists(ps.path("p/dds/.dds_vldr_commit")));
    }
}

TEST(RecordNames, AnotherUsersRecordOfThePreviousBuildIsLeftToThatUserWhoeverRuns) {
    // Root's run in p, whose event file names a parameter file in the
    // working folder of p2, a colleague's project, where the colleague's
    // run of the previous build was cut short: the colleague's record stays
    // as it stands with its journal, for the colleague's run of that build
    // to complete.  A record of the colleague's trial names none of p's
    // files: root's run goes on, saying so; one of the colleague's set-up
    // names files that p's runs rewrite too: root's run stops before any
    // file changes, naming the colleague.
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    constexpr uid_t kColleague = 4244;
    const std::string journal = ".example.par.new-ABCDEF";
    const std::string new_par = "the colleague's new parameters\r\n";
    const struct {
        const char* row;
        std::string entries;
        int status;
        std::string line;  // the run's line on the record
    } rows[] = {
        {"the colleague's trial", planted_entry("write over", "..\\basin\\example.par", "record folder", journal, new_par),
         0,
         " The commit record ..\\..\\p2\\dds\\.dds_vldr_commit is user 4244's, of another build (\"veldarin commit 3\"), "
         "not this run's to complete; it is left as it stands\n"},
        {"the colleague's set-up",
         planted_entry("write over", "..\\basin\\example.par", "record folder", journal, new_par) +
             planted_entry("rename", "DDS_init.txt", "beside", ".DDS_init.txt.new-ABCDEF", "new init\r\n") +
             "delete\npre_emption_value.txt\n",
         rt::kErrPermission,
         "Run-time error 9: permission to access file denied (unit 99, file \"..\\..\\p2\\dds\\.dds_vldr_commit\")\nThe "
         "rewrite that ..\\..\\p2\\dds\\.dds_vldr_commit names is user 4244's, of another build (\"veldarin commit 3\"): "
         "4244's next run in its working folder completes it (where no run of 4244's was cut short there, remove "
         "..\\..\\p2\\dds\\.dds_vldr_commit).\n"},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.row);
        const Projects ps;
        ps.root.write("p2/dds/example.par", ps.read("p2/basin/example.par"));
        ps.root.write("p2/dds/" + journal, new_par);
        if (c.entries.find("DDS_init") != std::string::npos)
            ps.root.write("p2/dds/.DDS_init.txt.new-ABCDEF", "new init\r\n");
        ps.root.write("p2/dds/.dds_vldr_commit",
                      testing_support::planted_previous_record(c.entries, identity_of(ps.path("p2/dds"))));
        ASSERT_EQ(::chown(ps.path("p2").c_str(), kColleague, kColleague), 0);
        for (const auto& e : fs::recursive_directory_iterator(ps.path("p2")))
            ASSERT_EQ(::lchown(e.path().c_str(), kColleague, kColleague), 0);
        name_parameter_file(ps, "..\\p2\\dds\\example.par");
        const auto p2_before = tree_of(ps.path("p2"));
        const RunResult r = run(CONNECTOR_DDS_VELDARIN, ps.path("p/dds"));
        EXPECT_EQ(r.status, c.status) << r.err;
        auto p2_after = tree_of(ps.path("p2"));
        auto p2_expected = p2_before;
        if (c.status == 0) {
            EXPECT_EQ(r.err, "");
            EXPECT_NE(r.out.find("\n" + c.line), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("\n veldarin par file rewritten\n"), std::string::npos) << r.out;
            // The trial rewrote the file the event file names, and nothing
            // else of p2's.
            p2_after.erase("/dds/example.par");
            p2_expected.erase("/dds/example.par");
        } else {
            EXPECT_EQ(r.err, c.line);
        }
        EXPECT_EQ(p2_after, p2_expected) << "the colleague's record and journals stay as they stand";
    }
}

TEST(RecordNames, AGroupWhoseNamesNoRecordCanCarryIsNotRewritten) {
    // Fifty files whose 250-byte names escape to three times as many bytes
    // go in place together: their record would be longer than a reader
    // reads, so the run stops before any file changes, naming the first.
    const std::string name(250, '%');
    const auto file = [&](int i) { return std::to_string(100 + i) + name.substr(3); };
    TempDir d;
    for (int i = 0; i < 50; ++i) d.write(file(i), "old\r\n");
    const RunResult r = testing_support::run_captured(
        [&] {
            rt::hold_replacements(true);
            for (int i = 0; i < 50; ++i) {
                rt::open_replacement(9, file(i), rt::OpenStatus::Old);
                ASSERT_EQ(rt::unit(9).write_record("new"), 0);
                rt::close_unit(9, rt::CloseStatus::Replace);
            }
            rt::hold_replacements(false);
            rt::put_held_replacements_in_place();
        },
        {}, d.path());
    EXPECT_EQ(r.status, rt::kErrOpenFailure);
    EXPECT_EQ(r.err, "Run-time error 30: open failure (unit 99, file \"" + file(0) + "\")\n" + file(0) +
                         " is not rewritten, as the names that the commit record of its group would carry are too "
                         "long for it: give the files shorter names and run again.\n");
    for (const auto& e : fs::directory_iterator(d.path())) {
        SCOPED_TRACE(e.path().filename().string());
        EXPECT_EQ(e.path().filename().string().front(), '1') << "nothing beside the files";
        EXPECT_EQ(read_file(e.path().string()), "old\r\n");
    }
}

TEST(RecordNames, ARunNeverReplacesARecordThatARunInAnotherWorkingFolderMade) {
    // "p" holds a whole record of the user's that a run in another working
    // folder made, and its journal.  The run in "w", whose folder takes no
    // new file, would make its own record there: it stops before any file
    // changes, and p's record and journal stay.  Without that record the
    // same rewrite goes through.
    for (const bool others_record : {true, false}) {
        SCOPED_TRACE(others_record ? "another working folder's record there" : "no record there");
        TempDir d;
        d.write("w/a.txt", "old\r\n");
        d.write("p/f.txt", "old f\r\n");
        if (others_record) {
            d.write("p/.f.txt.new-ABCDEF", "new f\r\n");
            d.write("p/.dds_vldr_commit",
                    planted_record(planted_entry("rename", "f.txt", "beside", ".f.txt.new-ABCDEF", "new f\r\n",
                                                 identity_of(d.file("p")), identity_of(d.file("p/.f.txt.new-ABCDEF"))),
                                   "1 1", d.file("q\x1b[2J")));
        }
        const auto p_before = tree_of(d.file("p"));
        const RunResult r = testing_support::run_captured_as_ordinary_user(
            [&] {
                ::chmod(d.file("w").c_str(), 0555);
                rt::journal::complete_interrupted_rewrites(
                    [] { return rt::journal::ProjectFiles{{"a.txt"}, {}, "../p", {}}; });
                rt::journal::use_record_folder("../p");
                rt::hold_replacements(true);
                rt::open_replacement(9, "a.txt", rt::OpenStatus::Old);
                ASSERT_EQ(rt::unit(9).write_record("new"), 0);
                rt::close_unit(9, rt::CloseStatus::Replace);
                rt::hold_replacements(false);
                rt::put_held_replacements_in_place();
            },
            {}, d.file("w"), d.path());
        ::chmod(d.file("w").c_str(), 0755);
        if (others_record) {
            EXPECT_EQ(r.status, rt::kErrOpenFailure);
            EXPECT_EQ(r.err,
                      "Run-time error 30: open failure (unit 99, file \"../p\\.dds_vldr_commit\")\n../p\\.dds_vldr_commit "
                      "names a rewrite that a run in " + d.file("q^[[2J") +
                          " made: run there once, which completes it, and run again here.\n");
            EXPECT_EQ(d.read("w/a.txt"), "old\r\n");
            EXPECT_EQ(tree_of(d.file("p")), p_before);
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(d.read("w/a.txt"), "new\r\n");
        }
    }
}

namespace {

// The identity of the file or folder at `path` as an earlier build's
// record keeps it: its device number and its number.
std::string device_identity_of(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "0 0";
    char b[64];
    std::snprintf(b, sizeof b, "%llx %llx", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    return b;
}

}  // namespace

TEST(RecordNames, ARecordOfAnotherBuildFromAnotherWorkingFolderIsLeftForItsRun) {
    // Two projects share p's basin: p2's set-up on an earlier build, whose
    // record ("veldarin commit 3") names its working folder by identity, was
    // killed once committed.  p's runs leave it for p2's run, as a record
    // of this build's from another working folder; the same record made in
    // p's own working folder stops p's run, for that build to complete.
    const std::string kShown = "..\\basin\\.dds_vldr_commit";
    const std::string kJournal = ".example.par.new-ABCDEF";
    const struct {
        const char* row;
        const char* made_in;
        int status;
        std::string line;
    } rows[] = {
        {"made by p2's run", "p2/dds", 0,
         " The commit record " + kShown +
             " names a rewrite that a run of another build (\"veldarin commit 3\") in another working folder made; it "
             "is left for that run to complete\n"},
        {"made by a run in p's working folder", "p/dds", rt::kErrOpenFailure,
         "Run-time error 30: open failure (unit 99, file \"" + kShown + "\")\n" + kShown +
             " is a commit record of another build (\"veldarin commit 3\"), which this one cannot complete: run that "
             "build once here, which completes it, or remove " + kShown + " to keep the files as they stand.\n"},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.row);
        const Projects ps;
        const std::string par = ps.read("p/basin/example.par");
        ps.root.write("p/basin/" + kJournal, "p2's new parameter file\r\n");
        const std::string record = testing_support::planted_previous_record(
            testing_support::planted_entry("rename", "..\\..\\p\\basin\\example.par", "beside", kJournal,
                                           "p2's new parameter file\r\n", device_identity_of(ps.path("p/basin")),
                                           device_identity_of(ps.path("p/basin/" + kJournal))),
            device_identity_of(ps.path(c.made_in)));
        ps.root.write("p/basin/.dds_vldr_commit", record);

        const RunResult r = run(CONNECTOR_DDS_VELDARIN, ps.path("p/dds"));
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 0) {
            EXPECT_NE(r.out.find("\n" + c.line), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("\n veldarin par file rewritten\n"), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.err, c.line);
            EXPECT_EQ(ps.read("p/basin/example.par"), par);
        }
        EXPECT_EQ(ps.read("p/basin/.dds_vldr_commit"), record);
        EXPECT_EQ(ps.read("p/basin/" + kJournal), "p2's new parameter file\r\n");
    }
}

TEST(RecordNames, TheOwnersRecordInTheParameterFilesFolderIsCompletedOnceTheWorkingFolderIsMadeAgainAtItsPath) {
    // The owner's working folder takes no new file, so the set-up's record
    // and its start files' journals stand in basin.  Killed once committed,
    // the parameter file new, the start files old; then the working folder
    // is moved aside and made again at its path, its files moved back (or
    // copied back: other files).  The record names this working folder's
    // path: the next run completes it, or, where the files are copies, stops
    // with a way that, followed as it says, leaves the group whole.
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    const auto owner = [] { testing_support::take_identity(testing_support::kOrdinaryUser); };
    const auto owners_run = [&](const Projects& ps) {
        reset_model_state();
        connector_workers = kRealWorkers;
        const RunResult r =
            testing_support::run_captured_in_child(owner, CONNECTOR_DDS_VELDARIN, {}, ps.path("p/dds"));
        reset_model_state();
        return r;
    };
    const auto project = [](const Projects& ps) {
        ASSERT_EQ(::chmod(ps.root.path().c_str(), 0755), 0);
        fs::remove(ps.path("p/dds/pre_emption_value.txt"));
        for (const char* r : {"dds_vldr_info.txt", "summary_header.txt", "dds_init_value.txt"})
            ps.root.write(std::string("p/dds/") + r, "");
        testing_support::give_to_ordinary_user(ps.path("p"));
        ASSERT_EQ(::chmod(ps.path("p/dds").c_str(), 0555), 0);
    };
    // The start files of an uninterrupted set-up.
    const Projects twin;
    project(twin);
    ASSERT_EQ(owners_run(twin).status, 0);
    const std::string dds_init = twin.read("p/dds/DDS_init.txt"), vector = twin.read("p/dds/variables_in.txt");

    for (const bool copied : {false, true}) {
        SCOPED_TRACE(copied ? "its files copied back" : "its files moved back");
        const Projects ps;
        project(ps);
        const std::string old_par = ps.read("p/basin/example.par");
        reset_model_state();
        connector_workers = kRealWorkers;
        const int w = testing_support::wait_status_of_cut_run({SIGKILL, rt::ReplacementStep::PutInPlace, "DDS_init.txt"},
                                                              CONNECTOR_DDS_VELDARIN, ps.path("p/dds"), owner);
        reset_model_state();
        ASSERT_TRUE(WIFSIGNALED(w) && WTERMSIG(w) == SIGKILL) << w;
        ASSERT_TRUE(fs::exists(ps.path("p/basin/.dds_vldr_commit")));
        ASSERT_NE(ps.read("p/basin/example.par"), old_par);
        ASSERT_EQ(ps.read("p/dds/variables_in.txt"), "-999.9\r\n");

        fs::rename(ps.path("p/dds"), ps.path("p/dds.aside"));
        fs::create_directory(ps.path("p/dds"));
        for (const auto& e : fs::directory_iterator(ps.path("p/dds.aside"))) {
            const fs::path to = fs::path(ps.path("p/dds")) / e.path().filename();
            if (copied) fs::copy(e.path(), to);
            else fs::rename(e.path(), to);
        }
        testing_support::give_to_ordinary_user(ps.path("p/dds"));
        ASSERT_EQ(::chmod(ps.path("p/dds").c_str(), 0555), 0);

        const RunResult r = owners_run(ps);
        if (!copied) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.out.find("\n An interrupted run's rewrite is completed: ..\\basin\\example.par, DDS_init.txt, "
                                 "variables_in.txt\n"),
                      std::string::npos)
                << r.out;
        } else {
            EXPECT_EQ(r.status, rt::kErrOpenFailure);
            EXPECT_EQ(r.err, "Run-time error 30: open failure (unit 99, file \"DDS_init.txt\")\nDDS_init.txt is not the "
                             "file that ..\\basin\\.dds_vldr_commit names, as another was put in its place: put that "
                             "file back and run again, which completes the rewrite, or, to keep the files' old "
                             "content, put the old ..\\basin\\example.par back (from a copy), then remove "
                             "..\\basin\\.dds_vldr_commit.\n");
            // Followed as it says: the group is old, and the next run a
            // set-up on it.
            ps.root.write("p/basin/example.par", old_par);
            testing_support::give_to_ordinary_user(ps.path("p/basin"));
            fs::remove(ps.path("p/basin/.dds_vldr_commit"));
            const RunResult again = owners_run(ps);
            EXPECT_EQ(again.status, 0) << again.err;
        }
        EXPECT_FALSE(fs::exists(ps.path("p/basin/.dds_vldr_commit")));
        EXPECT_EQ(ps.read("p/dds/DDS_init.txt"), dds_init);
        EXPECT_EQ(ps.read("p/dds/variables_in.txt"), vector);
    }
}

#endif
