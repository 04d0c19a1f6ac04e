// The suite as an ordinary user runs it (the README's test command run as
// oneself): the rows that only the superuser can play skip with their
// reason, and none fails.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

#if !defined(_WIN32)
using testing_support::TempDir;

namespace {

const char* const kOtherUsers = "only the superuser can make files of other users";

}  // namespace

// The tests' own program, started again for those rows alone by a child that
// first gives up the superuser's rights (where the tests have them, as in
// CI) and runs with no locale: each row says why it skips, and the run ends
// with status 0.
TEST(OrdinaryUser, RowsThatOnlyTheSuperuserCanPlaySkipWithTheirReason) {
    const std::string chain = "Rows/CalibrationChain.EveryRunEndsCleanAndReadsBackOrStopsAndReplacesNothing/";
    const std::string power_cut =
        "Rows/PowerCut.EveryStateLeavesEachFileAndTheGroupAllOldOrAllNewAndTheNextRunEndsClean/";
    const struct {
        std::string row;
        const char* reason;
    } rows[] = {
        {chain + "a_colleague_s_trial_torn_in_the_parameter_file_s_first_block", kOtherUsers},
        {chain + "a_colleague_s_trial_torn_in_a_later_block_of_the_parameter_file", kOtherUsers},
        {chain + "a_colleague_s_set_up_torn_in_a_later_block_of_the_parameter_file", kOtherUsers},
        {chain + "a_colleague_s_set_up_torn_in_DDS_init_txt", kOtherUsers},
        {chain + "a_colleague_s_set_up_torn_in_a_journal_before_its_commit", kOtherUsers},
        {chain + "a_colleague_s_set_up_torn_in_its_commit_record", kOtherUsers},
        {power_cut + "a_colleague_s_set_up_in_place__120_land_classes", kOtherUsers},
        {power_cut + "a_colleague_s_trial_in_place__120_land_classes", kOtherUsers},
        {power_cut + "a_colleague_s_set_up_completed_by_the_next_run__120_land_classes", kOtherUsers},
        {power_cut + "a_colleague_s_set_up_in_place__the_working_folder_closed_to_new_files__120_land_classes",
         kOtherUsers},
        {power_cut + "a_colleague_s_trial_in_place__the_working_folder_closed_to_new_files__120_land_classes",
         kOtherUsers},
        {"CalibrationStorm.NoKillLeavesTheSetUpsFilesMixedOnceTheNextRunHasStarted", kOtherUsers},
        {"Replacement.ARunActsOnlyOnWhatItsOwnUserWroteAndOnTheVeryFilesTheRecordNames", kOtherUsers},
        {"Replacement.AJournalAndARecordAreTheirMakersAloneToWriteWhateverTheUmaskAndTheFoldersDefaultAcl",
         kOtherUsers},
        {"Replacement.AFileWhoseNameLeavesNoRoomForATemporaryNameStillHasItsJournal", kOtherUsers},
        {"Replacement.ARenamedFileTakesItsOwnerAndModeEvenWhereAKillCameJustAfterItsRename", kOtherUsers},
        {"Replacement.AFileKeepsItsOwnerGroupAndModeWhoeverRewritesIt", kOtherUsers},
        {"Replacement.AnotherUsersFileSharedThroughAnAclStaysItsOwnersWithItsAcl", kOtherUsers},
        {"Replacement.ARunTornAsItRewritesIsCompletedOrUndoneByTheNextRun", kOtherUsers},
        {"Replacement.EveryNewContentReachesTheDiskBeforeItIsCommittedOrRenamed", kOtherUsers},
        {"Replacement.AFileThatCannotBeDeletedStopsTheGroupBeforeAnyFileChanges", kOtherUsers},
        {"RecordHolder.AnotherUsersThingAtTheRecordsNameInASharedStickyFolderNeverStopsTheOwnersRunsForGood",
         kOtherUsers},
        {"RecordHolder.AnotherUsersWholeRecordInASharedStickyFolderStopsTheRunNamingWhoMayRemoveIt", kOtherUsers},
        {"RecordHolder.ARecordWhoseNameAFolderTakesAsItIsCommittedGoesToTheParameterFilesFolder", kOtherUsers},
        {"RecordNames.AnotherUsersRecordThatIsNotWholeGoesAlone", kOtherUsers},
        {"RecordNames.AnotherUsersWholeRecordStopsTheRunWhereTheEventFileCannotBeRead", kOtherUsers},
        {"HostileNames.AnotherUsersReadOnlyReportIsReplacedByTheSuperusersTrial", kOtherUsers},
        {"Replacement.FilesOnMountsThatRefuseTheRenameAreRewrittenInPlaceAllTogether", "mounts cannot be made here"},
        {"Replacement.AFullDiskLeavesFilesWrittenInPlaceTogetherAllOldOrAllNew", "mounts cannot be made here"},
        {"Replacement.AFullDiskAtTheRecordStopsTheGroupBeforeAnyFileChanges", "mounts cannot be made here"},
    };
    std::string filter = "--gtest_filter=";
    for (const auto& r : rows) filter += r.row + ":";
    TempDir work;
    testing_support::ProgramStart start;
    start.arguments = {filter};
    start.env = {"PATH=/usr/bin:/bin"};
    start.before = [&] { testing_support::become_ordinary_user(work.path()); };
    // The program as the running one is, wherever its folder is and whoever
    // may enter it.
    const auto r = testing_support::run_program_file("/proc/self/exe", work.path(), {}, start);
    // ctest takes a test whose output holds GoogleTest's mark of a skipped
    // test for a skipped one, even where it failed: the child's output is
    // shown with that mark written otherwise, and no assertion's text holds
    // it, so that a failure here is reported as one.
    const std::string mark = "[  SKIPPED ] ";
    const auto shown = [&](std::string text) {
        for (std::size_t at = 0; (at = text.find(mark, at)) != std::string::npos;)
            text.replace(at, mark.size(), "[ skipped ] ");
        return text;
    };
    EXPECT_EQ(r.status, 0) << shown(r.out) << shown(r.err);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        const std::string said = ": Skipped\n" + std::string(row.reason) + "\n" + mark + row.row + " (";
        EXPECT_NE(r.out.find(said), std::string::npos) << shown(said);
    }
    const std::string summary =
        "\n[  PASSED  ] 0 tests.\n" + mark + std::to_string(std::size(rows)) + " tests, listed below:\n";
    EXPECT_NE(r.out.find(summary), std::string::npos) << shown(r.out);
}

// A program run as the ordinary user from a build folder that only its owner
// may enter, as a clone in root's home (0700 on Debian) holds it: the run is
// the ordinary user's own, and its reports are that user's.
TEST(OrdinaryUser, RunsTheProgramWhereverTheBuildFolderLies) {
    namespace fs = std::filesystem;
    TempDir build;
    ASSERT_EQ(::chmod(build.path().c_str(), 0700), 0);
    const std::string program = build.file("connector_dds_veldarin");
    fs::copy_file(CONNECTOR_PROGRAM, program);
    TempDir project;
    fs::copy(EXAMPLE_DIR, project.path(), fs::copy_options::recursive);
    ::chmod(project.path().c_str(), 0755);
    testing_support::give_to_ordinary_user(project.path());
    testing_support::ProgramStart start;
    start.as = testing_support::kOrdinaryUser;
    const auto r = testing_support::run_program_file(program, project.file("dds"), {}, start);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("\n veldarin par file rewritten\n"), std::string::npos) << r.out;
    struct stat st {};
    ASSERT_EQ(::stat(project.file("dds/dds_vldr_info.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid() == 0 ? testing_support::kOrdinaryUser.uid : ::geteuid());
}
#endif
