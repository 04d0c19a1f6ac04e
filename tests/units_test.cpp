/*
 * Exercises the runtime's numbered file units and run endings inside run_captured. Each test
 * writes files into a TempDir and runs its body with that folder as the working folder. It then
 * checks the captured status, console text and the files left behind. A run-time error in a body
 * ends the captured run, so its number reappears as the run's status.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "runtime/layout.h"
#include "runtime/stops.h"
#include "runtime/units.h"
#include "test_support.h"

using testing_support::FileSizeLimit;
using testing_support::read_file;
using testing_support::run_captured;
using testing_support::TempDir;

namespace {

// Reads until read_record gives anything but 0, so an error ends the list just as the end of the
// file does; each view is copied before the next read.
std::vector<std::string> read_all_records(int number) {
    std::vector<std::string> recs;
    std::string_view r;
    while (rt::unit(number).read_record(r) == 0) recs.emplace_back(r);
    return recs;
}

}  // namespace

TEST(Units, RecordsEndAtLineFeedAndDropOneCarriageReturn) {
    TempDir d;
    // These bytes give five records: one CR before each LF is dropped, the empty line is an empty
    // record, only one of the two CRs after "three" goes, and "last" counts without a line end.
    d.write("f.txt", "one\r\ntwo\n\nthree\r\r\nlast");
    auto r = run_captured(
        [&] {
            rt::open_file(20, "f.txt", rt::OpenStatus::Old, rt::kSmallFileLimit);
            auto recs = read_all_records(20);
            EXPECT_EQ(recs, (std::vector<std::string>{"one", "two", "", "three\r", "last"}));
            EXPECT_TRUE(rt::at_end_of_file(20));
            std::string_view x;
            // A further read at the end keeps returning the end status.
            EXPECT_EQ(rt::unit(20).read_record(x), rt::kStatusEnd);  // again at the end
        },
        {}, d.path());
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(Units, StepBackRewindAndEndTest) {
    TempDir d;
    d.write("f.txt", "a\nb\nc\n");
    auto r = run_captured(
        [&] {
            rt::open_file(20, "f.txt", rt::OpenStatus::Old, rt::kSmallFileLimit);
            std::string_view x;
            ASSERT_EQ(rt::unit(20).read_record(x), 0);
            ASSERT_EQ(rt::unit(20).read_record(x), 0);
            EXPECT_EQ(x, "b");
            rt::step_back(20);
            ASSERT_EQ(rt::unit(20).read_record(x), 0);
            EXPECT_EQ(x, "b");
            ASSERT_EQ(rt::unit(20).read_record(x), 0);
            EXPECT_TRUE(rt::at_end_of_file(20));
            EXPECT_EQ(rt::unit(20).read_record(x), rt::kStatusEnd);
            rt::step_back(20);  // back over the end of the file
            rt::step_back(20);  // and over the last record
            ASSERT_EQ(rt::unit(20).read_record(x), 0);
            EXPECT_EQ(x, "c");
            rt::rewind_unit(20);
            ASSERT_EQ(rt::unit(20).read_record(x), 0);
            EXPECT_EQ(x, "a");
        },
        {}, d.path());
    EXPECT_EQ(r.status, 0) << r.err;
}

// After two reads the write replaces everything past them, so "old3" and "old4" go. The kept
// records keep their LF, the new one ends with CR LF, and close_unit puts it on disk.
TEST(Units, WritingTruncatesAfterThePositionAndEndsRecordsWithCrLf) {
    TempDir d;
    d.write("f.txt", "keep1\nkeep2\nold3\nold4\n");
    auto r = run_captured(
        [&] {
            rt::open_file(9, "f.txt", rt::OpenStatus::Old, rt::kSmallFileLimit);
            std::string_view x;
            ASSERT_EQ(rt::unit(9).read_record(x), 0);
            ASSERT_EQ(rt::unit(9).read_record(x), 0);
            EXPECT_EQ(rt::unit(9).write_record("new"), 0);
            rt::close_unit(9);
        },
        {}, d.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(d.read("f.txt"), "keep1\nkeep2\nnew\r\n");
}

#if !defined(_WIN32)  // a named pipe
TEST(Units, AReadFailureIsNotTakenForTheEndOfTheFile) {
    // A loop that reads up to the end of a file meets the failure instead of
    // ending as if the file were complete.  A pipe cannot be read at an
    // offset, so every read of it fails.
    TempDir d;
    ASSERT_EQ(::mkfifo(d.file("pipe").c_str(), 0600), 0);
    auto r = run_captured(
        [&] {
            rt::open_file(50, "pipe", rt::OpenStatus::Old, rt::kSmallFileLimit);
            rt::Text<72> line;
            while (!rt::at_end_of_file(50)) rt::read_line(rt::unit(50), line);
        },
        {}, d.path());
    // A read failure ends the run with error 61, not with the end of the file.
    EXPECT_EQ(r.status, rt::kErrRead);
    EXPECT_EQ(r.err, "Run-time error 61: read failure (unit 50, file \"pipe\")\n");
}
#endif

TEST(Units, OpenStatusesAndErrorNumbers) {
    TempDir d;
    d.mkdir("folder");
    d.write("there.txt", "x\n");
    auto r = run_captured(
        [&] {
            EXPECT_EQ(rt::open_status(9, "missing.txt", rt::OpenStatus::Old, rt::kSmallFileLimit), rt::kErrNotFound);
            // A path through a missing folder, or a folder given as a file under either status,
            // fails to open rather than being not found.
            EXPECT_EQ(rt::open_status(9, "nofolder\\x.txt", rt::OpenStatus::Unknown, rt::kSmallFileLimit), rt::kErrOpenFailure);
            EXPECT_EQ(rt::open_status(9, "folder", rt::OpenStatus::Unknown, rt::kSmallFileLimit), rt::kErrOpenFailure);
            EXPECT_EQ(rt::open_status(9, "folder", rt::OpenStatus::Old, rt::kSmallFileLimit), rt::kErrOpenFailure);
            EXPECT_FALSE(rt::file_exists("folder"));
            // Trailing blanks of a name are ignored.
            EXPECT_TRUE(rt::file_exists("there.txt   "));
            // "unknown" creates an empty file, at its end at once.
            EXPECT_EQ(rt::open_status(9, "new.txt", rt::OpenStatus::Unknown, rt::kSmallFileLimit), 0);
            EXPECT_TRUE(rt::at_end_of_file(9));
            // A backslash is a folder separator.
            EXPECT_EQ(rt::open_status(10, "..\\" + std::string(d.path().substr(d.path().rfind('/') + 1)) +
                                              "\\there.txt",
                                      rt::OpenStatus::Old, rt::kSmallFileLimit),
                      0);
            // Opening a connected unit closes its file first.
            EXPECT_EQ(rt::open_status(10, "new.txt", rt::OpenStatus::Old, rt::kSmallFileLimit), 0);
            rt::close_unit(9, rt::CloseStatus::Delete);
        },
        {}, d.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(d.exists("new.txt"));
}

TEST(Units, RunTimeErrorStopReportsAndExitsWithTheNumber) {
    TempDir d;
    auto r = run_captured([&] { rt::open_file(9, "variables_in.txt", rt::OpenStatus::Old, rt::kSmallFileLimit); }, {}, d.path());
    // A run-time error stop exits with the error's own number, here 29.
    EXPECT_EQ(r.status, 29);
    EXPECT_EQ(r.err, "Run-time error 29: file not found (unit 9, file \"variables_in.txt\")\n");

    // End of file on a plain read statement is error 24.
    d.write("empty.txt", "");
    r = run_captured(
        [&] {
            rt::open_file(9, "empty.txt", rt::OpenStatus::Old, rt::kSmallFileLimit);
            std::string_view x;
            // check_status turns the end status of a plain read into error 24 and ends the run.
            rt::check_status(rt::unit(9).read_record(x), rt::unit(9));
        },
        {}, d.path());
    EXPECT_EQ(r.status, 24);
}

#if !defined(_WIN32)  // file modes and an ordinary user
TEST(Units, WriteRefusedOnReadOnlyFileIsError9) {
    TempDir d;
    d.write("ro.txt", "x\n");
    ::chmod(d.file("ro.txt").c_str(), 0444);
    // The folder's owner is the ordinary user the child runs as, so the 0444 mode binds even when
    // the tests run as the superuser.
    auto r = testing_support::run_captured_as_ordinary_user(
        [&] {
            rt::open_file(9, "ro.txt", rt::OpenStatus::Old, rt::kSmallFileLimit);
            rt::check_status(rt::unit(9).write_record("y"), rt::unit(9));
        },
        {}, d.path(), d.path());
    EXPECT_EQ(r.status, 9) << r.err;
    EXPECT_EQ(d.read("ro.txt"), "x\n");

    // A file that will be written is refused at the open, whether it exists
    // or its folder refuses to create it; one that is only read still opens.
    d.mkdir("locked");
    ::chmod(d.file("locked").c_str(), 0555);
    r = testing_support::run_captured_as_ordinary_user(
        [] {
            std::ostream& out = *rt::io().out;
            // The three opens for writing are each refused with 9: an existing read-only file
            // under either status, and a file that the 0555 folder cannot create. A refusal leaves
            // the unit unconnected (0), while an open for reading succeeds and reads "x".
            out << rt::open_status(9, "ro.txt", rt::OpenStatus::Old, rt::kSmallFileLimit, rt::OpenFor::Writing) << ' '
                << rt::open_status(9, "ro.txt", rt::OpenStatus::Unknown, rt::kSmallFileLimit, rt::OpenFor::Writing) << ' '
                << rt::open_status(9, "locked/new.txt", rt::OpenStatus::Unknown, rt::kSmallFileLimit, rt::OpenFor::Writing) << ' '
                << rt::is_connected(9) << ' ' << rt::open_status(9, "ro.txt", rt::OpenStatus::Unknown, rt::kSmallFileLimit);
            std::string_view rec;
            if (rt::unit(9).read_record(rec) == 0) out << " read " << rec;
            // open_file, unlike open_status, turns the refusal into a run-time error stop with
            // status 9.
            rt::open_file(9, "ro.txt", rt::OpenStatus::Old, rt::kSmallFileLimit, rt::OpenFor::Writing);
        },
        {}, d.path(), d.path());
    EXPECT_EQ(r.out, "9 9 9 0 0 read x");
    EXPECT_EQ(r.status, 9);
    EXPECT_EQ(r.err, "Run-time error 9: permission to access file denied (unit 9, file \"ro.txt\")\n");
    EXPECT_EQ(d.read("ro.txt"), "x\n");
    EXPECT_FALSE(d.exists("locked/new.txt"));
}
#endif

// A stop writes its message to standard error, exits with 0 and still flushes records waiting in
// open units.
TEST(Stops, StopWithMessageFlushesUnitsAndExitsZero) {
    TempDir d;
    auto r = run_captured(
        [&] {
            rt::open_file(51, "diag.txt", rt::OpenStatus::Unknown, rt::kSmallFileLimit);
            rt::unit(51).write_record("line");
            rt::stop_with_message("Connector aborted");
        },
        {}, d.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Connector aborted\n");
    EXPECT_EQ(d.read("diag.txt"), "line\r\n");
}

TEST(Stops, OutputThatCannotBeWrittenWhenTheRunEndsIsARunTimeError) {
    // The records wait in the unit's buffer until the run's end; a full disk
    // then must not pass for success.
    struct Case {
        const char* name;
        std::function<void()> ending;
        int status;
        std::string err;
    };
    const std::string report = "Run-time error 60: write failure (unit 51, file \"diag.txt\")\n";
    // When a run-time error stops the run, its status and report stand alone, and the failed flush
    // adds no write failure report.
    const Case cases[] = {
        {"end of the run", [] {}, rt::kErrWrite, report},
        {"stop with message", [] { rt::stop_with_message("Connector aborted"); }, rt::kErrWrite,
         "Connector aborted\n" + report},
        {"run-time error stop", [] { rt::open_file(9, "missing.txt", rt::OpenStatus::Old, rt::kSmallFileLimit); }, rt::kErrNotFound,
         "Run-time error 29: file not found (unit 9, file \"missing.txt\")\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        testing_support::RunResult r;
        {
            // The limit lives only in this block, so it is lifted before the checks and before d
            // removes its folder.
            FileSizeLimit limit(1024);
            r = run_captured(
                [&] {
                    rt::open_file(51, "diag.txt", rt::OpenStatus::Unknown, rt::kSmallFileLimit);
                    // The 2000-byte record passes the 1024-byte limit yet returns 0, because it
                    // waits in the buffer; the failure appears only when the run ends.
                    ASSERT_EQ(rt::unit(51).write_record(std::string(2000, 'x')), 0);
                    c.ending();
                },
                {}, d.path());
        }
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(Stops, PauseGoesOnAtAnyAnswerAndAtEndOfInput) {
    for (std::string_view input : {"\n", "yes\n", ""}) {
        auto r = run_captured(
            [] {
                // The prompt is followed by a line end; the answer is not echoed, and empty input
                // also goes on.
                rt::pause_prompt("  hit enter to continue");
                rt::console_out().write_record("after");
            },
            input);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "  hit enter to continue\nafter\n");
    }
}

TEST(Stops, NoExceptionLeavesTheRun) {
    // An exception thrown from the body becomes a non-zero status and an "out of memory" report
    // instead of leaving run_captured.
    auto r = run_captured([] { throw std::bad_alloc(); });
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("out of memory"), std::string::npos);
}

TEST(Units, LargeFilesReadThroughTheWindowRecordForRecord) {
    // Records of many lengths, one longer than the window of the file held
    // in memory, CR LF and LF endings, and no line end after the last.
    std::vector<std::string> expected;
    std::string bytes;
    for (int i = 0; i < 60000; ++i) {
        // Lengths run from 0 to 300 and letters cycle: record 0 is empty and ends with CR LF,
        // while record 1 is 93 'b's (7919 % 301) ending with LF. Record 30000 is 9 MiB.
        std::string r(static_cast<std::size_t>((i * 7919) % 301), static_cast<char>('a' + i % 26));
        if (i == 30000) r.assign(std::size_t{9} << 20, 'L');
        expected.push_back(r);
        bytes += r;
        bytes += (i % 3 == 0) ? "\r\n" : "\n";
    }
    bytes += "tail";
    expected.push_back("tail");
    TempDir d;
    d.write("big.txt", bytes);
    auto r = run_captured(
        [&] {
            rt::open_file(20, "big.txt", rt::OpenStatus::Old, rt::ReadLimit{std::uint64_t{1} << 40, std::uint64_t{1} << 40});
            std::size_t i = 0;
            std::string_view rec;
            while (rt::unit(20).read_record(rec) == 0) {
                ASSERT_LT(i, expected.size());
                ASSERT_EQ(rec, expected[i]) << "record " << i;
                // Every 997th record is stepped back over and read again.
                if (i % 997 == 0) {  // the record just read, again
                    rt::step_back(20);
                    ASSERT_EQ(rt::unit(20).read_record(rec), 0);
                    ASSERT_EQ(rec, expected[i]) << "record " << i << " read again";
                }
                ++i;
            }
            EXPECT_EQ(i, expected.size());
            // Back over the end, then over two records, one of them across
            // the start of the window.
            rt::step_back(20);
            rt::step_back(20);
            rt::step_back(20);
            ASSERT_EQ(rt::unit(20).read_record(rec), 0);
            // The three step-backs pass the end, "tail" and record 59999, so the next read gives
            // record 59999, which is expected[size - 2] since 60001 records are expected.
            EXPECT_EQ(rec, expected[expected.size() - 2]);
        },
        {}, d.path());
    EXPECT_EQ(r.status, 0) << r.err;
}
