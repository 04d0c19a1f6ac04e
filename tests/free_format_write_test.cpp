#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "recording_unit.h"
#include "runtime/list_io.h"
#include "runtime/stops.h"
#include "runtime/text.h"
#include "test_support.h"

using testing_support::RecordingUnit;
using testing_support::run_captured;
using testing_support::TempDir;
using Records = std::vector<std::string>;

namespace {

Records written(rt::ItemList items) {
    RecordingUnit u;
    EXPECT_EQ(rt::free_format_write_status(u, rt::Items(items.begin(), items.size())), 0);
    return u.records;
}

std::string blanks(std::size_t n) { return std::string(n, ' '); }

}  // namespace

TEST(FreeFormatWrite, FieldsAfterOneLeadingBlank) {
    const std::int32_t five = 5, one = 1;
    const float r1 = 1.0f, r2 = 123.456f, big = 1.0e10f, zero = 0.0f;
    const double dbl = 0.5;
    const rt::Text<12> twelve = "abc";
    EXPECT_EQ(written({"n=", five}), Records{" n=           5"});
    EXPECT_EQ(written({r1, r2}), Records{"    1.000000       123.4560    "});
    EXPECT_EQ(written({big, zero}), Records{"   1.0000000E+10  0.0000000E+00"});
    // The record's blank, the integer in 12 columns, the text with its trailing blanks.
    EXPECT_EQ(written({one, twelve}), Records{blanks(12) + "1" + "abc" + blanks(9)});
    EXPECT_EQ(written({dbl}), Records{"   0.500000000000000     "});
    EXPECT_EQ(written({"a", "b", "c"}), Records{" abc"});
    EXPECT_EQ(written({}), Records{" "});  // a statement without items: an empty line
}

TEST(FreeFormatWrite, RecordsHoldAtMostEightyColumns) {
    // Six reals: five fill columns 1 to 76, the sixth would end at 91.
    const float v[6] = {1, 2, 3, 4, 5, 6};
    const Records six = written({std::span<const float>(v, 6)});
    ASSERT_EQ(six.size(), 2u);
    EXPECT_EQ(six[0].size(), 76u);
    EXPECT_EQ(six[1], "    6.000000    ");

    // A fetch row: three integers and eight reals take three records.
    const std::int32_t n = 1, row = 2, col = 3;
    const float fetch[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const Records fetch_row = written({n, row, col, std::span<const float>(fetch, 8)});
    ASSERT_EQ(fetch_row.size(), 3u);
    EXPECT_EQ(fetch_row[0].size(), 1u + 36 + 30);
    EXPECT_EQ(fetch_row[1].size(), 1u + 75);
    EXPECT_EQ(fetch_row[2].size(), 1u + 15);

    // A number that ends exactly at column 80 stays; one more starts a record.
    const std::string pad(64, 'x');
    const std::string pad1 = pad + "y";
    const float r = 2.5f;
    EXPECT_EQ(written({std::string_view(pad), r}), Records{" " + pad + "   2.500000    "});
    EXPECT_EQ(written({std::string_view(pad1), r}), (Records{" " + pad1, "    2.500000    "}));
}

TEST(FreeFormatWrite, LongTextsContinueOnFollowingRecords) {
    // The open-failure lines of the parameter writer: a text and a whole
    // 256-character path.
    std::string path = "..\\basin\\file.par";
    path.resize(256, ' ');
    const Records recs = written({" Error opening", std::string_view(path)});
    ASSERT_EQ(recs.size(), 4u);
    auto record = [&](std::string_view head, std::size_t from, std::size_t n) {
        return std::string(head).append(path, from, n);
    };
    EXPECT_EQ(recs[0], record("  Error opening", 0, 65));
    EXPECT_EQ(recs[1], record(" ", 65, 79));
    EXPECT_EQ(recs[2], record(" ", 144, 79));
    EXPECT_EQ(recs[3], record(" ", 223, 33));
    // A text that ends exactly at column 80 adds no record.
    const std::string z79(79, 'z');
    EXPECT_EQ(written({std::string_view(z79)}).size(), 1u);
}

TEST(FreeFormatWrite, TextsOfWordsBreakBetweenWords) {
    const auto words = [](std::string_view text) {
        RecordingUnit u;
        rt::free_format_words(u, text);
        return u.records;
    };
    // A record: its blank, then the words.
    const auto rec = [](std::initializer_list<std::string_view> ws) {
        std::string r;
        for (const std::string_view w : ws) r.append(" ").append(w);
        return r;
    };
    const std::string w39(39, 'a'), w40(40, 'b'), w79(79, 'c'), w85(85, 'd');
    const struct {
        std::string text;
        Records records;
    } cases[] = {
        {"short", {" short"}},
        {"", {" "}},
        // Two words that fill the 79 columns after the blank stay together.
        {rec({w39, w39}).substr(1), {rec({w39, w39})}},
        // One column more: the second word goes to the next record, whole.
        {rec({w39, w40}).substr(1), {rec({w39}), rec({w40})}},
        {rec({w79, "x"}).substr(1), {rec({w79}), " x"}},
        // Words that end exactly at the record's last column stay on it.
        {rec({w39, w39, "x"}).substr(1), {rec({w39, w39}), " x"}},
        // A word longer than a record is split as a record splits it.
        {rec({w85, "x"}).substr(1), {rec({w85.substr(0, 79)}), " dddddd x"}},
    };
    for (const auto& c : cases) EXPECT_EQ(words(c.text), c.records) << c.text;
}

TEST(FreeFormatWrite, FilesEndRecordsInCrLfAndTheConsoleInLf) {
    TempDir d;
    const std::int32_t k = 42;
    auto r = run_captured(
        [&] {
            rt::open_file(51, "info.txt", rt::OpenStatus::Unknown, rt::kSmallFileLimit);
            rt::free_format_write(rt::unit(51), {"k=", k});
            rt::free_format_write(rt::unit(51), {});
            rt::close_unit(51);
            rt::console_line({"Grid properties:"});
        },
        {}, d.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(d.read("info.txt"), " k=          42\r\n \r\n");
    EXPECT_EQ(r.out, " Grid properties:\n");
}

TEST(FreeFormatWrite, IntoATextInMemory) {
    char text[40];
    rt::InternalUnit u(text, sizeof text);
    const std::int32_t v = -7;
    EXPECT_EQ(rt::free_format_write_status(u, {"v", v}), 0);
    EXPECT_EQ(std::string(text, sizeof text), " v          -7" + blanks(26));

    // A text cannot hold a second record.
    char small[100];
    rt::InternalUnit u2(small, sizeof small);
    const float six[6] = {1, 2, 3, 4, 5, 6};
    const rt::Item items[] = {std::span<const float>(six, 6)};
    EXPECT_EQ(rt::free_format_write_status(u2, items), rt::kErrRecordOverflow);
}

TEST(FreeFormatWrite, FailuresReturnTheirNumberOrEndTheRun) {
    auto r = run_captured([] {
        EXPECT_EQ(rt::free_format_write_status(rt::unit(77), {"x"}), rt::kErrNotConnected);
        rt::free_format_write(rt::unit(77), {"x"});
        ADD_FAILURE() << "the run goes on after a failed write";
    });
    EXPECT_EQ(r.status, rt::kErrNotConnected);
    EXPECT_NE(r.err.find("77"), std::string::npos) << r.err;
}
