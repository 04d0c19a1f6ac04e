// The parameter file reader on a complete parameter file (three land classes
// with the water class second to last, two river classes, every section) and
// on a table of bad inputs made by editing that file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "par/par_sections.h"
#include "par_reader_support.h"

using namespace par_testing;

namespace {

// Tests the parameter file reader by running it on a complete fixture, either whole, converted to
// CR LF, or edited one line at a time. For each run the tests compare the printed output, the
// error stream, the exit status and the values the reader leaves behind. Before a run, the tests
// reset the model state and set the watershed class counts. expect_complete_state holds every
// value of the unedited fixture, so any case whose edit must change nothing can reuse it. A
// per-section table of plain and status reads is cross-checked against the reader's own keyword
// tables. repeat_line returns line plus a newline, n times over, and gives "" when n is 0 or less.
std::string repeat_line(std::string_view line, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.append(line).append("\n");
    return s;
}

// Puts a carriage return before every line feed, so "a\nb\n" becomes "a\r\nb\r\n". Text that
// already holds CR LF would get a second CR, so only LF text should be passed in.
std::string with_crlf(const std::string& text) {
    std::string s;
    for (char c : text) {
        if (c == '\n') s += '\r';
        s += c;
    }
    return s;
}

// Counts line feeds, not lines: a last line without a newline is not counted, and "" gives 0. The
// thousand-line test relies on this count and guards it with an ASSERT.
int count_lines(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// Builds what the reader prints when a status read fails in a section: the report naming the bad
// line, the section's error text, a blank line and the abort prompt, each on its own line.
std::string section_stop_out(std::string_view report, std::string_view error_text) {
    return lines({report, error_text, "", "hit enter to abort the program"});
}
// Builds the error-stream line that goes with section_stop_out. For example, 356 gives "Program
// aborted in read_par_parser @ 356\n", the stop the routing section prints.
std::string section_stop_err(int number) {
    return "Program aborted in read_par_parser @ " + std::to_string(number) + "\n";
}

// The limit lines of the fixture hold "B.1, B.2, ..." for class 1, 2, ...
std::vector<float> limits(int base, int n) {
    std::vector<float> v;
    // Each value is built as text and parsed with num, so the float matches what the reader parses
    // from the same digits. For example, limits(121, 3) gives {121.1, 121.2, 121.3}.
    for (int c = 1; c <= n; ++c) v.push_back(num(std::to_string(base) + "." + std::to_string(c)));
    return v;
}

// Every value of the complete fixture, as the reader leaves it.
void expect_complete_state() {
    // Uses EXPECT rather than ASSERT, so one wrong value does not hide the others. The comment
    // count near the end is the one ASSERT, because PARFILECOMMENT is indexed up to 3 after it.
    EXPECT_EQ(av.itype, 3);
    EXPECT_EQ(av.itrace, 4);
    EXPECT_EQ(av.itype_as_real, 0.0f);  // taken before the file is read
    const float a[] = {av.a1, av.a2, av.a3, av.a4, av.a5, av.a6, av.a7, av.a8, av.a9, av.a10, av.a11, av.a12};
    for (int i = 0; i < 12; ++i) {
        // Builds "1.01" to "1.12", padding a zero below 10, so i = 9 gives "1.10" and i = 11 gives
        // "1.12". The seventh value is the exception and is taken as 0.97.
        const float expected = i + 1 == 7 ? 0.97f : num("1." + std::string(i + 1 < 10 ? "0" : "") + std::to_string(i + 1));
        EXPECT_EQ(a[i], expected) << i + 1;  // a7 lies in its range 0.5 - 0.99
    }
    EXPECT_EQ(F({av.fmadjust, av.fmalow, av.fmahigh, av.gladjust}), F({2.01f, 2.02f, 2.03f, 2.04f}));
    EXPECT_EQ(av.rlapse, 0.000301f);
    EXPECT_EQ(av.tlapse, -0.000302f);
    EXPECT_EQ(av.elvref, 303.0f);
    EXPECT_EQ(av.rainsnowtemp, 3.04f);
    EXPECT_EQ(av.radiusinflce, 305.0f);
    EXPECT_EQ(av.smoothdist, 30.6f);
    EXPECT_EQ(F({av.flgevp2, av.albe, av.tempa2, av.tempa3, av.tton, av.lat}),
              F({2.0f, 3.08f, 3.09f, 3.10f, 3.11f, 48.5f}));
    EXPECT_EQ(values(av.CHNL), F({4.01f, 4.02f, 4.03f, 4.04f, 4.05f}));

    EXPECT_EQ(std::vector<int>({av.numa, av.nper, av.kc, av.maxn, av.ddsflg, av.errflg}),
              std::vector<int>({5, 6, 7, 800, 1, 2}));
    EXPECT_EQ(F({av.a5dlt, av.a5low, av.a5hgh}), F({0.05f, 0.5f, 1.5f}));

    EXPECT_EQ(av.nbsn, 2);
    EXPECT_EQ(names(av.RIVTYPE), (std::vector<std::string>{"upland", "lowland_ri"}));
    // The thirteen routing tables follow the order of their bases below, and each holds two river
    // classes.
    const Table<float>* routing[] = {&av.FLZ_O, &av.PWR_O,   &av.R1N_O,   &av.R2N_O,   &av.MNDR_O, &av.AA2_O,  &av.AA3_O,
                                     &av.AA4_O, &av.THETA_O, &av.WIDEP_O, &av.KCOND_O, &av.POOL_O, &av.RLAKE_O};
    const char* routing_base[] = {"5.1", "5.2", "5.3", "5.4", "5.5", "5.6", "5.7",
                                  "5.8", "5.9", "6.1", "6.2", "6.3", "6.4"};
    // Appending "1" and "2" to a base gives the two classes: "5.1" gives 5.11 and 5.12, and "6.4"
    // gives 6.41 and 6.42. The base is streamed so a failure names the table.
    for (int j = 0; j < 13; ++j)
        EXPECT_EQ(values(*routing[j]), F({num(routing_base[j] + std::string("1")), num(routing_base[j] + std::string("2"))}))
            << routing_base[j];

    EXPECT_EQ(av.classcount_in_parfile, 3);
    EXPECT_EQ(names(av.NCLASS), (std::vector<std::string>{"forest", "water", "crop"}));
    // Pairs a land-class table with its three expected values, in the class order forest, water,
    // crop.
    struct ClassValues {
        const Table<float>* t;
        F v;
    };
    const ClassValues hydrological[] = {
        {&av.DS, {7.11f, 7.12f, 7.13f}},        {&av.DSFS, {7.21f, 7.22f, 7.23f}},
        {&av.REC, {7.31f, 7.32f, 7.33f}},       {&av.AK, {7.41f, -7.42f, 7.43f}},
        {&av.AKFS, {7.51f, -7.52f, 7.53f}},     {&av.RETN, {7.61f, 7.62f, 7.63f}},
        {&av.AK2, {0.711f, 0.712f, 0.713f}},    {&av.AK2FS, {0.721f, 0.722f, 0.723f}},
        {&av.R3, {7.81f, 7.82f, 7.83f}},        {&av.R3FS, {7.91f, 7.92f, 7.93f}},
        {&av.R4, {8.11f, 8.12f, 8.13f}},        {&av.FPET, {8.21f, 8.22f, 8.23f}},
        {&av.FTALL, {0.831f, 0.832f, 0.833f}},  {&av.FLINT, {8.41f, 8.42f, 8.43f}},
        {&av.FCAP, {8.51f, 8.52f, 8.53f}},      {&av.FFCAP, {8.61f, 8.62f, 8.63f}},
        {&av.SPORE, {0.871f, 0.872f, 0.873f}},  {&av.FRATIO, {0.881f, 0.882f, 0.883f}},
        {&av.FM, {9.11f, 9.12f, 9.13f}},        {&av.BASE, {-1.1f, -1.2f, -1.3f}},
        {&av.FMN, {9.31f, 9.32f, 9.33f}},       {&av.UADJ, {9.41f, 9.42f, 9.43f}},
        {&av.TIPM, {9.51f, 9.52f, 9.53f}},      {&av.RHO, {9.61f, 9.62f, 9.63f}},
        {&av.WHCL, {9.71f, 9.72f, 9.73f}},      {&av.ALB, {9.81f, 9.82f, 9.83f}},
        {&av.SUBLIM_RATE, {1.0f, 2.0f, 3.0f}},  {&av.SUBLIM_FACTOR, {0.0f, 0.0f, 0.0f}},
        {&av.SNOCAP, {101.0f, 102.0f, 103.0f}},
        {&av.FMDLT, {0.61f, 0.62f, 0.63f}},     {&av.FMLOW, {0.64f, 0.65f, 0.66f}},
        {&av.FMHGH, {6.7f, 6.8f, 6.9f}},        {&av.BASDLT, {0.31f, 0.32f, 0.33f}},
        {&av.BASLOW, {-3.4f, -3.5f, -3.6f}},    {&av.BASHGH, {3.7f, 3.8f, 3.9f}},
        {&av.SUBDLT, {0.71f, 0.72f, 0.73f}},    {&av.SUBLOW, {0.5f, 1.5f, 2.5f}},
        {&av.SUBHGH, {4.0f, 5.0f, 6.0f}},
    };
    // The first expected value is streamed as the row's label, since every table here starts with
    // a different value.
    for (const auto& c : hydrological) EXPECT_EQ(values(*c.t), c.v) << c.v[0];
    EXPECT_EQ(av.sublimation_mode, 2);
    EXPECT_EQ(values(av.IDUMP), (std::vector<std::int32_t>{3, 1, 2}));
    EXPECT_EQ(values(av.NSDC), (std::vector<std::int32_t>{1, 2, 3}));
    // For both snow cover grids the expected values leave row 1 zero and fill only row 2 from the
    // file.
    EXPECT_EQ(grid_row(av.SDCSCA, 1), F({0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(grid_row(av.SDCSCA, 2), F({0.91f, 0.92f, 0.93f}));
    EXPECT_EQ(grid_row(av.SDCD, 1), F({0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(grid_row(av.SDCD, 2), F({91.0f, 92.0f, 93.0f}));

    for (int m = 1; m <= 12; ++m) {
        // For example, m = 3 gives 103, whose last two digits "03" build the expected 10.03 for
        // class 1 and 30.03 for class 3.
        const std::string mm = std::to_string(100 + m).substr(1);  // two digits
        // Class 2 is the water class: capped, then raised to a11.
        EXPECT_EQ(grid_row(av.H, m), F({num("10." + mm), 1.11f, num("30." + mm)})) << m;
        // EVAP is checked by column: month 3 expects 103.25, 203.25 and 303.25, where the hundreds
        // give the class and the rest gives the month.
        EXPECT_EQ(grid_column(av.EVAP, m),
                  F({num(std::to_string(100 + m) + ".25"), num(std::to_string(200 + m) + ".25"),
                     num(std::to_string(300 + m) + ".25")}))
            << m;
    }

    const Table<float>* land_limits[] = {
        &av.AKDLT,   &av.AKLOW,   &av.AKHGH,    &av.AKFSDLT,  &av.AKFSLOW,   &av.AKFSHGH,   &av.RECDLT,  &av.RECLOW,
        &av.RECHGH,  &av.R3DLT,   &av.R3LOW,    &av.R3HGH,    &av.FPETDLT,   &av.FPETLOW,   &av.FPETHGH, &av.FTALLDLT,
        &av.FTALLLOW, &av.FTALLHGH, &av.FRATIODLT, &av.FRATIOLOW, &av.FRATIOHGH, &av.RETNDLT, &av.RETNLOW, &av.RETNHGH,
        &av.AK2DLT,  &av.AK2LOW,  &av.AK2HGH};
    // The 27 land limit tables take the bases 121 to 147 in the order listed. AKDLT expects
    // {121.1, 121.2, 121.3}, and AK2HGH has base 147.
    for (int j = 0; j < 27; ++j) {
        // FRATIOHGH is at index 20, where the base would be 141. Its own expectation follows the
        // loop.
        if (land_limits[j] == &av.FRATIOHGH) continue;  // held up to 10
        EXPECT_EQ(values(*land_limits[j]), limits(121 + j, 3)) << 121 + j;
    }
    EXPECT_EQ(values(av.FRATIOHGH), F({1.411f, 1.412f, 1.413f}));
    EXPECT_EQ(values(av.AK2FSDLT), limits(152, 3));  // ":ak2scdlt" stands after ":ak2fsdlt"
    EXPECT_EQ(values(av.AK2FSLOW), limits(150, 3));
    EXPECT_EQ(values(av.AK2FSHGH), limits(151, 3));  // ":ak2fshgh" stands after ":ak2schgh"

    const Table<float>* river_limits[] = {&av.FLZDLT,   &av.FLZLOW,   &av.FLZHGH,   &av.PWRDLT,   &av.PWRLOW,
                                          &av.PWRHGH,   &av.R2NDLT,   &av.R2NLOW,   &av.R2NHGH,   &av.THETADLT,
                                          &av.THETALOW, &av.THETAHGH, &av.KCONDDLT, &av.KCONDLOW, &av.KCONDHGH,
                                          &av.RLAKEDLT, &av.RLAKELOW, &av.RLAKEHGH};
    // The eighteen river limit tables, two classes each, take the bases 71 to 88: FLZDLT is {71.1,
    // 71.2} and RLAKEHGH is {88.1, 88.2}.
    for (int j = 0; j < 18; ++j) EXPECT_EQ(values(*river_limits[j]), limits(71 + j, 2)) << 71 + j;

    EXPECT_EQ(F({av.fmadjustdlt, av.fmadjustlow, av.fmadjusthgh, av.fmalowdlt, av.fmalowlow, av.fmalowhgh,
                 av.fmahighdlt, av.fmahighlow, av.fmahighhgh, av.gladjustdlt, av.gladjustlow, av.gladjusthgh}),
              F({60.01f, 60.02f, 60.03f, 60.04f, 60.05f, 60.06f, 60.07f, 60.08f, 60.09f, 60.10f, 60.11f, 60.12f}));
    EXPECT_EQ(F({av.rlapsedlt, av.rlapselow, av.rlapsehgh, av.tlapsedlt, av.tlapselow, av.tlapsehgh, av.radinfldlt,
                 av.radinfllow, av.radinflhgh, av.smoothdisdlt, av.smoothdislow, av.smoothdishgh}),
              F({90.1f, 90.2f, 90.3f, 91.1f, 91.2f, 91.3f, 92.1f, 92.2f, 92.3f, 93.1f, 93.2f, 93.3f}));

    ASSERT_EQ(av.comment_count, 3);
    // The first kept comment is compared untrimmed against the raw first 72 characters of the
    // fixture file on disk.
    const std::string first = read_file(kFixture).substr(0, 72);  // the first line is longer: cut
    EXPECT_EQ(av.PARFILECOMMENT(1).view(), first);
    EXPECT_EQ(av.PARFILECOMMENT(2).trimmed(), "# and two river classes; every value differs from every other.");
    EXPECT_EQ(av.PARFILECOMMENT(3).trimmed(), "#");
}

// ---- The complete file ------------------------------------------------------------

TEST_F(ParReader, CompleteFileFillsEveryTableAndScalarWithEitherLineEnd) {
    // Runs the same checks on LF and CR LF text. State and class counts are reset inside the loop,
    // so the second pass cannot pass on values left by the first.
    for (bool crlf : {false, true}) {
        SCOPED_TRACE(crlf ? "CR LF" : "LF");
        reset_model_state();
        watershed_counts();
        // The converted text differs only in its line ends, so every count, message and value
        // expected below is the same for both passes.
        const RunResult r = run(crlf ? with_crlf(fixture) : fixture);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        // Debug level 1: the line count and the closing trace.
        EXPECT_EQ(r.out, lines({" no of lines read in the par file =         249", " Closed unit=          50",
                                " " + kPath + std::string(38, ' ') + "read"}));
        EXPECT_EQ(av.iopt, 0);  // a file set up for the optimiser drops the debug level at the end
        expect_complete_state();
    }
}

TEST_F(ParReader, DebugLevelTwoTracesTheStagesAndTheReturnOfASingleRun) {
    // Raises the debug level to 2 by replacing the :iopt line; the stage traces are expected after
    // the closing trace.
    const std::string traced = replace_line(fixture, ":iopt", ":iopt, 2");
    const std::string stages = lines({" no of lines read in the par file =         249", " param 10a", " Closed unit=          50",
                                      " " + kPath + std::string(38, ' ') + "read", " in rdpar @ 637", " in rdpar @ 660",
                                      " in rdpar @ 712", " param 9", " param 10a"});
    // Set up for the optimiser: the debug level is 0 by the time the reader returns.
    RunResult r = run(traced);
    // The fixture's own ddsflg is kept here, and with it the debug level ends at 0 and no return
    // trace is printed.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, stages);
    EXPECT_EQ(av.iopt, 0);

    reset_model_state();
    watershed_counts();
    // The same traced file with ddsflg set to 0. This time the debug level is still 2 on return,
    // and one more line, the return trace, is printed.
    r = run(replace_line(traced, ":ddsflg", ":ddsflg, 0"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, stages + lines({" read_par_parser before return @ 9989"}));
    EXPECT_EQ(av.iopt, 2);
}

TEST_F(ParReader, OnTheDiagnosticsUnitTheReaderEndsAfterTheLastSection) {
    // Writes the traced fixture into the test directory, then calls the reader directly with 51 as
    // its first argument, unlike the 50 used in the missing-file test.
    dir.write("basin.par", replace_line(fixture, ":iopt", ":iopt, 2"));
    const RunResult r = run_captured([] { READ_PAR_PARSER(51, 25); }, {}, dir.file("dds"));
    // The run ends cleanly but prints only the line count and the first stage trace.
    EXPECT_EQ(r.status, 0);
    // No closing trace, none of the later stages and no return trace.
    EXPECT_EQ(r.out, lines({" no of lines read in the par file =         249", " param 10a"}));
    // The last value of the last section, the global limits, is read even on this shorter path.
    EXPECT_EQ(av.smoothdishgh, 93.3f);
}

TEST_F(ParReader, MissingFileStopsBeforeReadingAnything) {
    // Points file entry 25, the index passed to READ_PAR_PARSER as its second argument, at a file
    // that does not exist.
    av.FLN(25) = "..\\nothere.par";
    const RunResult r = run_captured([] { READ_PAR_PARSER(50, 25); }, {}, dir.file("dds"));
    // The status stays 0 although the run aborts; the abort shows only on the error stream.
    EXPECT_EQ(r.status, 0);
    // The file name is printed padded with 26 trailing blanks.
    EXPECT_EQ(r.out, lines({"", " Fatal error", " Attempting to open the par file",
                            " file name ..\\nothere.par" + std::string(26, ' '), " but it is not found (in this location)",
                            " check for correct keyword and/or file name", ""}));
    EXPECT_EQ(r.err, "Program aborted in read_par_parser @ 280\n");
    // The tables are created before the file is looked for.
    EXPECT_EQ(values(av.FRATIODLT), F({-1.0f, -1.0f, -1.0f}));
}

TEST_F(ParReader, EmptyFileDefaultsTheGlobalLimitsAndStopsAtTheFirstValueCheck) {
    // ddsflg starts at 7, so the 0 expected below shows that the reader itself sets it.
    av.ddsflg = 7;
    av.itype = 2;  // as if set before the reader ran: itype_as_real takes it
    // With empty input every section is missing. Only the global limits warn about their defaults,
    // and then the first value check stops on ak of class 1.
    const RunResult r = run("");
    EXPECT_EQ(r.status, 0);
    // The tables hold what their creation left: ak of class 1 is 0.
    EXPECT_EQ(r.out, lines({" WARNING:", " New section of GlobalParLimits not found", " in the par file.",
                            " rlapsedlt,tlapsedlt,radinfldlt & smoothdist", " set - -1.0  <<<<<<<<<<<<<<<<<<<<<<<<<<<<<<",
                            "", " ak(           1)<= 0.0"}));
    EXPECT_EQ(r.err, "program aborted in read_par_parser @ 1195\n");
    EXPECT_EQ(av.ddsflg, 0);
    EXPECT_EQ(av.itype_as_real, 2.0f);
    // These are the fratio defaults that creating the tables leaves: fratio 1, delta -1, low 0.1,
    // high 10. They stay when the file gives none.
    EXPECT_EQ(values(av.FRATIO), F({1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(values(av.FRATIODLT), F({-1.0f, -1.0f, -1.0f}));
    EXPECT_EQ(values(av.FRATIOLOW), F({0.1f, 0.1f, 0.1f}));
    EXPECT_EQ(values(av.FRATIOHGH), F({10.0f, 10.0f, 10.0f}));
    EXPECT_EQ(F({av.rlapsedlt, av.tlapsedlt, av.radinfldlt, av.smoothdisdlt}), F({-1.0f, -1.0f, -1.0f, -1.0f}));
    // rlapselow is not among the values the warning defaults, so it stays 0.
    EXPECT_EQ(av.rlapselow, 0.0f);
    EXPECT_EQ(av.comment_count, 0);
    EXPECT_EQ(grid_row(av.H, 1), F({0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(av.sublimation_mode, 0);
}

// The lowest class count has no class below it: there is no water class to
// cap, and the checks refuse the count.
TEST_F(ParReader, TheLowestClassCountHasNoWaterClass) {
    // Sets both class counts to the smallest 32-bit value. The run aborts with the water-class
    // message, and the H grid gets no second extent.
    av.classcount = std::numeric_limits<std::int32_t>::min();
    av.ntype = av.classcount;
    const RunResult r = run("");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Program aborted in read_par_parser @ water class\n");
    EXPECT_EQ(av.H.extent2(), 0);
}

// ---- Bad input: one edit of the complete file per case --------------------------------

struct Case {
    // Printed by SCOPED_TRACE, so a failure names its case.
    const char* name;
    // Takes the quieted fixture and returns the text to run.
    std::function<std::string(std::string)> edit;
    // The expected standard output, compared whole.
    std::string out;
    std::string err;
    // The expected exit status: nonzero only where a plain read fails with a run-time error.
    int status;
    // Extra checks on the values left behind. A null function means the case checks only output,
    // error stream and status.
    std::function<void()> state;
    // Passed to watershed_counts before the run. The single-class cases set it to 1.
    int classes = 3;  // land-cover classes of the watershed
    // Passed to run as its second argument. No case below sets it, so it is always empty here.
    std::string input = {};
};


// Printed when smoothdist is more than half of radiusinflce. With the fixture's radiusinflce of
// 305 the limit is 152.5, so 152.6 warns and 152.5 does not.
const std::string kSmoothingWarning =
    lines({"", " WARNING: smoothing dist > radius of influence/2", " Likely will lead to problems in DUNMOR.exe",
           " and ZORV.exe", " with no data written to file & program hanging", " Program continues with ddsflg = 1"});

std::vector<Case> bad_input_cases() {
    // Builds an edit that replaces the line starting with start by by. start is copied into an
    // owned string because the returned lambda outlives the call that made it.
    const auto R = [](std::string_view start, std::string by) {
        return [start = std::string(start), by](std::string t) { return replace_line(std::move(t), start, by); };
    };
    // Used for edits after which every value must be as the complete file leaves it.
    const auto same_as_complete = [] { expect_complete_state(); };
    return {
        // -- Section headers and end markers
        {"comma after the global header: no header, no comments kept",
         R(":GlobalParameters", ":GlobalParameters,"), "", "", 0,
         [] {
             // The trailing comma keeps the line from matching the header, so no comments above it
             // are kept. Values are still read up to the end marker, as a1 shows.
             EXPECT_EQ(av.comment_count, 0);
             EXPECT_EQ(av.a1, 1.01f);  // read from everything above the end marker
         }},
        {"global header followed by a blank and a letter: no header", R(":GlobalParameters", ":GlobalParameters x"),
         "", "", 0,
         [] {
             // A single blank followed by a letter also keeps the line from counting as a header,
             // while two blanks before the text do not.
             EXPECT_EQ(av.comment_count, 0);
             EXPECT_EQ(av.a1, 1.01f);
         }},
        {"global header followed by two blanks and text", R(":GlobalParameters", ":GlobalParameters  of the basin"),
         "", "", 0, same_as_complete},
        {"header in other letter case is no header", R(":RoutingParameters", ":routingparameters"), "", "", 0,
         same_as_complete},  // the routing lines are read from line 1 to the end marker
        {"snow header moved from column 1: the :albe line is read as :alb, and its comment is no number",
         R(":SnowParameters", " :SnowParameters"),
         section_stop_out(" unreadable value on par file line          33: :albe", " error in :SnowParameters"),
         section_stop_err(436), 0, [] { EXPECT_EQ(values(av.ALB), F({9.81f, 9.82f, 9.83f})); }},
        {"missing end marker skips the section: the width/depth check then stops",
         [](std::string t) { return remove_line(t, ":EndRoutingParameters"); },
         lines({" Width/depth ratio must be specified when using", " Manning n as the roughness parameter.",
                " Please fix the par file", ""}),
         "Program aborted in rdpar @ 715\n", 0,
         [] {
             // Without its end marker the routing section reads nothing. The river class count,
             // the routing values and the class names stay empty, so the later width/depth check
             // in rdpar stops the run.
             EXPECT_EQ(av.nbsn, 0);
             EXPECT_EQ(values(av.FLZ_O), F({0.0f, 0.0f}));
             EXPECT_EQ(names(av.RIVTYPE), (std::vector<std::string>{"", ""}));
         }},
        {"global limits without end marker: nothing read, no warning",
         [](std::string t) { return remove_line(t, ":EndGlobalParLimits"); }, "", "", 0,
         [] { EXPECT_EQ(F({av.rlapsedlt, av.tlapsehgh}), F({0.0f, 0.0f})); }},
        {"global limits without header: defaults, the end marker does not count",
         [](std::string t) { return remove_line(t, ":GlobalParLimits"); },
         lines({" WARNING:", " New section of GlobalParLimits not found", " in the par file.",
                " rlapsedlt,tlapsedlt,radinfldlt & smoothdist", " set - -1.0  <<<<<<<<<<<<<<<<<<<<<<<<<<<<<<", ""}),
         "", 0,
         [] {
             // With the header removed, the defaults of -1 are set and the warning printed, even
             // though the end marker is still in the file.
             EXPECT_EQ(F({av.rlapsedlt, av.tlapsedlt, av.radinfldlt, av.smoothdisdlt}), F({-1.0f, -1.0f, -1.0f, -1.0f}));
             EXPECT_EQ(av.rlapselow, 0.0f);
         }},
        {"end marker above the header reads nothing",
         [](std::string t) {
             // Moves the end marker above the header, so the section finds no lines between them
             // and every snow limit stays 0.
             t = remove_line(t, ":EndSnowParLimits");
             return replace_line(t, ":SnowParLimits", ":EndSnowParLimits\n:SnowParLimits");
         },
         "", "", 0,
         [] {
             EXPECT_EQ(values(av.FMDLT), F({0.0f, 0.0f, 0.0f}));
             EXPECT_EQ(values(av.SUBLOW), F({0.0f, 0.0f, 0.0f}));
         }},
        {"a repeated header counts where it stands last",
         R(":a5,", ":a5,          1.050,\n:GlobalParameters"), "", "", 0,
         [] {
             // A second :GlobalParameters header after :a5 is the one that counts. a1 to a5 lie
             // above it and stay 0, a6 onward are read, and the three comments above the first
             // header are still kept.
             EXPECT_EQ(F({av.a1, av.a5, av.a6, av.a12}), F({0.0f, 0.0f, 1.06f, 1.12f}));
             EXPECT_EQ(av.comment_count, 3);
         }},
        {"sections in another order",
         [](std::string t) {
             // Cuts everything from the :SnowParameters line up to the :InterceptionCapacityTable
             // line and appends it at the end. The state must still match the complete file, so
             // sections are found wherever they stand.
             const std::size_t b = line_start(t, ":SnowParameters");
             const std::size_t e = line_start(t, ":InterceptionCapacityTable");
             const std::string block = t.substr(b, e - b);
             t.erase(b, e - b);
             return t + block;  // the snow section last
         },
         "", "", 0, same_as_complete},

        // -- Keyword forms
        {"keyword forms with and without their comma",
         [](std::string t) {
             // Each edit keeps readable values, so the checks below can tell a line that was read
             // from one that was passed over.
             t = replace_line(t, ":a1,", ":a1 ,          1.010,");     // blank before the comma: passed over
             t = replace_line(t, ":ds,", ":ds   7.11 7.12 7.13");     // no comma: passed over
             t = replace_line(t, ":flz,", ":flz 9.91 9.92");           // no comma needed
             t = replace_line(t, ":fm,", ":fm  1.0 2.0 3.0");          // passed over
             t = replace_line(t, ":IntCap_Jan", ":IntCap_January, 1.5 0.5 2.5");  // the token is longer
             return replace_line(t, ":flzdlt", ":flzdltx, 9.5 9.6");   // likewise
         },
         "", "", 0,
         [] {
             // a1 is 0 while a10 holds 1.10, so only the edited line was passed over and its
             // neighbours were still read.
             EXPECT_EQ(F({av.a1, av.a10}), F({0.0f, 1.10f}));
             EXPECT_EQ(values(av.DS), F({0.0f, 0.0f, 0.0f}));
             EXPECT_EQ(values(av.FLZ_O), F({9.91f, 9.92f}));
             EXPECT_EQ(values(av.FM), F({0.0f, 0.0f, 0.0f}));
             // FMN follows the passed-over :fm line and is still read.
             EXPECT_EQ(values(av.FMN), F({9.31f, 9.32f, 9.33f}));
             EXPECT_EQ(grid_row(av.H, 1), F({1.5f, 1.11f, 2.5f}));  // the water class raised to a11
             // The longer token ":flzdltx" still fills FLZDLT, so only the start of the token is
             // compared.
             EXPECT_EQ(values(av.FLZDLT), F({9.5f, 9.6f}));
         }},

        // -- Values
        {"surplus values are not read", R(":flz,", ":flz, 5.11, 5.12, 5.13, abc"), "", "", 0, same_as_complete},
        {"a short last line of a section", R(":rlake,", ":rlake, 6.41,"),
         section_stop_out(" too few values on par file line          69: :rlake", " error in :RoutingParameters"),
         section_stop_err(356), 0, [] { EXPECT_EQ(values(av.RLAKE_O), F({6.41f, 0.0f})); }},
        {"a short line followed by good lines is reported all the same", R(":flz,", ":flz, 5.11"),
         section_stop_out(" too few values on par file line          57: :flz", " error in :RoutingParameters"),
         section_stop_err(356), 0,
         [] {
             // The short :flz line and the later :rlake line are both read. The stop comes only at
             // the end of the section, after :rlake.
             EXPECT_EQ(values(av.FLZ_O), F({5.11f, 0.0f}));
             EXPECT_EQ(values(av.RLAKE_O), F({6.41f, 6.42f}));
         }},
        {"repeat counts", [](std::string t) {
             // "3*7.5" repeats 7.5 three times, and "2*91.5 93.0" gives 91.5, 91.5 and 93.0 for
             // the three classes.
             t = replace_line(t, ":ds,", ":ds, 3*7.5");
             return replace_line(t, ":sdcd", ":sdcd, 2*91.5 93.0");
         },
         "", "", 0,
         [] {
             EXPECT_EQ(values(av.DS), F({7.5f, 7.5f, 7.5f}));
             EXPECT_EQ(grid_row(av.SDCD, 2), F({91.5f, 91.5f, 93.0f}));
         }},
        {"a null value keeps the element", R(":dsfs", ":dsfs, 7.21,,7.23"), "", "", 0,
         [] { EXPECT_EQ(values(av.DSFS), F({7.21f, 0.0f, 7.23f})); }},
        {"a slash ends the values", R(":akfs", ":akfs, 7.51 / 7.52 7.53"), lines({" akfs(           3)<= 0.0"}),
         "program aborted in read_par_parser @ 1201\n", 0,
         [] { EXPECT_EQ(values(av.AKFS), F({7.51f, 0.0f, 0.0f})); }},
        // A plain read that fails names the line and the parameter file.
        {"a word where a plain read wants a number", R(":a3,", ":a3,  abc"),
         lines({" unreadable value on par file line          12: :a3"}),
         "Run-time error 59: free-format read syntax error (unit 50, file \"..\\basin.par\")\n", 59,
         [] { EXPECT_EQ(F({av.a2, av.a3, av.a4}), F({1.02f, 0.0f, 0.0f})); }},
        {"a river class count without its number", R(":RiverClasses", ":RiverClasses,"),
         lines({" too few values on par file line          55: :RiverClasses"}),
         "Run-time error 24: end of file during read (unit 50, file \"..\\basin.par\")\n", 24,
         [] { EXPECT_EQ(av.nbsn, 0); }},
        {"a word where a status read wants a number", R(":aa3", ":aa3, 5.71 abc"),
         section_stop_out(" unreadable value on par file line          63: :aa3", " error in :RoutingParameters"),
         section_stop_err(356), 0,
         [] {
             // The bad word ends the :aa3 read after 5.71, but the next line, :aa4, is still read
             // before the section stops.
             EXPECT_EQ(values(av.AA3_O), F({5.71f, 0.0f}));
             EXPECT_EQ(values(av.AA4_O), F({5.81f, 5.82f}));
         }},

        // -- Each section's own stop
        {"bad debug level", R(":iopt", ":iopt, x"),
         section_stop_out(" unreadable value on par file line           7: :iopt", " error in :GlobalParameters"),
         section_stop_err(322), 0, [] { EXPECT_EQ(av.a12, 1.12f); }},
        {"short land-class line", R(":ak,", ":ak, 7.41 -7.42"),
         section_stop_out(" too few values on par file line          78: :ak", " error in :HydrologicalParameters"),
         section_stop_err(401), 0, [] { EXPECT_EQ(values(av.AK), F({7.41f, -7.42f, 0.0f})); }},
        {"bad melt factor", R(":fm,", ":fm, 9.11 9.12 x"),
         section_stop_out(" unreadable value on par file line          97: :fm", " error in :SnowParameters"),
         section_stop_err(436), 0, [] { EXPECT_EQ(values(av.FM), F({9.11f, 9.12f, 0.0f})); }},
        {"short interception line: the water class is capped before the stop", R(":IntCap_Mar", ":IntCap_Mar, 1.5 2.5"),
         section_stop_out(" too few values on par file line         116: :IntCap_Mar",
                          " error in :InterceptionParameterTable"),
         section_stop_err(509), 0, [] { EXPECT_EQ(grid_row(av.H, 3), F({1.5f, 1.0e-6f, 0.0f})); }},
        {"short evaporation line", R(":Montly_ET_Dec", ":Montly_ET_Dec, 1.5"),
         section_stop_out(" too few values on par file line         140: :Montly_ET_Dec",
                          " error in :MonthlyEvaporatioTabble"),
         section_stop_err(593), 0, [] { EXPECT_EQ(grid_column(av.EVAP, 12), F({1.5f, 0.0f, 0.0f})); }},
        {"bad switch", R(":numa", ":numa, five"),
         section_stop_out(" unreadable value on par file line          46: :numa", " error in :OptimizationSwitches"),
         section_stop_err(610), 0, nullptr},
        {"a bad API limit stops after the hydrological limits though they read cleanly",
         R(":a5low", ":a5low, low"),
         section_stop_out(" unreadable value on par file line         160: :a5low", " error in HydrologicalParLimits"),
         section_stop_err(685), 0,
         [] {
             // a5low stays 0, yet the hydrological limits are read in full: their last table
             // AK2FSDLT holds the fixture's values when the shared stop comes.
             EXPECT_EQ(av.a5low, 0.0f);
             EXPECT_EQ(values(av.AK2FSDLT), limits(152, 3));
         }},
        {"bad hydrological limit", R(":akdlt", ":akdlt, 121.1 x"),
         section_stop_out(" unreadable value on par file line         188: :akdlt", " error in HydrologicalParLimits"),
         section_stop_err(685), 0, nullptr},
        {"global snow limit without value", R(":fmadjustdlt", ":fmadjustdlt"),
         section_stop_out(" too few values on par file line         223: :fmadjustdlt",
                          " error in GlobalSnowParLinmits"),
         section_stop_err(720), 0, [] { EXPECT_EQ(av.gladjusthgh, 60.12f); }},
        {"short snow limit line", R(":fmdlt", ":fmdlt, 0.61"),
         section_stop_out(" too few values on par file line         239: :fmdlt", " error in SnowParLimits"),
         section_stop_err(749), 0,
         [] {
             // Only the first class of :fmdlt is read; the other two stay 0.
             EXPECT_EQ(values(av.FMDLT), F({0.61f, 0.0f, 0.0f}));
             EXPECT_EQ(values(av.SUBLOW), F({12.0f, 36.0f, 60.0f}));  // the stop comes before the conversion
         }},
        {"bad routing limit", R(":rlakehgh", ":rlakehgh, 88.1 high"),
         section_stop_out(" unreadable value on par file line         183: :rlakehgh", " error in RoutingParLimits "),
         section_stop_err(797), 0, nullptr},
        {"global limit without value: no smoothing check", [](std::string t) {
             // smoothdist 200 is above 152.5, half of 305. The :tlapsehgh stop in the global
             // limits comes first, so no smoothing warning is printed.
             t = replace_line(t, ":smoothdist", ":smoothdist,  200.0");
             return replace_line(t, ":tlapsehgh", ":tlapsehgh,");
         },
         section_stop_out(" too few values on par file line         149: :tlapsehgh", " error in GlobalParLimits "),
         section_stop_err(833), 0, [] { EXPECT_EQ(av.tlapsehgh, 0.0f); }},

        // -- Class counts
        {"river class count differs from the watershed", R(":RiverClasses", ":RiverClasses,           3"),
         lines({"", " No of river classes in the par file does not match", " the number in the shd file",
                " shd file number =           2", " par file number =           3", ""}),
         "Fatal error: program aborted in read_par_parser @ 173\n", 0,
         [] { EXPECT_EQ(values(av.FLZ_O), F({0.0f, 0.0f})); }},
        {"land class count differs from the watershed", R(":LandCoverClasses", ":LandCoverClasses, 4"),
         lines({" WARNING:", " no of land cover classes in this par file", " classcount parfile=           4",
                " does not match", " the number in the shd file", " classcount shd file=           3", " please check",
                "", "Hit enter to abort"}),
         "progran aborted in write_par_10 @ 348\n", 0, [] { EXPECT_EQ(av.DS(1), 0.0f); }},
        {"land class count without its number", R(":LandCoverClasses", ":LandCoverClasses,"),
         lines({" too few values on par file line          73: :LandCoverClasses", " WARNING:",
                " no of land cover classes in this par file", " classcount parfile=           0", " does not match",
                " the number in the shd file", " classcount shd file=           3", " please check", "",
                "Hit enter to abort"}),
         "progran aborted in write_par_10 @ 348\n", 0, nullptr},

        // -- Sublimation
        {"sublimation as a factor", R(":sublim_rate", ":sublim_factor, 0.5 0.6 0.7"), "", "", 0,
         [] {
             // A factor line alone sets mode 1. The snow limits are not divided: SUBLOW stays {12,
             // 36, 60} and SUBHGH stays {96, 120, 144}.
             EXPECT_EQ(av.sublimation_mode, 1);
             EXPECT_EQ(values(av.SUBLIM_FACTOR), F({0.5f, 0.6f, 0.7f}));
             EXPECT_EQ(values(av.SUBLIM_RATE), F({0.0f, 0.0f, 0.0f}));
             EXPECT_EQ(values(av.SUBLOW), F({12.0f, 36.0f, 60.0f}));
             EXPECT_EQ(values(av.SUBHGH), F({96.0f, 120.0f, 144.0f}));
         }},
        {"factor then rate: the rate decides",
         R(":sublim_rate", ":sublim_factor, 0.5 0.6 0.7\n:sublim_rate, 24.0 48.0 72.0"), "", "", 0,
         [] {
             // With the rate line last the mode is 2 and the factor is zeroed. The rates are
             // divided by 24, so 24, 48 and 72 give 1, 2 and 3, and SUBLOW's 12 gives 0.5.
             EXPECT_EQ(av.sublimation_mode, 2);
             EXPECT_EQ(values(av.SUBLIM_FACTOR), F({0.0f, 0.0f, 0.0f}));
             EXPECT_EQ(values(av.SUBLIM_RATE), F({1.0f, 2.0f, 3.0f}));
             EXPECT_EQ(values(av.SUBLOW), F({0.5f, 1.5f, 2.5f}));
         }},
        {"rate then factor: the factor decides",
         R(":sublim_rate", ":sublim_rate, 24.0 48.0 72.0\n:sublim_factor, 0.5 0.6 0.7"), "", "", 0,
         [] {
             // With the factor line last the mode is 1. The rates read before it stay divided as
             // {1, 2, 3}, but SUBLOW is left undivided.
             EXPECT_EQ(av.sublimation_mode, 1);
             EXPECT_EQ(values(av.SUBLIM_FACTOR), F({0.5f, 0.6f, 0.7f}));
             EXPECT_EQ(values(av.SUBLIM_RATE), F({1.0f, 2.0f, 3.0f}));
             EXPECT_EQ(values(av.SUBLOW), F({12.0f, 36.0f, 60.0f}));
         }},
        {"a short rate line divides every class", R(":sublim_rate", ":sublim_rate, 24.0"),
         section_stop_out(" too few values on par file line         105: :sublim_rate", " error in :SnowParameters"),
         section_stop_err(436), 0,
         [] {
             // 24 divided by 24 gives 1 for class 1. Classes 2 and 3 had no value and stay 0
             // through the division, and then the section stops.
             EXPECT_EQ(av.sublimation_mode, 2);
             EXPECT_EQ(values(av.SUBLIM_RATE), F({1.0f, 0.0f, 0.0f}));
         }},
        {"neither sublimation line", [](std::string t) { return remove_line(t, ":sublim_rate"); }, "", "", 0,
         [] {
             // With neither line the mode is 0, and SUBLOW keeps the file's values undivided.
             EXPECT_EQ(av.sublimation_mode, 0);
             EXPECT_EQ(values(av.SUBLOW), F({12.0f, 36.0f, 60.0f}));
         }},

        // -- Water class and limits
        {"capacities below a11 are raised to it", R(":IntCap_Jan", ":IntCap_Jan, 1.2 -0.2 0.0"), "", "", 0,
         [] { EXPECT_EQ(grid_row(av.H, 1), F({1.2f, 1.11f, 1.11f})); }},
        // With a single land class there is no water class: the steps that
        // look at it pass it over, and its positive ak is checked as any.
        {"a single land class has no water class to cap or check", R(":LandCoverClasses", ":LandCoverClasses, 1"),
         "", "", 0,
         [] {
             // With one class, each row and table holds one value, class 1's fixture value: 10.01
             // is not capped, and ak 7.41 passes the check.
             EXPECT_EQ(grid_row(av.H, 1), F({10.01f}));
             EXPECT_EQ(values(av.AK), F({7.41f}));
             EXPECT_EQ(values(av.FPET), F({8.21f}));
         },
         1},
        {"a single land class with ak not above 0",
         [](std::string t) { return replace_line(replace_line(t, ":LandCoverClasses", ":LandCoverClasses, 1"), ":ak,", ":ak, 0.0"); },
         lines({" ak(           1)<= 0.0"}),
         "program aborted in read_par_parser @ 1195\n", 0, nullptr, 1},
        {"without fratio limits the defaults stay",
         [](std::string t) {
             // Removes the three fratio limit lines as well as the :fratio line.
             for (const char* k : {":fratiodlt", ":fratiolow", ":fratiohgh"}) t = remove_line(t, k);
             return remove_line(t, ":fratio,");
         },
         "", "", 0,
         [] {
             // Every fratio table keeps the default its creation set.
             EXPECT_EQ(values(av.FRATIO), F({1.0f, 1.0f, 1.0f}));
             EXPECT_EQ(values(av.FRATIODLT), F({-1.0f, -1.0f, -1.0f}));
             EXPECT_EQ(values(av.FRATIOLOW), F({0.1f, 0.1f, 0.1f}));
             EXPECT_EQ(values(av.FRATIOHGH), F({10.0f, 10.0f, 10.0f}));
         }},
        {"smoothing distance over half the radius, set up for the optimiser: no pause",
         R(":smoothdist", ":smoothdist,  152.6"), kSmoothingWarning, "", 0,
         [] { EXPECT_EQ(av.ddsflg, 1); }},
        {"smoothing distance over half the radius, single run: pause",
         [](std::string t) {
             // With ddsflg 0 the smoothing warning is followed by the pause prompt, and ddsflg is
             // not forced to 1.
             t = replace_line(t, ":ddsflg", ":ddsflg, 0");
             return replace_line(t, ":smoothdist", ":smoothdist,  152.6");
         },
         kSmoothingWarning + lines({"Pls fix par file (Ctrl C) or hit enter to continue"}), "", 0, nullptr},
        {"smoothing distance of exactly half the radius", R(":smoothdist", ":smoothdist,  152.5"), "", "", 0, nullptr},
    };
}

TEST_F(ParReader, BadInputHasAClearOutcome) {
    for (const Case& c : bad_input_cases()) {
        SCOPED_TRACE(c.name);
        // Each case starts from a reset state with its own land class count, so no case sees
        // values left by the one before.
        reset_model_state();
        watershed_counts(c.classes);
        // Edits the quieted fixture. Cases expecting empty output show that a clean run of it
        // prints nothing.
        const RunResult r = run(c.edit(quiet(fixture)), c.input);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        // Runs a case's state checks after the output checks, so a failure reports both.
        if (c.state) c.state();
    }
}

// ---- The kind of read of every keyword line ---------------------------------------------

// How each section's keyword lines are read, as the file format defines it:
// in :GlobalParameters every line but ":iopt" is a plain read, in
// :RoutingParameters ":RiverClasses" is; every other line reports a status,
// and a bad one stops the run at the end of its section (:APILimits has no
// stop of its own: the hydrological limits' stop follows it).
struct SectionReads {
    // The section, as an index into par::kSections.
    par::SectionId id;
    std::vector<std::string> plain;  // literals of the plain reads
    // The text the section prints after a bad status read.
    const char* error_text;
    // The section's stop number, as section_stop_err prints it.
    int stop_number;
};
// kAPILimits and kHydrologicalParLimits share the text and the stop number 685.
const SectionReads kSectionReads[] = {
    {par::kGlobalParameters,
     {":itype", ":itrace", ":a1,", ":a2,", ":a3,", ":a4,", ":a5,", ":a6,", ":a7,", ":a8,", ":a9,", ":a10", ":a11",
      ":a12", ":fmadjust", ":fmalow", ":fmahigh", ":gladjust", ":rlapse", ":tlapse", ":elvref", ":rainsnowtemp",
      ":radiusinflce", ":smoothdist", ":flgevp2", ":albe", ":tempa2", ":tempa3", ":tton", ":lat", ":chnl(1)",
      ":chnl(2)", ":chnl(3)", ":chnl(4)", ":chnl(5)"},
     "error in :GlobalParameters", 322},
    {par::kRoutingParameters, {":RiverClasses"}, "error in :RoutingParameters", 356},
    {par::kHydrologicalParameters, {}, "error in :HydrologicalParameters", 401},
    {par::kSnowParameters, {}, "error in :SnowParameters", 436},
    {par::kInterceptionCapacity, {}, "error in :InterceptionParameterTable", 509},
    {par::kMonthlyEvap, {}, "error in :MonthlyEvaporatioTabble", 593},
    {par::kOptimizationSwitches, {}, "error in :OptimizationSwitches", 610},
    {par::kAPILimits, {}, "error in HydrologicalParLimits", 685},
    {par::kHydrologicalParLimits, {}, "error in HydrologicalParLimits", 685},
    {par::kGlobalSnowParLimits, {}, "error in GlobalSnowParLinmits", 720},
    {par::kSnowParLimits, {}, "error in SnowParLimits", 749},
    {par::kRoutingParLimits, {}, "error in RoutingParLimits ", 797},
    {par::kGlobalParLimits, {}, "error in GlobalParLimits ", 833},
};

// One row per keyword line of the reader's tables: a bad line for that
// keyword, added as the last line of its section in the complete file (a
// word where a number belongs; no value at all on a line of names), must end
// the run as its kind of read does: a plain read with the run-time error
// stop, a status-returning read with its section's stop.
TEST_F(ParReader, EveryKeywordLineIsReadAsItsKind) {
    // Counts the rows that match a plain-read literal, to compare with the listed total at the
    // end.
    int plain_rows = 0;
    for (const SectionReads& s : kSectionReads) {
        const par::Section& section = par::kSections[s.id];
        for (const par::KeywordRow& k : section.keywords) {
            const std::string keyword(k.literal);
            SCOPED_TRACE(keyword);
            // Name-table rows get the bare keyword with no value at all; every other row gets a
            // word where a number belongs.
            const bool names = k.target.kind == par::Target::Kind::NameTable;
            // Keywords match on their first compared characters, tried in table order. The check
            // that follows makes sure no earlier row with the same prefix would take this bad line
            // instead of its own row.
            const std::string bad = keyword + (names ? "" : " word");
            // No earlier keyword of the section takes the bad line.
            for (const par::KeywordRow* earlier = section.keywords.data(); earlier != &k; ++earlier)
                EXPECT_NE(bad.compare(0, static_cast<std::size_t>(earlier->compared), earlier->literal), 0);
            reset_model_state();
            watershed_counts();
            // Inserts the bad line just above the section's end marker, so it is the last line the
            // section reads.
            const std::string end(section.end);
            const RunResult r = run(replace_line(quiet(fixture), end, bad + "\n" + end));
            // A row is a plain read only if its literal appears in the section's list, spelt
            // exactly.
            const bool plain = std::find(s.plain.begin(), s.plain.end(), keyword) != s.plain.end();
            if (plain) {
                ++plain_rows;
                // A failed plain read ends with the run-time syntax-error status, and no
                // section-stop prompt appears.
                EXPECT_EQ(r.status, rt::kErrSyntax) << r.out << r.err;
                EXPECT_EQ(r.out.find("hit enter to abort the program"), std::string::npos) << r.out;
            } else {
                EXPECT_EQ(r.status, 0) << r.err;
                // A failed status read ends with the section's stop: its text, a blank line and
                // the prompt, plus the stop number on the error stream.
                EXPECT_TRUE(r.out.ends_with(lines({s.error_text, "", "hit enter to abort the program"}))) << r.out;
                EXPECT_EQ(r.err, section_stop_err(s.stop_number));
            }
        }
    }
    // Each plain read listed above is a keyword line of the reader.
    int plain_listed = 0;
    for (const SectionReads& s : kSectionReads) plain_listed += static_cast<int>(s.plain.size());
    // Every listed literal must have matched a row: a misspelt or stale entry leaves plain_rows
    // short.
    EXPECT_EQ(plain_rows, plain_listed);
}

// ---- Kept comments and the length of the file ---------------------------------------

TEST_F(ParReader, AtMostOneHundredCommentsAreKeptAndTheOverflowIsToldOnce) {
    // The message is printed only once, however many comments overflow.
    const std::string overflow = lines({" max number of comments in the parfile ", " GlobalParameter section exceeds 100",
                                        " Rest of comments are not passed on", "Hit enter to continue"});
    struct {
        int comments;  // comment lines above the global header, the fixture's three included
        std::string out;
    } cases[] = {{100, ""}, {101, overflow}, {103, overflow}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.comments);
        reset_model_state();
        watershed_counts();
        std::string extra;
        // Adds comments 4 to c.comments, so 100 adds 97 lines and, with the fixture's three, gives
        // exactly 100.
        for (int i = 4; i <= c.comments; ++i) extra += "# comment " + std::to_string(i) + "\n";
        const std::string text = replace_line(quiet(fixture), ":GlobalParameters", extra + ":GlobalParameters");
        const RunResult r = run(text);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        // The count stops at 100, and comment 100 is "# comment 100" in every case, so the first
        // 100 are kept and the rest dropped.
        EXPECT_EQ(av.comment_count, 100);
        EXPECT_EQ(av.PARFILECOMMENT(100).trimmed(), "# comment 100");
        // a12 shows the global section is still read after the extra comments.
        EXPECT_EQ(av.a12, 1.12f);
    }
}

TEST_F(ParReader, AThousandLinesAreReadAndALongerFileStops) {
    // Pads with filler up to exactly 1000 lines. The count is taken on the unquieted fixture, so
    // the ASSERT also confirms that quiet leaves the line count unchanged.
    std::string text = quiet(fixture) + repeat_line("# filler", 1000 - count_lines(fixture));
    ASSERT_EQ(count_lines(text), 1000);
    RunResult r = run(text);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // At exactly 1000 lines nothing is printed, and the last value of the file is read.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(av.smoothdishgh, 93.3f);

    reset_model_state();
    watershed_counts();
    // One more line makes 1001, which stops the run before any section is read.
    r = run(text + "# one line too many\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, lines({"", " Fatal error: the par file has more than 1000 lines,",
                            " the most that read_par_parser can hold", ""}));
    EXPECT_EQ(r.err, "Program aborted in read_par_parser: par file longer than 1000 lines\n");
    EXPECT_EQ(av.a1, 0.0f);  // no section was read
}

// A line is read whole, up to the longest line the reader holds: the values
// of a long class line are never cut.  A longer line stops the run with its
// number.
TEST_F(ParReader, KeywordLinesAreReadWholeAndALongerLineStops) {
    // Pads between ":ds," and the values so the line is exactly the given number of columns long:
    // 4 + padding + 14. For 516 columns the padding is 498.
    const auto ds_line = [](std::size_t columns) {
        const std::string values = "7.11 7.12 7.13";
        return ":ds," + std::string(columns - 4 - values.size(), ' ') + values;
    };
    // The third value in columns 513 to 516, the line as long as the reader holds.
    for (const std::size_t columns : {516u, 32768u}) {
        SCOPED_TRACE(columns);
        reset_model_state();
        watershed_counts();
        const RunResult r = run(replace_line(quiet(fixture), ":ds,", ds_line(columns)));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(values(av.DS), F({7.11f, 7.12f, 7.13f}));
    }

    reset_model_state();
    watershed_counts();
    // 32769 columns is one more than the reader holds. The message names the par-file line of :ds
    // and the limit, on both output and error stream.
    const RunResult r = run(replace_line(quiet(fixture), ":ds,", ds_line(32769)));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, lines({"", " Fatal error: line          75 of the par file is longer than",
                            " the       32768 columns that read_par_parser can hold", ""}));
    EXPECT_EQ(r.err, "Program aborted in read_par_parser: par file line 75 longer than 32768 columns\n");
    EXPECT_EQ(av.a1, 0.0f);  // no section was read
}

}  // namespace
