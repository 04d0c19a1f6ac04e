// The parameter file reader after the sections: the per-cell copies of the
// river-class values, the value checks with their corrections and stops, the
// class names, the monthly factors, the optimiser flag override with the
// wetland copy, and the latitude tables.  Each case edits the complete
// fixture file (three land classes, water second to last; two river classes;
// set up for the optimiser) or writes a small file of its own.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "par/par_values.h"
#include "par/reader_verdict.h"
#include "par_reader_support.h"
#include "state/table.h"

using namespace par_testing;

namespace {

using Edit = std::function<std::string(std::string)>;

// Builds an edit that hands the text to replace_line with this line start and replacement. Both
// strings are captured by value, so the edit can run after the arguments are gone.
Edit R(std::string start, std::string by) {
    return [start, by](std::string t) { return replace_line(std::move(t), start, by); };
}
// Chains two edits: b runs on a's result. When both touch the same line, b sees the line as a left
// it and has the last word.
Edit both(Edit a, Edit b) {
    return [a, b](std::string t) { return b(a(std::move(t))); };
}
// A file set up for a single run (numa and ddsflg 0), with lower zone
// exponents inside 0.1 - 4.0 so that they raise no notice.
Edit single_run(Edit e = nullptr) {
    // Three chained edits: numa 0, ddsflg 0, and the pwr line set to 2.0 2.5. Any edit passed in
    // runs after these, so it can override one of the three lines.
    Edit s = both(R(":numa", ":numa, 0"), both(R(":ddsflg", ":ddsflg, 0"), R(":pwr,", ":pwr, 2.0 2.5")));
    return e ? both(s, e) : s;
}

// Month suffixes for the twelve interception keys. Index 0 pairs ":IntCap_Jan" with months[0], and
// so on through December.
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The interception capacities of the three classes, month by month.
Edit capacities(const std::vector<std::array<float, 3>>& months) {
    // The list is captured by copy and must hold at least twelve entries. std::to_string writes
    // six decimals, so 0.2f becomes "0.200000" on the rewritten line.
    return [months](std::string t) {
        for (int m = 0; m < 12; ++m) {
            const std::string k = std::string(":IntCap_") + kMonths[m];
            const auto& v = months[static_cast<std::size_t>(m)];
            // Each month's line is replaced by the key followed by the three class values. A key
            // that is not in the text leaves the text unchanged, as far as replace_line is
            // concerned.
            t = replace_line(t, k, k + ", " + std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]));
        }
        return t;
    };
}

// Expected diagnostics records.
std::string records(std::initializer_list<std::string_view> ls) { return testing_support::crlf(ls); }

// The single-precision angle of a latitude and its sine, cosine and tangent.
float angle(float degrees) { return (3.1416f * degrees) / 180.0f; }

// One row for run_cases. The edit runs on the quieted fixture. stdout, stderr and the exit status
// must match exactly. input is fed to the run and answers any pause prompt. The state check runs
// last. The diagnostics prefix is compared only when it is non-empty.
struct Case {
    const char* name;
    Edit edit;
    std::string out;
    std::string err;
    std::function<void()> state = nullptr;
    std::string diagnostics_start = {};  // what the diagnostics file begins with
    std::string input = {};
    int status = 0;
};

// Test fixture that adds a table-driven runner on top of ParReader's run, fixture text and
// model-state helpers.
struct ParChecks : ParReader {
    void run_cases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Model state is reset and the watershed counts are set up again before every case.
            // Without this, tables filled or corrected by the previous case would carry into the
            // next one.
            reset_model_state();
            watershed_counts();
            // quiet runs before the case's edit, so each edit works on the quieted text and its
            // replacement lines are not overwritten by quiet.
            const RunResult r = run(c.edit(quiet(fixture)), c.input);
            EXPECT_EQ(r.out, c.out);
            EXPECT_EQ(r.err, c.err);
            EXPECT_EQ(r.status, c.status);
            // Only a prefix is compared, so records written after the checked part do not affect
            // the result.
            if (!c.diagnostics_start.empty()) {
                EXPECT_EQ(diagnostics().substr(0, c.diagnostics_start.size()), c.diagnostics_start);
            }
            // Runs after the output checks, so a failed state check is reported alongside any
            // output mismatch rather than instead of it.
            if (c.state) c.state();
        }
    }
};

// ---- Per-cell copies ---------------------------------------------------------------

TEST_F(ParChecks, BasinCellsTakeTheirRiverClassValuesAndOtherCellsKeepTheirOwn) {
    // A negative lower zone coefficient reaches the cells before its class
    // value is raised.
    const RunResult r = run(R(":flz,", ":flz, 5.11 -0.5")(quiet(fixture)));
    // ASSERT rather than EXPECT: if the read failed, the table comparisons below would only report
    // noise.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // The class table holds the raised value (-0.5 becomes 1.0e-31). The cells below are checked
    // against -0.5, which shows the copy to the cells happened before the raise.
    EXPECT_EQ(values(av.FLZ_O), F({5.11f, 1.0e-31f}));
    const auto cells = cell_routing_tables();
    const auto classes = class_routing_tables();
    for (std::size_t k = 0; k < cells.size(); ++k) {
        SCOPED_TRACE(k);
        // Table 0 is the FLZ table, so its expectations come from the edited file as read. Every
        // other table's expectations come from its own class table after reading.
        const float class1 = k == 0 ? 5.11f : (*classes[k])(1);
        const float class2 = k == 0 ? -0.5f : (*classes[k])(2);
        // Cells 1 to 3 in river classes 2, 1, 2; cell 4 lies outside the basin.
        EXPECT_EQ(values(*cells[k]), F({class2, class1, class2, watershed_cell_value(static_cast<int>(k), 4)}));
    }
    // Spot checks that class values read from the fixture are still in place after the copy loop.
    EXPECT_EQ(av.KCOND(2), 6.21f);
    EXPECT_EQ(av.RLAKE(1), 6.42f);
}

TEST_F(ParChecks, WithoutBasinCellsNoCellChanges) {
    // With no basin cells the copy loop never runs. The out-of-range river class written into
    // IBN(1) would otherwise be refused, so a clean run shows it was never read.
    av.numgridsinbasin = 0;
    av.IBN(1) = 7;  // not looked at
    const RunResult r = run(quiet(fixture));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto cells = cell_routing_tables();
    // Every per-cell table keeps the watershed values for all four cells.
    for (std::size_t k = 0; k < cells.size(); ++k)
        for (int n = 1; n <= 4; ++n) EXPECT_EQ((*cells[k])(n), watershed_cell_value(static_cast<int>(k), n));
}

// Each case corrupts the watershed after the default counts are set. The expected status is 0 even
// though stderr carries the abort line, so the stop is judged from the text alone.
TEST_F(ParChecks, ACellOutsideTheTablesOrInAnUnknownRiverClassIsRefused) {
    struct {
        const char* name;
        std::function<void()> watershed;
        std::string out;
        std::string err;
    } cases[] = {
        {"river class above nrvr", [] { av.IBN(2) = 3; },
         lines({"", " Fatal error", " The river class (iak) of grid no           2 is           3",
                " It must lie between 1 and NumRiverClasses =           2", ""}),
         "Program aborted in read_par_parser @ iak\n"},
        {"river class 0", [] { av.IBN(3) = 0; },
         lines({"", " Fatal error", " The river class (iak) of grid no           3 is           0",
                " It must lie between 1 and NumRiverClasses =           2", ""}),
         "Program aborted in read_par_parser @ iak\n"},
        {"more basin cells than grid cells", [] { av.numgridsinbasin = 5; },
         lines({"", " Fatal error", " No of grids in the basin =           5",
                " is more than the per-grid tables hold:           4", ""}),
         "Program aborted in read_par_parser @ numgridsinbasin\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_model_state();
        watershed_counts();
        // Runs after watershed_counts so that its change replaces the default rather than being
        // reset by it.
        c.watershed();
        const RunResult r = run(quiet(fixture));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        // FLZ(1) still holds its watershed value, which shows the refusal happens before any cell
        // is written.
        EXPECT_EQ(av.FLZ(1), watershed_cell_value(0, 1));  // nothing copied
    }
}

// ---- Land-class checks -----------------------------------------------------------------

TEST_F(ParChecks, LandClassValuesOutOfRangeStopOrAreCorrected) {
    // Shared because two cases stop at the same step: a bad fratio reaches this stop whether or
    // not the fratiolow line would also fail later.
    const std::string fratio_stop = "Program aborted in read_par_parser @ 1204\n";
    // The expectations below show the rules. ak or akfs at or below 0 in a land class stops the
    // run. fratio warns once per bad class and then pauses once; 0.001 and 10.0 pass. rec 0
    // passes. The water class needs negative ak and akfs. ffcap at or below 0 becomes 0.01.
    // sublim_factor above 0.75 is cut to 0.75, silently under the optimiser. sublim_rate is stored
    // divided by 24, so 48 becomes 2.0.
    run_cases({
        {"ak of the first class 0", R(":ak,", ":ak, 0.0 -7.42 7.43"), lines({" ak(           1)<= 0.0"}),
         "program aborted in read_par_parser @ 1195\n"},
        {"ak of the last class 0", R(":ak,", ":ak, 7.41 -7.42 0.0"), lines({" ak(           3)<= 0.0"}),
         "program aborted in read_par_parser @ 1195\n"},
        {"akfs negative", R(":akfs", ":akfs, -1.0 -7.52 7.53"), lines({" akfs(           1)<= 0.0"}),
         "program aborted in read_par_parser @ 1201\n"},
        {"fratio below 0.001 and above 10: every class told, then one pause",
         R(":fratio,", ":fratio, 0.005 0.0009765625 10.5"),
         lines({" WARNING:", " fratio for class           2=  9.7656250E-04", "  out of range 0.01 - 10.0", " WARNING:",
                " fratio for class           3=   10.50000    ", "  out of range 0.01 - 10.0",
                " Please correct h & fratio values", "", "Hit enter to abort"}),
         fratio_stop},
        {"fratio on its bounds", R(":fratio,", ":fratio, 0.001 10.0 0.005"), "", "",
         [] { EXPECT_EQ(values(av.FRATIO), F({0.001f, 10.0f, 0.005f})); }},
        {"fratiohgh above 10", R(":fratiohgh", ":fratiohgh, 10.5 10.0 11.0"),
         lines({" WARNING:", " fratiohgh for class           1 above range 0.01 - 10.0", " WARNING:",
                " fratiohgh for class           3 above range 0.01 - 10.0", " Please correct fratiohgh values", "",
                "Hit enter to abort"}),
         "Program aborted in read_par_parser @ 1219\n"},
        {"fratiolow below 0.01", R(":fratiolow", ":fratiolow, 0.0078125 0.01 0.0078125"),
         lines({" WARNING:", " fratiolow for class           1 below range 0.01 - 10.0", " Value =  7.8125000E-03",
                " WARNING:", " fratiolow for class           3 below range 0.01 - 10.0", " Value =  7.8125000E-03",
                " Please correct fratiolow values", "", "Hit enter to abort"}),
         "Program aborted in read_par_parser @ 1234\n"},
        {"the fratio steps run in turn: the first with a bad class stops",
         both(R(":fratio,", ":fratio, 0.5 20.0 0.5"), R(":fratiolow", ":fratiolow, 0.001 0.1 0.1")),
         lines({" WARNING:", " fratio for class           2=   20.00000    ", "  out of range 0.01 - 10.0",
                " Please correct h & fratio values", "", "Hit enter to abort"}),
         fratio_stop},
        {"rec 0 passes", R(":rec", ":rec, 0.0 0.0 0.0"), "", "",
         [] { EXPECT_EQ(values(av.REC), F({0.0f, 0.0f, 0.0f})); }},
        {"rec negative", R(":rec", ":rec, 7.31 7.32 -0.25"),
         lines({" the value for rec can not be less than 0.00", " class=           3 value= -0.2500000    ",
                " Please change the value in the par file", ""}),
         "Program aborted in read_par_parser @ 1040\n"},
        {"water class ak 0: only the water class check sees it", R(":ak,", ":ak, 7.41 0.0 7.43"),
         lines({"", " Error:", " Water class not specified", " ak and akfs NOT given a -ve value",
                " ak(           2) value found =  0.0000000E+00", " akfs(           2) value found =  -7.520000    ",
                " Please correct the par file", " No of classed expected =           3", ""}),
         "Program aborted in read_par_parser @ 1514\n"},
        {"water class akfs positive", R(":akfs", ":akfs, 7.51 0.5 7.53"),
         lines({"", " Error:", " Water class not specified", " ak and akfs NOT given a -ve value",
                " ak(           2) value found =  -7.420000    ", " akfs(           2) value found =  0.5000000    ",
                " Please correct the par file", " No of classed expected =           3", ""}),
         "Program aborted in read_par_parser @ 1514\n"},
        {"water class fpet 0: a warning", R(":fpet", ":fpet, 8.21 0.0 8.23"),
         lines({"", " WARNING", " Value for fpet for water class =  0.0000000E+00",
                " This value is multiplied by the pet for water", " so for this value there will be no evaporation",
                " from water bodies", " Reasonable values are 0.5-1.0", " Please change the par file accordingly", ""}),
         "", [] { EXPECT_EQ(values(av.FPET), F({8.21f, 0.0f, 8.23f})); }},
        {"ffcap 0 and below raised to 0.01", R(":ffcap", ":ffcap, 8.61 0.0 -1.0"),
         lines({" pwp(           2) Permanent Wilting Point set too low.", " pwp(           2)  Must be > 0.0",
                " pwp(           2) set to 0.01", "", " pwp(           3) Permanent Wilting Point set too low.",
                " pwp(           3)  Must be > 0.0", " pwp(           3) set to 0.01", ""}),
         "", [] { EXPECT_EQ(values(av.FFCAP), F({8.61f, 0.01f, 0.01f})); }},
        {"spore 0", R(":spore", ":spore, 0.0 0.872 0.873"),
         lines({" spore(           1)=  0.0000000E+00", "  This value can not be .le. 0.0",
                "  Please correct the parameter file", ""}),
         "Program aborted in rdpar at ~1254\n"},
        {"sublimation factor above 0.75 under the optimiser: cut without a word",
         R(":sublim_rate", ":sublim_factor, 0.9 0.75 0.5"), "", "",
         [] { EXPECT_EQ(values(av.SUBLIM_FACTOR), F({0.75f, 0.75f, 0.5f})); }},
        {"sublimation factor above 0.75 in a single run: cut and told",
         single_run(R(":sublim_rate", ":sublim_factor, 0.9 0.75 0.5")),
         lines({" Warning: sublimation factor for class           1", " and is given as   0.9000000    ",
                " is set too high. Sublim reduced to 0.75"}),
         "", [] { EXPECT_EQ(values(av.SUBLIM_FACTOR), F({0.75f, 0.75f, 0.5f})); }},
        {"sublimation rate is never cut", R(":sublim_rate", ":sublim_rate, 48.0 72.0 96.0"), "", "",
         [] { EXPECT_EQ(values(av.SUBLIM_RATE), F({2.0f, 3.0f, 4.0f})); }},
    });
}

// ---- Global and river-class checks --------------------------------------------------------

TEST_F(ParChecks, GlobalAndRiverClassValuesOutOfRangeTakeDefaultsOrStop) {
    // Pieces of the expected console text, joined per case so that a9, a10 and a7 messages combine
    // in the order the reader prints them.
    const std::string a9_console = lines({"", "  a9 (heat deficit / swe ratio outside range 0.333 - 5.0", "  a9 = .333 assumed",
                                          "  If this default value is unsuitable, please",
                                          "  edit the bsnm.par file and enter proper value", "  between 0.333 and 5.0", ""});
    const std::string a10_console = lines({"", "  a10 uz discharge exponent outside range 0.5 - 3.0", "  a10 = 1.0 assumed",
                                           "  If this default value is unsuitable, please",
                                           "  edit the bsnm.par file and enter proper value", "  between 0.5 and 3.0", ""});
    // The pause after the a9/a10 messages is printed once, even when both values are out of range.
    const std::string pause_512 =
        lines({"", "  To continue with the default value(s) hit enter", "  To prevent this message from reoccurring, please enter",
               "  values for a9 and/or a10 in the parameter .par file", "", "  Program paused in rdpar @ 512"});
    const std::string a7_console =
        lines({"  Value for weighting factor - old vs. new sca value", "  a7 not between 0.5-0.99in the par file",
               "  a7=0.50 assumed - matches kvr8 results"});
    const std::string pause_480 = lines({"  Hit enter to accept default & continue", " Program paused in rdpar @ 480"});
    // Each correction record set begins with two empty records. The cases that stop comparing
    // early end with the "hmax" record that follows.
    const std::string a9_diagnostics = records({"", "", " Value for a9 heat deficit to swe outside range", "     0.333 assumed"});
    const std::string a10_diagnostics = records({"", "", " Value for a10 uz exponent outside range", "     1.000 assumed"});
    // The text ends in a prompt with no line end. Input "\n" answers it. With no input at all, the
    // read hits end of file and the run ends with status 24.
    const std::string fmadjust_lines =
        lines({" fmadjust,fmalow,fmahigh/   2.010000      0.0000000E+00   2.030000    ", " fmadjust is set to 0.0",
               "  because there are no limits set in bsnm.par"}) +
        " hit enter to continue";
    // The cases below show where the bounds actually sit. a9 0.29 becomes 0.333, but 0.31 is kept.
    // a3 is replaced by 0.05 only under the optimiser. a4 becomes 0.03. flz 0 is reported and
    // kept, while a negative flz is raised to 1.0e-31 and not reported. pwr is reported only in a
    // single run that also has numa 0. tempa3 becomes 0.0001.
    run_cases({
        {"a7 on its bounds", R(":a7,", ":a7, 0.5"), "", "", [] { EXPECT_EQ(av.a7, 0.5f); }},
        {"a7 at 0.99", R(":a7,", ":a7, 0.99"), "", "", [] { EXPECT_EQ(av.a7, 0.99f); }},
        {"a7 above 0.99", R(":a7,", ":a7, 1.0"), a7_console + pause_480, "", [] { EXPECT_EQ(av.a7, 0.5f); },
         records({" ", " WARNING - in rdpar", "Value for weighting factor - old vs. new sca value",
                  "a7 not between 0.5-0.99in the par file", "a7=0.50 assumed - matches kvr8 results", " ", "hmax 10.12"})},
        {"a3 negative under the optimiser", R(":a3,", ":a3, -1.0"),
         lines({" a3 < 0   Must be = or > 0 to use DDS", " Please correct the par file", " a3=0.05 assumed", ""}), "",
         [] { EXPECT_EQ(av.a3, 0.05f); }},
        {"a3 negative in a single run", single_run(R(":a3,", ":a3, -1.0")), "", "", [] { EXPECT_EQ(av.a3, -1.0f); }},
        {"a4 negative under the optimiser", R(":a4,", ":a4, -1.0"),
         lines({" a4 < 0   Must be = or > 0 to use DDS", " Please correct the par file", ""}), "",
         [] { EXPECT_EQ(av.a4, 0.03f); }},
        {"a9 at 0.31 passes although below 0.333", R(":a9,", ":a9, 0.31"), "", "", [] { EXPECT_EQ(av.a9, 0.31f); }},
        {"a9 at 5.0 passes", R(":a9,", ":a9, 5.0"), "", "", nullptr},
        {"a9 below 0.3", R(":a9,", ":a9, 0.29"), a9_console + pause_512, "", [] { EXPECT_EQ(av.a9, 0.333f); },
         a9_diagnostics + records({"hmax 10.12"})},
        {"a10 above 3.0", R(":a10", ":a10, 3.5"), a10_console + pause_512, "", [] { EXPECT_EQ(av.a10, 1.0f); },
         a10_diagnostics + records({"hmax 10.12"})},
        {"a9 and a10 both out of range: one pause", both(R(":a9,", ":a9, 6.0"), R(":a10", ":a10, 0.25")),
         a9_console + a10_console + pause_512, "",
         [] { EXPECT_EQ(F({av.a9, av.a10}), F({0.333f, 1.0f})); }, a9_diagnostics + a10_diagnostics},
        {"a7 out of range and a9 in range: the first pause only", R(":a7,", ":a7, 0.25"), a7_console + pause_480, "",
         nullptr},
        {"lower zone coefficient negative: raised without a word, 0 left", R(":flz,", ":flz, 0.0 -0.5"),
         lines({"In read_par,flz_o( 1)=   0.0000000 wrong parameter value - change flz(i) to +ve value"}), "",
         [] { EXPECT_EQ(values(av.FLZ_O), F({0.0f, 1.0e-31f})); }},
        {"lower zone exponent out of range in a single run", single_run(R(":pwr,", ":pwr, 2.0 5.0")),
         lines({"", " The value of pwr for land cover class            2", " is    5.000000     which",
                " is not in the range of 0.1 - 4.0", " Please check all values", " This msg not printed for DDS & PS runs",
                "", "Hit enter to continue with this value (@ 607)"}),
         "", [] { EXPECT_EQ(values(av.PWR_O), F({2.0f, 5.0f})); }},
        {"lower zone exponent out of range under the optimiser", R(":pwr,", ":pwr, 0.05 5.0"), "", "", nullptr},
        {"lower zone exponent out of range with numa set", both(R(":ddsflg", ":ddsflg, 0"), R(":pwr,", ":pwr, 0.05 5.0")),
         "", "", nullptr},
        {"width/depth ratio 0", R(":widep", ":widep, 6.11 0.0"),
         lines({" Width/depth ratio must be specified when using", " Manning n as the roughness parameter.",
                " Please fix the par file", ""}),
         "Program aborted in rdpar @ 715\n"},
        {"fmadjust without a lower melt-factor bound", R(":fmalow", ":fmalow, 0.0"), fmadjust_lines, "",
         [] { EXPECT_EQ(av.fmadjust, 0.0f); }, {}, "\n"},
        {"fmadjust without bounds at the end of input ends the run", R(":fmalow", ":fmalow, 0.0"), fmadjust_lines,
         "Run-time error 24: end of file during read (unit 5, file \"standard input\")\n", nullptr, {}, {}, 24},
        {"fmadjust 0 needs no bounds", both(R(":fmadjust,", ":fmadjust, 0.0"), R(":fmahigh", ":fmahigh, 0.0")), "", "",
         nullptr},
        {"tempa3 below 0.0001", R(":tempa3", ":tempa3, 0.0"), "", "", [] { EXPECT_EQ(av.tempa3, 0.0001f); },
         records({" WARNING:", " Temp3 <0.0001  set temp3=0.001", " ", "hmax 10.12"})},
        {"tempa3 at 0.0001", R(":tempa3", ":tempa3, 0.0001"), "", "", [] { EXPECT_EQ(av.tempa3, 0.0001f); },
         records({"hmax 10.12"})},
    });
}

// ---- Class names ----------------------------------------------------------------------------

TEST_F(ParChecks, GlacierWetlandAndWaterNamesTakeOneSpelling) {
    // The expected names show the rule. A name is normalised when, after at most one leading
    // blank, it starts with glacier, wetland or water written in all-lower, Capitalised or UPPER
    // form. "GlAcIeR", "wAter" and a name with two leading blanks are left as read.
    struct {
        const char* line;
        std::vector<std::string> names;
    } cases[] = {
        {"Glacier GLACIER glacier", {"glacier", "glacier", "glacier"}},
        {"Wetlands Water_body WATERSHED", {"wetland", "water", "water"}},
        {"GlAcIeR lake urban", {"GlAcIeR", "lake", "urban"}},
        {"' Water' '  Water' Water1", {"water", "  Water", "water"}},  // two blanks: left as read
        {"' GLACIER' ' wetland' wAter", {"glacier", "wetland", "wAter"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        reset_model_state();
        watershed_counts();
        // The whole ClassName line is replaced. The quotes let a name carry leading blanks.
        const RunResult r = run(R(":ClassName", std::string(":ClassName, ") + c.line)(quiet(fixture)));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(names(av.NCLASS), c.names);
    }
}

// ---- Monthly factors -------------------------------------------------------------------------

TEST_F(ParChecks, CapacitiesAreRaisedToA11AndTheMonthlyFactorsFollowFromThem) {
    // Class 1 rises from 0.2 to 0.8 in July; the water class is capped to
    // 1.0e-6 and then raised to a11; class 3 holds the month's number.
    std::vector<std::array<float, 3>> months;
    const float rising[] = {0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f};
    // Class 1 follows the rising list. The water class reads 20 each month. Class 3 reads its
    // month number, 1 to 12.
    for (int m = 0; m < 12; ++m) months.push_back({rising[m], 20.0f, static_cast<float>(m + 1)});
    // a11 0.5 is the floor every capacity is raised to. ftall gives the per-class factor used in
    // the monthly factors.
    const std::string text =
        both(capacities(months), both(R(":a11", ":a11, 0.5"), R(":ftall", ":ftall, 0.8 0.7 1.0")))(quiet(fixture));
    const RunResult r = run(text);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");

    const float ftall[] = {0.8f, 0.7f, 1.0f};
    // hmax is each class's largest capacity after raising. Class 1 peaks at 0.8 in July. The water
    // class is capped to 1.0e-6 and then raised to 0.5. Class 3 peaks at 12.
    const float hmax[] = {0.8f, 0.5f, 12.0f};
    for (int c = 1; c <= 3; ++c) {
        for (int m = 1; m <= 12; ++m) {
            // For example, class 1 in January reads 0.2 and is raised to 0.5. In July it reads 0.8
            // and is kept.
            const float raised = c == 1 ? std::max(0.5f, rising[m - 1]) : c == 2 ? 0.5f : static_cast<float>(m);
            EXPECT_EQ(av.H(m, c), raised) << m << " " << c;
            const float product = ftall[c - 1] * raised;
            // The factor is ftall times capacity over hmax. For class 1 in January, 0.8 × 0.5 /
            // 0.8 = 0.5. For class 3 in January, 1.0 × 1 / 12 ≈ 0.083, which prints as 0.08.
            EXPECT_EQ(av.FPETMO(m, c), product / hmax[c - 1]) << m << " " << c;
        }
    }
    // Values print in five-column fields with two decimals, so 10.00 fills its field and runs into
    // its neighbour, as in "9.0010.00".
    EXPECT_EQ(diagnostics(), records({"hmax  0.80", "h(  ) 0.50 0.50 0.50 0.50 0.60 0.70 0.80 0.70 0.60 0.50 0.50 0.50",
                                      "fpetm 0.50 0.50 0.50 0.50 0.60 0.70 0.80 0.70 0.60 0.50 0.50 0.50", "hmax  0.50",
                                      "h(  ) 0.50 0.50 0.50 0.50 0.50 0.50 0.50 0.50 0.50 0.50 0.50 0.50",
                                      "fpetm 0.70 0.70 0.70 0.70 0.70 0.70 0.70 0.70 0.70 0.70 0.70 0.70", "hmax 12.00",
                                      "h(  ) 1.00 2.00 3.00 4.00 5.00 6.00 7.00 8.00 9.0010.0011.0012.00",
                                      "fpetm 0.08 0.17 0.25 0.33 0.42 0.50 0.58 0.67 0.75 0.83 0.92 1.00"}));
}

// a11 of -20 means the a11 floor raises nothing. The diagnostics therefore show capacities as read
// (0.004 prints 0.00), while the tables afterwards hold them floored to 0.01.
TEST_F(ParChecks, DiagnosticsShowCapacitiesBeforeTheirFinalFloorOfOneHundredth) {
    // a11 far below 0: the water class read as 0 keeps 0 and has no largest
    // capacity above 0; values too wide for their five columns show as
    // asterisks.
    std::vector<std::array<float, 3>> months;
    // Class 1 reads 0.004 in January and 1 otherwise. The water class reads 0. Class 3 reads 100
    // in January, -10 in February and 50 after that.
    for (int m = 0; m < 12; ++m) months.push_back({m == 0 ? 0.004f : 1.0f, 0.0f, m == 0 ? 100.0f : m == 1 ? -10.0f : 50.0f});
    const RunResult r = run(both(capacities(months), R(":a11", ":a11, -20.0"))(quiet(fixture)));
    ASSERT_EQ(r.status, 0) << r.err;
    // The water class has hmax 0, so every factor is 0/0 and prints NaN. Class 3's 100 and -10.00
    // need six columns, so both print as asterisks. February's factor for class 3 is negative
    // because it is computed from -10.
    EXPECT_EQ(diagnostics(), records({"hmax  1.00", "h(  ) 0.00 1.00 1.00 1.00 1.00 1.00 1.00 1.00 1.00 1.00 1.00 1.00",
                                      "fpetm 0.00 0.83 0.83 0.83 0.83 0.83 0.83 0.83 0.83 0.83 0.83 0.83", "hmax  0.00",
                                      "h(  ) 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00",
                                      "fpetm  NaN  NaN  NaN  NaN  NaN  NaN  NaN  NaN  NaN  NaN  NaN  NaN", "hmax *****",
                                      "h(  )**********50.0050.0050.0050.0050.0050.0050.0050.0050.0050.00",
                                      "fpetm 0.83-0.08 0.42 0.42 0.42 0.42 0.42 0.42 0.42 0.42 0.42 0.42"}));
    // Row 1 holds January across the three classes: 0.004 and the water class's 0 both end at
    // 0.01, while 100 is kept.
    EXPECT_EQ(grid_row(av.H, 1), F({0.01f, 0.01f, 100.0f}));
    EXPECT_EQ(grid_row(av.H, 2), F({1.0f, 0.01f, 0.01f}));  // -10 raised to the floor
    // The water class's factors stay NaN because they were computed before the capacities were
    // floored.
    EXPECT_TRUE(std::isnan(av.FPETMO(5, 2)));
}

// ak2 or ak2fs above 1 stops the run, and 1.0 itself passes. The checks go class by class, ak2
// then ak2fs, so class 1's ak2fs of 2.0 is reported before class 2's ak2 of 1.5. A lower zone
// coefficient of 0 is reported per river class but the run continues. Without a RiverClasses line,
// nbsn stays 0 and no river class is tested. The H row check shows the stop comes after the
// capacity floors.
TEST_F(ParChecks, RechargeAboveOneStopsAndALowerZoneOfZeroIsPointedOut) {
    run_cases({
        {"ak2 of 1.0 passes", R(":ak2,", ":ak2, 1.0 1.0 1.0"), "", "", nullptr},
        {"ak2 above 1", R(":ak2,", ":ak2, 0.711 1.01 0.713"), lines({" AK2(    2) =   0.101E+01"}),
         " Please change value for AK2- must be lt 1\n",
         [] { EXPECT_EQ(grid_row(av.H, 2), F({10.02f, 1.11f, 30.02f})); }},  // after the floors
        {"class 1's ak2fs is tested before class 2's ak2",
         both(R(":ak2,", ":ak2, 0.711 1.5 0.713"), R(":ak2fs", ":ak2fs, 2.0 0.722 0.723")),
         lines({" AK2fs(    1) =   0.200E+01"}), " Please change value for AK2fs - must be lt 1\n"},
        {"lower zone coefficient 0 in both classes", R(":flz,", ":flz, 0.0 0.0"),
         lines({"In read_par,flz_o( 1)=   0.0000000 wrong parameter value - change flz(i) to +ve value",
                "In read_par,flz_o( 2)=   0.0000000 wrong parameter value - change flz(i) to +ve value"}),
         ""},
        {"without a river class count no river class is tested",
         both(R(":flz,", ":flz, 0.0 0.0"), [](std::string t) { return remove_line(t, ":RiverClasses"); }), "", "",
         [] { EXPECT_EQ(av.nbsn, 0); }},
    });
}

// ---- Optimiser flag override and wetland copy ---------------------------------------------------

TEST_F(ParChecks, TheOverrideFileReplacesTheOptimiserFlagOnlyWhenTheFileSetsOne) {
    // Printed when the override file sets the flag to 0.
    const std::string told_zero = lines({" ---------------------------------------------",
                                         " DDS_flag set to `0` for normal production run", ""});
    struct {
        const char* name;
        const char* ddsflg;                 // as the parameter file gives it
        std::optional<std::string> file;    // "ddsflg_override.txt" in the working folder
        std::string out;
        std::string err;
        int status;
        int ddsflg_after;
        int iopt_after;  // the file says 2
        std::string where = "dds/ddsflg_override.txt";
    } cases[] = {
        {"set up for the optimiser, no file", "1", std::nullopt, "", "", 0, 1, 0},
        {"set up for the optimiser, the file says 0", "1", "0\r\n", told_zero, "", 0, 0, 2},
        {"the value after blank lines", "1", "\r\n  \r\n0  7\r\n", told_zero, "", 0, 0, 2},
        {"ddsflg 2, the file says 1", "2", "1\r\n",
         lines({" ---------------------------------------------", " DDS_flag set to `1` by ddsflg_override.txt", ""}), "",
         0, 1, 0},
        {"ddsflg 2, no file", "2", std::nullopt, "", "", 0, 2, 2},
        {"single run: the file is not read", "0", "x\r\n", "", "", 0, 0, 2},
        {"negative: the file is not read", "-1", "1\r\n", "", "", 0, -1, 2},
        {"an empty file", "1", "",
         "", "Run-time error 24: end of file during read (unit 99, file \"ddsflg_override.txt\")\n", 24, 1, 2},
        {"a word in the file", "1", "zero\r\n",
         "", "Run-time error 59: free-format read syntax error (unit 99, file \"ddsflg_override.txt\")\n", 59, 1, 2},
        {"a file in the project folder is not looked at", "1", "0\r\n", "", "", 0, 1, 0, "ddsflg_override.txt"},
    };
    // The file is read only when the parameter file's flag is positive. Its first non-blank line
    // is read free-format, so "0  7" gives 0. iopt, written as 2 in every case, drops to 0 when
    // the flag ends at 1. A read error stops the run before that step, so iopt stays 2 in those
    // cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_model_state();
        watershed_counts();
        // Written relative to dir at the case's path and removed after the run, so no later case
        // finds it.
        if (c.file) dir.write(c.where, *c.file);
        // The fixture is left unquieted here, so the debug traces checked below appear in the
        // output.
        const std::string text = both(R(":ddsflg", std::string(":ddsflg, ") + c.ddsflg),
                                      R(":iopt", ":iopt, 2"))(fixture);
        dir.write("basin.par", text);
        // Opens unit 51 and calls the reader directly with units 50 and 25. The file under the dds
        // folder is found, while a copy at dir's top level is not looked at.
        const RunResult r = run_captured(
            [] {
                rt::open_file(51, "dds_vldr_info.txt", rt::OpenStatus::Unknown, rt::kSmallFileLimit);
                READ_PAR_PARSER(50, 25);
            },
            {}, dir.file("dds"));
        std::filesystem::remove(dir.file(c.where));
        // The trace lines of debug level 2 come first; the return trace shows
        // whether the level was kept.
        const std::string traces = lines({" no of lines read in the par file =         249", " param 10a", " Closed unit=          50",
                                          " " + kPath + std::string(38, ' ') + "read", " in rdpar @ 637", " in rdpar @ 660",
                                          " in rdpar @ 712", " param 9", " param 10a"});
        // The return trace appears only when iopt stayed 2 and the run did not stop.
        const std::string after = c.iopt_after == 2 && c.status == 0 ? lines({" read_par_parser before return @ 9989"}) : "";
        EXPECT_EQ(r.out, traces + c.out + after);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(av.ddsflg, c.ddsflg_after);
        EXPECT_EQ(av.iopt, c.iopt_after);
    }
}

// A parameter file of its own for a given list of class names, the water
// class second to last; every value passes the checks.
std::string classes_file(const std::vector<std::string>& names) {
    // Builds a file of its own. Every value passes the checks. The water class, second to last,
    // gets -1 for ak and akfs. Per-class values grow with the class index, so copies between
    // classes can be seen.
    const std::size_t n = names.size();
    // Writes the key followed by the value for classes 1 to n, each preceded by one blank, and
    // ends the line.
    const auto each = [n](const std::string& key, const std::function<std::string(std::size_t)>& v) {
        std::string s = key;
        for (std::size_t i = 1; i <= n; ++i) s.append(" ").append(v(i));
        return s + "\n";
    };
    const auto fixed = [](float x) { return std::to_string(x); };
    std::string t = ":GlobalParameters\n:a7, 0.9\n:a9, 1.0\n:a10, 1.0\n:a11, 0.1\n:tempa3, 1.0\n:EndGlobalParameters\n";
    t += ":OptimizationSwitches\n:numa, 3\n:ddsflg, 1\n:EndOptimizationSwitches\n";
    t += ":RoutingParameters\n:RiverClasses, 2\n:flz, 0.1 0.2\n:widep, 10.0 20.0\n:EndRoutingParameters\n";
    t += ":HydrologicalParameters\n:LandCoverClasses, " + std::to_string(n) + "\n";
    t += each(":ClassName,", [&](std::size_t i) { return names[i - 1]; });
    // Index n-1 is the water class. This assumes at least two classes.
    const auto water_negative = [n, fixed](std::size_t i) { return fixed(i == n - 1 ? -1.0f : 1.0f); };
    t += each(":ak,", water_negative) + each(":akfs,", water_negative);
    for (const char* k : {":fpet,", ":ffcap,", ":spore,"}) t += each(k, [](std::size_t) { return std::string("0.5"); });
    // fratio is 1 + 0.125 × i, so class 2 gets 1.25 and class 3 gets 1.375. A copy between them
    // therefore changes the stored value.
    t += each(":fratio,", [fixed](std::size_t i) { return fixed(1.0f + 0.125f * static_cast<float>(i)); });
    t += ":EndHydrologicalParameters\n:SnowParameters\n";
    t += each(":fm,", [fixed](std::size_t i) { return fixed(0.25f * static_cast<float>(i)); });
    t += each(":base,", [fixed](std::size_t i) { return fixed(-0.5f * static_cast<float>(i)); });
    // The rate is stored divided by 24, so class i ends with a rate of i.
    t += each(":sublim_rate,", [fixed](std::size_t i) { return fixed(24.0f * static_cast<float>(i)); });
    t += each(":sublim_factor,", [](std::size_t) { return std::string("0.5"); });  // the rate line comes first
    t += ":EndSnowParameters\n:GlobalParLimits\n:EndGlobalParLimits\n";
    return t;
}

// The classes third and second from the end, just before water, are the pair. The second takes the
// first's fratio, fm, base and sublimation rate only when both names normalise to wetland and the
// flag is nonzero. A marsh class, or a single run, leaves both as read.
TEST_F(ParChecks, TheSecondOfTwoWetlandClassesTakesTheFirstOnesValuesInAnOptimiserRun) {
    struct {
        const char* name;
        std::vector<std::string> classes;
        int ddsflg;
        bool copied;
    } cases[] = {
        {"five classes, wetlands third and fourth from the end",
         {"forest", "Wetland_bog", "wetland_fen", "water", "crop"}, 1, true},
        {"eight classes, wetlands 5 and 6", {"c1", "c2", "c3", "c4", "wetlands", "WETLAND2", "water", "urban"}, 1, true},
        {"only one of the two is a wetland", {"forest", "wetland", "marsh", "water", "crop"}, 1, false},
        {"not an optimiser run", {"forest", "wetland", "wetland", "water", "crop"}, 0, false},
        {"four classes: the first pair", {"wetland", "wetland", "water", "crop"}, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_model_state();
        const int n = static_cast<int>(c.classes.size());
        watershed_counts(n);
        std::string text = classes_file(c.classes);
        if (c.ddsflg == 0) text = replace_line(text, ":ddsflg", ":ddsflg, 0");
        const RunResult r = run(text);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.copied ? lines({" fratio, fm, base & subl set equal for wl classes"}) : "");
        // With eight classes, w1 = 5 and w2 = 6. With five classes, w1 = 2 and w2 = 3, so after
        // the copy FRATIO(3) = 1 + 0.125 × 2 = 1.25.
        const int w1 = n - 3, w2 = n - 2;
        const float from = c.copied ? static_cast<float>(w1) : static_cast<float>(w2);
        EXPECT_EQ(av.FRATIO(w2), 1.0f + 0.125f * from);
        EXPECT_EQ(av.FM(w2), 0.25f * from);
        EXPECT_EQ(av.BASE(w2), -0.5f * from);
        // The rate line wrote 24 × i, stored divided by 24, so the stored rate equals the source
        // class's index.
        EXPECT_EQ(av.SUBLIM_RATE(w2), from);  // per hour
        EXPECT_EQ(av.SUBLIM_FACTOR(w2), 0.5f);  // never copied
        // The source class itself keeps its own values.
        EXPECT_EQ(av.FRATIO(w1), 1.0f + 0.125f * static_cast<float>(w1));
    }
}

// ---- Latitude tables ---------------------------------------------------------------------------

TEST_F(ParChecks, OneLatitudeForTheBasin) {
    // Pins the double value of the 3.1416f constant that angle uses, so the exact float
    // comparisons below hold.
    ASSERT_EQ(static_cast<double>(3.1416f), 3.1415998935699463);
    // flgevp2 2 with lat 45 fills all four cells with the same sine, cosine and tangent.
    const RunResult r = run(both(R(":flgevp2", ":flgevp2, 2.0"), R(":lat", ":lat, 45.0"))(quiet(fixture)));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const float a = angle(45.0f);
    EXPECT_EQ(values(av.SINLAT), F(4, std::sin(a)));
    EXPECT_EQ(values(av.COSLAT), F(4, std::cos(a)));
    EXPECT_EQ(values(av.TANLAT), F(4, std::tan(a)));
    // Because the constant is not exactly π, tan(45°) comes out only near 1.
    EXPECT_NEAR(av.TANLAT(1), 1.0f, 1e-4f);
    EXPECT_EQ(av.lat, 45.0f);
}

// flgevp2 1 and 3 leave all four cells of the tables at zero.
TEST_F(ParChecks, OtherEvaporationMethodsLeaveTheTablesUnfilled) {
    for (const char* method : {"1.0", "3.0"}) {
        SCOPED_TRACE(method);
        reset_model_state();
        watershed_counts();
        const RunResult r = run(R(":flgevp2", std::string(":flgevp2, ") + method)(quiet(fixture)));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(values(av.SINLAT), F(4, 0.0f));
        EXPECT_EQ(values(av.TANLAT), F(4, 0.0f));
    }
}

// With a grid in degrees, a cell's latitude is 40.0 plus (row − 0.5) × 0.5. Row 1 gives 40.25 and
// row 3 gives 41.25. lat is overwritten by the last cell's value.
TEST_F(ParChecks, ALatitudeForEachCellFromItsRow) {
    const std::string announce = lines({"", " NEW:   flgevp2 = 4 option", " the general mid-basin lat parameter in the par file",
                                        " will be replaced by the lat for each grid.", ""});
    // Degrees: rows 1, 2, 2, 3 from 40.0 by 0.5; lat ends as the last cell's.
    RunResult r = run(R(":flgevp2", ":flgevp2, 4.0")(quiet(fixture)));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, lines({" LATLONG   "}) + announce);
    const float degrees[] = {40.25f, 40.75f, 40.75f, 41.25f};
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(av.SINLAT(n), std::sin(angle(degrees[n - 1]))) << n;
        EXPECT_EQ(av.COSLAT(n), std::cos(angle(degrees[n - 1]))) << n;
        EXPECT_EQ(av.TANLAT(n), std::tan(angle(degrees[n - 1]))) << n;
    }
    EXPECT_EQ(av.lat, 41.25f);

    // Metres: rows north of an origin at lat 50.0, 1000 m a row; lat stays.
    reset_model_state();
    watershed_counts();
    // A metre grid with 1000 m rows, so the latitude comes from the origin in the file.
    av.COORDSYS1 = "UTM";
    av.gridydelta = 1000.0f;
    r = run(both(R(":flgevp2", ":flgevp2, 4.0"), R(":lat", ":lat, 50.0"))(quiet(fixture)));
    ASSERT_EQ(r.status, 0) << r.err;
    // Degrees per row: 1000 / 111120 ≈ 0.0089993.
    const float step = 1000.0f / 111120.0f;
    const float rows[] = {1.0f, 2.0f, 2.0f, 3.0f};
    for (int n = 1; n <= 4; ++n) {
        // Row 1 lies half a row north of the origin: 50.0 + 0.5 × 0.0089993 ≈ 50.0045.
        const float lat = (rows[n - 1] - 0.5f) * step + 50.0f;
        EXPECT_EQ(av.SINLAT(n), std::sin(angle(lat))) << n;
        EXPECT_EQ(av.COSLAT(n), std::cos(angle(lat))) << n;
        EXPECT_EQ(av.TANLAT(n), std::tan(angle(lat))) << n;
    }
    EXPECT_EQ(av.lat, 50.0f);
    // The north-most cell lies 2.5 rows north: 50.0 + 2.5 x 0.0089993...
    EXPECT_EQ(r.out, lines({" UTM       "}) + announce +
                         lines({"", " NEW <<<<", " variable lat is calculated based on the latitude",
                                " of the origin given in the par file as   50.00000    ",
                                " north-most latitude:   50.02250    ", " Please check", ""}));
}

// A lat of 0 is refused for flgevp2 2 on a degree grid, and for flgevp2 4 only when the projection
// is written UTM or CARTESIAN. "Cartesian" is instead computed from an origin of 0: 2.5 rows ×
// 0.0089993 ≈ 0.0225. The status stays 0 throughout, and the tables exist even after a refusal.
TEST_F(ParChecks, ALatitudeOfZeroIsRefusedWhereTheGridCannotGiveOne) {
    const std::string refused_4 =
        lines({"", " lat = 0 in the par file", " lat must have the value of the latitude of the",
               " midpoint of the watershed for UTM or Cartesian ", " coordinates", ""});
    const std::string announce = lines({"", " NEW:   flgevp2 = 4 option", " the general mid-basin lat parameter in the par file",
                                        " will be replaced by the lat for each grid.", ""});
    struct {
        const char* projection;
        const char* method;
        std::string out;
        std::string err;
    } cases[] = {
        {"LATLONG", "2.0",
         lines({"", " You have lat = 0.0  and flgevp2 = 2.0", " in the par file", " flgevp2 = 2.0 requires a value for the lat",
                " to use original monthly_climate_normals file", " the value of lat in the par file must be set as",
                " the mid north-south latitude of the watershed", ""}),
         "Program aborted in read_par_parser @ L1713\n"},
        {"UTM", "4.0", lines({" UTM       "}) + refused_4, "Program aborted in read_par_parser @ L1739\n"},
        {"CARTESIAN", "4.0", lines({" CARTESIAN "}) + refused_4, "Program aborted in read_par_parser @ L1739\n"},
        {"LATLONG", "4.0", lines({" LATLONG   "}) + announce, ""},
        {"Cartesian", "4.0",
         lines({" Cartesian "}) + announce +
             lines({"", " NEW <<<<", " variable lat is calculated based on the latitude",
                    " of the origin given in the par file as  0.0000000E+00", " north-most latitude:  2.2498200E-02",
                    " Please check", ""}),
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.projection) + " " + c.method);
        reset_model_state();
        watershed_counts();
        av.COORDSYS1 = c.projection;
        // Grids not in degrees get a 1000 m row height.
        if (c.projection[0] != 'L') av.gridydelta = 1000.0f;
        const RunResult r = run(both(R(":flgevp2", std::string(":flgevp2, ") + c.method), R(":lat", ":lat, 0.0"))(quiet(fixture)));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(av.SINLAT.exists());
    }
}

TEST_F(ParChecks, AWatershedWithoutCellsHasNoLatitudeToSet) {
    for (const char* method : {"2.0", "4.0"}) {
        SCOPED_TRACE(method);
        reset_model_state();
        watershed_counts();
        // With no cells, the tables are created with no extent. With flgevp2 4, the reported
        // north-most latitude is -90, since no cell supplies one.
        av.gridcount = 0;
        av.numgridsinbasin = 0;
        av.COORDSYS1 = "UTM";
        const RunResult r = run(R(":flgevp2", std::string(":flgevp2, ") + method)(quiet(fixture)));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(av.SINLAT.extent(), 0);
        if (method[0] == '4') {
            EXPECT_NE(r.out.find(" north-most latitude:  -90.00000    \n"), std::string::npos);
        }
    }
}

TEST_F(ParChecks, ALatitudeTableThatCannotBeCreatedEndsTheRun) {
    // Every other table exists already, so the reader's first creation is
    // SINLAT's.
    create_parameter_tables();
    // All other tables were created beforehand, so a countdown of 1, 2 or 3 fails the creation of
    // SINLAT, COSLAT or TANLAT in turn. Each failure gives the same message and leaves TANLAT
    // missing.
    for (int failing = 1; failing <= 3; ++failing) {
        SCOPED_TRACE(failing);
        // The three tables are cleared so that the reader has to create them again in each pass.
        av.SINLAT = {};
        av.COSLAT = {};
        av.TANLAT = {};
        state::fail_creation_countdown = failing;
        const RunResult r = run(quiet(fixture));
        // Reset to -1 right after the run, so no later creation fails.
        state::fail_creation_countdown = -1;
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "Error with allocation of sinlat, coslat & tanlat in rdpar\n");
        EXPECT_EQ(av.TANLAT.exists(), false);
    }
}

// The check before the rewrite asks the reader's checks, silently, what they
// would make of a value.  Each case reads the fixture with one line edited
// and compares what the reader did (stopped, or left another value in the
// value's place) with the verdict asked of the edited value under the state
// the unedited file leaves.
TEST_F(ParChecks, TheVerdictOfTheChecksIsWhatTheReaderDoes) {
    using A = AREA_VELDARIN;
    using K = par::Verdict::Kind;
    // Turns the fixture's sublim_rate line into a sublim_factor line, so that the factor cases
    // have a line to edit.
    const Edit factor_form = R(":sublim_rate", ":sublim_factor, 0.3 0.3 0.3");
    const struct {
        const char* line;  // the line as edited
        par::Target target;
        int cls;
        float value;
        K kind;
        float becomes = 0.0f;
        Edit context = nullptr;  // the file besides the edit
    } cases[] = {
        {":ak, 0.0 -7.42 7.43", &A::AK, 1, 0.0f, K::Stops},
        {":ak, 7.41 -7.42 1.0e-5", &A::AK, 3, 1.0e-5f, K::Takes},
        {":ak, 7.41 0.0 7.43", &A::AK, 2, 0.0f, K::Stops},
        {":akfs, 7.51 -0.001 7.53", &A::AKFS, 2, -0.001f, K::Takes},
        {":akfs, 7.51 -7.52 -1.0", &A::AKFS, 3, -1.0f, K::Stops},
        {":akfs, 7.51 0.0 7.53", &A::AKFS, 2, 0.0f, K::Stops},
        {":rec, 7.31 7.32 -0.01", &A::REC, 3, -0.01f, K::Stops},
        {":rec, 0.0 7.32 7.33", &A::REC, 1, 0.0f, K::Takes},
        {":fratio, 0.881 0.0009 0.883", &A::FRATIO, 2, 0.0009f, K::Stops},
        {":fratio, 0.881 0.882 10.0", &A::FRATIO, 3, 10.0f, K::Takes},
        {":fratiohgh, 1.411 10.5 1.413", &A::FRATIOHGH, 2, 10.5f, K::Stops},
        {":ak2, 0.711 1.01 0.713", &A::AK2, 2, 1.01f, K::Stops},
        {":ak2, 1.0 0.712 0.713", &A::AK2, 1, 1.0f, K::Takes},
        {":ak2fs, 0.721 0.722 1.5", &A::AK2FS, 3, 1.5f, K::Stops},
        {":spore, 0.871 0.0 0.873", &A::SPORE, 2, 0.0f, K::Stops},
        {":widep, 6.11 0.0", &A::WIDEP_O, 2, 0.0f, K::Stops},
        {":flz, -0.5 5.12", &A::FLZ_O, 1, -0.5f, K::Replaces, 1.0e-31f},
        {":flz, 5.11 0.0", &A::FLZ_O, 2, 0.0f, K::Takes},
        {":pwr, 5.21 5.0", &A::PWR_O, 2, 5.0f, K::Takes},
        {":ffcap, 8.61 -1.0 8.63", &A::FFCAP, 2, -1.0f, K::Replaces, 0.01f},
        {":fpet, 8.21 0.0 8.23", &A::FPET, 2, 0.0f, K::Takes},
        {":sublim_factor, 0.3 0.76 0.3", &A::SUBLIM_FACTOR, 2, 0.76f, K::Replaces, 0.75f, factor_form},
        {":sublim_factor, 0.75 0.3 0.3", &A::SUBLIM_FACTOR, 1, 0.75f, K::Takes, 0.0f, factor_form},
        {":sublim_rate, 24.0 48.0 30.0", &A::SUBLIM_RATE, 3, 1.25f, K::Takes},
        {":a7, 0.499", &A::a7, 1, 0.499f, K::Replaces, 0.5f},
        {":a7, 0.99", &A::a7, 1, 0.99f, K::Takes},
        {":a3, -1.0", &A::a3, 1, -1.0f, K::Replaces, 0.05f},
        {":a3, -1.0", &A::a3, 1, -1.0f, K::Takes, 0.0f, single_run()},
        {":a4, -1.0", &A::a4, 1, -1.0f, K::Replaces, 0.03f},
        {":a9, 0.29", &A::a9, 1, 0.29f, K::Replaces, 0.333f},
        {":a9, 0.3", &A::a9, 1, 0.3f, K::Takes},
        {":a10, 3.5", &A::a10, 1, 3.5f, K::Replaces, 1.0f},
        {":tempa3, 0.0", &A::tempa3, 1, 0.0f, K::Replaces, 0.0001f},
        {":a5, -5.0", &A::a5, 1, -5.0f, K::Takes},
        // The latitude stage, last of the reader, needs a latitude for
        // flgevp2 2 (on this grid in degrees, not for 4).
        {":lat   , 0.0", &A::lat, 1, 0.0f, K::Stops},
        {":lat   , -0.0", &A::lat, 1, -0.0f, K::Stops},
        {":flgevp2  , 2.0", &A::flgevp2, 1, 2.0f, K::Stops, 0.0f,
         both(R(":flgevp2", ":flgevp2  , 1.0"), R(":lat", ":lat   , 0.0"))},
        {":flgevp2  , 4.0", &A::flgevp2, 1, 4.0f, K::Takes, 0.0f,
         both(R(":flgevp2", ":flgevp2  , 1.0"), R(":lat", ":lat   , 0.0"))},
    };
    // The verdict is asked under the state the unedited file leaves, then the edited file is run
    // from a fresh state. Both must reach the same kind, and the same replacement value or stop
    // text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string base = c.context ? c.context(quiet(fixture)) : quiet(fixture);
        reset_model_state();
        watershed_counts();
        // The base must read without error, or the verdict would be asked under a half-built
        // state.
        ASSERT_EQ(run(base).err, "");
        const par::Verdict d = par::reader_verdict(c.target, c.cls, c.value);

        const std::string line(c.line);
        reset_model_state();
        watershed_counts();
        // The edited line's text up to and including its first comma is the key. This is why ":lat
        // ," and ":flgevp2  ," keep their spacing, and why the contexts write those lines in the
        // same form.
        const RunResult r = run(replace_line(base, line.substr(0, line.find(',') + 1), line));
        // Any stderr text, or a nonzero status, counts as a stop, since some stops leave the
        // status at 0.
        const bool stopped = !r.err.empty() || r.status != 0;
        std::vector<float> strided;
        // Reads the class's stored value; cls is 1-based. The sublim_rate case passes 1.25, the
        // stored form of 30.0 / 24, so "Takes" compares like with like.
        const float after = stopped ? 0.0f : par::target_item(c.target, c.cls, strided).real_at(c.cls - 1);
        // A stored value equal to the edited one counts as taken, and any other value as replaced.
        // For example, flz -0.5 is stored as 1.0e-31, so it counts as replaced.
        const K did = stopped ? K::Stops : after == c.value ? K::Takes : K::Replaces;
        EXPECT_EQ(did, c.kind) << r.out << r.err;
        EXPECT_EQ(d.kind, c.kind);
        if (c.kind == K::Replaces) {
            EXPECT_EQ(after, c.becomes);
            EXPECT_EQ(d.becomes, c.becomes);
        }
        if (c.kind == K::Stops) {
            // The verdict's stop text must appear somewhere in the stderr of the run that was
            // actually made.
            EXPECT_NE(r.err.find(d.stop), std::string::npos) << r.err << d.stop;
        }
    }
}

}  // namespace
