// Rewriting a file through a temporary file that replaces it only once it is
// complete.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "runtime/stops.h"
#include "runtime/units.h"
#include "test_support.h"

using testing_support::Cut;
using testing_support::FileSizeLimit;
using testing_support::read_file;
using testing_support::run_captured;
using testing_support::run_captured_as_ordinary_user;
using testing_support::TempDir;

namespace {

std::set<std::string> folder_entries(const std::string& path) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path)) names.insert(e.path().filename().string());
    return names;
}

void write_records(int number, std::initializer_list<std::string_view> recs) {
    for (auto r : recs) ASSERT_EQ(rt::unit(number).write_record(r), 0);
}

// f.txt rewritten with two records, which it then holds as kTwoNewRecords.
const std::string kTwoNewRecords = "new 1\r\nnew 2\r\n";
void rewrite_f_with_two_records() {
    rt::open_replacement(9, "f.txt", rt::OpenStatus::Old);
    write_records(9, {"new 1", "new 2"});
    rt::close_unit(9, rt::CloseStatus::Replace);
}

}  // namespace

TEST(Replacement, ReplaceCloseInstallsTheWholeNewContentAndKeepsThePermissions) {
    TempDir d;
    d.write("f.txt", "old 1\r\nold 2\r\nold 3\r\n");
    ::chmod(d.file("f.txt").c_str(), 0640);
    auto r = run_captured(
        [&] {
            rt::open_replacement(9, "f.txt", rt::OpenStatus::Old);
            write_records(9, {"new 1", "new 2"});
            // Until the close the file holds its old content.
            EXPECT_EQ(d.read("f.txt"), "old 1\r\nold 2\r\nold 3\r\n");
            rt::close_unit(9, rt::CloseStatus::Replace);
        },
        {}, d.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(d.read("f.txt"), "new 1\r\nnew 2\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(d.file("f.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(folder_entries(d.path()), std::set<std::string>{"f.txt"});
}

TEST(Replacement, EveryOtherEndingLeavesTheOldFileAndNoTemporaryFile) {
    struct Case {
        const char* name;
        std::function<void()> ending;
        int status;
    };
    const Case cases[] = {
        {"stop with message", [] { rt::stop_with_message("stopped"); }, 0},
        {"run-time error stop", [] { rt::run_time_error_stop(rt::kErrWrite, rt::unit(9)); }, rt::kErrWrite},
        {"close with keep", [] { rt::close_unit(9, rt::CloseStatus::Keep); }, 0},
        {"close with delete", [] { rt::close_unit(9, rt::CloseStatus::Delete); }, 0},
        {"end of the run", [] {}, 0},
        {"another open of the unit", [] { rt::open_file(9, "other.txt", rt::OpenStatus::Unknown); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        d.write("f.txt", "old\r\n");
        auto r = run_captured(
            [&] {
                rt::open_replacement(9, "f.txt", rt::OpenStatus::Old);
                write_records(9, {"new 1", "new 2"});
                c.ending();
            },
            {}, d.path());
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(d.read("f.txt"), "old\r\n");
        std::set<std::string> expected{"f.txt"};
        if (d.exists("other.txt")) expected.insert("other.txt");
        EXPECT_EQ(folder_entries(d.path()), expected);
    }
}

TEST(Replacement, AFailedWriteNeverPutsTheFileInPlace) {
    // A writer that takes the statuses itself and still closes with Replace
    // gets the failure from the close, and the old file stays.
    struct Case {
        const char* name;
        std::size_t record;  // bytes of the one record written
        int write_status;
    };
    const Case cases[] = {
        {"a write that goes to the file at once", std::size_t{2} << 20, rt::kErrWrite},
        {"a write held until the close", 2000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        d.write("f.txt", "old\r\n");
        int write_status = -2, close_status = -2;
        testing_support::RunResult r;
        {
            FileSizeLimit limit(1024);
            r = run_captured(
                [&] {
                    rt::open_replacement(9, "f.txt", rt::OpenStatus::Old);
                    write_status = rt::unit(9).write_record(std::string(c.record, 'x'));
                    close_status = rt::close_status(9, rt::CloseStatus::Replace);
                },
                {}, d.path());
        }
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(write_status, c.write_status);
        EXPECT_EQ(close_status, rt::kErrWrite);
        EXPECT_EQ(d.read("f.txt"), "old\r\n");
        EXPECT_EQ(folder_entries(d.path()), std::set<std::string>{"f.txt"});
    }
}

TEST(Replacement, ARewriteWithoutRecordsLeavesAFileAsItWasAndCreatesAMissingOne) {
    TempDir d;
    d.write("f.txt", "kept\r\n");
    auto r = run_captured(
        [&] {
            rt::open_replacement(9, "f.txt", rt::OpenStatus::Old);
            rt::close_unit(9, rt::CloseStatus::Replace);
            rt::open_replacement(10, "new.txt", rt::OpenStatus::Unknown);
            rt::close_unit(10, rt::CloseStatus::Replace);
        },
        {}, d.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(d.read("f.txt"), "kept\r\n");
    EXPECT_TRUE(d.exists("new.txt"));
    EXPECT_EQ(d.read("new.txt"), "");
    EXPECT_EQ(folder_entries(d.path()), (std::set<std::string>{"f.txt", "new.txt"}));
}

TEST(Replacement, OpenFailuresGiveTheOpenErrorNumbers) {
    TempDir d;
    d.mkdir("folder.txt");
    auto r = run_captured(
        [&] {
            EXPECT_EQ(rt::open_replacement_status(9, "missing.txt", rt::OpenStatus::Old), rt::kErrNotFound);
            EXPECT_EQ(rt::open_replacement_status(9, "folder.txt", rt::OpenStatus::Old), rt::kErrOpenFailure);
            EXPECT_EQ(rt::open_replacement_status(9, "nofolder/x.txt", rt::OpenStatus::Unknown),
                      rt::kErrOpenFailure);
            EXPECT_FALSE(rt::is_connected(9));
            rt::open_replacement(9, "missing.txt", rt::OpenStatus::Old);
        },
        {}, d.path());
    EXPECT_EQ(r.status, rt::kErrNotFound);
    EXPECT_NE(r.err.find("missing.txt"), std::string::npos) << r.err;
    EXPECT_FALSE(d.exists("missing.txt"));
}

TEST(Replacement, AFileThatMayNotBeWrittenOrCannotBeCreatedIsRefused) {
    const struct {
        const char* name;
        const char* folder;
        const char* file;
        rt::OpenStatus status;
    } cases[] = {
        {"a file that may not be written", "open", "f.txt", rt::OpenStatus::Old},
        {"the same in a folder that refuses new files", "locked", "f.txt", rt::OpenStatus::Old},
        {"a missing file in a folder that refuses new files", "locked", "new.txt", rt::OpenStatus::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        d.write("open/f.txt", "old\r\n");
        d.write("locked/f.txt", "old\r\n");
        ::chmod(d.file("open/f.txt").c_str(), 0444);
        ::chmod(d.file("locked/f.txt").c_str(), 0444);
        ::chmod(d.file("locked").c_str(), 0555);
        const auto r = run_captured_as_ordinary_user([&] { rt::open_replacement(9, c.file, c.status); }, {},
                                                     d.file(c.folder), d.path());
        EXPECT_EQ(r.status, rt::kErrPermission) << r.err;
        EXPECT_EQ(r.err, "Run-time error 9: permission to access file denied (unit 9, file \"" + std::string(c.file) +
                             "\")\n");
        EXPECT_EQ(d.read(std::string(c.folder) + "/f.txt"), "old\r\n");
        EXPECT_EQ(folder_entries(d.file(c.folder)), std::set<std::string>{"f.txt"});
        ::chmod(d.file("locked").c_str(), 0755);
    }
}

TEST(Replacement, AFolderThatRefusesNewFilesHasItsFileRewrittenInPlaceWhenComplete) {
    // The file may be written, its folder takes no temporary file: the new
    // content is built whole in memory and then written over the file.
    const std::string before = "before the close: ";
    const std::string old_content = "old 1\r\nold 2\r\nold 3\r\n";
    const std::string new_content = "new 1\r\nnew 2\r\n";
    const auto observe = [&] { *rt::io().out << before << read_file(rt::os_path("f.txt")); };
    const auto open_and_write = [] {
        rt::open_replacement(9, "f.txt", rt::OpenStatus::Old);
        write_records(9, {"new 1", "new 2"});
    };
    const auto hold_and_close = [&] {
        rt::hold_replacements(true);
        open_and_write();
        rt::close_unit(9, rt::CloseStatus::Replace);
        rt::hold_replacements(false);
    };
    const struct {
        const char* name;
        std::function<void()> body;
        std::string content;
    } cases[] = {
        {"closed with replace",
         [&] {
             open_and_write();
             observe();
             rt::close_unit(9, rt::CloseStatus::Replace);
         },
         new_content},
        {"held, then put in place",
         [&] {
             hold_and_close();
             observe();
             rt::put_held_replacements_in_place();
         },
         new_content},
        {"held, and the run stops before it is put in place",
         [&] {
             hold_and_close();
             observe();
             rt::stop_with_message("stopped");
         },
         old_content},
        {"closed with keep",
         [&] {
             open_and_write();
             observe();
             rt::close_unit(9, rt::CloseStatus::Keep);
         },
         old_content},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        d.write("locked/f.txt", old_content);
        ::chmod(d.file("locked/f.txt").c_str(), 0640);
        ::chmod(d.file("locked").c_str(), 0555);
        struct stat st_before {}, st_after {};
        ASSERT_EQ(::stat(d.file("locked/f.txt").c_str(), &st_before), 0);
        const auto r = run_captured_as_ordinary_user(c.body, {}, d.file("locked"), d.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, before + old_content);
        EXPECT_EQ(d.read("locked/f.txt"), c.content);
        ASSERT_EQ(::stat(d.file("locked/f.txt").c_str(), &st_after), 0);
        EXPECT_EQ(st_after.st_ino, st_before.st_ino);
        EXPECT_EQ(st_after.st_mode & 07777, 0640u);
        EXPECT_EQ(folder_entries(d.file("locked")), std::set<std::string>{"f.txt"});
        ::chmod(d.file("locked").c_str(), 0755);
    }
}

TEST(Replacement, AnInPlaceRewriteThatFailsIsARunTimeError) {
    TempDir d;
    d.write("locked/f.txt", "old\r\n");
    ::chmod(d.file("locked").c_str(), 0555);
    const auto r = run_captured_as_ordinary_user(
        [] {
            // The record reaches the content in memory at once; then the
            // file may grow no more than 1 KiB, as on a full disk.
            rt::open_replacement(9, "f.txt", rt::OpenStatus::Old);
            write_records(9, {std::string(std::size_t{2} << 20, 'x')});
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit l{};
            ::getrlimit(RLIMIT_FSIZE, &l);
            l.rlim_cur = 1024;
            ::setrlimit(RLIMIT_FSIZE, &l);
            rt::close_unit(9, rt::CloseStatus::Replace);
        },
        {}, d.file("locked"), d.path());
    EXPECT_EQ(r.status, rt::kErrWrite);
    EXPECT_EQ(r.err, "Run-time error 60: write failure (unit 9, file \"f.txt\")\n");
    ::chmod(d.file("locked").c_str(), 0755);
}

namespace {

// True when `body`, run in a child process that first calls `before` (when
// given), ended by the signal of `cut`.
bool ended_by_signal(const Cut& cut, const std::function<void()>& body, const std::string& workdir,
                     const std::function<void()>& before = {}) {
    const int wstatus = testing_support::wait_status_of_cut_run(cut, body, workdir, before);
    return WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == cut.signal;
}

}  // namespace

TEST(Replacement, ASignalRemovesTheTemporaryFileAndTheNextReplacementRemovesWhatAKillLeft) {
    // Files beside the file that resemble its temporary files but are not;
    // a folder and a symbolic link (to target.txt) of its temporary files'
    // name form are not temporary files either.
    const char* const look_alike_files[] = {".f.txt.new-abc12",  ".f.txt.new-abc1234", ".f.txt.new-ab_12c",
                                            "f.txt.new-ABC123",  ".g.txt.new-ABC123",  ".f.txt.old-ABC123",
                                            "target.txt"};
    const struct {
        int signal;
        rt::ReplacementStep step;
    } cases[] = {
        {SIGTERM, rt::ReplacementStep::Record}, {SIGTERM, rt::ReplacementStep::PutInPlace},
        {SIGINT, rt::ReplacementStep::Record},  {SIGINT, rt::ReplacementStep::PutInPlace},
        {SIGHUP, rt::ReplacementStep::Record},  {SIGHUP, rt::ReplacementStep::PutInPlace},
        {SIGKILL, rt::ReplacementStep::Record}, {SIGKILL, rt::ReplacementStep::PutInPlace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) +
                     (c.step == rt::ReplacementStep::Record ? " at a record" : " before it is put in place"));
        TempDir d;
        d.write("f.txt", "old\r\n");
        std::set<std::string> entries{"f.txt", ".f.txt.new-DIR123", ".f.txt.new-LNK123"};
        for (const char* name : look_alike_files) {
            d.write(name, "kept\r\n");
            entries.insert(name);
        }
        d.mkdir(".f.txt.new-DIR123");
        std::filesystem::create_symlink("target.txt", d.file(".f.txt.new-LNK123"));

        EXPECT_TRUE(ended_by_signal({c.signal, c.step, "f.txt"}, rewrite_f_with_two_records, d.path()));
        EXPECT_EQ(d.read("f.txt"), "old\r\n");
        std::set<std::string> left = folder_entries(d.path());
        for (const std::string& e : entries) left.erase(e);
        if (c.signal == SIGKILL) {
            ASSERT_EQ(left.size(), 1u);  // a kill cannot be caught: its temporary file stays
            EXPECT_EQ(left.begin()->substr(0, 11), ".f.txt.new-");
        } else {
            EXPECT_EQ(left, std::set<std::string>{});
        }

        // The next replacement of the file removes the leftover, and only it.
        auto r = run_captured(
            [] {
                rt::open_replacement(9, "f.txt", rt::OpenStatus::Old);
                write_records(9, {"next"});
                rt::close_unit(9, rt::CloseStatus::Replace);
            },
            {}, d.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(d.read("f.txt"), "next\r\n");
        EXPECT_EQ(folder_entries(d.path()), entries);
        EXPECT_EQ(d.read("target.txt"), "kept\r\n");
    }
}

TEST(Replacement, ASignalTheRunWasStartedToIgnoreStaysIgnored) {
    // As under nohup: SIGHUP is ignored before the first rewrite begins.
    TempDir d;
    d.write("f.txt", "old\r\n");
    const int wstatus = testing_support::wait_status_of_cut_run({SIGHUP, rt::ReplacementStep::Record, "f.txt"},
                                                                rewrite_f_with_two_records, d.path(),
                                                                [] { std::signal(SIGHUP, SIG_IGN); });
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << wstatus;
    EXPECT_EQ(d.read("f.txt"), kTwoNewRecords);
    EXPECT_EQ(folder_entries(d.path()), std::set<std::string>{"f.txt"});
}

TEST(Replacement, FilesPutInPlaceTogetherAreAllOldOrAllNewAfterASignal) {
    // a.txt and b.txt, and the deletion of d.txt, wait for c.txt; once c.txt
    // has taken its place, a signal waits until the others have taken theirs
    // and d.txt is gone.  Where c.txt is held too, the signal waits from the
    // first file put in place.
    const struct {
        const char* name;
        Cut cut;
        bool new_content;
        bool all_held = false;
    } cases[] = {
        {"at a record of a held file", {SIGTERM, rt::ReplacementStep::Record, "b.txt"}, false},
        {"at a record of the last file", {SIGTERM, rt::ReplacementStep::Record, "c.txt"}, false},
        {"as the last file is put in place", {SIGTERM, rt::ReplacementStep::PutInPlace, "c.txt"}, true},
        {"as a held file is put in place", {SIGINT, rt::ReplacementStep::PutInPlace, "b.txt"}, true},
        {"as the second of files all held is put in place", {SIGHUP, rt::ReplacementStep::PutInPlace, "b.txt"}, true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        for (const char* f : {"a.txt", "b.txt", "c.txt", "d.txt"}) d.write(f, "old\r\n");
        const auto rewrite = [](const char* file) {
            rt::open_replacement(9, file, rt::OpenStatus::Old);
            write_records(9, {"new"});
            rt::close_unit(9, rt::CloseStatus::Replace);
        };
        EXPECT_TRUE(ended_by_signal(c.cut,
                                    [&] {
                                        rt::hold_replacements(true);
                                        rewrite("a.txt");
                                        rewrite("b.txt");
                                        rt::open_file(10, "d.txt", rt::OpenStatus::Old);
                                        rt::close_unit(10, rt::CloseStatus::Delete);
                                        rt::hold_replacements(c.all_held);
                                        rewrite("c.txt");
                                        rt::hold_replacements(false);
                                        rt::put_held_replacements_in_place();
                                    },
                                    d.path()));
        for (const char* f : {"a.txt", "b.txt", "c.txt"})
            EXPECT_EQ(d.read(f), c.new_content ? "new\r\n" : "old\r\n") << f;
        std::set<std::string> expected{"a.txt", "b.txt", "c.txt"};
        if (!c.new_content) expected.insert("d.txt");
        EXPECT_EQ(folder_entries(d.path()), expected);
    }
}

TEST(Replacement, ASignalAtAnInPlaceRewriteLeavesTheOldOrTheWholeNewFile) {
    // Before the file is emptied the signal ends the run at once; after, it
    // waits until the new content is whole and synced.
    const std::string old_content = "old 1\r\nold 2\r\nold 3\r\n";
    const struct {
        Cut cut;
        const std::string& content;
    } cases[] = {
        {{SIGTERM, rt::ReplacementStep::PutInPlace, "f.txt"}, old_content},
        {{SIGTERM, rt::ReplacementStep::WriteInPlace, "f.txt"}, kTwoNewRecords},
        {{SIGINT, rt::ReplacementStep::WriteInPlace, "f.txt"}, kTwoNewRecords},
        {{SIGHUP, rt::ReplacementStep::WriteInPlace, "f.txt"}, kTwoNewRecords},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.cut.signal)) +
                     (c.cut.step == rt::ReplacementStep::PutInPlace ? " before the write" : " at the write"));
        TempDir d;
        d.write("locked/f.txt", old_content);
        ::chmod(d.file("locked").c_str(), 0555);
        EXPECT_TRUE(ended_by_signal(c.cut, rewrite_f_with_two_records, d.file("locked"),
                                    [&] { testing_support::become_ordinary_user(d.path()); }));
        EXPECT_EQ(d.read("locked/f.txt"), c.content);
        EXPECT_EQ(folder_entries(d.file("locked")), std::set<std::string>{"f.txt"});
        ::chmod(d.file("locked").c_str(), 0755);
    }
}

TEST(Replacement, AnotherUsersFileKeepsWhatTheSystemAllowsOfItsOwnerGroupAndMode) {
    // The folder "p" and its file "f.txt" belong to users and groups made up
    // here; the rewriting user is the superuser or the ordinary user, once
    // with the file's group among its further groups.
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    constexpr uid_t kOwner = 4243;
    constexpr gid_t kGroup = 4242;
    const testing_support::Identity kOrdinary = testing_support::kOrdinaryUser;
    struct Case {
        const char* name;
        testing_support::Identity who;
        uid_t folder_uid;
        gid_t folder_gid;
        mode_t folder_mode;
        mode_t file_mode;
        uid_t uid;       // of the file after the rewrite
        gid_t gid;
        bool in_place;   // the same file, rewritten in place
        int signal = 0;  // raised once the in-place write has emptied the file
    };
    const testing_support::Identity kSuperuser{0, 0, {}};
    const testing_support::Identity kMember{kOrdinary.uid, kOrdinary.gid, {kGroup}};
    const Case cases[] = {
        {"the superuser keeps owner and group", kSuperuser, kOwner, kGroup, 0755, 0640, kOwner, kGroup, false},
        {"a member of the file's group keeps the group", kMember, kOwner, kGroup, 0775, 0664, kOrdinary.uid, kGroup,
         false},
        {"a user outside the file's group keeps the mode", kOrdinary, kOwner, kGroup, 0777, 0666, kOrdinary.uid,
         kOrdinary.gid, false},
        {"a sticky folder refuses the rename: rewritten in place", kOrdinary, 0, 0, 01777, 0666, kOwner, kGroup, true},
        {"a signal at that write", kOrdinary, 0, 0, 01777, 0666, kOwner, kGroup, true, SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        ::chmod(d.path().c_str(), 0755);
        d.write("p/f.txt", "old\r\n");
        ASSERT_EQ(::chown(d.file("p").c_str(), c.folder_uid, c.folder_gid), 0);
        ASSERT_EQ(::chown(d.file("p/f.txt").c_str(), kOwner, kGroup), 0);
        ::chmod(d.file("p").c_str(), c.folder_mode);
        ::chmod(d.file("p/f.txt").c_str(), c.file_mode);
        struct stat before {}, after {};
        ASSERT_EQ(::stat(d.file("p/f.txt").c_str(), &before), 0);

        const auto take_identity = [&] { testing_support::take_identity(c.who); };
        if (c.signal != 0) {
            EXPECT_TRUE(ended_by_signal({c.signal, rt::ReplacementStep::WriteInPlace, "f.txt"},
                                        rewrite_f_with_two_records, d.file("p"), take_identity));
        } else {
            const auto r =
                testing_support::run_captured_in_child(take_identity, rewrite_f_with_two_records, {}, d.file("p"));
            EXPECT_EQ(r.status, 0) << r.err;
        }
        EXPECT_EQ(d.read("p/f.txt"), kTwoNewRecords);
        ASSERT_EQ(::stat(d.file("p/f.txt").c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, c.uid);
        EXPECT_EQ(after.st_gid, c.gid);
        EXPECT_EQ(after.st_mode & 07777, c.file_mode);
        EXPECT_EQ(after.st_ino == before.st_ino, c.in_place);
        EXPECT_EQ(folder_entries(d.file("p")), std::set<std::string>{"f.txt"});
    }
}

TEST(Replacement, ThroughASymbolicLinkTheFileItNamesIsReplaced) {
    TempDir d;
    d.write("real/f.txt", "old\r\n");
    d.mkdir("work");
    std::filesystem::create_symlink("../real/f.txt", d.file("work/f.txt"));
    auto r = run_captured(
        [&] {
            rt::open_replacement(9, "f.txt", rt::OpenStatus::Old);
            write_records(9, {"new"});
            rt::close_unit(9, rt::CloseStatus::Replace);
        },
        {}, d.file("work"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(d.file("work/f.txt")));
    EXPECT_EQ(d.read("real/f.txt"), "new\r\n");
    EXPECT_EQ(folder_entries(d.file("real")), std::set<std::string>{"f.txt"});
}
