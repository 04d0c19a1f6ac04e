// Rewriting a file through a temporary file that replaces it only once it is
// complete.
#include <gtest/gtest.h>
// Most rows rewrite through what only POSIX has: modes, owners, ACLs,
// mounts, signals, users and resource limits; they stay in the Linux build.
#if !defined(_WIN32)
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <vector>

#include "runtime/journal.h"
#include "runtime/platform/platform.h"
#include "runtime/replacement.h"
#include "runtime/stops.h"
#include "runtime/units.h"
#include "test_support.h"

using testing_support::FileSizeLimit;
#if !defined(_WIN32)
using testing_support::Cut;
using testing_support::identity_of;
using testing_support::run_captured_as_ordinary_user;
#endif
using testing_support::planted_entry;
using testing_support::planted_record;
using testing_support::read_file;
using testing_support::run_captured;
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

#if !defined(_WIN32)
// f.txt rewritten with two records, which it then holds as kTwoNewRecords.
const std::string kTwoNewRecords = "new 1\r\nnew 2\r\n";
void rewrite_f_with_two_records() {
    rt::open_replacement(9, "f.txt", rt::OpenStatus::Old);
    write_records(9, {"new 1", "new 2"});
    rt::close_unit(9, rt::CloseStatus::Replace);
}
#endif

}  // namespace

#if !defined(_WIN32)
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

#endif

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
        {"another open of the unit", [] { rt::open_file(9, "other.txt", rt::OpenStatus::Unknown, rt::kSmallFileLimit); }, 0},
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

#if !defined(_WIN32)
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
    // The file may grow no more than 1 KiB, as on a full disk: content up to
    // that size is written over the file, more stops the run before the
    // file changes.  Held in memory (no folder takes a journal), or with its
    // journal in the working folder.
    const struct {
        const char* name;
        std::size_t record;  // one record of this length and its CR LF
        bool journal;
        int status;
    } cases[] = {
        {"much more than the limit", std::size_t{2} << 20, false, rt::kErrWrite},
        {"one byte more than the limit", 1023, false, rt::kErrWrite},
        {"exactly the limit", 1022, false, 0},
        {"exactly the limit, with a journal", 1022, true, 0},
        {"one byte more than the limit, with a journal", 1023, true, rt::kErrWrite},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        d.write("locked/f.txt", "old\r\n");
        d.mkdir("work");
        ::chmod(d.file("locked").c_str(), 0555);
        const std::string content(c.record, 'x');
        const auto r = run_captured_as_ordinary_user(
            [&] {
                rt::open_replacement(9, "../locked/f.txt", rt::OpenStatus::Old);
                write_records(9, {content});
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit l{};
                ::getrlimit(RLIMIT_FSIZE, &l);
                l.rlim_cur = 1024;
                ::setrlimit(RLIMIT_FSIZE, &l);
                rt::close_unit(9, rt::CloseStatus::Replace);
            },
            {}, c.journal ? d.file("work") : d.file("locked"), d.path());
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.status == 0 ? "" : "Run-time error 60: write failure (unit 9, file \"../locked/f.txt\")\n");
        // A file that could not take it: nothing was written.
        EXPECT_EQ(d.read("locked/f.txt"), c.status == 0 ? content + "\r\n" : "old\r\n");
        EXPECT_EQ(folder_entries(d.file("work")), std::set<std::string>{});
        ::chmod(d.file("locked").c_str(), 0755);
    }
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
    // Files beside the file that resemble its temporary files but are not
    // (or are not this working folder's, as one without a mark, of the
    // previous builds' form, which cannot say whose it is); a folder and a
    // symbolic link (to target.txt) of its temporary files' name form are not
    // temporary files either.
    const std::string look_alike_files[] = {".f.txt.new-abc12",  ".f.txt.new-abc1234", ".f.txt.new-ab_12c",
                                            "f.txt.new-ABC123",  ".g.txt.new-ABC123",  ".f.txt.old-ABC123",
                                            ".f.txt.new-ABC123", "target.txt"};
    const struct {
        int signal;
        rt::ReplacementStep step;
    } cases[] = {
        {SIGTERM, rt::ReplacementStep::Record}, {SIGTERM, rt::ReplacementStep::PutInPlace},
        {SIGINT, rt::ReplacementStep::Record},  {SIGINT, rt::ReplacementStep::PutInPlace},
        {SIGHUP, rt::ReplacementStep::Record},  {SIGHUP, rt::ReplacementStep::PutInPlace},
        {SIGQUIT, rt::ReplacementStep::Record}, {SIGQUIT, rt::ReplacementStep::PutInPlace},
        {SIGKILL, rt::ReplacementStep::Record}, {SIGKILL, rt::ReplacementStep::PutInPlace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) +
                     (c.step == rt::ReplacementStep::Record ? " at a record" : " before it is put in place"));
        TempDir d, elsewhere;
        d.write("f.txt", "old\r\n");
        const auto own = [&](std::string_view six) { return testing_support::temp_name_in("f.txt", d.path(), six); };
        std::set<std::string> entries{"f.txt", own("DIR123"), own("LNK123")};
        std::vector<std::string> look_alikes(std::begin(look_alike_files), std::end(look_alike_files));
        // Of this working folder's mark, but not of the form; of another's.
        for (const std::string& name :
             {own("abc12"), own("ab_12c"), own("ABC123").replace(7, 4, "old-"),
              testing_support::temp_name_in("f.txt", elsewhere.path(), "ABC123")})
            look_alikes.push_back(name);
        for (const std::string& name : look_alikes) {
            d.write(name, "kept\r\n");
            entries.insert(name);
        }
        d.mkdir(own("DIR123"));
        std::filesystem::create_symlink("target.txt", d.file(own("LNK123")));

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
    // As under nohup: the signal is ignored before the first rewrite begins.
    for (const int signal : {SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir d;
        d.write("f.txt", "old\r\n");
        const int wstatus = testing_support::wait_status_of_cut_run(
            {signal, rt::ReplacementStep::Record, "f.txt"}, rewrite_f_with_two_records, d.path(),
            [signal] { std::signal(signal, SIG_IGN); });
        EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << wstatus;
        EXPECT_EQ(d.read("f.txt"), kTwoNewRecords);
        EXPECT_EQ(folder_entries(d.path()), std::set<std::string>{"f.txt"});
    }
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
                                        rt::open_file(10, "d.txt", rt::OpenStatus::Old, rt::kSmallFileLimit);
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
        {{SIGQUIT, rt::ReplacementStep::WriteInPlace, "f.txt"}, kTwoNewRecords},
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

TEST(Replacement, AFileKeepsItsOwnerGroupAndModeWhoeverRewritesIt) {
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
        bool users_own = false;  // the file is the rewriting user's, in its own group
        bool users_own_in_the_group = false;  // the file is the rewriting user's, in the group it is not in
    };
    const testing_support::Identity kSuperuser{0, 0, {}};
    const testing_support::Identity kMember{kOrdinary.uid, kOrdinary.gid, {kGroup}};
    // A user other than the superuser cannot give a new file another user's
    // ownership: the file stays its owner's, rewritten in place.
    const Case cases[] = {
        {"the superuser keeps owner and group", kSuperuser, kOwner, kGroup, 0755, 0640, kOwner, kGroup, false},
        {"the superuser keeps the set-id bits", kSuperuser, kOwner, kGroup, 0755, 06775, kOwner, kGroup, false},
        {"a member of the file's group leaves it its owner's", kMember, kOwner, kGroup, 0775, 0664, kOwner, kGroup,
         true},
        {"a user outside the file's group leaves it its owner's", kOrdinary, kOwner, kGroup, 0777, 0666, kOwner,
         kGroup, true},
        {"a sticky folder refuses the rename: rewritten in place", kOrdinary, 0, 0, 01777, 0666, kOwner, kGroup, true},
        {"a signal at that write", kOrdinary, 0, 0, 01777, 0666, kOwner, kGroup, true, SIGTERM},
        {"a user's own file goes through the rename", kOrdinary, kOwner, kGroup, 0777, 0644, kOrdinary.uid,
         kOrdinary.gid, false, 0, true},
        // The new file takes the group from the folder, but the system
        // drops the set-group-ID bit that the user may not give it.
        {"a user's own file of a group it is not in, in a set-group-ID folder of that group", kOrdinary, kOwner,
         kGroup, 02777, 02664, kOrdinary.uid, kGroup, true, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        ::chmod(d.path().c_str(), 0755);
        d.write("p/f.txt", "old\r\n");
        ASSERT_EQ(::chown(d.file("p").c_str(), c.folder_uid, c.folder_gid), 0);
        ASSERT_EQ(::chown(d.file("p/f.txt").c_str(), c.users_own || c.users_own_in_the_group ? c.who.uid : kOwner,
                          c.users_own ? c.who.gid : kGroup),
                  0);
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
        if (c.users_own_in_the_group) {
            // Whether the bit outlasts any write by that user is the
            // kernel's to say (Linux 6 drops it too): the file keeps the
            // mode that a plain write of its own leaves it.
            d.write("p/g.txt", "old\r\n");
            ASSERT_EQ(::chown(d.file("p/g.txt").c_str(), c.who.uid, kGroup), 0);
            ::chmod(d.file("p/g.txt").c_str(), c.file_mode);
            const auto w = testing_support::run_captured_in_child(
                take_identity, [&] { std::ofstream(d.file("p/g.txt"), std::ios::app) << "x"; }, {}, d.file("p"));
            struct stat written {};
            ASSERT_EQ(::stat(d.file("p/g.txt").c_str(), &written), 0);
            EXPECT_EQ(after.st_mode & 07777, written.st_mode & 07777);
            ::unlink(d.file("p/g.txt").c_str());
        } else {
            EXPECT_EQ(after.st_mode & 07777, c.file_mode);
        }
        EXPECT_EQ(after.st_ino == before.st_ino, c.in_place);
        EXPECT_EQ(folder_entries(d.file("p")), std::set<std::string>{"f.txt"});
    }
}

TEST(Replacement, ThroughASymbolicLinkTheFileItNamesIsReplaced) {
    // A link to a file that does not exist yet gets that file, as any new
    // file opened through it would.
    for (const bool file_exists : {true, false}) {
        SCOPED_TRACE(file_exists ? "an existing file" : "a file the link names before it exists");
        TempDir d;
        d.mkdir("real");
        if (file_exists) d.write("real/f.txt", "old\r\n");
        d.mkdir("work");
        std::filesystem::create_symlink("../real/f.txt", d.file("work/f.txt"));
        auto r = run_captured(
            [&] {
                rt::open_replacement(9, "f.txt", file_exists ? rt::OpenStatus::Old : rt::OpenStatus::Unknown);
                write_records(9, {"new"});
                rt::close_unit(9, rt::CloseStatus::Replace);
            },
            {}, d.file("work"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(std::filesystem::is_symlink(d.file("work/f.txt")));
        EXPECT_EQ(d.read("real/f.txt"), "new\r\n");
        EXPECT_EQ(folder_entries(d.file("real")), std::set<std::string>{"f.txt"});
        EXPECT_EQ(folder_entries(d.file("work")), std::set<std::string>{"f.txt"});
    }
}

namespace {

// What the folder of f.txt, a.txt and gone.txt holds at each sync of a
// folder, as the seam over the sync sees it.
std::string g_synced_folder;
std::vector<std::string> g_syncs;

int note_sync(int fd) {
    struct stat synced {}, folder {};
    const bool that_folder = ::fstat(fd, &synced) == 0 && ::stat(g_synced_folder.c_str(), &folder) == 0 &&
                             synced.st_ino == folder.st_ino && synced.st_dev == folder.st_dev;
    std::string seen = that_folder ? "" : "another folder: ";
    for (const char* f : {"f.txt", "a.txt"})
        seen += std::string(f) + (read_file(g_synced_folder + "/" + f) == kTwoNewRecords ? " new, " : " old, ");
    seen += std::filesystem::exists(g_synced_folder + "/gone.txt") ? "gone.txt there" : "gone.txt deleted";
    seen += std::filesystem::exists(g_synced_folder + "/.dds_vldr_commit") ? ", committed" : "";
    g_syncs.push_back(seen);
    return ::fsync(fd);
}

// A set-up's group: a.txt and the deletion of gone.txt held, f.txt last.
void rewrite_a_and_delete_gone_with_f() {
    rt::hold_replacements(true);
    rt::open_replacement(9, "a.txt", rt::OpenStatus::Old);
    write_records(9, {"new 1", "new 2"});
    rt::close_unit(9, rt::CloseStatus::Replace);
    rt::open_file(8, "gone.txt", rt::OpenStatus::Old, rt::kSmallFileLimit);
    rt::close_unit(8, rt::CloseStatus::Delete);
    rt::hold_replacements(false);
    rewrite_f_with_two_records();
}

}  // namespace

TEST(Replacement, EachRenameAndDeletionIsFollowedBySyncingItsFolder) {
    // The sync makes a new name, or a name's removal, outlast a crash that
    // follows a reported success.  A group commits first: its journals'
    // names last before its record's, which lasts before any file changes
    // and goes once all are in place.  A folder that may be written and searched
    // but not read cannot be opened to be synced: it is passed over.
    const struct {
        const char* name;
        void (*body)();
        std::vector<std::string> syncs;
    } cases[] = {
        {"a trial's rewrite", rewrite_f_with_two_records, {"f.txt new, a.txt old, gone.txt there"}},
        {"a set-up's group with a deletion",
         rewrite_a_and_delete_gone_with_f,
         {"f.txt old, a.txt old, gone.txt there", "f.txt old, a.txt old, gone.txt there",
          "f.txt old, a.txt old, gone.txt there, committed", "f.txt new, a.txt old, gone.txt there, committed",
          "f.txt new, a.txt new, gone.txt there, committed", "f.txt new, a.txt new, gone.txt deleted, committed",
          "f.txt new, a.txt new, gone.txt deleted"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool group = c.syncs.size() > 1;
        for (const bool unreadable_folder : {false, true}) {
            SCOPED_TRACE(unreadable_folder ? "a folder of mode 0333, for an ordinary user" : "a readable folder");
            TempDir d;
            for (const char* f : {"f.txt", "a.txt", "gone.txt"}) d.write(std::string("p/") + f, "old\r\n");
            g_synced_folder = d.file("p");
            g_syncs.clear();
            testing_support::RunResult r;
            if (unreadable_folder) {
                ::chmod(d.file("p").c_str(), 0333);
                r = run_captured_as_ordinary_user(c.body, {}, d.file("p"), d.path());
                ::chmod(d.file("p").c_str(), 0755);
            } else {
                rt::set_folder_sync_call(note_sync);
                r = run_captured(c.body, {}, d.file("p"));
                rt::set_folder_sync_call(nullptr);
                EXPECT_EQ(g_syncs, c.syncs);
            }
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(d.read("p/f.txt"), kTwoNewRecords);
            EXPECT_EQ(d.read("p/a.txt"), group ? kTwoNewRecords : "old\r\n");
            EXPECT_EQ(d.exists("p/gone.txt"), !group);
            EXPECT_EQ(folder_entries(d.file("p")).size(), group ? 2u : 3u) << "no temporary file is left";
        }
    }
}

namespace {

// Writes that take nothing, as a file system in user space may answer: to
// the file of this inode, or to every file while it is 0.
ino_t g_taking_nothing = 0;

ssize_t take_nothing(int fd, const void* data, std::size_t size) {
    struct stat st {};
    if (g_taking_nothing == 0 || (::fstat(fd, &st) == 0 && st.st_ino == g_taking_nothing)) return 0;
    return ::write(fd, data, size);
}

}  // namespace

TEST(Replacement, AWriteThatTakesNothingIsAWriteFailure) {
    // Every write loop of the runtime gives up at once; a signal waiting for
    // an in-place write then ends the run, and the file stays as it was.
    const std::string report = "Run-time error 60: write failure (unit 9, file \"f.txt\")\n";
    const struct {
        const char* name;
        const char* folder;  // "locked" refuses new files: the rewrite goes in place
        std::function<void()> body;
        std::string after;  // what the file then holds
        int signal = 0;     // raised as the in-place write begins
    } cases[] = {
        {"a file written through a plain unit", "open",
         [] {
             rt::open_file(9, "f.txt", rt::OpenStatus::Old, rt::kSmallFileLimit);
             write_records(9, {"new"});
             rt::close_unit(9);
         },
         ""},
        {"a rewrite through a temporary file", "open", rewrite_f_with_two_records, "old\r\n"},
        {"a rewrite in place", "locked", rewrite_f_with_two_records, "old\r\n"},
        {"a rewrite in place with SIGTERM waiting", "locked", rewrite_f_with_two_records, "old\r\n", SIGTERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        const std::string folder = d.file(c.folder);
        d.write(std::string(c.folder) + "/f.txt", "old\r\n");
        ::chmod(d.file("locked").c_str(), 0555);
        struct stat st {};
        ASSERT_EQ(::stat(d.file(std::string(c.folder) + "/f.txt").c_str(), &st), 0);
        // In place, the new content is first written to memory, which takes it.
        g_taking_nothing = c.folder == std::string("locked") ? st.st_ino : 0;
        const auto take_nothing_as_ordinary_user = [&] {
            testing_support::become_ordinary_user(d.path());
            rt::set_write_call(take_nothing);
        };
        if (c.signal != 0) {
            EXPECT_TRUE(ended_by_signal({c.signal, rt::ReplacementStep::WriteInPlace, "f.txt"}, c.body, folder,
                                        take_nothing_as_ordinary_user));
        } else {
            const auto r = testing_support::run_captured_in_child(take_nothing_as_ordinary_user, c.body, {}, folder);
            EXPECT_EQ(r.status, rt::kErrWrite) << r.err;
            EXPECT_EQ(r.err, report);
        }
        EXPECT_EQ(read_file(folder + "/f.txt"), c.after);
        EXPECT_EQ(folder_entries(folder), std::set<std::string>{"f.txt"});
        ::chmod(d.file("locked").c_str(), 0755);
    }
}

namespace {

// An ACL as the system keeps it in an extended attribute: a version, then
// entries of a tag, permissions and a user or group id.
struct AclEntry {
    std::uint16_t tag;
    std::uint16_t perm;
    std::uint32_t id;
};
constexpr std::uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20;
constexpr std::uint32_t kNoId = 0xffffffff;
constexpr const char* kAccessAcl = "system.posix_acl_access";
constexpr const char* kDefaultAcl = "system.posix_acl_default";

std::string acl(std::initializer_list<AclEntry> entries) {
    std::string bytes;
    const std::uint32_t version = 2;
    bytes.append(reinterpret_cast<const char*>(&version), sizeof version);
    for (const AclEntry& e : entries) {
        bytes.append(reinterpret_cast<const char*>(&e.tag), sizeof e.tag);
        bytes.append(reinterpret_cast<const char*>(&e.perm), sizeof e.perm);
        bytes.append(reinterpret_cast<const char*>(&e.id), sizeof e.id);
    }
    return bytes;
}

// The ACL a file or folder holds under `name`; empty for none.
std::string xattr_of(const std::string& path, const char* name) {
    char bytes[1024];
    const ssize_t n = ::getxattr(path.c_str(), name, bytes, sizeof bytes);
    return n < 0 ? std::string() : std::string(bytes, static_cast<std::size_t>(n));
}

}  // namespace

TEST(Replacement, ARewrittenFileKeepsItsAccessAclAndNotTheFoldersDefault) {
    // A project shared through an ACL entry for a colleague (user 4244):
    // the file keeps its own entries, whatever the folder gives new files.
    const std::string shared = acl({{kUserObj, 6, kNoId}, {kUser, 6, 4244}, {kGroupObj, 4, kNoId}, {kMask, 6, kNoId},
                                    {kOther, 0, kNoId}});
    const std::string folder_default = acl({{kUserObj, 7, kNoId}, {kUser, 4, 4245}, {kGroupObj, 5, kNoId},
                                            {kMask, 5, kNoId}, {kOther, 5, kNoId}});
    // The owning group's write, under a mask: the new file has neither until
    // it stands in the file's place, and then both again.
    const std::string group_writes = acl({{kUserObj, 6, kNoId}, {kUser, 4, 4244}, {kGroupObj, 6, kNoId},
                                          {kMask, 6, kNoId}, {kOther, 4, kNoId}});
    const struct {
        const char* name;
        const std::string* file_acl;  // none: the file has none
        bool folder_default_acl;
        mode_t mode;
        void (*rewrite)() = rewrite_f_with_two_records;
    } cases[] = {
        {"a file with an ACL", &shared, false, 0660},
        {"a file with an ACL in a folder with a default ACL", &shared, true, 0660},
        {"a file without an ACL in a folder with a default ACL", nullptr, true, 0640},
        {"a file whose ACL gives its owning group write under a mask", &group_writes, false, 0664},
        {"a file whose ACL gives its owning group write under a mask, in a group with a record", &group_writes, false,
         0664, [] {
             rt::hold_replacements(true);
             rewrite_f_with_two_records();
             rt::hold_replacements(false);
             rt::put_held_replacements_in_place();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        d.write("f.txt", "old\r\n");
        ::chmod(d.file("f.txt").c_str(), 0640);
        if (c.file_acl &&
            ::setxattr(d.file("f.txt").c_str(), kAccessAcl, c.file_acl->data(), c.file_acl->size(), 0) != 0) {
            ASSERT_EQ(errno, ENOTSUP) << std::strerror(errno);
            GTEST_SKIP() << "the file system has no ACLs";
        }
        if (c.folder_default_acl) {
            ASSERT_EQ(::setxattr(d.path().c_str(), kDefaultAcl, folder_default.data(), folder_default.size(), 0), 0);
        }
        const auto r = run_captured(c.rewrite, {}, d.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(d.read("f.txt"), kTwoNewRecords);
        EXPECT_EQ(xattr_of(d.file("f.txt"), kAccessAcl), c.file_acl ? *c.file_acl : "");
        struct stat st {};
        ASSERT_EQ(::stat(d.file("f.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(folder_entries(d.path()), std::set<std::string>{"f.txt"});
    }
}

TEST(Replacement, AnotherUsersFileSharedThroughAnAclStaysItsOwnersWithItsAcl) {
    // A colleague (the ordinary user) may write the owner's file and its
    // folder through ACL entries: the rewrite leaves owner, group, mode and
    // ACL as they were, so the entries go on meaning the same users.
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    constexpr uid_t kOwner = 4243;
    constexpr gid_t kGroup = 4242;
    const uid_t colleague = testing_support::kOrdinaryUser.uid;
    const std::string file_acl = acl({{kUserObj, 6, kNoId}, {kUser, 6, colleague}, {kGroupObj, 4, kNoId},
                                      {kMask, 6, kNoId}, {kOther, 4, kNoId}});
    const std::string folder_acl = acl({{kUserObj, 7, kNoId}, {kUser, 7, colleague}, {kGroupObj, 5, kNoId},
                                        {kMask, 7, kNoId}, {kOther, 5, kNoId}});
    TempDir d;
    ::chmod(d.path().c_str(), 0755);
    d.write("p/f.txt", "old\r\n");
    ASSERT_EQ(::chown(d.file("p").c_str(), kOwner, kGroup), 0);
    ASSERT_EQ(::chown(d.file("p/f.txt").c_str(), kOwner, kGroup), 0);
    ::chmod(d.file("p/f.txt").c_str(), 0644);
    if (::setxattr(d.file("p/f.txt").c_str(), kAccessAcl, file_acl.data(), file_acl.size(), 0) != 0) {
        ASSERT_EQ(errno, ENOTSUP) << std::strerror(errno);
        GTEST_SKIP() << "the file system has no ACLs";
    }
    ASSERT_EQ(::setxattr(d.file("p").c_str(), kAccessAcl, folder_acl.data(), folder_acl.size(), 0), 0);
    struct stat before {}, after {};
    ASSERT_EQ(::stat(d.file("p/f.txt").c_str(), &before), 0);

    const auto r = testing_support::run_captured_in_child(
        [] { testing_support::take_identity(testing_support::kOrdinaryUser); }, rewrite_f_with_two_records, {},
        d.file("p"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(d.read("p/f.txt"), kTwoNewRecords);
    ASSERT_EQ(::stat(d.file("p/f.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, kOwner);
    EXPECT_EQ(after.st_gid, kGroup);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(xattr_of(d.file("p/f.txt"), kAccessAcl), file_acl);
    EXPECT_EQ(after.st_ino, before.st_ino) << "rewritten in place";
    EXPECT_EQ(folder_entries(d.file("p")), std::set<std::string>{"f.txt"});
}

namespace {

// Mounts made by a test, in a mount namespace of the test process's own, so
// that none is seen outside it or outlives it; each is undone when the test
// ends, however it ends.
class Mounts {
  public:
    // False where the process cannot have mounts of its own.
    static bool available() {
        static const bool entered = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
                                    ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        return entered;
    }
    Mounts() = default;
    Mounts(const Mounts&) = delete;
    Mounts& operator=(const Mounts&) = delete;
    ~Mounts() {
        for (auto it = targets_.rbegin(); it != targets_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
    }

    // `from` seen at `to` as well (read-only there, when asked).
    bool bind(const std::string& from, const std::string& to, bool read_only = false) {
        if (::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
        targets_.push_back(to);
        return !read_only || ::mount(nullptr, to.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }
    bool tmpfs(const std::string& at, const char* options) {
        if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options) != 0) return false;
        targets_.push_back(at);
        return true;
    }
    // A mount that a child process made at `target`, undone with the others.
    void adopt(const std::string& target) { targets_.push_back(target); }

  private:
    std::vector<std::string> targets_;
};

// Where a mount is made in the middle of a run: `from` is bound to `to` as
// the run takes the first record for the file `file`.
struct MountDuringRun {
    std::string file, from, to;
    bool made = false;
} g_mount_during_run;

void mount_during_run(std::string_view name, rt::ReplacementStep step) {
    MountDuringRun& m = g_mount_during_run;
    if (step != rt::ReplacementStep::Record || name != m.file || m.made) return;
    m.made = ::mount(m.from.c_str(), m.to.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

}  // namespace

TEST(Replacement, FilesOnMountsThatRefuseTheRenameAreRewrittenInPlaceAllTogether) {
    // Containers give projects a read-only root and single-file volumes: a
    // file that is a mount point cannot be renamed over (EBUSY), a folder on
    // a read-only mount takes no temporary file (EROFS).  a.txt and b.txt
    // are held and go with c.txt; each takes two pages.
    if (!Mounts::available()) GTEST_SKIP() << "mounts cannot be made here";
    const std::string record(5000, 'n');
    const struct {
        const char* name;
        std::set<std::string> volumes;  // files of p that are mounts of vol/<name>
        bool read_only_folder = false;
        bool volume_after_open = false;  // b.txt becomes one as it is written
        bool full_volume = false;        // vol is a file system with no page free
        bool mount_points_told = true;   // the system says which files are mount points (Linux 5.8 on)
    } cases[] = {
        {"a held file is a single-file volume", {"b.txt"}},
        {"the file that completes the group is a single-file volume", {"c.txt"}},
        {"a read-only folder whose files are writable volumes", {"a.txt", "b.txt", "c.txt"}, true},
        {"the same where the system does not say which files are mount points", {"a.txt", "b.txt", "c.txt"}, true,
         false, false, false},
        {"a refusal of the rename the open could not foresee", {"b.txt"}, false, true},
        {"a single-file volume too full for its new content", {"b.txt"}, false, false, true},
    };
    const auto rewrite = [&](const char* file) {
        rt::open_replacement(9, file, rt::OpenStatus::Old);
        write_records(9, {record});
        rt::close_unit(9, rt::CloseStatus::Replace);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        Mounts mounts;
        for (const char* f : {"a.txt", "b.txt", "c.txt"}) d.write(std::string("p/") + f, "old\r\n");
        d.mkdir("vol");
        if (c.full_volume) {
            ASSERT_TRUE(mounts.tmpfs(d.file("vol"), "size=16k"));
        }
        for (const std::string& f : c.volumes) d.write("vol/" + f, "old\r\n");
        if (c.full_volume) {
            struct statvfs fs {};
            ASSERT_EQ(::statvfs(d.file("vol").c_str(), &fs), 0);
            d.write("vol/filler", std::string(fs.f_bavail * fs.f_bsize, 'f'));
        }
        if (c.read_only_folder) {
            ASSERT_TRUE(mounts.bind(d.file("p"), d.file("p"), true));
        }
        if (c.volume_after_open) {
            g_mount_during_run = {"b.txt", d.file("vol/b.txt"), d.file("p/b.txt")};
            mounts.adopt(d.file("p/b.txt"));
        } else {
            for (const std::string& f : c.volumes) ASSERT_TRUE(mounts.bind(d.file("vol/" + f), d.file("p/" + f)));
        }

        const auto r = testing_support::run_captured_in_child(
            [&] {
                if (c.volume_after_open) rt::set_replacement_hook(mount_during_run);
                rt::set_mount_roots_reported(c.mount_points_told);
            },
            [&] {
                rt::hold_replacements(true);
                rewrite("a.txt");
                rewrite("b.txt");
                rt::hold_replacements(false);
                rewrite("c.txt");
                rt::put_held_replacements_in_place();
            },
            {}, d.file("p"));
        const std::string after = c.full_volume ? "old\r\n" : record + "\r\n";
        EXPECT_EQ(r.status, c.full_volume ? rt::kErrWrite : 0) << r.err;
        EXPECT_EQ(r.err, c.full_volume ? "Run-time error 60: write failure (unit 9, file \"b.txt\")\n" : "");
        for (const char* f : {"a.txt", "b.txt", "c.txt"}) EXPECT_EQ(d.read(std::string("p/") + f), after) << f;
        for (const std::string& f : c.volumes) EXPECT_EQ(d.read("vol/" + f), after) << f;
        EXPECT_EQ(folder_entries(d.file("p")), (std::set<std::string>{"a.txt", "b.txt", "c.txt"}));
    }
}

TEST(Replacement, AFullDiskLeavesFilesWrittenInPlaceTogetherAllOldOrAllNew) {
    // A small file system whose folder refuses new files: a.txt, held, and
    // b.txt each grow from one page to three.  Both reservations come before
    // either file changes.
    if (!Mounts::available()) GTEST_SKIP() << "mounts cannot be made here";
    const std::string page_of_records(4094, 'n');  // with its line end, one page
    const std::string new_content = testing_support::crlf({page_of_records, page_of_records, page_of_records});
    const struct {
        const char* name;
        int free_pages;
        int status;
        std::string err;
        bool single = false;  // b.txt alone, its journal in a working folder on another disk
    } cases[] = {
        {"room for both", 4, 0, ""},
        {"room for one", 3, rt::kErrWrite, "Run-time error 60: write failure (unit 9, file \"a.txt\")\n"},
        {"a single file with too little room", 1, rt::kErrWrite,
         "Run-time error 60: write failure (unit 9, file \"../disk/locked/b.txt\")\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        Mounts mounts;
        d.mkdir("disk");
        ASSERT_TRUE(mounts.tmpfs(d.file("disk"), "size=64k,mode=0755"));
        d.write("disk/locked/a.txt", "old\r\n");
        d.write("disk/locked/b.txt", "old\r\n");
        struct statvfs fs {};
        ASSERT_EQ(::statvfs(d.file("disk").c_str(), &fs), 0);
        ASSERT_EQ(fs.f_bsize, 4096u);
        ASSERT_GT(fs.f_bavail, static_cast<fsblkcnt_t>(c.free_pages));
        d.write("disk/filler", std::string((fs.f_bavail - c.free_pages) * fs.f_bsize, 'f'));
        ASSERT_EQ(::statvfs(d.file("disk").c_str(), &fs), 0);
        ASSERT_EQ(fs.f_bavail, static_cast<fsblkcnt_t>(c.free_pages));
        ::chmod(d.file("disk/locked").c_str(), 0555);

        const auto rewrite = [&](const char* file) {
            rt::open_replacement(9, file, rt::OpenStatus::Old);
            for (int i = 0; i < 3; ++i) write_records(9, {page_of_records});
            rt::close_unit(9, rt::CloseStatus::Replace);
        };
        d.mkdir("w");
        const auto r = run_captured_as_ordinary_user(
            [&] {
                if (c.single) return rewrite("../disk/locked/b.txt");
                rt::hold_replacements(true);
                rewrite("a.txt");
                rt::hold_replacements(false);
                rewrite("b.txt");
            },
            {}, d.file(c.single ? "w" : "disk/locked"), d.path());
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, c.err);
        for (const char* f : {"a.txt", "b.txt"})
            EXPECT_EQ(d.read(std::string("disk/locked/") + f), c.status == 0 ? new_content : "old\r\n") << f;
        // Nothing committed: no record, and no journal, is left.
        EXPECT_EQ(folder_entries(d.file("w")), std::set<std::string>{});
        EXPECT_EQ(folder_entries(d.file("disk/locked")), (std::set<std::string>{"a.txt", "b.txt"}));
        ::chmod(d.file("disk/locked").c_str(), 0755);
    }
}

namespace {

// The names in the folder `fd` (opened for reading), but "." and "..".
std::set<std::string> names_in(int fd) {
    std::set<std::string> names;
    if (DIR* dir = ::fdopendir(::dup(fd))) {
        while (const dirent* e = ::readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.insert(e->d_name);
        ::closedir(dir);
    }
    return names;
}

// A chain of folders below a folder, whose path is longer than any path the
// system takes whole; reached, read and removed step by step.
class DeepFolder {
  public:
    explicit DeepFolder(const std::string& top) : top_(top) {
        int at = ::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; i < kDepth && at >= 0; ++i) {
            ::mkdirat(at, kStep.c_str(), 0755);
            const int next = ::openat(at, kStep.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            ::close(at);
            at = next;
        }
        fd_ = at;
    }
    ~DeepFolder() {
        const int top = ::open(top_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        remove_tree(top, kStep);
        ::close(top);
        if (fd_ >= 0) ::close(fd_);
    }
    DeepFolder(const DeepFolder&) = delete;
    DeepFolder& operator=(const DeepFolder&) = delete;

    int fd() const { return fd_; }
    std::size_t path_length() const { return top_.size() + kDepth * (kStep.size() + 1); }
    // Makes `rel` below it the process's working folder.
    void enter(const std::string& rel) const {
        if (::fchdir(fd_) != 0 || ::chdir(rel.c_str()) != 0) ::_exit(121);
    }
    void write(const std::string& rel, std::string_view bytes) const {
        const int fd = ::openat(fd_, rel.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }
    std::string read(const std::string& rel) const {
        std::string bytes;
        const int fd = ::openat(fd_, rel.c_str(), O_RDONLY | O_CLOEXEC);
        char block[4096];
        for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;) bytes.append(block, static_cast<std::size_t>(n));
        ::close(fd);
        return bytes;
    }
    std::set<std::string> entries(const std::string& rel) const {
        const int fd = ::openat(fd_, rel.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        std::set<std::string> names = names_in(fd);
        ::close(fd);
        return names;
    }
    bool is_link(const std::string& rel) const {
        struct stat st {};
        return ::fstatat(fd_, rel.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    }

  private:
    static constexpr int kDepth = 24;
    static void remove_tree(int parent, const std::string& name) {
        const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            ::unlinkat(parent, name.c_str(), 0);
            return;
        }
        for (const std::string& n : names_in(fd)) remove_tree(fd, n);
        ::close(fd);
        ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    }

    const std::string kStep = std::string(200, 'd');
    std::string top_;
    int fd_ = -1;
};

}  // namespace

TEST(Replacement, AProjectDeeperThanAnyWholePathIsRewrittenThroughItsLinks) {
    // The run works in "work", where f.txt links to ../real/f.txt; a.txt is
    // held and goes with it.
    TempDir d;
    const DeepFolder deep(d.path());
    ASSERT_GE(deep.fd(), 0);
    ASSERT_GT(deep.path_length(), static_cast<std::size_t>(PATH_MAX));
    ASSERT_EQ(::mkdirat(deep.fd(), "work", 0755), 0);
    ASSERT_EQ(::mkdirat(deep.fd(), "real", 0755), 0);
    deep.write("work/a.txt", "old\r\n");
    deep.write("real/f.txt", "old\r\n");
    ASSERT_EQ(::symlinkat("../real/f.txt", deep.fd(), "work/f.txt"), 0);

    const auto r = testing_support::run_captured_in_child(
        [&] { deep.enter("work"); },
        [] {
            rt::hold_replacements(true);
            rt::open_replacement(9, "a.txt", rt::OpenStatus::Old);
            write_records(9, {"new"});
            rt::close_unit(9, rt::CloseStatus::Replace);
            rt::hold_replacements(false);
            rewrite_f_with_two_records();
        },
        {}, "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(deep.is_link("work/f.txt"));
    EXPECT_EQ(deep.read("real/f.txt"), kTwoNewRecords);
    EXPECT_EQ(deep.read("work/a.txt"), "new\r\n");
    EXPECT_EQ(deep.entries("work"), (std::set<std::string>{"a.txt", "f.txt"}));
    EXPECT_EQ(deep.entries("real"), std::set<std::string>{"f.txt"});
}
#endif

#if !defined(_WIN32)
namespace {

// Files of three blocks of the write in place (64 KiB each), so that a tear
// can fall in the first block or a later one.
constexpr int kBigRecords = 3000;
std::string big_record(std::string_view word, int i) {
    std::string r = std::string(word) + " " + std::to_string(i);
    r.resize(48, '.');
    return r;
}
std::string big_content(std::string_view word) {
    std::string s;
    for (int i = 0; i < kBigRecords; ++i) s += big_record(word, i) + "\r\n";
    return s;
}
void rewrite_big(const char* file) {
    rt::open_replacement(9, file, rt::OpenStatus::Old);
    for (int i = 0; i < kBigRecords; ++i) ASSERT_EQ(rt::unit(9).write_record(big_record("new", i)), 0);
    rt::close_unit(9, rt::CloseStatus::Replace);
}
// A trial: the one file.
void rewrite_big_f() { rewrite_big("../p/f.txt"); }
// A set-up's group: a.txt and the deletion of gone.txt (in the working
// folder) held, f.txt last, which goes first.
void rewrite_big_group() {
    rt::hold_replacements(true);
    rewrite_big("../p/a.txt");
    rt::open_file(8, "gone.txt", rt::OpenStatus::Old, rt::kSmallFileLimit);
    rt::close_unit(8, rt::CloseStatus::Delete);
    rt::hold_replacements(false);
    rewrite_big_f();
}

// The next run's first step, over the project of "p" worked on from "w":
// f.txt and a.txt rewritten, gone.txt deleted.
void complete_project_rewrites() {
    rt::journal::complete_interrupted_rewrites(
        [] { return rt::journal::ProjectFiles{{"../p/f.txt", "../p/a.txt"}, {"gone.txt"}, {}, {}}; });
}

// The names that stand in a folder but the temporary files of a rewrite.
std::set<std::string> without_temporary_files(std::set<std::string> names) {
    std::erase_if(names, [](const std::string& n) { return n.find(".new-") != std::string::npos; });
    return names;
}

// The name of the file that the descriptor `fd` is open on.
std::string file_name_of(int fd) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    const std::string path = n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "";
    return path.substr(path.rfind('/') + 1);
}

// A write to a.txt itself fails, as a failing disk's would.
ssize_t fail_at_a(int fd, const void* data, std::size_t size) {
    if (file_name_of(fd) == "a.txt") {
        errno = EIO;
        return -1;
    }
    return ::write(fd, data, size);
}

// The run is killed at the first folder sync once the commit record, seen
// before, is gone.
std::string g_record_path;
int kill_once_the_record_is_gone(int fd) {
    static bool seen = false;
    if (std::filesystem::exists(g_record_path)) seen = true;
    else if (seen) ::raise(SIGKILL);
    return ::fsync(fd);
}

std::map<std::string, std::string> tree_of(const std::string& root);

// The stop of a run that meets its own committed record whose journal
// `journal` of `file` is gone or replaced.
std::string journal_lost_lines(std::string_view file, std::string_view journal) {
    const std::string f(file), j(journal);
    return "Run-time error 30: open failure (unit 99, file \"" + j + "\")\n.dds_vldr_commit names a rewrite of " + f +
           " whose journal " + j + " is gone or not the one it names, so it cannot be completed and " + f +
           " may be half written: to keep the files' old content, put the old " + f +
           " back (from a copy), then remove .dds_vldr_commit.\n";
}

// The stop of a run that meets another user's record of the project's
// files in its working folder.
std::string another_users_record_lines(std::string_view user) {
    const std::string u(user);
    return "Run-time error 9: permission to access file denied (unit 99, file \".dds_vldr_commit\")\nThe rewrite that "
           ".dds_vldr_commit names is user " + u + "'s: " + u + "'s next run here completes it (where no run of " + u +
           "'s was cut short here, remove .dds_vldr_commit).\n";
}

}  // namespace

TEST(Replacement, ARunTornAsItRewritesIsCompletedOrUndoneByTheNextRun) {
    // The project's files stand in "p", the run works in "w".  A kill, or a
    // power cut, tears the run at a write or before a rename; the next run
    // then finds the files all old (not committed) or completes them all new
    // (committed), written over in place or renamed as the torn run would
    // have, and leaves nothing beside them.
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    constexpr uid_t kOwner = 4243;
    constexpr gid_t kGroup = 4242;
    const testing_support::Identity kOrdinary = testing_support::kOrdinaryUser;
    const testing_support::Identity kMember{kOrdinary.uid, kOrdinary.gid, {kGroup}};
    const std::string colleague_file_acl = acl({{kUserObj, 6, kNoId}, {kUser, 6, kOrdinary.uid},
                                                {kGroupObj, 4, kNoId}, {kMask, 6, kNoId}, {kOther, 4, kNoId}});
    const std::string colleague_folder_acl = acl({{kUserObj, 7, kNoId}, {kUser, 7, kOrdinary.uid},
                                                  {kGroupObj, 5, kNoId}, {kMask, 7, kNoId}, {kOther, 5, kNoId}});
    enum Who { kGroupMember, kThroughAcl, kStickyFolder, kOwnFiles };
    const char* const who_names[] = {"a colleague through the group", "a colleague through ACL entries",
                                     "a colleague in a sticky folder", "the owner, whose files are renamed"};
    using testing_support::Tear;
    using rt::ReplacementStep;
    const std::string record = rt::journal::kRecordName;
    // What a power cut does to a journal before the next run.
    enum class Damage { CutShort, FirstBlockZeroed, Removed };
    struct Case {
        const char* name;
        bool group;
        Tear tear;                 // or, where its file is empty,
        testing_support::Cut cut;  // the cut
        bool completed;            // the next run finds the files committed
        const char* cut_journal = nullptr;  // a power cut then damages this journal
        Damage damage = Damage::CutShort;
        bool deleted_already = false;  // gone.txt is gone before the next run
        bool next_is_another = false;  // the next run is another member's, or the owner's
        bool next_torn = false;        // the next run is torn in turn, and a third one completes
        bool fails = false;            // the write to a.txt fails (instead of the tear)
        bool new_without_record = false;  // the files are all new, the record gone
    };
    const Case in_place_cases[] = {
        {"torn in the file's first block", false, {"f.txt", 1000}, {}, true},
        {"torn in a later block of the file", false, {"f.txt", 70000}, {}, true},
        {"torn in a journal before the commit", false, {".f.txt.new-", 1000}, {}, false},
        {"torn in the commit record", false, {"." + record + ".new-", 30}, {}, false},
        {"ended before the record is renamed into its name", false, {}, {SIGKILL, ReplacementStep::Commit, record},
         false},
        {"a group torn in its first file's later block", true, {"f.txt", 70000}, {}, true},
        {"a group torn in its second file", true, {"a.txt", 1000}, {}, true},
        {"a group torn in a journal before the commit", true, {".a.txt.new-", 70000}, {}, false},
        {"ended before its record is removed", true, {}, {SIGKILL, ReplacementStep::EndCommit, record}, true},
        {"torn in a later block of the file, and again as the next run completes it", false, {"f.txt", 70000}, {},
         true, nullptr, Damage::CutShort, false, false, true},
        {"a group whose write to its second file fails after the commit", true, {"a.txt", 1}, {}, true, nullptr,
         Damage::CutShort, false, false, false, true},
        {"torn in the file's first block, the next run another's", false, {"f.txt", 1000}, {}, true, nullptr,
         Damage::CutShort, false, true},
    };
    const Case renamed_cases[] = {
        {"a group ended between two renames", true, {}, {SIGKILL, ReplacementStep::PutInPlace, "a.txt"}, true},
        {"a group ended before the record is renamed into its name", true, {}, {SIGKILL, ReplacementStep::Commit, record},
         false},
        {"a trial ended before its rename", false, {}, {SIGKILL, ReplacementStep::PutInPlace, "f.txt"}, false},
        {"a record whose journal a power cut cut short", true, {}, {SIGKILL, ReplacementStep::PutInPlace, "f.txt"},
         false, ".a.txt.new-"},
        {"a record whose journal's first block a power cut zeroed", true, {},
         {SIGKILL, ReplacementStep::PutInPlace, "f.txt"}, false, ".a.txt.new-", Damage::FirstBlockZeroed},
        {"a record whose file to rename lost its journal", true, {}, {SIGKILL, ReplacementStep::PutInPlace, "f.txt"},
         false, ".a.txt.new-", Damage::Removed},
        {"a group ended between two renames, its deletion done already", true, {},
         {SIGKILL, ReplacementStep::PutInPlace, "a.txt"}, true, nullptr, Damage::CutShort, true},
        {"a group ended once its record is gone", true, {}, {0, ReplacementStep::Record, "no file"}, false, nullptr,
         Damage::CutShort, false, false, false, false, true},
    };
    for (const Who who : {kGroupMember, kThroughAcl, kStickyFolder, kOwnFiles}) {
        SCOPED_TRACE(who_names[who]);
        for (const Case& c : who == kOwnFiles ? std::span<const Case>(renamed_cases) : std::span<const Case>(in_place_cases)) {
            // A colleague's journal in a sticky folder is the colleague's to remove.
            if (c.next_is_another && who == kStickyFolder) continue;
            SCOPED_TRACE(c.name);
            TempDir d;
            ::chmod(d.path().c_str(), 0755);
            d.write("p/f.txt", big_content("old"));
            d.write("p/a.txt", big_content("old"));
            d.write("w/gone.txt", "gone\r\n");
            d.mkdir("w");
            ::chmod(d.file("w").c_str(), 0777);
            const bool own = who == kOwnFiles;
            const uid_t folder_uid = who == kStickyFolder ? 0 : own ? kOrdinary.uid : kOwner;
            const gid_t folder_gid = who == kStickyFolder ? 0 : own ? kOrdinary.gid : kGroup;
            ASSERT_EQ(::chown(d.file("p").c_str(), folder_uid, folder_gid), 0);
            ::chmod(d.file("p").c_str(), who == kStickyFolder ? 01777 : who == kThroughAcl ? 0755 : 0775);
            for (const char* f : {"p/f.txt", "p/a.txt"}) {
                ASSERT_EQ(::chown(d.file(f).c_str(), own ? kOrdinary.uid : kOwner, own ? kOrdinary.gid : kGroup), 0);
                ::chmod(d.file(f).c_str(), who == kThroughAcl ? 0644 : who == kGroupMember ? 0660 : 0666);
                if (who == kThroughAcl && ::setxattr(d.file(f).c_str(), kAccessAcl, colleague_file_acl.data(),
                                                     colleague_file_acl.size(), 0) != 0)
                    GTEST_SKIP() << "the file system has no ACLs";
            }
            if (who == kThroughAcl) {
                ASSERT_EQ(::setxattr(d.file("p").c_str(), kAccessAcl, colleague_folder_acl.data(),
                                     colleague_folder_acl.size(), 0),
                          0);
            }
            struct stat before {}, after {};
            ASSERT_EQ(::stat(d.file("p/f.txt").c_str(), &before), 0);
            const testing_support::Identity as = who == kGroupMember ? kMember : kOrdinary;
            const auto body = c.group ? rewrite_big_group : rewrite_big_f;

            // The torn run.
            int wstatus = 0;
            g_record_path = d.file("w/" + record);
            if (c.fails) {
                wstatus = testing_support::wait_status_of_cut_run({0, ReplacementStep::Record, "no file"}, body,
                                                                  d.file("w"), [&] {
                                                                      testing_support::take_identity(as);
                                                                      rt::set_write_call(fail_at_a);
                                                                  });
            } else if (c.new_without_record) {
                wstatus = testing_support::wait_status_of_cut_run(c.cut, body, d.file("w"), [&] {
                    testing_support::take_identity(as);
                    rt::set_folder_sync_call(kill_once_the_record_is_gone);
                });
            } else if (!c.tear.file.empty()) {
                wstatus = testing_support::wait_status_of_cut_run(
                    {0, ReplacementStep::Record, "no file"}, body, d.file("w"), [&] {
                        testing_support::take_identity(as);
                        testing_support::tear_writes(c.tear);
                    });
            } else {
                wstatus = testing_support::wait_status_of_cut_run(c.cut, body, d.file("w"),
                                                                  [&] { testing_support::take_identity(as); });
            }
            if (c.fails) {
                ASSERT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == rt::kErrWrite) << wstatus;
            } else {
                ASSERT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGKILL) << wstatus;
            }
            // A journal left beside a file gives no one more than the file
            // does, and is the torn run's user's alone to write.
            for (const std::string& n : folder_entries(d.file("p"))) {
                struct stat journal {};
                if (n.find(".new-") == std::string::npos || ::stat(d.file("p/" + n).c_str(), &journal) != 0) continue;
                EXPECT_EQ(journal.st_mode & 0777 & ~before.st_mode, 0u) << n;
                EXPECT_EQ(journal.st_uid, as.uid) << n;
                EXPECT_EQ(journal.st_mode & 022, 0u) << n;
            }
            std::string damaged;  // the journal a power cut damaged
            if (c.cut_journal) {
                for (const std::string& n : folder_entries(d.file("p"))) {
                    if (n.rfind(c.cut_journal, 0) != 0) continue;
                    damaged = n;
                    const std::string j = d.file("p/" + n);
                    if (c.damage == Damage::CutShort) {
                        ASSERT_EQ(::truncate(j.c_str(), 100), 0);
                    } else if (c.damage == Damage::Removed) {
                        ASSERT_EQ(::unlink(j.c_str()), 0);
                    } else {
                        std::string content = read_file(j);
                        std::fill_n(content.begin(), 1 << 16, '\0');
                        d.write("p/" + n, content);
                    }
                }
            }
            if (c.deleted_already) {
                ASSERT_EQ(::unlink(d.file("w/gone.txt").c_str()), 0);
            }
            // Another user's run first, where the row says so (a member of the
            // group other than the torn run's, or the files' owner): the
            // record is the torn run's user's to complete, and that run
            // stops before any file changes.
            if (c.next_is_another) {
                const auto tree = tree_of(d.path());
                const testing_support::Identity other =
                    who == kGroupMember ? testing_support::Identity{4244, kGroup, {}}
                                        : testing_support::Identity{kOwner, kGroup, {}};
                const auto stopped = testing_support::run_captured_in_child(
                    [&] { testing_support::take_identity(other); }, complete_project_rewrites, {}, d.file("w"));
                EXPECT_EQ(stopped.status, rt::kErrPermission);
                EXPECT_EQ(stopped.out, "");
                EXPECT_EQ(stopped.err, another_users_record_lines("nobody"));
                EXPECT_EQ(tree_of(d.path()), tree) << "nothing changes";
                EXPECT_TRUE(d.exists("w/" + record));
            }
            const testing_support::Identity next = as;
            if (c.next_torn) {
                const int torn_again = testing_support::wait_status_of_cut_run(
                    {0, ReplacementStep::Record, "no file"}, complete_project_rewrites, d.file("w"), [&] {
                        testing_support::take_identity(next);
                        testing_support::tear_writes({"f.txt", 70000});
                    });
                ASSERT_TRUE(WIFSIGNALED(torn_again) && WTERMSIG(torn_again) == SIGKILL) << torn_again;
            }
            const auto r = testing_support::run_captured_in_child([&] { testing_support::take_identity(next); },
                                                                  complete_project_rewrites, {},
                                                                  d.file("w"));
            const std::string files = c.group ? "../p/f.txt, ../p/a.txt, gone.txt" : "../p/f.txt";
            if (c.cut_journal) {
                // A committed record whose journal is damaged cannot be
                // completed: it stays, and says what to do.
                EXPECT_EQ(r.status, rt::kErrOpenFailure);
                EXPECT_EQ(r.out, "");
                EXPECT_EQ(r.err, journal_lost_lines("../p/a.txt", damaged));
                ASSERT_EQ(::unlink(d.file("w/" + record).c_str()), 0) << "as the line says";
            } else {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.out, !c.completed ? ""
                                 : " An interrupted run's rewrite is completed: " + files +
                                       (c.group ? " (deleted)\n" : "\n"));
            }
            const bool now_new = c.completed || c.new_without_record;
            const std::string& expected = now_new ? big_content("new") : big_content("old");
            EXPECT_TRUE(d.read("p/f.txt") == expected) << "f.txt is whole, old or new as committed";
            EXPECT_TRUE(d.read("p/a.txt") == (c.group ? expected : big_content("old"))) << "a.txt";
            EXPECT_EQ(d.exists("w/gone.txt"), !(c.group && now_new));
            ASSERT_EQ(::stat(d.file("p/f.txt").c_str(), &after), 0);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
            EXPECT_EQ(after.st_mode, before.st_mode);
            if (!own) {
                EXPECT_EQ(after.st_ino, before.st_ino) << "written in place";
            }
            if (who == kThroughAcl) {
                EXPECT_EQ(xattr_of(d.file("p/f.txt"), kAccessAcl), colleague_file_acl);
            }
            const std::set<std::string> names{"f.txt", "a.txt"};
            std::set<std::string> work;
            if (!(c.group && now_new)) work.insert("gone.txt");
            EXPECT_EQ(without_temporary_files(folder_entries(d.file("p"))), names);
            EXPECT_EQ(without_temporary_files(folder_entries(d.file("w"))), work);
            if (c.completed) {
                EXPECT_EQ(folder_entries(d.file("p")), names) << "nothing left beside the files";
                EXPECT_EQ(folder_entries(d.file("w")), work);
            }
            // What a torn run left without a record goes at the next
            // rewrite of each file.
            const auto again = testing_support::run_captured_in_child(
                [&] { testing_support::take_identity(as); }, [] {
                    rewrite_big("../p/a.txt");
                    rewrite_big_f();
                }, {}, d.file("w"));
            EXPECT_EQ(again.status, 0) << again.err;
            EXPECT_EQ(folder_entries(d.file("p")), names);
            EXPECT_EQ(folder_entries(d.file("w")), work);
        }
    }
}
#endif

#if !defined(_WIN32)
namespace {

// Every file and link under the folder `root` and what it holds, but the
// record's name in "w".
std::map<std::string, std::string> tree_of(const std::string& root) {
    std::map<std::string, std::string> tree;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        const std::string rel = e.path().string().substr(root.size());
        if (rel == "/w/.dds_vldr_commit") continue;
        if (e.is_symlink()) tree[rel] = "link to " + std::filesystem::read_symlink(e.path()).string();
        else if (e.is_regular_file()) tree[rel] = read_file(e.path().string());
        else tree[rel] = "folder";
    }
    return tree;
}

std::string refused_line(std::string_view name, std::string_view why) {
    return " The commit record .dds_vldr_commit is not applied, as \"" + std::string(name) + "\" " + std::string(why) +
           "; it alone is removed, the files are left as they are\n";
}
std::string name_taken_lines(std::string_view what) {
    return "Run-time error 30: open failure (unit 99, file \".dds_vldr_commit\")\n.dds_vldr_commit in the working "
           "folder is " + std::string(what) + ", not a commit record: move it away and run again.\n";
}

}  // namespace

TEST(Replacement, ARecordThatNamesAnythingButTheProjectsOwnFilesIsNeverApplied) {
    // The project's files stand in "p" and "w", the run works in "w"; "o"
    // stands for the user's home beyond the project.  Whoever may create a
    // file in "w" can plant a record there: a run applies it only to the
    // project's files, never follows its name nor waits on it, and says so.
    constexpr const char* kJournal = ".f.txt.new-ABCDEF";
    const std::string evil = "colleague's line\n";
    const std::string new_f = "new f\r\n";
    const auto f_entry = [&](std::string_view place, std::string_view journal) {
        return planted_entry("write over", "../p/f.txt", place, journal, new_f);
    };
    const auto record_of = [](std::string_view entries) {
        return [record = planted_record(entries)](const TempDir& d) { d.write("w/.dds_vldr_commit", record); };
    };
    const auto with_journal = [&](std::string_view at, std::string_view content, std::string_view entries) {
        return [at = std::string(at), content = std::string(content), record = planted_record(entries)](const TempDir& d) {
            d.write(at, content);
            d.write("w/.dds_vldr_commit", record);
        };
    };
    const auto link = [](const char* to) {
        return [to](const TempDir& d) { ASSERT_EQ(::symlink(to, d.file("w/.dds_vldr_commit").c_str()), 0); };
    };
    const struct {
        const char* name;
        std::function<void(const TempDir&)> plant;
        bool set_up;  // a set-up's group meets it as it commits, in "w" (the run's first step: the next run)
        int status;
        std::string out, err;
    } cases[] = {
        {"another file of the user's to write over, and one to delete",
         with_journal("w/..bashrc.new-ABCDEF", evil,
                      planted_entry("write over", "../o/.bashrc", "record folder", "..bashrc.new-ABCDEF", evil) +
                          "delete\n../o/notes.txt\n"),
         false, 0, refused_line("../o/.bashrc", "is not a file of this project"), ""},
        {"a file of the project named as a journal",
         [](const TempDir& d) {
             d.write("w/.dds_vldr_commit", planted_record(planted_entry("write over", "../p/f.txt", "beside", "a.txt",
                                                                        "old a\r\n", identity_of(d.file("p/f.txt")))));
         },
         false, rt::kErrOpenFailure, "", journal_lost_lines("../p/f.txt", "a.txt")},
        {"the record a symbolic link to a file beyond the project", link("../o/.profile"), false, 0,
         refused_line(".dds_vldr_commit", "is a symbolic link, not a file"), ""},
        {"the record a symbolic link to a missing file in another folder", link("../o/missing"), false, 0,
         refused_line(".dds_vldr_commit", "is a symbolic link, not a file"), ""},
        {"a FIFO at the record's name",
         [](const TempDir& d) { ASSERT_EQ(::mkfifo(d.file("w/.dds_vldr_commit").c_str(), 0666), 0); }, false, 0,
         refused_line(".dds_vldr_commit", "is a FIFO, not a file"), ""},
        {"a folder at the record's name", [](const TempDir& d) { d.mkdir("w/.dds_vldr_commit"); }, false, 0,
         " The commit record .dds_vldr_commit is not applied, as \".dds_vldr_commit\" is a folder, not a file; it is "
         "left as it stands: move it away to let a record stand there\n",
         ""},
        {"a journal that is a folder",
         [&](const TempDir& d) {
             d.mkdir(std::string("p/") + kJournal);
             d.write("w/.dds_vldr_commit", planted_record(planted_entry("write over", "../p/f.txt", "beside", kJournal,
                                                                        new_f, identity_of(d.file("p/f.txt")))));
         },
         false, rt::kErrOpenFailure, "", journal_lost_lines("../p/f.txt", kJournal)},
        {"a journal that is a symbolic link to a file beyond the project",
         [&](const TempDir& d) {
             ASSERT_EQ(::symlink("../o/.profile", d.file(std::string("p/") + kJournal).c_str()), 0);
             d.write("w/.dds_vldr_commit",
                     planted_record(planted_entry("write over", "../p/f.txt", "beside", kJournal, d.read("o/.profile"),
                                                  identity_of(d.file("p/f.txt")), identity_of(d.file("o/.profile")))));
         },
         false, rt::kErrOpenFailure, "", journal_lost_lines("../p/f.txt", kJournal)},
        {"a rename whose journal lies in another folder",
         with_journal(std::string("w/") + kJournal, new_f,
                      planted_entry("rename", "../p/f.txt", "record folder", kJournal, new_f)),
         false, 0, refused_line(kJournal, "is not a journal of ../p/f.txt"), ""},
        {"an empty name", record_of("delete\n\n"), false, 0, refused_line("", "is not a file of this project"), ""},
        {"a folder's name", record_of("delete\n../p/\n"), false, 0, refused_line("../p/", "is not a file of this project"),
         ""},
        {"the same file twice",
         with_journal(std::string("p/") + kJournal, new_f, f_entry("beside", kJournal) + f_entry("beside", kJournal)),
         false, 0, refused_line("../p/f.txt", "is named twice"), ""},
        {"a size that overflows",
         record_of("write over\n../p/f.txt\nbeside\n.f.txt.new-ABCDEF\n18446744073709551616\n0\n0 0\n0 0\n\n"), false, 0,
         refused_line("18446744073709551616", "is not a whole number"), ""},
        // What arrived at the record's name since the run's start is judged
        // as at a start, the name removed, never followed.
        {"a set-up whose record's name is a symbolic link to a file beyond the project", link("../o/.profile"), true, 0,
         refused_line(".dds_vldr_commit", "is a symbolic link, not a file"), ""},
        {"a set-up whose record's name is a FIFO",
         [](const TempDir& d) { ASSERT_EQ(::mkfifo(d.file("w/.dds_vldr_commit").c_str(), 0666), 0); }, true, 0,
         refused_line(".dds_vldr_commit", "is a FIFO, not a file"), ""},
        {"a set-up whose record's name is a folder", [](const TempDir& d) { d.mkdir("w/.dds_vldr_commit"); }, true,
         rt::kErrOpenFailure, "", name_taken_lines("a folder")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        d.write("p/f.txt", "old f\r\n");
        d.write("p/a.txt", "old a\r\n");
        for (const char* f : {"w/f.txt", "w/a.txt", "w/gone.txt"}) d.write(f, "old\r\n");
        d.write("o/.bashrc", "the user's own line\n");
        d.write("o/notes.txt", "notes\n");
        // A whole record, as a link's target would give it.
        d.write("o/.profile", planted_record("delete\ngone.txt\n"));
        c.plant(d);
        auto before = tree_of(d.path());
        const auto r = testing_support::run_captured_in_child(
            [] { ::alarm(60); },  // a run that waits ends here, and fails the row
            c.set_up ? rewrite_a_and_delete_gone_with_f : complete_project_rewrites, {}, d.file("w"));
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        auto after = tree_of(d.path());
        if (c.set_up && c.status == 0) {
            // The group in place: its record's name replaced, never followed.
            EXPECT_EQ(after["/w/f.txt"], kTwoNewRecords);
            EXPECT_EQ(after["/w/a.txt"], kTwoNewRecords);
            EXPECT_EQ(after.count("/w/gone.txt"), 0u);
            for (auto* t : {&before, &after})
                for (const char* f : {"/w/f.txt", "/w/a.txt", "/w/gone.txt"}) t->erase(f);
        }
        EXPECT_EQ(after, before) << "nothing but the record changes";
        EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(d.file("w/.dds_vldr_commit"))),
                  c.status != 0 || c.out.find("it is left as it stands") != std::string::npos);
    }
}
#endif

#if !defined(_WIN32)
namespace {

// A project shared by a group: its owner's files in folders of the group.
// "p" holds f.txt, which the group may write, "w" is the working folder, and
// "o" is the owner's private folder beyond the project, whose private.txt
// nobody else may read.  A colleague of the group writes f.txt in place.
constexpr uid_t kProjectOwner = 4243;
constexpr gid_t kProjectGroup = 4242;
const testing_support::Identity kOwnerRuns{kProjectOwner, kProjectGroup, {}};
const testing_support::Identity kColleagueRuns{testing_support::kOrdinaryUser.uid, testing_support::kOrdinaryUser.gid,
                                               {kProjectGroup}};
const testing_support::Identity kRootRuns{0, 0, {}};
const std::string kPrivate = "the owner's private line\r\n";
const std::string kOldF = "old f\r\n";
const std::string kNewF = "new f 1\r\nnew f 2\r\n";

void lay_out_shared_project(const TempDir& d) {
    ::chmod(d.path().c_str(), 0755);
    d.write("p/f.txt", kOldF);
    d.write("w/summary.txt", "a report of the owner's\r\n");
    d.write("o/private.txt", kPrivate);
    for (const char* f : {"p", "w", "o", "p/f.txt", "w/summary.txt", "o/private.txt"})
        ASSERT_EQ(::chown(d.file(f).c_str(), kProjectOwner, kProjectGroup), 0);
    for (const char* f : {"p", "w"}) ::chmod(d.file(f).c_str(), 0775);
    ::chmod(d.file("o").c_str(), 0700);
    ::chmod(d.file("o/private.txt").c_str(), 0600);
    for (const char* f : {"p/f.txt", "w/summary.txt"}) ::chmod(d.file(f).c_str(), 0664);
}

// A trial's rewrite of f.txt, and the next run's first step over the shared
// project.
void write_new_f() {
    rt::open_replacement(9, "../p/f.txt", rt::OpenStatus::Old);
    for (const char* r : {"new f 1", "new f 2"}) ASSERT_EQ(rt::unit(9).write_record(r), 0);
    rt::close_unit(9, rt::CloseStatus::Replace);
}
void complete_shared_project() {
    rt::journal::complete_interrupted_rewrites(
        [] { return rt::journal::ProjectFiles{{"../p/f.txt", "DDS_init.txt"}, {"gone.txt"}, {}, {}}; });
}

// `who`'s trial killed once its rewrite of f.txt in place is committed,
// just before the first byte is written, under the umask `mask`.
void kill_in_place_trial(const TempDir& d, const testing_support::Identity& who, mode_t mask = 022) {
    const int w = testing_support::wait_status_of_cut_run({SIGKILL, rt::ReplacementStep::WriteInPlace, "f.txt"},
                                                          write_new_f, d.file("w"), [&] {
                                                              testing_support::take_identity(who);
                                                              ::umask(mask);
                                                          });
    ASSERT_TRUE(WIFSIGNALED(w) && WTERMSIG(w) == SIGKILL) << w;
    ASSERT_TRUE(d.exists("w/.dds_vldr_commit"));
}

// The owner's rewrite of f.txt, renamed into place with a commit record as a
// set-up's files are, killed once committed, just before the rename.
void kill_renamed_set_up(const TempDir& d) {
    const int w = testing_support::wait_status_of_cut_run({SIGKILL, rt::ReplacementStep::PutInPlace, "f.txt"},
                                                          [] {
                                                              rt::hold_replacements(true);
                                                              write_new_f();
                                                              rt::hold_replacements(false);
                                                              rt::put_held_replacements_in_place();
                                                          },
                                                          d.file("w"),
                                                          [] { testing_support::take_identity(kOwnerRuns); });
    ASSERT_TRUE(WIFSIGNALED(w) && WTERMSIG(w) == SIGKILL) << w;
    ASSERT_TRUE(d.exists("w/.dds_vldr_commit"));
}

// The journal a killed run left in `folder`.
std::string journal_in(const TempDir& d, const std::string& folder) {
    for (const std::string& n : folder_entries(d.file(folder)))
        if (n.rfind(".f.txt.new-", 0) == 0) return n;
    return "";
}

// The stop of a run that meets its own committed record whose file `file`
// was replaced; `back` lists the files that have their new content.
std::string not_the_file_lines(std::string_view file, std::string_view back = "") {
    const std::string f(file), b(back);
    return "Run-time error 30: open failure (unit 99, file \"" + f + "\")\n" + f +
           " is not the file that .dds_vldr_commit names, as another was put in its place: put that file back and run "
           "again, which completes the rewrite, or, to keep the files' old content, " +
           (b.empty() ? "" : "put the old " + b + " back (from a copy), then ") + "remove .dds_vldr_commit.\n";
}

// Swaps f.txt for a link to the owner's private file, f.txt itself kept
// aside as f.aside: at the step of a hook, as the run's own user.
void swap_f_for_a_link_to_the_private_file(const std::string& root) {
    ::chmod((root + "/p").c_str(), 0775);
    ASSERT_EQ(::rename((root + "/p/f.txt").c_str(), (root + "/p/f.aside").c_str()), 0);
    ASSERT_EQ(::symlink("../o/private.txt", (root + "/p/f.txt").c_str()), 0);
}
std::string g_swap_root;
void swap_at_the_write(std::string_view name, rt::ReplacementStep step) {
    if (step == rt::ReplacementStep::WriteInPlace && name == "../p/f.txt") swap_f_for_a_link_to_the_private_file(g_swap_root);
}

// How a row's layout came about, and what the row's run is.
struct HostileRow {
    const char* name;
    std::function<void(const TempDir&)> lay_out;  // after the shared project is laid out
    testing_support::Identity runs;
    int status;
    std::function<std::string(const TempDir&)> out, err;
    // Beyond the row's own checks (the private file unchanged, no hang):
    // what stands after the run.
    std::function<void(const TempDir&)> then = nullptr;
    std::function<void()> body = complete_shared_project;
    std::function<void()> before = nullptr;  // in the run's process, after it took its identity
};

std::function<std::string(const TempDir&)> is(std::string text) {
    return [text](const TempDir&) { return text; };
}

}  // namespace

TEST(Replacement, ARunActsOnlyOnWhatItsOwnUserWroteAndOnTheVeryFilesTheRecordNames) {
    // The hostile layouts that the members of a team sharing a project can
    // make: a record or a journal that someone else wrote or could write, a
    // link swapped in after a crash or between the open and the write, a
    // FIFO or a device where a file is expected.  Every race is played at
    // one exact step of a hook; a run that waits or spins ends at the
    // alarm and fails the row.
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    const std::string colleague = "nobody";
    const auto completed = is(" An interrupted run's rewrite is completed: ../p/f.txt\n");
    const auto nothing = is("");
    const auto f_is = [](const std::string& content) {
        return [content](const TempDir& d) { EXPECT_EQ(d.read("p/f.txt"), content); };
    };
    const auto record_stays = [](const TempDir& d) { EXPECT_TRUE(d.exists("w/.dds_vldr_commit")); };
    const auto kill_colleagues_trial = [](const TempDir& d) { kill_in_place_trial(d, kColleagueRuns); };
    // The owner's own trial written in place: its folder "p" takes no new
    // file, so the journal stands in the working folder.
    const auto kill_owners_trial = [](const TempDir& d) {
        ::chmod(d.file("p").c_str(), 0555);
        kill_in_place_trial(d, kOwnerRuns);
    };
    const HostileRow rows[] = {
        {"a colleague's record of the project's files, for the owner", kill_colleagues_trial, kOwnerRuns,
         rt::kErrPermission, nothing, is(another_users_record_lines(colleague)), f_is(kOldF)},
        {"a colleague's record of the project's files, for root", kill_colleagues_trial, kRootRuns, rt::kErrPermission,
         nothing, is(another_users_record_lines(colleague)), f_is(kOldF)},
        {"a colleague's record of the project's files, for the colleague", kill_colleagues_trial, kColleagueRuns, 0,
         completed, nothing, f_is(kNewF)},
        {"a colleague's record of a private file",
         [](const TempDir& d) {
             d.write("w/..private.txt.new-ABCDEF", "the colleague's line\r\n");
             d.write("w/.dds_vldr_commit",
                     planted_record(planted_entry("write over", "../o/private.txt", "record folder",
                                                  "..private.txt.new-ABCDEF", "the colleague's line\r\n",
                                                  identity_of(d.file("o/private.txt")),
                                                  identity_of(d.file("w/..private.txt.new-ABCDEF")))));
             for (const char* f : {"w/.dds_vldr_commit", "w/..private.txt.new-ABCDEF"})
                 ASSERT_EQ(::chown(d.file(f).c_str(), kColleagueRuns.uid, kColleagueRuns.gid), 0);
         },
         kOwnerRuns, 0,
         is(" The commit record .dds_vldr_commit is user nobody's, made by a run in /nowhere, not this run's to "
            "complete; it is left as it stands\n"),
         nothing,
         [](const TempDir& d) {
             EXPECT_TRUE(d.exists("w/.dds_vldr_commit")) << "another user's record is never removed";
             EXPECT_TRUE(d.exists("w/..private.txt.new-ABCDEF"));
         }},
        {"a group-writable file of the owner's renamed into the record",
         [](const TempDir& d) {
             d.write("p/.f.txt.new-ABCDEF", kNewF);
             ASSERT_EQ(::chown(d.file("p/.f.txt.new-ABCDEF").c_str(), kProjectOwner, kProjectGroup), 0);
             ::chmod(d.file("p/.f.txt.new-ABCDEF").c_str(), 0600);
             d.write("w/summary.txt", planted_record(planted_entry("write over", "../p/f.txt", "beside",
                                                                   ".f.txt.new-ABCDEF", kNewF,
                                                                   identity_of(d.file("p/f.txt")),
                                                                   identity_of(d.file("p/.f.txt.new-ABCDEF")))));
             ASSERT_EQ(::rename(d.file("w/summary.txt").c_str(), d.file("w/.dds_vldr_commit").c_str()), 0);
         },
         kOwnerRuns, 0, is(refused_line(".dds_vldr_commit", "is a file that others may write")), nothing, f_is(kOldF)},
        {"the owner's record whose journal a colleague swapped for a group-writable file of the owner's",
         [&](const TempDir& d) {
             kill_owners_trial(d);
             const std::string journal = "w/" + journal_in(d, "w");
             d.write("w/summary.txt", d.read(journal));
             ASSERT_EQ(::rename(d.file("w/summary.txt").c_str(), d.file(journal).c_str()), 0);
         },
         kOwnerRuns, rt::kErrOpenFailure, nothing,
         [](const TempDir& d) { return journal_lost_lines("../p/f.txt", journal_in(d, "w")); },
         [&](const TempDir& d) {
             record_stays(d);
             EXPECT_EQ(d.read("p/f.txt"), kOldF);
         }},
        {"the owner's record whose very journal its group was then given write to",
         [&](const TempDir& d) {
             kill_owners_trial(d);
             ::chmod(d.file("w/" + journal_in(d, "w")).c_str(), 0664);
         },
         kOwnerRuns, rt::kErrOpenFailure, nothing,
         [](const TempDir& d) { return journal_lost_lines("../p/f.txt", journal_in(d, "w")); },
         [&](const TempDir& d) {
             record_stays(d);
             EXPECT_EQ(d.read("p/f.txt"), kOldF);
         }},
        {"the owner's record of a rename whose journal's name is now a hard link to another file of the same bytes",
         [&](const TempDir& d) {
             kill_renamed_set_up(d);
             const std::string journal = "p/" + journal_in(d, "p");
             d.write("o/notes.txt", d.read(journal));
             ASSERT_EQ(::chown(d.file("o/notes.txt").c_str(), kProjectOwner, kProjectGroup), 0);
             ::chmod(d.file("o/notes.txt").c_str(), 0600);
             ASSERT_EQ(::unlink(d.file(journal).c_str()), 0);
             ASSERT_EQ(::link(d.file("o/notes.txt").c_str(), d.file(journal).c_str()), 0);
         },
         kOwnerRuns, rt::kErrOpenFailure, nothing,
         [](const TempDir& d) { return journal_lost_lines("../p/f.txt", journal_in(d, "p")); },
         [&](const TempDir& d) {
             record_stays(d);
             EXPECT_EQ(d.read("p/f.txt"), kOldF);
             struct stat st {};
             ASSERT_EQ(::stat(d.file("o/notes.txt").c_str(), &st), 0);
             EXPECT_EQ(st.st_mode & 07777, 0600u) << "the other file keeps its mode";
             EXPECT_EQ(st.st_nlink, 2u) << "and stays where it was";
         }},
        {"the owner's record with a link swapped in at the file after the crash",
         [&](const TempDir& d) {
             kill_owners_trial(d);
             swap_f_for_a_link_to_the_private_file(d.path());
         },
         kOwnerRuns, rt::kErrOpenFailure, nothing, is(not_the_file_lines("../p/f.txt")),
         [&](const TempDir& d) {
             record_stays(d);
             EXPECT_EQ(d.read("p/f.aside"), kOldF);
             // Put back, the file takes the record's content.
             ASSERT_EQ(::unlink(d.file("p/f.txt").c_str()), 0);
             ASSERT_EQ(::rename(d.file("p/f.aside").c_str(), d.file("p/f.txt").c_str()), 0);
             const auto r = testing_support::run_captured_in_child(
                 [] { testing_support::take_identity(kOwnerRuns); }, complete_shared_project, {}, d.file("w"));
             EXPECT_EQ(r.status, 0) << r.err;
             EXPECT_EQ(r.out, " An interrupted run's rewrite is completed: ../p/f.txt\n");
             EXPECT_EQ(d.read("p/f.txt"), kNewF);
         }},
        {"the owner's record with a link swapped in at the file between the open and the write", kill_owners_trial,
         kOwnerRuns, 0, completed, nothing,
         [](const TempDir& d) {
             EXPECT_EQ(d.read("p/f.aside"), kNewF) << "the file opened takes the content";
             EXPECT_FALSE(d.exists("w/.dds_vldr_commit"));
         },
         complete_shared_project,
         [] { rt::set_replacement_hook(swap_at_the_write); }},
        {"the owner's record of a rename whose file is now a link to a device",
         [](const TempDir& d) {
             ASSERT_EQ(::symlink("/dev/zero", d.file("w/DDS_init.txt").c_str()), 0);
             d.write("w/.dds_vldr_commit",
                     planted_record(planted_entry("rename", "DDS_init.txt", "beside", ".DDS_init.txt.new-ABCDEF", "",
                                                  identity_of(d.file("w")), "1 1")));
             ASSERT_EQ(::chown(d.file("w/.dds_vldr_commit").c_str(), kProjectOwner, kProjectGroup), 0);
         },
         kOwnerRuns, rt::kErrOpenFailure, nothing, is(not_the_file_lines("DDS_init.txt")),
         [&](const TempDir& d) {
             record_stays(d);
             EXPECT_TRUE(std::filesystem::is_symlink(d.file("w/DDS_init.txt")));
         }},
        {"a FIFO that the run may only read, where a file is read",
         [](const TempDir& d) {
             ASSERT_EQ(::mkfifo(d.file("w/variables_in.txt").c_str(), 0444), 0);
         },
         kOwnerRuns, rt::kErrRead, nothing, is("Run-time error 61: read failure (unit 9, file \"variables_in.txt\")\n"),
         nullptr,
         [] {
             rt::open_file(9, "variables_in.txt", rt::OpenStatus::Old, rt::kSmallFileLimit);
             std::string_view record;
             rt::check_status(rt::unit(9).read_record(record), rt::unit(9));
         }},
        {"a device where a file is read",
         [](const TempDir& d) { ASSERT_EQ(::symlink("/dev/zero", d.file("w/variables_in.txt").c_str()), 0); },
         kOwnerRuns, rt::kErrOpenFailure, nothing,
         is("Run-time error 30: open failure (unit 9, file \"variables_in.txt\")\n"), nullptr,
         [] { rt::open_file(9, "variables_in.txt", rt::OpenStatus::Old, rt::kSmallFileLimit); }},
    };
    for (const HostileRow& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir d;
        lay_out_shared_project(d);
        row.lay_out(d);
        if (::testing::Test::HasFatalFailure()) return;
        g_swap_root = d.path();
        const auto r = testing_support::run_captured_in_child(
            [&] {
                ::alarm(60);  // a run that waits or spins ends here, and fails the row
                testing_support::take_identity(row.runs);
                if (row.before) row.before();
            },
            row.body, {}, d.file("w"));
        EXPECT_EQ(r.status, row.status) << r.err;
        EXPECT_EQ(r.out, row.out(d));
        EXPECT_EQ(r.err, row.err(d));
        EXPECT_EQ(d.read("o/private.txt"), kPrivate);
        if (row.then) row.then(d);
    }
}

TEST(Replacement, AJournalAndARecordAreTheirMakersAloneToWriteWhateverTheUmaskAndTheFoldersDefaultAcl) {
    // The owner's trial in place, its journal in the working folder, whose
    // default ACL lets the colleague write every new file, under umask 002.
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    TempDir d;
    lay_out_shared_project(d);
    const std::string folder_default =
        acl({{kUserObj, 7, kNoId}, {kUser, 7, kColleagueRuns.uid}, {kGroupObj, 7, kNoId}, {kMask, 7, kNoId},
             {kOther, 7, kNoId}});
    if (::setxattr(d.file("w").c_str(), kDefaultAcl, folder_default.data(), folder_default.size(), 0) != 0)
        GTEST_SKIP() << "the file system has no ACLs";
    ::chmod(d.file("p").c_str(), 0555);
    kill_in_place_trial(d, kOwnerRuns, 002);
    const std::string journal = journal_in(d, "w");
    ASSERT_FALSE(journal.empty());
    for (const std::string& f : {std::string(".dds_vldr_commit"), journal}) {
        SCOPED_TRACE(f);
        struct stat st {};
        ASSERT_EQ(::stat(d.file("w/" + f).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kProjectOwner);
        EXPECT_EQ(st.st_mode & 022, 0u);
        // Neither the colleague of the ACL entry nor the group may write it.
        for (const testing_support::Identity& other : {kColleagueRuns, testing_support::Identity{4244, kProjectGroup, {}}}) {
            const auto r = testing_support::run_captured_in_child(
                [&] { testing_support::take_identity(other); },
                [&] { EXPECT_LT(::open(d.file("w/" + f).c_str(), O_WRONLY), 0); }, {}, d.path());
            EXPECT_EQ(r.status, 0);
        }
    }
}

TEST(Replacement, TheLeftoverSweepNeverOpensAFile) {
    // A file that stands where a journal's file is looked for is looked at,
    // never opened: a FIFO swapped in between would hold the run for ever.
    TempDir d;
    d.write("w/DDS_init.txt", "start file\r\n");
    const std::string left = "w/" + testing_support::temp_name_in("DDS_init.txt", d.file("w"));
    d.write(left, "left\r\n");
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, d.file("w/DDS_init.txt").c_str(), IN_OPEN), 0);
    const auto r = run_captured([] { rt::journal::remove_leftover_journals({"DDS_init.txt"}); }, {}, d.file("w"));
    EXPECT_EQ(r.status, 0);
    char events[4096];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "DDS_init.txt was opened";
    ::close(watch);
    EXPECT_FALSE(d.exists(left));
}

TEST(Replacement, TheLeftoverSweepFollowsALinkToTheFilesOwnFolder) {
    // The parameter file a link into another folder: what a killed run left
    // beside the file it names goes, beside the link nothing else.
    TempDir d;
    d.write("q/real.par", "par\r\n");
    d.mkdir("w");
    const std::string real_left = "q/" + testing_support::temp_name_in("real.par", d.file("w"));
    const std::string link_left = "p/" + testing_support::temp_name_in("example.par", d.file("w"));
    d.write(real_left, "left\r\n");
    d.write(link_left, "left\r\n");
    ASSERT_EQ(::symlink("../q/real.par", d.file("p/example.par").c_str()), 0);
    const auto r = run_captured([] { rt::journal::remove_leftover_journals({"../p/example.par"}); }, {}, d.file("w"));
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(d.exists(real_left));
    EXPECT_TRUE(d.exists(link_left)) << "not a journal of the file the link names";
}
#endif

#if !defined(_WIN32)
namespace {

// What reaches the disk, in order, as the seams over syncs and the steps of
// replacements see it: each file synced (a temporary file's mark and unique
// letters masked), each folder synced, the commit and each write over a file.
std::vector<std::string> g_disk_events;

std::string masked_name_of(int fd) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    std::string name = n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "?";
    name = name.substr(name.rfind('/') + 1);
    if (const std::size_t at = name.find(".new-"); at != std::string::npos)
        name.replace(at + 5, std::string::npos, "XXXXXX");
    return name;
}

int note_file_sync(int fd) {
    g_disk_events.push_back("file " + masked_name_of(fd));
    return ::fsync(fd);
}

int note_folder_sync(int fd) {
    g_disk_events.push_back("folder " + masked_name_of(fd));
    return ::fsync(fd);
}

void note_step(std::string_view name, rt::ReplacementStep step) {
    if (step == rt::ReplacementStep::Commit) g_disk_events.push_back("commit " + std::string(name));
    if (step == rt::ReplacementStep::WriteInPlace) g_disk_events.push_back("write over " + std::string(name));
}

void watch_the_disk() {
    rt::set_file_sync_call(note_file_sync);
    rt::set_folder_sync_call(note_folder_sync);
    rt::set_replacement_hook(note_step);
}

}  // namespace

TEST(Replacement, EveryNewContentReachesTheDiskBeforeItIsCommittedOrRenamed) {
    // A rename, or a record, that outlasts a power cut must never name a
    // content that did not: every temporary file and journal is synced
    // before the record that names it is made, or before it is renamed.
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    const testing_support::Identity kMember{testing_support::kOrdinaryUser.uid, testing_support::kOrdinaryUser.gid,
                                            {4242}};
    const struct {
        const char* name;
        void (*body)();
        bool colleague;  // the files are another user's, shared through the group
        std::vector<std::string> events;
    } cases[] = {
        {"a trial renamed into place", rewrite_f_with_two_records, false, {"file .f.txt.new-XXXXXX", "folder p"}},
        {"a trial written over in place",
         rewrite_f_with_two_records,
         true,
         {"file .f.txt.new-XXXXXX", "folder p", "file ..dds_vldr_commit.new-XXXXXX", "commit .dds_vldr_commit",
          "folder p", "write over f.txt", "file f.txt", "folder p", "folder p"}},
        // Each journal of a group-writable file takes the group's write only
        // once its rename has lasted (its folder synced), and lasts so.
        {"a set-up's group renamed into place",
         rewrite_a_and_delete_gone_with_f,
         false,
         {"file .a.txt.new-XXXXXX", "file .f.txt.new-XXXXXX", "folder p", "folder p",
          "file ..dds_vldr_commit.new-XXXXXX", "commit .dds_vldr_commit", "folder p", "folder p", "file f.txt",
          "folder p", "file a.txt", "folder p", "folder p"}},
        {"a set-up's group written over in place",
         rewrite_a_and_delete_gone_with_f,
         true,
         {"file .a.txt.new-XXXXXX", "file .f.txt.new-XXXXXX", "folder p", "folder p",
          "file ..dds_vldr_commit.new-XXXXXX", "commit .dds_vldr_commit", "folder p", "write over f.txt", "file f.txt",
          "write over a.txt", "file a.txt", "folder p", "folder p", "folder p", "folder p"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        ::chmod(d.path().c_str(), 0755);
        for (const char* f : {"p/f.txt", "p/a.txt", "p/gone.txt"}) {
            d.write(f, "old\r\n");
            ASSERT_EQ(::chown(d.file(f).c_str(), c.colleague ? 4243 : kMember.uid, c.colleague ? 4242 : kMember.gid), 0);
            ::chmod(d.file(f).c_str(), 0664);
        }
        ASSERT_EQ(::chown(d.file("p").c_str(), 4243, 4242), 0);
        ::chmod(d.file("p").c_str(), 0775);
        const auto r = testing_support::run_captured_in_child(
            [&] {
                testing_support::take_identity(kMember);
                watch_the_disk();
            },
            [&] {
                c.body();
                for (const std::string& e : g_disk_events) rt::console_out().write_record(e);
            },
            {}, d.file("p"));
        EXPECT_EQ(r.status, 0) << r.err;
        std::string expected;
        for (const std::string& e : c.events) expected += e + "\n";
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(d.read("p/f.txt"), kTwoNewRecords);
    }
}

TEST(Replacement, AFolderSyncThatTheFileSystemCannotDoIsPassedOver) {
    // Some file systems answer a folder's sync with EINVAL, a read-only
    // mount with EROFS: the rename or deletion stands, the rewrite ends
    // clean.  Any other failure is a write failure.
    for (const int error : {EINVAL, EROFS, EIO}) {
        SCOPED_TRACE(std::strerror(error));
        TempDir d;
        for (const char* f : {"f.txt", "a.txt", "gone.txt"}) d.write(f, "old\r\n");
        static int s_error;
        s_error = error;
        const auto r = testing_support::run_captured_in_child(
            [] {
                rt::set_folder_sync_call([](int) {
                    errno = s_error;
                    return -1;
                });
            },
            rewrite_a_and_delete_gone_with_f, {}, d.path());
        if (error == EIO) {
            EXPECT_EQ(r.status, rt::kErrWrite);
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(d.read("f.txt"), kTwoNewRecords);
        EXPECT_EQ(d.read("a.txt"), kTwoNewRecords);
        EXPECT_EQ(folder_entries(d.path()), (std::set<std::string>{"a.txt", "f.txt"}));
    }
}
#endif

#if !defined(_WIN32)
TEST(Replacement, AFileThatCannotBeDeletedStopsTheGroupBeforeAnyFileChanges) {
    // The group's files are the user's own; the file to be deleted stands
    // in a folder that does not let the user remove it.
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    const testing_support::Identity kOrdinary = testing_support::kOrdinaryUser;
    const struct {
        const char* name;
        mode_t folder_mode;
        uid_t gone_owner;
        bool own_folder;  // the folder is the user's: its owner may delete any file in it
    } cases[] = {
        {"another user's file in a sticky folder", 01777, 4243, false},
        {"a folder the user may not write", 0555, 65534, false},
        {"another user's file in the user's own sticky folder", 01777, 4243, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        ::chmod(d.path().c_str(), 0755);
        for (const char* f : {"p/f.txt", "p/a.txt", "p/gone.txt"}) d.write(f, "old\r\n");
        for (const char* f : {"p/f.txt", "p/a.txt"}) ASSERT_EQ(::chown(d.file(f).c_str(), kOrdinary.uid, kOrdinary.gid), 0);
        ASSERT_EQ(::chown(d.file("p/gone.txt").c_str(), c.gone_owner, kOrdinary.gid), 0);
        if (c.own_folder) {
            ASSERT_EQ(::chown(d.file("p").c_str(), kOrdinary.uid, kOrdinary.gid), 0);
        }
        ::chmod(d.file("p").c_str(), c.folder_mode);
        const auto r = testing_support::run_captured_in_child(
            [&] { testing_support::take_identity(kOrdinary); }, rewrite_a_and_delete_gone_with_f, {}, d.file("p"));
        ::chmod(d.file("p").c_str(), 0755);
        if (c.own_folder) {
            EXPECT_EQ(r.status, 0) << r.err;
            for (const char* f : {"p/f.txt", "p/a.txt"}) EXPECT_EQ(d.read(f), kTwoNewRecords) << f;
            EXPECT_EQ(folder_entries(d.file("p")), (std::set<std::string>{"a.txt", "f.txt"}));
            continue;
        }
        EXPECT_EQ(r.status, rt::kErrPermission);
        EXPECT_EQ(r.err, "Run-time error 9: permission to access file denied (unit 8, file \"gone.txt\")\n");
        for (const char* f : {"p/f.txt", "p/a.txt", "p/gone.txt"}) EXPECT_EQ(d.read(f), "old\r\n") << f;
        EXPECT_EQ(folder_entries(d.file("p")), (std::set<std::string>{"a.txt", "f.txt", "gone.txt"}));
    }
}
#endif

#if !defined(_WIN32)
TEST(Replacement, ARecordsEntriesAreJudgedAsTheyStandAndItsNamesShownAsText) {
    // Records of the runner's own: a deletion whose name now holds a folder
    // counts as done (a run deletes only files); a name with control
    // characters is shown with them written out; a record without entries
    // is no run's.
    const struct {
        const char* name;
        std::string record;
        std::string out;
    } cases[] = {
        {"a deletion whose name holds a folder", planted_record("delete\ngone.txt\n"),
         " An interrupted run's rewrite is completed: gone.txt (deleted)\n"},
        {"a name with control characters", planted_record("delete\n" + testing_support::carried("../o/\x1b]0;title\x07\rx\xc2\x9b\xff.txt") + "\n"),
         refused_line("../o/^[]0;title^G^Mx\\u009B\\xFF.txt", "is not a file of this project")},
        // DEL, a letter cut short, ESC in two overlong forms, a surrogate
        // and a code point beyond U+10FFFF; then the letters at the edges of
        // those ranges, which stay.
        {"a name with DEL and bytes that are no well-formed UTF-8",
         planted_record("delete\n" +
                        testing_support::carried("../o/\x7f\xc3\xc3\xe0\x80\x9b\xc0\x9b\xed\xa0\x80\xf4\x90\x80\x80"
                                                 "\xc3\xa9\xe0\xa0\x80\xed\x9f\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf.txt") +
                        "\n"),
         refused_line("../o/^?\\xC3\\xC3\\xE0\\x80\\x9B\\xC0\\x9B\\xED\\xA0\\x80\\xF4\\x90\\x80\\x80"
                      "\xc3\xa9\xe0\xa0\x80\xed\x9f\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf.txt",
                      "is not a file of this project")},
        {"a record without entries", planted_record(""), refused_line(".dds_vldr_commit", "names no file")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        d.write("p/f.txt", "old f\r\n");
        d.mkdir("w/gone.txt");
        d.write("w/.dds_vldr_commit", c.record);
        const auto r = run_captured(complete_project_rewrites, {}, d.file("w"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(d.exists("w/.dds_vldr_commit"));
        EXPECT_TRUE(std::filesystem::is_directory(d.file("w/gone.txt")));
        EXPECT_EQ(d.read("p/f.txt"), "old f\r\n");
    }
}

namespace {

// The folders synced, and the record's end, in the order the run makes them.
void note_the_end_too(std::string_view name, rt::ReplacementStep step) {
    if (step == rt::ReplacementStep::EndCommit) g_disk_events.push_back("end " + std::string(name));
}

// The set-up's group (rewrite_big_group) of the project "p" below `root`,
// worked on from "w", killed once committed, at `step` of the file `file`.
void kill_the_group(const std::string& root, rt::ReplacementStep step, const char* file) {
    namespace fs = std::filesystem;
    fs::create_directories(root + "/p");
    fs::create_directories(root + "/w");
    for (const char* f : {"/p/f.txt", "/p/a.txt"}) std::ofstream(root + f, std::ios::binary) << big_content("old");
    std::ofstream(root + "/w/gone.txt", std::ios::binary) << "gone\r\n";
    const int w = testing_support::wait_status_of_cut_run({SIGKILL, step, file}, rewrite_big_group, root + "/w");
    ASSERT_TRUE(WIFSIGNALED(w) && WTERMSIG(w) == SIGKILL) << w;
}

}  // namespace

TEST(Replacement, EveryChangeAKilledRunMadeLastsBeforeItsRecordGoes) {
    // A set-up's group killed once all its files are in place and gone.txt
    // deleted, just before its record goes: the next run makes each of those
    // changes last (the folder that holds a renamed file's name, then the
    // file with its owner and mode; the deletion's folder too) before it
    // removes the record.
    TempDir d;
    kill_the_group(d.path(), rt::ReplacementStep::EndCommit, ".dds_vldr_commit");
    if (HasFatalFailure()) return;
    ASSERT_FALSE(d.exists("w/gone.txt"));
    const auto r = testing_support::run_captured_in_child(
        [] {
            g_disk_events.clear();
            rt::set_file_sync_call(note_file_sync);
            rt::set_folder_sync_call(note_folder_sync);
            rt::set_replacement_hook(note_the_end_too);
        },
        [] {
            complete_project_rewrites();
            for (const std::string& e : g_disk_events) rt::console_out().write_record(e);
        },
        {}, d.file("w"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, " An interrupted run's rewrite is completed: ../p/f.txt, ../p/a.txt, gone.txt (deleted)\n"
                     "folder p\nfile f.txt\nfolder p\nfile a.txt\nfolder w\nend .dds_vldr_commit\nfolder w\n");
    EXPECT_EQ(d.read("p/f.txt"), big_content("new"));
}

namespace {

// An ext4 image on a loop device of its own, mounted at `at`: false where
// that cannot be done here.  `device` is the loop device.
bool mount_image(const std::string& image, const std::string& at, std::string& device) {
    device.clear();
    FILE* out = ::popen(("losetup -f --show " + image + " 2>/dev/null").c_str(), "r");
    if (!out) return false;
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, out) != nullptr;
    if (::pclose(out) != 0 || !read) return false;
    device = std::string(line, std::strcspn(line, "\n"));
    return ::mount(device.c_str(), at.c_str(), "ext4", 0, nullptr) == 0;
}
void free_loop_device(const std::string& device) {
    if (device.empty()) return;
    [[maybe_unused]] const int freed = std::system(("losetup -d " + device + " 2>/dev/null").c_str());
}

// The device number that the system gives for every file, shifted: the
// same file systems, mounted again under other numbers.
rt::platform::FileSystemSeen under_another_device_number(rt::platform::FileSystemSeen seen) {
    return {seen.device + 0x100, seen.file_system};
}

// A set-up's group below `root` killed once committed, f.txt in place,
// a.txt not, and gone.txt not deleted; then its file system comes back
// under another device number (`come_back`), and, where `copied`, the
// folder p is replaced by a copy of itself.  The next run (its process
// first calls `before`) knows the very files by the file system's own
// identity and completes the group; a folder really replaced still stops
// it, and the way its line names keeps the group whole.
void play_a_group_whose_file_system_comes_back(const std::string& root, const std::function<void()>& come_back,
                                               bool copied, const std::function<void()>& before) {
    namespace fs = std::filesystem;
    const auto write = [&](const std::string& rel, const std::string& bytes) {
        fs::create_directories(fs::path(root + "/" + rel).parent_path());
        std::ofstream(root + "/" + rel, std::ios::binary) << bytes;
    };
    kill_the_group(root, rt::ReplacementStep::PutInPlace, "a.txt");
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_EQ(testing_support::read_file(root + "/p/f.txt"), big_content("new"));
    come_back();
    if (copied) {
        fs::rename(root + "/p", root + "/p.aside");
        fs::copy(root + "/p.aside", root + "/p", fs::copy_options::recursive);
    }
    const auto r = testing_support::run_captured_in_child(before, complete_project_rewrites, {}, root + "/w");
    if (!copied) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, " An interrupted run's rewrite is completed: ../p/f.txt, ../p/a.txt, gone.txt (deleted)\n");
        EXPECT_EQ(testing_support::read_file(root + "/p/a.txt"), big_content("new"));
        EXPECT_FALSE(fs::exists(root + "/w/gone.txt"));
        EXPECT_FALSE(fs::exists(root + "/w/.dds_vldr_commit"));
        return;
    }
    EXPECT_EQ(r.status, rt::kErrOpenFailure);
    EXPECT_EQ(r.err, not_the_file_lines("../p/f.txt", "../p/f.txt"));
    EXPECT_TRUE(fs::exists(root + "/w/.dds_vldr_commit"));
    EXPECT_EQ(testing_support::read_file(root + "/p/a.txt"), big_content("old"));
    // The way it names, followed: the old f.txt put back, the record
    // removed.  The group is whole, all old, and stays so.
    write("p/f.txt", big_content("old"));
    fs::remove(root + "/w/.dds_vldr_commit");
    const auto next = testing_support::run_captured_in_child(before, complete_project_rewrites, {}, root + "/w");
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.out, "");
    for (const char* f : {"/p/f.txt", "/p/a.txt"}) EXPECT_EQ(testing_support::read_file(root + f), big_content("old"));
    EXPECT_TRUE(fs::exists(root + "/w/gone.txt"));
}

}  // namespace

TEST(Replacement, ARecordIsCompletedOnceItsFileSystemIsMountedAgainFromAnotherLoopDevice) {
    // As after a restart that finds the disks in another order: the same
    // ext4 file system, mounted again under another device number.
    if (!Mounts::available()) GTEST_SKIP() << "mounts cannot be made here";
    for (const bool copied : {false, true}) {
        SCOPED_TRACE(copied ? "its folder p then replaced by a copy" : "its files as the kill left them");
        TempDir d;
        const std::string image = d.file("disk.img"), root = d.file("m");
        d.mkdir("m");
        std::string device;
        const std::string make = "truncate -s 16M " + image + " && mkfs.ext4 -q -F " + image + " 2>/dev/null";
        if (std::system(make.c_str()) != 0 || !mount_image(image, root, device)) {
            free_loop_device(device);
            GTEST_SKIP() << "mounts cannot be made here";
        }
        Mounts mounts;
        mounts.adopt(root);
        dev_t first = 0, again = 0;
        play_a_group_whose_file_system_comes_back(
            root,
            [&] {
                // Another loop device takes the image before the first is freed.
                struct stat st {};
                ::stat(root.c_str(), &st);
                first = st.st_dev;
                ::umount2(root.c_str(), 0);
                const std::string before = device;
                const bool mounted = mount_image(image, root, device);
                free_loop_device(before);
                ASSERT_TRUE(mounted);
                ::stat(root.c_str(), &st);
                again = st.st_dev;
            },
            copied, [] {});
        EXPECT_NE(first, again);
        ::umount2(root.c_str(), 0);
        free_loop_device(device);
    }
}

TEST(Replacement, ARecordIsCompletedWhereEveryFileIsShownUnderAnotherDeviceNumber) {
    for (const bool copied : {false, true}) {
        SCOPED_TRACE(copied ? "its folder p then replaced by a copy" : "its files as the kill left them");
        TempDir d;
        play_a_group_whose_file_system_comes_back(d.path(), [] {}, copied, [] {
            rt::platform::set_file_system_call(under_another_device_number);
        });
    }
}

TEST(Replacement, WhatARunKilledBeforeItsCommitLeftIsStillItsOwnUnderAnotherDeviceNumber) {
    // The group killed just before its record is renamed into its name: its
    // journals, and the record's new file, carry the mark of the working
    // folder.  Shown under other device numbers, the next run of that
    // working folder still knows them as its own leftovers and removes them.
    TempDir d;
    kill_the_group(d.path(), rt::ReplacementStep::Commit, ".dds_vldr_commit");
    if (HasFatalFailure()) return;
    ASSERT_NE(folder_entries(d.file("p")), without_temporary_files(folder_entries(d.file("p"))));
    ASSERT_NE(folder_entries(d.file("w")), without_temporary_files(folder_entries(d.file("w"))));
    const auto r = testing_support::run_captured_in_child(
        [] { rt::platform::set_file_system_call(under_another_device_number); },
        [] {
            complete_project_rewrites();
            rt::journal::remove_leftover_journals({"../p/f.txt", "../p/a.txt"});
        },
        {}, d.file("w"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(folder_entries(d.file("p")), (std::set<std::string>{"a.txt", "f.txt"}));
    EXPECT_EQ(folder_entries(d.file("w")), std::set<std::string>{"gone.txt"});
}

TEST(Replacement, ARecordOfThePreviousBuildIsCompletedOnTheFilesItsDeviceNumbersName) {
    // The previous build's record ("veldarin commit 4") named file systems
    // by their device numbers: a group that build committed and a kill cut
    // short is completed by this build on the very files.  Made here from a
    // record of this build's, its identities written as that build wrote
    // them.
    TempDir d;
    kill_the_group(d.path(), rt::ReplacementStep::PutInPlace, "a.txt");
    if (HasFatalFailure()) return;
    struct stat st {};
    ASSERT_EQ(::stat(d.path().c_str(), &st), 0);
    const auto hex = [](std::uint64_t v) {
        char b[20];
        std::snprintf(b, sizeof b, "%llx", static_cast<unsigned long long>(v));
        return std::string(b);
    };
    const std::string own = hex(testing_support::file_system_of(d.path(), st.st_dev)) + " ";
    const std::string device = hex(st.st_dev) + " ";
    ASSERT_NE(own, device) << "a file system without an identity of its own";
    std::string text = d.read("w/.dds_vldr_commit");
    text = text.substr(0, text.rfind("end "));
    ASSERT_EQ(text.rfind("veldarin commit 5\n", 0), 0u);
    text.replace(0, 17, "veldarin commit 4");
    for (std::size_t at = 0; (at = text.find("\n" + own, at)) != std::string::npos;) text.replace(++at, own.size(), device);
    std::uint64_t h = 14695981039346656037ULL;
    for (const unsigned char c : text) h = (h ^ c) * 1099511628211ULL;
    d.write("w/.dds_vldr_commit", text + "end " + hex(h) + "\n");
    const auto r = testing_support::run_captured_in_child([] {}, complete_project_rewrites, {}, d.file("w"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, " An interrupted run's rewrite is completed: ../p/f.txt, ../p/a.txt, gone.txt (deleted)\n");
    for (const char* f : {"p/f.txt", "p/a.txt"}) EXPECT_EQ(d.read(f), big_content("new"));
    EXPECT_FALSE(d.exists("w/gone.txt"));
    EXPECT_FALSE(d.exists("w/.dds_vldr_commit"));
}

TEST(Replacement, AFileWhoseNameLeavesNoRoomForATemporaryNameStillHasItsJournal) {
    // A name of 250 bytes: ".<name>.new-XXXXXX" would be longer than a
    // folder takes, so the temporary name is made from the name's first
    // bytes.  Renamed, or written over in place by a colleague and torn in
    // the middle, the file is whole old or whole new after the next run.
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    const std::string name = std::string(246, 'n') + ".par";
    const std::string file = "../p/" + name;
    const testing_support::Identity kMember{testing_support::kOrdinaryUser.uid, testing_support::kOrdinaryUser.gid,
                                            {4242}};
    for (const bool colleague : {false, true}) {
        SCOPED_TRACE(colleague ? "a colleague's rewrite in place, torn" : "the owner's rewrite, renamed");
        TempDir d;
        ::chmod(d.path().c_str(), 0755);
        d.write("p/" + name, big_content("old"));
        d.mkdir("w");
        for (const char* f : {"p", "w"}) {
            ASSERT_EQ(::chown(d.file(f).c_str(), 4243, 4242), 0);
            ::chmod(d.file(f).c_str(), 0775);
        }
        ASSERT_EQ(::chown(d.file("p/" + name).c_str(), colleague ? 4243 : kMember.uid, 4242), 0);
        ::chmod(d.file("p/" + name).c_str(), 0664);
        const auto rewrite = [&] { rewrite_big(file.c_str()); };
        if (colleague) {
            const int w = testing_support::wait_status_of_cut_run({0, rt::ReplacementStep::Record, "no file"}, rewrite,
                                                                  d.file("w"), [&] {
                                                                      testing_support::take_identity(kMember);
                                                                      testing_support::tear_writes({name, 70000});
                                                                  });
            ASSERT_TRUE(WIFSIGNALED(w) && WTERMSIG(w) == SIGKILL) << w;
            const auto r = testing_support::run_captured_in_child(
                [&] { testing_support::take_identity(kMember); },
                [&] {
                    rt::journal::complete_interrupted_rewrites(
                        [&] { return rt::journal::ProjectFiles{{file}, {}, {}, {}}; });
                },
                {}, d.file("w"));
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, " An interrupted run's rewrite is completed: " + file + "\n");
        } else {
            const auto r = testing_support::run_captured_in_child([&] { testing_support::take_identity(kMember); },
                                                                  rewrite, {}, d.file("w"));
            EXPECT_EQ(r.status, 0) << r.err;
        }
        EXPECT_TRUE(d.read("p/" + name) == big_content("new"));
        EXPECT_EQ(folder_entries(d.file("p")), std::set<std::string>{name});
        EXPECT_EQ(folder_entries(d.file("w")), std::set<std::string>{});
    }
}

TEST(Replacement, AFullDiskAtTheRecordStopsTheGroupBeforeAnyFileChanges) {
    // The working folder, on a file system with no inode left for the
    // record: the set-up's group stops (error 30) and every file is old.
    if (!Mounts::available()) GTEST_SKIP() << "mounts cannot be made here";
    TempDir d;
    for (const char* f : {"p/f.txt", "p/a.txt"}) d.write(f, big_content("old"));
    d.mkdir("w");
    Mounts mounts;
    ASSERT_TRUE(mounts.tmpfs(d.file("w"), "nr_inodes=2"));  // the folder and gone.txt
    d.write("w/gone.txt", "gone\r\n");
    const auto r = run_captured(rewrite_big_group, {}, d.file("w"));
    EXPECT_EQ(r.status, rt::kErrOpenFailure);
    EXPECT_EQ(r.err, "Run-time error 30: open failure (unit 9, file \".dds_vldr_commit\")\n");
    EXPECT_TRUE(d.read("p/f.txt") == big_content("old"));
    EXPECT_TRUE(d.read("p/a.txt") == big_content("old"));
    EXPECT_TRUE(d.exists("w/gone.txt"));
    EXPECT_EQ(without_temporary_files(folder_entries(d.file("p"))), (std::set<std::string>{"f.txt", "a.txt"}));
}
#endif

#if !defined(_WIN32)
namespace {

// Kills the run just after a rename into `g_kill_after_rename_to`.
std::string g_kill_after_rename_to;
void kill_after_the_rename(const rt::platform::FileChangeNote& note) {
    if (note.change == rt::platform::FileChange::Rename && note.to == g_kill_after_rename_to) ::raise(SIGKILL);
}

}  // namespace

TEST(Replacement, ARenamedFileTakesItsOwnerAndModeEvenWhereAKillCameJustAfterItsRename) {
    // Root's set-up over another user's group-writable files: a journal is
    // root's alone until it stands in the file's place, and only then takes
    // the file's owner and mode.  Killed just after the rename of f.txt, the
    // next run gives them.
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    TempDir d;
    ::chmod(d.path().c_str(), 0755);
    for (const char* f : {"p/f.txt", "p/a.txt"}) {
        d.write(f, "old\r\n");
        ASSERT_EQ(::chown(d.file(f).c_str(), 4243, 4242), 0);
        ::chmod(d.file(f).c_str(), 0664);
    }
    d.write("w/gone.txt", "gone\r\n");
    g_kill_after_rename_to = "f.txt";
    const int w = testing_support::wait_status_of_cut_run({0, rt::ReplacementStep::Record, "no file"}, [] {
        rt::hold_replacements(true);
        rt::open_replacement(9, "../p/a.txt", rt::OpenStatus::Old);
        write_records(9, {"new 1", "new 2"});
        rt::close_unit(9, rt::CloseStatus::Replace);
        rt::hold_replacements(false);
        rt::open_replacement(9, "../p/f.txt", rt::OpenStatus::Old);
        write_records(9, {"new 1", "new 2"});
        rt::close_unit(9, rt::CloseStatus::Replace);
    }, d.file("w"), [] { rt::platform::set_file_change_call(kill_after_the_rename); });
    ASSERT_TRUE(WIFSIGNALED(w) && WTERMSIG(w) == SIGKILL) << w;
    struct stat st {};
    ASSERT_EQ(::stat(d.file("p/f.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << "root's until it stands in place";
    EXPECT_EQ(st.st_mode & 022, 0u);
    const auto r = run_captured(complete_project_rewrites, {}, d.file("w"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, " An interrupted run's rewrite is completed: ../p/f.txt, ../p/a.txt\n");
    for (const char* f : {"p/f.txt", "p/a.txt"}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(d.read(f), kTwoNewRecords);
        ASSERT_EQ(::stat(d.file(f).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 4243u);
        EXPECT_EQ(st.st_gid, 4242u);
        EXPECT_EQ(st.st_mode & 07777, 0664u);
    }
}
#endif

TEST(Replacement, ALongNamesTemporaryNameIsCutBeforeALetterNeverWithinIt) {
    // A name too long for ".<name>.new-<mark>-XXXXXX" (a mark of 16 digits)
    // stands in its temporary name by its first 226 bytes at most, cut before
    // the first byte of a letter: the cut name is still UTF-8 (which Windows'
    // wide names need), the whole name fits the 255 bytes a folder takes, and
    // the temporary names of the file are known as its own, of this working
    // folder's mark, and so are the previous builds' names (no mark, the name
    // cut at 243 bytes), which are no leftover of any run.
    const std::string e = "\xC3\xA9", euro = "\xE2\x82\xAC", clef = "\xF0\x9D\x84\x9E";
    const struct {
        const char* name;
        std::string file;
        std::size_t base;  // bytes of the name that its temporary name keeps
        std::size_t unmarked;  // and that the previous builds' kept
    } cases[] = {
        {"letters of one byte", std::string(246, 'n') + ".par", 226, 243},
        {"a letter of two bytes across the cut", std::string(225, 'n') + e + e + std::string(13, 'n') + e + e, 225,
         242},
        {"a letter of three bytes across the cut", std::string(224, 'n') + euro + std::string(14, 'n') + euro + euro,
         224, 241},
        {"a letter of four bytes across the cut", std::string(223, 'n') + clef + std::string(13, 'n') + clef + clef,
         223, 240},
        {"a letter of three bytes that ends at the cut",
         std::string(223, 'n') + euro + std::string(14, 'n') + euro + "x.par", 226, 243},
        {"a name that fits", std::string(223, 'n') + euro, 226, 226},
    };
    const rt::platform::FileIdentity here{0x801, 0x1234}, there{0x801, 0x1235};
    const std::string mark = rt::platform::temp_mark_of(here);
    // ".<the first `bytes` bytes of `file`>.new-<mark>-Ab12Yz", or without
    // a mark.
    const auto temp_of = [](const std::string& file, std::size_t bytes, const std::string& mark) {
        std::string temp(1, '.');
        temp.append(file, 0, bytes).append(".new-").append(mark.empty() ? "" : mark + "-").append("Ab12Yz");
        return temp;
    };
    EXPECT_EQ(mark.size(), 16u);
    EXPECT_NE(mark, rt::platform::temp_mark_of(there));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rt::platform::temp_base_of(c.file), c.file.substr(0, c.base));
        const std::string made = rt::platform::temp_name_of(c.file, here);
        EXPECT_EQ(made, temp_of(c.file, c.base, mark).replace(made.size() - 6, 6, "XXXXXX"));
        EXPECT_LE(made.size(), 255u);
        EXPECT_TRUE(rt::platform::is_temp_name_of(temp_of(c.file, c.base, mark), c.file));
        EXPECT_TRUE(rt::platform::is_leftover_of(temp_of(c.file, c.base, mark), c.file, here));
        EXPECT_FALSE(rt::platform::is_leftover_of(temp_of(c.file, c.base, mark), c.file, there));
        // Where the working folder's identity is unknown, nothing is a leftover.
        const std::string unknown = rt::platform::temp_mark_of({});
        EXPECT_FALSE(rt::platform::is_leftover_of(temp_of(c.file, c.base, unknown), c.file, {}));
        EXPECT_TRUE(rt::platform::is_temp_name_of(temp_of(c.file, c.unmarked, ""), c.file));
        EXPECT_FALSE(rt::platform::is_leftover_of(temp_of(c.file, c.unmarked, ""), c.file, here));
        if (c.base < c.file.size()) {
            EXPECT_FALSE(rt::platform::is_temp_name_of(temp_of(c.file, c.base + 1, mark), c.file));
            EXPECT_FALSE(rt::platform::is_temp_name_of(temp_of(c.file, c.unmarked + 1, ""), c.file));
        }
    }
}
