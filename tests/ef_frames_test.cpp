/*
 * Tests the frame and time-stamp records: INITFRAMERECORD, INITTIMESTAMP, PARSETIMESTAMP and
 * PARSEFRAMELINE. Each stamp starts from marked_stamp, with 99 in every field, so an expected
 * Stamp shows which fields a parse set and which it never reached (M). Parses that must end the
 * run go through run_captured and are judged by exit status alone.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "ef/ef_frames.h"
#include "runtime/units.h"
#include "test_support.h"

using testing_support::run_captured;

namespace {

using Stamp = std::array<int, 7>;  // year, month, day, hour, minute, second, fraction

// Flattens a stamp so that gtest compares and prints all seven fields in one check.
Stamp fields(const TimeStamp& t) { return {t.year, t.month, t.day, t.hour, t.minute, t.second, t.fraction}; }

// A time stamp whose every field shows whether a parse reached it.
TimeStamp marked_stamp() { return TimeStamp{99, 99, 99, 99, 99, 99, 99}; }

// The value marked_stamp puts in every field.
constexpr int M = 99;  // a field the parse did not reach

}  // namespace

// INITFRAMERECORD zeroes the stamp and the spare numbers and blanks spareText to five blanks, but
// leaves frameNumber and stepNumber as they were.
TEST(FrameRecords, Initialisers) {
    FrameRecord f;
    f.timeStamp = marked_stamp();
    f.frameNumber = 7;
    f.stepNumber = 8;
    f.spareInt1 = f.spareInt2 = 3;
    f.spareText = "abcde";
    INITFRAMERECORD(f);
    EXPECT_EQ(fields(f.timeStamp), (Stamp{0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(f.frameNumber, 7);
    EXPECT_EQ(f.stepNumber, 8);
    EXPECT_EQ(f.spareInt1, 0);
    EXPECT_EQ(f.spareInt2, 0);
    EXPECT_EQ(f.spareText.view(), "     ");

    TimeStamp t = marked_stamp();
    INITTIMESTAMP(t);
    EXPECT_EQ(fields(t), (Stamp{0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(TIMESPANHOURS(t, marked_stamp()), 0);
    EXPECT_EQ(TIMESPANHOURS(t, t), 0);
}

// The date "y/m/d", a blank, then "h:m:s.f"; blanks and tabs around any part are allowed and no
// field is range-checked. Every field up to the hour is stored only once the separator after it is
// found, so "2003/03/01" stores year and month and returns 0, and "12" returns 0. Minute, second
// and fraction are optional. The fraction is the integer after the dot, unscaled: ".5" stores 5,
// ".500" stores 500.
TEST(TimeStamps, AcceptedAndRefusedForms) {
    struct Case {
        std::string_view text;
        int result;
        Stamp stored;
    } cases[] = {
        {"2003/03/01 01:00:00.000", 1, {2003, 3, 1, 1, 0, 0, 0}},
        {"12:30:15.250", 1, {M, M, M, 12, 30, 15, 250}},
        {"12:30:15", 1, {M, M, M, 12, 30, 15, M}},
        {"12:30", 1, {M, M, M, 12, 30, M, M}},
        {"12:", 1, {M, M, M, 12, M, M, M}},
        {"5:6:5.5", 1, {M, M, M, 5, 6, 5, 5}},
        {"5:6:5.500", 1, {M, M, M, 5, 6, 5, 500}},
        {"2003/ 03/ 01 01:00:00.000", 1, {2003, 3, 1, 1, 0, 0, 0}},
        {"  2003 / 3 / 1     1 : 2 : 3 . 4  ", 1, {2003, 3, 1, 1, 2, 3, 4}},
        {"\t2003/3/1\t1:2:3", 1, {2003, 3, 1, 1, 2, 3, M}},
        {"-5/0/40 25:61", 1, {-5, 0, 40, 25, 61, M, M}},  // no calendar check
        // A separator of the form is missing: the fields before it stand.
        {"2003/03/01", 0, {2003, 3, M, M, M, M, M}},
        {"2003/03/01 01", 0, {2003, 3, 1, M, M, M, M}},
        {"2003/03", 0, {2003, M, M, M, M, M, M}},
        {"12", 0, {M, M, M, M, M, M, M}},
        {"", 0, {M, M, M, M, M, M, M}},
    };
    for (const auto& c : cases) {
        TimeStamp t = marked_stamp();
        EXPECT_EQ(PARSETIMESTAMP(t, c.text), c.result) << c.text;
        EXPECT_EQ(fields(t), c.stored) << c.text;
    }
}

// An empty field, or a dot with nothing after it, ends the run with the end-of-file status;
// letters in a field end it with the syntax status.
TEST(TimeStamps, PartThatIsNoIntegerEndsTheRun) {
    struct Case {
        std::string_view text;
        int status;
    } cases[] = {
        {":30", rt::kErrEndOfFile},  // an empty hour holds no value
        {"2003//01 1:00", rt::kErrEndOfFile},
        {"ab:30", rt::kErrSyntax},
        {"12:3x", rt::kErrSyntax},
        {"12:30:5.", rt::kErrEndOfFile},
    };
    for (const auto& c : cases) {
        TimeStamp t;
        const auto r = run_captured([&] { PARSETIMESTAMP(t, c.text); });
        EXPECT_EQ(r.status, c.status) << c.text << "\n" << r.err;
    }
}

// The value holds frame number, step number, then the stamp as one word; quotes let that word hold
// the blank between date and time. Unquoted, "2003/03/01" alone is the word, so year and month are
// stored and the line is refused (-1) for lack of the blank after the day. Numbers read before a
// refusal stay stored ("5" sets the frame only), and the spare fields are never touched.
TEST(FrameLines, PartsOfTheLine) {
    struct Case {
        std::string_view value;
        int result;
        int frame, step;
        Stamp stored;
    } cases[] = {
        {"3 3 \"2003/03/01 01:00:00.000\"", 1, 3, 3, {2003, 3, 1, 1, 0, 0, 0}},
        {"\t4\t  12   \"12:30\"  more words", 1, 4, 12, {M, M, M, 12, 30, M, M}},
        {"5 6 23:59:58.9", 1, 5, 6, {M, M, M, 23, 59, 58, 9}},
        // Unquoted, the date alone is the third word: refused after year and month.
        {"3 3 2003/03/01 01:00:00.000", -1, 3, 3, {2003, 3, M, M, M, M, M}},
        {"1 2 12", -1, 1, 2, {M, M, M, M, M, M, M}},
        {"5 6", -1, 5, 6, {M, M, M, M, M, M, M}},
        {"5", -1, 5, 8, {M, M, M, M, M, M, M}},
        {"  \t ", -1, 7, 8, {M, M, M, M, M, M, M}},
    };
    for (const auto& c : cases) {
        FrameRecord f;
        f.frameNumber = 7;
        f.stepNumber = 8;
        f.timeStamp = marked_stamp();
        f.spareInt1 = 1;
        f.spareText = "keep";
        EXPECT_EQ(PARSEFRAMELINE(f, ":frame", 6, c.value), c.result) << c.value;
        EXPECT_EQ(f.frameNumber, c.frame) << c.value;
        EXPECT_EQ(f.stepNumber, c.step) << c.value;
        EXPECT_EQ(fields(f.timeStamp), c.stored) << c.value;
        EXPECT_EQ(f.spareInt1, 1);
        EXPECT_EQ(f.spareText.trimmed(), "keep");
    }
}

// Only ":frame" is taken, compared over keyLen characters and case-sensitively: ":frameX" with 6
// matches, ":frames" with 7, ":Frame" and keyLen 0 do not. Any other keyword returns 0 and changes
// nothing.
TEST(FrameLines, OnlyTheFrameKeyword) {
    struct Case {
        std::string_view keyword;
        int keyLen;
        int result;
    } cases[] = {
        {":frame", 6, 1},   {":frame   ", 9, 1}, {":frameX", 6, 1}, {":Frame", 6, 0},
        {":frames", 7, 0},  {":fram", 5, 0},     {":frame", 0, 0},  {":endheader", 10, 0},
    };
    for (const auto& c : cases) {
        FrameRecord f;
        f.frameNumber = 7;
        f.timeStamp = marked_stamp();
        EXPECT_EQ(PARSEFRAMELINE(f, c.keyword, c.keyLen, "1 2 \"3:4\""), c.result) << c.keyword << " " << c.keyLen;
        EXPECT_EQ(f.frameNumber, c.result == 1 ? 1 : 7) << c.keyword;
        EXPECT_EQ(f.timeStamp.hour, c.result == 1 ? 3 : M) << c.keyword;
    }
}

// The second line stops after the minutes, so second 30 and fraction 5 from the first line remain.
TEST(FrameLines, ParsedAgainKeepsWhatTheNewLineDoesNotReach) {
    FrameRecord f;
    INITFRAMERECORD(f);
    ASSERT_EQ(PARSEFRAMELINE(f, ":frame", 6, "1 1 \"2003/03/01 01:00:30.5\""), 1);
    ASSERT_EQ(PARSEFRAMELINE(f, ":frame", 6, "2 2 \"2003/03/01 02:15\""), 1);
    EXPECT_EQ(fields(f.timeStamp), (Stamp{2003, 3, 1, 2, 15, 30, 5}));
    EXPECT_EQ(f.frameNumber, 2);
}

// Frame and step must be integers: "3.5" ends the run with the syntax status just as a word does.
TEST(FrameLines, NumberThatIsNoIntegerEndsTheRun) {
    for (std::string_view value : {"3.5 1 \"1:00\"", "x 1 \"1:00\"", "1 two \"1:00\""}) {
        FrameRecord f;
        const auto r = run_captured([&] { PARSEFRAMELINE(f, ":frame", 6, value); });
        EXPECT_EQ(r.status, rt::kErrSyntax) << value << "\n" << r.err;
    }
}
