#include "runtime/replacement.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/journal.h"
#include "runtime/list_io.h"
#include "runtime/platform/platform.h"
#include "runtime/stops.h"
#include "runtime/text.h"
#include "runtime/unit_internals.h"

namespace rt {

namespace {

using internal::replacement_step;

// ---------------------------------------------------------------------------
// A rewrite of a file that leaves it whole.  The records go to a temporary
// file in the file's folder, which only a close with Replace renames over
// the file, so the file holds either its old or its whole new content,
// whatever happens in between.  Where the rename cannot be had, the records
// go to a file in memory instead, written over the file in place at that
// close; so is the temporary file's content where a rename is refused that
// the open could not foresee.
class ReplacementUnit final : public Unit {
  public:
    // A report's content takes its place at every ending but Delete.
    ReplacementUnit(SystemFile fd, std::string name, platform::RewritePtr rewrite, bool report = false)
        : content_(internal::file_unit(fd, name, true, false)),
          fd_(fd),
          name_(std::move(name)),
          rewrite_(std::move(rewrite)),
          in_place_(platform::goes_in_place(*rewrite_)),
          report_(report) {}

    int read_record(std::string_view& rec) override { return content_->read_record(rec); }
    bool at_end() override { return content_->at_end(); }
    int write_record(std::string_view rec, bool advance) override {
        replacement_step(name_, ReplacementStep::Record);
        written_ = true;
        return remember(content_->write_record(rec, advance));
    }
    int rewind() override { return remember(content_->rewind()); }
    int flush() override { return remember(content_->flush()); }
    std::string_view file_name() const override { return name_; }

    // A close with Replace changes the file: records were written, or there
    // is no file yet.  A report always takes its place: one with no record
    // leaves the name empty.
    bool replaces_file() const { return report_ || written_ || !platform::file_existed(*rewrite_); }

    // The new content complete, on disk or in memory, ready to take the
    // file's place.  Records that did not reach it are lost: it never takes
    // the file's place, whoever took the status of the failed write.
    int make_ready() {
        remember(content_->flush());
        if (failure_ != 0 || ready_) return failure_;
        if (platform::sync_file(fd_) != 0) return remember(kErrWrite);
        ready_ = true;
        return 0;
    }

    // Ready, and where the content is to be written in place, with its
    // space reserved: nothing can then keep it from its place but a failure
    // of the system.
    int prepare() {
        if (!replaces_file()) return 0;
        if (const int s = make_ready(); s != 0) return s;
        return in_place_ ? reserve_in_place() : 0;
    }

    // What a commit record says of this rewrite; none where its content has
    // no journal on disk, or the file does not change.
    int entry(journal::Entry& e, bool& journaled) const {
        journaled = false;
        return replaces_file() ? journal::entry_of(*rewrite_, fd_, name_, e, journaled) : 0;
    }

    // A record names the rewrite: its journal stays until the record is
    // gone, whatever ends the run, so that the next run completes it.
    void committed() {
        platform::keep_journal(*rewrite_);
        committed_ = true;
    }

    // Once the record that named it is gone: its removal lasts too.
    int remove_journal() {
        if (committed_) return journal::remove_journal(*rewrite_);
        platform::remove_temporary_file(*rewrite_);
        return 0;
    }

    int end_connection(CloseStatus status) override {
        if (report_ && status == CloseStatus::Keep) status = CloseStatus::Replace;
        if (status != CloseStatus::Replace || !replaces_file()) return 0;  // the destructor discards
        if (!report_) return put_in_place();
        // A report that cannot take its place leaves the one that stood
        // there, with the report's warning lines, and the run goes on as
        // without it: a trial whose parameter file was rewritten never ends
        // as a failed one for its report.  A write that failed before was
        // told by its own statement.
        if (failure_ != 0) return failure_;
        if (const int s = put_in_place(); s != 0) {
            report_problems(number(), name_, s);
            platform::take_file_hindrance();  // told, and no later stop's cause
        }
        return 0;
    }

  private:
    // The new content takes the file's place: renamed over it, or written
    // over it in place.
    int put_in_place() {
        replacement_step(name_, ReplacementStep::PutInPlace);
        // A new file that no record names takes the file's owner and mode
        // before its content is synced, so that they last with it.
        if (!committed_ && !in_place_ && !ready_) {
            if (const int s = platform::take_final_attributes(*rewrite_); s != 0) return remember(s);
        }
        if (const int s = make_ready(); s != 0) return s;
        if (!in_place_) {
            if (const int s = platform::put_in_place(*rewrite_); s != 0) return s;
            if (!platform::goes_in_place(*rewrite_)) return 0;
            // A refusal the open could not foresee: the file now under the
            // name, which may be written, takes the new content in place.
            in_place_ = true;
        }
        // A group's record names it already.
        if (committed_) return write_in_place();
        // Written over in place: committed first, so that a kill or a power
        // cut in the middle of the write is completed by the next run.
        TerminationHeld held;
        if (const int s = reserve_in_place(); s != 0) return s;
        journal::Entry e;
        bool journaled = false, made = false;
        if (const int s = entry(e, journaled); s != 0) return s;
        if (journaled) {
            if (const int s = journal::commit({e}, made); s != 0) return s;
        }
        if (made) committed();
        if (const int s = write_in_place(); s != 0) return s;
        if (made) {
            if (const int s = journal::end_commit(); s != 0) return s;
        }
        return remove_journal();
    }

    // Notes the first failed write or flush; the status goes on as it is.
    int remember(int status) {
        if (failure_ == 0) failure_ = status;
        return status;
    }

    // Makes sure that the file can take the new content before any of its
    // bytes changes: the content's space is reserved where the file system
    // can (a full disk then fails here), and the file size limit is checked.
    int reserve_in_place() {
        if (reserved_) return 0;
        if (!platform::size_of(fd_, size_)) return kErrRead;
        if (const int s = platform::reserve_in_place(platform::file_of(*rewrite_), size_); s != 0) return s;
        reserved_ = true;
        return 0;
    }

    // The complete new content over the file, from its first byte.
    int write_in_place() {
        if (const int s = reserve_in_place(); s != 0) return s;
        return journal::write_over(*rewrite_, fd_, size_, name_);
    }

    std::unique_ptr<Unit> content_;  // the new content, on disk or in memory
    SystemFile fd_;                  // its file, which the rewrite closes
    std::string name_;               // as the program gave it
    platform::RewritePtr rewrite_;   // the file and its temporary file
    bool in_place_;
    const bool report_;
    bool written_ = false;
    bool ready_ = false;
    bool reserved_ = false;
    bool committed_ = false;
    int failure_ = 0;
    std::uint64_t size_ = 0;  // of the new content, once reserved
};

// ---------------------------------------------------------------------------
// Files that change together.

// A unit closed while files are held, and how it was closed.
struct HeldFile {
    std::unique_ptr<Unit> unit;
    CloseStatus status;
};

// Files whose endings wait to go in one step.
struct HeldGroup {
    // Replacements (complete, waiting to be put in place) and files to be
    // deleted, in the order they go.
    std::vector<HeldFile> held;
    bool holding = false;
    // From the first preparation of the step until its last file is done.
    std::optional<TerminationHeld> signals_held_for_group;
};

HeldGroup& group() {
    static HeldGroup g;
    return g;
}

ReplacementUnit* replacement_closed_with(Unit& u, CloseStatus status) {
    return status == CloseStatus::Replace ? dynamic_cast<ReplacementUnit*>(&u) : nullptr;
}

// The ending of every closed unit once replacements have been held: a
// replacement or a deletion closed while holding waits; a replacement
// closed while others wait goes first in their step.
int end_held_or_now(std::unique_ptr<Unit> u, CloseStatus status, int flush) {
    HeldGroup& g = group();
    ReplacementUnit* r = replacement_closed_with(*u, status);
    if (g.holding && (r || status == CloseStatus::Delete)) {
        const int e = r ? r->make_ready() : 0;
        if (flush == 0 && e == 0) g.held.push_back({std::move(u), status});
        return e;
    }
    if (r && !g.held.empty()) {
        if (const int e = r->make_ready(); e != 0) return e;
        g.held.insert(g.held.begin(), {std::move(u), status});
        put_held_replacements_in_place();
        return 0;
    }
    return u->end_connection(status);
}

// Forgets the held files, leaving each as it was; when the run's units close.
void drop_held_files() {
    HeldGroup& g = group();
    g.held.clear();
    g.holding = false;
    g.signals_held_for_group.reset();
}

}  // namespace

int open_replacement_status(int number, std::string_view path, OpenStatus status) {
    if (is_connected(number)) close_status(number, CloseStatus::Keep);
    platform::RewritePtr rewrite;
    SystemFile content = platform::kNoFile;
    const std::vector<std::string> record_folders = journal::record_folders();
    if (const int s = platform::open_rewrite(os_path(path), record_folders, status, internal::working_folder(), rewrite,
                                             content);
        s != 0)
        return s;
    internal::connect(number, std::make_unique<ReplacementUnit>(content, std::string(trim(path)), std::move(rewrite)));
    return 0;
}

void open_replacement(int number, std::string_view path, OpenStatus status) {
    internal::stop_on_open_failure(open_replacement_status(number, path, status), number, path);
}

void report_problems(int number, std::string_view path, int status) {
    const std::string unit = "Problems on unit " + std::to_string(number);
    const std::string file = "filename = " + std::string(trim(path));
    console_line({std::string_view(unit)});
    console_line({std::string_view(file)});
    console_line({"iostat code =", status});
}

namespace {

// What a run does with a report: puts a new file in place by rename (with
// a new file's mode, or keeping the permissions of the runner's own
// report), writes the file that stands there through, or leaves it as it
// is, refused with an error number (and, where the system tells the cause,
// why).
enum class ReportWay { Rename, RenameKeepingPermissions, WriteThrough, Refuse };
struct ReportDecision {
    ReportWay way;
    int error = 0;
    platform::FileHindrance why = platform::FileHindrance::None;
};

// The facts of a report's name as the rule reads them (x: either).
enum class Fact : char { No, Yes, Either };
struct ReportRow {
    Fact folder, file, another_users, owner_writes, folder_keeps, held, alone, folder_takes_new_files;
    ReportDecision decision;
};

using platform::FileHindrance;
constexpr Fact N = Fact::No, Y = Fact::Yes, x = Fact::Either;

// The rule of the reports, on both systems: every name's facts fit exactly
// one row, so that no order of rows decides.  A folder at the name is no
// report; a name that a sticky folder keeps from the runner, and the
// runner's own report made read-only, are left as they are.  One that
// another program holds cannot be replaced: written through where it is a
// regular file with no other name (and its holder shares its writing, or
// its open fails), else left.  Any other goes in place by rename where the
// folder takes a new file, keeping the runner's own report's permissions;
// where it takes none, a regular file with no other name is written
// through, and anything else is refused.
constexpr ReportDecision kThrough{ReportWay::WriteThrough}, kRename{ReportWay::Rename},
    kHeld{ReportWay::Refuse, kErrOpenFailure, FileHindrance::HeldByAnotherProgram},
    kNoNewFile{ReportWay::Refuse, kErrPermission};
constexpr ReportRow kReportRule[] = {
    // folder, file, another user's, owner writes, sticky folder keeps, held, alone, folder takes new files
    {Y, x, x, x, x, x, x, x, {ReportWay::Refuse, kErrOpenFailure}},
    {N, x, x, x, Y, x, x, x, {ReportWay::Refuse, kErrPermission}},
    {N, Y, N, N, N, x, x, x, {ReportWay::Refuse, kErrPermission, FileHindrance::ReadOnly}},
    // Held by another program.
    {N, Y, Y, x, N, Y, Y, x, kThrough},
    {N, Y, N, Y, N, Y, Y, x, kThrough},
    {N, N, x, x, N, Y, x, x, kHeld},
    {N, Y, Y, x, N, Y, N, x, kHeld},
    {N, Y, N, Y, N, Y, N, x, kHeld},
    // Held by none, in a folder that takes a new file.
    {N, Y, N, Y, N, N, x, Y, {ReportWay::RenameKeepingPermissions}},
    {N, N, x, x, N, N, x, Y, kRename},
    {N, Y, Y, x, N, N, x, Y, kRename},
    // Held by none, in a folder that takes no new file.
    {N, Y, Y, x, N, N, Y, N, kThrough},
    {N, Y, N, Y, N, N, Y, N, kThrough},
    {N, N, x, x, N, N, x, N, kNoNewFile},
    {N, Y, Y, x, N, N, N, N, kNoNewFile},
    {N, Y, N, Y, N, N, N, N, kNoNewFile},
};

bool fits(const ReportRow& row, const platform::ReportFacts& f, bool folder_takes_new_files) {
    const auto fact = [](Fact want, bool is) { return want == Fact::Either || (want == Fact::Yes) == is; };
    return fact(row.folder, f.holder == platform::NameHolder::Folder) &&
           fact(row.file, f.holder == platform::NameHolder::File) && fact(row.another_users, f.another_users) &&
           fact(row.owner_writes, f.owner_writes) && fact(row.folder_keeps, f.folder_keeps) &&
           fact(row.held, f.held) && fact(row.alone, f.alone) &&
           fact(row.folder_takes_new_files, folder_takes_new_files);
}

ReportDecision report_decision(const platform::ReportFacts& f, bool folder_takes_new_files) {
    for (const ReportRow& row : kReportRule)
        if (fits(row, f, folder_takes_new_files)) return row.decision;
    return {ReportWay::Refuse, kErrOpenFailure};  // not reached: every name has its row
}

// A report written through where it stands: the file ends with this run's
// lines at every ending but Delete, so a run that wrote none leaves it
// empty, as a new file put in place would be.
class ReportInPlaceUnit final : public Unit {
  public:
    ReportInPlaceUnit(SystemFile fd, std::string name)
        : content_(internal::file_unit(fd, name, true)), fd_(fd), name_(std::move(name)) {}
    int read_record(std::string_view& rec) override { return content_->read_record(rec); }
    bool at_end() override { return content_->at_end(); }
    int write_record(std::string_view rec, bool advance) override {
        written_ = true;
        return content_->write_record(rec, advance);
    }
    int rewind() override { return content_->rewind(); }
    int flush() override { return content_->flush(); }
    std::string_view file_name() const override { return name_; }
    int end_connection(CloseStatus status) override {
        if (status == CloseStatus::Delete) return Unit::end_connection(status);
        // Its first record cut the file there; with none, nothing did.
        if (!written_) {
            if (const int s = platform::set_length(fd_, 0); s != 0) {
                report_problems(number(), name_, s);
                platform::take_file_hindrance();
            }
        }
        return 0;
    }

  private:
    std::unique_ptr<Unit> content_;
    SystemFile fd_;
    std::string name_;
    bool written_ = false;
};

}  // namespace

int report_rows_covering(const platform::ReportFacts& facts, bool folder_takes_new_files) {
    return static_cast<int>(std::count_if(std::begin(kReportRule), std::end(kReportRule), [&](const ReportRow& row) {
        return fits(row, facts, folder_takes_new_files);
    }));
}

int open_report_status(int number, std::string_view path) {
    if (is_connected(number)) close_status(number, CloseStatus::Keep);
    const std::string p = os_path(path), name(trim(path));
    platform::ReportFacts facts;
    if (const int s = platform::report_facts(p, facts); s != 0) return s;
    ReportDecision d = report_decision(facts, true);
    platform::RewritePtr rewrite;
    SystemFile content = platform::kNoFile;
    if (d.way == ReportWay::Rename || d.way == ReportWay::RenameKeepingPermissions) {
        bool folder_refuses = false;
        const platform::ReportFacts* keep = d.way == ReportWay::RenameKeepingPermissions ? &facts : nullptr;
        const int s = platform::make_report(p, internal::working_folder(), keep, rewrite, content, folder_refuses);
        if (s == 0) {
            internal::connect(number, std::make_unique<ReplacementUnit>(content, name, std::move(rewrite), true));
            return 0;
        }
        if (!folder_refuses) return s;
        d = report_decision(facts, false);
    }
    if (d.way == ReportWay::WriteThrough) {
        if (const int s = platform::open_report_in_place(p, facts, content); s != 0) return s;
        internal::connect(number, std::make_unique<ReportInPlaceUnit>(content, name));
        return 0;
    }
    if (d.why != platform::FileHindrance::None) platform::note_file_hindrance(d.why);
    return d.error;
}

void hold_replacements(bool on) {
    internal::take_over_connection_endings(end_held_or_now, drop_held_files);
    group().holding = on;
}

void put_held_replacements_in_place() {
    HeldGroup& g = group();
    std::vector<HeldFile> held = std::move(g.held);
    g.held.clear();
    if (held.empty()) return;
    if (!g.signals_held_for_group) g.signals_held_for_group.emplace();
    for (HeldFile& f : held) {
        int s = 0;
        if (ReplacementUnit* r = replacement_closed_with(*f.unit, f.status))
            s = r->prepare();
        else if (f.status == CloseStatus::Delete)
            s = platform::may_delete(os_path(f.unit->file_name()));
        if (s != 0) run_time_error_stop(s, *f.unit);
    }
    // The commit: a record names every file of the step, so that a run
    // interrupted from here on is completed by the next one.
    std::vector<journal::Entry> entries;
    for (HeldFile& f : held) {
        if (ReplacementUnit* r = replacement_closed_with(*f.unit, f.status)) {
            journal::Entry e;
            bool journaled = false;
            if (const int s = r->entry(e, journaled); s != 0) run_time_error_stop(s, *f.unit);
            if (journaled) entries.push_back(std::move(e));
        } else if (f.status == CloseStatus::Delete) {
            journal::Entry e{};
            e.kind = journal::Entry::Kind::Delete;
            e.file = f.unit->file_name();
            entries.push_back(std::move(e));
        }
    }
    bool made = false;
    if (const int s = entries.empty() ? 0 : journal::commit(entries, made); s != 0)
        internal::stop_on_open_failure(s, held.front().unit->number(), journal::kRecordName);
    if (made)
        for (HeldFile& f : held)
            if (ReplacementUnit* r = replacement_closed_with(*f.unit, f.status)) r->committed();
    for (HeldFile& f : held)
        if (const int s = f.unit->end_connection(f.status); s != 0) run_time_error_stop(s, *f.unit);
    if (made) {
        if (const int s = journal::end_commit(); s != 0)
            internal::stop_on_open_failure(s, held.front().unit->number(), journal::kRecordName);
    }
    for (HeldFile& f : held) {
        ReplacementUnit* r = replacement_closed_with(*f.unit, f.status);
        if (const int s = r ? r->remove_journal() : 0; s != 0) run_time_error_stop(s, *f.unit);
    }
    g.signals_held_for_group.reset();
}

}  // namespace rt
