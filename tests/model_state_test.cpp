/*
 * Tests for the global model state av: its values after a reset, the parameter tables that
 * create_parameter_tables sizes from classcount and nrvr, how negative counts and a second pass
 * are handled, refusal of sizes too large to represent, and the message each table group prints
 * when one of its creations fails. The fixture resets the state before and after every test.
 * run_captured runs create_parameter_tables and returns its status, stdout and stderr for
 * comparison.
 */
#include <gtest/gtest.h>

#include "state/area_veldarin.h"
#include "test_support.h"

using testing_support::run_captured;

namespace {

struct ModelState : ::testing::Test {
    void SetUp() override { reset_model_state(); }
    void TearDown() override {
        // Set back to -1 before the reset so a failure countdown set by one test does not carry
        // into later tests.
        state::fail_creation_countdown = -1;
        reset_model_state();
    }
};

}  // namespace

TEST_F(ModelState, ProcessStartHoldsZerosBlanksAndOnlyTheCommentTable) {
    EXPECT_EQ(av.classcount, 0);
    EXPECT_EQ(av.dds_init_value, 0.0f);
    EXPECT_EQ(av.COORDSYS1.view(), std::string(10, ' '));
    EXPECT_FALSE(av.FLN.exists());
    EXPECT_FALSE(av.AK.exists());
    ASSERT_TRUE(av.PARFILECOMMENT.exists());
    EXPECT_EQ(av.PARFILECOMMENT.extent(), 100);
    // Index 100 is valid with extent 100, so elements are numbered from 1; every comment line is
    // 72 blanks.
    EXPECT_EQ(av.PARFILECOMMENT(100).view(), std::string(72, ' '));
    av.classcount = 7;
    av.AK.create(3);
    // The reset must clear both counts and created tables, not only the comment table.
    reset_model_state();
    EXPECT_EQ(av.classcount, 0);
    EXPECT_FALSE(av.AK.exists());
}

TEST_F(ModelState, ParameterTablesTakeTheirExtentsFromTheCounts) {
    av.classcount = 3;
    av.nrvr = 2;
    auto r = run_captured(create_parameter_tables);
    ASSERT_EQ(r.status, 0) << r.err;
    // With classcount 3 and nrvr 2: H is 12 by 3, EVAP is the transposed 3 by 12, and SDCSCA is 2
    // by 3; CHNL and DIFF keep their fixed extents of 5 and 12.
    EXPECT_EQ(av.H.extent1(), 12);
    EXPECT_EQ(av.H.extent2(), 3);
    EXPECT_EQ(av.EVAP.extent1(), 3);
    EXPECT_EQ(av.EVAP.extent2(), 12);
    EXPECT_EQ(av.SDCSCA.extent1(), 2);
    EXPECT_EQ(av.SDCSCA.extent2(), 3);
    EXPECT_EQ(av.CHNL.extent(), 5);
    EXPECT_EQ(av.DIFF.extent(), 12);
    for (auto* t : {&av.RIVTYPE}) EXPECT_EQ(t->extent(), 2);
    for (auto* t : {&av.FLZ_O, &av.RLAKE_O, &av.R2NLOW, &av.RLAKEDLT}) EXPECT_EQ(t->extent(), 2);
    for (auto* t : {&av.AK, &av.FRATIOHGH, &av.BASE, &av.SUBHGH, &av.ALB}) EXPECT_EQ(t->extent(), 3);
    // Every element starts at zero, texts blank.
    EXPECT_EQ(av.AK(3), 0.0f);
    EXPECT_EQ(av.NCLASS(1).view(), std::string(10, ' '));
}

TEST_F(ModelState, CountsBelowZeroGiveEmptyTablesAndAGroupWithItsGuardIsPassedOver) {
    av.classcount = -4;
    av.nrvr = 0;
    auto r = run_captured(create_parameter_tables);
    ASSERT_EQ(r.status, 0) << r.err;
    // A count of -4 still creates AK, but with extent 0; fixed-size tables such as CHNL and PRES
    // are unaffected.
    EXPECT_TRUE(av.AK.exists());
    EXPECT_EQ(av.AK.extent(), 0);
    EXPECT_EQ(av.H.extent2(), 0);
    EXPECT_EQ(av.EVAP.extent1(), 0);
    EXPECT_EQ(av.CHNL.extent(), 5);
    EXPECT_EQ(av.PRES.extent(), 12);

    // A second pass keeps the extents of the first, and the kept comment
    // count is reset only when the area4a group is really created.
    av.classcount = 3;
    av.comment_count = 5;
    r = run_captured(create_parameter_tables);
    // AK keeps extent 0 although classcount is now 3, so the existing group was not created again.
    EXPECT_EQ(av.AK.extent(), 0);
    EXPECT_EQ(av.comment_count, 5);
}

TEST_F(ModelState, TableSizesThatCannotBeRepresentedFailAsAllocation) {
    state::Table2<float> t;
    // 2^62 by 2^62 overflows a 64-bit element count; the failure is reported as bad_alloc and the
    // table is left nonexistent.
    EXPECT_THROW(t.create(std::int64_t(1) << 62, std::int64_t(1) << 62), std::bad_alloc);
    EXPECT_FALSE(t.exists());
    // 4.0E18 values: the size has a byte count, but no storage holds it; it is
    // refused before any memory is asked for.
    EXPECT_THROW(t.create(2000000000, 2000000000), std::bad_alloc);
    EXPECT_FALSE(t.exists());
    state::Table<float> v;
    // A one-dimensional table of 4.0E18 floats is refused the same way.
    EXPECT_THROW(v.create(std::int64_t(4000000000000000000)), std::bad_alloc);
    EXPECT_FALSE(v.exists());
}

TEST_F(ModelState, EachGroupEndsTheRunWithItsOwnText) {
    struct Case {
        int failing_creation;  // counted over the whole sequence of creations
        const char* out;
        const char* err;
    } cases[] = {
        {1, "", "Error with allocation of rivtype in rdpar\n"},
        {2, "", "Warning: error with allocation of area4a arrays @ 186\n"},
        {51, "", "Warning: error with allocation of area4a arrays @ 186\n"},  // POTFS, the group's last
        {52, "", "Warning: error with allocation of areaoptsa arrays @ 196\n"},
        {61, "", "Warning: error with allocation of areamelta arrays in read_par\n"},
        {68, "", "Warning: error with allocation of evap arrays in read_par\n"},
        {79,
         " Error with allocation of area4 arrays in rdpar @ 524\n Try setting numa = 0 in the par file\n \n",
         "program aborted in rdpar @ 626\n"},
        {97, "", "Error with allocation of area4 arrays in rdpar -2\n"},
        {110, "", "Error with allocation of areamelta arrays in read_par\n"},
    };
    // Each case starts from a fresh state with counts 3 and 2 and fails the Nth creation. Status
    // stays 0, and only case 79 also writes to stdout.
    for (const auto& c : cases) {
        reset_model_state();
        av.classcount = 3;
        av.nrvr = 2;
        state::fail_creation_countdown = c.failing_creation;
        auto r = run_captured(create_parameter_tables);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out) << c.failing_creation;
        EXPECT_EQ(r.err, c.err) << c.failing_creation;
    }
    // The group after the failing one is never reached.
    EXPECT_TRUE(av.SDCD.exists() == false);
}
