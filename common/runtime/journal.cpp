#include "runtime/journal.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

#include "runtime/list_io.h"
#include "runtime/stops.h"
#include "runtime/unit_internals.h"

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

// The entries of a record's text; nothing where it is not a whole record.
std::optional<std::vector<Entry>> parsed(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t nl = text.find('\n', at);
        if (nl == std::string_view::npos) return std::nullopt;  // cut short
        lines.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    if (lines.size() < 2 || lines.front() != kHeader) return std::nullopt;
    const std::string_view last = lines.back();
    const std::size_t body = text.size() - last.size() - 1;
    if (last != "end " + hex(fnv1a(kFnvBasis, text.substr(0, body)))) return std::nullopt;
    std::vector<Entry> entries;
    const auto number = [](std::string_view s, int base, std::uint64_t& v) {
        return !s.empty() && std::from_chars(s.data(), s.data() + s.size(), v, base).ptr == s.data() + s.size();
    };
    for (std::size_t i = 1; i + 1 < lines.size();) {
        Entry e{Entry::Kind::Delete, {}, JournalPlace::None, {}, 0, 0};
        if (lines[i] == kind_word(Entry::Kind::Rename)) e.kind = Entry::Kind::Rename;
        else if (lines[i] == kind_word(Entry::Kind::WriteOver)) e.kind = Entry::Kind::WriteOver;
        else if (lines[i] != kind_word(Entry::Kind::Delete)) return std::nullopt;
        const std::size_t items = e.kind == Entry::Kind::Delete ? 2 : 6;
        if (i + items > lines.size() - 1) return std::nullopt;
        e.file = lines[i + 1];
        if (items == 6) {
            e.place = lines[i + 2] == place_word(JournalPlace::WorkFolder) ? JournalPlace::WorkFolder
                                                                           : JournalPlace::Beside;
            e.journal = lines[i + 3];
            if (!number(lines[i + 4], 10, e.size) || !number(lines[i + 5], 16, e.sum)) return std::nullopt;
        }
        entries.push_back(std::move(e));
        i += items;
    }
    return entries;
}

std::string work_folder() { return os_path("."); }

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
    std::uint64_t size = 0, sum = 0;
    if (s == 0) {
        if (const int m = measure(r.content, size, sum); m != 0) return m;
    } else if (s == kErrNotFound && e.kind == Entry::Kind::Rename) {
        SystemFile file = platform::kNoFile;
        bool writable = false;
        if (platform::open_unit_file(os_path(e.file), OpenStatus::Old, OpenFor::Reading, file, writable) != 0) {
            whole = false;
            return 0;
        }
        const int m = measure(file, size, sum);
        platform::close_file(file);
        if (m != 0) return m;
    } else if (s == kErrNotFound) {
        whole = false;
        return 0;
    } else {
        return s;
    }
    whole = size == e.size && sum == e.sum;
    return 0;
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

[[noreturn]] void stop_on(int s, std::string_view file) {
    internal::stop_on_open_failure(s, kJournalUnit, file);
    throw ProgramStop{s};  // not reached: s is never 0 here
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
    platform::RewritePtr record;
    SystemFile fd = platform::kNoFile;
    if (platform::open_rewrite(os_path(kRecordName), work_folder(), OpenStatus::Unknown, record, fd) != 0) return 0;
    // A record written over in place would not be all or nothing.
    if (platform::goes_in_place(*record)) return 0;
    const std::string text = record_text(entries);
    if (const int s = platform::write_all(fd, text.data(), text.size()); s != 0) return s;
    if (platform::sync_file(fd) != 0) return kErrWrite;
    internal::replacement_step(kRecordName, ReplacementStep::Commit);
    if (const int s = platform::put_in_place(*record); s != 0) return s;
    made = !platform::goes_in_place(*record);
    return 0;
}

int end_commit() { return platform::delete_file(os_path(kRecordName)); }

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

void complete_interrupted_rewrites() {
    const std::string record = os_path(kRecordName);
    // A record that a kill cut short before its rename is not one.
    platform::remove_leftover_temporary_files(record);
    if (!platform::is_file(record)) return;

    std::string text;
    {
        SystemFile fd = platform::kNoFile;
        bool writable = false;
        if (const int s = platform::open_unit_file(record, OpenStatus::Old, OpenFor::Reading, fd, writable); s != 0)
            stop_on(s, kRecordName);
        std::uint64_t size = 0;
        int s = platform::size_of(fd, size) ? 0 : kErrRead;
        text.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, std::uint64_t{1} << 24)));
        for (std::size_t at = 0; s == 0 && at < text.size();) {
            std::size_t n = 0;
            s = platform::read_at(fd, text.data() + at, text.size() - at, at, n);
            if (n == 0) break;
            at += n;
        }
        platform::close_file(fd);
        if (s != 0) stop_on(s, kRecordName);
    }

    const std::optional<std::vector<Entry>> entries = parsed(text);
    std::vector<Resumed> resumed;
    bool whole = entries.has_value();
    if (entries) {
        for (const Entry& e : *entries) {
            if (e.kind == Entry::Kind::Delete) continue;
            Resumed& r = resumed.emplace_back();
            bool this_whole = true;
            if (const int s = resume(e, r, this_whole); s != 0) stop_on(s, e.file);
            whole = whole && this_whole;
        }
    }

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
            if (s != 0) stop_on(s, r.entry->file);
        }
        // A file that an interrupted run renamed into place already, and a
        // deletion it did, last before the record goes.
        for (const Resumed& r : resumed) {
            if (r.rewrite) continue;
            if (const int s = platform::make_lasting(os_path(r.entry->file)); s != 0) stop_on(s, r.entry->file);
        }
        for (const Entry& e : *entries) {
            if (e.kind != Entry::Kind::Delete) continue;
            const std::string path = os_path(e.file);
            const int s = platform::is_file(path) ? platform::delete_file(path) : platform::make_lasting(path);
            if (s != 0) stop_on(s, e.file);
        }
    }
    if (const int s = end_commit(); s != 0) stop_on(s, kRecordName);
    for (Resumed& r : resumed) {
        if (!r.rewrite) continue;
        if (const int s = remove_journal(*r.rewrite); s != 0) stop_on(s, r.entry->file);
    }
    std::string said;
    if (whole) {
        said = "An interrupted run's rewrite is completed: " + names_of(*entries, true);
    } else if (entries) {
        said = "An interrupted run's rewrite was not committed; as they were: " + names_of(*entries, false);
    } else {
        said = "An interrupted run's rewrite was not committed; its files are as they were";
    }
    // One line whatever its length, as a batch script may look for it.
    console_out().write_record(" " + said);
}

}  // namespace rt::journal
