// Whole connector runs in a project laid out in a temporary folder, with
// doubles in place of the five workers: the console lines, the stop texts,
// the exit statuses and the optimiser's exchange files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "connector.h"
#include "optim/par_vector.h"
#include "par/read_par_parser.h"
#include "optim/setup_check.h"
#include "par/rewrite_check.h"
#include "par/write_par_10.h"
#include "runtime/list_io.h"
#include "runtime/replacement.h"
#include "runtime/stops.h"
#include "runtime/units.h"
#include "shed/read_shed_ef.h"
#include "state/area_veldarin.h"
#include "test_support.h"

using testing_support::crlf;
using testing_support::RunResult;
using testing_support::run_captured;
using testing_support::TempDir;

namespace {

// ---------------------------------------------------------------------------
// Expected console output.

std::string pad(std::string_view s, std::size_t n) {
    std::string r(s.substr(0, std::min(n, s.size())));
    r.resize(n, ' ');
    return r;
}

// One free-format console line of texts: a blank, then the texts.
std::string L(std::string_view text) { return std::string(" ").append(text).append("\n"); }
// A free-format console line without items.
const std::string E = L("");

// An integer as a free-format write gives it.
std::string I12(int v) {
    std::string s = std::to_string(v);
    return std::string(12 - s.size(), ' ') + s;
}

// A text too long for one free-format record: continued on further records of
// at most 80 columns, each beginning with a blank.
std::string long_text_lines(std::string_view text) {
    std::string r;
    for (std::size_t at = 0; at < text.size(); at += 79) r += L(text.substr(at, 79));
    return r;
}

const std::string kBanner = E + L("VELDARIN Connector Program") +
                            L("********************************************************") +
                            L("*                                                      *") +
                            L("*           VELDARIN Connector Program                 *") +
                            L("*                                                      *") +
                            L("*           Version  5     Jan. 20 2018                *") +
                            L("*                                                      *") +
                            L("*                                                      *") +
                            L("********************************************************") + E;

const std::string kSetupLines = L("A value of -999.9 was found in variables_in.txt.") +
                                L("The current parameter file will be examined and") +
                                L("a new variables_in.txt file will be written.") +
                                L("with initial par values from the par file") + E;

const char* const kParName = "basin\\test_par.csv";
const char* const kShedName = "basin\\test_shd.r2c";

std::string closing_lines(std::string_view parname) {
    return L("Actually, the new par file is called") + L(pad(parname, 40)) +
           L("________________________________________________") + L("veldarin par file rewritten") +
           L("********************************************************") +
           L("*                       END                            *") +
           L("*           VELDARIN Connector Program                 *") +
           L("*           Version   5       Jan. 20 2018             *") +
           L("********************************************************") + E;
}

// From the opening of variables_in.txt to the parameter file's path.
std::string lines_to_par_reader(std::string_view first_value_field, bool setup) {
    std::string s = E + L("variables_in.txt opened") + E + L(std::string("dds_init_value=") + std::string(first_value_field));
    if (setup) s += kSetupLines;
    s += E + L("opened:../event/event.evt") + L("parfilename=" + pad(kParName, 40)) +
         L("basinfilename=" + pad(kShedName, 40)) + L("<READ_SHED_EF>") + L("back from the shd file") + E +
         L("nrvr= " + I12(2)) + L("ntype=" + I12(2)) + E + L(pad(kParName, 40)) +
         long_text_lines(pad(std::string("..\\") + kParName, 256)) + L("<READ_PAR_PARSER>");
    return s;
}

// ---------------------------------------------------------------------------
// Worker doubles: each leaves a marker line on the console and in the call
// log, and does to the model state what the driver relies on.

struct VectorEntry {
    float value, step, low, high;
};

struct Doubles {
    std::vector<std::string> calls;
    bool check_files = true;  // the readers stop on a missing file, the writer writes
    int classcount = 3, nrvr = 2, ddsflg = 1, numa_in_file = 7, calibrated = 3;
    std::vector<VectorEntry> vector;  // what PAR_INIT finds
    std::string fln1, fln25, filename25;
    int numa_at_par_init = -1, numa_at_writer = -1, value_count_at_assign = -1;
    std::vector<float> a_at_assign;  // A(1) to A(a_value_count + 1) as PAR_ASSIGN sees it
    int info_write_status = -1;
    const char* assign_stop = nullptr;  // PAR_ASSIGN stops with this text
    const char* writer_stop = nullptr;  // the writer stops with this text once its new file is half written
};
Doubles g;

void call(const std::string& name) {
    g.calls.push_back(name);
    const std::string marker = "<" + name + ">";
    rt::console_line({std::string_view(marker)});
}

void shed_double(int unit, int index) {
    call("READ_SHED_EF");
    EXPECT_EQ(unit, 31);
    EXPECT_EQ(index, 1);
    g.fln1 = av.FLN(index).str();
    if (g.check_files && !rt::file_exists(av.FLN(index))) rt::stop_with_message("Program aborted in read_shd_ef @ 1301");
    g.info_write_status = rt::unit(51).write_record(" watershed diagnostics");
    av.classcount = g.classcount;
    av.ntype = g.classcount - 1;
    av.nrvr = g.nrvr;
}

void par_double(int unit, int index) {
    call("READ_PAR_PARSER");
    EXPECT_EQ(unit, 50);
    EXPECT_EQ(index, 25);
    g.fln25 = av.FLN(index).str();
    EXPECT_EQ(av.NSDC.extent(), av.ntype + 1);
    EXPECT_EQ(av.IDUMP.extent(), av.ntype + 1);
    EXPECT_EQ(av.A.extent(), 1000);
    EXPECT_EQ(av.CHECKH.extent(), 1000);
    if (g.check_files) {
        if (!rt::file_exists(av.FLN(index))) rt::stop_with_message("Program aborted in read_par_parser @ 280");
        rt::open_file(unit, av.FLN(index), rt::OpenStatus::Unknown, rt::kSmallFileLimit);  // ends the event file's connection
        rt::close_unit(unit);
    }
    av.ddsflg = g.ddsflg;
    av.numa = g.numa_in_file;
}

void par_init_double() {
    call("PAR_INIT");
    g.numa_at_par_init = av.numa;
    av.numa = 0;
    for (const VectorEntry& e : g.vector) {
        ++av.numa;
        av.A(av.numa) = e.value;
        av.DDELTA(av.numa) = e.step;
        av.CHECKL(av.numa) = e.low;
        av.CHECKH(av.numa) = e.high;
    }
}

void par_assign_double() {
    call("PAR_ASSIGN");
    g.value_count_at_assign = av.a_value_count;
    g.a_at_assign.clear();
    for (int i = 1; i <= std::min(av.a_value_count + 1, 1000); ++i) g.a_at_assign.push_back(av.A(i));
    av.numa = g.calibrated;
    if (g.assign_stop) rt::stop_with_message(g.assign_stop);
}

void writer_double(int un, int fnum) {
    call("WRITE_PAR_10");
    EXPECT_EQ(un, 50);
    EXPECT_EQ(fnum, 25);
    g.numa_at_writer = av.numa;
    g.filename25 = av.FILENAME(fnum).str();
    if (g.writer_stop) {
        rt::open_replacement(un, av.FILENAME(fnum), rt::OpenStatus::Unknown);
        EXPECT_EQ(rt::unit(un).write_record("half a parameter file"), 0);
        rt::stop_with_message(g.writer_stop);
    }
    if (g.check_files) {
        rt::open_file(un, av.FILENAME(fnum), rt::OpenStatus::Unknown, rt::kSmallFileLimit);
        EXPECT_EQ(rt::unit(un).write_record("rewritten parameter file"), 0);
        rt::close_unit(un);
    }
}

// The checks before anything is replaced look at the real model state,
// which the doubles leave empty: they pass here and are tested on their own.
void setup_check_double() {}
void rewrite_check_double(int fnum) { EXPECT_EQ(fnum, 25); }

const ConnectorWorkers kDoubles{shed_double,       par_double,           par_init_double, setup_check_double,
                                par_assign_double, rewrite_check_double, writer_double};

// ---------------------------------------------------------------------------
// A project: the working folder "dds" one level below it.

const std::string kOldParFile = crlf({":FileType par", "original parameters"});
const std::string kOldInitTail = crlf({"old 16", "old 17", "old 18", "old 19", "0.5", "2.0", "     1"});

std::string dds_init_head() {
    std::string s;
    for (int i = 1; i <= 15; ++i) {
        std::string rec = "optimiser line " + std::to_string(i);
        if (i == 3) rec = std::string(1100, 'x');  // longer than a record is kept
        if (i == 4) rec = "";
        if (i == 5) rec = "\ttab and trailing blanks   ";
        s += rec + (i % 2 ? "\r\n" : "\n");
    }
    return s;
}

// The 15 head records as a set-up run writes them back.
std::string dds_init_head_written() {
    std::string s;
    for (int i = 1; i <= 15; ++i) {
        std::string rec = "optimiser line " + std::to_string(i);
        if (i == 3) rec = std::string(1100, 'x');
        if (i == 4) rec = "";
        if (i == 5) rec = "\ttab and trailing blanks   ";
        s += pad(rec, 1024) + "\r\n";
    }
    return s;
}

struct Project {
    TempDir d;
    explicit Project(std::string_view variables, std::string_view event = {}) {
        d.write("dds/variables_in.txt", variables);
        d.write("dds/DDS_init.txt", dds_init_head() + kOldInitTail);
        d.write("event/event.evt",
                event.empty() ? crlf({"#", ":filetype  .evt", ":basinfilename   basin\\test_shd.r2c",
                                      ":parfilename     basin\\test_par.csv", "#", ":endheader"})
                              : event);
        d.write("basin/test_shd.r2c", "watershed");
        d.write("basin/test_par.csv", kOldParFile);
    }
    std::string work() const { return d.file("dds"); }
    std::string read(std::string_view rel) const { return d.read(rel); }
    std::set<std::string> work_entries() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(work())) names.insert(e.path().filename().string());
        return names;
    }
};

struct Connector : ::testing::Test {
    void SetUp() override {
        reset_model_state();
        g = Doubles{};
        connector_workers = kDoubles;
    }
    void TearDown() override {
        connector_workers = kRealWorkers;
        state::fail_creation_countdown = -1;
        reset_model_state();
    }
    RunResult run(const Project& p, std::string_view input = {}) {
        return run_captured(CONNECTOR_DDS_VELDARIN, input, p.work());
    }
};

using Calls = std::vector<std::string>;

std::string numbered_values(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += std::to_string(i) + ".5\r\n";
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// The two kinds of run.

TEST_F(Connector, TrialRunWritesTheVectorIntoTheParameterFile) {
    Project p(crlf({"0.5", "1.2", "3.0"}));
    const auto r = run(p);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, kBanner + lines_to_par_reader("  0.5000000    ", false) + L("<PAR_ASSIGN>") +
                         L("<WRITE_PAR_10>") + closing_lines(kParName));
    EXPECT_EQ(g.calls, (Calls{"READ_SHED_EF", "READ_PAR_PARSER", "PAR_ASSIGN", "WRITE_PAR_10"}));

    // The paths handed to the workers; no other file-name entry is touched.
    EXPECT_EQ(g.fln1, pad("..\\basin\\test_shd.r2c", 256));
    EXPECT_EQ(g.fln25, pad("..\\basin\\test_par.csv", 256));
    EXPECT_EQ(g.filename25, g.fln25);
    EXPECT_EQ(av.FLN.extent(), 601);
    EXPECT_EQ(av.FILENAME.extent(), 1000);
    EXPECT_EQ(av.FLN(2), "");
    EXPECT_EQ(av.FILENAME(1), "");

    // The first value read twice, the entries after the vector left at 0.
    EXPECT_EQ(g.a_at_assign, (std::vector<float>{0.5f, 1.2f, 3.0f, 0.0f}));
    EXPECT_EQ(g.value_count_at_assign, 3);
    EXPECT_EQ(g.numa_at_writer, 0);
    EXPECT_EQ(av.dds_init_value, 0.5f);

    EXPECT_EQ(p.read("basin/test_par.csv"), crlf({"rewritten parameter file"}));
    EXPECT_EQ(p.read("dds/variables_in.txt"), crlf({"0.5", "1.2", "3.0"}));
    EXPECT_EQ(p.read("dds/DDS_init.txt"), dds_init_head() + kOldInitTail);
    // The readers' diagnostics file exists and received their lines.
    EXPECT_EQ(g.info_write_status, 0);
    EXPECT_EQ(p.read("dds/dds_vldr_info.txt"), crlf({" watershed diagnostics"}));
}

TEST_F(Connector, SetupRunWritesTheOptimisersStartFiles) {
    Project p(crlf({"-999.9"}));
    p.d.write("dds/pre_emption_value.txt", "pre-emption\r\n");
    g.vector = {{0.5f, 0.1f, 0.1f, 10.0f},
                {-3.5f, 0.2f, -12.0f, 1234567.0f},
                {250.0f, -1.0f, 0.0f, 0.001f}};
    const auto r = run(p);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, kBanner + lines_to_par_reader("  -999.9000    ", true) + L("<PAR_INIT>") +
                         L("opened:DDS_init.txt") + E + L("read over first 15 lines in the dds_init.txt file") +
                         L("<PAR_ASSIGN>") + L("<WRITE_PAR_10>") + closing_lines(kParName));
    EXPECT_EQ(g.calls, (Calls{"READ_SHED_EF", "READ_PAR_PARSER", "PAR_INIT", "PAR_ASSIGN", "WRITE_PAR_10"}));
    EXPECT_EQ(g.numa_at_par_init, 0);  // the file's numa of 7 set aside
    EXPECT_EQ(g.value_count_at_assign, 3);
    EXPECT_EQ(g.a_at_assign, (std::vector<float>{0.5f, -3.5f, 250.0f, 0.0f}));
    EXPECT_EQ(g.numa_at_writer, 0);

    const std::string expected_init =
        dds_init_head_written() +
        crlf({"    0                    !16 No of land class INDEPENDENT VelCLASS pars",
              "    3                    !17 No of land class DEPENDENT VelCLASS pars",
              "    1                    !18 No of land classes",
              "!!!!!!!!!!!!!!!!!!!!!!! !19 Decision variable limits",
              "  0.1000000    ", "   10.00000    ", "     1",
              "  -12.00000    ", "   1234567.    ", "     1",
              "   0.000000    ", "  0.1000000E-02", "     0"});
    EXPECT_EQ(p.read("dds/DDS_init.txt"), expected_init);
    EXPECT_EQ(p.read("dds/variables_in.txt"), crlf({"  0.5000000    ", "  -3.500000    ", "   250.0000    "}));
    EXPECT_EQ(p.read("basin/test_par.csv"), crlf({"rewritten parameter file"}));
    // The pre-emption file is gone, and no temporary file is left behind.
    EXPECT_EQ(p.work_entries(), (std::set<std::string>{"DDS_init.txt", "dds_vldr_info.txt", "variables_in.txt"}));
}

TEST_F(Connector, RecordLengthsOfTheSetupFileAreExact) {
    Project p(crlf({"-999.9"}));
    g.vector = {{0.5f, 0.1f, 0.1f, 10.0f}};
    const auto r = run(p);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::size_t> lengths;
    const std::string init = p.read("dds/DDS_init.txt");
    for (std::size_t at = 0; at < init.size();) {
        const std::size_t end = init.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "every record ends in CR LF";
        lengths.push_back(end - at);
        at = end + 2;
    }
    std::vector<std::size_t> expected(15, 1024);
    for (std::size_t n : {71, 69, 47, 52, 15, 15, 6}) expected.push_back(n);
    EXPECT_EQ(lengths, expected);
}

TEST_F(Connector, SetupRunWithoutCalibratedParametersKeepsTheVectorFile) {
    Project p(crlf({"-999.9"}));
    p.d.mkdir("dds/pre_emption_value.txt");  // a folder of that name is left alone
    const auto r = run(p);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(p.read("dds/DDS_init.txt"),
              dds_init_head_written() +
                  crlf({"    0                    !16 No of land class INDEPENDENT VelCLASS pars",
                        "    0                    !17 No of land class DEPENDENT VelCLASS pars",
                        "    1                    !18 No of land classes",
                        "!!!!!!!!!!!!!!!!!!!!!!! !19 Decision variable limits"}));
    EXPECT_EQ(p.read("dds/variables_in.txt"), crlf({"-999.9"}));
    EXPECT_TRUE(std::filesystem::is_directory(p.work() + "/pre_emption_value.txt"));
    EXPECT_EQ(g.value_count_at_assign, 0);
}

TEST_F(Connector, FirstValueChoosesTheKindOfRun) {
    const struct {
        const char* first;
        bool setup;
    } cases[] = {{"-999.9", true}, {"-990.0", false}, {"-990.01", true}, {"-1e30", true}, {"0", false},
                 {"5*-999.9", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        SetUp();
        Project p(crlf({c.first}));
        const auto r = run(p);
        EXPECT_EQ(r.status, 0) << r.err;
        const bool par_init_called = std::find(g.calls.begin(), g.calls.end(), "PAR_INIT") != g.calls.end();
        EXPECT_EQ(par_init_called, c.setup);
        EXPECT_EQ(r.out.find("A value of -999.9 was found") != std::string::npos, c.setup);
    }
}

// ---------------------------------------------------------------------------
// The trial vector.

TEST_F(Connector, TrialVectorTakesTheFirstValueOfEveryRecordThatHoldsOne) {
    const struct {
        const char* name;
        std::string file;
        std::vector<float> values;
    } cases[] = {
        {"one value a line", crlf({"0.5", "1.2", "3.0"}), {0.5f, 1.2f, 3.0f}},
        {"two values on a line", crlf({"0.5   9.9", "1.2"}), {0.5f, 1.2f}},
        {"trailing empty lines", crlf({"0.5", "1.2", "", "", "  "}), {0.5f, 1.2f}},
        {"an empty line between values", crlf({"0.5", "", "1.2"}), {0.5f, 1.2f}},
        {"last line without a line end", "0.5\r\n1.2", {0.5f, 1.2f}},
        {"a repeat count gives one value to the one item", crlf({"2*4.0", "1.0"}), {4.0f, 1.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Project p(c.file);
        const auto r = run(p);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<float> expected = c.values;
        expected.push_back(0.0f);
        EXPECT_EQ(g.a_at_assign, expected);
        EXPECT_EQ(g.value_count_at_assign, static_cast<int>(c.values.size()));
    }
}

TEST_F(Connector, TrialVectorFillsAllThousandEntries) {
    Project p(numbered_values(1000) + "\r\n\r\n");
    const auto r = run(p);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(g.value_count_at_assign, 1000);
    ASSERT_EQ(g.a_at_assign.size(), 1000u);
    EXPECT_EQ(g.a_at_assign[999], 1000.5f);
}

TEST_F(Connector, MoreThanAThousandTrialValuesStopBeforeAnythingIsWritten) {
    Project p(numbered_values(1001));
    const auto r = run(p);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner + lines_to_par_reader("   1.500000    ", false) +
                         L("Error in reading the file `variables_in.txt`") +
                         L("It holds more values than the optimisation vector takes:" + I12(1000)));
    EXPECT_EQ(r.err, "Connector aborted: more than 1000 values in variables_in.txt (the limit is 1000)\n");
    EXPECT_EQ(g.calls, (Calls{"READ_SHED_EF", "READ_PAR_PARSER"}));
    EXPECT_EQ(p.read("basin/test_par.csv"), kOldParFile);
    EXPECT_EQ(p.read("dds/variables_in.txt"), numbered_values(1001));
}

TEST_F(Connector, UnreadableTrialValueStopsWithTheFailureLines) {
    const struct {
        const char* name;
        std::string file;
        int entry;
        std::string first_value_field, last_value_line;
    } cases[] = {
        {"a word on the third line", crlf({"0.5", "1.2", "abc", "4.0"}), 3, "  0.5000000    ",
         L("last value read =   1.200000    ")},
        {"after an empty line the entry is not the line", crlf({"0.5", "", "-2.0", "x1"}), 3, "  0.5000000    ",
         L("last value read =  -2.000000    ")},
        {"a malformed number on the second line", crlf({"7", "7..0"}), 2, "   7.000000    ",
         L("last value read =   7.000000    ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Project p(c.file);
        const auto r = run(p);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, kBanner + lines_to_par_reader(c.first_value_field, false) + L("IOS =" + I12(59)) +
                             L("Error in reading the file `variables_in.txt`") +
                             L("Compare the values in this file to the table that shows") +
                             L("in the DOS screen to see which variable is the problem") +
                             L("If the par file was saved from Excel, there can be some") +
                             L("weird values in the par file") + L("Connector stopped @ line #" + I12(c.entry)) +
                             c.last_value_line);
        EXPECT_EQ(r.err, "Connector aborted\n");
        EXPECT_EQ(g.calls, (Calls{"READ_SHED_EF", "READ_PAR_PARSER"}));
        EXPECT_EQ(p.read("basin/test_par.csv"), kOldParFile);
        EXPECT_EQ(p.read("dds/variables_in.txt"), c.file);
    }
}

// ---------------------------------------------------------------------------
// The first value: a missing file or an unreadable value ends the run before
// the event file is opened.

TEST_F(Connector, FirstValueFailuresAreRunTimeErrorStops) {
    const struct {
        const char* name;
        const char* file;  // nullptr: no file
        int status;
        bool opened;
    } cases[] = {
        {"missing file", nullptr, rt::kErrNotFound, false},
        {"not a number", "abc\r\n", rt::kErrSyntax, true},
        {"empty file", "", rt::kErrEndOfFile, true},
        {"only empty lines", "\r\n\r\n", rt::kErrEndOfFile, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Project p(c.file ? c.file : "");
        if (!c.file) std::filesystem::remove(p.work() + "/variables_in.txt");
        const auto r = run(p);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, kBanner + (c.opened ? E + L("variables_in.txt opened") + E : ""));
        EXPECT_NE(r.err.find("variables_in.txt"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(std::to_string(c.status)), std::string::npos) << r.err;
        EXPECT_TRUE(g.calls.empty());
        EXPECT_EQ(p.read("dds/DDS_init.txt"), dds_init_head() + kOldInitTail);
        EXPECT_EQ(p.read("basin/test_par.csv"), kOldParFile);
    }
}

// ---------------------------------------------------------------------------
// The event file.

TEST_F(Connector, EventFileNamesFollowTheKeywordRules) {
    const std::string long_name(50, 'n');
    const struct {
        const char* name;
        std::string event;
        std::string par, shed;
    } cases[] = {
        {"a later line replaces an earlier one", crlf({":parfilename first.par", ":parfilename second.par"}),
         "second.par", ""},
        {"other capitals or an indent are not the keyword",
         crlf({":ParFileName a.par", " :parfilename b.par", ":BASINFILENAME c.r2c"}), "", ""},
        {"the rest of the line after the name is not read", crlf({":parfilename  x.par  # comment"}), "x.par", ""},
        {"a longer keyword counts", crlf({":parfilename_old  y.par", ":basinfilenames  z.r2c"}), "y.par", "z.r2c"},
        {"a name in apostrophes may hold blanks", crlf({":parfilename 'my file.par'"}), "my file.par", ""},
        {"a name longer than 40 characters is cut", crlf({":basinfilename " + long_name}), "", long_name},
        {"a forward slash ends the name", crlf({":parfilename basin/test_par.csv"}), "basin", ""},
        {"only the first 72 columns are looked at", crlf({":parfilename" + std::string(55, ' ') + "abcdefghij"}),
         "abcde", ""},
        {"a comma separates the name", crlf({":basinfilename,basin\\q.r2c", ":parfilename , p.par"}), "p.par",
         "basin\\q.r2c"},
        {"tabs in front of the keyword hide it", crlf({"\t:parfilename t.par"}), "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        g.check_files = false;
        Project p(crlf({"1.0"}), c.event);
        const auto r = run(p);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(L("parfilename=" + pad(c.par, 40))), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(L("basinfilename=" + pad(c.shed, 40))), std::string::npos) << r.out;
        EXPECT_EQ(g.fln25, pad("..\\" + pad(c.par, 40), 256));
        EXPECT_EQ(g.fln1, pad("..\\" + pad(c.shed, 40), 256));
        EXPECT_EQ(g.filename25, g.fln25);
    }
}

TEST_F(Connector, EventFileWithoutTheKeywordsStopsInTheWatershedReader) {
    const struct {
        const char* name;
        bool event_file;
    } cases[] = {{"no keywords", true}, {"no event file", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Project p(crlf({"1.0"}), crlf({"#", ":filetype .evt", ":endheader"}));
        if (!c.event_file) std::filesystem::remove(p.d.file("event/event.evt"));
        const auto r = run(p);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, kBanner + E + L("variables_in.txt opened") + E + L("dds_init_value=   1.000000    ") + E +
                             L("opened:../event/event.evt") + L("parfilename=" + pad("", 40)) +
                             L("basinfilename=" + pad("", 40)) + L("<READ_SHED_EF>"));
        EXPECT_EQ(r.err, "Program aborted in read_shd_ef @ 1301\n");
        EXPECT_EQ(g.fln1, pad("..\\", 256));
        // A missing event file is created empty.
        EXPECT_TRUE(p.d.exists("event/event.evt"));
        EXPECT_EQ(p.read("basin/test_par.csv"), kOldParFile);
    }
}

namespace {
std::string g_project;
// Another project's event file renamed over the run's own, as a colleague
// who copies event files in does.
void put_another_event_file() {
    std::ofstream(g_project + "/event/.event.evt.copy", std::ios::binary)
        << crlf({":parfilename     other\\other.par", ":basinfilename   other\\other_shd.r2c"});
    std::filesystem::rename(g_project + "/event/.event.evt.copy", g_project + "/event/event.evt");
}
}  // namespace

TEST_F(Connector, EveryStepTakesTheNamesOfTheOneReadingOfTheEventFile) {
    // The event file replaced once the run has started, where the run once
    // read it a second time: the run goes on with the names it read first,
    // and leaves the other project's files as they are, the journal that a
    // run of that project left beside its parameter file too.
    Project p(crlf({"0.5"}));
    p.d.write("other/other.par", kOldParFile);
    p.d.write("other/other_shd.r2c", "watershed");
    p.d.write("other/.other.par.new-QQQQQQ", "another project's journal");
    g_project = p.d.path();
    event_file_seam = put_another_event_file;
    const auto r = run(p);
    event_file_seam = nullptr;
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kBanner + lines_to_par_reader("  0.5000000    ", false) + L("<PAR_ASSIGN>") +
                         L("<WRITE_PAR_10>") + closing_lines(kParName));
    EXPECT_EQ(g.fln1, pad("..\\basin\\test_shd.r2c", 256));
    EXPECT_EQ(g.filename25, pad("..\\basin\\test_par.csv", 256));
    EXPECT_EQ(p.read("basin/test_par.csv"), "rewritten parameter file\r\n");
    EXPECT_EQ(p.read("other/other.par"), kOldParFile);
    EXPECT_EQ(p.read("other/.other.par.new-QQQQQQ"), "another project's journal");
}

TEST_F(Connector, NamesFromTheEventFileAreShownWithTheirControlBytesWrittenOut) {
    // Names with an escape that retitles the terminal, a bell, a CR, the
    // one-byte CSI 0x9B, a C1 control as UTF-8, a letter cut short and one
    // beyond ASCII: every line that shows them shows them written out, on
    // standard output and standard error alike.
    const std::string par = "p\x1b]0;x\x07\r\x9b.par";
    const std::string shown_par = "p^[]0;x^G^M\\x9B.par";
    const std::string shed = "s\xc2\x85\xe9\xc3\xa9_shd.r2c";
    const std::string shown_shed = "s\\u0085\\xE9\xc3\xa9_shd.r2c";
    const auto padded = [](const std::string& raw, const std::string& shown, std::size_t n) {
        return shown + std::string(n - raw.size(), ' ');
    };
    const std::string after_the_name =
        closing_lines("").substr(L("Actually, the new par file is called").size() + L(pad("", 40)).size());
    g.check_files = false;
    Project p(crlf({"0.5"}), crlf({":parfilename " + par, ":basinfilename " + shed}));
    const auto r = run(p);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kBanner + E + L("variables_in.txt opened") + E + L("dds_init_value=  0.5000000    ") + E +
                         L("opened:../event/event.evt") + L("parfilename=" + padded(par, shown_par, 40)) +
                         L("basinfilename=" + padded(shed, shown_shed, 40)) + L("<READ_SHED_EF>") +
                         L("back from the shd file") + E + L("nrvr= " + I12(2)) + L("ntype=" + I12(2)) + E +
                         L(padded(par, shown_par, 40)) + L("..\\" + padded(par, shown_par, 40) + std::string(36, ' ')) +
                         long_text_lines(std::string(256 - 79, ' ')) + L("<READ_PAR_PARSER>") + L("<PAR_ASSIGN>") +
                         L("<WRITE_PAR_10>") + L("Actually, the new par file is called") +
                         L(padded(par, shown_par, 40)) + after_the_name);
    // The parameter file's path as the workers take it stays as it was named.
    EXPECT_EQ(g.fln25, pad("..\\" + pad(par, 40), 256));

    g.assign_stop = "Program aborted: \x1b[2J in \x9b";
    const auto stopped = run(p);
    EXPECT_EQ(stopped.err, "Program aborted: ^[[2J in \\x9B\n");
}

TEST_F(Connector, EventFileFailuresAreRunTimeErrorStops) {
    const struct {
        const char* name;
        std::string event;  // empty: no event folder
        int status;
    } cases[] = {
        {"no event folder", "", rt::kErrOpenFailure},
        {"a keyword without a name", crlf({":basinfilename x.r2c", ":parfilename   "}), rt::kErrEndOfFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Project p(crlf({"-999.9"}), c.event.empty() ? "x" : c.event);
        if (c.event.empty()) std::filesystem::remove_all(p.d.file("event"));
        const auto r = run(p);
        EXPECT_EQ(r.status, c.status);
        const std::string opened = c.event.empty() ? "" : E + L("opened:../event/event.evt");
        EXPECT_EQ(r.out, kBanner + E + L("variables_in.txt opened") + E + L("dds_init_value=  -999.9000    ") +
                             kSetupLines + opened);
        EXPECT_NE(r.err.find(std::to_string(c.status)), std::string::npos) << r.err;
        EXPECT_TRUE(g.calls.empty());
        EXPECT_FALSE(p.d.exists("event") && c.event.empty());
        EXPECT_EQ(p.read("dds/DDS_init.txt"), dds_init_head() + kOldInitTail);
    }
}

// ---------------------------------------------------------------------------
// Set-up run failures: nothing is rewritten.

TEST_F(Connector, SetupRunNeedsTheParameterFileSetUpForTheOptimiser) {
    for (int flag : {0, 2, -1}) {
        SCOPED_TRACE(flag);
        SetUp();
        g.ddsflg = flag;
        Project p(crlf({"-999.9"}));
        p.d.write("dds/pre_emption_value.txt", "pre-emption\r\n");
        const auto r = run(p, "\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, kBanner + lines_to_par_reader("  -999.9000    ", true) +
                             L("found ddsfl in the par file =" + I12(flag)) + L("Please set this =1") + E +
                             "  hit enter to continue\n");
        EXPECT_EQ(r.err, "program aborted in dds_vldr_rev5 @ 119\n");
        EXPECT_EQ(g.calls, (Calls{"READ_SHED_EF", "READ_PAR_PARSER"}));
        EXPECT_EQ(av.numa, 0);
        EXPECT_EQ(p.read("dds/DDS_init.txt"), dds_init_head() + kOldInitTail);
        EXPECT_EQ(p.read("dds/variables_in.txt"), crlf({"-999.9"}));
        EXPECT_EQ(p.read("dds/pre_emption_value.txt"), "pre-emption\r\n");
        EXPECT_EQ(p.read("basin/test_par.csv"), kOldParFile);
    }
}

TEST_F(Connector, SetupFileFailuresLeaveEveryFileAsItWas) {
    std::string fourteen;
    for (int i = 1; i <= 14; ++i) fourteen += "line " + std::to_string(i) + "\r\n";
    const struct {
        const char* name;
        bool present;
        int status;
    } cases[] = {{"fewer than 15 records", true, rt::kErrEndOfFile}, {"missing", false, rt::kErrNotFound}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        g.vector = {{0.5f, 0.1f, 0.1f, 10.0f}};
        Project p(crlf({"-999.9"}));
        p.d.write("dds/pre_emption_value.txt", "pre-emption\r\n");
        if (c.present) {
            p.d.write("dds/DDS_init.txt", fourteen);
        } else {
            std::filesystem::remove(p.work() + "/DDS_init.txt");
        }
        const auto r = run(p);
        EXPECT_EQ(r.status, c.status);
        const std::string read_over =
            c.present ? L("opened:DDS_init.txt") + E + L("read over first 15 lines in the dds_init.txt file") : "";
        EXPECT_EQ(r.out, kBanner + lines_to_par_reader("  -999.9000    ", true) + L("<PAR_INIT>") + read_over);
        EXPECT_NE(r.err.find("DDS_init.txt"), std::string::npos) << r.err;
        EXPECT_EQ(g.calls, (Calls{"READ_SHED_EF", "READ_PAR_PARSER", "PAR_INIT"}));
        if (c.present) {
            EXPECT_EQ(p.read("dds/DDS_init.txt"), fourteen);
        }
        EXPECT_EQ(p.read("dds/variables_in.txt"), crlf({"-999.9"}));
        EXPECT_EQ(p.read("dds/pre_emption_value.txt"), "pre-emption\r\n");
        EXPECT_EQ(p.read("basin/test_par.csv"), kOldParFile);
        std::set<std::string> expected{"dds_vldr_info.txt", "pre_emption_value.txt", "variables_in.txt"};
        if (c.present) expected.insert("DDS_init.txt");
        EXPECT_EQ(p.work_entries(), expected);
    }
}

// A set-up run that stops after its start files are made but before the
// parameter file is rewritten leaves the start files as they were: the
// optimiser never starts from limits of a parameter file that was not written.
TEST_F(Connector, SetupRunStoppedBeforeTheParameterFileIsWrittenKeepsItsStartFiles) {
    const struct {
        const char* name;
        const char* assign_stop;
        const char* writer_stop;
        Calls calls;
    } cases[] = {
        {"assignment stops", "Program aborted in par_assign", nullptr,
         {"READ_SHED_EF", "READ_PAR_PARSER", "PAR_INIT", "PAR_ASSIGN"}},
        {"writer stops", nullptr, "Program aborted in write_par_10",
         {"READ_SHED_EF", "READ_PAR_PARSER", "PAR_INIT", "PAR_ASSIGN", "WRITE_PAR_10"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        g.vector = {{0.5f, 0.1f, 0.1f, 10.0f}};
        g.assign_stop = c.assign_stop;
        g.writer_stop = c.writer_stop;
        Project p(crlf({"-999.9"}));
        const auto r = run(p);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, std::string(c.assign_stop ? c.assign_stop : c.writer_stop) + "\n");
        EXPECT_NE(r.out.find(L("read over first 15 lines in the dds_init.txt file")), std::string::npos);
        EXPECT_EQ(g.calls, c.calls);
        EXPECT_EQ(p.read("dds/DDS_init.txt"), dds_init_head() + kOldInitTail);
        EXPECT_EQ(p.read("dds/variables_in.txt"), crlf({"-999.9"}));
        EXPECT_EQ(p.read("basin/test_par.csv"), kOldParFile);
        EXPECT_EQ(p.work_entries(), (std::set<std::string>{"DDS_init.txt", "dds_vldr_info.txt", "variables_in.txt"}));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(p.d.file("basin")),
                                std::filesystem::directory_iterator()),
                  2);
    }
}

// ---------------------------------------------------------------------------
// The diagnostics file and the driver's tables.

#if !defined(_WIN32)  // file modes and an ordinary user
TEST_F(Connector, DiagnosticsFileThatCannotBeOpenedIsReportedAndTheRunGoesOn) {
    const struct {
        const char* name;
        bool folder;  // a folder of that name, else a file that may not be written, in a folder closed to new files
        int ios;
    } cases[] = {{"a folder", true, rt::kErrOpenFailure},
                 {"a file that may not be written in a folder that takes no new file", false, rt::kErrPermission}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Project p(crlf({"1.0"}));
        if (c.folder) {
            p.d.mkdir("dds/dds_vldr_info.txt");
        } else {
            p.d.write("dds/dds_vldr_info.txt", "earlier diagnostics\r\n");
            ::chmod((p.work() + "/dds_vldr_info.txt").c_str(), 0444);
            ::chmod(p.work().c_str(), 0555);
        }
        // The watershed reader's diagnostics go nowhere, without a failure.
        const auto r = testing_support::run_captured_as_ordinary_user(
            [] {
                CONNECTOR_DDS_VELDARIN();
                *rt::io().out << "diagnostics write status " << g.info_write_status;
            },
            {}, p.work(), p.d.path());
        ::chmod(p.work().c_str(), 0755);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, kBanner + L("Problems on unit 51") + L("filename = dds_vldr_info.txt") +
                             L("iostat code =" + I12(c.ios)) + lines_to_par_reader("   1.000000    ", false) +
                             L("<PAR_ASSIGN>") + L("<WRITE_PAR_10>") + closing_lines(kParName) +
                             "diagnostics write status 0");
        if (c.folder) {
            EXPECT_TRUE(std::filesystem::is_directory(p.work() + "/dds_vldr_info.txt"));
        } else {
            EXPECT_EQ(p.read("dds/dds_vldr_info.txt"), "earlier diagnostics\r\n");
        }
        EXPECT_EQ(p.read("basin/test_par.csv"), crlf({"rewritten parameter file"}));
    }
}
#endif

TEST_F(Connector, TablesThatCannotBeCreatedStopTheRun) {
    const struct {
        int failing;  // which creation of the run fails, counted from 1
        std::string out_tail;
        const char* stop;
    } cases[] = {
        {1, "Warning: error with allocation in dds_vldr @36\n",
         "Error with allocation of fln and filename in connector_dds_veldarin @36"},
        {2, "Warning: error with allocation in dds_vldr @36\n",
         "Error with allocation of fln and filename in connector_dds_veldarin @36"},
        {3, "", "Error with allocation of nsdca in connector_ds_veldarin @ 158"},
        {5, "", "Error with allocation of nsdca in connector_ds_veldarin @ 158"},
        {6, "", "Error with allocation of a etc. in connector @ 139"},
        {9, "", "Error with allocation of a etc. in connector @ 139"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        SetUp();
        Project p(crlf({"1.0"}));
        state::fail_creation_countdown = c.failing;
        const auto r = run(p, "\n");
        state::fail_creation_countdown = -1;
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, std::string(c.stop) + "\n");
        if (c.failing <= 2) {
            EXPECT_EQ(r.out, kBanner + c.out_tail);
            EXPECT_TRUE(g.calls.empty());
        } else {
            EXPECT_EQ(r.out.substr(r.out.size() - L("ntype=" + I12(2)).size() - E.size()),
                      L("ntype=" + I12(2)) + E);
            EXPECT_EQ(g.calls, Calls{"READ_SHED_EF"});
        }
        EXPECT_EQ(p.read("basin/test_par.csv"), kOldParFile);
    }
}

TEST_F(Connector, OneLandClassGivesSnowTablesOfOneEntry) {
    g.classcount = 1;
    Project p(crlf({"1.0"}));
    const auto r = run(p);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(L("ntype=" + I12(0))), std::string::npos);
    EXPECT_EQ(av.NSDC.extent(), 1);
    EXPECT_EQ(av.SNOCAP.extent(), 1);
    EXPECT_EQ(av.IDUMP.extent(), 1);
}

TEST(ConnectorWorkers, TheRunCallsTheRealRoutinesByDefault) {
    EXPECT_EQ(connector_workers.read_shed_ef, kRealWorkers.read_shed_ef);
    EXPECT_EQ(kRealWorkers.read_shed_ef, &READ_SHED_EF);
    EXPECT_EQ(kRealWorkers.read_par_parser, &READ_PAR_PARSER);
    EXPECT_EQ(kRealWorkers.par_init, &PAR_INIT);
    EXPECT_EQ(kRealWorkers.par_assign, &PAR_ASSIGN);
    EXPECT_EQ(kRealWorkers.write_par_10, &WRITE_PAR_10);
    EXPECT_EQ(kRealWorkers.check_setup_vector, &optim::check_setup_vector);
    EXPECT_EQ(kRealWorkers.check_rewrite, &par::check_rewrite);
}
