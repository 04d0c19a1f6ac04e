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
// another user's record (of any format, readable or not: a file its runner
// may not read is another user's) is never removed nor completed, and
// stops the run where it names the project's files or may name them, or
// where the run needs its name; where the project's files cannot be named,
// the stop is on the file that names them.  The runner's own record (whole,
// or of another build) that a run in another working folder made, in the
// parameter file's folder, is that run's; its own record of another build
// otherwise stops the run; one not whole was never committed; its whole
// record that arrived where the run needs the name is another run's.  The rest is no record this run applies: removed
// alone where the run may remove it (a folder left, or passed for the next
// folder where the run needs the name), else left, or passed, naming who
// may remove it.  Where nothing stands, the run's record goes in place.
Verdict rule_of(const RecordCase& c) {
    const bool claims_whole = c.standing == Standing::Whole || c.standing == Standing::OtherBuild;
    if (c.standing == Standing::Unreadable || (claims_whole && c.whose == Whose::Another)) {
        if (c.names == Names::Unread) return Verdict::StopUnreadAnothers;
        if (c.names == Names::Project || c.names == Names::Unknown || c.needed) return Verdict::StopAnothers;
        return Verdict::LeaveAnothers;
    }
    if (c.standing == Standing::Nothing) return c.needed ? Verdict::PutInPlace : Verdict::Nothing;
    if (c.whose == Whose::Own) {
        const bool its_runs = c.made == MadeIn::Elsewhere && c.stands == StandsIn::ParameterFolder;
        if (c.standing == Standing::OtherBuild && its_runs)
            return c.needed ? Verdict::StopForItsRun : Verdict::LeaveForItsRun;
        if (c.standing == Standing::OtherBuild) return Verdict::StopOtherBuild;
        if (c.standing == Standing::NotWhole || (c.standing == Standing::Whole && c.names == Names::Unknown))
            return Verdict::NotCommitted;
        if (c.standing == Standing::Whole) {
            if (its_runs) return c.needed ? Verdict::StopForItsRun : Verdict::LeaveForItsRun;
            if (c.names == Names::Unread) return Verdict::StopUnread;
            if (c.names == Names::Project) return c.needed ? Verdict::StopForItsRun : Verdict::Complete;
        }
    }
    if (c.standing == Standing::Folder && c.removable) return c.needed ? Verdict::TakenMovable : Verdict::LeaveFolder;
    if (c.removable) return Verdict::RemoveAlone;
    return c.needed ? Verdict::TakenFixed : Verdict::LeaveUnremovable;
}

std::vector<RecordCase> every_case() {
    std::vector<RecordCase> cases;
    for (const Standing s : {Standing::Nothing, Standing::NotAFile, Standing::Folder, Standing::Unreadable,
                             Standing::NotWhole, Standing::Whole, Standing::OtherBuild})
        for (const Whose w : {Whose::Own, Whose::Another, Whose::OthersWrite})
            for (const MadeIn m : {MadeIn::Here, MadeIn::Elsewhere})
                for (const StandsIn f : {StandsIn::WorkingFolder, StandsIn::ParameterFolder})
                    for (const Names n : {Names::Project, Names::Other, Names::Unread, Names::Unknown})
                        for (const bool needed : {false, true})
                            for (const bool removable : {false, true})
                                cases.push_back({s, w, m, f, n, needed, removable});
    return cases;
}

std::string described(const RecordCase& c) {
    return "standing " + std::to_string(static_cast<int>(c.standing)) + ", whose " +
           std::to_string(static_cast<int>(c.whose)) + ", made " + std::to_string(static_cast<int>(c.made)) +
           ", stands " + std::to_string(static_cast<int>(c.stands)) + ", names " +
           std::to_string(static_cast<int>(c.names)) + (c.needed ? ", needed" : ", not needed") +
           (c.removable ? ", removable" : ", not removable");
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
        {"who", "user ann (its owner), user root (the folder's owner) or an administrator"},
        {"folder", "its folder"},
        {"holder", "a folder"},
        {"unread", "The event file's line \":parfilename\" names no file after its keyword.\n"},
        {"file", "../event/event.evt"},
    };
    const struct {
        Verdict verdict;
        int status;
        std::string line;
    } rows[] = {
        {Verdict::Nothing, 0, ""},
        {Verdict::PutInPlace, 0, ""},
        {Verdict::Complete, 0, " An interrupted run's rewrite is completed: DDS_init.txt, pre_emption_value.txt (deleted)"},
        {Verdict::NotCommitted, 0, " An interrupted run's rewrite was not committed; its files are as they were"},
        {Verdict::RemoveAlone, 0,
         " The commit record ..\\basin\\.dds_vldr_commit is not applied, as \"..\\basin\\.dds_vldr_commit\" is not a "
         "whole commit record; it alone is removed, the files are left as they are"},
        {Verdict::LeaveUnremovable, 0,
         " The commit record ..\\basin\\.dds_vldr_commit is not applied, as \"..\\basin\\.dds_vldr_commit\" is not a "
         "whole commit record; it is left as it stands, as only user ann (its owner), user root (the folder's owner) "
         "or an administrator may remove it"},
        {Verdict::LeaveFolder, 0,
         " The commit record ..\\basin\\.dds_vldr_commit is not applied, as \"..\\basin\\.dds_vldr_commit\" is a "
         "folder, not a file; it is left as it stands: move it away to let a record stand there"},
        {Verdict::LeaveForItsRun, 0,
         " The commit record ..\\basin\\.dds_vldr_commit names a rewrite that a run in /home/ann/dds made; it is left "
         "for that run to complete"},
        {Verdict::LeaveAnothers, 0,
         " The commit record ..\\basin\\.dds_vldr_commit is user ann's, made by a run in /home/ann/dds, not this run's "
         "to complete; it is left as it stands"},
        {Verdict::TakenMovable, rt::kErrOpenFailure,
         "..\\basin\\.dds_vldr_commit in its folder is a folder, not a commit record: move it away and run again."},
        {Verdict::TakenFixed, rt::kErrPermission,
         "..\\basin\\.dds_vldr_commit in its folder is a folder, not a commit record, and only user ann (its owner), "
         "user root (the folder's owner) or an administrator may remove it: let one of them move it away and run "
         "again."},
        {Verdict::StopOtherBuild, rt::kErrOpenFailure,
         "..\\basin\\.dds_vldr_commit is a commit record of another build (\"veldarin commit 3\"), which this one "
         "cannot complete: run that build once here, which completes it, or remove ..\\basin\\.dds_vldr_commit to "
         "keep the files as they stand."},
        {Verdict::StopUnread, rt::kErrOpenFailure,
         "The event file's line \":parfilename\" names no file after its keyword.\nThe rewrite that "
         "..\\basin\\.dds_vldr_commit names is not completed, as ../event/event.evt, which names the project's "
         "files, cannot be read: mend that and run again, which completes it."},
        {Verdict::StopUnreadAnothers, rt::kErrOpenFailure,
         "The event file's line \":parfilename\" names no file after its keyword.\nThe rewrite that "
         "..\\basin\\.dds_vldr_commit names is user ann's, made by a run in /home/ann/dds, which ann's next run there "
         "completes (where no run of ann's was cut short there, let user ann (its owner), user root (the folder's "
         "owner) or an administrator remove ..\\basin\\.dds_vldr_commit); ../event/event.evt, which names the "
         "project's files, cannot be read: mend that and run again."},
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
