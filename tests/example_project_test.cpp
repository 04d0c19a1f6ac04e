// The connector with its real workers on a copy of the example project that
// ships in the repository.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "connector.h"
#include "state/area_veldarin.h"
#include "test_support.h"

using testing_support::read_file;
using testing_support::run_captured;
using testing_support::run_program_file;
using testing_support::TempDir;

namespace {

// The creation date of a rewritten parameter file ("yyyy-mm-dd  hh:mm:ss" on
// its second line) masked; a line of any other shape is left as it is.
std::string creation_date_masked(std::string par) {
    const std::string head = ":CreationDate ,";
    const std::string mask = "yyyy-mm-dd  hh:mm:ss";
    const std::size_t at = par.find("\r\n" + head);
    if (at == std::string::npos || par.size() < at + 2 + head.size() + mask.size()) return par;
    const std::size_t from = at + 2 + head.size();
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(par[from + i])) != 0;
        const bool wanted = std::isalpha(static_cast<unsigned char>(mask[i])) != 0;
        if (digit != wanted || (!digit && par[from + i] != mask[i])) return par;
    }
    return par.replace(from, mask.size(), mask);
}

std::set<std::string> folder_entries(const std::string& path) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path)) names.insert(e.path().filename().string());
    return names;
}

// A copy of the example project in a fresh folder.
struct ExampleCopy {
    TempDir project;
    ExampleCopy() { std::filesystem::copy(EXAMPLE_DIR, project.path(), std::filesystem::copy_options::recursive); }
    std::string work() const { return project.file("dds"); }
};

struct ExampleProject : ::testing::Test {
    TempDir project;
    void SetUp() override {
        reset_model_state();
        connector_workers = kRealWorkers;
        std::filesystem::copy(EXAMPLE_DIR, project.path(), std::filesystem::copy_options::recursive);
    }
    void TearDown() override { reset_model_state(); }
};

}  // namespace

// A trial run: the readers fill the model state, the trial vector goes into
// the seven calibrated elements (ak of classes 1 and 3, rec of class 1, flz
// and pwr of both river classes), and the parameter file is rewritten.
TEST_F(ExampleProject, ATrialRunWritesTheVectorIntoTheParameterFile) {
    project.write("dds/variables_in.txt", "1.5\r\n0.4\r\n0.3\r\n2.0e-5\r\n3.0e-5\r\n2.1\r\n2.4\r\n");
    const std::string par_before = project.read("basin/example.par");

    auto r = run_captured(CONNECTOR_DDS_VELDARIN, {}, project.file("dds"));
    EXPECT_EQ(r.status, 0) << r.err;

    // The watershed reader ran first and its counts sized the parameter tables.
    EXPECT_EQ(av.classcount, 3);
    EXPECT_EQ(av.nrvr, 2);
    EXPECT_EQ(av.gridcount, 12);
    EXPECT_EQ(av.numgridsinbasin, 10);
    EXPECT_NE(r.out.find(" back from the shd file\n"), std::string::npos);
    // Then the parameter reader filled them from the example's parameter file.
    EXPECT_EQ(av.ddsflg, 1);
    EXPECT_EQ(av.NCLASS(3), "impervious");
    EXPECT_EQ(av.RIVTYPE(2), "lowland");
    EXPECT_FLOAT_EQ(av.AKDLT(3), 1.0f);
    EXPECT_FLOAT_EQ(av.AKFS(1), 20.0f);

    // The assignment put the trial values into the calibrated elements in
    // the vector's order and refreshed the cells' river-class values.
    EXPECT_EQ(av.AK(1), 1.5f);
    EXPECT_EQ(av.AK(2), -1.0f);  // the water class, not calibrated
    EXPECT_EQ(av.AK(3), 0.4f);
    EXPECT_EQ(av.REC(1), 0.3f);
    EXPECT_EQ(av.FLZ_O(1), 2.0e-5f);
    EXPECT_EQ(av.FLZ_O(2), 3.0e-5f);
    EXPECT_EQ(av.PWR_O(1), 2.1f);
    EXPECT_EQ(av.PWR_O(2), 2.4f);
    for (int n = 1; n <= av.numgridsinbasin; ++n) {
        EXPECT_EQ(av.FLZ(n), av.FLZ_O(av.IBN(n))) << n;
        EXPECT_EQ(av.PWR(n), av.PWR_O(av.IBN(n))) << n;
    }
    EXPECT_EQ(av.numa, 0);
    // Its values pass every check without a word, and every cell has the
    // basin's latitude.
    for (const char* word : {"WARNING", "Warning", "Error", "pwp(", "In read_par", "DDS_flag"})
        EXPECT_EQ(r.out.find(word), std::string::npos) << word;
    EXPECT_EQ(av.iopt, 0);
    ASSERT_EQ(av.SINLAT.extent(), 12);
    EXPECT_EQ(av.SINLAT(12), std::sin((3.1416f * 43.5f) / 180.0f));

    // The diagnostics file holds the watershed reader's tables.
    const std::string info = project.read("dds/dds_vldr_info.txt");
    EXPECT_NE(info.find(" Grid properties:\r\n"), std::string::npos);
    // ... followed by the parameter reader's monthly lines, three per class.
    EXPECT_NE(info.find("hmax  2.50\r\nh(  ) 0.50 0.50 0.50 1.00 2.00 2.50 2.50 2.50 2.00 1.00 0.50 0.50\r\n"
                        "fpetm 0.14 0.14 0.14 0.28 0.56 0.70 0.70 0.70 0.56 0.28 0.14 0.14\r\n"),
              std::string::npos);

    // The parameter file is rewritten in place with the trial values and
    // numa 0, and the run ends with the closing lines.
    EXPECT_EQ(r.err, "");
    const std::string closing = " Actually, the new par file is called\n basin\\example.par" + std::string(23, ' ') + "\n";
    EXPECT_NE(r.out.find(" ..\\basin\\example.par                              written\n" + closing),
              std::string::npos);
    EXPECT_EQ(r.out.substr(r.out.size() - 60), " ********************************************************\n \n");
    const std::string par = project.read("basin/example.par");
    EXPECT_NE(par, par_before);
    EXPECT_NE(par.find("\r\n:numa,        0,"), std::string::npos);
    EXPECT_NE(par.find("\r\n:ak,                  1.50    ,   -1.00    ,   0.400    ,#"), std::string::npos);
    EXPECT_NE(par.find("\r\n:flz,                0.200E-04,   0.300E-04,#"), std::string::npos);
    EXPECT_EQ(par.substr(par.size() - 22), ":EndSnowParLimits\r\n#\r\n");
}

// The files a trial run only reads (the event file, the watershed file and
// the trial vector) serve it when they may not be written.
#if !defined(_WIN32)  // file modes and an ordinary user
TEST_F(ExampleProject, InputsThatMayOnlyBeReadServeATrialRun) {
    const std::string vector = "1.5\r\n0.4\r\n0.3\r\n2.0e-5\r\n3.0e-5\r\n2.1\r\n2.4\r\n";
    project.write("dds/variables_in.txt", vector);
    for (const char* f : {"event/event.evt", "basin/example_shd.r2c", "dds/variables_in.txt"})
        ::chmod(project.file(f).c_str(), 0444);
    const auto r =
        testing_support::run_captured_as_ordinary_user(CONNECTOR_DDS_VELDARIN, {}, project.file("dds"), project.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(project.read("basin/example.par").find("\r\n:ak,                  1.50    ,   -1.00    ,   0.400    ,#"),
              std::string::npos);
    EXPECT_EQ(project.read("dds/variables_in.txt"), vector);
}
#endif

// A trial vector with fewer values than calibrated elements is refused
// before any value is assigned.
TEST_F(ExampleProject, AShortTrialVectorIsRefused) {
    project.write("dds/variables_in.txt", "1.5\r\n0.4\r\n2.0e-5\r\n");
    const std::string par_before = project.read("basin/example.par");

    auto r = run_captured(CONNECTOR_DDS_VELDARIN, {}, project.file("dds"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Program aborted in par_assign: 3 values for 7 calibrated parameters\n");
    EXPECT_EQ(av.AK(1), 20.0f);
    EXPECT_EQ(project.read("basin/example.par"), par_before);
}

// A set-up run lists the seven calibrated elements, writes the report files
// and the optimiser's start files, stores the start values back and rewrites
// the parameter file with them.
TEST_F(ExampleProject, ASetUpRunWritesTheStartFiles) {
    auto r = run_captured(CONNECTOR_DDS_VELDARIN, {}, project.file("dds"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    EXPECT_EQ(project.read("dds/summary_header.txt"),
              testing_support::crlf({"      variable         ak            ak            rec           flz           "
                                     "flz           pwr           pwr  ",
                                     "        obj_fn             1             3             1             1         "
                                     "    2             1             2"}));
    EXPECT_EQ(project.read("dds/variables_in.txt"),
              testing_support::crlf({"   20.00000    ", "  0.5000000    ", "  0.5000000    ", "  0.1000000E-04",
                                     "  0.2000000E-04", "   2.500000    ", "   2.200000    "}));
    const std::string init = project.read("dds/DDS_init.txt");
    EXPECT_NE(init.find("    7                    !17 No of land class DEPENDENT VelCLASS pars\r\n"),
              std::string::npos);
    const std::string report = project.read("dds/dds_init_value.txt");
    EXPECT_NE(report.find("    7     pwr      2    1.00        2.20        3.00    \r\n"), std::string::npos);
    EXPECT_EQ(av.AK(1), 20.0f);
    EXPECT_EQ(av.PWR_O(2), 2.2f);
}

// Withdrawing fmadjust for want of melt-factor bounds waits for Enter: an
// answer goes on and writes fmadjust back as 0.0; the end of input ends the
// run with the parameter file as it was.
TEST_F(ExampleProject, TheAnswerAfterWithdrawingFmadjustIsNeeded) {
    const struct {
        const char* input;
        int status;
        const char* fmadjust_line;  // in the parameter file after the run
    } cases[] = {{"\n", 0, ":fmadjust,         0.000,"}, {"", 24, ":fmadjust,         0.500,"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        reset_model_state();
        ExampleCopy e;
        TempDir& project = e.project;
        std::string par = project.read("basin/example.par");
        for (const auto& [from, to] : {std::pair{":fmadjust,         0.000,", ":fmadjust,         0.500,"},
                                       std::pair{":fmalow,           1.000,", ":fmalow,           0.000,"}}) {
            ASSERT_NE(par.find(from), std::string::npos) << from;
            par.replace(par.find(from), std::string_view(from).size(), to);
        }
        project.write("basin/example.par", par);
        project.write("dds/variables_in.txt", "1.5\r\n0.4\r\n0.3\r\n2.0e-5\r\n3.0e-5\r\n2.1\r\n2.4\r\n");

        auto r = run_captured(CONNECTOR_DDS_VELDARIN, c.input, project.file("dds"));
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.out.find(" fmadjust is set to 0.0\n  because there are no limits set in bsnm.par\n"
                             " hit enter to continue"),
                  std::string::npos);
        const std::string after = project.read("basin/example.par");
        EXPECT_NE(after.find(c.fmadjust_line), std::string::npos);
        if (c.status != 0) {
            EXPECT_EQ(after, par);
            EXPECT_EQ(r.err, "Run-time error 24: end of file during read (unit 5, file \"standard input\")\n");
        }
    }
}

// The program started by a batch script with standard descriptors closed
// ("1>&-"): no file it opens takes a closed descriptor's number, so a trial
// run that stops writes its console lines into none of its files.
TEST(ExampleProgram, ClosedStandardDescriptorsTakeNoFileOfTheRun) {
    const std::string vector = "1.5\r\n0.4\r\n2.0e-5\r\n";  // 3 values for 7 calibrated parameters: a stop
    ExampleCopy open_console;
    open_console.project.write("dds/variables_in.txt", vector);
    const auto reference = run_program_file(CONNECTOR_PROGRAM, open_console.work());
    ASSERT_EQ(reference.status, 0) << reference.err;
    ASSERT_EQ(reference.err, "Program aborted in par_assign: 3 values for 7 calibrated parameters\n");
    const std::string diagnostics = open_console.project.read("dds/dds_vldr_info.txt");

    const struct {
        const char* name;
        testing_support::ClosedDescriptors closed;
    } cases[] = {
        {"standard output", {false, true, false}},
        {"standard error", {false, false, true}},
        {"standard output and error", {false, true, true}},
        {"all three", {true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExampleCopy e;
        e.project.write("dds/variables_in.txt", vector);
        const std::string par = e.project.read("basin/example.par");
        const auto r = run_program_file(CONNECTOR_PROGRAM, e.work(), {}, c.closed);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.closed.out ? "" : reference.out);
        EXPECT_EQ(r.err, c.closed.err ? "" : reference.err);
        EXPECT_EQ(e.project.read("dds/variables_in.txt"), vector);
        EXPECT_EQ(e.project.read("dds/dds_vldr_info.txt"), diagnostics);
        EXPECT_EQ(e.project.read("basin/example.par"), par);
        EXPECT_EQ(e.project.read("event/event.evt"), read_file(EXAMPLE_DIR "/event/event.evt"));
    }
}

// The example project as the optimiser runs it, with the program itself: a
// set-up run, then a trial run on the vector it wrote.  Every console line in
// its place between the workers' lines, and every file written, byte for byte
// (the parameter file's creation date masked).  The trial run reads back what
// the set-up run wrote and rewrites the same parameter file.
TEST(ExampleProgram, SetUpRunThenTrialRunTranscript) {
    const auto expected = [](const std::string& name) { return read_file(FIXTURE_DIR "/example_run/" + name); };
    const std::string project_files[] = {"dds/dds_vldr_info.txt", "dds/dds_init_value.txt", "dds/summary_header.txt",
                                         "dds/DDS_init.txt", "dds/variables_in.txt"};
    ExampleCopy e;  // its variables_in.txt holds -999.9: a set-up run
    const std::string watershed = e.project.read("basin/example_shd.r2c");
    for (const char* run : {"setup", "trial"}) {
        SCOPED_TRACE(run);
        const auto r = run_program_file(CONNECTOR_PROGRAM, e.work());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, expected(std::string(run) + "_console.txt"));
        for (const std::string& f : project_files) {
            SCOPED_TRACE(f);
            EXPECT_EQ(e.project.read(f), expected(f.substr(4)));
        }
        EXPECT_EQ(creation_date_masked(e.project.read("basin/example.par")), expected("example.par"));
        EXPECT_EQ(e.project.read("basin/example_shd.r2c"), watershed);
        EXPECT_EQ(folder_entries(e.work()), (std::set<std::string>{"DDS_init.txt", "dds_init_value.txt",
                                                                   "dds_vldr_info.txt", "summary_header.txt",
                                                                   "variables_in.txt"}));
        EXPECT_EQ(folder_entries(e.project.file("basin")),
                  (std::set<std::string>{"example.par", "example_shd.r2c"}));
    }
}

// The program as cmake installs it, in <prefix>/bin, runs the example's
// set-up run as the built one does.
#if !defined(_WIN32)  // cmake --install runs on the build machine
TEST(ExampleProgram, TheInstalledProgramStandsInTheBinFolderOfThePrefix) {
    TempDir prefix;
    const std::string install = std::string("'" CMAKE_PROGRAM "' --install '" BUILD_DIR "' --prefix '") +
                                prefix.path() + "' >/dev/null";
    ASSERT_EQ(std::system(install.c_str()), 0);
    ExampleCopy e;
    const auto r = run_program_file(prefix.file("bin/connector_dds_veldarin"), e.work());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, read_file(FIXTURE_DIR "/example_run/setup_console.txt"));
}
#endif
