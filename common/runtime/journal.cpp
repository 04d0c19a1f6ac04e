#include "runtime/journal.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

#include "runtime/list_io.h"
#include "runtime/stops.h"
#include "runtime/unit_internals.h"

namespace rt {

namespace {
ReplacementHook g_replacement_hook = nullptr;
}  // namespace

void set_replacement_hook(ReplacementHook hook) { g_replacement_hook = hook; }

void internal::replacement_step(std::string_view name, ReplacementStep step) {
    if (g_replacement_hook) g_replacement_hook(name, step);
}

}  // namespace rt

namespace rt::journal {

namespace {

using platform::JournalPlace;

constexpr std::string_view kHeader = "veldarin commit 1";
constexpr std::size_t kBlock = std::size_t{1} << 16;
// The unit number that a failure of the journal's own files is reported on.
constexpr int kJournalUnit = 99;

// 64-bit FNV-1a, carried over blocks.
constexpr std::uint64_t kFnvBasis = 14695981039346656037ULL;
std::uint64_t fnv1a(std::uint64_t h, std::string_view bytes) {
    for (const unsigned char c : bytes) h = (h ^ c) * 1099511628211ULL;
    return h;
}

std::string hex(std::uint64_t v) {
    char b[17];
    auto [end, ec] = std::to_chars(b, b + sizeof b, v, 16);
    (void)ec;
    return std::string(b, end);
}

const char* kind_word(Entry::Kind k) {
    switch (k) {
    case Entry::Kind::Rename: return "rename";
    case Entry::Kind::WriteOver: return "write over";
    case Entry::Kind::Delete: return "delete";
    }
    return "";
}

const char* place_word(JournalPlace p) { return p == JournalPlace::WorkFolder ? "working folder" : "beside"; }

// The record's text: one item a line, and last the checksum of the lines
// before it, so that a record cut short is never taken for a whole one.
std::string record_text(const std::vector<Entry>& entries) {
    std::string t(kHeader);
    t += '\n';
    for (const Entry& e : entries) {
        t.append(kind_word(e.kind)).append("\n").append(e.file).append("\n");
        if (e.kind == Entry::Kind::Delete) continue;
        t.append(place_word(e.place)).append("\n").append(e.journal).append("\n");
        t.append(std::to_string(e.size)).append("\n").append(hex(e.sum)).append("\n");
    }
    const std::string sum = hex(fnv1a(kFnvBasis, t));
    return t + "end " + sum + "\n";
}

// Why a record is not applied: a name in it, and what is wrong with it.
struct Refusal {
    std::string name;
    std::string why;
};

// A record's text read: whole (its checksum line matches) or not, and, where
// whole, its entries or why they are refused.
struct Parsed {
    bool whole = false;
    std::vector<Entry> entries;
    std::optional<Refusal> refusal;
};

Parsed parsed(std::string_view text) {
    Parsed p;
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t nl = text.find('\n', at);
        if (nl == std::string_view::npos) return p;  // cut short
        lines.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    if (lines.size() < 2 || lines.front() != kHeader) return p;
    const std::string_view last = lines.back();
    const std::size_t body = text.size() - last.size() - 1;
    if (last != "end " + hex(fnv1a(kFnvBasis, text.substr(0, body)))) return p;
    p.whole = true;
    // A number that does not fit is not a whole number either.
    const auto number = [](std::string_view s, int base, std::uint64_t& v) {
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
        return !s.empty() && ec == std::errc{} && end == s.data() + s.size();
    };
    const auto refuse = [&](std::string_view name, std::string why) {
        p.refusal = Refusal{std::string(name), std::move(why)};
        return p;
    };
    for (std::size_t i = 1; i + 1 < lines.size();) {
        Entry e{Entry::Kind::Delete, {}, JournalPlace::None, {}, 0, 0};
        if (lines[i] == kind_word(Entry::Kind::Rename)) e.kind = Entry::Kind::Rename;
        else if (lines[i] == kind_word(Entry::Kind::WriteOver)) e.kind = Entry::Kind::WriteOver;
        else if (lines[i] != kind_word(Entry::Kind::Delete)) return refuse(lines[i], "is not a step of a rewrite");
        const std::size_t items = e.kind == Entry::Kind::Delete ? 2 : 6;
        if (i + items > lines.size() - 1) return refuse(lines[i], "is cut short");
        e.file = lines[i + 1];
        if (items == 6) {
            if (lines[i + 2] == place_word(JournalPlace::WorkFolder)) e.place = JournalPlace::WorkFolder;
            else if (lines[i + 2] == place_word(JournalPlace::Beside)) e.place = JournalPlace::Beside;
            else return refuse(lines[i + 2], "is not a place of a journal");
            e.journal = lines[i + 3];
            if (!number(lines[i + 4], 10, e.size)) return refuse(lines[i + 4], "is not a whole number");
            if (!number(lines[i + 5], 16, e.sum)) return refuse(lines[i + 5], "is not a whole number");
        }
        p.entries.push_back(std::move(e));
        i += items;
    }
    return p;
}

// Why a record's entries are not applied, where they name anything but
// the project's own files, each once, with a journal where one can stand.
std::optional<Refusal> refusal_of(const std::vector<Entry>& entries, const ProjectFiles& project) {
    const auto listed = [](const std::vector<std::string>& names, const std::string& name) {
        // A name that ends in a folder's separator names no file.
        return !name.empty() && name.back() != '/' && name.back() != '\\' &&
               std::find(names.begin(), names.end(), name) != names.end();
    };
    std::vector<std::string> seen;
    for (const Entry& e : entries) {
        const bool deletion = e.kind == Entry::Kind::Delete;
        if (!listed(deletion ? project.deleted : project.rewritten, e.file))
            return Refusal{e.file, "is not a file of this project"};
        if (std::find(seen.begin(), seen.end(), e.file) != seen.end()) return Refusal{e.file, "is named twice"};
        seen.push_back(e.file);
        // A renamed file's journal stands beside it, as a rename needs.
        if (e.kind == Entry::Kind::Rename && e.place != JournalPlace::Beside)
            return Refusal{e.journal, "is not a journal of " + e.file};
    }
    return std::nullopt;
}

std::string work_folder() { return os_path("."); }

// Whether `content` holds what the entry `e` says: its size first, then,
// of the same size, its checksum.
int measured_whole(SystemFile content, const Entry& e, bool& whole) {
    std::uint64_t size = 0, sum = 0;
    whole = false;
    if (!platform::size_of(content, size)) return kErrRead;
    if (size != e.size) return 0;
    if (const int m = measure(content, size, sum); m != 0) return m;
    whole = size == e.size && sum == e.sum;
    return 0;
}

// A rewrite that the record names, taken up again.
struct Resumed {
    const Entry* entry;
    platform::RewritePtr rewrite;  // none where a renamed file is in place already
    SystemFile content = platform::kNoFile;
};

// Takes up the rewrite of `e` and tells whether its new content stands
// whole: in its journal, or, renamed already, in the file itself.
int resume(const Entry& e, Resumed& r, bool& whole) {
    r.entry = &e;
    const int s = platform::resume_rewrite(os_path(e.file), work_folder(), e.place, e.journal,
                                           e.kind == Entry::Kind::WriteOver, r.rewrite, r.content);
    whole = false;
    if (s == 0) return measured_whole(r.content, e, whole);
    if (s == kErrNotFound && e.kind == Entry::Kind::Rename) {
        // Renamed already, where the file holds the journal's content.
        SystemFile file = platform::kNoFile;
        bool writable = false;
        if (platform::open_unit_file(os_path(e.file), OpenStatus::Old, OpenFor::Reading, file, writable) != 0) return 0;
        const int m = measured_whole(file, e, whole);
        platform::close_file(file);
        return m;
    }
    return s == kErrNotFound ? 0 : s;
}

// The names of the files of a record, as the program names them, for the
// console line.
std::string names_of(const std::vector<Entry>& entries, bool completed) {
    std::string names;
    for (const Entry& e : entries) {
        if (!names.empty()) names += ", ";
        names += e.file;
        if (completed && e.kind == Entry::Kind::Delete) names += " (deleted)";
    }
    return names;
}

// Stops the run on the failure `s` met on `file` with a line that says what
// to do.
[[noreturn]] void stop_on(int s, std::string_view file, std::string_view advice) {
    internal::stop_on_open_failure(s, kJournalUnit, file, advice);
    throw ProgramStop{s};  // not reached: s is never 0 here
}

// What stands at the record's name, where it is not a record.
const char* holder_word(platform::NameHolder h) {
    switch (h) {
    case platform::NameHolder::Folder: return "a folder";
    case platform::NameHolder::Fifo: return "a FIFO";
    case platform::NameHolder::Device: return "a device";
    default: return "neither a file nor a link";
    }
}

// Something else than a file or a link stands at the record's name: the
// run stops before any file changes.
[[noreturn]] void stop_on_name_taken(platform::NameHolder h) {
    stop_on(kErrOpenFailure, kRecordName,
            std::string(kRecordName) + " in the working folder is " + holder_word(h) +
                ", not a commit record: move it away and run again.");
}

// What a stop while a record is completed says to do.
std::string completion_advice(const platform::FileOwner& record_owner) {
    if (!record_owner.another)
        return std::string("The rewrite that ") + kRecordName +
               " names is not completed: mend the cause and run again, which completes it.";
    const std::string user = platform::user_name(record_owner.user);
    return std::string("The rewrite that ") + kRecordName + " (user " + user +
           "'s) names is not completed: mend the cause and run again, or let " + user + " run it, which completes it.";
}

// The record goes alone, its files left as they are, with one line that
// says why.
void refuse(const Refusal& r, const platform::FileOwner& record_owner) {
    if (const int s = platform::delete_name(os_path(kRecordName)); s != 0) {
        const std::string user = record_owner.another ? platform::user_name(record_owner.user) : "";
        stop_on(s, kRecordName,
                std::string(kRecordName) + (user.empty() ? "" : " belongs to user " + user + " and") +
                    " is not applied, as \"" + r.name + "\" " + r.why + ": " +
                    (user.empty() ? "remove it" : "let " + user + ", or the folder's owner, remove it") +
                    " and run again.");
    }
    console_out().write_record(std::string(" The commit record ") + kRecordName + " is not applied, as \"" + r.name +
                               "\" " + r.why + "; it alone is removed, the files are left as they are");
}

// The record's text, read from the regular file at its name without
// following a link or waiting on a FIFO; at most kMostRecord bytes, as no
// whole record is longer.
constexpr std::uint64_t kMostRecord = std::uint64_t{1} << 16;
std::string record_text_read(platform::FileOwner& owner) {
    const std::string record = os_path(kRecordName);
    SystemFile fd = platform::kNoFile;
    if (const int s = platform::open_untrusted(record, fd, owner); s == kErrOpenFailure)
        stop_on_name_taken(platform::what_stands_at(record));
    else if (s != 0)
        stop_on(s, kRecordName, completion_advice(owner));
    std::uint64_t size = 0;
    int s = platform::size_of(fd, size) ? 0 : kErrRead;
    std::string text(static_cast<std::size_t>(std::min(size, kMostRecord + 1)), '\0');
    std::size_t at = 0;
    while (s == 0 && at < text.size()) {
        std::size_t n = 0;
        s = platform::read_at(fd, text.data() + at, text.size() - at, at, n);
        if (n == 0) break;
        at += n;
    }
    platform::close_file(fd);
    if (s != 0) stop_on(s, kRecordName, completion_advice(owner));
    text.resize(at);
    return text;
}

// Why the record is not applied where its own owner or a journal's is
// another user: that user may not change a file it names itself.
std::optional<Refusal> owners_refusal(const std::vector<Entry>& entries, std::vector<platform::FileOwner> owners) {
    std::erase_if(owners, [](const platform::FileOwner& o) { return !o.another; });
    for (const platform::FileOwner& o : owners) {
        std::vector<platform::FileOwner> of_user;
        for (const platform::FileOwner& p : owners)
            if (p.user == o.user) of_user.push_back(p);
        for (const Entry& e : entries)
            if (!platform::may_change_as(of_user, os_path(e.file), e.kind == Entry::Kind::Delete))
                return Refusal{e.file, "is a file that user " + platform::user_name(o.user) + " may not change"};
    }
    return std::nullopt;
}

}  // namespace

int measure(SystemFile content, std::uint64_t& size, std::uint64_t& sum) {
    std::string block(kBlock, '\0');
    std::uint64_t h = kFnvBasis, at = 0;
    for (;;) {
        std::size_t n = 0;
        if (const int s = platform::read_at(content, block.data(), block.size(), at, n); s != 0) return s;
        if (n == 0) break;
        h = fnv1a(h, std::string_view(block.data(), n));
        at += n;
    }
    size = at;
    sum = h;
    return 0;
}

int entry_of(const platform::Rewrite& r, SystemFile content, const std::string& file, Entry& entry, bool& journaled) {
    journaled = platform::journal_place(r) != JournalPlace::None;
    if (!journaled) return 0;
    entry.kind = platform::goes_in_place(r) ? Entry::Kind::WriteOver : Entry::Kind::Rename;
    entry.file = file;
    entry.place = platform::journal_place(r);
    entry.journal = platform::journal_name(r);
    if (const int s = measure(content, entry.size, entry.sum); s != 0) return s;
    // The journal's name lasts before a record names it.
    return platform::sync_journal_folder(r);
}

int commit(const std::vector<Entry>& entries, bool& made) {
    made = false;
    const std::string name = os_path(kRecordName);
    // The record's name is never followed: a link there is replaced by the
    // rename, something else stops the run before any file changes.
    if (const platform::NameHolder h = platform::what_stands_at(name);
        h != platform::NameHolder::Nothing && h != platform::NameHolder::File && h != platform::NameHolder::Link)
        stop_on_name_taken(h);
    platform::RewritePtr record;
    SystemFile fd = platform::kNoFile;
    // Only where the working folder takes no new file do the files change
    // without a record.
    if (const int s = platform::open_name_rewrite(name, record, fd); s != 0) return s == kErrPermission ? 0 : s;
    const std::string text = record_text(entries);
    if (const int s = platform::write_all(fd, text.data(), text.size()); s != 0) return s;
    if (platform::sync_file(fd) != 0) return kErrWrite;
    internal::replacement_step(kRecordName, ReplacementStep::Commit);
    if (const int s = platform::put_in_place(*record); s != 0) return s;
    made = true;
    return 0;
}

int end_commit() {
    internal::replacement_step(kRecordName, ReplacementStep::EndCommit);
    return platform::delete_file(os_path(kRecordName));
}

int remove_journal(platform::Rewrite& r) {
    if (platform::journal_place(r) == JournalPlace::None) return 0;  // renamed into place
    platform::remove_temporary_file(r);
    return platform::sync_journal_folder(r);
}

void remove_leftover_journals(const std::vector<std::string>& files) {
    for (const std::string& file : files) platform::remove_leftover_journals(os_path(file), work_folder());
}

int write_over(platform::Rewrite& r, SystemFile content, std::uint64_t size, std::string_view name) {
    TerminationHeld held;
    const SystemFile out = platform::file_of(r);
    if (const int s = platform::reserve_in_place(out, size); s != 0) return s;
    internal::replacement_step(name, ReplacementStep::WriteInPlace);
    if (platform::set_position(out, 0) != 0) return kErrWrite;
    std::string block(static_cast<std::size_t>(std::clamp<std::uint64_t>(size, 1, kBlock)), '\0');
    for (std::uint64_t at = 0; at < size;) {
        std::size_t n = 0;
        if (platform::read_at(content, block.data(), block.size(), at, n) != 0 || n == 0) return kErrRead;
        if (const int s = platform::write_all(out, block.data(), n); s != 0) return s;
        at += n;
    }
    if (const int s = platform::set_length(out, size); s != 0) return s;
    return platform::sync_file(out) != 0 ? kErrWrite : 0;
}

void complete_interrupted_rewrites(const std::function<ProjectFiles()>& project_files) {
    const std::string record = os_path(kRecordName);
    // A record that a kill cut short before its rename is not one.
    platform::remove_leftover_temporary_files(record);
    switch (const platform::NameHolder h = platform::what_stands_at(record)) {
    case platform::NameHolder::Nothing: return;
    case platform::NameHolder::File: break;
    case platform::NameHolder::Link: return refuse({kRecordName, "is a symbolic link, not a file"}, {});
    default: stop_on_name_taken(h);
    }

    platform::FileOwner record_owner;
    const std::string text = record_text_read(record_owner);
    const std::string advice = completion_advice(record_owner);
    const Parsed p = parsed(text);
    std::optional<Refusal> refusal = p.refusal;
    if (p.whole && !refusal) refusal = refusal_of(p.entries, project_files());
    if (refusal) return refuse(*refusal, record_owner);

    std::vector<Resumed> resumed;
    std::vector<platform::FileOwner> owners{record_owner};
    bool whole = p.whole;
    for (const Entry& e : p.entries) {
        if (e.kind == Entry::Kind::Delete) continue;
        Resumed& r = resumed.emplace_back();
        bool this_whole = true;
        const int s = resume(e, r, this_whole);
        if (s == kErrOpenFailure) return refuse({e.journal, "is not a journal of " + e.file}, record_owner);
        if (s != 0) stop_on(s, e.file, advice);
        if (r.rewrite) owners.push_back(platform::journal_owner(*r.rewrite));
        whole = whole && this_whole;
    }
    if (const std::optional<Refusal> r = owners_refusal(p.entries, owners)) return refuse(*r, record_owner);

    TerminationHeld held;
    if (whole) {
        // Committed: every file takes its new content, as the interrupted
        // run would have done; the journals stay until the record is gone,
        // so that a run interrupted here is completed by the next one.
        for (Resumed& r : resumed)
            if (r.rewrite) platform::keep_journal(*r.rewrite);
        for (Resumed& r : resumed) {
            if (!r.rewrite) continue;
            platform::Rewrite& w = *r.rewrite;
            int s = 0;
            std::uint64_t size = r.entry->size;
            if (!platform::goes_in_place(w)) s = platform::put_in_place(w);
            if (s == 0 && platform::goes_in_place(w)) s = write_over(w, r.content, size, r.entry->file);
            if (s != 0) stop_on(s, r.entry->file, advice);
        }
        // A file that an interrupted run renamed into place already, and a
        // deletion it did, last before the record goes.
        for (const Resumed& r : resumed) {
            if (r.rewrite) continue;
            if (const int s = platform::make_lasting(os_path(r.entry->file)); s != 0) stop_on(s, r.entry->file, advice);
        }
        for (const Entry& e : p.entries) {
            if (e.kind != Entry::Kind::Delete) continue;
            const std::string path = os_path(e.file);
            const int s = platform::is_file(path) ? platform::delete_file(path) : platform::make_lasting(path);
            if (s != 0) stop_on(s, e.file, advice);
        }
    }
    if (const int s = end_commit(); s != 0) stop_on(s, kRecordName, advice);
    for (Resumed& r : resumed) {
        if (!r.rewrite) continue;
        if (const int s = remove_journal(*r.rewrite); s != 0) stop_on(s, r.entry->file, advice);
    }
    std::string said;
    if (whole) {
        said = "An interrupted run's rewrite is completed: " + names_of(p.entries, true);
    } else if (p.whole) {
        said = "An interrupted run's rewrite was not committed; as they were: " + names_of(p.entries, false);
    } else {
        said = "An interrupted run's rewrite was not committed; its files are as they were";
    }
    // One line whatever its length, as a batch script may look for it.
    console_out().write_record(" " + said);
}

}  // namespace rt::journal
