/*
 * Tests the line-parsing helpers that header readers rely on. SPLITLINE splits a line into its
 * first word and the rest, and COUNTWORDS counts runs of non-blanks. DETAB, DESLASH and
 * TOLOWERCASE rewrite a string in place and report whether anything changed, ISNUMBER judges
 * characters only, EXTRACTFILENAMEROOT keeps the last path word, and JDATE and GDATE convert
 * between calendar dates and day numbers. Most tests walk a table of cases and check both the
 * return value and the fixed-length rt::Text results, which are blank-padded and so usually
 * compared after trimming.
 */
#include <gtest/gtest.h>

#include <string>

#include "ef/ef_parse_utilities.h"
#include "runtime/text.h"

using rt::Text;

TEST(SplitLine, FirstWordAndRest) {
    // Each case gives the line, the expected return (0 for a blank line, 1 when there is only a
    // first word, 2 when a rest follows) and both results after trimming.
    struct Case {
        std::string line;
        int result;
        std::string_view first, rest;  // as the line leaves them (trailing blanks ignored)
    } cases[] = {
        {":xcount   120", 2, ":xcount", "120"},
        {":xcount\t120", 2, ":xcount", "120"},
        {"\t :xcount \t 120  7", 2, ":xcount", "120  7"},
        {":endheader", 1, ":endheader", ""},
        {"  :name   My   Basin ", 2, ":name", "My   Basin"},
        {"\"my file\" x", 2, "my file", "x"},
        {"\"my file\"   x  y", 2, "my file", "x  y"},
        {"\"my file\"", 1, "my file", ""},
        {"\"\"", 1, "", ""},
        {"\"", 1, "", ""},
        {"\"abc def", 2, " abc", "def"},   // no closing quote: the quote became a blank
        {"a\"b c\"", 2, "a\"b", "c\""},    // only a leading quote is special
        {"x, y/z", 2, "x,", "y/z"},
    };
    for (const auto& c : cases) {
        // Both results start non-blank, so a case returning 1 also shows that the rest is cleared:
        // ":endheader" leaves rest empty rather than "old rest".
        Text<128> first = "old first";
        Text<64> rest = "old rest";
        EXPECT_EQ(SPLITLINE(c.line, first, rest), c.result) << c.line;
        EXPECT_EQ(first.trimmed(), c.first) << c.line;
        EXPECT_EQ(rest.trimmed(), c.rest) << c.line;
    }
}

TEST(SplitLine, PlainFirstWordKeepsItsBlankAndShortResultsAreCut) {
    Text<16> first, rest;
    EXPECT_EQ(SPLITLINE(":a b", first, rest), 2);
    // The first word is stored padded with blanks to the full 16 characters of the Text, so view()
    // shows ":a" followed by 14 blanks.
    EXPECT_EQ(first.view(), ":a              ");

    // The rest is left-adjusted before it is cut to the result's length.
    Text<3> f3, r3;
    // With three-character results, "abcdef" is cut to "abc", and the rest loses its six leading
    // blanks before "uvwxyz" is cut to "uvw".
    EXPECT_EQ(SPLITLINE("abcdef      uvwxyz", f3, r3), 2);
    EXPECT_EQ(f3.view(), "abc");
    EXPECT_EQ(r3.view(), "uvw");
}

TEST(SplitLine, BlankLineLeavesResultsAlone) {
    for (std::string_view line : {"", "    ", "\t \t"}) {
        Text<8> first = "f", rest = "r";
        // A line holding only blanks or tabs returns 0 and writes neither result, so the earlier
        // "f" and "r" survive with their padding.
        EXPECT_EQ(SPLITLINE(line, first, rest), 0);
        EXPECT_EQ(first.view(), "f       ");
        EXPECT_EQ(rest.view(), "r       ");
    }
}

TEST(SplitLine, LineMayBeOneOfItsResults) {
    Text<32> value = "r2c   ascii  extra";
    Text<8> first;
    // The line and the rest are the same buffer, so the first word has to be taken before the rest
    // overwrites it. Each call peels one word: "r2c" first, then "ascii", leaving "extra".
    EXPECT_EQ(SPLITLINE(value, first, value), 2);
    EXPECT_EQ(first.trimmed(), "r2c");
    EXPECT_EQ(value.trimmed(), "ascii  extra");
    EXPECT_EQ(SPLITLINE(value, first, value), 2);
    EXPECT_EQ(first.trimmed(), "ascii");
    EXPECT_EQ(value.trimmed(), "extra");
}

TEST(SplitLine, OnlyTheFirst32768CharactersAreExamined) {
    std::string line(32766, ' ');
    line += "ab cd";  // "a" at 32767, "b" at 32768, the rest beyond
    Text<8> first, rest = "r";
    // The line is 32766 blanks followed by "ab cd". "a" and "b" fall at positions 32767 and 32768,
    // and " cd" lies beyond the limit, so only one word, "ab", is found and the rest is empty.
    EXPECT_EQ(SPLITLINE(line, first, rest), 1);
    EXPECT_EQ(first.trimmed(), "ab");
    EXPECT_EQ(rest.trimmed(), "");
}

TEST(CountWords, RunsOfNonBlanks) {
    struct Case {
        std::string line;
        int words;
    } cases[] = {
        {"  a  b\tc", 3}, {"", 0}, {" \t ", 0}, {"\"my file\" x", 3}, {"one", 1}, {"a,b c", 2},
        {std::string(32768, ' ') + "beyond", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(COUNTWORDS(c.line), c.words) << c.line;
}

TEST(InPlaceReplacements, TabsSlashesAndCapitals) {
    struct Case {
        // Each op rewrites the string in place and returns whether it changed anything.
        bool (*op)(std::string&);
        std::string in, out;
        bool changed;
    } cases[] = {
        {DETAB, "a\tb\t", "a b ", true},
        {DETAB, "ab  ", "ab  ", false},
        {DESLASH, "a/b\\c", "a b\\c", true},
        {DESLASH, "a\x1c" "b", "a b", true},
        {DESLASH, "a\\b", "a\\b", false},
        {TOLOWERCASE, ":XCount", ":xcount", true},
        {TOLOWERCASE, ":xcount", ":xcount", false},
        {TOLOWERCASE, "AZ[@`\xc9", "az[@`\xc9", true},  // only A to Z change
    };
    for (auto c : cases) {
        std::string s = c.in;
        EXPECT_EQ(c.op(s), c.changed) << c.in;
        EXPECT_EQ(s, c.out) << c.in;
    }
    Text<10> t = "ABC";
    // TOLOWERCASE also takes an rt::Text, and the buffer keeps its blank padding after lowering.
    EXPECT_TRUE(TOLOWERCASE(t));
    EXPECT_EQ(t.view(), "abc       ");
}

TEST(IsNumber, CharactersOnly) {
    // Only the characters are checked. Digits, signs and points are accepted in any order, and
    // trailing blanks, an empty string and an all-blank string all pass. Exponents, commas,
    // leading blanks, tabs and inner blanks fail.
    for (std::string_view yes : {"12.5", "-3", "+.", "1-2", "", "   ", "7   "}) EXPECT_TRUE(ISNUMBER(yes)) << yes;
    for (std::string_view no : {"1e5", "1,5", " 12", "x", "1 2", "\t1"}) EXPECT_FALSE(ISNUMBER(no)) << no;
}

TEST(ExtractFileNameRoot, TextAfterTheLastSeparator) {
    struct Case {
        std::string_view path;
        int result;
        std::string_view root;
    } cases[] = {
        {"basin/x_shd.r2c", 1, "x_shd.r2c"},
        {"basin\\x_shd.r2c", 1, "basin\\x_shd.r2c"},
        {"my file.par", 1, "file.par"},
        {"  plain.txt  ", 1, "plain.txt"},
        {"a/b\x1c" "c.evt", 1, "c.evt"},
        {"dir/", 1, "dir"},
        {"   ", 0, "untouched"},
        {"//", 0, "untouched"},
    };
    for (const auto& c : cases) {
        Text<128> root = "untouched";
        EXPECT_EQ(EXTRACTFILENAMEROOT(c.path, root), c.result) << c.path;
        EXPECT_EQ(root.trimmed(), c.root) << c.path;
    }
}

TEST(JulianDates, KnownDaysAndRoundTrip) {
    EXPECT_EQ(JDATE(2000, 1, 1), 2451545);
    EXPECT_EQ(JDATE(1970, 1, 1), 2440588);
    // Day 0 of a month is accepted and gives the day before the 1st, one less than JDATE(2000, 1,
    // 1).
    EXPECT_EQ(JDATE(2000, 1, 0), 2451544);
    EXPECT_EQ(JDATE(2000, 3, 1) - JDATE(2000, 2, 28), 2);  // a leap year
    EXPECT_EQ(JDATE(1900, 3, 1) - JDATE(1900, 2, 28), 1);  // a century that is not

    struct Date {
        int jd, y, m, d;
    } dates[] = {{2451545, 2000, 1, 1}, {2451544, 1999, 12, 31}, {0, -4713, 11, 24}, {2440588, 1970, 1, 1}};
    for (const auto& c : dates) {
        std::int32_t y = 0, m = 0, d = 0;
        GDATE(c.jd, y, m, d);
        EXPECT_EQ(y, c.y) << c.jd;
        EXPECT_EQ(m, c.m) << c.jd;
        EXPECT_EQ(d, c.d) << c.jd;
    }
    // Every day of four centuries goes there and back.
    for (std::int32_t jd = JDATE(1800, 1, 1); jd <= JDATE(2200, 12, 31); ++jd) {
        std::int32_t y = 0, m = 0, d = 0;
        GDATE(jd, y, m, d);
        ASSERT_EQ(JDATE(y, m, d), jd);
        ASSERT_TRUE(m >= 1 && m <= 12 && d >= 1 && d <= 31);
    }
}
