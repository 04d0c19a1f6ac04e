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

using platform::FileIdentity;
using platform::JournalPlace;

constexpr std::string_view kHeader = "veldarin commit 2";
constexpr std::size_t kBlock = std::size_t{1} << 16;
// The unit number that a failure of the journal's own files is reported on.
constexpr int kJournalUnit = 99;

// The parameter file's folder, where a record may stand (empty: none), and
// the folder of the record this run made, as the program names them.
std::string g_record_folder;
std::string g_committed_folder;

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

std::string identity_text(const FileIdentity& id) { return hex(id.device) + " " + hex(id.number); }

const char* kind_word(Entry::Kind k) {
    switch (k) {
    case Entry::Kind::Rename: return "rename";
    case Entry::Kind::WriteOver: return "write over";
    case Entry::Kind::Delete: return "delete";
    }
    return "";
}

const char* place_word(JournalPlace p) { return p == JournalPlace::RecordFolder ? "record folder" : "beside"; }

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
        t.append(identity_text(e.target)).append("\n").append(identity_text(e.journal_id)).append("\n");
        t.append(e.attributes).append("\n");
    }
    const std::string sum = hex(fnv1a(kFnvBasis, t));
    return t + "end " + sum + "\n";
}

// A name from a record or from the system, as the console shows it: control
// characters, which could move the cursor, retitle or clear a terminal, are
// written out, C0 ones and DEL in caret notation ("^[", "^M", "^?"), C1 ones
// as "\u0085", and bytes that are no well-formed UTF-8 as "\xHH": letters
// cut short, overlong forms (C0 9B, E0 80 9B), surrogates (ED A0 80) and
// code points beyond U+10FFFF (F4 90 80 80), which a terminal may take for
// a control character or a letter they are not.  Letters beyond ASCII stay
// as they are.
std::string shown(std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F) {
            out += '^';
            out += static_cast<char>(c ^ 0x40);
            ++i;
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // The length of a well-formed UTF-8 letter starting here (0: none),
        // and the range of its second byte, which rules out overlong forms,
        // surrogates and code points beyond U+10FFFF.
        const std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        const unsigned low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
        const unsigned high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
        bool whole = n > 0 && i + n <= name.size();
        for (std::size_t k = 1; whole && k < n; ++k) {
            const auto b = static_cast<unsigned char>(name[i + k]);
            whole = k == 1 ? b >= low && b <= high : (b & 0xC0) == 0x80;
        }
        if (!whole) {
            out.append("\\x").append(1, kHex[c >> 4]).append(1, kHex[c & 15]);
            ++i;
        } else if (c == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0) {
            const auto c1 = static_cast<unsigned char>(name[i + 1]);
            out.append("\\u00").append(1, kHex[c1 >> 4]).append(1, kHex[c1 & 15]);
            i += 2;
        } else {
            out.append(name.substr(i, n));
            i += n;
        }
    }
    return out;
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
    const auto identity = [&](std::string_view s, FileIdentity& id) {
        const std::size_t blank = s.find(' ');
        return blank != std::string_view::npos && number(s.substr(0, blank), 16, id.device) &&
               number(s.substr(blank + 1), 16, id.number);
    };
    const auto refuse = [&](std::string_view name, std::string why) {
        p.refusal = Refusal{std::string(name), std::move(why)};
        return p;
    };
    constexpr std::size_t kRewriteItems = 9;
    for (std::size_t i = 1; i + 1 < lines.size();) {
        Entry e{};
        e.kind = Entry::Kind::Delete;
        if (lines[i] == kind_word(Entry::Kind::Rename)) e.kind = Entry::Kind::Rename;
        else if (lines[i] == kind_word(Entry::Kind::WriteOver)) e.kind = Entry::Kind::WriteOver;
        else if (lines[i] != kind_word(Entry::Kind::Delete)) return refuse(lines[i], "is not a step of a rewrite");
        const std::size_t items = e.kind == Entry::Kind::Delete ? 2 : kRewriteItems;
        if (i + items > lines.size() - 1) return refuse(lines[i], "is cut short");
        e.file = lines[i + 1];
        if (items == kRewriteItems) {
            if (lines[i + 2] == place_word(JournalPlace::RecordFolder)) e.place = JournalPlace::RecordFolder;
            else if (lines[i + 2] == place_word(JournalPlace::Beside)) e.place = JournalPlace::Beside;
            else return refuse(lines[i + 2], "is not a place of a journal");
            e.journal = lines[i + 3];
            if (!number(lines[i + 4], 10, e.size)) return refuse(lines[i + 4], "is not a whole number");
            if (!number(lines[i + 5], 16, e.sum)) return refuse(lines[i + 5], "is not a whole number");
            if (!identity(lines[i + 6], e.target)) return refuse(lines[i + 6], "is not an identity of a file");
            if (!identity(lines[i + 7], e.journal_id)) return refuse(lines[i + 7], "is not an identity of a file");
            e.attributes = lines[i + 8];
        }
        p.entries.push_back(std::move(e));
        i += items;
    }
    if (p.entries.empty()) return refuse(kRecordName, "names no file");
    return p;
}

// Why a record's entries are not applied, where they name anything but
// the project's own files, each once, with a journal where one can stand.
// A file counts as the project's where the record spells it as the program
// does, or where it is the same file under another spelling.
std::optional<Refusal> refusal_of(const std::vector<Entry>& entries, const ProjectFiles& project) {
    // A deletion is named as the program names it; a name that ends in a
    // folder's separator names no file.
    const auto listed = [](const std::vector<std::string>& names, const std::string& name, bool spelt) {
        if (name.empty() || name.back() == '/' || name.back() == '\\') return false;
        return std::any_of(names.begin(), names.end(), [&](const std::string& n) {
            return n == name || (!spelt && platform::same_file(os_path(n), os_path(name)));
        });
    };
    std::vector<std::string> seen;
    for (const Entry& e : entries) {
        const bool deletion = e.kind == Entry::Kind::Delete;
        if (!listed(deletion ? project.deleted : project.rewritten, e.file, deletion))
            return Refusal{e.file, "is not a file of this project"};
        if (listed(seen, e.file, false)) return Refusal{e.file, "is named twice"};
        seen.push_back(e.file);
        // A renamed file's journal stands beside it, as a rename needs.
        if (e.kind == Entry::Kind::Rename && e.place != JournalPlace::Beside)
            return Refusal{e.journal, "is not a journal of " + e.file};
    }
    return std::nullopt;
}

// The record's name in `folder` (as the program names folders), as the
// program shows it.
std::string record_name_in(const std::string& folder) {
    return folder == "." ? std::string(kRecordName) : folder + "\\" + kRecordName;
}

// The folders a record may stand in, as the program names them.
std::vector<std::string> folders_named() {
    std::vector<std::string> folders{"."};
    if (!g_record_folder.empty()) folders.push_back(g_record_folder);
    return folders;
}

// Whether `content` holds what the entry `e` says: its size first, then,
// of the same size, its checksum over just that many bytes.
int measured_whole(SystemFile content, const Entry& e, bool& whole) {
    std::uint64_t size = 0, sum = 0;
    whole = false;
    if (!platform::size_of(content, size)) return kErrRead;
    if (size != e.size) return 0;
    if (const int m = measure(content, size, sum, e.size); m != 0) return m;
    whole = size == e.size && sum == e.sum;
    return 0;
}

// A rewrite that the record names, taken up again.
struct Resumed {
    const Entry* entry;
    platform::Found found = platform::Found::Gone;
    platform::RewritePtr rewrite;  // none where neither the journal nor the renamed file stands
    SystemFile content = platform::kNoFile;
};

// Takes up the rewrite of `e`, whose record stands in `folder`, and tells
// whether its new content stands whole: in its journal, or, renamed
// already, in the file itself.
int resume(const Entry& e, const std::string& folder, Resumed& r, bool& whole) {
    r.entry = &e;
    whole = false;
    const platform::Resume what{os_path(e.file), os_path(folder), e.place, e.journal,
                                e.kind == Entry::Kind::WriteOver, e.target, e.journal_id, e.attributes};
    if (const int s = platform::resume_rewrite(what, r.rewrite, r.content, r.found); s != 0) return s;
    if (r.found != platform::Found::Journal && r.found != platform::Found::Renamed) return 0;
    return measured_whole(r.content, e, whole);
}

// The names of the files of a record, as the console shows them.
std::string names_of(const std::vector<Entry>& entries) {
    std::string names;
    for (const Entry& e : entries) {
        if (!names.empty()) names += ", ";
        names += shown(e.file);
        if (e.kind == Entry::Kind::Delete) names += " (deleted)";
    }
    return names;
}

// Stops the run on the failure `s` met on `file` with a line that says what
// to do.
[[noreturn]] void stop_on(int s, std::string_view file, std::string_view advice, int unit = kJournalUnit) {
    internal::stop_on_open_failure(s, unit, shown(file), advice);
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

// The record's folder as the advice names it.
std::string folder_words(const std::string& record) {
    return record == kRecordName ? "the working folder" : "its folder";
}

// Something else than a file or a link stands at the record's name: the
// run stops before any file changes.
[[noreturn]] void stop_on_name_taken(platform::NameHolder h, const std::string& record) {
    stop_on(kErrOpenFailure, record,
            shown(record) + " in " + folder_words(record) + " is " + holder_word(h) +
                ", not a commit record: move it away and run again.");
}

// What a stop while a record is completed says to do.
std::string completion_advice(const std::string& record) {
    return "The rewrite that " + shown(record) +
           " names is not completed: mend the cause and run again, which completes it.";
}

// Another user's record of the project's files: that user's run completes
// it; this one stops before any file changes.
[[noreturn]] void stop_on_another_users(const platform::FileOwner& owner, const std::string& record) {
    const std::string user = shown(platform::user_name(owner.user));
    stop_on(kErrPermission, record,
            "The rewrite that " + shown(record) + " names is user " + user + "'s: " + user +
                "'s next run here completes it (where no run of " + user + "'s was cut short here, remove " +
                shown(record) + ").");
}

// The record goes alone, its files left as they are, with one line that
// says why.
void refuse(const Refusal& r, const platform::FileOwner& owner, const std::string& record) {
    if (const int s = platform::delete_name(os_path(record)); s != 0) {
        const std::string user = owner.another ? shown(platform::user_name(owner.user)) : "";
        stop_on(s, record,
                shown(record) + (user.empty() ? "" : " belongs to user " + user + " and") + " is not applied, as \"" +
                    shown(r.name) + "\" " + r.why + ": " +
                    (user.empty() ? "remove it" : "let " + user + ", or the folder's owner, remove it") +
                    " and run again.");
    }
    console_out().write_record(" The commit record " + shown(record) + " is not applied, as \"" + shown(r.name) +
                               "\" " + r.why + "; it alone is removed, the files are left as they are");
}

// The record's text, read from the regular file at its name without
// following a link or waiting on a FIFO; at most kMostRecord bytes, as no
// whole record is longer.  `owner` tells who may have written it.
constexpr std::uint64_t kMostRecord = std::uint64_t{1} << 16;
std::string record_text_read(const std::string& record, platform::FileOwner& owner) {
    const std::string path = os_path(record);
    SystemFile fd = platform::kNoFile;
    if (const int s = platform::open_untrusted(path, fd, owner); s == kErrOpenFailure)
        stop_on_name_taken(platform::what_stands_at(path), record);
    else if (s == kErrPermission && owner.another)
        stop_on_another_users(owner, record);
    else if (s != 0)
        stop_on(s, record, completion_advice(record));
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
    if (s != 0) stop_on(s, record, completion_advice(record));
    text.resize(at);
    return text;
}

// A record whose files cannot be named stays for the run that can.
[[noreturn]] void stop_on_unread(const ProjectFiles::Unread& unread, const std::string& record) {
    stop_on(unread.error, unread.file,
            "The rewrite that " + shown(record) + " names is not completed, as " + shown(unread.file) +
                ", which names the project's files, cannot be read: mend that and run again, which completes it.",
            unread.unit);
}

// The record in `folder` (as the program names it), where one stands:
// completed, or removed alone, or the run stops.
void complete_in(const std::string& folder, const ProjectFiles& project) {
    const std::string record = record_name_in(folder);
    const std::string path = os_path(record);
    // A record that a kill cut short before its rename is not one.
    platform::remove_leftover_temporary_files(path);
    switch (const platform::NameHolder h = platform::what_stands_at(path)) {
    case platform::NameHolder::Nothing: return;
    case platform::NameHolder::File: break;
    case platform::NameHolder::Link: refuse({record, "is a symbolic link, not a file"}, {}, record); return;
    default: stop_on_name_taken(h, record);
    }

    platform::FileOwner owner;
    const std::string text = record_text_read(record, owner);
    const std::string advice = completion_advice(record);
    const Parsed p = parsed(text);
    // Only a record that nobody but its owner may write speaks for its owner.
    std::optional<Refusal> refusal;
    if (owner.others_write) refusal = Refusal{record, "is a file that others may write"};
    else if (owner.another && !p.whole) refusal = Refusal{record, "is not a whole commit record"};
    else if (p.whole) refusal = p.refusal;
    if (!refusal && p.whole) {
        if (project.unread.error != 0) stop_on_unread(project.unread, record);
        refusal = refusal_of(p.entries, project);
    }
    if (refusal) {
        refuse(*refusal, owner, record);
        return;
    }
    if (owner.another) stop_on_another_users(owner, record);

    std::vector<Resumed> resumed;
    for (const Entry& e : p.entries) {
        if (e.kind == Entry::Kind::Delete) continue;
        Resumed& r = resumed.emplace_back();
        bool this_whole = true;
        if (const int s = resume(e, folder, r, this_whole); s != 0) stop_on(s, e.file, advice);
        if (r.found == platform::Found::NotTheFile)
            stop_on(kErrOpenFailure, e.file,
                    shown(e.file) + " is not the file that " + shown(record) +
                        " names, as another was put in its place: put that file back and run again, which completes "
                        "the rewrite, or remove " +
                        shown(record) + " to keep " + shown(e.file) + " as it stands.");
        // A committed record stays until a run completes it: one whose
        // journal is gone, cut short or replaced cannot be, and its file
        // may be half written.
        if (p.whole && !this_whole)
            stop_on(kErrOpenFailure, e.journal,
                    shown(record) + " names a rewrite of " + shown(e.file) + " whose journal " + shown(e.journal) +
                        " is gone or not the one it names, so it cannot be completed and " + shown(e.file) +
                        " may be half written: put " + shown(e.file) + " right (from a copy) and remove " +
                        shown(record) + ".");
    }

    TerminationHeld held;
    if (p.whole) {
        // Committed: every file takes its new content, as the interrupted
        // run would have done; the journals stay until the record is gone,
        // so that a run interrupted here is completed by the next one.
        for (Resumed& r : resumed)
            if (r.found == platform::Found::Journal) platform::keep_journal(*r.rewrite);
        for (Resumed& r : resumed) {
            platform::Rewrite& w = *r.rewrite;
            int s = 0;
            // A file that an interrupted run renamed into place already lasts
            // as it stands before the record goes.
            if (r.found == platform::Found::Renamed) s = platform::settle_renamed(w);
            else if (!platform::goes_in_place(w)) s = platform::put_in_place(w);
            if (s == 0 && r.found == platform::Found::Journal && platform::goes_in_place(w))
                s = write_over(w, r.content, r.entry->size, r.entry->file);
            if (s != 0) stop_on(s, r.entry->file, advice);
        }
        // A deletion lasts, whether made now or by the interrupted run.
        for (const Entry& e : p.entries) {
            if (e.kind != Entry::Kind::Delete) continue;
            if (const int s = platform::delete_regular_file(os_path(e.file)); s != 0) stop_on(s, e.file, advice);
        }
    }
    internal::replacement_step(kRecordName, ReplacementStep::EndCommit);
    if (const int s = platform::delete_file(path); s != 0) stop_on(s, record, advice);
    for (Resumed& r : resumed) {
        if (r.found != platform::Found::Journal) continue;
        if (const int s = remove_journal(*r.rewrite); s != 0) stop_on(s, r.entry->file, advice);
    }
    const std::string said = p.whole ? "An interrupted run's rewrite is completed: " + names_of(p.entries)
                                   : "An interrupted run's rewrite was not committed; its files are as they were";
    // One line whatever its length, as a batch script may look for it.
    console_out().write_record(" " + said);
}

}  // namespace

int measure(SystemFile content, std::uint64_t& size, std::uint64_t& sum, std::uint64_t most) {
    std::string block(kBlock, '\0');
    std::uint64_t h = kFnvBasis, at = 0;
    while (at < most) {
        std::size_t n = 0;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), most - at));
        if (const int s = platform::read_at(content, block.data(), want, at, n); s != 0) return s;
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
    entry.target = platform::target_identity(r);
    entry.journal_id = platform::journal_identity(r);
    entry.attributes = platform::final_attributes(r);
    entry.folder.clear();
    if (entry.place == JournalPlace::RecordFolder) {
        for (const std::string& folder : folders_named())
            if (os_path(folder) == platform::journal_folder(r)) entry.folder = folder;
        // The record goes beside such a journal, in a folder it looks in.
        if (entry.folder.empty()) return kErrWrite;
    }
    if (const int s = measure(content, entry.size, entry.sum); s != 0) return s;
    // The journal's name lasts before a record names it.
    return platform::sync_journal_folder(r);
}

void use_record_folder(std::string_view folder) { g_record_folder = std::string(folder); }

std::vector<std::string> record_folders() {
    std::vector<std::string> folders;
    for (const std::string& f : folders_named()) folders.push_back(os_path(f));
    return folders;
}

int commit(const std::vector<Entry>& entries, bool& made) {
    made = false;
    // A journal in a record folder has its record beside it; otherwise the
    // record goes to the first record folder that takes a new file.
    std::vector<std::string> folders = folders_named();
    for (const Entry& e : entries)
        if (e.place == JournalPlace::RecordFolder) folders = {e.folder};
    for (const std::string& folder : folders) {
        const std::string record = record_name_in(folder);
        const std::string name = os_path(record);
        // The record's name is never followed: a link there is replaced by
        // the rename, something else stops the run before any file changes.
        if (const platform::NameHolder h = platform::what_stands_at(name);
            h != platform::NameHolder::Nothing && h != platform::NameHolder::File && h != platform::NameHolder::Link)
            stop_on_name_taken(h, record);
        platform::RewritePtr rewrite;
        SystemFile fd = platform::kNoFile;
        // Only where no record folder takes a new file do the files change
        // without a record.
        if (const int s = platform::open_name_rewrite(name, rewrite, fd); s != 0) {
            if (s == kErrPermission) continue;
            return s;
        }
        // Its owner and mode before its sync, which makes them last too.
        if (const int s = platform::take_final_attributes(*rewrite); s != 0) return s;
        const std::string text = record_text(entries);
        if (const int s = platform::write_all(fd, text.data(), text.size()); s != 0) return s;
        if (platform::sync_file(fd) != 0) return kErrWrite;
        internal::replacement_step(kRecordName, ReplacementStep::Commit);
        if (const int s = platform::put_in_place(*rewrite); s != 0) return s;
        made = true;
        g_committed_folder = folder;
        return 0;
    }
    return 0;
}

int end_commit() {
    internal::replacement_step(kRecordName, ReplacementStep::EndCommit);
    return platform::delete_file(os_path(record_name_in(g_committed_folder)));
}

int remove_journal(platform::Rewrite& r) {
    if (platform::journal_place(r) == JournalPlace::None) return 0;  // renamed into place
    platform::remove_temporary_file(r);
    return platform::sync_journal_folder(r);
}

void remove_leftover_journals(const std::vector<std::string>& files) {
    const std::vector<std::string> folders = record_folders();
    for (const std::string& file : files) platform::remove_leftover_journals(os_path(file), folders);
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
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - at));
        if (platform::read_at(content, block.data(), want, at, n) != 0 || n == 0) return kErrRead;
        if (const int s = platform::write_all(out, block.data(), n); s != 0) return s;
        at += n;
    }
    if (const int s = platform::set_length(out, size); s != 0) return s;
    return platform::sync_file(out) != 0 ? kErrWrite : 0;
}

void complete_interrupted_rewrites(const std::function<ProjectFiles()>& project_files) {
    // A record may stand in the working folder, or, where that takes no new
    // file, in the parameter file's folder: both are looked in, and the
    // project's files are named for both.
    g_record_folder.clear();
    const ProjectFiles project = project_files();
    complete_in(".", project);
    if (!project.record_folder.empty()) complete_in(project.record_folder, project);
}

}  // namespace rt::journal
