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
constinit ReplacementHook g_replacement_hook = nullptr;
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

// The first line of a record: its format.  Records of other builds begin
// with the same words and another number.  The previous build's records
// are this build's but for their identities, which name file systems by
// their device numbers: this build completes them so.  Those of the build
// before it read as these but for the line of the working folder's path,
// so that whose files they name, and where their run worked, are known.
constexpr std::string_view kFormatWords = "veldarin commit ";
constexpr std::string_view kHeader = "veldarin commit 5";
constexpr std::string_view kPreviousHeader = "veldarin commit 4";
constexpr std::string_view kPathlessHeader = "veldarin commit 3";
// The lines that name the working folder the record's run worked in: its
// identity, and its path from the root, carried as names are.
constexpr std::string_view kWorkingFolderWords = "working folder ";
constexpr std::string_view kPathWords = "working folder path ";
// No whole record is longer: the reader reads no further.
constexpr std::uint64_t kMostRecord = std::uint64_t{1} << 16;
constexpr std::size_t kBlock = std::size_t{1} << 16;
// The unit number that a failure of the journal's own files is reported on.
constexpr int kJournalUnit = 99;

// The parameter file's folder, where a record may stand (empty: none), and
// the folder of the record this run made, as the program names them, with
// that record's identity; the identity of the working folder, as the run
// found it at its start and as its commit record names it; and the
// project's files as the start named them, by which what stands at a
// record's name is judged.  Made on first use, as a run may start before
// main.
struct RunFolders {
    std::string record;
    std::string committed;
    platform::FileIdentity committed_id;
    platform::FileIdentity working;
    platform::FileIdentity working_by_device;  // as records of earlier builds name it
    std::string working_path;
    ProjectFiles project;
};
RunFolders& run_folders() {
    static RunFolders f;
    return f;
}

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

// A name as a record carries it: every byte that is no printable ASCII
// (controls, DEL, bytes beyond ASCII) and '%' itself written as "%HH", so
// that no byte of a name can end an item, make one or read as a word of
// the record.
std::string carried(std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F && c != '%') out += ch;
        else out.append(1, '%').append(1, kHex[c >> 4]).append(1, kHex[c & 15]);
    }
    return out;
}

// A carried item read back; nothing where it is not exactly what carried()
// writes (a bad or needless escape, a byte left bare).
std::optional<std::string> read_back(std::string_view item) {
    const auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
    std::string name;
    for (std::size_t i = 0; i < item.size(); ++i) {
        if (item[i] != '%') {
            name += item[i];
            continue;
        }
        if (i + 2 >= item.size()) return std::nullopt;
        const int hi = digit(item[i + 1]), lo = digit(item[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        name += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    if (carried(name) != item) return std::nullopt;
    return name;
}

// The record's text: one item a line, and last the checksum of the lines
// before it, so that a record cut short is never taken for a whole one.
// Next to the format, the identity and the path of the working folder the
// run worked in; every name carried (carried()).
std::string record_text(const std::vector<Entry>& entries) {
    std::string t(kHeader);
    t.append("\n").append(kWorkingFolderWords).append(identity_text(run_folders().working)).append("\n");
    t.append(kPathWords).append(carried(run_folders().working_path)).append("\n");
    for (const Entry& e : entries) {
        t.append(kind_word(e.kind)).append("\n").append(carried(e.file)).append("\n");
        if (e.kind == Entry::Kind::Delete) continue;
        t.append(place_word(e.place)).append("\n").append(carried(e.journal)).append("\n");
        t.append(std::to_string(e.size)).append("\n").append(hex(e.sum)).append("\n");
        t.append(identity_text(e.target)).append("\n").append(identity_text(e.journal_id)).append("\n");
        t.append(carried(e.attributes)).append("\n");
    }
    const std::string sum = hex(fnv1a(kFnvBasis, t));
    return t + "end " + sum + "\n";
}

// A name from a record or from the system, as the console shows it
// (rt::shown).
using rt::shown;

// Why a record is not applied: a name in it, and what is wrong with it.
struct Refusal {
    std::string name;
    std::string why;
};

// A record's text read: of another build's format (its first line), or
// whole (no longer than a record may be, its checksum line matches and
// every name reads back exactly) or not, and, where whole, the working
// folder its run worked in and its entries, or why they are refused.  A
// record of the previous build is read as this build's, its identities
// of device numbers; one of the build before is read as far as that build
// wrote it (no path of its working folder), so that whose files it names,
// and where its run worked, are known.  `checked`: its checksum line
// matches, whether or not its names read back.
struct Parsed {
    std::optional<std::string> other_format;
    platform::IdentityKind kind = platform::IdentityKind::FileSystem;
    bool checked = false;
    bool whole = false;
    FileIdentity working_folder;
    std::string working_path;
    std::vector<Entry> entries;
    std::optional<Refusal> refusal;
};

Parsed parsed(std::string_view text) {
    Parsed p;
    if (text.size() > kMostRecord) return p;
    const std::string_view first = text.substr(0, text.find('\n'));
    const bool pathless = first == kPathlessHeader;
    if (first == kPreviousHeader || pathless) p.kind = platform::IdentityKind::DeviceNumber;
    if (first.substr(0, kFormatWords.size()) == kFormatWords && first != kHeader && first != kPreviousHeader) {
        p.other_format = std::string(first);
        if (!pathless) return p;
    }
    const std::string_view header = p.kind == platform::IdentityKind::FileSystem ? kHeader : first;
    // Names are carried: a record holds no byte but printable ASCII and its
    // line feeds.
    if (std::any_of(text.begin(), text.end(), [](char c) { return c != '\n' && (c < 0x20 || c >= 0x7F); })) return p;
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t nl = text.find('\n', at);
        if (nl == std::string_view::npos) return p;  // cut short
        lines.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    if (lines.size() < 2 || lines.front() != header) return p;
    const std::string_view last = lines.back();
    const std::size_t body = text.size() - last.size() - 1;
    if (last != "end " + hex(fnv1a(kFnvBasis, text.substr(0, body)))) return p;
    p.checked = p.whole = true;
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
    // A name that does not read back exactly makes the record not whole.
    const auto name = [](std::string_view item, std::string& to) {
        const std::optional<std::string> n = read_back(item);
        if (n) to = *n;
        return n.has_value();
    };
    const auto not_whole = [&] {
        Parsed none;
        none.other_format = p.other_format;
        none.kind = p.kind;
        none.checked = true;
        return none;
    };
    if (lines.size() < 3 || lines[1].substr(0, kWorkingFolderWords.size()) != kWorkingFolderWords ||
        !identity(lines[1].substr(kWorkingFolderWords.size()), p.working_folder))
        return refuse(lines.size() < 3 ? kRecordName : lines[1], "is not the identity of a working folder");
    std::size_t i = 2;
    if (!pathless) {
        if (lines.size() < 4 || lines[2].substr(0, kPathWords.size()) != kPathWords)
            return refuse(lines.size() < 4 ? kRecordName : lines[2], "is not the path of a working folder");
        if (!name(lines[2].substr(kPathWords.size()), p.working_path)) return not_whole();
        i = 3;
    }
    constexpr std::size_t kRewriteItems = 9;
    while (i + 1 < lines.size()) {
        Entry e{};
        e.kind = Entry::Kind::Delete;
        if (lines[i] == kind_word(Entry::Kind::Rename)) e.kind = Entry::Kind::Rename;
        else if (lines[i] == kind_word(Entry::Kind::WriteOver)) e.kind = Entry::Kind::WriteOver;
        else if (lines[i] != kind_word(Entry::Kind::Delete)) return refuse(lines[i], "is not a step of a rewrite");
        const std::size_t items = e.kind == Entry::Kind::Delete ? 2 : kRewriteItems;
        if (i + items > lines.size() - 1) return refuse(lines[i], "is cut short");
        if (!name(lines[i + 1], e.file)) return not_whole();
        if (items == kRewriteItems) {
            if (lines[i + 2] == place_word(JournalPlace::RecordFolder)) e.place = JournalPlace::RecordFolder;
            else if (lines[i + 2] == place_word(JournalPlace::Beside)) e.place = JournalPlace::Beside;
            else return refuse(lines[i + 2], "is not a place of a journal");
            if (!name(lines[i + 3], e.journal)) return not_whole();
            if (!number(lines[i + 4], 10, e.size)) return refuse(lines[i + 4], "is not a whole number");
            if (!number(lines[i + 5], 16, e.sum)) return refuse(lines[i + 5], "is not a whole number");
            if (!identity(lines[i + 6], e.target)) return refuse(lines[i + 6], "is not an identity of a file");
            if (!identity(lines[i + 7], e.journal_id)) return refuse(lines[i + 7], "is not an identity of a file");
            if (!name(lines[i + 8], e.attributes)) return not_whole();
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
// A record of the runner's own that its run made here names what that run
// did: the files need not be the ones the event file names now (`of_project`
// false), as the identities it keeps guard the very files.
std::optional<Refusal> refusal_of(const std::vector<Entry>& entries, const ProjectFiles& project, bool of_project) {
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
        if (of_project && !listed(deletion ? project.deleted : project.rewritten, e.file, deletion))
            return Refusal{e.file, "is not a file of this project"};
        if (listed(seen, e.file, false)) return Refusal{e.file, "is named twice"};
        seen.push_back(e.file);
        // A renamed file's journal stands beside it, as a rename needs.
        if (e.kind == Entry::Kind::Rename && e.place != JournalPlace::Beside)
            return Refusal{e.journal, "is not a journal of " + shown(e.file)};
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
    if (!run_folders().record.empty()) folders.push_back(run_folders().record);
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
int resume(const Entry& e, const std::string& folder, platform::IdentityKind kind, Resumed& r, bool& whole) {
    r.entry = &e;
    whole = false;
    const platform::Resume what{os_path(e.file), os_path(folder), e.place,      e.journal,
                                e.kind == Entry::Kind::WriteOver, e.target, e.journal_id, e.attributes, kind};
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
    case platform::NameHolder::File: return "a file";
    case platform::NameHolder::Link: return "a symbolic link";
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

// Who may remove a name that this user's run may not, as a line names them.
std::string who_may_remove(const platform::NameKeepers& k) {
    if (!k.known) return "the folder's owner or an administrator";
    std::string who;
    if (k.sticky && k.owner != k.folder_owner) who = "user " + shown(platform::user_name(k.owner)) + " (its owner), ";
    return who + "user " + shown(platform::user_name(k.folder_owner)) + " (the folder's owner) or an administrator";
}

// What a stop while a record is completed says to do.
std::string completion_advice(const std::string& record) {
    return "The rewrite that " + shown(record) +
           " names is not completed: mend the cause and run again, which completes it.";
}

// Whether the file that the entry `e` names holds its new content already
// (a deletion: no file stands there), as read at its name.
bool has_new_content(const Entry& e) {
    const std::string path = os_path(e.file);
    if (e.kind == Entry::Kind::Delete) return platform::what_stands_at(path) != platform::NameHolder::File;
    SystemFile fd = platform::kNoFile;
    bool writable = false;
    if (platform::open_unit_file(path, platform::OpenStatus::Old, platform::OpenFor::Reading, fd, writable) != 0)
        return false;
    bool whole = false;
    const int s = measured_whole(fd, e, whole);
    platform::close_file(fd);
    return s == 0 && whole;
}

// Names as a line lists them: "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i)
        out.append(i == 0 ? "" : i + 1 == names.size() ? " and " : ", ").append(names[i]);
    return out;
}

// The way that ends a record that cannot be completed with every file of
// its group as it was: the files that have their new content already (and
// `also`, which may be half written) put back from a copy, then the record
// removed.
std::string way_back(const std::string& record, const std::vector<Entry>& entries, const std::string& also = {}) {
    std::vector<std::string> back;
    for (const Entry& e : entries)
        if (e.file == also || has_new_content(e)) back.push_back(shown(e.file));
    return "to keep the files' old content, " +
           (back.empty() ? "" : "put the old " + listed(back) + " back (from a copy), then ") + "remove " +
           shown(record) + ".";
}

// Completes the runner's own record (committed: every file takes its new
// content; cut short before its commit: its files stay as they were), then
// removes it and its journals, with one line.
void complete(const std::string& record, const std::string& folder, const Parsed& p) {
    const std::string path = os_path(record);
    const std::string advice = completion_advice(record);
    std::vector<Resumed> resumed;
    for (const Entry& e : p.entries) {
        if (e.kind == Entry::Kind::Delete) continue;
        Resumed& r = resumed.emplace_back();
        bool this_whole = true;
        if (const int s = resume(e, folder, p.kind, r, this_whole); s != 0) stop_on(s, e.file, advice);
        // A file that is not the one the record names is never written: the
        // ways that leave the group whole are to put it back, or to put back
        // the old content of every file that has its new one.
        if (r.found == platform::Found::NotTheFile)
            stop_on(kErrOpenFailure, e.file,
                    shown(e.file) + " is not the file that " + shown(record) +
                        " names, as another was put in its place: put that file back and run again, which completes "
                        "the rewrite, or, " +
                        way_back(record, p.entries));
        // A committed record stays until a run completes it: one whose
        // journal is gone, cut short or replaced cannot be, and its file
        // may be half written.
        if (p.whole && !this_whole)
            stop_on(kErrOpenFailure, e.journal,
                    shown(record) + " names a rewrite of " + shown(e.file) + " whose journal " + shown(e.journal) +
                        " is gone or not the one it names, so it cannot be completed" +
                        (has_new_content(e) ? "" : " and " + shown(e.file) + " may be half written") + ": " +
                        way_back(record, p.entries, e.file));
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
    // One line whatever its length, as a batch script may look for it.
    console_out().write_record(p.whole ? filled(text_of(Verdict::Complete).line, {{"files", names_of(p.entries)}})
                                       : std::string(text_of(Verdict::NotCommitted).line));
}

// The verdicts on what stands at a record's name.  Each row names the
// cases it covers, a set of values in each column (kAll: any); every case
// is covered by exactly one row, so that no order of checks decides.
struct VerdictRow {
    unsigned standing, whose, made, stands, names, needed, removable;
    Verdict verdict;
};
template <class... E>
constexpr unsigned any_of(E... e) {
    return ((1u << static_cast<unsigned>(e)) | ...);
}
constexpr unsigned kAll = ~0u;
constexpr unsigned kNothing = any_of(Standing::Nothing), kNotAFile = any_of(Standing::NotAFile),
                   kFolder = any_of(Standing::Folder), kUnreadable = any_of(Standing::Unreadable),
                   kNotWhole = any_of(Standing::NotWhole), kWhole = any_of(Standing::Whole),
                   kOtherBuild = any_of(Standing::OtherBuild);
constexpr unsigned kOwn = any_of(Whose::Own), kAnother = any_of(Whose::Another),
                   kOthersWrite = any_of(Whose::OthersWrite);
constexpr unsigned kHere = any_of(MadeIn::Here), kElsewhere = any_of(MadeIn::Elsewhere);
constexpr unsigned kWorking = any_of(StandsIn::WorkingFolder), kParameter = any_of(StandsIn::ParameterFolder);
constexpr unsigned kProject = any_of(Names::Project), kOther = any_of(Names::Other), kUnread = any_of(Names::Unread),
                   kUnknown = any_of(Names::Unknown), kRead = kProject | kOther | kUnread;
constexpr unsigned kNo = any_of(false), kYes = any_of(true);
constexpr VerdictRow kVerdicts[] = {
    // what stands                whose          made        stands      names     needed removable verdict
    {kNothing,                    kAll,          kAll,       kAll,       kAll,     kNo,   kAll, Verdict::Nothing},
    {kNothing,                    kAll,          kAll,       kAll,       kAll,     kYes,  kAll, Verdict::PutInPlace},
    // What is no record of the runner's: removed alone where the run may,
    // a folder left; else left as it stands, and passed for the next folder
    // where the run needs the name.
    {kNotAFile,                   kAll,          kAll,       kAll,       kAll,     kAll,  kYes, Verdict::RemoveAlone},
    {kNotWhole,                   kAnother,      kAll,       kAll,       kAll,     kAll,  kYes, Verdict::RemoveAlone},
    {kNotWhole|kWhole|kOtherBuild, kOthersWrite, kAll,       kAll,       kAll,     kAll,  kYes, Verdict::RemoveAlone},
    {kFolder,                     kAll,          kAll,       kAll,       kAll,     kNo,   kYes, Verdict::LeaveFolder},
    {kFolder,                     kAll,          kAll,       kAll,       kAll,     kYes,  kYes, Verdict::TakenMovable},
    {kNotAFile|kFolder,           kAll,          kAll,       kAll,       kAll,     kNo,   kNo,  Verdict::LeaveUnremovable},
    {kNotWhole,                   kAnother,      kAll,       kAll,       kAll,     kNo,   kNo,  Verdict::LeaveUnremovable},
    {kNotWhole|kWhole|kOtherBuild, kOthersWrite, kAll,       kAll,       kAll,     kNo,   kNo,  Verdict::LeaveUnremovable},
    {kNotAFile|kFolder,           kAll,          kAll,       kAll,       kAll,     kYes,  kNo,  Verdict::TakenFixed},
    {kNotWhole,                   kAnother,      kAll,       kAll,       kAll,     kYes,  kNo,  Verdict::TakenFixed},
    {kNotWhole|kWhole|kOtherBuild, kOthersWrite, kAll,       kAll,       kAll,     kYes,  kNo,  Verdict::TakenFixed},
    // The runner's own record not whole (its checksum, or its names): it
    // was never committed.
    {kNotWhole,                   kOwn,          kAll,       kAll,       kAll,     kAll,  kAll, Verdict::NotCommitted},
    {kWhole,                      kOwn,          kAll,       kAll,       kUnknown, kAll,  kAll, Verdict::NotCommitted},
    // The runner's own record of another build stays for that build: made
    // here, or standing in this working folder, it stops the run; made by a
    // run in another working folder, in the parameter file's folder, it is
    // that run's, as this build's own are.
    {kOtherBuild,                 kOwn,          kHere,      kAll,       kAll,     kAll,  kAll, Verdict::StopOtherBuild},
    {kOtherBuild,                 kOwn,          kElsewhere, kWorking,   kAll,     kAll,  kAll, Verdict::StopOtherBuild},
    {kOtherBuild,                 kOwn,          kElsewhere, kParameter, kAll,     kNo,   kAll, Verdict::LeaveForItsRun},
    {kOtherBuild,                 kOwn,          kElsewhere, kParameter, kAll,     kYes,  kAll, Verdict::StopForItsRun},
    // The runner's own whole record, made here, or standing in this working
    // folder: completed where it names the project's files; one that
    // arrived once the run needs its name is another run's.
    {kWhole,                      kOwn,          kHere,      kAll,       kProject, kNo,   kAll, Verdict::Complete},
    {kWhole,                      kOwn,          kElsewhere, kWorking,   kProject, kNo,   kAll, Verdict::Complete},
    {kWhole,                      kOwn,          kHere,      kAll,       kProject, kYes,  kAll, Verdict::StopForItsRun},
    {kWhole,                      kOwn,          kElsewhere, kWorking,   kProject, kYes,  kAll, Verdict::StopForItsRun},
    {kWhole,                      kOwn,          kHere,      kAll,       kUnread,  kAll,  kAll, Verdict::StopUnread},
    {kWhole,                      kOwn,          kElsewhere, kWorking,   kUnread,  kAll,  kAll, Verdict::StopUnread},
    {kWhole,                      kOwn,          kHere,      kAll,       kOther,   kAll,  kYes, Verdict::RemoveAlone},
    {kWhole,                      kOwn,          kElsewhere, kWorking,   kOther,   kAll,  kYes, Verdict::RemoveAlone},
    {kWhole,                      kOwn,          kHere,      kAll,       kOther,   kNo,   kNo,  Verdict::LeaveUnremovable},
    {kWhole,                      kOwn,          kElsewhere, kWorking,   kOther,   kNo,   kNo,  Verdict::LeaveUnremovable},
    {kWhole,                      kOwn,          kHere,      kAll,       kOther,   kYes,  kNo,  Verdict::TakenFixed},
    {kWhole,                      kOwn,          kElsewhere, kWorking,   kOther,   kYes,  kNo,  Verdict::TakenFixed},
    // Made by a run in another working folder, in the parameter file's
    // folder: that run's to complete.
    {kWhole,                      kOwn,          kElsewhere, kParameter, kRead,    kNo,   kAll, Verdict::LeaveForItsRun},
    {kWhole,                      kOwn,          kElsewhere, kParameter, kRead,    kYes,  kAll, Verdict::StopForItsRun},
    // Another user's record, of any format, readable or not (only another
    // user's file may not be read by its runner): that user's to complete,
    // never removed nor completed here.
    {kWhole|kOtherBuild,          kAnother,      kAll,       kAll,       kUnread,  kAll,  kAll, Verdict::StopUnreadAnothers},
    {kUnreadable,                 kAll,          kAll,       kAll,       kUnread,  kAll,  kAll, Verdict::StopUnreadAnothers},
    {kWhole|kOtherBuild,          kAnother,      kAll,       kAll,       kProject|kUnknown, kAll, kAll, Verdict::StopAnothers},
    {kUnreadable,                 kAll,          kAll,       kAll,       kProject|kUnknown, kAll, kAll, Verdict::StopAnothers},
    {kWhole|kOtherBuild,          kAnother,      kAll,       kAll,       kOther,   kYes,  kAll, Verdict::StopAnothers},
    {kUnreadable,                 kAll,          kAll,       kAll,       kOther,   kYes,  kAll, Verdict::StopAnothers},
    {kWhole|kOtherBuild,          kAnother,      kAll,       kAll,       kOther,   kNo,   kAll, Verdict::LeaveAnothers},
    {kUnreadable,                 kAll,          kAll,       kAll,       kOther,   kNo,   kAll, Verdict::LeaveAnothers},
};

bool covers(const VerdictRow& row, const RecordCase& c) {
    const auto in = [](unsigned set, auto value) { return (set & any_of(value)) != 0; };
    return in(row.standing, c.standing) && in(row.whose, c.whose) && in(row.made, c.made) &&
           in(row.stands, c.stands) && in(row.names, c.names) && in(row.needed, c.needed) &&
           in(row.removable, c.removable);
}

// What each verdict says, and the status of its stop.
struct VerdictLine {
    Verdict verdict;
    VerdictText text;
};
constexpr VerdictLine kVerdictLines[] = {
    {Verdict::Nothing, {0, ""}},
    {Verdict::PutInPlace, {0, ""}},
    {Verdict::Complete, {0, " An interrupted run's rewrite is completed: {files}"}},
    {Verdict::NotCommitted, {0, " An interrupted run's rewrite was not committed; its files are as they were"}},
    {Verdict::RemoveAlone,
     {0, " The commit record {record} is not applied, as \"{name}\" {why}; it alone is removed, the files are left "
         "as they are"}},
    {Verdict::LeaveUnremovable,
     {0, " The commit record {record} is not applied, as \"{name}\" {why}; it is left as it stands, as only {who} "
         "may remove it"}},
    {Verdict::LeaveFolder,
     {0, " The commit record {record} is not applied, as \"{record}\" is a folder, not a file; it is left as it "
         "stands: move it away to let a record stand there"}},
    {Verdict::LeaveForItsRun,
     {0, " The commit record {record} names a rewrite that a run{build} in {where} made; it is left for that run "
         "to complete"}},
    {Verdict::LeaveAnothers,
     {0, " The commit record {record} is user {user}'s{made}, not this run's to complete; it is left as it "
         "stands"}},
    {Verdict::TakenMovable,
     {kErrOpenFailure, "{record} in {folder} is {holder}, not a commit record: move it away and run again."}},
    {Verdict::TakenFixed,
     {kErrPermission,
      "{record} in {folder} is {holder}, not a commit record, and only {who} may remove it: let one of them move "
      "it away and run again."}},
    {Verdict::StopOtherBuild,
     {kErrOpenFailure,
      "{record} is a commit record of another build (\"{format}\"), which this one cannot complete: run that build "
      "once here, which completes it, or remove {record} to keep the files as they stand."}},
    {Verdict::StopUnread,
     {kErrOpenFailure,  // in its place, the failure met reading the file that names the project's files
      "{unread}The rewrite that {record} names is not completed, as {file}, which names the project's files, cannot "
      "be read: mend that and run again, which completes it."}},
    {Verdict::StopUnreadAnothers,
     {kErrOpenFailure,  // in its place, the failure met reading the file that names the project's files
      "{unread}The rewrite that {record} names is user {user}'s{made}, which {user}'s next run {run} completes "
      "(where no run of {user}'s was cut short {cut}, {remover}remove {record}); {file}, which names the project's "
      "files, cannot be read: mend that and run again."}},
    {Verdict::StopAnothers,
     {kErrPermission,
      "The rewrite that {record} names is user {user}'s{made}: {user}'s next run {run} completes it (where no run "
      "of {user}'s was cut short {cut}, {remover}remove {record})."}},
    {Verdict::StopForItsRun,
     {kErrOpenFailure,
      "{record} names a rewrite that a run{build} in {where} made: run there once, which completes it, and run "
      "again here."}},
};

}  // namespace

Verdict verdict_of(const RecordCase& c) {
    for (const VerdictRow& row : kVerdicts)
        if (covers(row, c)) return row.verdict;
    return Verdict::Nothing;  // not reached: every case has its row
}

int rows_covering(const RecordCase& c) {
    return static_cast<int>(std::count_if(std::begin(kVerdicts), std::end(kVerdicts),
                                          [&](const VerdictRow& row) { return covers(row, c); }));
}

VerdictText text_of(Verdict v) {
    for (const VerdictLine& l : kVerdictLines)
        if (l.verdict == v) return l.text;
    return {0, ""};
}

std::string filled(std::string_view line, const std::vector<std::pair<std::string_view, std::string>>& fields) {
    std::string out;
    for (std::size_t i = 0; i < line.size();) {
        const std::size_t open = line.find('{', i);
        const std::size_t close = open == std::string_view::npos ? open : line.find('}', open);
        if (close == std::string_view::npos) {
            out.append(line.substr(i));
            break;
        }
        out.append(line.substr(i, open - i));
        const std::string_view field = line.substr(open + 1, close - open - 1);
        for (const auto& [name, value] : fields)
            if (name == field) out.append(value);
        i = close + 1;
    }
    return out;
}

namespace {

// The fields of a line (filled()).
using Fields = std::vector<std::pair<std::string, std::string>>;
std::vector<std::pair<std::string_view, std::string>> field_views(const Fields& fields) {
    std::vector<std::pair<std::string_view, std::string>> v;
    for (const auto& [name, value] : fields) v.emplace_back(name, value);
    return v;
}

// Why something that is not a regular file at the record's name is no
// record.
std::string not_a_file_why(platform::NameHolder h) {
    return h == platform::NameHolder::Other ? "is not a file" : std::string("is ") + holder_word(h) + ", not a file";
}

// The record's text, read from the regular file at its name without
// following a link or waiting on a FIFO; at most one byte more than a whole
// record may hold, so that one too long is never taken for whole.  `owner`
// tells who may have written it.  None where no regular file stands there
// after all (`holder` then tells what does), or where it is another user's
// file that this user may not read (every record is readable by all).
std::optional<std::string> record_text_read(const std::string& record, platform::FileOwner& owner,
                                            platform::NameHolder& holder) {
    const std::string path = os_path(record);
    SystemFile fd = platform::kNoFile;
    holder = platform::NameHolder::File;
    if (const int s = platform::open_untrusted(path, fd, owner); s == kErrOpenFailure || s == kErrNotFound) {
        holder = platform::what_stands_at(path);
        return std::nullopt;
    } else if (s == kErrPermission && owner.another) {
        return std::nullopt;
    } else if (s != 0)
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

// Whether the entry names one of the project's files: as the program
// spells it (a deletion), or the same file under another spelling.  A name
// that ends in a folder's separator names no file.
bool of_project(const Entry& e, const ProjectFiles& project) {
    const bool deletion = e.kind == Entry::Kind::Delete;
    const std::vector<std::string>& names = deletion ? project.deleted : project.rewritten;
    if (e.file.empty() || e.file.back() == '/' || e.file.back() == '\\') return false;
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) {
        return n == e.file || (!deletion && platform::same_file(os_path(n), os_path(e.file)));
    });
}

// Where the run that made a record worked: here where the record names
// this working folder by its identity, or, where the record is the
// runner's own or another user's, by its path (a working folder made again
// at its path, or restored from a copy, is the same working folder); a
// record of another build that names no working folder counts as made
// here, as it always has.
MadeIn made_in(const Parsed& p, const RecordCase& c) {
    const RunFolders& f = run_folders();
    const FileIdentity working =
        p.kind == platform::IdentityKind::DeviceNumber ? f.working_by_device : f.working;
    const bool named = p.working_folder != FileIdentity{} || !p.working_path.empty();
    if (!p.whole) return c.standing == Standing::OtherBuild ? MadeIn::Here : MadeIn::Elsewhere;
    if (c.standing == Standing::OtherBuild && !named) return MadeIn::Here;
    const bool by_identity = p.working_folder != FileIdentity{} && p.working_folder == working;
    const bool by_path = c.whose != Whose::OthersWrite && !p.working_path.empty() && p.working_path == f.working_path;
    return by_identity || by_path ? MadeIn::Here : MadeIn::Elsewhere;
}

// What stands at the record's name in a folder, judged: its case, its
// verdict, what it was read as, and the fields of its lines.
struct Judgement {
    std::string record;  // its name, as the program shows it
    RecordCase c;
    Verdict verdict = Verdict::Nothing;
    Parsed p;
    Fields fields;
};

// What stands at the record's name in `folder` (as the program names it),
// judged by one verdict (verdict_of) on what stands there, whose it is,
// where its run worked, what it names, whether this run needs the name and
// whether it may remove it.
Judgement judged(const std::string& folder, const ProjectFiles& project, bool needed) {
    Judgement j;
    j.record = record_name_in(folder);
    const std::string& record = j.record;
    const std::string path = os_path(record);
    RecordCase& c = j.c;
    c = {Standing::Nothing, Whose::Own, MadeIn::Here,
         folder == "." ? StandsIn::WorkingFolder : StandsIn::ParameterFolder, Names::Other, needed, true};
    platform::FileOwner owner;
    platform::NameHolder holder = platform::what_stands_at(path);
    std::optional<std::string> text;
    if (holder == platform::NameHolder::File) text = record_text_read(record, owner, holder);
    Parsed& p = j.p;
    std::optional<Refusal> refusal;
    if (text) p = parsed(*text);
    c.whose = owner.another ? Whose::Another : owner.others_write ? Whose::OthersWrite : Whose::Own;
    if (holder == platform::NameHolder::Nothing) c.standing = Standing::Nothing;
    else if (holder == platform::NameHolder::Folder) c.standing = Standing::Folder;
    else if (holder != platform::NameHolder::File) c.standing = Standing::NotAFile;
    else if (!text) c.standing = Standing::Unreadable;
    else if (p.other_format) c.standing = Standing::OtherBuild;
    else c.standing = p.checked ? Standing::Whole : Standing::NotWhole;
    c.made = made_in(p, c);
    // What a record names: another user's, one file of the project at
    // least, or what cannot be told (a file that may not be read, a format
    // not read, names that do not read back), unless the project's files
    // cannot be named; the runner's own, made here, files of the project's
    // kind (the identities it keeps guard the very files), else only the
    // project's files; each once, with a journal where one can stand.
    const bool unread = project.unread.error != 0;
    const bool claimed = c.standing == Standing::Unreadable || c.standing == Standing::Whole ||
                         c.standing == Standing::OtherBuild;
    if (!claimed) c.names = Names::Other;
    else if (c.whose == Whose::Another || c.standing == Standing::Unreadable)
        c.names = unread    ? Names::Unread
                  : !p.whole ? Names::Unknown
                  : std::any_of(p.entries.begin(), p.entries.end(), [&](const Entry& e) { return of_project(e, project); })
                      ? Names::Project
                      : Names::Other;
    else if (!p.whole) c.names = Names::Unknown;
    else if (p.refusal) refusal = p.refusal;
    else if (unread) c.names = Names::Unread;
    else refusal = refusal_of(p.entries, project, c.made != MadeIn::Here);
    if (claimed && p.whole && c.whose != Whose::Another && c.names != Names::Unread)
        c.names = refusal ? Names::Other : Names::Project;
    const platform::NameKeepers k =
        holder == platform::NameHolder::Nothing ? platform::NameKeepers{} : platform::keepers_of(path);
    c.removable = k.may_remove;

    // Why what stands there is no record the run applies.
    if (c.standing == Standing::NotAFile) refusal = Refusal{record, not_a_file_why(holder)};
    else if (c.standing == Standing::Folder) refusal = Refusal{record, "is a folder, not a file"};
    else if (c.whose == Whose::OthersWrite) refusal = Refusal{record, "is a file that others may write"};
    else if (c.whose == Whose::Another) refusal = Refusal{record, "is not a whole commit record"};

    // The fields of its lines.
    const std::string user = c.whose == Whose::Another || c.standing == Standing::Unreadable
                                 ? shown(platform::user_name(owner.user))
                                 : "";
    // Where that user's next run completes it: here, where its run worked
    // here (or, where that cannot be told, where it stands here); in the
    // working folder whose path it names; else in its own working folder.
    const bool told = c.standing == Standing::Whole && p.whole;
    const bool elsewhere = told && c.made == MadeIn::Elsewhere;
    const bool here = told ? c.made == MadeIn::Here : c.stands == StandsIn::WorkingFolder;
    const std::string where = p.working_path.empty() ? "another working folder" : shown(p.working_path);
    const std::string format = p.other_format ? shown(*p.other_format) : "";
    const std::string who = who_may_remove(k);
    j.fields = {{"record", shown(record)},
                {"build", p.other_format ? " of another build (\"" + format + "\")" : ""},
                {"name", refusal ? shown(refusal->name) : ""},
                {"why", refusal ? refusal->why : ""},
                {"user", user},
                {"where", where},
                {"format", format},
                {"run", here ? "here" : elsewhere ? "there" : "in its working folder"},
                {"cut", here ? "here" : "there"},
                {"who", who},
                {"remover", k.may_remove ? "" : "let " + who + " "},
                {"folder", folder_words(record)},
                {"holder", holder_word(holder)},
                {"made", c.standing == Standing::OtherBuild ? ", of another build (\"" + format + "\")"
                         : elsewhere                        ? ", made by a run in " + where
                                                            : ""}};
    if (unread) {
        j.fields.emplace_back("unread", project.unread.what.empty() ? "" : project.unread.what + "\n");
        j.fields.emplace_back("file", shown(project.unread.file));
    }
    j.verdict = verdict_of(c);
    return j;
}

// Carries out a verdict that stops the run, with its line; one on the file
// that names the project's files stops with the failure met reading it (a
// read that met the end of the file is a failure of its own number).
[[noreturn]] void stop_with(const Judgement& j, const ProjectFiles& project) {
    const VerdictText t = text_of(j.verdict);
    const std::string line = filled(t.line, field_views(j.fields));
    const ProjectFiles::Unread& unread = project.unread;
    if (j.verdict == Verdict::StopUnread || j.verdict == Verdict::StopUnreadAnothers)
        stop_on(unread.error == kStatusEnd ? kErrEndOfFile : unread.error, unread.file, line, unread.unit);
    stop_on(t.status, j.record, line);
}

// Carries out the verdict on what stands at a record's name, but the
// commit's own (PutInPlace, TakenMovable, TakenFixed), with its line: the
// record completed, or removed alone (where its removal is refused after
// all, judged again as what the run may not remove), left, or the run stops.
void carry_out(Judgement& j, const std::string& folder, const ProjectFiles& project) {
    const auto say = [&] { console_out().write_record(filled(text_of(j.verdict).line, field_views(j.fields))); };
    switch (j.verdict) {
    case Verdict::Nothing:
    case Verdict::PutInPlace:
    case Verdict::TakenMovable:
    case Verdict::TakenFixed: return;
    case Verdict::LeaveUnremovable:
    case Verdict::LeaveFolder:
    case Verdict::LeaveForItsRun:
    case Verdict::LeaveAnothers: return say();
    case Verdict::RemoveAlone: {
        const int s = platform::delete_name(os_path(j.record));
        if (s == kErrPermission) {
            j.c.removable = false;
            j.verdict = verdict_of(j.c);
            return carry_out(j, folder, project);
        }
        // A failure of the removal itself.
        if (s != 0) {
            const std::string line = j.c.whose == Whose::Another
                                         ? "{record} belongs to user {user} and is not applied, as \"{name}\" {why}: "
                                           "let {user}, or the folder's owner, remove it and run again."
                                         : "{record} is not applied, as \"{name}\" {why}: remove it and run again.";
            stop_on(s, j.record, filled(line, field_views(j.fields)));
        }
        return say();
    }
    case Verdict::StopOtherBuild:
    case Verdict::StopUnread:
    case Verdict::StopUnreadAnothers:
    case Verdict::StopAnothers:
    case Verdict::StopForItsRun: stop_with(j, project);
    case Verdict::NotCommitted:
    case Verdict::Complete: return complete(j.record, folder, j.p);
    }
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

void use_record_folder(std::string_view folder) { run_folders().record = std::string(folder); }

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
    // The record names the working folder its run works in.
    run_folders().working = internal::working_folder();
    run_folders().working_path = platform::full_folder_path(os_path("."));
    // Every name a record carries reads back; a record too long for the
    // reader is never made: the files whose names make it so (named by the
    // one with the longest) are not rewritten.
    if (const std::string text = record_text(entries); text.size() > kMostRecord) {
        const auto longest = std::max_element(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            return carried(a.file).size() + carried(a.journal).size() < carried(b.file).size() + carried(b.journal).size();
        });
        stop_on(kErrOpenFailure, longest->file,
                shown(longest->file) + " is not rewritten, as the names that the commit record of its group would "
                                       "carry are too long for it: give the files shorter names and run again.");
    }
    // The first record folder whose record's name the run needs and cannot
    // take, judged: where no other folder takes the record, no file changes.
    std::optional<Judgement> taken;
    // Something that keeps arriving at the name gives way to no end of
    // rounds: the commit fails as a write.
    constexpr int kMostRounds = 8;
    for (const std::string& folder : folders) {
        const std::string record = record_name_in(folder);
        platform::RewritePtr rewrite;
        SystemFile fd = platform::kNoFile;
        // Only where no record folder takes a new file do the files change
        // without a record.
        if (const int s = platform::open_name_rewrite(os_path(record), internal::working_folder(), rewrite, fd);
            s != 0) {
            if (s == kErrPermission) continue;
            return s;
        }
        // Its owner and mode before its sync, which makes them last too.
        if (const int s = platform::take_final_attributes(*rewrite); s != 0) return s;
        const std::string text = record_text(entries);
        if (const int s = platform::write_all(fd, text.data(), text.size()); s != 0) return s;
        if (platform::sync_file(fd) != 0) return kErrWrite;
        const FileIdentity id = platform::journal_identity(*rewrite);
        // The record goes in place only where nothing stands at its name:
        // what stands there, left at the start or arrived since, is judged
        // as at the start, the run needing the name.
        for (int round = 0;; ++round) {
            if (round == kMostRounds) return kErrWrite;
            Judgement j = judged(folder, run_folders().project, true);
            // (A removal refused after all turns the verdict to TakenFixed.)
            carry_out(j, folder, run_folders().project);
            if (j.verdict == Verdict::TakenMovable || j.verdict == Verdict::TakenFixed) {
                if (!taken) taken = std::move(j);
                break;
            }
            if (j.verdict != Verdict::PutInPlace) continue;
            internal::replacement_step(kRecordName, ReplacementStep::Commit);
            bool stood = false;
            if (const int s = platform::put_name_in_place(*rewrite, stood); s != 0) return s;
            if (stood) continue;
            made = true;
            run_folders().committed = folder;
            run_folders().committed_id = id;
            return 0;
        }
    }
    if (taken) stop_with(*taken, run_folders().project);
    return 0;
}

int end_commit() {
    internal::replacement_step(kRecordName, ReplacementStep::EndCommit);
    // Only the record this run put there goes.
    return platform::remove_name_of(os_path(record_name_in(run_folders().committed)), run_folders().committed_id);
}

int remove_journal(platform::Rewrite& r) {
    if (platform::journal_place(r) == JournalPlace::None) return 0;  // renamed into place
    platform::remove_temporary_file(r);
    return platform::sync_journal_folder(r);
}

void remove_leftover_journals(const std::vector<std::string>& files) {
    const std::vector<std::string> folders = record_folders();
    const platform::FileIdentity working = internal::working_folder();
    for (const std::string& file : files) platform::remove_leftover_journals(os_path(file), folders, working);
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
    RunFolders& f = run_folders();
    f.record.clear();
    f.working = internal::working_folder();
    f.working_by_device = platform::folder_identity(os_path("."), platform::IdentityKind::DeviceNumber);
    f.working_path = platform::full_folder_path(os_path("."));
    f.project = project_files();
    const ProjectFiles& project = f.project;
    for (const std::string& folder : {std::string("."), project.record_folder}) {
        if (folder.empty()) continue;
        // A record that a kill cut short before its rename is not one.
        platform::remove_leftover_temporary_files(os_path(record_name_in(folder)), internal::working_folder());
        Judgement j = judged(folder, project, false);
        carry_out(j, folder, project);
    }
}

}  // namespace rt::journal
