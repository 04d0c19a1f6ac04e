/*
 * Records every file change the runtime reports during a run, then replays the record on a model
 * of the disk to list each state a power cut could leave behind, and can lay such a state out on a
 * real directory. Recording snapshots the tree under a root, start() hooks note_change into the
 * runtime so each change is appended to a temporary log, and stop() unhooks it. states() reads the
 * log back through changes_in and feeds each change to a Disk. After each change that named
 * something, it asks the Disk for every choice of unsynced work kept or lost. materialize() writes
 * one state out, and count_as_recorded() makes the runtime see the materialized files under the
 * identities the recorded run saw.
 */
#include "crash_file_system.h"

#if !defined(_WIN32)

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

#include "runtime/platform/platform.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace crash {

namespace {

using rt::platform::FileChange;
using rt::platform::FileChangeNote;

// Torn writes split only at multiples of this many bytes from the file's start; see Disk::choices.
constexpr std::uint64_t kBlock = 4096;

// The identity of the file at `path` whose status is `st`, as the runtime
// gives it: its file system's own identity where it keeps one.
Id id_of(const std::string& path, const struct stat& st) {
    return {testing_support::file_system_of(path, st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}
// Only the permission, set-id and sticky bits are kept (07777); the file type bits are masked off,
// so chmod can take the mode back as is.
Access access_of(const struct stat& st) { return {st.st_uid, st.st_gid, st.st_mode & 07777u}; }

// ---- Recording, in the process that runs ------------------------------------------------

constinit int g_log = -1;

// A number goes in as its raw eight bytes in host order; Reader::number reads it back the same
// way, so writer and reader must share byte order.
void put_number(std::string& b, std::uint64_t v) { b.append(reinterpret_cast<const char*>(&v), sizeof v); }
// Text is its length as a number, then its bytes, so it may hold any byte, zero included.
void put_text(std::string& b, std::string_view s) {
    put_number(b, s.size());
    b.append(s);
}
void put_id(std::string& b, const Id& id) {
    put_number(b, id.dev);
    put_number(b, id.ino);
}
void put_access(std::string& b, const Access& a) {
    put_number(b, a.user);
    put_number(b, a.group);
    put_number(b, a.mode);
}

// Fills `id`, and `access` when asked, from fstat of the descriptor; on failure it returns false
// and the caller drops the change.
bool id_of_descriptor(int fd, Id& id, Access* access = nullptr) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    // The /proc/self/fd path names the same open file, so the identity helper gets a path as well
    // as the status.
    id = id_of("/proc/self/fd/" + std::to_string(fd), st);
    if (access) *access = access_of(st);
    return true;
}

// The folder that holds the name, and the name in it: from the note's
// folder, or from a path.
bool place_of(const FileChangeNote& n, Id& folder, std::string& name) {
    // When the note carries an open folder, the name is relative to it and is not split.
    if (n.folder != rt::platform::kNoFile) {
        name = n.name;
        return id_of_descriptor(n.folder, folder);
    }
    const std::string path(n.name);
    const std::size_t slash = path.rfind('/');
    // The name is split at its last slash: "a/b/c" gives folder "a/b" and name "c", "/x" gives "/"
    // and "x", and a bare "x" gives "." and "x".
    const std::string holder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    struct stat st {};
    if (::stat(holder.c_str(), &st) != 0) return false;
    folder = id_of(holder, st);
    return true;
}

// Each change goes to the log at once, whole, so that a run killed outright
// leaves every change it made before.
void note_change(const FileChangeNote& n) {
    // The first byte is the kind of change; the rest depends on the kind and matches what
    // changes_in reads back field by field.
    std::string b(1, static_cast<char>(n.change));
    Id file, folder;
    Access access;
    std::string name;
    switch (n.change) {
    case FileChange::Create:
        // A change whose file or folder can no longer be stat-ed is not logged at all.
        if (!id_of_descriptor(n.file, file, &access) || !place_of(n, folder, name)) return;
        put_id(b, folder);
        put_text(b, name);
        put_id(b, file);
        put_access(b, access);
        break;
    case FileChange::Write:
        if (!id_of_descriptor(n.file, file)) return;
        put_id(b, file);
        put_number(b, n.at);
        put_text(b, std::string_view(n.data, n.size));
        break;
    case FileChange::Truncate:
        if (!id_of_descriptor(n.file, file)) return;
        put_id(b, file);
        put_number(b, n.at);
        break;
    case FileChange::Rename:
    case FileChange::Remove:
        if (!place_of(n, folder, name)) return;
        put_id(b, folder);
        put_text(b, name);
        // Remove and Rename share one layout; only Rename adds the new name.
        if (n.change == FileChange::Rename) put_text(b, n.to);
        break;
    case FileChange::SyncFile:
        if (!id_of_descriptor(n.file, file, &access)) return;
        put_id(b, file);
        put_access(b, access);
        break;
    case FileChange::SyncFolder:
        if (!id_of_descriptor(n.file, file)) return;
        put_id(b, file);
        break;
    }
    // The body is framed by its length, so the reader can split records of any size holding any
    // bytes.
    std::string framed;
    put_text(framed, b);
    // The log is in append mode, and the loop goes on after a short write until every byte is out.
    for (std::string_view rest = framed; !rest.empty();) {
        const ssize_t w = ::write(g_log, rest.data(), rest.size());
        // A failed or zero-length write ends the process rather than leave a record with a change
        // missing.
        if (w <= 0) std::abort();
        rest.remove_prefix(static_cast<std::size_t>(w));
    }
}

// ---- Reading the record back ------------------------------------------------------------

struct Reader {
    // The bytes not yet read; each call takes its field off the front and throws when too few
    // remain.
    std::string_view rest;
    std::uint64_t number() {
        std::uint64_t v = 0;
        if (rest.size() < sizeof v) throw std::runtime_error("the crash record is cut short");
        std::copy_n(rest.data(), sizeof v, reinterpret_cast<char*>(&v));
        rest.remove_prefix(sizeof v);
        return v;
    }
    std::string text() {
        const std::uint64_t n = number();
        if (rest.size() < n) throw std::runtime_error("the crash record is cut short");
        std::string s(rest.substr(0, n));
        rest.remove_prefix(n);
        return s;
    }
    Id id() {
        Id i;
        i.dev = number();
        i.ino = number();
        return i;
    }
    Access access() {
        Access a;
        a.user = static_cast<std::uint32_t>(number());
        a.group = static_cast<std::uint32_t>(number());
        a.mode = static_cast<std::uint32_t>(number());
        return a;
    }
};

// One change as read back from the log; only the fields its kind carries are set, the rest keep
// their defaults.
struct Change {
    FileChange change;
    Id file, folder;
    std::string name, to, bytes;
    std::uint64_t at = 0;
    Access access;  // of the file created or synced
};

// Reads the whole log, splits it into length-framed records and decodes each by the kind byte at
// its front, in the order written.
std::vector<Change> changes_in(const std::string& log) {
    std::ifstream in(log, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    const std::string bytes = all.str();
    std::vector<Change> changes;
    // An empty or missing log yields no changes; a last record cut short throws from Reader.
    for (Reader outer{bytes}; !outer.rest.empty();) {
        const std::string one = outer.text();
        Reader r{one};
        // Skips the kind byte, which is read from `one` directly.
        r.rest.remove_prefix(1);
        Change c{static_cast<FileChange>(one.at(0)), {}, {}, {}, {}, {}, 0, {}};
        switch (c.change) {
        case FileChange::Create:
            c.folder = r.id();
            c.name = r.text();
            c.file = r.id();
            c.access = r.access();
            break;
        case FileChange::Write:
            c.file = r.id();
            c.at = r.number();
            c.bytes = r.text();
            break;
        case FileChange::Truncate:
            c.file = r.id();
            c.at = r.number();
            break;
        case FileChange::Rename:
        case FileChange::Remove:
            c.folder = r.id();
            c.name = r.text();
            if (c.change == FileChange::Rename) c.to = r.text();
            break;
        case FileChange::SyncFile:
            c.file = r.id();
            c.access = r.access();
            break;
        // The identity logged for a folder sync is that of the synced descriptor, and it is read
        // back as the folder.
        case FileChange::SyncFolder:
            c.folder = r.id();
            break;
        }
        changes.push_back(std::move(c));
    }
    return changes;
}

// ---- The disk as a power cut leaves it ----------------------------------------------------

// A write or a cut of a file's content, not yet synced.
struct ContentChange {
    // True for a cut of the content to length `at`, false for a write of `bytes` at offset `at`.
    bool cut;
    std::uint64_t at;  // where the bytes go; the length cut to
    std::string bytes;
};

// Applies one change, keeping only the first `keep` bytes of a write; a cut ignores `keep`.
// Example: "abc" with "xy" written at 5 becomes "abc\0\0xy" with keep 2, and "abc\0\0x" with keep
// 1.
void change_content(std::string& content, const ContentChange& c, std::uint64_t keep) {
    if (c.cut) {
        content.resize(c.at);
        return;
    }
    const std::uint64_t n = std::min<std::uint64_t>(keep, c.bytes.size());
    // A write past the end first pads with zero bytes.
    if (content.size() < c.at + n) content.resize(c.at + n, '\0');
    content.replace(c.at, n, c.bytes, 0, n);
}

// One file of the model: the content known to be on disk, and the writes and cuts since its last
// sync, in the order made.
struct ModelFile {
    std::string synced;
    std::vector<ContentChange> unsynced;
    Id id;          // as the recorded run knew it
    Access access;  // as of the run's last word of it

    // The content with the first `whole` unsynced changes, and `part` bytes
    // of the next one.
    std::string content(std::size_t whole, std::uint64_t part = 0) const {
        std::string c = synced;
        // Changes apply in order, so a later write over the same bytes wins.
        for (std::size_t i = 0; i < whole; ++i) change_content(c, unsynced[i], unsynced[i].bytes.size());
        // `unsynced[whole]` must exist whenever `part` is not zero.
        if (part > 0) change_content(c, unsynced[whole], part);
        return c;
    }
};

// A change of a folder's names, not yet synced: `name` made for `file`
// (to empty), removed (file -1), or renamed to `to`.
struct NameChange {
    std::string name, to;
    int file = -1;
};

// Applies a name change to a map of name to file index. A rename of a name not in the map does
// nothing; a rename onto a taken name replaces it.
void change_names(std::map<std::string, int>& names, const NameChange& c) {
    if (!c.to.empty()) {
        const auto from = names.find(c.name);
        if (from == names.end()) return;
        names[c.to] = from->second;
        names.erase(c.name);
    } else if (c.file >= 0) {
        names[c.name] = c.file;
    } else {
        names.erase(c.name);
    }
}

// A folder of the model: its path from the root ("" for the root), its names as last synced, its
// names as the run now sees them, and the name changes between the two, in order.
struct ModelFolder {
    std::string path;
    std::map<std::string, int> synced, now;
    std::vector<NameChange> unsynced;
};

// What of the unsynced a state keeps: of the content, none, all, or all
// with the last write torn (`torn_file`'s last change kept to `part`
// bytes); of each folder's names, the first `names[i]` changes.
struct Kept {
    enum class Content { None, All, Torn } content = Content::None;
    int torn_file = -1;
    std::uint64_t part = 0;
    std::vector<std::size_t> names;
};

// A Kept with no name choices yet; choices() sets `names` for every folder before it is used.
Kept kept_content(Kept::Content content, int torn_file = -1, std::uint64_t part = 0) {
    Kept k;
    k.content = content;
    k.torn_file = torn_file;
    k.part = part;
    return k;
}

// The model disk. Files and folders are numbered by their place in files_ and folders_, and
// recorded identities map to those numbers. take() moves it one change forward; choices() and
// files() describe the states a cut at that moment may leave.
class Disk {
  public:
    // Each recorded file starts synced in the folder of its parent path; a file whose parent is
    // not a recorded folder stays out of the model.
    Disk(const std::vector<Folder>& folders, const Files& files) {
        for (const Folder& folder : folders) {
            folder_of_[folder.id] = static_cast<int>(folders_.size());
            folders_.push_back({folder.path, {}, {}, {}});
        }
        for (const auto& [path, file] : files) {
            const fs::path p(path);
            const std::string holder = p.parent_path().string();
            const auto f = std::find_if(folders_.begin(), folders_.end(),
                                        [&](const ModelFolder& m) { return m.path == holder; });
            if (f == folders_.end()) continue;
            const int k = static_cast<int>(files_.size());
            files_.push_back({file.bytes, {}, file.id, file.access});
            file_of_[file.id] = k;
            f->synced[p.filename().string()] = k;
            f->now[p.filename().string()] = k;
        }
    }

    // The change done; its words for messages.
    std::string take(const Change& c) {
        // A change naming a file or folder the model does not know gives no words, and the caller
        // then makes no new states for it.
        const auto folder = folder_of_.find(c.folder);
        const auto file = file_of_.find(c.file);
        ModelFolder* d = folder == folder_of_.end() ? nullptr : &folders_[static_cast<std::size_t>(folder->second)];
        // Cleared on every change, so a torn write is offered only right after that write.
        last_write_ = -1;
        switch (c.change) {
        case FileChange::Create: {
            if (!d) return "";
            const auto there = d->now.find(c.name);
            // A create of a name that already holds the same file, as when an existing file is
            // opened, changes only its access.
            if (there != d->now.end() && file != file_of_.end() && there->second == file->second) {
                files_[static_cast<std::size_t>(file->second)].access = c.access;
                return "";
            }
            const int k = static_cast<int>(files_.size());
            files_.push_back({{}, {}, c.file, c.access});
            file_of_[c.file] = k;
            // The name stays unsynced until its folder is synced; the new file starts empty with
            // nothing synced.
            d->unsynced.push_back({c.name, {}, k});
            d->now[c.name] = k;
            return "create " + where(*d, c.name);
        }
        case FileChange::Write:
        case FileChange::Truncate: {
            if (file == file_of_.end()) return "";
            files_[static_cast<std::size_t>(file->second)].unsynced.push_back(
                {c.change == FileChange::Truncate, c.at, c.bytes});
            if (c.change == FileChange::Truncate) return "cut " + name_of(file->second) + " to " + std::to_string(c.at);
            // A cut is not marked as the last write, so it is never torn.
            last_write_ = file->second;
            return "write " + std::to_string(c.bytes.size()) + " bytes at " + std::to_string(c.at) + " of " +
                   name_of(file->second);
        }
        case FileChange::Rename:
            if (!d) return "";
            // File index 0 is not read for a rename; change_names tells a rename apart by its
            // nonempty `to`.
            d->unsynced.push_back({c.name, c.to, 0});
            change_names(d->now, d->unsynced.back());
            return "rename " + where(*d, c.name) + " to " + c.to;
        case FileChange::Remove:
            if (!d) return "";
            d->unsynced.push_back({c.name, {}, -1});
            d->now.erase(c.name);
            return "remove " + where(*d, c.name);
        case FileChange::SyncFile: {
            if (file == file_of_.end()) return "";
            ModelFile& m = files_[static_cast<std::size_t>(file->second)];
            // A file sync folds every unsynced change into the synced content and takes the access
            // logged at the sync.
            m.synced = m.content(m.unsynced.size());
            m.unsynced.clear();
            m.access = c.access;
            return "sync " + name_of(file->second);
        }
        case FileChange::SyncFolder: {
            if (!d) return "";
            // A folder sync makes its current names the synced ones; it does not sync the files
            // they name.
            d->synced = d->now;
            d->unsynced.clear();
            return "sync folder " + (d->path.empty() ? std::string(".") : d->path);
        }
        }
        return "";
    }

    // The ways a power cut now may leave the unsynced, each with its words.
    std::vector<std::pair<Kept, std::string>> choices() const {
        // The content choices are all lost or all kept, for every file together, plus the torn
        // cases of the last write.
        std::vector<std::pair<Kept, std::string>> contents = {{kept_content(Kept::Content::None), "writes lost"},
                                                              {kept_content(Kept::Content::All), "writes kept"}};
        if (last_write_ >= 0) {
            const ModelFile& m = files_[static_cast<std::size_t>(last_write_)];
            const ContentChange& w = m.unsynced.back();
            // Tears fall at each block boundary strictly inside the write. Example: 9000 bytes
            // written at 1000 end at 10000 and tear at 4096 and 8192, keeping their first 3096 or
            // 7192 bytes.
            for (std::uint64_t b = (w.at / kBlock + 1) * kBlock; b < w.at + w.bytes.size(); b += kBlock)
                contents.push_back({kept_content(Kept::Content::Torn, last_write_, b - w.at),
                                    "the last write torn at byte " + std::to_string(b)});
        }
        const std::size_t n = folders_.size();
        std::vector<std::pair<std::vector<std::size_t>, std::string>> names;
        std::vector<std::size_t> none(n, 0), all(n);
        for (std::size_t i = 0; i < n; ++i) all[i] = folders_[i].unsynced.size();
        names.push_back({none, "name changes lost"});
        names.push_back({all, "name changes kept"});
        // For each folder, each proper prefix of its changes is kept while every other folder
        // keeps none or all of theirs. A folder with 3 changes adds prefixes 1 and 2, twice each,
        // so 4 choices beyond the two shared ones.
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t p = 1; p < folders_[i].unsynced.size(); ++p)
                for (const auto* others : {&none, &all}) {
                    std::vector<std::size_t> k = *others;
                    k[i] = p;
                    names.push_back({k, "the first " + std::to_string(p) + " name changes of folder " +
                                            (folders_[i].path.empty() ? "." : folders_[i].path) + " kept, " +
                                            (others == &none ? "the others lost" : "the others kept")});
                }
        // Every content choice is paired with every name choice, so the count is their product;
        // states() drops duplicates.
        std::vector<std::pair<Kept, std::string>> out;
        for (const auto& [c, cwords] : contents)
            for (const auto& [k, nwords] : names) {
                Kept kept = c;
                kept.names = k;
                out.push_back({kept, cwords + ", " + nwords});
            }
        return out;
    }

    // The files as `kept` leaves them.
    Files files(const Kept& kept) const {
        // Each folder's names are its synced names plus the kept prefix of its changes; a file
        // left with no kept name is absent from the result.
        Files out;
        for (std::size_t i = 0; i < folders_.size(); ++i) {
            const ModelFolder& d = folders_[i];
            std::map<std::string, int> names = d.synced;
            for (std::size_t c = 0; c < kept.names[i]; ++c) change_names(names, d.unsynced[c]);
            for (const auto& [name, k] : names) {
                const ModelFile& m = files_[static_cast<std::size_t>(k)];
                std::string bytes;
                // With writes lost a file has its synced content, which for a file created during
                // the run is empty.
                if (kept.content == Kept::Content::None) bytes = m.synced;
                else if (kept.content == Kept::Content::Torn && k == kept.torn_file)
                    bytes = m.content(m.unsynced.size() - 1, kept.part);
                else bytes = m.content(m.unsynced.size());
                out[where(d, name)] = {std::move(bytes), m.id, m.access};
            }
        }
        return out;
    }

  private:
    std::string where(const ModelFolder& d, const std::string& name) const {
        return d.path.empty() ? name : d.path + "/" + name;
    }
    // The file's current name for messages, found by searching every folder's current names; the
    // first match is used.
    std::string name_of(int file) const {
        for (const ModelFolder& d : folders_)
            for (const auto& [name, k] : d.now)
                if (k == file) return where(d, name);
        return "a file without a name";
    }

    std::vector<ModelFile> files_;
    std::vector<ModelFolder> folders_;
    std::map<Id, int> file_of_, folder_of_;
    int last_write_ = -1;  // the file of the last change, where that was a write
};

}  // namespace

// Opens a fresh log, then snapshots the root and everything under it as the state before the run.
Recording::Recording(const std::string& root) {
    // mkstemp replaces the Xs in place, so afterwards the buffer holds the log's path.
    char log[] = "/tmp/crash-record-XXXXXX";
    log_fd_ = ::mkstemp(log);
    if (log_fd_ < 0) throw std::runtime_error("no crash record");
    log_ = log;
    ::fcntl(log_fd_, F_SETFL, O_APPEND);
    struct stat st {};
    ::stat(root.c_str(), &st);
    // The root is the first folder, with path "", so files directly under it match it in Disk by
    // their empty parent path.
    folders_.push_back({"", id_of(root, st), access_of(st)});
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        // lstat does not follow links, so a link is neither a folder nor a regular file here and
        // is skipped.
        if (::lstat(e.path().c_str(), &st) != 0) continue;
        const std::string rel = fs::relative(e.path(), root).string();
        // The iterator yields a folder before what lies inside it, which the reverse folder order
        // in materialize relies on.
        if (S_ISDIR(st.st_mode)) folders_.push_back({rel, id_of(e.path().string(), st), access_of(st)});
        if (!S_ISREG(st.st_mode)) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files_[rel] = {bytes.str(), id_of(e.path().string(), st), access_of(st)};
    }
}

// Unhooks the runtime first, so no change is noted to a descriptor about to be closed.
Recording::~Recording() {
    stop();
    ::close(log_fd_);
    ::unlink(log_.c_str());
}

void Recording::start() const {
    // Both the log and the hook are process-wide, so one recording at a time can be noting
    // changes.
    g_log = log_fd_;
    rt::platform::set_file_change_call(note_change);
}

void Recording::stop() {
    // The hook goes before the log, so a change noted in between never writes to -1.
    rt::platform::set_file_change_call(nullptr);
    g_log = -1;
}

// Replays the log and returns each distinct state a power cut could leave: before the run and
// after each change the model took. Files named in `ignored` do not count when telling states
// apart.
std::vector<State> Recording::states(const std::set<std::string>& ignored) const {
    Disk disk(folders_, files_);
    std::vector<State> states;
    std::unordered_set<std::string> seen;
    // Choices that give the same files, identities and access make one state; the first one found
    // keeps its words.
    const auto cut_now = [&](const std::string& after) {
        for (auto& [kept, words] : disk.choices()) {
            Files f = disk.files(kept);
            std::string key;
            for (const auto& [path, file] : f) {
                // An ignored file is left out of the key only; it stays in the state's files.
                if (ignored.count(fs::path(path).filename().string())) continue;
                key.append(path).append(1, '\0');
                // Content enters the key as its std::hash, with the path, identity and access
                // beside it.
                key.append(std::to_string(std::hash<std::string>{}(file.bytes))).append(1, ' ');
                for (const std::uint64_t v : {file.id.dev, file.id.ino, std::uint64_t{file.access.user},
                                              std::uint64_t{file.access.group}, std::uint64_t{file.access.mode}})
                    key.append(std::to_string(v)).append(1, ' ');
                key.append(1, '\0');
            }
            if (seen.insert(key).second) states.push_back({std::move(f), after + ": " + words});
        }
    };
    cut_now("before the run");
    int step = 0;
    for (const Change& c : changes_in(log_)) {
        ++step;
        const std::string words = disk.take(c);
        // A change the model drops gives no new states but still counts as a step, so step numbers
        // follow the log.
        if (!words.empty()) cut_now("after step " + std::to_string(step) + " (" + words + ")");
    }
    return states;
}

namespace {

// The file or folder at `path` takes `access`, its mode last (a change of
// owner drops set-id bits); a process other than the superuser's keeps what
// it may not give.  Its identity.
Id give_access(const std::string& path, const Access& access) {
    struct stat st {};
    // Ownership is changed only by the superuser and only where it differs.
    if (::lstat(path.c_str(), &st) != 0) throw std::runtime_error("a materialized file is gone: " + path);
    if ((st.st_uid != access.user || st.st_gid != access.group) && ::geteuid() == 0 &&
        ::lchown(path.c_str(), access.user, access.group) != 0)
        throw std::runtime_error("no owner for a materialized file: " + path);
    if (::chmod(path.c_str(), access.mode) != 0) throw std::runtime_error("no mode for a materialized file: " + path);
    // The identity comes from the lstat before chmod, which does not change it.
    return id_of(path, st);
}

// Made on first use, as a run may start before main.
Identities& recorded_identities() {
    static Identities identities;
    return identities;
}

rt::platform::FileIdentity recorded_identity(rt::platform::FileIdentity seen) {
    const Identities& ids = recorded_identities();
    const auto found = ids.find({seen.device, seen.number});
    // Known identities map straight back to the ones the recorded run saw.
    if (found != ids.end()) return {found->second.dev, found->second.ino};
    // A file the run on the state makes may have been given the number of a
    // file that the recorded run knew and removed: it takes a device number
    // that no system gives, so that it stands apart from every such file.
    return {seen.device | (std::uint64_t{1} << 63), seen.number};
}

}  // namespace

// Lays the state out under `root` and returns, for each file and folder made, its new identity
// mapped to the recorded one.
Identities Recording::materialize(const State& state, const std::string& root) const {
    Identities ids;
    fs::create_directories(root);
    // Every recorded folder is made, even one the state leaves empty.
    for (const Folder& f : folders_)
        if (!f.path.empty()) fs::create_directories(fs::path(root) / f.path);
    for (const auto& [path, file] : state.files) {
        const std::string at = (fs::path(root) / path).string();
        // A file already at the path is truncated before the state's bytes are written.
        std::ofstream out(at, std::ios::binary | std::ios::trunc);
        out.write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
        out.close();
        ids[give_access(at, file.access)] = file.id;
    }
    // The folders last, as one may be closed to new files; the deepest
    // first, so that each is still open to its way down.
    for (auto f = folders_.rbegin(); f != folders_.rend(); ++f)
        ids[give_access((fs::path(root) / f->path).string(), f->access)] = f->id;
    return ids;
}

void Recording::count_as_recorded(const Identities& identities) {
    // The mapping replaces any earlier one; the installed call then maps each identity the runtime
    // asks about.
    recorded_identities() = identities;
    rt::platform::set_identity_call(recorded_identity);
}

}  // namespace crash

#endif
