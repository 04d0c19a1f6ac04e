/*
 * Checks the blank-padded text type and its free functions: comparison that ignores trailing
 * blanks but not case, assignment that truncates or pads to the fixed length, and the trim,
 * adjust, search and concatenate helpers.
 */
#include <gtest/gtest.h>

#include "runtime/text.h"

using rt::Text;

TEST(BlankPaddedText, ComparisonIgnoresTrailingBlanksButNotCase) {
    struct Case {
        std::string_view a, b;
        int expected;
    } cases[] = {
        {"abc", "abc   ", 0}, {"", "   ", 0},  {"ABC", "abc", -1}, {"abc", "abd", -1},
        {"ab", "ab\t", 1},     {"ab ", "ab!", -1}, {"b", "a  ", 1}, {"\xe9", "z", 1},
    };
    for (const auto& c : cases) {
        // Each case is also checked with its operands swapped, so the comparison must give the
        // negated result; "ab" against "ab\t" is 1 because its padding blank sorts above the tab.
        EXPECT_EQ(rt::text_compare(c.a, c.b), c.expected) << "'" << c.a << "' vs '" << c.b << "'";
        EXPECT_EQ(rt::text_compare(c.b, c.a), -c.expected) << "'" << c.b << "' vs '" << c.a << "'";
    }
}

TEST(BlankPaddedText, AssignmentCutsOrPads) {
    Text<5> t = "abcdefgh";
    EXPECT_EQ(t.view(), "abcde");
    t = "ab";
    EXPECT_EQ(t.view(), "ab   ");
    Text<3> u;
    EXPECT_EQ(u.view(), "   ");
    Text<8> w = t;  // a shorter text padded
    EXPECT_EQ(w.view(), "ab      ");
    // Overlapping assignment: a text given a part of itself.
    Text<6> s = "abcdef";
    s = s.sub(3, 6);
    EXPECT_EQ(s.view(), "cdef  ");
}

TEST(BlankPaddedText, TrimAdjustSearchConcatenate) {
    EXPECT_EQ(rt::len_trim("  "), 0u);
    EXPECT_EQ(rt::len_trim(" a "), 2u);
    EXPECT_EQ(rt::len_trim(""), 0u);
    EXPECT_EQ(rt::trim("ab\t  "), "ab\t");
    EXPECT_EQ(rt::adjustl("  ab"), "ab  ");
    EXPECT_EQ(rt::adjustl("    "), "    ");
    // Positions are 1-based and 0 means not found: from the back, the last blank of "a b c" is at
    // 4, and from the front the first is at 2.
    EXPECT_EQ(rt::index_of("a b c", " ", true), 4u);
    EXPECT_EQ(rt::index_of("a b c", " "), 2u);
    EXPECT_EQ(rt::index_of("abc", "x"), 0u);
    EXPECT_EQ(rt::concat("ab  ", "c"), "ab  c");
    Text<6> t = "  ab";
    t.adjust_left();
    EXPECT_EQ(t.view(), "ab    ");
    EXPECT_EQ(t.trimmed_length(), 2u);
    EXPECT_TRUE(t == "ab");
}
