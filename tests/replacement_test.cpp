// Rewriting a file through a temporary file that replaces it only once it is
// complete.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "runtime/stops.h"
#include "runtime/units.h"
#include "test_support.h"

using testing_support::FileSizeLimit;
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

TEST(Replacement, AFileOrAFolderThatMayNotBeWrittenIsRefused) {
    TempDir d;
    d.write("f.txt", "old\r\n");
    ::chmod(d.file("f.txt").c_str(), 0444);
    auto r = testing_support::run_captured_as_ordinary_user(
        [&] { rt::open_replacement(9, "f.txt", rt::OpenStatus::Old); }, {}, d.path(), d.path());
    EXPECT_EQ(r.status, rt::kErrPermission) << r.err;
    EXPECT_EQ(d.read("f.txt"), "old\r\n");

    // A folder where no temporary file can be created refuses the rewrite too.
    d.write("locked/g.txt", "old\r\n");
    ::chmod(d.file("locked").c_str(), 0555);
    r = testing_support::run_captured_as_ordinary_user(
        [&] { rt::open_replacement(9, "g.txt", rt::OpenStatus::Old); }, {}, d.file("locked"), d.path());
    EXPECT_EQ(r.status, rt::kErrPermission) << r.err;
    EXPECT_EQ(folder_entries(d.file("locked")), std::set<std::string>{"g.txt"});
    ::chmod(d.file("locked").c_str(), 0755);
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
