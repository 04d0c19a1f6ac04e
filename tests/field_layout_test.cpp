/*
 * Tests that a field layout, parsed from a parenthesised layout string, turns typed items into
 * output records and input records back into items. The targets are recording units, numbered
 * files, the console and text held in memory. Each write case gets a fresh RecordingUnit, and the
 * test compares the records it captured. Read cases feed the unit a fixed list of records and
 * check each target's value and how many records were taken. The `_status` forms return a code.
 * The plain forms end the run inside `run_captured`, and bad layouts or item mismatches throw.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "recording_unit.h"
#include "runtime/layout.h"
#include "runtime/stops.h"
#include "runtime/text.h"
#include "test_support.h"

using testing_support::RecordingUnit;
using testing_support::run_captured;
using testing_support::TempDir;
using Records = std::vector<std::string>;

namespace {

// `counts` gives the values of the layout's `<n>` repeat counts, the first for `<1>`. `expected`
// is the list of records that must come out, in order.
struct WriteCase {
    const char* layout;
    std::vector<rt::Item> items;
    std::vector<int> counts;
    Records expected;
};

// Each case builds its own layout and unit, so no record carries over between cases. The case's
// layout string tags every failure message.
void check_writes(const std::vector<WriteCase>& cases) {
    for (const auto& c : cases) {
        const rt::FieldLayout layout(c.layout);
        RecordingUnit u;
        EXPECT_EQ(rt::write_fields_status(u, layout, c.items, c.counts), 0) << c.layout;
        EXPECT_EQ(u.records, c.expected) << c.layout;
        EXPECT_FALSE(u.last_open) << c.layout;
    }
}

}  // namespace

TEST(FieldLayoutWrite, FieldsOfEveryKind) {
    // `big` needs more than the ten columns of f10.3, so that field is filled with asterisks, and
    // `i6` has six digits for an i5 field. a3 keeps the first three characters of a longer text,
    // while a8 pads a shorter one on the left. g12.3 of 2.5 prints in fixed form followed by four
    // blanks, and a doubled delimiter inside a literal prints once.
    const float big = 12345678.0f, ten = 10.1f, quarter = 0.25f, neg = -0.0012f, g = 999.6f;
    const double dbl = 2.5;
    const std::int32_t i6 = 123456, i3 = -12;
    const rt::Text<6> abcdef = "abcdef";
    const rt::Text<3> abc = "abc";
    check_writes({
        {"(f10.3)", {big}, {}, {"**********"}},
        {"(i5)", {i6}, {}, {"*****"}},
        {"(i5)", {i3}, {}, {"  -12"}},
        {"(a3)", {abcdef}, {}, {"abc"}},
        {"(a8)", {abc}, {}, {"     abc"}},
        {"(a)", {abcdef}, {}, {"abcdef"}},
        {"(F10.2)", {ten}, {}, {"     10.10"}},
        {"(f5.2,e10.3,g12.3)", {quarter, neg, g}, {}, {" 0.25-0.120E-02   0.100E+04"}},
        {"(f6.2, g12.3)", {dbl, dbl}, {}, {"  2.50    2.50    "}},
        {"(i3,3x,i3)", {i3, i3}, {}, {"-12   -12"}},
        {"('it''s',\"a \"\"b\"\"\",a)", {abc}, {}, {"it'sa \"b\"abc"}},
    });
}

TEST(FieldLayoutWrite, ParameterFileAndDiagnosticsLines) {
    const float version = 10.1f;
    const rt::Text<14> key = ":a1,";
    const float v[3] = {1.5f, 0.0f, 2500.0f};
    // The span is one item of three values. `<1>` takes counts[0] = 3, so the group runs three
    // times, one value per pass.
    const std::span<const float> values(v, 3);
    // The diagnostics row of one cell with two land-cover classes.
    const std::int32_t n = 1, yy = 2, xx = 3, ibn = 1, ich = 1, next = 2, reach = 0;
    const float da = 123.5f, cap = 10.25f, slope = 0.1f, elev = 245.0f, sl1 = 0.05f, frac = 1.0f;
    // The final `<1>f5.2` repeats counts[0] = 2 times and takes both class fractions from the one
    // span item.
    const float classes[2] = {0.25f, 0.75f};
    check_writes({
        {"(':FileType, ','VeldarinParameter, ',f10.2,',# parameter file version number')",
         {version},
         {},
         {":FileType, VeldarinParameter,      10.10,# parameter file version number"}},
        {"(a14,<1>(g12.3,','),'# comment')",
         {key, values},
         {3},
         {":a1,              1.50    ,    0.00    ,   0.250E+04,# comment"}},
        {"(1x,3i5,f12.1,f9.2,f8.4,f7.0,i5,f7.4,3i5,2x,f5.2,2x,<1>f5.2)",
         {n, yy, xx, da, cap, slope, elev, ibn, sl1, ich, next, reach, frac, std::span<const float>(classes, 2)},
         {2},
         {"     1    2    3       123.5    10.25  0.1000   245.    1 0.0500    1    2    0   1.00   0.25 0.75"}},
        {"(2x,'basin file:')", {}, {}, {"  basin file:"}},
    });
}

TEST(FieldLayoutWrite, RepeatsReversionAndTheEndOfTheItems) {
    const std::int32_t a = 1, b = 2, c = 3, d = 4, e = 5, f = 6;
    const rt::Text<3> key = "k:";
    const float x = 1.5f, y = 2.5f;
    // In "(2(i1,2(i2)))" with seven items, the first record takes six: 1, then 2 and 3, then 4,
    // then 5 and 6. Reversion opens a new record at the outermost group and writes 7's value "1",
    // and the record ends when no item is left for the next i2.
    check_writes({
        // A computed count passes over its group when it is 0.
        {"(a3,<1>(f4.1,','),'#')", {key, x, y}, {2}, {"k:  1.5, 2.5,#"}},
        {"(a3,<1>(f4.1,','),'#')", {key}, {0}, {"k: #"}},
        // Items run out inside a group: the record ends before the next field.
        {"(a3,<1>(f4.1,','),'#')", {key, x}, {3}, {"k:  1.5,"}},
        {"(i3,' end',i3,' tail')", {a}, {}, {"  1 end"}},
        {"(i3,' end',i3,' tail')", {a, b}, {}, {"  1 end  2 tail"}},
        // The layout starts again on a new record: at its beginning when it
        // has no group...
        {"('v',i2)", {a, b, c}, {}, {"v 1", "v 2", "v 3"}},
        {"(3i2)", {a, b, c, d}, {}, {" 1 2 3", " 4"}},
        // ... else at its last outermost group, with that group's count.
        {"('h',i2,2(i3),'|')", {a, b, c, d, e, f}, {}, {"h 1  2  3|", "  4  5|", "  6"}},
        {"('h',(i2,'.'),2(i3))", {a, b, c, d, e, f}, {}, {"h 1.  2  3", "  4  5", "  6"}},
        {"(2(i1,2(i2)))", {a, b, c, d, e, f, a}, {}, {"1 2 34 5 6", "1"}},
        // Record ends, and at least one record per statement.
        {"(i2/i2)", {a, b}, {}, {" 1", " 2"}},
        {"(/i2)", {a}, {}, {"", " 1"}},
        {"(i2/)", {a}, {}, {" 1", ""}},
        {"(i2,2/,i2)", {a, b}, {}, {" 1", "", " 2"}},
        {"(i2)", {}, {}, {""}},
        {"('title')", {}, {}, {"title"}},
    });
}

TEST(FieldLayoutWrite, FilesConsolePromptsAndFailures) {
    TempDir d;
    const std::int32_t k = 7;
    // Writing the prompt with the trailing `false` leaves the console line open. The next write
    // therefore continues it, giving "  enter a value: k=  7\n" in the captured output.
    const rt::FieldLayout prompt("('  enter a value: ')");
    const rt::FieldLayout line("(a,i3)");
    auto r = run_captured(
        [&] {
            rt::open_file(9, "out.txt", rt::OpenStatus::Unknown, rt::kSmallFileLimit);
            rt::write_fields(rt::unit(9), line, {"k=", k});
            rt::write_fields(rt::unit(9), line, {"k=", k}, {}, false);  // files end the record all the same
            rt::close_unit(9);
            rt::write_fields(rt::console_out(), prompt, {}, {}, false);
            rt::write_fields(rt::console_out(), line, {"k=", k});
            // Unit 88 was never opened. The status form returns kErrNotConnected, while the plain
            // form on the next line ends the run with that code. The failure below must therefore
            // never be reached.
            EXPECT_EQ(rt::write_fields_status(rt::unit(88), line, {"k=", k}), rt::kErrNotConnected);
            rt::write_fields(rt::unit(88), line, {"k=", k});
            ADD_FAILURE() << "the run goes on after a failed write";
        },
        {}, d.path());
    EXPECT_EQ(r.status, rt::kErrNotConnected);
    // Records written to a file end in CR LF, while console output ends in LF alone.
    EXPECT_EQ(d.read("out.txt"), "k=  7\r\nk=  7\r\n");
    EXPECT_EQ(r.out, "  enter a value: k=  7\n");
}

TEST(FieldLayoutWrite, IntoATextInMemory) {
    char text[12];
    // The record fills the whole 12-character buffer, padded with blanks: "n=  42" followed by six
    // blanks.
    rt::InternalUnit u(text, sizeof text);
    const std::int32_t v = 42;
    const rt::FieldLayout layout("('n=',i4)");
    rt::write_fields(u, layout, {v});
    EXPECT_EQ(std::string(text, sizeof text), "n=  42      ");
}

TEST(FieldLayout, FaultsOfTheProgramAreReported) {
    for (const char* bad : {"i5", "(i5", "(q5)", "(f10)", "(i)", "(e12.0)", "(g12.30)", "('open)", "(a0)",
                            "(<0>i2)", "(<1>x)", "(i5))", "(f101.2)"}) {
        // Each string is rejected while the layout is being built, before any unit is touched.
        EXPECT_THROW(rt::FieldLayout{bad}, std::invalid_argument) << bad;
    }
    RecordingUnit u;
    const std::int32_t i = 1;
    const float x = 1.0f;
    EXPECT_THROW(rt::write_fields(u, rt::FieldLayout("(f5.1)"), {i}), std::logic_error);
    EXPECT_THROW(rt::write_fields(u, rt::FieldLayout("(i5)"), {x}), std::logic_error);
    EXPECT_THROW(rt::write_fields(u, rt::FieldLayout("(a5)"), {x}), std::logic_error);
    // `<2>` needs a second count, but only one count is given.
    EXPECT_THROW(rt::write_fields(u, rt::FieldLayout("(<2>i5)"), {i}, {3}), std::logic_error);
    EXPECT_THROW(rt::write_fields(u, rt::FieldLayout("('no field')"), {i}), std::logic_error);
    // i2 takes the first item, and the count of 0 skips the group. The two items left then have no
    // field to take them.
    EXPECT_THROW(rt::write_fields(u, rt::FieldLayout("(i2,<1>(i2))"), {i, i, i}, {0}), std::logic_error);
}

// ---------------------------------------------------------------------------
// Reading.

TEST(FieldLayoutRead, WholeLines) {
    // The 600-character line is longer than the 512-character target, so the target keeps only the
    // first 512. The next read starts on the following record.
    const std::string long_line(600, 'q');
    RecordingUnit u({"abcde", long_line + "x", "next", "a\tb  "});
    rt::Text<72> line72;
    rt::read_line(u, line72);
    // A short line is padded with blanks to the target's full length of 72.
    EXPECT_EQ(line72.view(), "abcde" + std::string(67, ' '));
    rt::Text<512> line512;
    rt::read_line(u, line512);
    EXPECT_EQ(line512.view(), std::string(512, 'q'));
    rt::Text<12> line12;
    EXPECT_EQ(rt::read_line_status(u, line12), 0);
    EXPECT_EQ(line12.view(), "next        ");  // the following line, not the rest of the long one
    EXPECT_EQ(rt::read_line_status(u, line12), 0);
    EXPECT_EQ(line12.view(), "a\tb         ");
    line12 = "unchanged";
    EXPECT_EQ(rt::read_line_status(u, line12), rt::kStatusEnd);
    // At the end of the records, the status form reports kStatusEnd and leaves the target as it
    // was.
    EXPECT_EQ(line12.view(), "unchanged   ");

    rt::InternalUnit mem("from memory");
    rt::Text<4> four;
    // Only the target's first four characters are taken from the memory text.
    rt::read_line(mem, four);
    EXPECT_EQ(four.view(), "from");
}

TEST(FieldLayoutRead, TextFieldsSkipsAndRecordEnds) {
    RecordingUnit u({"abcdefghij", "ab", "first", "second", "r1", "r2", "r3", "tail"});
    rt::Text<4> t4;
    rt::Text<5> t5;
    rt::Text<3> a, b;
    rt::read_fields(u, rt::FieldLayout("(a10)"), {t4});  // w >= n: the field's last n characters
    EXPECT_EQ(t4.view(), "ghij");
    rt::read_fields(u, rt::FieldLayout("(a1,1x,a3)"), {t4, t5});  // missing columns are blanks
    EXPECT_EQ(t4.view(), "a   ");
    EXPECT_EQ(t5.view(), "     ");
    rt::read_fields(u, rt::FieldLayout("(a3/a3)"), {a, b});
    EXPECT_EQ(a.view(), "fir");
    EXPECT_EQ(b.view(), "sec");
    rt::read_fields(u, rt::FieldLayout("(a)"), {a, b});  // reversion reads the next record
    EXPECT_EQ(a.view(), "r1 ");
    EXPECT_EQ(b.view(), "r2 ");
    rt::read_fields(u, rt::FieldLayout("(a2)"), {t5});  // w < n: the field and blanks
    EXPECT_EQ(t5.view(), "r3   ");
    // In "tail", a2 takes "ta" and 3x skips three columns. a3 then lies past the record's end and
    // reads as blanks.
    rt::read_fields(u, rt::FieldLayout("(a2,3x,a3)"), {a, b});
    EXPECT_EQ(a.view(), "ta ");
    EXPECT_EQ(b.view(), "   ");
    // Each statement starts a new record, and "(a)" with two targets takes two. That makes eight
    // statements' worth of records in all: abcdefghij, ab, first, second, r1, r2, r3 and tail.
    EXPECT_EQ(u.read_count(), 8u);
}

TEST(FieldLayoutRead, EndOfFileAndFaults) {
    RecordingUnit u({"only"});
    rt::Text<4> a = "keep", b = "keep";
    // The slash needs a second record, which is missing. The status is end-of-file after `a` has
    // been filled, and `b` is never reached.
    EXPECT_EQ(rt::read_fields_status(u, rt::FieldLayout("(a4/a4)"), {a, b}), rt::kStatusEnd);
    EXPECT_EQ(a.view(), "only");
    EXPECT_EQ(b.view(), "keep");  // not reached: unchanged
    EXPECT_EQ(rt::read_fields_status(u, rt::FieldLayout("(a4)"), {a}), rt::kStatusEnd);

    RecordingUnit v({"12345"});
    std::int32_t i = 0;
    EXPECT_THROW(rt::read_fields(v, rt::FieldLayout("(i5)"), {i}), std::logic_error);

    auto r = run_captured([] {
        RecordingUnit empty;
        rt::Text<8> t;
        // The plain read_line on an empty unit ends the run with kErrEndOfFile, so the failure
        // after it must never run.
        rt::read_line(empty, t);
        ADD_FAILURE() << "the run goes on after reading past the end";
    });
    EXPECT_EQ(r.status, rt::kErrEndOfFile);
}
