// Free-format reading from texts in memory, files and the console.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/list_io.h"
#include "runtime/units.h"
#include "test_support.h"

using testing_support::run_captured;
using testing_support::TempDir;

namespace {

// ---------------------------------------------------------------------------
// Item lists written as short codes: i integer, r real, d double-precision
// real, t text of 12 characters, c text of 3 characters; an upper-case
// letter followed by a digit n is one item that is a run of n elements
// (R3: three reals).  Every element starts with a marker value, so that an
// element the read leaves alone shows as "~".

constexpr std::int32_t kIntMark = -7;
constexpr float kRealMark = -7.0f;
constexpr double kDoubleMark = -7.0;
constexpr char kTextMark = '@';

struct Slots {
    std::int32_t ints[16];
    float reals[16];
    double doubles[16];
    char texts[16][12];
    char shorts[16][3];
    std::vector<rt::Item> items;
    std::vector<char> order;  // kind of every element, in item order
    std::vector<int> index;   // its place in the arrays above

    explicit Slots(std::string_view code) {
        std::fill(std::begin(ints), std::end(ints), kIntMark);
        std::fill(std::begin(reals), std::end(reals), kRealMark);
        std::fill(std::begin(doubles), std::end(doubles), kDoubleMark);
        std::memset(texts, kTextMark, sizeof texts);
        std::memset(shorts, kTextMark, sizeof shorts);
        int used[5] = {};
        for (std::size_t i = 0; i < code.size(); ++i) {
            const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(code[i])));
            std::size_t n = 1;
            if (std::isupper(static_cast<unsigned char>(code[i]))) n = static_cast<std::size_t>(code[++i] - '0');
            const auto kind = std::string_view("irdtc").find(letter);
            if (kind == std::string_view::npos) {
                ADD_FAILURE() << "unknown item code " << code;
                return;
            }
            int& u = used[kind];
            switch (letter) {
                case 'i': items.emplace_back(std::span<std::int32_t>(ints + u, n)); break;
                case 'r': items.emplace_back(std::span<float>(reals + u, n)); break;
                case 'd': items.emplace_back(doubles[u]); break;
                case 't': items.emplace_back(rt::TextRef{texts[u], 12}); break;
                case 'c': items.emplace_back(rt::TextRef{shorts[u], 3}); break;
            }
            if (n > 1 && (letter == 'd' || letter == 't' || letter == 'c')) {
                ADD_FAILURE() << "runs are made for integers and reals only";
            }
            for (std::size_t k = 0; k < n; ++k) {
                order.push_back(letter);
                index.push_back(u++);
            }
        }
    }

    rt::Items list() const { return rt::Items(items); }

    // The elements' values joined by '|': numbers in their shortest exact
    // form, texts without trailing blanks, "~" for an element not set.
    std::string values() const {
        std::string s;
        for (std::size_t k = 0; k < order.size(); ++k) {
            if (k > 0) s += '|';
            const int j = index[k];
            char buf[64];
            switch (order[k]) {
                case 'i':
                    s += ints[j] == kIntMark ? std::string("~") : std::to_string(ints[j]);
                    break;
                case 'r':
                    if (std::memcmp(&reals[j], &kRealMark, sizeof(float)) == 0) {
                        s += '~';
                    } else {
                        s.append(buf, std::to_chars(buf, buf + sizeof buf, reals[j]).ptr);
                    }
                    break;
                case 'd':
                    if (std::memcmp(&doubles[j], &kDoubleMark, sizeof(double)) == 0) {
                        s += '~';
                    } else {
                        s.append(buf, std::to_chars(buf, buf + sizeof buf, doubles[j]).ptr);
                    }
                    break;
                case 't':
                case 'c': {
                    const std::size_t len = order[k] == 't' ? 12 : 3;
                    const std::string_view t(order[k] == 't' ? texts[j] : shorts[j], len);
                    s += t == std::string(len, kTextMark) ? std::string("~") : std::string(rt::trim(t));
                    break;
                }
            }
        }
        return s;
    }
};

enum class Source { Memory, File, Console };

const char* source_name(Source s) {
    return s == Source::Memory ? "text in memory" : s == Source::File ? "file" : "console";
}

// Runs `body` on a unit that reads `records` (lines separated by '\n'): a
// text held in memory (one record), a file with CR LF line ends, or the
// console.
template <class Body>
void with_unit(Source source, std::string_view records, Body body) {
    if (source == Source::Memory) {
        rt::InternalUnit u(records);
        body(u);
        return;
    }
    std::string bytes;
    std::size_t p = 0;
    for (;;) {
        const std::size_t q = records.find('\n', p);
        bytes.append(records.substr(p, q == std::string_view::npos ? q : q - p));
        bytes.append(source == Source::File ? "\r\n" : "\n");
        if (q == std::string_view::npos) break;
        p = q + 1;
    }
    testing_support::RunResult r;
    if (source == Source::File) {
        TempDir d;
        d.write("in.txt", bytes);
        r = run_captured(
            [&] {
                rt::open_file(20, "in.txt", rt::OpenStatus::Old, rt::kSmallFileLimit);
                body(rt::unit(20));
            },
            {}, d.path());
    } else {
        r = run_captured([&] { body(rt::console_in()); }, bytes);
    }
    EXPECT_EQ(r.status, 0) << r.err;
}

struct Case {
    std::string input;        // record(s), separated by '\n'
    std::string_view items;   // item code (see Slots)
    std::string_view expect;  // values after the read
    int status;               // 0, -1 (end of file) or the error number
};

void check_cases(const std::vector<Case>& cases, std::initializer_list<Source> sources) {
    for (Source source : sources) {
        for (const Case& c : cases) {
            with_unit(source, c.input, [&](rt::Unit& u) {
                Slots s(c.items);
                const int status = rt::free_format_read_status(u, s.list());
                SCOPED_TRACE(testing::Message() << source_name(source) << ": \"" << c.input << "\" into "
                                                << c.items);
                EXPECT_EQ(status, c.status);
                EXPECT_EQ(s.values(), c.expect);
            });
        }
    }
}

// ---------------------------------------------------------------------------

// One record: the same outcome from a text in memory, a file holding only
// that record and the console holding only that line.
const std::vector<Case> kOneRecord = {
    // Separators: blanks, tabs, commas with or without blanks.
    {"1 2 3", "iii", "1|2|3", 0},
    {"1,2,3", "iii", "1|2|3", 0},
    {"  1 ,  2\t,\t3  ", "iii", "1|2|3", 0},
    {"\t7\t\t8", "ii", "7|8", 0},
    // Null values keep their items.
    {"1,,3", "iii", "1|~|3", 0},
    {",2", "ii", "~|2", 0},
    {"1, ,3", "iii", "1|~|3", 0},
    {"1 ,, 3", "iii", "1|~|3", 0},
    {",,", "ttt", "~|~|~", -1},
    {"1,2,", "iii", "1|2|~", -1},
    // A slash ends the statement; the rest keep their values.
    {"1/2", "ii", "1|~", 0},
    {"/", "ir", "~|~", 0},
    {"1,/", "ii", "1|~", 0},
    {"1 /", "iI3", "1|~|~|~", 0},
    // Repeat counts.
    {"3*1.5", "rrrr", "1.5|1.5|1.5|~", -1},
    {"3*1.5", "R4", "1.5|1.5|1.5|~", -1},
    {"2* 9", "iii", "~|~|9", 0},
    {"2*,9", "iii", "~|~|9", 0},
    {"2*,,9", "iiii", "~|~|~|9", 0},
    {"2*/", "iii", "~|~|~", 0},
    {"2*5", "ir", "5|5", 0},
    {"2*5 6", "iri", "5|5|6", 0},
    {"5*7", "ii", "7|7", 0},
    {"02*7", "ii", "7|7", 0},
    {"2*'a b' x", "tt", "a b|a b", 0},
    {"2*abc", "tt", "abc|abc", 0},
    {"2*abc", "ti", "abc|~", 59},
    {"2*'5'", "ti", "5|~", 59},
    {"0*5", "i", "~", 59},
    {"00*5", "t", "~", 59},
    {"99999999999*5", "i", "~", 59},
    {"*3", "i", "~", 59},
    {"-2*3", "i", "~", 59},
    {"1.5*2", "r", "~", 59},
    {"x*3 *4", "tt", "x*3|*4", 0},
    // Integers.
    {"+5 -5 0042 0", "iiii", "5|-5|42|0", 0},
    {"2147483647 -2147483648", "ii", "2147483647|-2147483648", 0},
    {"000000000000000000000000012", "i", "12", 0},
    {"2147483648", "i", "~", 59},
    {"-2147483649", "i", "~", 59},
    {"99999999999999999999", "i", "~", 59},
    {"1.0", "i", "~", 59},
    {"1e3", "i", "~", 59},
    {"abc", "i", "~", 59},
    {"12abc", "i", "~", 59},
    {"+", "i", "~", 59},
    {"'5'", "i", "~", 59},
    {"1 abc 3", "iii", "1|~|~", 59},
    {"1 2 abc", "ii", "1|2", 0},  // values after the last item are not read
    // Reals.
    {"2", "r", "2", 0},
    {"-.5 +.5 5. -0", "rrrr", "-0.5|0.5|5|-0", 0},
    {"1.5E3 1.5e-3 1.5D3 1.5d-3", "rrrr", "1500|0.0015|1500|0.0015", 0},
    {"1E+03 +2d+0 -1.e2 .5e1", "rrrr", "1000|2|-100|5", 0},
    {"0.1 1.23457e-05 -1234.57", "rrr", "0.1|1.23457e-05|-1234.57", 0},
    {"3.14159265358979323846264338327950288", "r", "3.1415927", 0},
    {"16777217 16777219", "rr", "16777216|16777220", 0},  // ties to even
    {"3.4028235e38 -3.4028235E+38", "rr", "3.4028235e+38|-3.4028235e+38", 0},
    {"3.5e38", "r", "~", 59},
    {"-1d39", "r", "~", 59},
    {"1e99999999999", "r", "~", 59},
    {"1e-40 1.4e-45", "rr", "1e-40|1e-45", 0},  // below the normal range: nearest denormal
    {"1e-50 -1e-50 0e99999 1e-99999999", "rrrr", "0|-0|0|0", 0},
    {"0.000000000000000000000000000000000000000000000000001e50", "r", "0.1", 0},
    {"e5", "r", "~", 59},
    {"1.5e", "r", "~", 59},
    {"1.5e+", "r", "~", 59},
    {"1.5.3", "r", "~", 59},
    {"1.5e3.2", "r", "~", 59},
    {".", "r", "~", 59},
    {"-", "r", "~", 59},
    {"inf", "r", "~", 59},
    {"nan", "r", "~", 59},
    {"0x10", "r", "~", 59},
    {"1.5 x 2", "rrr", "1.5|~|~", 59},
    // Double precision.
    {"0.1 1d300 -2.5", "ddd", "0.1|1e+300|-2.5", 0},
    {"1e309", "d", "~", 59},
    {"1e-400", "d", "0", 0},
    // Texts: undelimited up to a blank, tab, comma, slash or record end.
    {":parfilename   basin.par", "tt", ":parfilename|basin.par", 0},
    {"dir/file.par", "tt", "dir|~", 0},
    {"abc,def\tghi", "ttt", "abc|def|ghi", 0},
    {"a'b 12 -3.5", "ttt", "a'b|12|-3.5", 0},
    {"abcdef", "c", "abc", 0},
    {"abcdefghijklmnop", "t", "abcdefghijkl", 0},
    // Delimited texts.
    {"'my file' x", "t", "my file", 0},
    {"\"it\"\"s\" 'it''s' \"it's\"", "ttt", "it\"s|it's|it's", 0},
    {"'a,b/c' next", "tt", "a,b/c|next", 0},
    {"'' x", "tt", "|x", 0},
    {"'abcdef'", "c", "abc", 0},
    {"'abc", "t", "~", -1},
    // Runs and mixed items.
    {"1 2 3 4.5 name", "I3rt", "1|2|3|4.5|name", 0},
    {"1 2 / 9", "I3", "1|2|~", 0},
    {"1,2*,4.5", "I3r", "1|~|~|4.5", 0},
    // Nothing to read.
    {"anything", "", "", 0},
    {"", "i", "~", -1},
    {"   \t ", "i", "~", -1},
    {"5", "ii", "5|~", -1},
};

TEST(FreeFormatRead, OneRecordFromEverySource) {
    check_cases(kOneRecord, {Source::Memory, Source::File, Source::Console});
}

// Several records: files and the console go on with the next record while
// items remain.
const std::vector<Case> kRecords = {
    {"5\n6", "ii", "5|6", 0},
    {"\n   \n\t\n5", "i", "5", 0},
    {"1 2\n3", "iii", "1|2|3", 0},
    {"1,\n,3", "iii", "1|~|3", 0},  // comma, record end, comma: a null value
    {"1\n,3", "ii", "1|3", 0},      // record end and comma: one separator
    {"1 2*3\n,5", "R4", "1|3|3|5", 0},
    {"3*1.5\n2.5", "rrrr", "1.5|1.5|1.5|2.5", 0},
    {"2*\n7", "iii", "~|~|7", 0},
    {"1\n/\n3", "iii", "1|~|~", 0},
    {"'ab\ncd'", "t", "abcd", 0},        // a record end inside a text adds nothing
    {"'ab \n\n cd' x", "tt", "ab  cd|x", 0},
    {"'ab'\n'cd'", "tt", "ab|cd", 0},   // a delimiter last in a record closes the text
    {"'ab'\n'cd'\n", "t", "ab", 0},
    {"'ab\n", "t", "~", -1},
    {"5", "ii", "5|~", -1},
    {"1\nx", "ii", "1|~", 59},
};

TEST(FreeFormatRead, GoesOnOverRecordsOfFilesAndConsole) { check_cases(kRecords, {Source::File, Source::Console}); }

TEST(FreeFormatRead, TextInMemoryIsOneRecord) {
    // The record end of the text is the end of the file for every item.
    check_cases({{"'ab", "t", "~", -1}, {"1,", "ii", "1|~", -1}, {"2*", "iii", "~|~|~", -1}}, {Source::Memory});
}

// A sequence of statements on one unit: where each starts, and what a failure
// or the end of the file leaves for the next.
TEST(FreeFormatRead, StatementsStartOnTheNextRecord) {
    for (Source source : {Source::File, Source::Console}) {
        SCOPED_TRACE(source_name(source));
        with_unit(source, "1 2 3\n4 5 6\n1 x 3\n7\n8", [](rt::Unit& u) {
            Slots a("i");
            EXPECT_EQ(rt::free_format_read_status(u, a.list()), 0);
            EXPECT_EQ(a.values(), "1");  // the rest of the record is skipped
            Slots b("ii");
            EXPECT_EQ(rt::free_format_read_status(u, b.list()), 0);
            EXPECT_EQ(b.values(), "4|5");
            Slots c("iii");
            EXPECT_EQ(rt::free_format_read_status(u, c.list()), 59);
            EXPECT_EQ(c.values(), "1|~|~");
            Slots d("i");  // after a failure: the following record
            EXPECT_EQ(rt::free_format_read_status(u, d.list()), 0);
            EXPECT_EQ(d.values(), "7");
            Slots e("ii");
            EXPECT_EQ(rt::free_format_read_status(u, e.list()), -1);
            EXPECT_EQ(e.values(), "8|~");
            for (int again = 0; again < 2; ++again) {  // the end of the file stays
                Slots f("i");
                EXPECT_EQ(rt::free_format_read_status(u, f.list()), -1);
                EXPECT_EQ(f.values(), "~");
            }
        });
    }
}

TEST(FreeFormatRead, StatementWithoutItemsConsumesOneRecord) {
    for (Source source : {Source::File, Source::Console}) {
        SCOPED_TRACE(source_name(source));
        with_unit(source, "a\n\nb c\n5", [](rt::Unit& u) {
            EXPECT_EQ(rt::free_format_read_status(u, rt::Items{}), 0);
            EXPECT_EQ(rt::free_format_read_status(u, rt::Items{}), 0);  // an empty record too
            EXPECT_EQ(rt::free_format_read_status(u, rt::Items{}), 0);
            std::int32_t n = 0;
            EXPECT_EQ(rt::free_format_read_status(u, {n}), 0);
            EXPECT_EQ(n, 5);
            EXPECT_EQ(rt::free_format_read_status(u, rt::Items{}), -1);
        });
    }
    rt::InternalUnit blank("");
    EXPECT_EQ(rt::free_format_read_status(blank, rt::Items{}), 0);
    EXPECT_EQ(rt::free_format_read_status(blank, rt::Items{}), -1);
}

TEST(FreeFormatRead, TextValuesUpTo2048Characters) {
    // Runs of characters joined into one record.
    const auto join = [](std::initializer_list<std::string> parts) {
        std::string s;
        for (const std::string& p : parts) s.append(p);
        return s;
    };
    const std::string at_limit(2048, 'a');
    const std::string over_limit(2049, 'a');
    // Doubled delimiters count once; a record end inside the text adds nothing.
    const std::string doubled = join({"'", std::string(2046, 'a'), "''b'"});
    const std::string split = join({"'", std::string(1500, 'a'), "\n", std::string(549, 'b'), "'"});
    const std::vector<Case> cases = {
        {at_limit, "t", "aaaaaaaaaaaa", 0},
        {over_limit, "t", "~", 59},
        {join({"'", at_limit, "'"}), "t", "aaaaaaaaaaaa", 0},
        {join({"'", over_limit, "' 5"}), "ti", "~|~", 59},
        {doubled, "t", "aaaaaaaaaaaa", 0},
        {join({"3*", over_limit}), "t", "~", 59},
    };
    check_cases(cases, {Source::Memory, Source::File});
    check_cases({{split, "t", "~", 59}, {join({split.substr(0, split.size() - 2), "'"}), "t", "aaaaaaaaaaaa", 0}},
                {Source::File});
}

// Reals that take the exact short way and those that take the general one
// agree bit for bit with std::from_chars, in every notation.
TEST(FreeFormatRead, RealsAreCorrectlyRounded) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> mant(-10.0, 10.0);
    std::uniform_int_distribution<int> expo(-40, 38);
    const char* formats[] = {"%.6g", "%.9g", "%.3e", "%.12f", "%.8E", "%.1f"};
    for (int round = 0; round < 20000; ++round) {
        const double v = mant(gen) * std::pow(10.0, expo(gen));
        char text[128];
        std::snprintf(text, sizeof text, formats[round % 6], v);
        std::string written = text;
        if (round % 5 == 1) {  // the letter D, and a '+' before the value
            const std::size_t e = written.find_first_of("eE");
            if (e != std::string::npos) written[e] = (round % 2) ? 'd' : 'D';
            if (written[0] != '-') written = std::string(1, '+').append(written);
        }
        float expected_f = 0.0f;
        double expected_d = 0.0;
        const std::string_view plain = text;
        // Beyond the range of a real: cases of their own above.
        if (std::from_chars(plain.data(), plain.data() + plain.size(), expected_f).ec != std::errc()) continue;
        std::from_chars(plain.data(), plain.data() + plain.size(), expected_d);

        float f = 0.0f;
        double d = 0.0;
        const std::string record = written + " " + written;
        rt::InternalUnit u(record);
        ASSERT_EQ(rt::free_format_read_status(u, {f, d}), 0) << "\"" << written << "\"";
        ASSERT_EQ(std::memcmp(&f, &expected_f, sizeof f), 0) << written << " gave " << f;
        ASSERT_EQ(std::memcmp(&d, &expected_d, sizeof d), 0) << written << " gave " << d;
    }
}

TEST(FreeFormatRead, PlainReadEndsTheRunOnFailure) {
    struct Stop {
        std::string input;
        int exit;
        const char* report;
    };
    for (const Stop& c : std::vector<Stop>{
             {"abc", 59, "Run-time error 59: free-format read syntax error (unit 0, file \"internal text\")\n"},
             {"5", 24, "Run-time error 24: end of file during read (unit 0, file \"internal text\")\n"},
         }) {
        auto r = run_captured([&] {
            std::int32_t a = 0, b = 0;
            rt::InternalUnit u(c.input);
            rt::free_format_read(u, {a, b});
        });
        EXPECT_EQ(r.status, c.exit);
        EXPECT_EQ(r.err, c.report);
    }

    TempDir d;
    d.write("variables_in.txt", "1.5\r\n");
    auto r = run_captured(
        [&] {
            float a = 0, b = 0;
            rt::open_file(9, "variables_in.txt", rt::OpenStatus::Old, rt::kSmallFileLimit);
            rt::free_format_read(rt::unit(9), {a});
            EXPECT_EQ(a, 1.5f);
            rt::free_format_read(rt::unit(9), {b});
        },
        {}, d.path());
    EXPECT_EQ(r.status, 24);
    EXPECT_EQ(r.err, "Run-time error 24: end of file during read (unit 9, file \"variables_in.txt\")\n");

    r = run_captured(
        [] {
            std::int32_t n = 0;
            rt::free_format_read(rt::console_in(), {n});
        },
        "1.5\n");
    EXPECT_EQ(r.status, 59);
    EXPECT_EQ(r.err, "Run-time error 59: free-format read syntax error (unit 5, file \"standard input\")\n");

    r = run_captured(
        [] {
            std::int32_t n = 0;
            rt::Text<10> name;
            rt::free_format_read(rt::console_in(), {n, name});
            EXPECT_EQ(n, 3);
            EXPECT_EQ(name, "ok");
        },
        "\n 3 ok\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

// A long run over a file: one value per element, across record ends.
TEST(FreeFormatRead, LongRunOfRealsFromAFile) {
    std::string records;
    std::vector<float> expected;
    for (int k = 0; k < 3000; ++k) {
        const float v = static_cast<float>(k) * 0.25f - 100.0f;
        expected.push_back(v);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.6g", v);
        records += buf;
        records += (k % 1000 == 999) ? "\r\n" : (k % 3 == 0 ? ", " : " ");
    }
    TempDir d;
    d.write("run.txt", records);
    auto r = run_captured(
        [&] {
            std::vector<float> row(1000);
            rt::open_file(20, "run.txt", rt::OpenStatus::Old, rt::kSmallFileLimit);
            for (int rec = 0; rec < 3; ++rec) {
                rt::free_format_read(rt::unit(20), {std::span<float>(row)});
                for (int k = 0; k < 1000; ++k) ASSERT_EQ(row[k], expected[rec * 1000 + k]) << rec << " " << k;
            }
            EXPECT_EQ(rt::free_format_read_status(rt::unit(20), {std::span<float>(row)}), -1);
        },
        {}, d.path());
    EXPECT_EQ(r.status, 0) << r.err;
}

// ---------------------------------------------------------------------------
// Runs of numbers are read by a faster lane where their values are plain;
// reading the same elements as single items takes the value-by-value way.
// Both must agree on everything: statuses, every element bit for bit, and
// the record where the next statement starts.

// Records held in memory, each in a block of its own exact size, so that the
// sanitizer build sees any read past a record's end.
class ExactRecordsUnit final : public rt::Unit {
  public:
    explicit ExactRecordsUnit(const std::vector<std::string>& records) {
        for (const std::string& r : records) {
            auto block = std::make_unique<char[]>(r.size());
            std::memcpy(block.get(), r.data(), r.size());
            records_.push_back({std::move(block), r.size()});
        }
    }
    int read_record(std::string_view& rec) override {
        if (next_ >= records_.size()) return rt::kStatusEnd;
        rec = std::string_view(records_[next_].data.get(), records_[next_].size);
        ++next_;
        return 0;
    }
    bool at_end() override { return next_ >= records_.size(); }
    int write_record(std::string_view, bool) override { return rt::kErrPermission; }
    std::string_view file_name() const override { return "records"; }
    std::size_t records_read() const { return next_; }

  private:
    struct Record {
        std::unique_ptr<char[]> data;
        std::size_t size;
    };
    std::vector<Record> records_;
    std::size_t next_ = 0;
};

// Random records of numbers in many forms with now and then something that
// is not a plain value.
class RecordMaker {
  public:
    explicit RecordMaker(std::uint32_t seed) : gen_(seed) {}

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen_); }

    std::string digits(int n) {
        std::string d;
        for (int k = 0; k < n; ++k) d += static_cast<char>('0' + pick(10));
        return d;
    }

    // A number in plain form: sign, digits, point, digits.
    std::string plain_number() {
        std::string v;
        const int sign = pick(10);
        if (sign < 3) v += '-';
        if (sign == 3) v += '+';
        const int shape = pick(8);
        const int whole = shape == 0 ? 0 : pick(shape < 6 ? 4 : 11);
        const int fraction = pick(shape < 5 ? 4 : 10);
        if (integers_) return v + digits(1 + pick(shape < 6 ? 4 : 9));
        v += digits(whole);
        if (pick(3) != 0 || whole == 0) v += '.';
        v += digits(fraction);
        if (whole == 0 && fraction == 0) v += digits(1);
        return v;
    }

    std::string token() {
        if (pick(1000) >= disorder_) return plain_number();
        static const char* const odd[] = {
            "1.2.3", "1e", "--5", "+-1", ".", "-", "+", "abc", "1.5*2", "5-", "1..2", "0x10", "inf", "nan", "1e+",
            "*3", "3*", "2*7", "2*-1.5", "2*'a'", "0*5", "1.5e3", "-2.5E-3", "7d2", "1.0E-5", "2147483647",
            "2147483648", "-2147483648", "-2147483649", "99999999999", "16777217", "16777216", "3.4028235e38", "3.5e38",
            "1e-50", "-0", "0.000000000000000000000000000000000000000000000000000000000000000000000001",
            "00000000000000000000000000000000000000000000000000000000000000000000012", "'5'", "\"x y\"", "12abc",
            "1.5/", "9,", "1 /", ",", ",,", "/", "123456789", "12345678", "1234567.8", ".12345678", "-.5", "5.",
            "0000000", "+.5e1", "1.5d", "e5"};
        return odd[pick(static_cast<int>(sizeof odd / sizeof odd[0]))];
    }

    std::string separator() {
        // Plain separators: blanks, tabs, one comma; now and then a long gap.
        static const char* const plain[] = {" ", " ", " ", " ", "  ", "\t", " \t ", ",", ", ", " , "};
        static const char* const other[] = {",,", ", ,", " ,, ", "/", " / "};
        if (pick(1000) < disorder_) return other[pick(5)];
        if (pick(200) == 0) return std::string(pick(2) ? 70 : 130, ' ');
        return plain[pick(10)];
    }

    // A record of n values.
    std::string record(int n) {
        std::string r;
        if (pick(4) == 0) r += pick(2) ? " " : "\t";
        for (int k = 0; k < n; ++k) {
            if (k > 0) r += separator();
            r += token();
        }
        if (pick(4) == 0) r += pick(2) ? "  " : ",";
        return r;
    }

    std::vector<std::string> records() {
        static const int kDisorder[] = {0, 0, 0, 2, 10, 30, 200};
        disorder_ = kDisorder[pick(7)];
        integers_ = pick(3) == 0;
        std::vector<std::string> rs;
        const int count = 1 + pick(6);
        for (int k = 0; k < count; ++k) {
            const int size = pick(5);
            rs.push_back(record(size == 0 ? pick(4) : size == 1 ? pick(30) : size == 2 ? 50 + pick(100) : 1000));
        }
        return rs;
    }

  private:
    std::mt19937 gen_;
    int disorder_ = 30;     // in thousandths: how much is not a plain value
    bool integers_ = false;  // plain values without a point
};

// The items of one statement, in two shapes: runs, and the same elements as
// single items.  Each element starts with a marker.
struct RunItems {
    std::vector<std::int32_t> ints;
    std::vector<float> reals;
    std::vector<double> doubles;
    std::vector<char> texts;
    std::vector<rt::Item> runs;
    std::vector<rt::Item> singles;

    // One run of n elements from `at` on (texts: one of 8 characters), and
    // its elements as single items.
    template <class V>
    void add(V* at, std::size_t n) {
        runs.emplace_back(std::span<V>(at, n));
        for (std::size_t k = 0; k < n; ++k) singles.emplace_back(std::span<V>(at + k, 1));
    }

    // code: a list of (kind, count); kind 'i', 'r', 'd' or 't' (one text of
    // 8 characters).
    explicit RunItems(const std::vector<std::pair<char, std::size_t>>& code) {
        std::size_t ni = 0, nr = 0, nd = 0, nt = 0;
        for (const auto& [kind, n] : code) (kind == 'i' ? ni : kind == 'r' ? nr : kind == 'd' ? nd : nt) += n;
        ints.assign(ni, kIntMark);
        reals.assign(nr, kRealMark);
        doubles.assign(nd, kDoubleMark);
        texts.assign(nt * 8, kTextMark);
        ni = nr = nd = nt = 0;
        for (const auto& [kind, n] : code) {
            switch (kind) {
                case 'i': add(ints.data() + ni, n), ni += n; break;
                case 'r': add(reals.data() + nr, n), nr += n; break;
                case 'd': add(doubles.data() + nd, n), nd += n; break;
                default:
                    runs.emplace_back(rt::TextRef{texts.data() + nt * 8, 8});
                    singles.push_back(runs.back());
                    ++nt;
                    break;
            }
        }
    }

    // Bit for bit (a real's sign of zero included).
    template <class V>
    static bool same_bits(const std::vector<V>& a, const std::vector<V>& b) {
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(V)) == 0);
    }
    bool same_values(const RunItems& o) const {
        return same_bits(ints, o.ints) && same_bits(reals, o.reals) && same_bits(doubles, o.doubles) &&
               texts == o.texts;
    }
};

// The records of a failing case, for the report.
std::string shown(const std::vector<std::string>& records) {
    std::string s;
    for (const std::string& r : records) s.append(1, '[').append(r, 0, 300).append(r.size() > 300 ? "...]" : "]");
    return s;
}

TEST(FreeFormatRead, RunsAgreeWithTheirElementsReadOneByOne) {
    RecordMaker maker(20240607);
    int values_read = 0;
    for (int file = 0; file < 1000; ++file) {
        const std::vector<std::string> records = maker.records();
        ExactRecordsUnit by_runs(records);
        ExactRecordsUnit by_elements(records);
        for (int statement = 0; statement < 4; ++statement) {
            std::vector<std::pair<char, std::size_t>> code;
            const int items = 1 + maker.pick(3);
            for (int k = 0; k < items; ++k) {
                const int kind = maker.pick(10);
                const char letter = kind < 4 ? 'r' : kind < 7 ? 'i' : kind < 9 ? 'd' : 't';
                const int size = maker.pick(4);
                const std::size_t n = letter == 't' ? 1
                                      : size == 0   ? 1 + maker.pick(3)
                                      : size == 1   ? 1 + maker.pick(40)
                                      : size == 2   ? 100 + maker.pick(100)
                                                    : 1000;
                code.emplace_back(letter, n);
            }
            RunItems a(code), b(code);
            const int status_runs = rt::free_format_read_status(by_runs, rt::Items(a.runs));
            const int status_elements = rt::free_format_read_status(by_elements, rt::Items(b.singles));
            ASSERT_EQ(status_runs, status_elements) << "statement " << statement << " of " << shown(records);
            ASSERT_TRUE(a.same_values(b)) << "statement " << statement << " of " << shown(records);
            ASSERT_EQ(by_runs.records_read(), by_elements.records_read()) << "statement " << statement << " of "
                                                                          << shown(records);
            for (float v : a.reals) values_read += std::memcmp(&v, &kRealMark, sizeof v) != 0;
            for (std::int32_t v : a.ints) values_read += v != kIntMark;
        }
    }
    EXPECT_GT(values_read, 150000);  // the runs did read plenty of values
}

}  // namespace
