#include "runtime/replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/stops.h"
#include "runtime/text.h"
#include "runtime/unit_internals.h"

namespace rt {

namespace {

using internal::folder_and_name;
using internal::open_error_from_errno;
using internal::refused_or;
using internal::write_all;

// An open descriptor, closed with its owner.
class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& o) noexcept {
        std::swap(fd_, o.fd_);
        return *this;
    }
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// ---------------------------------------------------------------------------
// Temporary files of replacements that a terminating signal must not leave
// behind.  SIGTERM, SIGINT, SIGHUP and SIGQUIT remove every one that still
// exists and then end the process as the signal itself would have.  A signal
// handler may only make async-signal-safe calls, so each live temporary file
// stands in fixed storage as its folder's descriptor and its name; a slot is
// filled and emptied while these signals are held back, so the handler never
// sees one half written.

constexpr int kTerminatingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

struct LiveTempSlot {
    volatile std::sig_atomic_t live = 0;
    int folder = -1;
    char name[NAME_MAX + 1] = {};
};
// More live temporary files than slots (the program has at most three)
// still work; a signal would leave the others to the next replacement.
LiveTempSlot g_live_temps[16];

void remove_live_temps_and_end(int signal) {
    for (const LiveTempSlot& slot : g_live_temps)
        if (slot.live) ::unlinkat(slot.folder, slot.name, 0);
    // Then the signal's own default action: raised again here, the signal
    // waits while this handler runs and ends the process once it returns.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    ::sigaction(signal, &default_action, nullptr);
    ::raise(signal);
}

sigset_t terminating_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kTerminatingSignals) sigaddset(&set, signal);
    return set;
}

// Installed with each replacement for the signals that still have their
// default action: a signal the process was started to ignore (as under
// nohup) stays ignored.
void install_signal_handler() {
    struct sigaction action {};
    action.sa_handler = remove_live_temps_and_end;
    action.sa_mask = terminating_signal_set();
    for (const int signal : kTerminatingSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            ::sigaction(signal, &action, nullptr);
    }
}

// While it lives, the terminating signals wait (errno is kept).
class TerminatingSignalsHeld {
  public:
    TerminatingSignalsHeld() {
        const sigset_t set = terminating_signal_set();
        ::pthread_sigmask(SIG_BLOCK, &set, &saved_);
    }
    ~TerminatingSignalsHeld() {
        const int e = errno;
        ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
        errno = e;
    }
    TerminatingSignalsHeld(const TerminatingSignalsHeld&) = delete;
    TerminatingSignalsHeld& operator=(const TerminatingSignalsHeld&) = delete;

  private:
    sigset_t saved_;
};

// Six letters or digits that make a temporary file's name unique.
void fill_unique(char* six) {
    static constexpr char kLettersAndDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned long fallback = static_cast<unsigned long>(::getpid()) ^ static_cast<unsigned long>(std::time(nullptr));
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        for (unsigned char& b : bytes) {
            fallback = fallback * 6364136223846793005UL + 1442695040888963407UL;
            b = static_cast<unsigned char>(fallback >> 56);
        }
    }
    for (std::size_t i = 0; i < sizeof bytes; ++i) six[i] = kLettersAndDigits[bytes[i] % 62];
}

// A temporary file with a unique name in a folder (whose descriptor its
// owner keeps open), registered for the signal handler from its creation
// until it is renamed or removed; removed when dropped.
class TempFile {
  public:
    TempFile() = default;
    TempFile(TempFile&& o) noexcept
        : folder_(o.folder_), name_(std::exchange(o.name_, {})), slot_(std::exchange(o.slot_, -1)) {}
    TempFile& operator=(TempFile&&) = delete;
    ~TempFile() { remove(); }

    // Creates ".<name>.new-XXXXXX" in `folder` with `mode` (the umask and
    // the folder's default ACL apply); its descriptor, or -1 with errno set.
    int create(int folder, std::string_view name, mode_t mode) {
        install_signal_handler();
        TerminatingSignalsHeld held;
        std::string temp(1, '.');
        temp.append(name).append(".new-XXXXXX");
        for (int attempt = 0; attempt < 100; ++attempt) {
            fill_unique(temp.data() + temp.size() - 6);
            const int fd = ::openat(folder, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd < 0 && errno == EEXIST) continue;
            if (fd < 0) return -1;
            folder_ = folder;
            name_ = std::move(temp);
            for (int i = 0; i < static_cast<int>(std::size(g_live_temps)); ++i) {
                if (g_live_temps[i].live) continue;
                g_live_temps[i].folder = folder;
                std::memcpy(g_live_temps[i].name, name_.c_str(), name_.size() + 1);
                g_live_temps[i].live = 1;
                slot_ = i;
                break;
            }
            return fd;
        }
        errno = EEXIST;
        return -1;
    }

    bool exists() const { return !name_.empty(); }

    // Renamed over `target` in the same folder: 0, or -1 with errno set and
    // the file still there.
    int rename_over(const std::string& target) {
        TerminatingSignalsHeld held;
        if (::renameat(folder_, name_.c_str(), folder_, target.c_str()) != 0) return -1;
        forget();
        return 0;
    }

    void remove() {
        if (!exists()) return;
        TerminatingSignalsHeld held;
        ::unlinkat(folder_, name_.c_str(), 0);
        forget();
    }

  private:
    void forget() {
        if (slot_ >= 0) g_live_temps[slot_].live = 0;
        slot_ = -1;
        name_.clear();
    }

    int folder_ = -1;
    std::string name_;  // empty when there is no file
    int slot_ = -1;     // its slot in g_live_temps, -1 without one
};

ReplacementHook g_replacement_hook = nullptr;

void replacement_step(std::string_view name, ReplacementStep step) {
    if (g_replacement_hook) g_replacement_hook(name, step);
}

// ---------------------------------------------------------------------------
// The file a replacement rewrites, found relative to its folder.

// The file at the end of a path, past every symbolic link: the folder that
// holds it and its name there, which is never a symbolic link.
struct Target {
    Descriptor folder;  // O_PATH
    std::string name;
    Descriptor file;    // opened for writing; none when the file does not exist
    struct stat st {};  // of the file, when it exists
};

// Opens the folder `folder` relative to the folder `at` (AT_FDCWD: the
// process's own) to work in: -1 with errno set where it fails.
int open_folder(int at, const std::string& folder) {
    return ::openat(at, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Opens the file `name` of the folder `folder` for writing, without
// truncating it: -1 with errno set where it fails.
int open_for_writing(int folder, const std::string& name) {
    return ::openat(folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
}

// Finds the file that `path` names, following symbolic links step by step,
// each relative to the folder of the link, so that no path longer than one
// the program or a link gives is ever built.  0 or the open's error number.
int find_target(const std::string& path, OpenStatus status, Target& t) {
    auto [folder, name] = folder_and_name(path);
    t.folder = Descriptor(open_folder(AT_FDCWD, folder));
    if (!t.folder) return open_error_from_errno(status);
    constexpr int kMostLinks = 40;  // as the system follows them
    for (int links = 0;; ++links) {
        if (name.empty() || name == "." || name == "..") return kErrOpenFailure;  // a folder
        if (::fstatat(t.folder.get(), name.c_str(), &t.st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return open_error_from_errno(status);
            if (status == OpenStatus::Old) return kErrNotFound;
            t.name = std::move(name);
            return 0;
        }
        if (!S_ISLNK(t.st.st_mode)) break;
        if (links == kMostLinks) return kErrOpenFailure;
        std::string link(static_cast<std::size_t>(t.st.st_size > 0 ? t.st.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = ::readlinkat(t.folder.get(), name.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return kErrOpenFailure;
        link.resize(static_cast<std::size_t>(n));
        std::tie(folder, name) = folder_and_name(link);
        const int next = open_folder(link.front() == '/' ? AT_FDCWD : t.folder.get(), folder);
        if (next < 0) return open_error_from_errno(status);
        t.folder = Descriptor(next);
    }
    if (!S_ISREG(t.st.st_mode)) return kErrOpenFailure;
    t.name = std::move(name);
    t.file = Descriptor(open_for_writing(t.folder.get(), t.name));
    if (!t.file || ::fstat(t.file.get(), &t.st) != 0) return open_error_from_errno(status);
    return 0;
}

// Errors with which a folder refuses a new file, or the rename of one over
// the file, for reasons that may still let the file itself be written.
bool refuses_new_names(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == EBUSY || error == ENAMETOOLONG;
}

// Whether the system is asked if a file is a mount point of its own; where
// it does not tell (kernels before 5.8), a file on another device than its
// folder counts as one, and a refusal met when the temporary file is made
// or renamed does the rest.
bool g_mount_roots_reported = true;

// Whether the folder will refuse to rename a new file over the existing
// one: a file that is a mount point of its own (a single-file volume), or
// another user's file in a folder with the sticky bit, which only the owner
// of the file or of the folder, or the superuser, may replace.
bool rename_refused(const Target& t) {
    struct stat folder {};
    if (::fstat(t.folder.get(), &folder) != 0) return false;
    struct statx sx {};
    if (g_mount_roots_reported && ::statx(t.file.get(), "", AT_EMPTY_PATH, 0, &sx) == 0 &&
        (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)) {
        if (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) return true;
    } else if (folder.st_dev != t.st.st_dev) {
        return true;
    }
    const uid_t me = ::geteuid();
    return (folder.st_mode & S_ISVTX) && me != 0 && me != t.st.st_uid && me != folder.st_uid;
}

// Gives the new file `to` the access ACL of the file `from`, or none where
// that has none: the folder's default ACL, which the new file took when it
// was created, does not replace the file's own.  True where done, or where
// the file system has no ACLs.
bool keeps_access_acl(int from, int to) {
    static constexpr const char* kAccessAcl = "system.posix_acl_access";
    const ssize_t size = ::fgetxattr(from, kAccessAcl, nullptr, 0);
    if (size < 0 && errno == ENODATA)
        return ::fremovexattr(to, kAccessAcl) == 0 || errno == ENODATA || errno == ENOTSUP;
    if (size < 0) return errno == ENOTSUP;
    std::vector<char> acl(static_cast<std::size_t>(size));
    const ssize_t n = ::fgetxattr(from, kAccessAcl, acl.data(), acl.size());
    return n >= 0 && ::fsetxattr(to, kAccessAcl, acl.data(), static_cast<std::size_t>(n), 0) == 0;
}

// The new file `fd` takes the old one's owner and group, then its access
// ACL, and last its mode, as a change of owner drops set-id bits.  False
// where any of them cannot be kept: a user other than the superuser cannot
// give a new file another user's ownership (nor a group it is not in), and
// the file must stay its owner's, so it is then rewritten in place.
bool takes_attributes_of(int fd, const Target& t) {
    return ::fchown(fd, t.st.st_uid, t.st.st_gid) == 0 && keeps_access_acl(t.file.get(), fd) &&
           ::fchmod(fd, t.st.st_mode & 07777) == 0;
}

// ".<name>.new-" and six letters or digits: the name of a temporary file
// that replaces the file `name`.
bool is_temp_name_of(std::string_view entry, std::string_view name) {
    constexpr std::string_view kNew = ".new-";
    constexpr std::size_t kUnique = 6;
    if (entry.size() != 1 + name.size() + kNew.size() + kUnique || entry[0] != '.' ||
        entry.substr(1, name.size()) != name || entry.substr(1 + name.size(), kNew.size()) != kNew)
        return false;
    for (const char c : entry.substr(entry.size() - kUnique))
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// Removes the temporary files of `name` that a killed run left in the
// folder: regular files of that exact name form only, never what a symbolic
// link of such a name points to.
void remove_leftover_temps(int folder, std::string_view name) {
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    while (const dirent* e = ::readdir(dir)) {
        struct stat st {};
        if (is_temp_name_of(e->d_name, name) && ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode))
            ::unlinkat(fd, e->d_name, 0);
    }
    ::closedir(dir);
}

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
    ReplacementUnit(int fd, std::string name, Target target, TempFile temp)
        : content_(internal::file_unit(fd, name, true)),
          fd_(fd),
          name_(std::move(name)),
          folder_(std::move(target.folder)),
          target_name_(std::move(target.name)),
          target_(std::move(target.file)),
          temp_(std::move(temp)),
          in_place_(!temp_.exists()) {}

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
    // is no file yet.
    bool replaces_file() const { return written_ || !target_; }

    // The new content complete, on disk or in memory, ready to take the
    // file's place.  Records that did not reach it are lost: it never takes
    // the file's place, whoever took the status of the failed write.
    int make_ready() {
        remember(content_->flush());
        if (failure_ != 0 || ready_) return failure_;
        if (::fsync(fd_) != 0) return remember(kErrWrite);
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

    int end_connection(CloseStatus status) override {
        if (status != CloseStatus::Replace || !replaces_file()) return 0;  // the destructor discards
        replacement_step(name_, ReplacementStep::PutInPlace);
        if (const int s = make_ready(); s != 0) return s;
        return in_place_ ? write_in_place() : rename_into_place();
    }

  private:
    // Notes the first failed write or flush; the status goes on as it is.
    int remember(int status) {
        if (failure_ == 0) failure_ = status;
        return status;
    }

    // The temporary file renamed over the file, and the folder synced so
    // that the new name lasts.
    int rename_into_place() {
        if (temp_.rename_over(target_name_) == 0) return internal::sync_folder(folder_.get(), ".");
        // A refusal the open could not foresee: the file now under the
        // name, which may be written, takes the complete new content in
        // place.
        if (!target_ || !refuses_new_names(errno)) return refused_or(kErrWrite);
        Descriptor now(open_for_writing(folder_.get(), target_name_));
        if (!now) return refused_or(kErrWrite);
        target_ = std::move(now);
        in_place_ = true;
        const int s = write_in_place();
        temp_.remove();
        return s;
    }

    // Makes sure that the file can take the new content before any of its
    // bytes changes: the content's space is reserved where the file system
    // can (a full disk then fails here), the file size limit is checked, and
    // the buffer of the write is taken.
    int reserve_in_place() {
        if (reserved_) return 0;
        struct stat content {};
        if (::fstat(fd_, &content) != 0) return kErrRead;
        size_ = content.st_size;
        rlimit limit {};
        if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
            static_cast<rlim_t>(size_) > limit.rlim_cur)
            return kErrWrite;
        if (size_ > 0) {
            int r;
            while ((r = ::fallocate(target_.get(), FALLOC_FL_KEEP_SIZE, 0, size_)) != 0 && errno == EINTR) {
            }
            // Where the file system cannot reserve space the write goes on
            // without.
            if (r != 0 && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) return refused_or(kErrWrite);
        }
        block_.resize(static_cast<std::size_t>(std::clamp<off_t>(size_, 1, off_t{1} << 16)));
        reserved_ = true;
        return 0;
    }

    // The complete new content (in memory, or in the temporary file) over
    // the file, from its first byte, then cut to its length and synced.  A
    // terminating signal waits from the reservation until the file is whole
    // and synced, and then ends the run.
    int write_in_place() {
        TerminatingSignalsHeld held;
        if (const int s = reserve_in_place(); s != 0) return s;
        replacement_step(name_, ReplacementStep::WriteInPlace);
        const int out = target_.get();
        if (::lseek(out, 0, SEEK_SET) != 0) return kErrWrite;
        int s = 0;
        for (off_t at = 0; s == 0 && at < size_;) {
            const ssize_t n = ::pread(fd_, block_.data(), block_.size(), at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return kErrRead;
            s = write_all(out, block_.data(), static_cast<std::size_t>(n));
            at += n;
        }
        if (s == 0 && ::ftruncate(out, size_) != 0) s = refused_or(kErrWrite);
        if (s == 0 && ::fsync(out) != 0) s = kErrWrite;
        return s;
    }

    std::unique_ptr<Unit> content_;  // the new content, on disk or in memory
    int fd_;                         // its descriptor, which content_ closes
    std::string name_;               // as the program gave it
    Descriptor folder_;              // the folder of the file
    std::string target_name_;        // the file's name in it
    Descriptor target_;              // the file, open for writing; none when it did not exist
    TempFile temp_;                  // none when the file is written in place
    bool in_place_;
    bool written_ = false;
    bool ready_ = false;
    bool reserved_ = false;
    int failure_ = 0;
    off_t size_ = 0;           // of the new content, once reserved
    std::vector<char> block_;  // the buffer of the write in place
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
    std::optional<TerminatingSignalsHeld> signals_held_for_group;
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
    Target t;
    if (const int s = find_target(os_path(path), status, t); s != 0) return s;
    const bool exists = static_cast<bool>(t.file);
    remove_leftover_temps(t.folder.get(), t.name);
    TempFile temp;
    int fd = -1;
    if (!exists || !rename_refused(t)) {
        fd = temp.create(t.folder.get(), t.name, exists ? 0600 : 0666);
        if (fd < 0 && !(exists && refuses_new_names(errno))) return open_error_from_errno(OpenStatus::Unknown);
        if (fd >= 0 && exists && !takes_attributes_of(fd, t)) {
            ::close(fd);
            temp.remove();
            fd = -1;
        }
    }
    if (fd < 0) {
        // The file, which may be written, is rewritten in place, from a
        // complete new content held in memory.
        fd = ::memfd_create("replacement", MFD_CLOEXEC);
        if (fd < 0) return kErrOpenFailure;
    }
    internal::connect(number,
                      std::make_unique<ReplacementUnit>(fd, std::string(trim(path)), std::move(t), std::move(temp)));
    return 0;
}

void open_replacement(int number, std::string_view path, OpenStatus status) {
    internal::stop_on_open_failure(open_replacement_status(number, path, status), number, path);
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
    for (HeldFile& f : held)
        if (ReplacementUnit* r = replacement_closed_with(*f.unit, f.status))
            if (const int s = r->prepare(); s != 0) run_time_error_stop(s, *f.unit);
    for (HeldFile& f : held)
        if (const int s = f.unit->end_connection(f.status); s != 0) run_time_error_stop(s, *f.unit);
    g.signals_held_for_group.reset();
}

void set_replacement_hook(ReplacementHook hook) { g_replacement_hook = hook; }
void set_mount_roots_reported(bool reported) { g_mount_roots_reported = reported; }

}  // namespace rt
