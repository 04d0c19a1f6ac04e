// The parameter file writer: the whole file against one worked-out by hand
// (tests/fixtures/write_par_10_expected.par, the creation date masked), the
// variants of its arguments and of the model state, the console lines, the
// open failure, a write failure that must leave the old file whole, and the
// round trip through the parameter reader.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "par/par_values.h"
#include "par/read_par_parser.h"
#include "par/rewrite_check.h"
#include "par/write_par_10.h"
#include "par/write_par_sections.h"
#include "runtime/list_io.h"
#include "runtime/replacement.h"
#include "runtime/units.h"
#include "state/area_veldarin.h"
#include "test_support.h"

using testing_support::FileSizeLimit;
using testing_support::read_file;
using testing_support::run_captured;
using testing_support::RunResult;
using testing_support::TempDir;

namespace {

const std::string kExpected = FIXTURE_DIR "/write_par_10_expected.par";
const std::string kReaderFixture = FIXTURE_DIR "/par_reader_complete.par";
const std::string kPath = "..\\basin.par";  // from the run's folder dds/
constexpr int kCreationLine = 2;

// ---- Model state -----------------------------------------------------------------

template <class T>
void set(Table<T>& t, std::initializer_list<T> v) {
    int i = 1;
    for (const T& x : v) t(i++) = x;
}

// As the driver and the watershed reader leave it: three land classes with the
// water class second to last, two river classes.
void counts_and_tables(int rivers = 2) {
    av.classcount = 3;
    av.ntype = 2;
    av.nrvr = rivers;
    av.gridcount = 4;
    av.numgridsinbasin = 3;
    av.FLN.create(601);
    av.FILENAME.create(1000);
    av.FLN(25) = kPath;
    av.FILENAME(25) = kPath;
    av.NSDC.create(3);
    av.SNOCAP.create(3);
    av.IDUMP.create(3);
}

// A state that every field holds exactly and that the reader takes back
// unchanged (its checks pass), apart from the water class's interception.
void fill_state(int rivers = 2) {
    counts_and_tables(rivers);
    create_parameter_tables();

    av.comment_count = 3;
    av.PARFILECOMMENT(1) = "# Rewritten by the writer's test";
    av.PARFILECOMMENT(2) = std::string("#").append(71, '-');
    av.PARFILECOMMENT(3) = "#";

    av.iopt = 0;
    av.itype = 3;  // as read; the file gets the type from before the read
    av.itype_as_real = 0.0f;
    av.itrace = 4;
    av.a1 = 1.0f, av.a2 = -45.5f, av.a3 = 0.05f, av.a4 = 0.03f, av.a5 = 0.75f, av.a6 = 300.0f;
    av.a7 = 0.9f, av.a8 = 2.0f, av.a9 = 0.333f, av.a10 = 1.5f, av.a11 = 0.01f, av.a12 = 0.1f;
    av.fmadjust = 0.25f, av.fmalow = 0.5f, av.fmahigh = 1.5f, av.gladjust = 1.25f;
    av.rlapse = 0.002f, av.tlapse = -0.0065f;
    av.elvref = 1250.0f, av.rainsnowtemp = -0.5f, av.radiusinflce = 50.0f, av.smoothdist = 20.0f;
    av.flgevp2 = 2.0f, av.albe = 0.11f, av.tempa2 = 0.0f, av.tempa3 = 2.5f, av.tton = -1.0f, av.lat = 48.5f;
    set(av.CHNL, {0.8f, 0.9f, 1.1f, 1.2f, 1.3f});
    av.numa = 0, av.nper = 1, av.kc = 5, av.maxn = 100, av.ddsflg = 1, av.errflg = 2;

    set(av.RIVTYPE, {Name10("river"), Name10("lake")});
    set(av.FLZ_O, {0.5f, 2.0f});
    set(av.PWR_O, {1.5f, 3.0f});
    set(av.R1N_O, {0.1f, 0.075f});
    set(av.R2N_O, {0.035f, 0.04f});
    set(av.MNDR_O, {1.0f, 1.2f});
    set(av.AA2_O, {1.1f, 0.0f});
    set(av.AA3_O, {0.043f, 0.05f});
    set(av.AA4_O, {0.8f, 1.3f});
    set(av.THETA_O, {0.4f, 0.5f});
    set(av.WIDEP_O, {20.0f, 250.0f});
    set(av.KCOND_O, {0.2f, 1.5f});
    set(av.POOL_O, {0.0f, 12.5f});
    set(av.RLAKE_O, {0.0f, 0.5f});
    for (int k = 3; k <= rivers; ++k) av.WIDEP_O(k) = 20.0f;  // the reader stops on a ratio of 0

    set(av.NCLASS, {Name10("coniferous"), Name10("water"), Name10("crop")});
    set(av.DS, {1.0f, 0.0f, 2.5f});
    set(av.DSFS, {1.5f, 0.0f, 3.0f});
    set(av.REC, {0.1f, 0.0f, 0.25f});
    set(av.AK, {20.0f, -1.0f, 5.5f});
    set(av.AKFS, {10.0f, -1.0f, 2.75f});
    set(av.RETN, {100.0f, 0.0f, 50.0f});
    set(av.AK2, {0.05f, 0.0f, 0.2f});
    set(av.AK2FS, {0.04f, 0.0f, 0.15f});
    set(av.R3, {10.0f, 1.0f, 25.0f});
    set(av.R3FS, {15.0f, 1.5f, 30.0f});
    set(av.R4, {5.0f, 10.0f, 20.0f});
    set(av.FPET, {1.0f, 0.9f, 2.0f});
    set(av.FTALL, {0.7f, 1.0f, 1.0f});
    set(av.FLINT, {1.0f, 0.0f, 1.0f});
    set(av.FCAP, {150.0f, 0.0f, 100.0f});
    set(av.FFCAP, {0.1f, 0.1f, 0.15f});
    set(av.SPORE, {0.3f, 0.9f, 0.4f});
    set(av.FRATIO, {1.2f, 1.0f, 0.8f});

    set(av.FM, {0.12f, 0.1f, 0.2f});
    set(av.BASE, {-1.0f, 0.0f, 0.5f});
    set(av.FMN, {0.05f, 0.0f, 0.1f});
    set(av.UADJ, {0.0f, 0.0f, 0.0f});
    set(av.TIPM, {0.1f, 0.1f, 0.2f});
    set(av.RHO, {0.333f, 0.25f, 0.3f});
    set(av.WHCL, {0.035f, 0.0f, 0.04f});
    set(av.ALB, {0.11f, 0.1f, 0.2f});
    // The rate as the reader holds it: per hour.
    av.sublimation_mode = 2;
    set(av.SUBLIM_RATE, {1.2f / 24.0f, 0.0f, 2.4f / 24.0f});
    set(av.SUBLIM_FACTOR, {0.0f, 0.0f, 0.0f});
    set(av.IDUMP, {3, 2, 1});
    set(av.SNOCAP, {100.0f, 0.0f, 250.5f});
    set(av.NSDC, {1, 1, 1});
    for (int c = 1; c <= 3; ++c) {
        const float sca[] = {1.0f, 0.0f, 0.9f}, d[] = {100.0f, 0.0f, 150.0f};
        av.SDCSCA(2, c) = sca[c - 1];
        av.SDCD(2, c) = d[c - 1];
    }
    for (int m = 1; m <= 12; ++m) {
        av.H(m, 1) = static_cast<float>(m);
        av.H(m, 2) = 1.0e-6f;  // the water class, as the reader caps it
        av.H(m, 3) = 0.5f * static_cast<float>(m);
        for (int c = 1; c <= 3; ++c) av.EVAP(c, m) = static_cast<float>(100 * c + m);
    }

    av.rlapsedlt = 0.0005f, av.rlapselow = 0.0f, av.rlapsehgh = 0.005f;
    av.tlapsedlt = -1.0f, av.tlapselow = -0.01f, av.tlapsehgh = 0.0f;
    av.radinfldlt = 5.0f, av.radinfllow = 10.0f, av.radinflhgh = 100.0f;
    av.smoothdisdlt = 2.0f, av.smoothdislow = 5.0f, av.smoothdishgh = 2500.0f;
    av.a5dlt = 0.1f, av.a5low = 0.5f, av.a5hgh = 0.95f;

    set(av.FLZDLT, {0.1f, -1.0f});
    set(av.FLZLOW, {1.0e-6f, 1.0e-5f});
    set(av.FLZHGH, {0.001f, 0.01f});
    set(av.PWRDLT, {0.5f, -1.0f});
    set(av.PWRLOW, {1.0f, 0.5f});
    set(av.PWRHGH, {3.0f, 2.5f});
    set(av.R2NDLT, {0.1f, -1.0f});
    set(av.R2NLOW, {0.01f, 0.02f});
    set(av.R2NHGH, {0.1f, 0.2f});
    set(av.THETADLT, {-1.0f, 0.1f});
    set(av.THETALOW, {0.1f, 0.2f});
    set(av.THETAHGH, {0.9f, 0.8f});
    set(av.KCONDDLT, {0.5f, -1.0f});
    set(av.KCONDLOW, {0.1f, 0.5f});
    set(av.KCONDHGH, {5.0f, 10.0f});
    set(av.RLAKEDLT, {-1.0f, -1.0f});
    set(av.RLAKELOW, {0.0f, 0.0f});
    set(av.RLAKEHGH, {1.0f, 2.0f});

    set(av.RECDLT, {0.1f, -1.0f, 0.1f});
    set(av.RECLOW, {0.01f, 0.0f, 0.02f});
    set(av.RECHGH, {1.0f, 0.0f, 2.0f});
    set(av.AKDLT, {0.1f, -1.0f, 2.0f});
    set(av.AKLOW, {1.0f, -2.0f, 0.5f});
    set(av.AKHGH, {100.0f, 0.0f, 50.0f});
    set(av.AKFSDLT, {0.2f, -1.0f, 1.0f});
    set(av.AKFSLOW, {0.5f, -2.0f, 0.25f});
    set(av.AKFSHGH, {50.0f, 0.0f, 25.0f});
    set(av.RETNDLT, {10.0f, -1.0f, 5.0f});
    set(av.RETNLOW, {10.0f, 0.0f, 20.0f});
    set(av.RETNHGH, {200.0f, 0.0f, 150.0f});
    set(av.AK2DLT, {0.01f, -1.0f, 0.02f});
    set(av.AK2LOW, {0.001f, 0.0f, 0.002f});
    set(av.AK2HGH, {0.5f, 0.0f, 0.6f});
    set(av.AK2FSDLT, {0.01f, -1.0f, 0.03f});
    set(av.AK2FSLOW, {0.001f, 0.0f, 0.003f});
    set(av.AK2FSHGH, {0.4f, 0.0f, 0.7f});
    set(av.R3DLT, {1.0f, -1.0f, 2.0f});
    set(av.R3LOW, {1.0f, 0.5f, 5.0f});
    set(av.R3HGH, {50.0f, 5.0f, 60.0f});
    set(av.FPETDLT, {0.1f, -1.0f, 0.2f});
    set(av.FPETLOW, {0.5f, 0.5f, 1.0f});
    set(av.FPETHGH, {3.0f, 1.0f, 4.0f});
    set(av.FTALLDLT, {0.1f, -1.0f, -1.0f});
    set(av.FTALLLOW, {0.5f, 1.0f, 1.0f});
    set(av.FTALLHGH, {1.0f, 1.0f, 1.0f});
    set(av.FRATIODLT, {-1.0f, -1.0f, 0.1f});
    set(av.FRATIOLOW, {0.1f, 0.1f, 0.5f});
    set(av.FRATIOHGH, {10.0f, 10.0f, 2.0f});

    av.fmadjustdlt = 0.5f, av.fmadjustlow = 0.1f, av.fmadjusthgh = 1.0f;
    av.fmalowdlt = 0.05f, av.fmalowlow = 0.2f, av.fmalowhgh = 1.0f;
    av.fmahighdlt = 0.1f, av.fmahighlow = 1.0f, av.fmahighhgh = 3.0f;
    av.gladjustdlt = -1.0f, av.gladjustlow = 0.0f, av.gladjusthgh = 0.0f;
    set(av.FMDLT, {0.05f, -1.0f, 0.1f});
    set(av.FMLOW, {0.06f, 0.0f, 0.1f});
    set(av.FMHGH, {0.3f, 0.0f, 0.5f});
    set(av.BASDLT, {0.5f, -1.0f, 0.5f});
    set(av.BASLOW, {-3.0f, 0.0f, -2.0f});
    set(av.BASHGH, {3.0f, 0.0f, 2.0f});
    set(av.SUBDLT, {0.1f, -1.0f, 0.1f});
    set(av.SUBLOW, {0.5f / 24.0f, 0.0f, 1.2f / 24.0f});
    set(av.SUBHGH, {2.0f / 24.0f, 0.0f, 4.8f / 24.0f});
}

// The state of the expected file: values that fill their field with
// asterisks, that round, or that the file cannot show.
void fill_expected_state() {
    fill_state();
    av.elvref = 1.0e7f;   // ten asterisks
    av.maxn = 12345678;   // seven asterisks
    av.SNOCAP(3) = 1.0e8f;  // twelve asterisks
    av.a5 = 0.9876f;      // rounded to 0.988
    av.tempa3 = 0.0001f;  // the reader's floor, written 0.000
    av.AKDLT(3) = 0.0001f;  // 0.000: the ak limits are fixed-point
    for (int c = 1; c <= 3; ++c) av.SDCSCA(1, c) = av.SDCD(1, c) = 7.0f;  // the first curve point is not written
}

// ---- Files ---------------------------------------------------------------------------

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t p = 0;
    while (p < text.size()) {
        std::size_t e = text.find('\n', p);
        if (e == std::string::npos) e = text.size();
        lines.push_back(text.substr(p, e - p));
        p = e + 1;
    }
    return lines;
}

std::string join_crlf(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s.append(l).append("\r\n");
    return s;
}

// The expected file's lines, to be edited by a case and joined with CR LF.
std::vector<std::string> expected_lines() { return split_lines(read_file(kExpected)); }

// Line `n` (from 1) of a written file replaced by the mask line of the
// expected file when it has the creation date's shape.
std::string masked(const std::string& written, int n = kCreationLine) {
    std::vector<std::string> lines;
    std::size_t p = 0;
    while (p < written.size()) {
        std::size_t e = written.find("\r\n", p);
        if (e == std::string::npos) e = written.size();
        lines.push_back(written.substr(p, e - p));
        p = e + 2;
    }
    if (static_cast<int>(lines.size()) >= n) {
        std::string& d = lines[static_cast<std::size_t>(n - 1)];
        static const std::string shape = ":CreationDate ,9999-99-99  99:99:99";
        bool ok = d.size() == shape.size();
        for (std::size_t i = 0; ok && i < d.size(); ++i)
            ok = shape[i] == '9' ? (d[i] >= '0' && d[i] <= '9') : d[i] == shape[i];
        if (ok) d = ":CreationDate ,####-##-##  ##:##:##";
    }
    return join_crlf(lines);
}

std::size_t find_line(const std::vector<std::string>& lines, std::string_view start) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].compare(0, start.size(), start) == 0) return i;
    ADD_FAILURE() << "no expected line begins with " << start;
    return lines.size();
}

void replace(std::vector<std::string>& lines, std::string_view start, const std::string& by) {
    const std::size_t i = find_line(lines, start);
    if (i < lines.size()) lines[i] = by;
}

std::set<std::string> folder_entries(const std::string& path) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path)) names.insert(e.path().filename().string());
    return names;
}

// The records of a free-format write without items (" ").
const std::string& empty_line() {
    static const std::string e = run_captured([] { rt::console_line({}); }).out;
    return e;
}

// A text blank-padded to `width` columns.
std::string padded(std::string_view text, std::size_t width) {
    std::string s(text);
    s.resize(width, ' ');
    return s;
}

std::string written_line(const std::string& path) {
    return padded(std::string(" ").append(path), 51).append("written\n");
}

// A project folder with the parameter file beside the run's folder dds/.
struct WriteParFile : ::testing::Test {
    TempDir dir;
    // A parameter file with more lines than the writer writes.
    const std::string old_file = join_crlf(std::vector<std::string>(400, ":old line of the parameter file"));

    void SetUp() override {
        reset_model_state();
        dir.mkdir("dds");
        dir.write("basin.par", old_file);
    }
    void TearDown() override { reset_model_state(); }

    RunResult write(int un = 50, int fnum = 25) {
        return run_captured([&] { WRITE_PAR_10(un, fnum); }, {}, dir.file("dds"));
    }
    std::string written() const { return dir.read("basin.par"); }
};

}  // namespace

// ---- The whole file ------------------------------------------------------------------

TEST_F(WriteParFile, WritesTheWholeFileInItsLayoutAndReplacesTheOldOne) {
    fill_expected_state();
    const RunResult r = write();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, written_line(kPath));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(masked(written()), join_crlf(expected_lines()));
    // Nothing is left beside it.
    EXPECT_EQ(folder_entries(dir.path()), (std::set<std::string>{"basin.par", "dds"}));

    // The writer changed the channel type and cleared the evaporation table,
    // and nothing else: the per-hour values and the capacities stay.
    EXPECT_EQ(av.itype, 0);
    for (int m = 1; m <= 12; ++m)
        for (int c = 1; c <= 3; ++c) EXPECT_EQ(av.EVAP(c, m), 0.0f);
    EXPECT_EQ(av.SUBLIM_RATE(1), 1.2f / 24.0f);
    EXPECT_EQ(av.SUBLOW(1), 0.5f / 24.0f);
    EXPECT_EQ(av.FRATIO(1), 1.2f);
    EXPECT_EQ(av.H(1, 1), 1.0f);
}

TEST_F(WriteParFile, TheCreationLineHoldsTheLocalDateAndTime) {
    fill_expected_state();
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(write().status, 0);
    const std::time_t after = std::time(nullptr);
    const std::string line = split_lines(written())[1];
    std::tm tm{};
    std::istringstream in(line);
    in >> std::get_time(&tm, ":CreationDate ,%Y-%m-%d  %H:%M:%S");
    ASSERT_FALSE(in.fail()) << line;
    ASSERT_EQ(in.get(), '\r') << line;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    EXPECT_GE(t, before - 1);
    EXPECT_LE(t, after + 1);
    EXPECT_EQ(line.size(), 36u);  // 35 columns and the CR
}

// ---- Variants of the state and of the arguments ----------------------------------------

TEST_F(WriteParFile, VariantsChangeOnlyTheirLines) {
    struct Case {
        const char* name;
        int fnum;
        std::function<void()> change;
        std::function<void(std::vector<std::string>&)> expect;
        std::function<void()> after = nullptr;
    };
    const Case cases[] = {
        {"no kept comments: the sections follow the header", 25, [] { av.comment_count = 0; },
         [](auto& l) { l.erase(l.begin() + 2, l.begin() + 5); }},
        {"the channel type truncated toward zero", 25, [] { av.itype_as_real = -2.7f; },
         [](auto& l) { replace(l, ":itype,", ":itype,               -2,# channel type - floodplain/no"); }},
        {"numa as the state holds it", 25, [] { av.numa = 5; },
         [](auto& l) { replace(l, ":numa,", ":numa,        5,# PS optimization 1=yes 0=no"); }},
        {"the sublimation factor and its limits as stored", 25,
         [] {
             av.sublimation_mode = 1;
             set(av.SUBLIM_FACTOR, {0.5f, 0.0f, 0.75f});
             set(av.SUBLOW, {0.25f, 0.0f, 0.5f});
             set(av.SUBHGH, {0.75f, 0.0f, 1.0f});
         },
         [](auto& l) {
             replace(l, ":sublim_rate,",
                     ":sublim_factor,          0.500,       0.000,       0.750,# sublimation factor ratio");
             replace(l, ":sublow,", ":sublow,             0.250    ,    0.00    ,   0.500    ,");
             replace(l, ":subhgh,", ":subhgh,             0.750    ,    0.00    ,    1.00    ,");
         },
         [] { EXPECT_EQ(av.SUBLOW(1), 0.25f); }},
        {"neither sublimation line read: the rate and its limits per day", 25, [] { av.sublimation_mode = 0; },
         [](auto&) {}},
        {"file index 26: the multiplier goes into the interception table", 26,
         [] {
             av.FILENAME(26) = kPath;
             av.FRATIO(3) = 2.0f;
         },
         [](auto& l) {
             replace(l, ":fratio,", ":fratio,          " + std::string("    1.00    ,    1.00    ,    1.00    ,") +
                                        "# int. capacity multiplier");
             // H(m, 1) x 1.2, H(m, 2) x 1.0, H(m, 3) x 2.0
             const char* c1[] = {"       1.200", "       2.400", "       3.600", "       4.800",
                                 "       6.000", "       7.200", "       8.400", "       9.600",
                                 "      10.800", "      12.000", "      13.200", "      14.400"};
             const char* c3[] = {"       1.000", "       2.000", "       3.000", "       4.000",
                                 "       5.000", "       6.000", "       7.000", "       8.000",
                                 "       9.000", "      10.000", "      11.000", "      12.000"};
             const char* mon[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
             for (int m = 0; m < 12; ++m) {
                 std::string lower = mon[m];
                 lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
                 replace(l, std::string(":IntCap_") + mon[m],
                         std::string(":IntCap_") + mon[m] + ",      " + c1[m] + ",       0.000," + c3[m] +
                             ",# interception capacity " + lower + " mm");
             }
         },
         [] {
             EXPECT_EQ(av.FRATIO(1), 1.2f);
             EXPECT_EQ(av.H(3, 1), 3.0f);
         }},
        {"no river classes: keyword field and trailer", 25, [] { av.nrvr = 0; },
         [](auto& l) {
             replace(l, ":RiverClasses,", ":RiverClasses,           0");
             replace(l, ":RiverClassName,", ":RiverClassName,  ");
             replace(l, ":flz,", ":flz,             # lower zone oefficient");
             replace(l, ":flzdlt,", ":flzdlt,          ");
             const auto routing_limits_name = find_line(l, ":RoutingParLimits") + 1;
             l[routing_limits_name] = ":RiverClassName,  ";
             const char* kws[] = {":pwr,", ":r1n,", ":r2n,", ":mndr,", ":aa2,", ":aa3,", ":aa4,", ":theta,",
                                  ":widep,", ":kcond,", ":pool,", ":rlake,"};
             for (const char* k : kws) {
                 std::string& line = l[find_line(l, std::string(k) + " ")];
                 line = line.substr(0, 18) + line.substr(18 + 26);
             }
             const char* lims[] = {":flzlow,", ":flzhgh,", ":pwrdlt,", ":pwrlow,", ":pwrhgh,", ":r2ndlt,",
                                   ":r2nlow,", ":r2nhgh,", ":thetadlt,", ":thetalow,", ":thetahgh,", ":kconddlt,",
                                   ":kcondlow,", ":kcondhgh,", ":rlakedlt,", ":rlakelow,", ":rlakehgh,"};
             for (const char* k : lims) {
                 std::string& line = l[find_line(l, k)];
                 line = line.substr(0, 18);
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_model_state();
        fill_expected_state();
        c.change();
        const RunResult r = write(50, c.fnum);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> lines = expected_lines();
        c.expect(lines);
        EXPECT_EQ(masked(written()), join_crlf(lines));
        if (c.after) c.after();
    }
}

// ---- Console lines ---------------------------------------------------------------------

TEST_F(WriteParFile, DebugLevelTwoAddsALineAfterTheFileIsWritten) {
    fill_expected_state();
    av.iopt = 2;
    const RunResult r = write();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, written_line(kPath) + " param before return @ 9989\n");
    std::vector<std::string> lines = expected_lines();
    replace(lines, ":iopt,", ":iopt,                 2,# debug level");
    EXPECT_EQ(masked(written()), join_crlf(lines));
}

TEST_F(WriteParFile, AFailingOpenPrintsThePathAndUnitAndStops) {
    fill_expected_state();
    const std::string path = "..\\missing\\basin.par";  // 20 characters; no such folder
    av.FILENAME(25) = path;
    const RunResult r = write();
    EXPECT_EQ(r.status, 0);
    // The whole 256-character entry, continued over records of 80 columns.
    const std::string expected_out = padded(std::string("  Error opening").append(path), 80) + "\n" +
                                     padded(" ", 80) + "\n" + padded(" ", 80) + "\n" + padded(" ", 34) + "\n" +
                                     " on unit=          50\n" + empty_line();
    EXPECT_EQ(r.out, expected_out);
    EXPECT_EQ(r.err, " Program aborted in write_par_10 @ ~104\n");
    EXPECT_FALSE(dir.exists("missing"));
    EXPECT_EQ(written(), old_file);
}

// ---- Variants of the arguments -----------------------------------------------------------

TEST_F(WriteParFile, TheEchoVariantWritesAfterTheDiagnosticsAndLeavesThemOpen) {
    fill_expected_state();
    const RunResult r = run_captured(
        [] {
            rt::open_file(51, "dds_vldr_info.txt", rt::OpenStatus::Unknown, rt::kSmallFileLimit);
            rt::free_format_write(rt::unit(51), {"diagnostics before"});
            WRITE_PAR_10(51, 25);
            EXPECT_TRUE(rt::is_connected(51));
            rt::free_format_write(rt::unit(51), {"diagnostics after"});
        },
        {}, dir.file("dds"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, written_line(kPath));
    // Entry 2 of FLN is blank: 256 blanks after the text, over four records.
    std::vector<std::string> lines = {" diagnostics before",
                                      " ",
                                      padded(" echo the parameter file fln=", 80),
                                      padded(" ", 80),
                                      padded(" ", 80),
                                      padded(" ", 48),
                                      " "};
    for (const std::string& l : expected_lines()) lines.push_back(l);
    lines.push_back(" diagnostics after");
    EXPECT_EQ(masked(dir.read("dds/dds_vldr_info.txt"), 9), join_crlf(lines));
    EXPECT_EQ(written(), old_file);
}

TEST_F(WriteParFile, FileIndexZeroWritesOnTheConnectedUnitAndClosesIt) {
    fill_expected_state();
    const RunResult r = run_captured(
        [] {
            rt::open_file(50, "..\\basin.par", rt::OpenStatus::Old, rt::kSmallFileLimit);
            WRITE_PAR_10(50, 0);
            EXPECT_FALSE(rt::is_connected(50));
        },
        {}, dir.file("dds"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");  // no file is named
    EXPECT_EQ(masked(written()), join_crlf(expected_lines()));
}

TEST_F(WriteParFile, FileIndexZeroOnAReplacementUnitPutsTheFileInPlace) {
    fill_expected_state();
    const RunResult r = run_captured(
        [] {
            rt::open_replacement(50, "..\\basin.par", rt::OpenStatus::Old);
            WRITE_PAR_10(50, 0);
        },
        {}, dir.file("dds"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(masked(written()), join_crlf(expected_lines()));
}

// ---- Failures while writing ------------------------------------------------------------------

TEST_F(WriteParFile, AWriteFailureLeavesTheOldFileByteForByte) {
    fill_expected_state();
    RunResult r;
    {
        FileSizeLimit limit(4096);  // the new file is about five times longer
        r = write();
    }
    EXPECT_EQ(r.status, rt::kErrWrite);
    EXPECT_EQ(r.err, "Run-time error 60: write failure (unit 50, file \"..\\basin.par\")\n");
    EXPECT_EQ(r.out, "");  // no "written" line
    EXPECT_EQ(written(), old_file);
    EXPECT_EQ(folder_entries(dir.path()), (std::set<std::string>{"basin.par", "dds"}));
}

TEST_F(WriteParFile, AStateWithoutItsTablesStopsTheRunAndLeavesTheOldFile) {
    counts_and_tables();  // the parameter tables were never created
    const RunResult r = write();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("\":chnl(1),\" finds 0 of its 1 values"), std::string::npos) << r.err;
    EXPECT_EQ(written(), old_file);
    EXPECT_EQ(folder_entries(dir.path()), (std::set<std::string>{"basin.par", "dds"}));
}

// ---- Round trips through the reader ----------------------------------------------------------

namespace {

// Every value a row of the writer's sections names, as text, keyed by the
// row's keyword field and class.
std::vector<std::pair<std::string, std::string>> values_of_every_row() {
    std::vector<std::pair<std::string, std::string>> v;
    for (const par::WriteSection& s : par::kWriteSections) {
        for (const par::WriteRow& row : s.lines) {
            if (row.field == par::Field::Comment) continue;
            const int n = par::values_on_line(row.count);
            std::vector<float> strided;
            const rt::Item item = par::target_item(row.source, n, strided);
            for (std::size_t k = 0; k < item.count; ++k) {
                std::string value;
                switch (item.kind) {
                    case rt::Item::Kind::Int: value = std::to_string(item.int_at(k)); break;
                    case rt::Item::Kind::Real: {
                        char b[32];
                        std::snprintf(b, sizeof b, "%.9g", static_cast<double>(item.real_at(k)));
                        value = b;
                        break;
                    }
                    case rt::Item::Kind::Text: value.assign(item.text_at(k), item.len); break;
                    default: break;
                }
                v.emplace_back(std::string(row.text) + "(" + std::to_string(k + 1) + ")", value);
            }
        }
    }
    return v;
}

void read_back(const TempDir& dir) {
    reset_model_state();
    counts_and_tables();
    const RunResult r = run_captured([] { READ_PAR_PARSER(50, 25); }, {}, dir.file("dds"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
}

}  // namespace

TEST_F(WriteParFile, TheReaderReadsBackWhatTheWriterWrote) {
    fill_state();
    std::vector<std::pair<std::string, std::string>> before = values_of_every_row();
    std::vector<std::string> comments;
    for (int i = 1; i <= av.comment_count; ++i) comments.emplace_back(av.PARFILECOMMENT(i).view());
    ASSERT_EQ(write().status, 0);
    read_back(dir);
    std::vector<std::pair<std::string, std::string>> after = values_of_every_row();

    // What the writer forces, and the water class's interception that the
    // reader caps.
    auto forced = [](const std::string& key) {
        return key.rfind(":itype,", 0) == 0 || key.rfind(":Montly_ET_", 0) == 0 ||
               (key.rfind(":IntCap_", 0) == 0 && key.find("(2)") != std::string::npos);
    };
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (forced(before[i].first)) continue;
        EXPECT_EQ(after[i], before[i]);
    }
    EXPECT_EQ(av.itype, 0);
    EXPECT_EQ(av.EVAP(1, 1), 0.0f);
    ASSERT_EQ(av.comment_count, 3);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(std::string(av.PARFILECOMMENT(i).view()), comments[i - 1]);
    EXPECT_EQ(av.sublimation_mode, 2);
}

TEST_F(WriteParFile, ARewrittenFileRewritesToItself) {
    // The reader's fixture: values of four and five significant digits.
    dir.write("basin.par", read_file(kReaderFixture));
    counts_and_tables();
    ASSERT_EQ(run_captured([] { READ_PAR_PARSER(50, 25); }, {}, dir.file("dds")).status, 0);
    av.numa = 0;  // as the driver leaves it
    ASSERT_EQ(write().status, 0);
    const std::string first = masked(written());

    read_back(dir);
    ASSERT_EQ(write().status, 0);
    EXPECT_EQ(masked(written()), first);
    // The rate was read per day, held per hour and written per day again.
    EXPECT_NE(first.find(":sublim_rate,     " "      24.000,      48.000,      72.000,# sublimation rate mm/day\r\n"),
              std::string::npos);
    EXPECT_NE(first.find(":sublow,          " "    12.0    ,    36.0    ,    60.0    ,\r\n"), std::string::npos);
}

// ---- What the next run reads back ---------------------------------------------------------

namespace {

RunResult check_rewrite() {
    return run_captured([] { par::check_rewrite(25); });
}

// The state as the reader leaves it after a file with its ":RiverClasses" line.
void read_state() {
    reset_model_state();
    fill_state();
    av.nbsn = av.nrvr;
}

// The state of fill_state with `rivers` river classes: those after the
// second have blank names and values of 0, but for the width/depth ratio.
void river_classes(int rivers) {
    reset_model_state();
    fill_state(rivers);
    av.nbsn = rivers;
}

}  // namespace

// Before anything is replaced the parameter file is checked as the writer
// would write it: a field that would not read back stops the run with the
// keyword, the class of a class line and the value, and so does a step above
// 0 that its field shows as 0, a river class calibrated in a file read
// without ":RiverClasses", and a line longer than the reader holds.
TEST_F(WriteParFile, TheCheckBeforeTheRewriteStopsOnlyWhereTheNextRunCouldNotReadBack) {
    // The lines for a value its field cannot hold: the keyword line, the
    // value line, the field as it would be written and, for a real, the
    // widest value of a fixed-point field on the value's side and what to
    // write: the widest value the field holds (and the reader takes), in few
    // digits.
    const auto cannot_hold = [](const std::string& keyword, const std::string& value, const std::string& field,
                                const std::string& widest = {}, const std::string& write = {}) {
        return empty_line() + " Error: a value that its field in the par file cannot hold\n" + keyword + "\n" +
               value + "\n would be written as " + field + "\n and the next run could not read it.\n" +
               (widest.empty() ? "" : " the " + keyword.substr(9, keyword.find(' ', 9) - 9) + " field holds values " +
                                          widest + "\n") +
               (write.empty() ? "" : " write " + write + "\n") +
               " The par file is left as it was: please check the value\n" +
               " (in the par file, or in variables_in.txt for a trial)\n" + empty_line();
    };
    const std::string twelve(12, '*');
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // River classes whose names fill the ":RiverClassName" line: a name with
    // a blank inside is quoted, as wide as that takes ("abcde fghi" takes
    // 12 columns, "abcd efgh" 11, "river" its 10), each followed by "  ,".
    // 18 + 2179 x 15 + 5 x 13 = 32768 columns.
    const auto quoted_names = [](int wider) {
        river_classes(2184);
        for (int k = 1; k <= 2184; ++k) av.RIVTYPE(k) = k <= 2179 ? "abcde fghi" : "river";
        for (int k = 2180; k < 2180 + wider; ++k) av.RIVTYPE(k) = "abcd efgh";
    };
    const struct {
        const char* name;
        std::function<void()> change;
        std::string out = {};
        const char* place = nullptr;  // where the run stops; none: it goes on
    } cases[] = {
        {"a scalar too wide for its fixed-point field", [] { av.fmahigh = 1.0e7f; },
         cannot_hold(" keyword :fmahigh", " value  1.0000000E+07", std::string(10, '*'),
                     "up to 999999.938", "999999.9 or less"), ":fmahigh"},
        {"a negative scalar too wide for its fixed-point field", [] { av.a5 = -1.0e5f; },
         cannot_hold(" keyword :a5", " value  -100000.0    ", std::string(10, '*'),
                     "down to -99999.992", "-99999.99 or more"), ":a5"},
        {"an integer too wide for its field", [] { av.maxn = 12345678; },
         cannot_hold(" keyword :maxn", " value    12345678", std::string(7, '*')), ":maxn"},
        {"a class value too wide, named with its class", [] { av.SNOCAP(3) = 1.0e8f; },
         cannot_hold(" keyword :snocap  class           3", " value  1.0000000E+08", twelve,
                     "up to 99999992.000", "99999992 or less"), ":snocap"},
        {"a step too wide", [] { av.AKDLT(1) = 1.0e9f; },
         cannot_hold(" keyword :akdlt  class           1", " value  1.0000000E+09", twelve,
                     "up to 99999992.000", "99999992 or less"), ":akdlt"},
        {"a rate checked as written, per day", [] { av.SUBLIM_RATE(2) = 5.0e6f; },
         cannot_hold(" keyword :sublim_rate  class           2", " value  1.2000000E+08", twelve,
                     "up to 99999992.000", "99999992 or less"), ":sublim_rate"},
        {"a calibrated step its field shows as 0", [] { av.AKDLT(3) = 0.0004f; },
         empty_line() + " Error: a calibrated step that the par file would show as 0\n" +
             " keyword :akdlt  class           3\n step  3.9999999E-04\n" +
             " would be written as 0.000 and the next run would not calibrate it.\n" +
             " steps from 0.0005 are written as 0.001 or more and kept; smaller ones as 0.000\n" +
             " write 0.0005 or more\n The par file is left as it was: please change the step\n" + empty_line(),
         ":akdlt"},
        // A value too wide in each section the check covers.
        {"a river-class value too wide", [] { av.FLZ_O(2) = kInf; },
         cannot_hold(" keyword :flz  class           2", " value            Inf", "Inf",
                     "", "3.4E+38 or less"), ":flz"},
        {"a land-class value too wide", [] { av.AK(1) = kInf; },
         cannot_hold(" keyword :ak  class           1", " value            Inf", "Inf", "", "3.4E+38 or less"), ":ak"},
        {"an interception capacity too wide", [] { av.H(1, 3) = 1.0e9f; },
         cannot_hold(" keyword :IntCap_Jan  class           3", " value  1.0000000E+09", twelve,
                     "up to 99999992.000", "99999992 or less"), ":IntCap_Jan"},
        {"a global limit too wide", [] { av.smoothdishgh = kInf; },
         cannot_hold(" keyword :smoothdishgh", " value            Inf", "Inf", "", "3.4E+38 or less"), ":smoothdishgh"},
        {"an API limit too wide", [] { av.a5hgh = kInf; },
         cannot_hold(" keyword :a5hgh", " value            Inf", "Inf", "", "3.4E+38 or less"), ":a5hgh"},
        {"a routing limit too wide", [] { av.RLAKEHGH(2) = kInf; },
         cannot_hold(" keyword :rlakehgh  class           2", " value            Inf", "Inf",
                     "", "3.4E+38 or less"), ":rlakehgh"},
        {"a global snow limit too wide", [] { av.gladjusthgh = kInf; },
         cannot_hold(" keyword :gladjusthgh", " value            Inf", "Inf", "", "3.4E+38 or less"), ":gladjusthgh"},
        {"a sublimation limit that the conversion per day makes infinite", [] { av.SUBHGH(3) = 2.0e37f; },
         cannot_hold(" keyword :subhgh  class           3", " value            Inf", "Inf",
                     "", "3.4028235E+38 or less"), ":subhgh"},
        {"a river class calibrated without the file's river-class count", [] { av.nbsn = 0; },
         empty_line() + " Error: the par file has no :RiverClasses line\n" + " and a river class is calibrated:\n" +
             " keyword :flzdlt  class           1\n step  0.1000000    \n" +
             " The rewritten par file would state :RiverClasses, and the next\n" +
             " run would calibrate the river classes as well: every value of\n" +
             " the optimiser's vector would go to another parameter.\n" +
             " The par file is left as it was: please add this line\n" + " to the :RoutingParameters section:\n" +
             " :RiverClasses,           2\n" + empty_line(),
         ":RiverClasses"},
        {"a line longer than the reader holds", [] { river_classes(2600); },
         empty_line() + " Error: a line of the par file would be longer than the reader holds\n" +
             " keyword :RiverClassName\n columns =       33818\n most columns read =       32768\n" +
             " The par file is left as it was\n" + empty_line(),
         ":RiverClassName"},

        // Values at the edge of their fields pass, and so does every value of
        // a file the reader can take back.
        {"a state that writes cleanly", [] {}},
        {"the widest fixed-point value", [] { av.fmahigh = 999999.0f; }},
        {"the widest integer", [] { av.maxn = 9999999; }},
        {"a step that its field rounds up to its smallest", [] { av.AKDLT(3) = 0.0005f; }},
        {"a small step in an exponent field", [] { av.RECDLT(1) = 1.0e-20f; }},
        {"a value shown as 0 that is no step", [] { av.tempa3 = 0.0001f; }},
        {"no river-class count and no river class calibrated",
         [] {
             av.nbsn = 0;
             for (auto* t : {&av.FLZDLT, &av.PWRDLT, &av.R2NDLT, &av.THETADLT, &av.KCONDDLT})
                 for (float& v : t->all()) v = -1.0f;
         }},
        {"a line one column longer than the reader holds, after quoting", [quoted_names] { quoted_names(1); },
         empty_line() + " Error: a line of the par file would be longer than the reader holds\n" +
             " keyword :RiverClassName\n columns =       32769\n most columns read =       32768\n" +
             " The par file is left as it was\n" + empty_line(),
         ":RiverClassName"},
        // The evapotranspiration table is written as 0, whatever it holds.
        {"an evapotranspiration value too wide", [] { av.EVAP(1, 1) = 1.0e20f; }},
        // The longest river line, ":aa2", takes 18 + 13 x 2515 + 49 columns.
        {"a line as long as the reader holds", [] { river_classes(2515); }},
        {"a line as long as the reader holds, after quoting", [quoted_names] { quoted_names(0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        read_state();
        c.change();
        const RunResult r = check_rewrite();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.place ? std::string("Program aborted in write_par_10 @ ") + c.place + "\n" : "");
    }
}

// The nearest value on one side at which a test becomes true is looked for
// among the values the field holds: from beyond the field's widest value, that
// value first; never beyond the widest on the other side.
TEST(NearestValue, IsLookedForAmongTheValuesTheFieldHolds) {
    const par::WriteRow* radius = nullptr;  // ten columns with three decimals: up to 999999.938
    for (const par::WriteSection& s : par::kWriteSections)
        for (const par::WriteRow& row : s.lines)
            if (row.field != par::Field::Comment && par::keyword_of(row) == ":radiusinflce") radius = &row;
    ASSERT_NE(radius, nullptr);
    const auto reads = [radius](float x) { return par::as_written(*radius, x).reads; };
    struct Case {
        const char* name;
        float from, away;
        std::function<bool(float)> holds;
        std::optional<float> found;
    };
    const Case cases[] = {
        {"from beyond the widest value the field holds, that value", 5.0e6f, -1.0f, reads, 999999.938f},
        {"from the widest value itself, that value", 999999.938f, -1.0f, reads, 999999.938f},
        {"from beyond the widest, the first value that holds below it", 5.0e6f, -1.0f,
         [](float x) { return x <= 500.0f; }, 500.0f},
        {"from beyond the widest, past 0", 5.0e6f, -1.0f, [](float x) { return x <= -2.5f; }, -2.5f},
        {"from beyond the widest, up to the widest on the other side", 5.0e6f, -1.0f,
         [reads](float x) { return reads(x) && x <= -99999.0f; }, -99999.0f},
        {"beyond the widest on the way: nothing", 5.0e6f, 1.0f, reads, std::nullopt},
        {"where nothing the field holds holds: nothing", 5.0e6f, -1.0f, [](float) { return false; }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(par::nearest_holding(*radius, c.from, c.away, c.holds), c.found);
    }
}

// A class name is written as its ten characters when a free-format read takes
// them back as that one name; any other name goes between apostrophes, so
// that the next run reads the same name.
TEST_F(WriteParFile, ClassNamesThatWouldMisreadAreQuoted) {
    const struct {
        const char* name;
        std::string stored;
        std::string field;  // the name's field on the line, before its "  ,"
    } cases[] = {
        // Read bare, a name ends at a blank, tab, comma or slash; leading
        // blanks are skipped; a leading apostrophe or quote opens a quoted
        // name; digits and an asterisk in front make a repeat.
        {"a blank inside", "my forest", "'my forest'"},
        {"a blank inside, ten characters", "abcde fghi", "'abcde fghi'"},
        {"a blank in front", " forest", "' forest' "},
        {"a tab inside", "a\tb", "'a\tb'     "},
        {"a comma", "a,b", "'a,b'     "},
        {"a slash", "a/b", "'a/b'     "},
        {"a slash in front", "/ab", "'/ab'     "},
        {"an apostrophe in front, doubled", "'tis", "'''tis'   "},
        {"a quote in front", "\"q\"", "'\"q\"'     "},
        {"an apostrophe inside a quoted name, doubled", "it's a", "'it''s a' "},
        {"a repeat", "3*x", "'3*x'     "},
        {"a repeat of null values", "12*", "'12*'     "},
        {"a repeat count of 0", "0*x", "'0*x'     "},
        // Every other name as before.
        {"a plain name", "forest", "forest    "},
        {"ten characters", "lowland_ri", "lowland_ri"},
        {"an apostrophe inside", "o'neil", "o'neil    "},
        {"a quote inside", "a\"b", "a\"b       "},
        {"an asterisk in front", "*x", "*x        "},
        {"digits and an asterisk after a letter", "x3*", "x3*       "},
        {"a blank name", "", "          "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_model_state();
        fill_state();
        av.NCLASS(1) = c.stored;
        av.RIVTYPE(2) = c.stored;
        ASSERT_EQ(write().status, 0);
        const std::vector<std::string> lines = split_lines(written());
        EXPECT_EQ(lines[find_line(lines, ":ClassName")],
                  ":ClassName       ," + c.field + "  ,water       ,crop        ,# class name\r");
        EXPECT_EQ(lines[find_line(lines, ":RiverClassName")], ":RiverClassName,  river       ," + c.field + "  ,\r");
        read_back(dir);
        EXPECT_EQ(av.NCLASS(1).str(), Name10(c.stored).str());
        EXPECT_EQ(av.RIVTYPE(2).str(), Name10(c.stored).str());
        EXPECT_EQ(av.NCLASS(2), "water");  // the names after it keep their places
    }
}
