// The optimisation vector: its set-up from the calibrated parameters
// (PAR_INIT), with its checks and report files, and the assignment of a
// vector back into the parameters (PAR_ASSIGN).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "optim/par_vector.h"
#include "runtime/units.h"
#include "state/area_veldarin.h"
#include "test_support.h"

using testing_support::crlf;
using testing_support::RunResult;
using testing_support::run_captured;
using testing_support::TempDir;

namespace {

using V = AREA_VELDARIN;
using RealTable = state::Table<float> V::*;
using RealScalar = float V::*;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The calibratable families in the order the optimiser's vector lists them,
// with the short names its reports show.
struct ClassFamily {
    const char* name;
    RealTable value, step, low, high;
};
const ClassFamily kLandFamilies[] = {
    {"ak", &V::AK, &V::AKDLT, &V::AKLOW, &V::AKHGH},
    {"akfs", &V::AKFS, &V::AKFSDLT, &V::AKFSLOW, &V::AKFSHGH},
    {"rec", &V::REC, &V::RECDLT, &V::RECLOW, &V::RECHGH},
    {"r3", &V::R3, &V::R3DLT, &V::R3LOW, &V::R3HGH},
    {"fpet", &V::FPET, &V::FPETDLT, &V::FPETLOW, &V::FPETHGH},
    {"ftall", &V::FTALL, &V::FTALLDLT, &V::FTALLLOW, &V::FTALLHGH},
    {"frati", &V::FRATIO, &V::FRATIODLT, &V::FRATIOLOW, &V::FRATIOHGH},
    {"mf", &V::FM, &V::FMDLT, &V::FMLOW, &V::FMHGH},
    {"base", &V::BASE, &V::BASDLT, &V::BASLOW, &V::BASHGH},
    {"subli", &V::SUBLIM_FACTOR, &V::SUBDLT, &V::SUBLOW, &V::SUBHGH},
    {"retn", &V::RETN, &V::RETNDLT, &V::RETNLOW, &V::RETNHGH},
    {"ak2", &V::AK2, &V::AK2DLT, &V::AK2LOW, &V::AK2HGH},
    {"ak2fs", &V::AK2FS, &V::AK2FSDLT, &V::AK2FSLOW, &V::AK2FSHGH},
};
const ClassFamily kRiverFamilies[] = {
    {"flz", &V::FLZ_O, &V::FLZDLT, &V::FLZLOW, &V::FLZHGH},
    {"pwr", &V::PWR_O, &V::PWRDLT, &V::PWRLOW, &V::PWRHGH},
    {"r2n", &V::R2N_O, &V::R2NDLT, &V::R2NLOW, &V::R2NHGH},
    {"theta", &V::THETA_O, &V::THETADLT, &V::THETALOW, &V::THETAHGH},
    {"kcond", &V::KCOND_O, &V::KCONDDLT, &V::KCONDLOW, &V::KCONDHGH},
    {"rlake", &V::RLAKE_O, &V::RLAKEDLT, &V::RLAKELOW, &V::RLAKEHGH},
};
struct GlobalFamily {
    const char* name;
    RealScalar value, step, low, high;
};
const GlobalFamily kGlobalFamilies[] = {
    {"a5", &V::a5, &V::a5dlt, &V::a5low, &V::a5hgh},
    {"fmadj", &V::fmadjust, &V::fmadjustdlt, &V::fmadjustlow, &V::fmadjusthgh},
    {"fmalo", &V::fmalow, &V::fmalowdlt, &V::fmalowlow, &V::fmalowhgh},
    {"fmahi", &V::fmahigh, &V::fmahighdlt, &V::fmahighlow, &V::fmahighhgh},
    {"gladj", &V::gladjust, &V::gladjustdlt, &V::gladjustlow, &V::gladjusthgh},
    {"rlaps", &V::rlapse, &V::rlapsedlt, &V::rlapselow, &V::rlapsehgh},
    {"tlaps", &V::tlapse, &V::tlapsedlt, &V::tlapselow, &V::tlapsehgh},
    {"radin", &V::radiusinflce, &V::radinfldlt, &V::radinfllow, &V::radinflhgh},
    {"smoot", &V::smoothdist, &V::smoothdisdlt, &V::smoothdislow, &V::smoothdishgh},
};

// The per-cell copies of the six calibratable river-class values, and one
// per-cell table that the vector code never sets.
const RealTable kCellCopies[] = {&V::FLZ, &V::PWR, &V::R2N, &V::THETA, &V::KCOND, &V::RLAKE};
const float kCellUntouched = -7.0f;

// A model state as the readers leave it, with no element calibrated: every
// step 0.0, `cells` numbered grid cells of which the first `basin` lie in the
// basin, every per-cell value kCellUntouched.
void make_state(int classes, int rivers, int cells = 0, int basin = 0) {
    reset_model_state();
    av.classcount = classes;
    av.ntype = classes - 1;
    av.nrvr = rivers;
    av.nbsn = rivers;
    av.gridcount = cells;
    av.numgridsinbasin = basin;
    create_parameter_tables();
    av.IBN.create(cells);
    for (RealTable t : kCellCopies) (av.*t).create(cells);
    av.R1N.create(cells);
    for (int n = 1; n <= cells; ++n) {
        for (RealTable t : kCellCopies) (av.*t)(n) = kCellUntouched;
        av.R1N(n) = kCellUntouched;
        av.IBN(n) = rivers > 0 ? 1 + (n % rivers) : 0;
    }
    for (RealTable t : {&V::A, &V::DDELTA, &V::CHECKL, &V::CHECKH}) (av.*t).create(1000);
    av.ddsflg = 1;
    av.dds_init_value = -999.9f;
    av.sublimation_mode = 1;
}

// One calibrated element: value, step and limits.
void calibrate(state::Table<float>& value, state::Table<float>& step, state::Table<float>& low,
               state::Table<float>& high, int i, float v, float s, float l, float h) {
    value(i) = v;
    step(i) = s;
    low(i) = l;
    high(i) = h;
}
void calibrate(const ClassFamily& f, int i, float v, float s, float l, float h) {
    calibrate(av.*f.value, av.*f.step, av.*f.low, av.*f.high, i, v, s, l, h);
}

// PAR_INIT as the driver calls it, with the diagnostics file open on unit 51.
void par_init_with_diagnostics() {
    rt::open_file(51, "dds_vldr_info.txt", rt::OpenStatus::Unknown, rt::kSmallFileLimit);
    PAR_INIT();
}

RunResult run_par_init(const TempDir& dir, std::string_view input = {}) {
    return run_captured(par_init_with_diagnostics, input, dir.path());
}

RunResult run_par_assign() { return run_captured(PAR_ASSIGN); }

// Every parameter value of the families, bit for bit, for before/after checks.
std::vector<std::uint32_t> parameter_bits() {
    std::vector<std::uint32_t> bits;
    auto add = [&](float v) { bits.push_back(std::bit_cast<std::uint32_t>(v)); };
    for (const auto& f : kLandFamilies)
        for (float v : (av.*f.value).all()) add(v);
    for (float v : av.SUBLIM_RATE.all()) add(v);
    for (const auto& f : kRiverFamilies)
        for (float v : (av.*f.value).all()) add(v);
    for (const auto& f : kGlobalFamilies) add(av.*f.value);
    for (RealTable t : kCellCopies)
        for (float v : (av.*t).all()) add(v);
    return bits;
}

std::string blanks(std::size_t n) { return std::string(n, ' '); }
// A text right-justified in a field of w columns.
std::string right(std::string_view s, std::size_t w) { return blanks(w - s.size()) + std::string(s); }
// A 5-character short name, blank-padded.
std::string name5(std::string_view s) { return std::string(s) + blanks(5 - s.size()); }
// A row of a limit list: free-format entry number, name, class number and
// two reals (given as their 15-column fields).
std::string list_row(int k, std::string_view name, int c, std::string_view r1, std::string_view r2) {
    return std::string(" ").append(right(std::to_string(k), 12)).append(name5(name))
        .append(right(std::to_string(c), 12)).append(r1).append(r2);
}

struct ParVector : ::testing::Test {
    TempDir dir;
    void TearDown() override { reset_model_state(); }
};

}  // namespace

// ---- The vector's order and entries ------------------------------------------

// One element of every family calibrated (class 2 of the class families),
// with class 1 left out by a step of 0.0, -0.0, -1.0 or NaN: the vector
// lists the families in their fixed order with their values, steps and
// limits, base temperatures shifted by 273; the per-cell copies are
// refreshed; the assignment of that vector changes nothing.
TEST_F(ParVector, EveryFamilyInItsOrderAndBackUnchanged) {
    make_state(2, 2, 6, 5);
    const float left_out[] = {0.0f, -0.0f, -1.0f, kNaN};
    struct Expected {
        std::string name;
        int class_no;
        float value, step, low, high;
    };
    std::vector<Expected> want;
    int j = 0;
    for (const auto& f : kLandFamilies) {
        const float v = 1.0f + static_cast<float>(j);
        calibrate(f, 2, v, 0.5f + static_cast<float>(j), v - 0.5f, v + 0.5f);
        calibrate(f, 1, -v, left_out[j % 4], -v - 1.0f, -v + 1.0f);
        const float shift = std::string(f.name) == "base" ? 273.0f : 0.0f;
        want.push_back({f.name, 2, v + shift, 0.5f + static_cast<float>(j), v - 0.5f + shift, v + 0.5f + shift});
        ++j;
    }
    for (const auto& f : kRiverFamilies) {
        const float v = 1.0f + static_cast<float>(j);
        calibrate(f, 2, v, 0.5f, v - 0.5f, v + 0.5f);
        calibrate(f, 1, -v, left_out[j % 4], -v - 1.0f, -v + 1.0f);
        want.push_back({f.name, 2, v, 0.5f, v - 0.5f, v + 0.5f});
        ++j;
    }
    for (const auto& f : kGlobalFamilies) {
        const float v = 1.0f + static_cast<float>(j);
        av.*f.value = v;
        av.*f.step = 1.0e-30f;
        av.*f.low = v - 0.5f;
        av.*f.high = v + 0.5f;
        want.push_back({f.name, -1, v, 1.0e-30f, v - 0.5f, v + 0.5f});
        ++j;
    }
    av.SUBLIM_RATE(2) = 99.0f;  // not the mode's array
    av.numa = 77;

    auto r = run_par_init(dir);
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(av.numa, 28);
    for (int k = 1; k <= 28; ++k) {
        const Expected& e = want[k - 1];
        EXPECT_EQ(av.A(k), e.value) << "entry " << k << " " << e.name;
        EXPECT_EQ(av.DDELTA(k), e.step) << "entry " << k;
        EXPECT_EQ(av.CHECKL(k), e.low) << "entry " << k;
        EXPECT_EQ(av.CHECKH(k), e.high) << "entry " << k;
    }

    // The summary header lists the names and the class numbers in that order.
    std::string names = "      variable", classes = "        obj_fn";
    for (const Expected& e : want) {
        names += blanks(9) + name5(e.name);
        classes += right(std::to_string(e.class_no), 14);
    }
    EXPECT_EQ(dir.read("summary_header.txt"), crlf({names, classes}));

    // Cells 1 to 5 hold their river class's values; cell 6 lies outside the
    // basin and the per-cell tables of uncalibratable values are not set.
    for (int n = 1; n <= 5; ++n) {
        const int c = av.IBN(n);
        for (std::size_t t = 0; t < 6; ++t)
            EXPECT_EQ((av.*kCellCopies[t])(n), (av.*kRiverFamilies[t].value)(c)) << "cell " << n << " table " << t;
    }
    for (RealTable t : kCellCopies) EXPECT_EQ((av.*t)(6), kCellUntouched);
    EXPECT_EQ(av.R1N(1), kCellUntouched);

    // The assignment of the vector just built stores every value back
    // unchanged (these base temperatures are whole numbers).
    const std::vector<std::uint32_t> before = parameter_bits();
    av.a_value_count = av.numa;
    av.numa = 0;
    r = run_par_assign();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(av.numa, 28);
    EXPECT_EQ(parameter_bits(), before);
}

// The step test, the same in both routines: greater than 0.0, strictly.
TEST_F(ParVector, OnlyAStepAboveZeroCalibrates) {
    const struct {
        float step;
        bool taken;
    } cases[] = {{0.0f, false},   {-0.0f, false},  {-1.0f, false}, {kNaN, false},
                 {-kNaN, false},  {1.0e-30f, true}, {1.0f, true},  {std::numeric_limits<float>::infinity(), true}};
    for (const auto& c : cases) {
        make_state(1, 0);
        calibrate(kLandFamilies[0], 1, 2.0f, c.step, 1.0f, 3.0f);
        auto r = run_par_init(dir);
        ASSERT_EQ(r.status, 0) << c.step << r.err;
        EXPECT_EQ(av.numa, c.taken ? 1 : 0) << c.step;

        av.A(1) = 2.5f;
        av.a_value_count = 1;
        r = run_par_assign();
        ASSERT_EQ(r.status, 0) << c.step << r.err;
        EXPECT_EQ(av.AK(1), c.taken ? 2.5f : 2.0f) << c.step;
        EXPECT_EQ(av.numa, c.taken ? 1 : 0) << c.step;
    }
}

// Families are walked whole, one after another, whatever the class numbers.
TEST_F(ParVector, FamiliesAreWalkedOneAfterAnother) {
    make_state(3, 2);
    av.AKDLT(2) = av.AKDLT(3) = 0.1f;
    av.AKFSDLT(1) = 0.2f;
    av.FLZDLT(2) = 0.1f;
    av.THETADLT(1) = av.THETADLT(2) = 0.05f;
    for (int i = 1; i <= 3; ++i) av.AKHGH(i) = av.AKFSHGH(i) = 1.0f, av.AKLOW(i) = av.AKFSLOW(i) = -1.0f;
    for (int i = 1; i <= 2; ++i) av.FLZHGH(i) = av.THETAHGH(i) = 1.0f, av.FLZLOW(i) = av.THETALOW(i) = -1.0f;
    auto r = run_par_init(dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("summary_header.txt"),
              crlf({"      variable         ak            ak            akfs          flz           theta  "
                    "       theta",
                    "        obj_fn             2             3             1             2             1    "
                    "         2"}));

    // The assignment, family by family: with AKDLT = (0.1, 0.0) and
    // AKFSDLT = (0.2, 0.3), A(1) goes to AK(1), A(2) and A(3) to AKFS(1) and
    // AKFS(2), A(4) to a5.
    make_state(2, 0);
    av.AKDLT(1) = 0.1f;
    av.AKFSDLT(1) = 0.2f;
    av.AKFSDLT(2) = 0.3f;
    av.a5dlt = 0.5f;
    av.AK(2) = 9.0f;
    for (int k = 1; k <= 5; ++k) av.A(k) = static_cast<float>(k);
    av.a_value_count = 5;  // a surplus value is left unused
    r = run_par_assign();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(av.AK(1), 1.0f);
    EXPECT_EQ(av.AKFS(1), 2.0f);
    EXPECT_EQ(av.AKFS(2), 3.0f);
    EXPECT_EQ(av.a5, 4.0f);
    EXPECT_EQ(av.AK(2), 9.0f);
    EXPECT_EQ(av.numa, 4);
}

// Without a ":RiverClasses" line (nbsn 0) no river-class element enters the
// vector or takes a value, but the per-cell copy still runs.
TEST_F(ParVector, NoRiverClassCountStillCopiesToTheCells) {
    make_state(1, 2, 3, 3);
    av.nbsn = 0;
    for (const auto& f : kRiverFamilies) calibrate(f, 1, 0.5f, 1.0f, 0.0f, 1.0f);
    for (const auto& f : kRiverFamilies) (av.*f.value)(2) = 0.25f;
    av.a5dlt = 1.0f;
    av.a5 = 0.5f;
    av.a5hgh = 1.0f;
    auto r = run_par_init(dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(av.numa, 1);
    EXPECT_EQ(av.A(1), 0.5f);
    for (int n = 1; n <= 3; ++n)
        for (std::size_t t = 0; t < 6; ++t)
            EXPECT_EQ((av.*kCellCopies[t])(n), av.IBN(n) == 1 ? 0.5f : 0.25f) << n;

    for (RealTable t : kCellCopies) (av.*t)(1) = kCellUntouched;
    av.A(1) = 0.75f;
    av.a_value_count = 1;
    r = run_par_assign();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(av.a5, 0.75f);
    EXPECT_EQ(av.FLZ_O(1), 0.5f);
    for (RealTable t : kCellCopies) EXPECT_EQ((av.*t)(1), (av.IBN(1) == 1 ? 0.5f : 0.25f));
}

// ---- Base temperatures and sublimation -----------------------------------------

// Base temperatures travel shifted by 273.0 in single precision: a set-up run
// stores back (BASE + 273) - 273, rounded at each step.
TEST_F(ParVector, BaseTemperatureShiftInSinglePrecision) {
    const struct {
        float base, carried, back;
    } cases[] = {
        {0.0f, 273.0f, 0.0f},
        {-2.5f, 270.5f, -2.5f},
        {1.0f, 274.0f, 1.0f},
        {0.1f, 273.1f, 0.100006103515625f},
        {0.3f, 273.3f, 0.29998779296875f},
        {1.0e-6f, 273.0f, 0.0f},
    };
    make_state(6, 0);
    int i = 1;
    for (const auto& c : cases) calibrate(av.BASE, av.BASDLT, av.BASLOW, av.BASHGH, i++, c.base, 1.0f, -5.0f, 5.0f);
    auto r = run_par_init(dir);
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    ASSERT_EQ(av.numa, 6);
    i = 1;
    for (const auto& c : cases) {
        EXPECT_EQ(av.A(i), c.carried) << c.base;
        EXPECT_EQ(av.CHECKL(i), 268.0f);
        EXPECT_EQ(av.CHECKH(i), 278.0f);
        EXPECT_EQ(av.DDELTA(i), 1.0f);
        ++i;
    }
    av.a_value_count = 6;
    r = run_par_assign();
    ASSERT_EQ(r.status, 0) << r.err;
    i = 1;
    for (const auto& c : cases) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(av.BASE(i)), std::bit_cast<std::uint32_t>(c.back)) << c.base;
        ++i;
    }

    // A trial value of 272.5 stores -0.5.
    av.A(3) = 272.5f;
    r = run_par_assign();
    EXPECT_EQ(av.BASE(3), -0.5f);
}

// sublimation_mode 1 takes the factor, every other mode the rate, in both
// directions; the limits are SUBLOW and SUBHGH in every mode.
TEST_F(ParVector, SublimationFactorOrRateByMode) {
    for (int mode : {0, 1, 2}) {
        make_state(1, 0);
        av.sublimation_mode = mode;
        av.SUBLIM_FACTOR(1) = 0.5f;
        av.SUBLIM_RATE(1) = 0.25f;
        av.SUBDLT(1) = 1.0f;
        av.SUBLOW(1) = 0.125f;
        av.SUBHGH(1) = 0.75f;
        auto r = run_par_init(dir);
        ASSERT_EQ(r.status, 0) << mode << r.err;
        ASSERT_EQ(av.numa, 1);
        EXPECT_EQ(av.A(1), mode == 1 ? 0.5f : 0.25f) << mode;
        EXPECT_EQ(av.CHECKL(1), 0.125f);
        EXPECT_EQ(av.CHECKH(1), 0.75f);
        EXPECT_NE(dir.read("summary_header.txt").find("         subli\r\n"), std::string::npos);

        av.A(1) = 0.375f;
        av.a_value_count = 1;
        r = run_par_assign();
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(av.SUBLIM_FACTOR(1), mode == 1 ? 0.375f : 0.5f) << mode;
        EXPECT_EQ(av.SUBLIM_RATE(1), mode == 1 ? 0.25f : 0.375f) << mode;
    }
}

// ---- Report files and checks -----------------------------------------------------

// A start vector inside its limits: the report file, the console and the
// summary header, byte for byte.
TEST_F(ParVector, ReportFilesOfAStartVectorInsideItsLimits) {
    make_state(2, 1);
    calibrate(av.AK, av.AKDLT, av.AKLOW, av.AKHGH, 2, 0.5f, 1.0f, 0.1f, 5.0f);
    calibrate(av.BASE, av.BASDLT, av.BASLOW, av.BASHGH, 1, -2.0f, 1.0f, -3.0f, 2.0f);
    calibrate(av.FLZ_O, av.FLZDLT, av.FLZLOW, av.FLZHGH, 1, 1.0e-5f, 1.0f, 1.0e-6f, 1.0e-4f);
    av.tlapse = 0.005f;
    av.tlapsedlt = 0.001f;
    av.tlapsehgh = 0.01f;
    dir.write("summary_header.txt", "an older and longer header\r\nfrom an earlier run\r\nthird line\r\n");

    auto r = run_par_init(dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> report = {
        " No of variables flaggged for DDS =           4",
        " check lower constraints:",
        "     dds# variable   class #   low_limit     init_value",
        " check upper constraints:",
        "     dds# variable   class #  high_limit     init_value",
        " ",
        "  dds# variable class# low_limit init_value high_limit",
        "    1     ak       2   0.100       0.500        5.00    ",
        "    2     base     1    270.        271.        275.    ",
        "    3     flz      1   0.100E-05   0.100E-04   0.100E-03",
        "    4     tlaps   -1    0.00       0.500E-02   0.100E-01",
    };
    std::string file, console = " !!!!!!!!!!dds_init_value=  -999.9000    \n";
    for (const auto& l : report) file += l + "\r\n", console += l + "\n";
    console += " classcount,nbsn,numa/    2    1    4\n\n";
    EXPECT_EQ(dir.read("dds_init_value.txt"), file);
    EXPECT_EQ(r.out, console);
    EXPECT_EQ(dir.read("summary_header.txt"),
              crlf({"      variable         ak            base          flz           tlaps",
                    "        obj_fn             2             1             1            -1"}));
    EXPECT_EQ(dir.read("dds_vldr_info.txt"), "");
}

// No calibrated element: headers only, and each summary record holds its label.
TEST_F(ParVector, AnEmptyVector) {
    make_state(2, 1, 2, 2);
    auto r = run_par_init(dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(av.numa, 0);
    EXPECT_EQ(dir.read("dds_init_value.txt"),
              crlf({" No of variables flaggged for DDS =           0", " check lower constraints:",
                    "     dds# variable   class #   low_limit     init_value", " check upper constraints:",
                    "     dds# variable   class #  high_limit     init_value", " ",
                    "  dds# variable class# low_limit init_value high_limit"}));
    EXPECT_NE(r.out.find("\n classcount,nbsn,numa/    2    1    0\n\n"), std::string::npos);
    EXPECT_EQ(dir.read("summary_header.txt"), crlf({"      variable", "        obj_fn"}));

    av.a_value_count = 0;
    r = run_par_assign();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(av.numa, 0);
    EXPECT_EQ(av.FLZ(1), av.FLZ_O(1));
}

// Start values on or beyond a limit are listed (base temperatures with 273
// added); the advice is shown twice, the run pauses and then ends without a
// stop text, leaving the summary header of an earlier run as it was.
TEST_F(ParVector, StartValuesOnALimitPauseAndStop) {
    make_state(3, 0);
    calibrate(av.AK, av.AKDLT, av.AKLOW, av.AKHGH, 1, 1.0f, 1.0f, 1.0f, 2.0f);  // on the lower limit
    calibrate(av.AK, av.AKDLT, av.AKLOW, av.AKHGH, 2, 2.0f, 1.0f, 1.0f, 2.0f);  // on the upper limit
    calibrate(av.AK, av.AKDLT, av.AKLOW, av.AKHGH, 3, 1.5f, 1.0f, 1.5f, 1.5f);  // on both
    calibrate(av.REC, av.RECDLT, av.RECLOW, av.RECHGH, 1, 0.5f, 1.0f, 0.0f, 1.0f);  // inside
    calibrate(av.BASE, av.BASDLT, av.BASLOW, av.BASHGH, 1, 2.0f, 1.0f, -3.0f, 2.0f);  // on the upper limit
    calibrate(av.RETN, av.RETNDLT, av.RETNLOW, av.RETNHGH, 1, 30.0f, 1.0f, 20.0f, 10.0f);  // limits crossed
    dir.write("summary_header.txt", "earlier\r\n");

    auto r = run_par_init(dir, "\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> report = {
        " No of variables flaggged for DDS =           6",
        " check lower constraints:",
        "     dds# variable   class #   low_limit     init_value",
        list_row(1, "ak", 1, "   1.000000    ", "   1.000000    "),
        list_row(3, "ak", 3, "   1.500000    ", "   1.500000    "),
        " check upper constraints:",
        "     dds# variable   class #  high_limit     init_value",
        list_row(2, "ak", 2, "   2.000000    ", "   2.000000    "),
        list_row(3, "ak", 3, "   1.500000    ", "   1.500000    "),
        list_row(5, "base", 1, "   275.0000    ", "   275.0000    "),
        list_row(6, "retn", 1, "   10.00000    ", "   30.00000    "),
        " ",
        "  dds# variable class# low_limit init_value high_limit",
        "    1     ak       1    1.00        1.00        2.00    ",
        "    2     ak       2    1.00        2.00        2.00    ",
        "    3     ak       3    1.50        1.50        1.50    ",
        "    4     rec      1    0.00       0.500        1.00    ",
        "    5     base     1    270.        275.        275.    ",
        "    6     retn     1    20.0        30.0        10.0    ",
    };
    const std::vector<std::string> advice = {
        " Please fix the variables & constraints", " listed above",
        " DDS will not execute properly with these entries",
        " Hit return to continue & then abort the batch file", " with Ctrl C"};
    std::string file, console = " !!!!!!!!!!dds_init_value=  -999.9000    \n";
    for (const auto& l : report) file += l + "\r\n", console += l + "\n";
    console += " \n";
    for (const auto& l : advice) console += l + "\n";
    console += " \n \n";
    for (const auto& l : advice) console += l + "\n";
    console += " \nProgram paused in par_init @ 410\n";
    EXPECT_EQ(dir.read("dds_init_value.txt"), file);
    EXPECT_EQ(r.out, console);
    EXPECT_EQ(dir.read("summary_header.txt"), "earlier\r\n");
}

// A value or a limit that is not a number is never listed: no finding.
TEST_F(ParVector, NotANumberIsNeverListed) {
    make_state(3, 0);
    calibrate(av.AK, av.AKDLT, av.AKLOW, av.AKHGH, 1, kNaN, 1.0f, 0.0f, 1.0f);
    calibrate(av.AK, av.AKDLT, av.AKLOW, av.AKHGH, 2, 0.5f, 1.0f, kNaN, 1.0f);
    calibrate(av.AK, av.AKDLT, av.AKLOW, av.AKHGH, 3, 0.5f, 1.0f, 0.0f, kNaN);
    auto r = run_par_init(dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(av.numa, 3);
    EXPECT_EQ(r.out.find("Program paused"), std::string::npos);
    const std::string report = dir.read("dds_init_value.txt");
    EXPECT_NE(report.find("constraints:\r\n     dds# variable   class #   low_limit     init_value\r\n check upper"),
              std::string::npos);
    EXPECT_NE(report.find("init_value\r\n \r\n"), std::string::npos);
    EXPECT_TRUE(dir.exists("summary_header.txt"));
}

// A parameter file not set up for the optimiser (ddsflg other than 1): the
// limits must leave room for the perturbation.  ddsflg 0 stops with the
// format advice, any other value goes on.
TEST_F(ParVector, SpacingChecksForOtherFlagValues) {
    for (int flag : {0, 2}) {
        make_state(2, 0);
        av.ddsflg = flag;
        av.nper = 1;  // steps relative to the value
        calibrate(av.AK, av.AKDLT, av.AKLOW, av.AKHGH, 1, 1.0f, 0.5f, 0.0f, 1.2f);
        calibrate(av.AK, av.AKDLT, av.AKLOW, av.AKHGH, 2, 4.0f, 0.5f, 0.0f, 5.0f);
        auto r = run_par_init(dir);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string probes = std::string(" the constraints on a(  1) are too close together\n") +
                                   "  ddtemp, cc1, checkl, checkh, a\n" +
                                   " a( 1)too close to upper constraint\n" +
                                   " 0.500E+00 0.150E+01 0.000E+00 0.120E+01 0.100E+01\n" +
                                   " the constraints on a(  2) are too close together\n" +
                                   "  ddtemp, cc1, checkl, checkh, a\n" +
                                   " a( 2)too close to upper constraint\n" +
                                   " 0.200E+01 0.602E+01 0.000E+00 0.500E+01 0.400E+01\n";
        EXPECT_EQ(r.out.substr(0, probes.size()), probes) << flag;
        EXPECT_EQ(dir.read("dds_vldr_info.txt"),
                  crlf({" the constraints on a(  1) are too close together", " a( 1)too close to upper constraint",
                        " 0.500E+00 0.150E+01 0.000E+00 0.120E+01 0.100E+01",
                        " the constraints on a(  2) are too close together", " a( 2)too close to upper constraint",
                        " 0.200E+01 0.602E+01 0.000E+00 0.500E+01 0.400E+01"}));
        if (flag == 0) {
            EXPECT_NE(r.out.find("    2     ak       2    0.00        4.00        5.00    \n \n"
                                 " Format for the opt part of the par file has changed to\n free format\n"
                                 " Please ensure there are blanks between each entry in the\n columns in part two\n"
                                 " \n"),
                      std::string::npos);
            EXPECT_EQ(r.err, "please change init values or constraints or format\n");
            EXPECT_FALSE(dir.exists("summary_header.txt"));
        } else {
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(dir.exists("summary_header.txt"));
        }
        std::filesystem::remove(dir.file("dds_vldr_info.txt"));
    }
}

// More than 200 entries stop the run before any report file is written; the
// whole vector is built first, and past the tables' 1000 entries it is only
// counted.
TEST_F(ParVector, AtMostTwoHundredEntries) {
    const struct {
        int classes, families;
        int entries;
    } cases[] = {{200, 1, 200}, {201, 1, 201}, {16, 13, 208}, {1001, 1, 1001}};
    for (const auto& c : cases) {
        TempDir d;
        make_state(c.classes, 0);
        for (int f = 0; f < c.families; ++f)
            for (int i = 1; i <= c.classes; ++i)
                calibrate(kLandFamilies[f], i, static_cast<float>(i), 1.0f, 0.0f, 2000.0f);
        auto r = run_par_init(d);
        EXPECT_EQ(r.status, 0) << c.entries;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(av.numa, c.entries);
        if (c.entries <= 200) {
            EXPECT_TRUE(d.exists("summary_header.txt"));
            continue;
        }
        EXPECT_EQ(r.out, " in par_init: too many optimization params\n You seem to have " +
                             right(std::to_string(c.entries), 12) + "\n max allowed = 200\n");
        EXPECT_FALSE(d.exists("dds_init_value.txt"));
        EXPECT_FALSE(d.exists("summary_header.txt"));
        // The last entry stored: class 16 of the last family, or the class of its position.
        const int last = std::min(c.entries, 1000);
        EXPECT_EQ(av.A(last), c.families == 13 ? 16.0f : static_cast<float>(last));
    }
}

// A report file that cannot be made, a folder standing at its name or a
// file that may not be written in a folder that takes no new file, stops
// the run with its message.
#if !defined(_WIN32)  // file modes and an ordinary user
TEST_F(ParVector, AReportFileThatCannotBeOpened) {
    make_state(1, 0);
    calibrate(av.AK, av.AKDLT, av.AKLOW, av.AKHGH, 1, 1.0f, 1.0f, 0.0f, 2.0f);
    const std::string cannot = " \n Unable to open file dds_init_value.txt\n Possible cause(s):\n"
                               " file in use by another application\n";
    const std::string tail = " classcount,nbsn,numa/    1    0    1\n\n \n Unable to open file  summary_header.txt\n"
                             " Possible cause(s):\n file in use by another application\n";
    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "a folder" : "a file that may not be written in a folder that takes no new file");
        TempDir d;
        const auto obstruct = [&](const char* name) {
            if (folder) {
                d.mkdir(name);
            } else {
                d.write(name, "earlier\r\n");
                ::chmod(d.file(name).c_str(), 0444);
            }
        };
        d.write("dds_vldr_info.txt", "");  // the diagnostics unit, which this test opens itself
        const auto run = [&] {
            if (!folder) ::chmod(d.path().c_str(), 0555);
            auto r = testing_support::run_captured_as_ordinary_user(par_init_with_diagnostics, {}, d.path(), d.path());
            ::chmod(d.path().c_str(), 0755);
            return r;
        };
        obstruct("dds_init_value.txt");
        auto r = run();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, " !!!!!!!!!!dds_init_value=  -999.9000    \n" + cannot);
        EXPECT_EQ(r.err, "Program aborted in par_init @ 472\n");
        EXPECT_EQ(d.read("dds_init_value.txt"), folder ? "" : "earlier\r\n");
        if (!folder) continue;  // such a folder refuses both reports: the first stops the run

        std::filesystem::remove(d.file("dds_init_value.txt"));
        obstruct("summary_header.txt");
        r = run();
        EXPECT_EQ(r.status, 0);
        ASSERT_GE(r.out.size(), tail.size());
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
        EXPECT_EQ(r.err, "Program aborted in par_init @ 566\n");
        EXPECT_NE(d.read("dds_init_value.txt").find("    1     ak       1    0.00        1.00        2.00    \r\n"),
                  std::string::npos);
    }
}
#endif

// ---- Safety of the assignment and of the walk -------------------------------------

// A vector with fewer values than calibrated elements is refused before
// anything is stored.
TEST_F(ParVector, AShortVectorIsRefusedWithNothingAssigned) {
    make_state(2, 1, 2, 2);
    av.AKDLT(1) = av.AKDLT(2) = 1.0f;
    av.FLZDLT(1) = 1.0f;
    av.a5dlt = 1.0f;
    av.AK(1) = 1.0f, av.AK(2) = 2.0f, av.FLZ_O(1) = 3.0f, av.a5 = 4.0f;
    for (int k = 1; k <= 4; ++k) av.A(k) = 10.0f + static_cast<float>(k);
    av.numa = 5;
    const std::vector<std::uint32_t> before = parameter_bits();

    av.a_value_count = 3;
    auto r = run_par_assign();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              " in par_assign: fewer values in the vector than calibrated parameters\n"
              " values in the vector =           3\n"
              " calibrated parameters =           4\n"
              " No value was assigned and the par file is not rewritten\n");
    EXPECT_EQ(r.err, "Program aborted in par_assign: 3 values for 4 calibrated parameters\n");
    EXPECT_EQ(parameter_bits(), before);
    EXPECT_EQ(av.numa, 5);

    av.a_value_count = 4;
    r = run_par_assign();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(av.AK(1), 11.0f);
    EXPECT_EQ(av.a5, 14.0f);
    EXPECT_EQ(av.FLZ(1), 13.0f);
}

// Class counts or cells that would reach outside a table end the run with a
// message before anything is built or stored.
TEST_F(ParVector, NoWalkOutsideTheTables) {
    const struct {
        const char* what;
        void (*spoil)();
        const char* stop;
    } cases[] = {
        {"nbsn above the river-class tables", [] { av.nbsn = 3; }, "3 classes of flz for tables of 2 entries"},
        {"classcount above the land-class tables", [] { av.classcount = 3; },
         "3 classes of ak for tables of 2 entries"},
        {"a missing sublimation rate table", [] { av.sublimation_mode = 2, av.SUBLIM_RATE = {}; },
         "2 classes of sublim for tables of 0 entries"},
        {"more basin cells than cells", [] { av.numgridsinbasin = 5; },
         "5 basin cells for per-cell tables of 4 entries"},
        {"a river class outside the tables", [] { av.IBN(3) = 3; }, "grid 3 has river class 3 outside 1 to 2"},
        {"a cell without a river class", [] { av.IBN(2) = 0; }, "grid 2 has river class 0 outside 1 to 2"},
    };
    for (const auto& c : cases) {
        for (bool assign : {false, true}) {
            make_state(2, 2, 4, 4);
            for (const auto& f : kRiverFamilies) calibrate(f, 2, 1.0f, 1.0f, 0.0f, 2.0f);
            for (int k = 1; k <= 1000; ++k) av.A(k) = 0.5f;
            av.a_value_count = 1000;
            c.spoil();
            const std::vector<std::uint32_t> before = parameter_bits();
            auto r = assign ? run_par_assign() : run_par_init(dir);
            const std::string routine = assign ? "par_assign" : "par_init";
            EXPECT_EQ(r.status, 0) << c.what;
            EXPECT_EQ(r.err, "Program aborted in " + routine + ": " + c.stop + "\n") << c.what;
            EXPECT_EQ(r.out.rfind(" in " + routine + ": ", 0), 0u) << c.what << r.out;
            EXPECT_EQ(parameter_bits(), before) << c.what;
            EXPECT_FALSE(dir.exists("dds_init_value.txt"));
        }
    }
}
