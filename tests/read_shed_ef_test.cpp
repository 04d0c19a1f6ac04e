// The watershed file reader on a small base watershed file and on a table of
// mutations of it: console lines, stop text, exit status and the diagnostics
// file "dds_vldr_info.txt" (unit 51, opened here as the driver opens it).
#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/stops.h"
#include "runtime/units.h"
#include "shed/read_shed_ef.h"
#include "shed/shed_steps.h"
#include "state/area_veldarin.h"
#include "test_support.h"

using testing_support::read_file;
using testing_support::run_captured;
using testing_support::TempDir;

namespace {

const std::string kPath = "..\\basin\\shed_shd.r2c";

// ---- Building expected records ----------------------------------------------

std::string pad(std::string s, std::size_t n) {
    // Resizing both pads a short string with spaces and cuts a long one, which matches how the
    // reader prints fixed-length character values; for example, pad(kPath, 256) is the whole
    // 256-character FLN entry, trailing blanks included.
    s.resize(n, ' ');
    return s;
}

// An integer as a free-format item: right-justified in 12 columns.
std::string i12(long v) {
    // Longs take at most 20 characters, so the 32-byte buffer is never cut. For example, i12(7)
    // gives eleven spaces and then "7", and i12(-3) gives ten spaces and then "-3".
    char b[32];
    std::snprintf(b, sizeof b, "%12ld", v);
    return b;
}

// Pieces joined in order (appending keeps clear of a compiler false alarm
// about strings built by inserting in front).
std::string cat(std::initializer_list<std::string_view> pieces) {
    // Each piece is a view, so string literals and std::string values mix in one list; the result
    // is their plain concatenation with no separator.
    std::string s;
    for (std::string_view p : pieces) s.append(p);
    return s;
}

// The empty record of a free-format write without items.
const std::string kEmpty = " ";

// Console records (LF) and diagnostics records (CR LF).
std::string out_lines(std::initializer_list<std::string> lines) {
    // Every line gets its own LF, including the last, because the console capture holds one
    // LF-terminated record per line.
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}
std::string info_lines(const std::vector<std::string>& lines) {
    // The diagnostics file on unit 51 ends each record with CR LF, so expected contents are built
    // with that ending for every line.
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

// LOADATTRIBUTEDATA's record: 1 and the first 12 columns of the first data line.
const std::string kLoadLine = " " + i12(1) + "         0  ";

// Cell 4 lies at row 2, column 2 of the base grid map, so the base file's debug grid number 4 is
// echoed here with that position.
const std::string kDebugLine = " Debug grid reset to grid number n,row col      4      2      2";
// These three records head the cell table and are followed by one row per basin cell; with no
// basin cells, they are the last lines written.
const std::vector<std::string> kBlockHead = {
    " Grid properties:",
    "  basin file:",
    "    n    yy   xx          da      cap   slope   elv   ibn    sl2  ich next reach  frac   classes 1 -> classcount",
};
// Only cells 1 to 6 get a row, matching NumGridsInBasin 6; cells 7 and 8 are numbered but lie
// outside the basin. The slope column prints the square of the stored root, so 0.1000 here is the
// file's own value.
const std::vector<std::string> kCellRows = {
    "     1    1    2       123.5    10.25  0.1000   245.    1 0.0500    1    3    0   1.00   0.25 0.25 0.50",
    "     2    1    3       250.3     3.50  0.0400   313.    1 0.0200    0    4    0   1.00   0.50 0.50 0.00",
    "     3    2    1        10.5     1.12  0.0025   180.    2 0.0100    1    4    0   0.75   1.00 0.00 0.00",
    "     4    2    2      1500.0    40.00  0.0000   150.    2 0.0030    2    6    1   1.00   0.75 0.25 0.00",
    "     5    2    3        88.7     5.00  0.5000   200.    1 0.1250    0    6    0   0.50   0.50 0.25 0.25",
    "     6    2    4      2000.1    60.75  1.0000   120.    2 0.0625    3    0    1   1.00   0.00 0.00 1.00",
};
// A real zero written free-format takes this exponent form, while non-zero fetches print in fixed
// form.
const std::string kZero = "  0.0000000E+00";
std::vector<std::string> fetch_rows() {
    // Fetch lengths in km: north-east, east, (south-east), south, (south-west,
    // west), north-west, (north); the directions in brackets are not in the file.
    const char* ne[] = {"   1.500000    ", "   2.500000    ", "  0.5000000    ",
                        "   12.34560    ", kZero.c_str(), "  0.7500000    "};
    const char* s[] = {"  0.2500000    ", "  0.5000000    ", "   99.99900    ",
                       "   1.000000    ", "   2.000000    ", "   3.000000    "};
    // rows and cols give each basin cell's row and column in the base grid map, for example cell 3
    // at row 2, column 1.
    const int rows[] = {1, 1, 2, 2, 2, 2}, cols[] = {2, 3, 1, 2, 3, 4};
    std::vector<std::string> r;
    // Each basin cell yields three records that hold its number, row, column and eight fetch
    // directions: 2 values on the first record, 5 on the second and 1 on the third. Directions
    // missing from the file print as kZero.
    for (int n = 1; n <= 6; ++n) {
        char e[16], nw[16];
        // The east fetch is n km and the north-west fetch is 0.n km, so cell 4 prints "   4.000000
        // " and "  0.4000000    ". Both fit the 16-byte buffers with their terminators.
        std::snprintf(e, sizeof e, "   %d.000000    ", n);
        std::snprintf(nw, sizeof nw, "  0.%d000000    ", n);
        r.push_back(cat({" ", i12(n), i12(rows[n - 1]), i12(cols[n - 1]), ne[n - 1], e}));
        r.push_back(cat({" ", kZero, s[n - 1], kZero, kZero, nw}));
        r.push_back(cat({" ", kZero}));
    }
    return r;
}

// Blocks are joined in the order given, so expected diagnostics read top to bottom like the file.
std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> r;
    for (const auto& p : parts) r.insert(r.end(), p.begin(), p.end());
    return r;
}

// The base diagnostics hold an empty record, the debug line, the table heading, six cell rows and
// eighteen fetch records.
std::string base_info() { return info_lines(concat({{kEmpty, kDebugLine}, kBlockHead, kCellRows, fetch_rows()})); }

// The lines of a stop on a file that would lead outside the tables.
std::string bad_file_out(std::initializer_list<std::string> detail) {
    // The lines passed in go between the path line and a closing empty record; some cases put
    // base_out ahead of this because the load record was already written.
    std::string s = out_lines({kEmpty, " Fatal error in the shd file", " " + kPath});
    for (const auto& l : detail) s += l + "\n";
    return s + kEmpty + "\n";
}

// ---- Mutations of the base file ------------------------------------------------

struct ShedFile {
    // Each line is held without its line ending; text() puts CR LF back on every line.
    std::vector<std::string> lines;

    // getline splits on LF and a trailing CR is dropped, so the CR LF base file and edited lines
    // compare equal to plain strings. A final empty line is not kept.
    explicit ShedFile(const std::string& text) {
        std::string l;
        std::istringstream in(text);
        while (std::getline(in, l)) {
            if (!l.empty() && l.back() == '\r') l.pop_back();
            lines.push_back(l);
        }
    }
    std::string text() const {
        std::string s;
        for (const auto& l : lines) s += l + "\r\n";
        return s;
    }
    // Only exact, whole-line matches count, leading tabs and spaces included; the first match
    // wins. With no match, the test records a failure and goes on with index 0, so a wrong literal
    // shows up as a failure rather than a crash.
    std::size_t find(const std::string& line) const {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == line) return i;
        ADD_FAILURE() << "no line " << line;
        return 0;
    }
    ShedFile& replace(const std::string& line, const std::string& by) {
        // A chained edit works on the same object, so later finds see earlier replacements.
        lines[find(line)] = by;
        return *this;
    }
    ShedFile& erase(const std::string& line) {
        lines.erase(lines.begin() + static_cast<long>(find(line)));
        return *this;
    }
    ShedFile& insert_before(const std::string& line, const std::vector<std::string>& add) {
        // The lines go in ahead of the match, in their given order, so the matched line moves down
        // by add.size().
        lines.insert(lines.begin() + static_cast<long>(find(line)), add.begin(), add.end());
        return *this;
    }
    ShedFile& keep_first(std::size_t n) {
        // resize cuts the file to its first n lines; a larger n would add empty lines.
        lines.resize(n);
        return *this;
    }
    // Value of attribute number `att` (from 1) at row i, column j of the
    // 3-row, 4-column data block.
    ShedFile& value(int att, int i, int j, const std::string& v) {
        // Attribute blocks follow ":EndHeader" one after another, each taking three rows. For
        // example, kChnlSlope (5) at row 2 sits 3*4 + 1 = 13 lines past the first data line. A
        // file without ":EndHeader" fails in find.
        std::string& row = lines[find(":EndHeader") + 1 + static_cast<std::size_t>(3 * (att - 1) + i - 1)];
        std::istringstream in(row);
        std::vector<std::string> w;
        for (std::string x; in >> x;) w.push_back(x);
        // at() throws when j is past the row's last word, instead of writing outside the vector.
        w.at(static_cast<std::size_t>(j - 1)) = v;
        row.clear();
        // Each word is right-justified in 10 columns followed by a space, so "-0.5" becomes six
        // spaces, "-0.5" and a blank; words longer than 10 characters are kept whole. The rewrite
        // loses the row's original spacing.
        for (const auto& x : w) row += pad("", 10 - std::min<std::size_t>(10, x.size())) + x + " ";
        return *this;
    }
    // All twelve values of attribute `att`, in row order.
    ShedFile& grid(int att, const std::vector<std::string>& v) {
        // Entry n goes to row n / 4 + 1 and column n % 4 + 1, so entry 5 lands at row 2, column 2,
        // which is cell 4 in the base map.
        for (std::size_t n = 0; n < v.size(); ++n)
            value(att, static_cast<int>(n / 4 + 1), static_cast<int>(n % 4 + 1), v[n]);
        return *this;
    }
};

// The grid numbers of the base file, in row order.
const std::vector<std::string> kBaseRanks = {"0", "1", "2", "0", "3", "4", "5", "6", "0", "7", "8", "0"};

// Attribute numbers of the base file.
enum Att { kRank = 1, kNext, kDa, kBankfull, kChnlSlope, kElev, kChnlLength, kIak, kIntSlope, kChnl, kReach,
           // These follow the attribute numbers of the base file's 21 ":AttributeName" lines;
           // kForest, kWater and kImpervious (19 to 21) are the three class fractions printed in
           // the diagnostics' classes columns.
           kGridArea, kFlz, kR2n, kFetchNe, kFetchE, kFetchS, kFetchNw, kForest, kWater, kImpervious };

// ---- Running the reader ------------------------------------------------------------

struct Outcome {
    int status;
    // out and err are the captured stdout and stderr, and info is the whole diagnostics file after
    // the run, stopped or not.
    std::string out, err, info;
};

// The reader as the driver calls it, in the folder "dds" of `dir`, with
// FLN(1) = `path`; `inside` runs after a return.
Outcome run_reader(TempDir& dir, const std::string& path, const std::function<void()>& inside = {}) {
    // The lambda runs with the temp folder's "dds" as its working folder, so kPath's "..\\basin\\"
    // reaches the basin folder next to it.
    auto r = run_captured(
        [&] {
            // FLN is created with 601 entries, and only entry 1 is set, because the reader is
            // called with index 1.
            av.FLN.create(601);
            av.FLN(1) = path;
            // Unit 51 must be open before the reader runs, or its diagnostics would have no file
            // to go to; a stop before any diagnostics leaves this file empty.
            ASSERT_EQ(rt::open_status(51, "dds_vldr_info.txt", rt::OpenStatus::Unknown, rt::kSmallFileLimit), 0);
            // The file is read on unit 31 with FLN entry 1. BaseFileFillsTheModelState expects
            // unit 31 to be disconnected again when this returns.
            READ_SHED_EF(31, 1);
            // inside is reached only when the reader returns normally; a stop ends the captured
            // run first.
            if (inside) inside();
        },
        {}, dir.file("dds"));
    // The diagnostics file is read after the capture ends, so even a stop's partial diagnostics
    // are compared.
    return {r.status, r.out, r.err, dir.read("dds/dds_vldr_info.txt")};
}

struct ReadShedEf : ::testing::Test {
    TempDir dir;
    std::string base;

    void SetUp() override {
        // The model state in av is shared by every test, so it is cleared before each one as well
        // as after.
        reset_model_state();
        base = read_file(FIXTURE_DIR "/shed_base_shd.r2c");
        // An empty fixture would let every later comparison fail for an unrelated reason, so the
        // test ends here instead.
        ASSERT_FALSE(base.empty());
        dir.mkdir("dds");
        dir.mkdir("basin");
    }
    void TearDown() override {
        // A countdown left set by a failing creation test would make table creation fail in
        // whatever test ran next.
        state::fail_creation_countdown = -1;
        reset_model_state();
    }

    Outcome run(const std::string& path = kPath, const std::function<void()>& inside = {}) {
        return run_reader(dir, path, inside);
    }
    Outcome run_file(const std::string& text) {
        // The file always goes to the one place kPath names, replacing any earlier content.
        dir.write("basin/shed_shd.r2c", text);
        return run();
    }
};

void expect_outcome(const Outcome& got, int status, const std::string& out, const std::string& err,
                    const std::string& info) {
    // The four comparisons are separate, so one run reports every field that differs.
    EXPECT_EQ(got.status, status);
    EXPECT_EQ(got.out, out);
    EXPECT_EQ(got.err, err);
    EXPECT_EQ(got.info, info);
}

}  // namespace

// ---- The base file ----------------------------------------------------------------

TEST_F(ReadShedEf, BaseFileGivesItsConsoleLineAndDiagnosticsTables) {
    const Outcome got = run_file(base);
    // A good file prints only the load record on the console, writes nothing to stderr and exits
    // with 0.
    expect_outcome(got, 0, kLoadLine + "\n", "", base_info());
}

TEST_F(ReadShedEf, BaseFileFillsTheModelState) {
    dir.write("basin/shed_shd.r2c", base);
    // The check runs inside the capture, after the reader has returned and before the capture
    // ends.
    const Outcome got = run(kPath, [] { EXPECT_FALSE(rt::is_connected(31)) << "the watershed file stays open"; });
    ASSERT_EQ(got.status, 0) << got.err;

    EXPECT_EQ(av.COORDSYS1, "UTM");
    EXPECT_EQ(av.gridcols, 4);
    EXPECT_EQ(av.gridrows, 3);
    // The origin and spacing are compared exactly as floats, since the file's values are exact in
    // single precision.
    EXPECT_EQ(av.gridyorigin, 4800000.0f);
    EXPECT_EQ(av.gridydelta, 1000.0f);
    EXPECT_EQ(av.gridsize, 1000.0f);
    EXPECT_EQ(av.classcount, 3);
    EXPECT_EQ(av.ntype, 2);
    EXPECT_EQ(av.nrvr, 2);
    // The header numbers 8 cells, and only the first 6 are in the basin; the other two still get
    // table entries.
    EXPECT_EQ(av.gridcount, 8);
    EXPECT_EQ(av.numgridsinbasin, 6);
    EXPECT_EQ(av.debuggrid, 4);
    EXPECT_EQ(av.debugrow, 2);
    EXPECT_EQ(av.debugcol, 2);

    // Grid map and positions.
    const std::int16_t map[3][4] = {{0, 1, 2, 0}, {3, 4, 5, 6}, {0, 7, 8, 0}};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 4; ++j) EXPECT_EQ(av.S(i, j), map[i - 1][j - 1]) << i << "," << j;
    // YYY and XXX give each numbered cell's row and column, the inverse of the grid map S.
    const int row[] = {1, 1, 2, 2, 2, 2, 3, 3}, col[] = {2, 3, 1, 2, 3, 4, 2, 3};
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(av.YYY(n), row[n - 1]);
        EXPECT_EQ(av.XXX(n), col[n - 1]);
    }

    // Named attributes, the cells outside the basin included.
    EXPECT_EQ(av.IBN(5), 1);  // 1.7 truncated
    EXPECT_EQ(av.IBN(8), 2);
    EXPECT_EQ(av.NEXT(7), 8);
    EXPECT_EQ(av.RL(2), 1200.0f);
    EXPECT_EQ(av.ELEV(2), 312.6f);
    EXPECT_EQ(av.FLZ(3), 3.0e-5f);
    EXPECT_EQ(av.R2N(8), 0.07f);
    EXPECT_EQ(av.PWR(1), 0.0f);  // no such attribute
    // Cell 8 is outside the basin, yet its area is still read and stored.
    EXPECT_EQ(av.GRID_AREA(8), 250000.0f);
    EXPECT_EQ(av.FRAC(8), 0.25f);
    // SLOPE holds the square root of the file's slope, so it is compared to sqrtf of the file
    // value and not to 0.04 itself.
    EXPECT_EQ(av.SLOPE(2), std::sqrt(0.04f));
    EXPECT_EQ(av.SLOPE(8), std::sqrt(0.09f));
    EXPECT_EQ(av.SLOPE(4), 0.0f);
    // FETCH holds metres: the 12.3456 km printed for cell 4's north-east fetch is 12345.6 here,
    // and its 0.4 km north-west fetch is 400.
    EXPECT_EQ(av.FETCH(4, 1), 12345.6f);
    EXPECT_EQ(av.FETCH(4, 7), 400.0f);
    // Directions 3, 5, 6 and 8 (south-east, south-west, west and north) have no attribute in the
    // file, so they stay zero.
    for (int d : {3, 5, 6, 8}) EXPECT_EQ(av.FETCH(4, d), 0.0f);
    // Class fractions outside the basin stay as read, though they add up to 0.6.
    EXPECT_EQ(av.ACLASS(7, 1), 0.2f);
    EXPECT_EQ(av.ACLASS(7, 3), 0.2f);
    EXPECT_EQ(av.ACLASS(4, 2), 0.25f);

    ASSERT_TRUE(av.STORE_ERROR_FLAG.exists());
    // Both per-cell tables are sized by the 8 numbered cells, not the 6 basin cells; ACLASS also
    // has one column per class.
    EXPECT_EQ(av.STORE_ERROR_FLAG.extent(), 8);
    EXPECT_EQ(av.ACLASS.extent1(), 8);
    EXPECT_EQ(av.ACLASS.extent2(), 3);
    // FETCH has one column for each of the eight directions, including the four the file does not
    // give.
    EXPECT_EQ(av.FETCH.extent2(), 8);
    EXPECT_EQ(av.S.extent1(), 3);
    EXPECT_EQ(av.S.extent2(), 4);
}

// ---- Mutations --------------------------------------------------------------------

namespace {

struct Case {
    // The name is only a SCOPED_TRACE label, so it appears on any failing expectation of its case.
    const char* name;
    // Writes the watershed file (or what stands in its place) and gives the
    // path for FLN(1).
    std::function<std::string(TempDir&, const std::string& base)> setup;
    // Every case expects status 0, so stops and aborts are told apart by their out, err and info
    // texts alone.
    int status;
    std::string out, err, info;
};

std::function<std::string(TempDir&, const std::string&)> file(std::function<void(ShedFile&)> edit) {
    // The edit works on a fresh copy of the base text each time, so cases never see one another's
    // edits.
    return [edit](TempDir& d, const std::string& base) {
        ShedFile f(base);
        edit(f);
        d.write("basin/shed_shd.r2c", f.text());
        return kPath;
    };
}

// A missing file, a folder in its place and an FLN entry with no file name all give this same
// text.
const std::string kNotFoundOut = out_lines({kEmpty, " Fatal error", " basin\\******_shd.r2c file not found",
                                            " not found. Please check the event\\event.evt file",
                                            " for correct keyword and/or file name", kEmpty});
const std::string kNotFoundErr = "Program aborted in read_shd_ef @ 1301\n";
// Stops raised while parsing the header all print this line on stderr.
const std::string kStopped = " Stopped in read_shed_ef\n";

std::string parse_error_out(const std::string& line) {
    // Both the file name and the offending line are padded to their fixed lengths, so the record
    // carries 256 and 4096 characters before its LF.
    return "ERROR parsing " + pad(kPath, 256) + "\n" + "   in line: " + pad(line, 4096) + "\n";
}

std::string slope_out(int n, int row, int col) {
    // The path of FLN(1), all 256 characters, follows the label; the
    // free-format record continues it on further records.
    const std::string label = " In read_shed_ef reading the file :";
    // The label's 35 characters plus the 256-character path make 291 characters, too many for one
    // 80-column record.
    std::string first = label + pad(kPath, 256);
    std::string s;
    std::size_t at = 0;
    while (at < first.size()) {
        // The first record takes 80 characters and each later one a leading blank plus 79. For 291
        // characters this gives records of 80, 79, 79 and the last 53, which append clamps at the
        // string's end.
        const std::size_t take = at == 0 ? 80 : 79;
        if (at != 0) s += ' ';
        s.append(first, at, take).append("\n");
        at += take;
    }
    // The slope printed is the -0.5 the cases write; n, row and column place the offending cell.
    return s + out_lines({" The slope in grid no " + i12(n) + " is  -0.5000000    ", " row" + i12(row) + " col" + i12(col),
                          " Please check the elevations in the map file ",
                          " or change the slope value in the shd file",
                          " The former is recommended as the permanent solution", kEmpty});
}

std::vector<std::string> rows_with(std::initializer_list<std::pair<int, std::string>> changed) {
    std::vector<std::string> r = kCellRows;
    // Rows are picked by their 1-based cell number, and rows not listed keep their base text.
    for (const auto& [n, row] : changed) r[static_cast<std::size_t>(n - 1)] = row;
    return r;
}

// The diagnostics of the base file with some cell rows changed.
std::string info_with_rows(std::initializer_list<std::pair<int, std::string>> changed) {
    return info_lines(concat({{kEmpty, kDebugLine}, kBlockHead, rows_with(changed), fetch_rows()}));
}

// A grid of 2000000000 rows by 2000000000 columns: 4.0E18 raster cells.
void huge_grid(ShedFile& f) {
    // The literals include the base file's leading tab and spaces, since find matches whole lines
    // only.
    f.replace("\t:xCount                  4", ":xCount 2000000000");
    f.replace("  :yCount                  3", ":yCount 2000000000");
}

// The cell rows and fetch rows of the base file for cells numbered anew:
// cell n takes the raster cell of base cell old[n - 1], with its position and
// values; only its number changes.
std::vector<std::string> renumbered(const std::vector<int>& old) {
    const std::vector<std::string> fetch = fetch_rows();
    std::vector<std::string> cell_rows, fetch_part;
    for (int n = 1; n <= static_cast<int>(old.size()); ++n) {
        // o is the 0-based index of the base cell whose row and fetch records the new cell n takes
        // over.
        const std::size_t o = static_cast<std::size_t>(old[static_cast<std::size_t>(n - 1)] - 1);
        cell_rows.push_back(kCellRows[o]);
        // Only the cell number, in columns 1 to 5 after the leading blank, is rewritten: the last
        // 5 characters of i12(n). The row and column stay those of the raster cell.
        cell_rows.back().replace(1, 5, i12(n).substr(7));
        for (std::size_t k = 0; k < 3; ++k) fetch_part.push_back(fetch[3 * o + k]);
        // The number is written into the first of the three fetch records just copied, in its 12
        // columns after the blank.
        fetch_part[fetch_part.size() - 3].replace(1, 12, i12(n));
    }
    return concat({kBlockHead, cell_rows, fetch_part});
}

#if defined(_WIN32)
// The file of the open failure's case, held until the case ends.
HANDLE held_file = INVALID_HANDLE_VALUE;
#endif

std::vector<Case> cases() {
    // This load record is printed once the data block is reached, so stops that come later keep it
    // ahead of their own text.
    const std::string base_out = kLoadLine + "\n";
    // These are the diagnostics when the run stops after the debug line but before the cell table.
    const std::string debug_info = info_lines({kEmpty, kDebugLine});
    auto info_with_debug = [](const std::string& debug) {
        return info_lines(concat({{kEmpty, debug}, kBlockHead, kCellRows, fetch_rows()}));
    };
    return {
        {"missing file", [](TempDir&, const std::string&) { return kPath; }, 0, kNotFoundOut, kNotFoundErr, ""},
        {"folder in its place",
         [](TempDir& d, const std::string&) {
             // A folder under the file's name gets the same outcome as no file at all.
             d.mkdir("basin/shed_shd.r2c");
             return kPath;
         },
         0, kNotFoundOut, kNotFoundErr, ""},
        {"no name in the event file", [](TempDir&, const std::string&) { return std::string("..\\"); }, 0,
         kNotFoundOut, kNotFoundErr, ""},
        {"extension other than r2c",
         [](TempDir& d, const std::string& base) {
             // The content is the good base file, so this stop comes from the extension alone.
             d.write("basin/shed_shd.txt", base);
             return std::string("..\\basin\\shed_shd.txt");
         },
         0,
         out_lines({" Old format shd files not accepted", " Please create EF ????_shd.r2c files & rerun"}),
         "Program aborted in read_shd_ef @ 994\n", ""},
        {"extension in capitals",
         [](TempDir& d, const std::string& base) {
             // The outcome equals the base file's, so the extension is accepted whatever its case.
             d.write("basin/SHED_SHD.R2C", base);
             return std::string("..\\basin\\SHED_SHD.R2C");
         },
         0, base_out, "", base_info()},
        {"file type other than r2c",
         file([](ShedFile& f) { f.replace(":FileType r2c  ASCII  EnSim 1.0", ":FileType tb0  ASCII  EnSim 1.0"); }),
         0,
         "ERROR in file: \nExpected: r2c Found: " + pad("tb0", 128) + "\n" +
             parse_error_out(":FileType tb0  ASCII  EnSim 1.0"),
         kStopped, ""},
        {"data format neither ascii nor binary",
         file([](ShedFile& f) { f.replace(":FileType r2c  ASCII  EnSim 1.0", ":FileType r2c  text"); }), 0,
         " Stopped: invalid file format\n" + parse_error_out(":FileType r2c  text"), kStopped, ""},
        {"keyword without a value", file([](ShedFile& f) { f.replace("\t:xCount                  4", "\t:xCount  \t"); }),
         0, parse_error_out(":xCount"), kStopped, ""},
        {"attribute name without a number",
         file([](ShedFile& f) { f.replace(":AttributeName 10 Chnl", ":AttributeName ten Chnl"); }), 0,
         "Read 'ten' but expected a number\n" + parse_error_out(":AttributeName ten Chnl"), kStopped, ""},
        {"1001 attributes",
         file([](ShedFile& f) {
             std::vector<std::string> more;
             // Attributes 22 to 1001 follow the base file's 21; the parse error quotes the 1001st,
             // so the ones before it pass.
             for (int i = 22; i <= 1001; ++i) more.push_back(":AttributeName " + std::to_string(i) + " extra");
             // Placed ahead of xCount, the added lines stay inside the header.
             f.insert_before("\t:xCount                  4", more);
         }),
         0, parse_error_out(":AttributeName 1001 extra"), kStopped, ""},
        {"no :endheader, a data line ends the header",
         file([](ShedFile& f) {
             f.erase(":EndHeader");
             // With ":EndHeader" gone, this extra line ends the header and is not read as data:
             // the outcome matches the base file, whose first data row still follows.
             f.insert_before("         0          1          2          0", {"   9   9   9   9"});
         }),
         0, base_out, "", base_info()},
        {"end of file in the header", file([](ShedFile& f) { f.keep_first(30); }), 0,
         "ERROR: Premature EndOfFile encountered\n", kStopped, ""},
        {"no :endheader and no data", file([](ShedFile& f) { f.keep_first(f.find(":EndHeader")); }), 0,
         "ERROR: Premature EndOfFile encountered\n", kStopped, ""},
        {"old format: a frac attribute",
         file([](ShedFile& f) { f.replace(":AttributeName 10 Chnl", ":AttributeName 10 Frac"); }), 0,
         base_out + out_lines({kEmpty, " Error: old format shd file found",
                               " Please create a new bsnm_shd.r2c file using the", " current version of tolv.exe",
                               kEmpty}),
         "Program aborted in read_shed_ef @ 447\n", ""},
        {"frac as a class fraction's name",
         file([](ShedFile& f) { f.replace(":AttributeName 20 Water", ":AttributeName 20 frac"); }), 0, base_out, "",
         base_info()},
        {"negative slope in a basin cell", file([](ShedFile& f) { f.value(kChnlSlope, 2, 1, "-0.5"); }), 0,
         base_out + slope_out(3, 2, 1), "Program aborted in read_shed_ef @ 756\n", debug_info},
        {"negative slope outside the basin", file([](ShedFile& f) { f.value(kChnlSlope, 3, 2, "-0.5"); }), 0,
         base_out + slope_out(7, 3, 2), "Program aborted in read_shed_ef @ 756\n", debug_info},
        {"fractions not adding up to 1.0",
         file([](ShedFile& f) {
             // Cell 1 adds up to 1.0 as written, cell 2 to zero and cell 3 to 1.2. Cell 3's
             // fractions are divided by 1.2 into 0.50, 0.25 and 0.25, while cell 2 warns three
             // times that its total area is 0.0.
             f.value(kForest, 1, 2, "0.45").value(kWater, 1, 2, "0.35").value(kImpervious, 1, 2, "0.2");
             f.value(kForest, 1, 3, "0.0").value(kWater, 1, 3, "0.0").value(kImpervious, 1, 3, "0.0");
             f.value(kForest, 2, 1, "0.6").value(kWater, 2, 1, "0.3").value(kImpervious, 2, 1, "0.3");
         }),
         0, base_out, "",
         info_lines(concat(
             {{kEmpty, kDebugLine, " Warning: area correction in grid(n,i,j)    1    1    2  1.00000",
               " Warning: area correction in grid(n,i,j)    2    1    3  0.00000",
               " Warning: total area = 0.0 for grid(n,i,j)    2    1    3",
               " Warning: total area = 0.0 for grid(n,i,j)    2    1    3",
               " Warning: total area = 0.0 for grid(n,i,j)    2    1    3",
               " Warning: area correction in grid(n,i,j)    3    2    1  1.20000"},
              kBlockHead,
              rows_with({{1, "     1    1    2       123.5    10.25  0.1000   245.    1 0.0500    1    3    0   1.00   "
                             "0.45 0.35 0.20"},
                         {2, "     2    1    3       250.3     3.50  0.0400   313.    1 0.0200    0    4    0   1.00   "
                             "0.00 0.00 0.00"},
                         {3, "     3    2    1        10.5     1.12  0.0025   180.    2 0.0100    1    4    0   0.75   "
                             "0.50 0.25 0.25"}}),
              fetch_rows()}))},
        {"debug grid equal to the basin cells",
         file([](ShedFile& f) { f.replace(":DebugGridNo             4", ":DebugGridNo             6"); }), 0,
         base_out, "", info_with_debug(" Debug grid reset to grid number n,row col      6      2      4")},
        {"debug grid beyond the basin",
         file([](ShedFile& f) { f.replace(":DebugGridNo             4", ":DebugGridNo             7"); }), 0,
         out_lines({" debug grid is outside the watershed", " This can happen if:",
                    "      You chose the wrong number or", "      You are using a subwatershed",
                    " Please edit the shd file so", " DebugGridNumber < NumGridsInBasin", " " + i12(7) + i12(6),
                    kEmpty}),
         "Program aborted in read_shd_ef @ 244\n", ""},
        {"no debug grid", file([](ShedFile& f) { f.erase(":DebugGridNo             4"); }), 0, base_out, "",
         info_with_debug(" Debug grid reset to grid number n,row col      0      0      0")},
        {"negative debug grid",
         file([](ShedFile& f) { f.replace(":DebugGridNo             4", ":DebugGridNo             -3"); }), 0,
         base_out, "", info_with_debug(" Debug grid reset to grid number n,row col     -3      0      0")},
        {"more basin cells than numbered cells",
         file([](ShedFile& f) { f.replace(":NumGridsInBasin         6", ":NumGridsInBasin         9"); }), 0,
         bad_file_out({" NumGridsInBasin =" + i12(9), " is greater than TotalNumOfGrids =" + i12(8)}),
         "Program aborted in read_shed_ef @ NumGridsInBasin\n", ""},
        {"fewer attributes than classes",
         file([](ShedFile& f) { f.replace(":ClassCount              3", ":ClassCount              22"); }), 0,
         bad_file_out({" The file has" + i12(21) + " attributes, fewer than",
                       " the" + i12(22) + " class fractions of ClassCount"}),
         "Program aborted in read_shed_ef @ ClassCount\n", ""},
        {"grid number above the numbered cells", file([](ShedFile& f) { f.value(kRank, 3, 3, "9"); }), 0,
         base_out + bad_file_out({" The grid number (rank) in row" + i12(3) + " col" + i12(3), " is   9.000000    ",
                                  " above TotalNumOfGrids =" + i12(8)}),
         "Program aborted in read_shed_ef @ rank\n", ""},
        {"grid number above the grid map's 32767",
         file([](ShedFile& f) {
             // Numbered cells beyond 32767 need a file of as many bytes:
             // a comment line of the header makes it so.
             f.replace(":TotalNumOfGrids         8", ":TotalNumOfGrids         40000");
             // The comment line makes the file large enough for 40000 numbered cells, so only the
             // 32767 limit of the grid map is left to catch the grid number.
             f.insert_before(":TotalNumOfGrids         40000", {"#" + std::string(40000, ' ')});
             // Row 3, column 3 is base cell 8, now given a number within TotalNumOfGrids but above
             // what the grid map holds.
             f.value(kRank, 3, 3, "32768");
         }),
         0,
         base_out + bad_file_out({" The grid number (rank) in row" + i12(3) + " col" + i12(3), " is   32768.00    ",
                                  " above 32767, the largest grid number the grid map holds"}),
         "Program aborted in read_shed_ef @ rank\n", ""},
        {"grid number beyond the 32-bit range", file([](ShedFile& f) { f.value(kRank, 1, 4, "3.0E9"); }), 0,
         base_out + bad_file_out({" The grid number (rank) in row" + i12(1) + " col" + i12(4), " is  3.0000000E+09",
                                  " above 32767, the largest grid number the grid map holds"}),
         "Program aborted in read_shed_ef @ rank\n", ""},
        {"grid numbers of 0 or below number no cell",
         file([](ShedFile& f) {
             // All four values fill raster cells that are 0 in the base map and truncate to 0 or
             // below. The diagnostics match the base, but the load record shows the rewritten
             // first 12 columns, "      -0.5  ".
             f.value(kRank, 1, 1, "-0.5").value(kRank, 1, 4, "0.9").value(kRank, 3, 1, "-40000");
             f.value(kRank, 3, 4, "-3.0E9");
         }),
         0, " " + i12(1) + "      -0.5  \n", "", base_info()},
        {"river class above the river classes", file([](ShedFile& f) { f.value(kIak, 2, 2, "3"); }), 0,
         base_out + bad_file_out({" The river class (iak) of grid no" + i12(4) + " is" + i12(3),
                                  " row" + i12(2) + " col" + i12(2),
                                  " It must lie between 1 and NumRiverClasses =" + i12(2)}),
         "Program aborted in read_shed_ef @ iak\n", ""},
        {"river class 0", file([](ShedFile& f) { f.value(kIak, 1, 2, "0.5"); }), 0,
         base_out + bad_file_out({" The river class (iak) of grid no" + i12(1) + " is" + i12(0),
                                  " row" + i12(1) + " col" + i12(2),
                                  " It must lie between 1 and NumRiverClasses =" + i12(2)}),
         "Program aborted in read_shed_ef @ iak\n", ""},
        {"river class outside the basin is not checked", file([](ShedFile& f) { f.value(kIak, 3, 3, "9"); }), 0,
         base_out, "", base_info()},
        {"integers beyond the 32-bit range",
         file([](ShedFile& f) { f.value(kNext, 1, 2, "3.0E9").value(kChnl, 1, 2, "-3.0E9"); }), 0, base_out, "",
         info_with_rows({{1, "     1    1    2       123.5    10.25  0.1000   245.    1 0.0500**********    0   1.00   "
                             "0.25 0.25 0.50"}})},
        {"no basin cells",
         file([](ShedFile& f) {
             f.replace(":NumGridsInBasin         6", ":NumGridsInBasin         0");
             // Without the debug grid line, the reset reports 0 0 0, as in the "no debug grid"
             // case, and the table ends with its heading.
             f.erase(":DebugGridNo             4");
         }),
         0, base_out, "",
         info_lines(concat({{kEmpty, " Debug grid reset to grid number n,row col      0      0      0"}, kBlockHead}))},
        {"no class count: every attribute is a named one",
         file([](ShedFile& f) { f.erase(":ClassCount              3"); }), 0, base_out, "",
         [] {
             std::vector<std::string> lines = {kEmpty, kDebugLine};
             // Each of the six basin cells has no class fractions, so each warns with a correction
             // of 0.00000.
             const char* at[] = {"    1    1    2", "    2    1    3", "    3    2    1",
                                 "    4    2    2", "    5    2    3", "    6    2    4"};
             for (const char* cell : at)
                 lines.push_back(std::string(" Warning: area correction in grid(n,i,j)") + cell + "  0.00000");
             lines.insert(lines.end(), kBlockHead.begin(), kBlockHead.end());
             // The cell rows keep their first 88 characters, through the frac column, since no
             // class columns follow.
             for (const std::string& row : kCellRows) lines.push_back(row.substr(0, 88));
             return info_lines(concat({lines, fetch_rows()}));
         }()},
        // Grid numbers, not the row order of the raster cells, say which cell
        // is which: cells 1 and 2 swap places, 3, 4 and 6 move round, and 7
        // and 8 swap.
        {"grid numbers out of row order",
         file([](ShedFile& f) { f.grid(kRank, {"0", "2", "1", "0", "6", "3", "5", "4", "0", "8", "7", "0"}); }), 0,
         base_out, "",
         info_lines(concat({{kEmpty, " Debug grid reset to grid number n,row col      4      2      4"},
                            renumbered({2, 1, 4, 6, 5, 3})}))},
        // Each "rank" numbers every cell, so only the last one's numbers
        // count, and only they are checked.
        {"a second rank replaces a first one beyond the numbered cells",
         file([](ShedFile& f) {
             // Attribute 7 becomes a second "rank" that carries the base grid numbers, so the map
             // stays as in the base file.
             f.replace(":AttributeName 7 ChnlLength", ":AttributeName 7 rank").grid(kChnlLength, kBaseRanks);
             // The first rank now holds values that alone would stop the run, yet the outcome is
             // the base one because the later rank overwrites them.
             f.value(kRank, 1, 4, "9").value(kRank, 3, 1, "32768").value(kRank, 3, 4, "3.0E9");
         }),
         0, base_out, "", base_info()},
        {"a second rank beyond the numbered cells",
         file([](ShedFile& f) {
             f.replace(":AttributeName 7 ChnlLength", ":AttributeName 7 rank").grid(kChnlLength, kBaseRanks);
             // Row 3, column 3 gets 9 in the last rank, which is the one checked, so the rank stop
             // follows.
             f.value(kChnlLength, 3, 3, "9");
         }),
         0,
         base_out + bad_file_out({" The grid number (rank) in row" + i12(3) + " col" + i12(3), " is   9.000000    ",
                                  " above TotalNumOfGrids =" + i12(8)}),
         "Program aborted in read_shed_ef @ rank\n", ""},
        // In single precision both cells' fractions add up to exactly 1.0,
        // so neither is corrected (in double precision the sums exceed 1.0
        // by about 3.0E-8).
        {"fractions adding up to 1.0 in single precision",
         file([](ShedFile& f) {
             // Cells 4 and 5 (row 2, columns 2 and 3) keep their new fractions as written, and no
             // area warning appears.
             f.value(kForest, 2, 2, "0.17").value(kWater, 2, 2, "0.23").value(kImpervious, 2, 2, "0.6");
             f.value(kForest, 2, 3, "0.01").value(kWater, 2, 3, "0.02").value(kImpervious, 2, 3, "0.97");
         }),
         0, base_out, "",
         info_with_rows({{4, "     4    2    2      1500.0    40.00  0.0000   150.    2 0.0030    2    6    1   1.00   "
                             "0.17 0.23 0.60"},
                         {5, "     5    2    3        88.7     5.00  0.5000   200.    1 0.1250    0    6    0   0.50   "
                             "0.01 0.02 0.97"}})},
        // The slope column is the square of the stored root: 0.00045 in the
        // file gives 0.000450000021 (0.0005), the file's value itself 0.0004.
        {"slope squared back from its root", file([](ShedFile& f) { f.value(kChnlSlope, 1, 2, "0.00045"); }), 0,
         base_out, "",
         info_with_rows({{1, "     1    1    2       123.5    10.25  0.0005   245.    1 0.0500    1    3    0   1.00   "
                             "0.25 0.25 0.50"}})},
        // A header that declares more values than the file's bytes can hold
        // ends the run before its grids take any memory: the attribute
        // values, or the grid map where no attribute comes before it.
        {"attribute values of 2000000000 by 2000000000 cells", file(huge_grid), 0, "",
         "Program aborted: " + kPath + " (4299 bytes) declares a grid of 2000000000 x 2000000000 cells for 21 "
         "attributes, more values than the file can hold\n", ""},
        {"2000000000 numbered cells",
         file([](ShedFile& f) { f.replace(":TotalNumOfGrids         8", ":TotalNumOfGrids 2000000000"); }), 0, "",
         "Program aborted: " + kPath + " (4319 bytes) declares 2000000000 numbered cells, more than the file can "
         "hold\n", ""},
        {"grid map of 2000000000 by 2000000000 cells",
         file([](ShedFile& f) {
             // Removing every line that starts with ":Attribute" leaves a header that declares no
             // attributes at all.
             std::erase_if(f.lines, [](const std::string& l) { return l.rfind(":Attribute", 0) == 0; });
             // ClassCount goes too, leaving a header with no attributes and no class fractions.
             f.erase(":ClassCount              3");
             huge_grid(f);
         }),
         0, "",
         "Program aborted: " + kPath + " (3715 bytes) declares a grid of 2000000000 x 2000000000 cells for 0 "
         "attributes, more values than the file can hold\n", ""},
        {"open failure",
         [](TempDir& d, const std::string&) {
#if defined(_WIN32)
             // A file that another program holds without sharing exists but
             // cannot be opened.
             d.write("basin/shed_shd.r2c", "");
             // Share mode 0 keeps the file from being opened again while the handle is held; the
             // loop closes it after the run.
             held_file = ::CreateFileW(std::filesystem::path(d.file("basin/shed_shd.r2c")).wstring().c_str(),
                                       GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
             EXPECT_NE(held_file, INVALID_HANDLE_VALUE);
#else
             // A socket is a file that exists but cannot be opened.
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             // Binding a Unix socket creates a filesystem entry at the path, and closing the
             // descriptor leaves that entry in place.
             sockaddr_un a{};
             a.sun_family = AF_UNIX;
             const std::string p = d.file("basin/shed_shd.r2c");
             std::snprintf(a.sun_path, sizeof a.sun_path, "%s", p.c_str());
             // If bind fails, nothing exists at the path and the case would turn into the
             // missing-file one, so the result is checked.
             EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
             ::close(fd);
#endif
             return kPath;
         },
         0,
         out_lines({kEmpty, " Problems in file" + i12(1) + pad(kPath, 40),
                    " Warning: Error opening or reading fln:" + pad(kPath, 30), " iostat code =" + i12(30)}),
         "program aborted in read_shed_ef @ 130\n",
         info_lines({" Warning: Error opening or reading fln:" + pad(kPath, 30)})},
    };
}

}  // namespace

TEST_F(ReadShedEf, MutationsOfTheBaseFile) {
    // Each case gets its own temp folder, apart from the fixture's, and reads the fixture's base
    // text.
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        TempDir d;
        d.mkdir("dds");
        d.mkdir("basin");
        const std::string path = c.setup(d, base);
        // State is cleared after setup and before the run, so nothing from an earlier case is
        // carried into this one.
        reset_model_state();
        expect_outcome(run_reader(d, path), c.status, c.out, c.err, c.info);
#if defined(_WIN32)
        // The handle is closed before d goes out of scope at the end of the iteration, so the held
        // file no longer stands in the way.
        if (held_file != INVALID_HANDLE_VALUE) ::CloseHandle(held_file);
        held_file = INVALID_HANDLE_VALUE;
#endif
    }
}

TEST_F(ReadShedEf, WordWhereANumberBelongsEndsTheRunInTheParser) {
    ShedFile f(base);
    f.replace("  :yCount                  3", "  :yCount                  three");
    const Outcome got = run_file(f.text());
    // The parser ends the process with its own status, unlike the reader's stops, which all give
    // 0.
    EXPECT_EQ(got.status, 59);
    EXPECT_EQ(got.out, "");
    // rfind with position 0 checks only that err starts with this text; the rest of the message is
    // not compared.
    EXPECT_EQ(got.err.rfind("Run-time error 59", 0), 0u) << got.err;
    EXPECT_EQ(got.info, "");
}

#if !defined(_WIN32)  // a named pipe
TEST_F(ReadShedEf, HeaderReadFailureOtherThanEndOfFileEndsTheRun) {
    // A pipe under the file's name opens but cannot be read as a file.
    ASSERT_EQ(::mkfifo(dir.file("basin/shed_shd.r2c").c_str(), 0644), 0);
    const Outcome got = run();
    // The status differs from the word-for-number case, so the two header failures can be told
    // apart.
    EXPECT_EQ(got.status, 61);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err.rfind("Run-time error 61", 0), 0u) << got.err;
    // The message names the path as it was given to FLN, backslashes included.
    EXPECT_NE(got.err.find("..\\basin\\shed_shd.r2c"), std::string::npos) << got.err;
    EXPECT_EQ(got.info, "");
}
#endif

TEST_F(ReadShedEf, IntegerTablesTakeEveryRealWithoutUndefinedBehaviour) {
    using L = std::numeric_limits<std::int32_t>;
    // Truncation goes toward zero, so 12.9 gives 12, -12.9 gives -12 and -0.5 gives 0.
    EXPECT_EQ(shed::truncate_to_int32(12.9f), 12);
    EXPECT_EQ(shed::truncate_to_int32(-12.9f), -12);
    EXPECT_EQ(shed::truncate_to_int32(-0.5f), 0);
    // 2147483520 is the largest float below 2^31, and it converts exactly.
    EXPECT_EQ(shed::truncate_to_int32(2147483520.0f), 2147483520);
    // 2^31 is one past the int32 maximum, so it and anything larger, infinity included, saturate
    // to the maximum.
    EXPECT_EQ(shed::truncate_to_int32(2147483648.0f), L::max());
    // -2^31 is exactly the int32 minimum; -3.0E9 and minus infinity saturate to it.
    EXPECT_EQ(shed::truncate_to_int32(-2147483648.0f), L::min());
    EXPECT_EQ(shed::truncate_to_int32(-3.0e9f), L::min());
    EXPECT_EQ(shed::truncate_to_int32(std::numeric_limits<float>::infinity()), L::max());
    EXPECT_EQ(shed::truncate_to_int32(-std::numeric_limits<float>::infinity()), L::min());
    // NaN has no integer value, so it gives 0.
    EXPECT_EQ(shed::truncate_to_int32(std::numeric_limits<float>::quiet_NaN()), 0);
}

// A class count far below zero counts as no class: every attribute is a named
// one, no class fraction is read, and no count derived from it wraps around.
TEST_F(ReadShedEf, ClassCountsFarBelowZeroReadNoClassFractions) {
    using L = std::numeric_limits<std::int32_t>;
    const struct {
        const char* count;
        // ntype is classcount - 1 and stops at the int32 minimum: -1 gives -2, -2147483647 gives
        // the minimum, and the minimum itself stays put instead of wrapping to the maximum.
        std::int32_t classcount, ntype;
    } cases[] = {
        {"-1", -1, -2},
        {"-2147483640", -2147483640, -2147483641},
        {"-2147483647", -2147483647, L::min()},
        {"-2147483648", L::min(), L::min()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        reset_model_state();
        ShedFile f(base);
        f.replace(":ClassCount              3", std::string(":ClassCount              ") + c.count);
        const Outcome got = run_file(f.text());
        ASSERT_EQ(got.status, 0) << got.err;
        EXPECT_EQ(got.err, "");
        EXPECT_EQ(av.classcount, c.classcount);
        EXPECT_EQ(av.ntype, c.ntype);
        // ACLASS has no class column, so no fraction is read and none is stored.
        EXPECT_EQ(av.ACLASS.extent2(), 0);
        // The named attributes were read all the same.
        EXPECT_EQ(av.IBN(3), 2);
        EXPECT_EQ(av.ELEV(1), 245.0f);
    }
}

TEST_F(ReadShedEf, TableGroupsThatCannotBeCreatedEndTheRunWithTheirTexts) {
    struct Failure {
        // step runs on its own, outside the reader, with av sized by hand before each run.
        void (*step)();
        int countdown;
        const char* text;
    };
    const Failure failures[] = {
        {shed::create_early_cell_tables, 1, "Error with allocation of area16a arrays in sheda\n"},
        {shed::create_early_cell_tables, 29, "Error with allocation of area16a arrays in sheda\n"},
        {shed::create_early_cell_tables, 30, "Error with allocation of Fetch vectors in read_shed @ 336\n"},
        {shed::create_late_cell_tables, 1, "Warning: error with allocation of  arrays in read_shd @ 676\n"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.text);
        reset_model_state();
        // The sizes stand in for a header's values, since no file is read; the same sizes are set
        // before every step.
        av.gridcount = 5;
        av.classcount = 2;
        av.gridrows = av.gridcols = 3;
        state::fail_creation_countdown = f.countdown;
        auto r = run_captured(f.step);
        // A failed creation prints its text on stderr and still gives status 0, like the reader's
        // other stops.
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, f.text);
    }
}

TEST_F(ReadShedEf, EarlyGroupsArePassedOverWhenTheyExistAndFetchIsClearedAgain) {
    av.gridcount = 4;
    av.classcount = 2;
    av.gridrows = 2;
    av.gridcols = 3;
    auto r = run_captured(shed::create_early_cell_tables);
    ASSERT_EQ(r.status, 0) << r.err;
    // XXX and GRID_AREA are sized by gridcount, which is 4 here.
    EXPECT_EQ(av.XXX.extent(), 4);
    EXPECT_EQ(av.GRID_AREA.extent(), 4);
    av.DA(2) = 7.0f;
    av.FETCH(3, 8) = 5.0f;
    av.gridcount = 9;  // a second call keeps what exists
    r = run_captured(shed::create_early_cell_tables);
    ASSERT_EQ(r.status, 0) << r.err;
    // DA keeps its 4 entries and its value, although gridcount now asks for 9.
    EXPECT_EQ(av.DA.extent(), 4);
    EXPECT_EQ(av.DA(2), 7.0f);
    // FETCH is zeroed again on every call, even when it already exists.
    EXPECT_EQ(av.FETCH(3, 8), 0.0f);

    reset_model_state();
    // Negative counts create empty tables instead of failing.
    av.gridcount = -3;
    av.classcount = -1;
    av.gridrows = -2;
    r = run_captured(shed::create_early_cell_tables);
    ASSERT_EQ(r.status, 0) << r.err;
    // Zero extents across SLOPE, S and FETCH show that each negative count was treated as none.
    EXPECT_EQ(av.SLOPE.extent(), 0);
    EXPECT_EQ(av.S.extent1(), 0);
    EXPECT_EQ(av.FETCH.extent1(), 0);
}

TEST_F(ReadShedEf, ExampleProjectWatershedIsReadWithoutWarnings) {
    // The example project's watershed file is copied into basin and read by its own name.
    dir.write("basin/example_shd.r2c", read_file(EXAMPLE_DIR "/basin/example_shd.r2c"));
    const Outcome got = run("..\\basin\\example_shd.r2c");
    ASSERT_EQ(got.status, 0) << got.out << got.err;
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(av.classcount, 3);
    EXPECT_EQ(av.nrvr, 2);
    EXPECT_EQ(av.gridcount, 12);
    EXPECT_EQ(av.numgridsinbasin, 10);
    // A clean example file writes no warning anywhere in the diagnostics.
    EXPECT_EQ(got.info.find("Warning"), std::string::npos) << got.info;
    // The example's debug grid is cell 5, at row 2, column 2.
    EXPECT_NE(got.info.find(" Debug grid reset to grid number n,row col      5      2      2\r\n"), std::string::npos)
        << got.info;
}

TEST_F(ReadShedEf, ProjectionIsCutToTheTenCharactersOfTheModelState) {
    ShedFile f(base);
    // LAMBERTCONIC has twelve characters, two more than COORDSYS1 holds.
    f.replace(":Projection              UTM", ":Projection              LAMBERTCONIC");
    const Outcome got = run_file(f.text());
    ASSERT_EQ(got.status, 0) << got.err;
    // view() shows the stored characters as a string, which lets the cut text be compared
    // directly.
    EXPECT_EQ(av.COORDSYS1.view(), "LAMBERTCON");
}
