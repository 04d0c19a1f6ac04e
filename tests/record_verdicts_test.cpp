// What a run does with what stands at a commit record's name, read from the
// table of verdicts alone, without a file system: every case has one
// verdict, and each verdict one status and one line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/journal.h"
#include "runtime/units.h"

using rt::journal::MadeIn;
using rt::journal::Names;
using rt::journal::RecordCase;
using rt::journal::Standing;
using rt::journal::StandsIn;
using rt::journal::Verdict;
using rt::journal::Whose;

namespace {

// The verdict as the rules for a record's name put it, one rule at a time:
// another user's record that claims to be whole (of any format) is never
// removed nor completed, and stops the run where it names the project's
// files or the run needs its name; the runner's own record (whole, or of
// another build) that a run in another working folder made, in the
// parameter file's folder, is that run's; the runner's own record of
// another build stops the run; the rest is the runner's own to complete or
// to remove alone, and a name the run needs for its own record takes it.
Verdict rule_of(const RecordCase& c) {
    const bool claims_whole = c.standing == Standing::Whole || c.standing == Standing::OtherBuild;
    if (claims_whole && c.whose == Whose::Another) {
        if (c.names == Names::Unread) return Verdict::StopUnread;
        return c.names == Names::Project || c.needed ? Verdict::StopAnothers : Verdict::LeaveAnothers;
    }
    const bool its_runs = claims_whole && c.whose == Whose::Own && c.made == MadeIn::Elsewhere &&
                          c.stands == StandsIn::ParameterFolder;
    if (its_runs) return c.needed ? Verdict::StopForItsRun : Verdict::LeaveForItsRun;
    if (c.standing == Standing::OtherBuild && c.whose == Whose::Own) return Verdict::StopOtherBuild;
    if (c.needed) return Verdict::Replace;
    switch (c.standing) {
    case Standing::Nothing: return Verdict::Nothing;
    case Standing::Folder: return Verdict::LeaveFolder;
    case Standing::NotWhole: return c.whose == Whose::Own ? Verdict::NotCommitted : Verdict::RemoveAlone;
    case Standing::Whole:
        if (c.whose == Whose::OthersWrite) return Verdict::RemoveAlone;
        if (c.names == Names::Unread) return Verdict::StopUnread;
        return c.names == Names::Project ? Verdict::Complete : Verdict::RemoveAlone;
    default: return Verdict::RemoveAlone;  // not a file, unreadable, another build's that others may write
    }
}

std::vector<RecordCase> every_case() {
    std::vector<RecordCase> cases;
    for (const Standing s : {Standing::Nothing, Standing::NotAFile, Standing::Folder, Standing::Unreadable,
                             Standing::NotWhole, Standing::Whole, Standing::OtherBuild})
        for (const Whose w : {Whose::Own, Whose::Another, Whose::OthersWrite})
            for (const MadeIn m : {MadeIn::Here, MadeIn::Elsewhere})
                for (const StandsIn f : {StandsIn::WorkingFolder, StandsIn::ParameterFolder})
                    for (const Names n : {Names::Project, Names::Other, Names::Unread})
                        for (const bool needed : {false, true}) cases.push_back({s, w, m, f, n, needed});
    return cases;
}

std::string described(const RecordCase& c) {
    return "standing " + std::to_string(static_cast<int>(c.standing)) + ", whose " +
           std::to_string(static_cast<int>(c.whose)) + ", made " + std::to_string(static_cast<int>(c.made)) +
           ", stands " + std::to_string(static_cast<int>(c.stands)) + ", names " +
           std::to_string(static_cast<int>(c.names)) + (c.needed ? ", needed" : ", not needed");
}

}  // namespace

TEST(RecordVerdicts, EveryCaseHasOneRowAndTheVerdictTheRulesGive) {
    for (const RecordCase& c : every_case()) {
        SCOPED_TRACE(described(c));
        EXPECT_EQ(rt::journal::rows_covering(c), 1);
        EXPECT_EQ(rt::journal::verdict_of(c), rule_of(c));
    }
}

TEST(RecordVerdicts, EachVerdictHasItsStatusAndItsLine) {
    // The lines as a run shows them, with the fields a run fills in: a
    // record in the parameter file's folder, another user's, another
    // working folder's path.
    const std::vector<std::pair<std::string_view, std::string>> fields{
        {"record", "..\\basin\\.dds_vldr_commit"},
        {"name", "..\\basin\\.dds_vldr_commit"},
        {"why", "is not a whole commit record"},
        {"files", "DDS_init.txt, pre_emption_value.txt (deleted)"},
        {"user", "ann"},
        {"made", ", made by a run in /home/ann/dds"},
        {"where", "/home/ann/dds"},
        {"run", "there"},
        {"cut", "there"},
        {"format", "veldarin commit 3"},
        {"remover", "let user ann (its owner), user root (the folder's owner) or an administrator "},
        {"left", ": move it away to let a record stand there"},
        {"unread", "The event file's line \":parfilename\" names no file after its keyword.\n"},
        {"file", "../event/event.evt"},
    };
    const struct {
        Verdict verdict;
        int status;
        std::string line;
    } rows[] = {
        {Verdict::Nothing, 0, ""},
        {Verdict::Replace, 0, ""},
        {Verdict::Complete, 0, " An interrupted run's rewrite is completed: DDS_init.txt, pre_emption_value.txt (deleted)"},
        {Verdict::NotCommitted, 0, " An interrupted run's rewrite was not committed; its files are as they were"},
        {Verdict::RemoveAlone, 0,
         " The commit record ..\\basin\\.dds_vldr_commit is not applied, as \"..\\basin\\.dds_vldr_commit\" is not a "
         "whole commit record; it alone is removed, the files are left as they are"},
        {Verdict::LeaveFolder, 0,
         " The commit record ..\\basin\\.dds_vldr_commit is not applied, as \"..\\basin\\.dds_vldr_commit\" is a "
         "folder, not a file; it is left as it stands: move it away to let a record stand there"},
        {Verdict::LeaveForItsRun, 0,
         " The commit record ..\\basin\\.dds_vldr_commit names a rewrite that a run in /home/ann/dds made; it is left "
         "for that run to complete"},
        {Verdict::LeaveAnothers, 0,
         " The commit record ..\\basin\\.dds_vldr_commit is user ann's, made by a run in /home/ann/dds, not this run's "
         "to complete; it is left as it stands"},
        {Verdict::StopOtherBuild, rt::kErrOpenFailure,
         "..\\basin\\.dds_vldr_commit is a commit record of another build (\"veldarin commit 3\"), which this one "
         "cannot complete: run that build once here, which completes it, or remove ..\\basin\\.dds_vldr_commit to "
         "keep the files as they stand."},
        {Verdict::StopUnread, rt::kErrOpenFailure,
         "The event file's line \":parfilename\" names no file after its keyword.\nThe rewrite that "
         "..\\basin\\.dds_vldr_commit names is not completed, as ../event/event.evt, which names the project's "
         "files, cannot be read: mend that and run again, which completes it."},
        {Verdict::StopAnothers, rt::kErrPermission,
         "The rewrite that ..\\basin\\.dds_vldr_commit names is user ann's, made by a run in /home/ann/dds: ann's "
         "next run there completes it (where no run of ann's was cut short there, let user ann (its owner), user "
         "root (the folder's owner) or an administrator remove ..\\basin\\.dds_vldr_commit)."},
        {Verdict::StopForItsRun, rt::kErrOpenFailure,
         "..\\basin\\.dds_vldr_commit names a rewrite that a run in /home/ann/dds made: run there once, which "
         "completes it, and run again here."},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        const rt::journal::VerdictText t = rt::journal::text_of(r.verdict);
        EXPECT_EQ(t.status, r.status);
        EXPECT_EQ(rt::journal::filled(t.line, fields), r.line);
    }
    // A record of another build that a run in another working folder made,
    // of a format that names no path: the lines say which build.
    const std::vector<std::pair<std::string_view, std::string>> another_build{
        {"record", "..\\..\\basin\\.dds_vldr_commit"},
        {"build", " of another build (\"veldarin commit 3\")"},
        {"where", "another working folder"},
    };
    EXPECT_EQ(rt::journal::filled(rt::journal::text_of(Verdict::LeaveForItsRun).line, another_build),
              " The commit record ..\\..\\basin\\.dds_vldr_commit names a rewrite that a run of another build "
              "(\"veldarin commit 3\") in another working folder made; it is left for that run to complete");
    EXPECT_EQ(rt::journal::filled(rt::journal::text_of(Verdict::StopForItsRun).line, another_build),
              "..\\..\\basin\\.dds_vldr_commit names a rewrite that a run of another build (\"veldarin commit 3\") "
              "in another working folder made: run there once, which completes it, and run again here.");
}
