// The connector with its real workers on a copy of the example project that
// ships in the repository.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "connector.h"
#include "state/area_veldarin.h"
#include "test_support.h"

using testing_support::read_file;
using testing_support::run_captured;
using testing_support::TempDir;

namespace {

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

TEST_F(ExampleProject, TheReadersRunInTurnAndFillTheModelState) {
    project.write("dds/variables_in.txt", "1.5\r\n0.4\r\n2.0e-5\r\n");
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
    EXPECT_FLOAT_EQ(av.AK(1), 20.0f);
    EXPECT_FLOAT_EQ(av.FLZ_O(2), 2.0e-5f);
    EXPECT_FLOAT_EQ(av.AKDLT(3), 1.0f);
    EXPECT_EQ(av.A(2), 0.4f);
    // Its values pass every check without a word; the river-class values
    // reached the basin's cells, and every cell has the basin's latitude.
    for (const char* word : {"WARNING", "Warning", "Error", "pwp(", "In read_par", "DDS_flag"})
        EXPECT_EQ(r.out.find(word), std::string::npos) << word;
    EXPECT_EQ(av.iopt, 0);
    for (int n = 1; n <= av.numgridsinbasin; ++n) EXPECT_EQ(av.FLZ(n), av.FLZ_O(av.IBN(n))) << n;
    ASSERT_EQ(av.SINLAT.extent(), 12);
    EXPECT_EQ(av.SINLAT(12), std::sin((3.1416f * 43.5f) / 180.0f));

    // The diagnostics file holds the watershed reader's tables.
    const std::string info = project.read("dds/dds_vldr_info.txt");
    EXPECT_NE(info.find(" Grid properties:\r\n"), std::string::npos);
    // ... followed by the parameter reader's monthly lines, three per class.
    EXPECT_NE(info.find("hmax  2.50\r\nh(  ) 0.50 0.50 0.50 1.00 2.00 2.50 2.50 2.50 2.00 1.00 0.50 0.50\r\n"
                        "fpetm 0.14 0.14 0.14 0.28 0.56 0.70 0.70 0.70 0.56 0.28 0.14 0.14\r\n"),
              std::string::npos);

    // The run ends at the first worker that is not built yet; nothing was
    // written to the parameter file.
    EXPECT_NE(r.err.find("not yet available"), std::string::npos);
    EXPECT_EQ(project.read("basin/example.par"), par_before);
}
