// The runtime's system calls on POSIX systems (Linux).
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "runtime/platform/platform.h"
#include "runtime/platform/steps.h"

namespace rt {

namespace {
constinit WriteCall g_write_call = nullptr;
constinit FolderSyncCall g_folder_sync_call = nullptr;
constinit FileSyncCall g_file_sync_call = nullptr;
// Whether the system is asked if a file is a mount point of its own; where
// it does not tell (kernels before 5.8), a file on another device than its
// folder counts as one, and a refusal met when the temporary file is made
// or renamed does the rest.
constinit bool g_mount_roots_reported = true;
}  // namespace

void set_write_call(WriteCall call) { g_write_call = call; }
void set_folder_sync_call(FolderSyncCall call) { g_folder_sync_call = call; }
void set_file_sync_call(FileSyncCall call) { g_file_sync_call = call; }
void set_mount_roots_reported(bool reported) { g_mount_roots_reported = reported; }

namespace platform {

namespace {

constinit FileChangeCall g_file_change_call = nullptr;

// Tells the crash tests' seam of a change, where one is set.
void tell(FileChange change, SystemFile file, SystemFile folder = kNoFile, std::string_view name = {},
          std::string_view to = {}, std::uint64_t at = 0, const char* data = nullptr, std::size_t size = 0) {
    if (g_file_change_call) g_file_change_call({change, file, folder, name, to, at, data, size});
}

// The system refused for lack of rights (error 9), or failed otherwise (the
// given number); errno tells which.
int refused_or(int otherwise) {
    return errno == EACCES || errno == EPERM || errno == EBADF || errno == EROFS ? kErrPermission : otherwise;
}

// The error number of a failed open, from errno.
int open_error_from_errno(OpenStatus status) {
    if (errno == ENOENT) return status == OpenStatus::Old ? kErrNotFound : kErrOpenFailure;
    return refused_or(kErrOpenFailure);
}

// Syncs the folder `folder` (relative to the folder descriptor `at`), so that
// a rename or a deletion in it lasts: 0 or the error.  A folder that may not
// be read, or a file system that cannot sync folders, is passed over.
int sync_folder(int at, const char* folder) {
    const int fd = ::openat(at, folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    int s = 0;
    while ((g_folder_sync_call ? g_folder_sync_call(fd) : ::fsync(fd)) != 0) {
        if (errno == EINTR) continue;
        if (errno != EINVAL && errno != EROFS) s = kErrWrite;
        break;
    }
    if (s == 0) tell(FileChange::SyncFolder, fd);
    ::close(fd);
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// Files of units.

bool is_absolute(std::string_view path) { return !path.empty() && path[0] == '/'; }

int open_unit_file(const std::string& path, OpenStatus status, OpenFor purpose, SystemFile& file, bool& writable) {
    int flags = O_RDWR | O_CLOEXEC;
    if (status == OpenStatus::Unknown) flags |= O_CREAT;
    writable = true;
    // Never waiting: a FIFO opens at once (its reads then fail).
    flags |= O_NONBLOCK | O_NOCTTY;
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0 && purpose == OpenFor::Reading && (errno == EACCES || errno == EROFS || errno == EISDIR)) {
        // A file we may read but not write is still opened; a write fails later.
        const int first = errno;
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        writable = false;
        if (fd < 0) errno = first;
    }
    if (fd < 0) return open_error_from_errno(status);
    struct stat st {};
    // A folder or a device is no file of a unit: a device would be read
    // for ever.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        ::close(fd);
        return kErrOpenFailure;
    }
    if (flags & O_CREAT) tell(FileChange::Create, fd, kNoFile, path);
    file = fd;
    return 0;
}

void close_file(SystemFile file) {
    if (file >= 0) ::close(file);
}

int read_at(SystemFile file, char* data, std::size_t size, std::uint64_t at, std::size_t& got) {
    for (;;) {
        const ssize_t n = ::pread(file, data, size, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return refused_or(kErrRead);
        got = static_cast<std::size_t>(n);
        return 0;
    }
}

int write_all(SystemFile file, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = g_write_call ? g_write_call(file, data + done, size - done)
                                       : ::write(file, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return refused_or(kErrWrite);
        // A file that takes nothing (as a file system in user space may
        // answer) would be offered the same bytes for ever.
        if (n == 0) return kErrWrite;
        if (g_file_change_call) {
            const off_t end = ::lseek(file, 0, SEEK_CUR);
            tell(FileChange::Write, file, kNoFile, {}, {}, static_cast<std::uint64_t>(end - n), data + done,
                  static_cast<std::size_t>(n));
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int set_length(SystemFile file, std::uint64_t length) {
    if (::ftruncate(file, static_cast<off_t>(length)) != 0) return refused_or(kErrWrite);
    tell(FileChange::Truncate, file, kNoFile, {}, {}, length);
    return 0;
}

int set_position(SystemFile file, std::uint64_t at) {
    return ::lseek(file, static_cast<off_t>(at), SEEK_SET) >= 0 ? 0 : refused_or(kErrWrite);
}

int sync_file(SystemFile file) {
    for (;;) {
        if ((g_file_sync_call ? g_file_sync_call(file) : ::fsync(file)) == 0) {
            tell(FileChange::SyncFile, file);
            return 0;
        }
        if (errno != EINTR) return kErrWrite;
    }
}

bool size_of(SystemFile file, std::uint64_t& size) {
    struct stat st {};
    if (::fstat(file, &st) != 0 || st.st_size < 0) return false;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

int delete_file(const std::string& path) {
    if (::unlink(path.c_str()) != 0) return refused_or(kErrWrite);
    tell(FileChange::Remove, kNoFile, kNoFile, path);
    // The deletion lasts once the folder that held the name is synced.
    return sync_folder(AT_FDCWD, folder_and_name(path).first.c_str());
}

// Errors on POSIX tell no cause apart that a stop's message could add.
FileHindrance take_file_hindrance() { return FileHindrance::None; }

// Whether a sticky folder keeps this user from removing or replacing the
// name `name` in it: the name another user's, the folder not this user's,
// and this user not the superuser.
bool sticky_keeps(const struct stat& folder, const struct stat& name) {
    const uid_t me = ::geteuid();
    return (folder.st_mode & S_ISVTX) && me != 0 && me != name.st_uid && me != folder.st_uid;
}

// An open file never keeps a name from being removed; its folder may: one
// the user may not write, or a sticky folder holding another user's file.
int may_delete(const std::string& path) {
    struct stat file {}, folder {};
    const std::string holder = folder_and_name(path).first;
    if (::lstat(path.c_str(), &file) != 0) return 0;  // gone already
    if (::stat(holder.c_str(), &folder) != 0) return refused_or(kErrWrite);
    if (::faccessat(AT_FDCWD, holder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return refused_or(kErrWrite);
    if (sticky_keeps(folder, file)) return kErrPermission;
    return 0;
}

bool is_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// ---------------------------------------------------------------------------
// Holding back the terminating signals, and what they do to the temporary
// files of rewrites.
//
// SIGTERM, SIGINT, SIGHUP and SIGQUIT remove every temporary file that still
// exists and then end the process as the signal itself would have.  A signal
// handler may only make async-signal-safe calls, so each live temporary file
// stands in fixed storage as its folder's descriptor and its name; a slot is
// filled and emptied while these signals are held back, so the handler never
// sees one half written.

namespace {

constexpr int kTerminatingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

struct LiveTempSlot {
    volatile std::sig_atomic_t live = 0;
    int folder = -1;
    char name[NAME_MAX + 1] = {};
};
// More live temporary files than slots (the program has at most three)
// still work; a signal would leave the others to the next replacement.
constinit LiveTempSlot g_live_temps[16];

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

thread_local int t_holds = 0;
thread_local sigset_t t_saved_mask;

}  // namespace

void hold_termination() {
    if (t_holds++ > 0) return;
    const sigset_t set = terminating_signal_set();
    ::pthread_sigmask(SIG_BLOCK, &set, &t_saved_mask);
}

void release_termination() {
    if (--t_holds > 0) return;
    const int e = errno;
    ::pthread_sigmask(SIG_SETMASK, &t_saved_mask, nullptr);
    errno = e;
}

void raise_interrupt() { ::raise(SIGINT); }

// ---------------------------------------------------------------------------
// Rewrites.

namespace {

constinit IdentityCall g_identity_call = nullptr;
constinit FileSystemCall g_file_system_call = nullptr;

// The identity of the file open at `fd`, whose status is `st`: its file
// system named by the identity the file system keeps itself (statfs's
// f_fsid; none where it gives 0), else by its device number.
FileIdentity identity_of(int fd, const struct stat& st, IdentityKind kind = IdentityKind::FileSystem) {
    FileSystemSeen fs{static_cast<std::uint64_t>(st.st_dev), 0};
    struct statfs sf {};
    static_assert(sizeof sf.f_fsid == sizeof fs.file_system);
    if (kind == IdentityKind::FileSystem && ::fstatfs(fd, &sf) == 0)
        std::memcpy(&fs.file_system, &sf.f_fsid, sizeof fs.file_system);
    if (g_file_system_call) fs = g_file_system_call(fs);
    const bool own = kind == IdentityKind::FileSystem && fs.file_system != 0;
    const FileIdentity seen{own ? fs.file_system : fs.device, static_cast<std::uint64_t>(st.st_ino)};
    return g_identity_call ? g_identity_call(seen) : seen;
}

// The identity of a name judged without opening it, to be checked again on
// the file opened there in the same run: its device and number as they are.
FileIdentity identity_at(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// The identity of an open file or folder; none where it cannot be had.
FileIdentity identity_of_open(int fd, IdentityKind kind = IdentityKind::FileSystem) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? identity_of(fd, st, kind) : FileIdentity{};
}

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

// Opens a regular file of `folder` without following a symbolic link and
// without waiting on a FIFO: its descriptor, or -1 with errno set (EINVAL
// where something else than a regular file stands there).
int open_regular(int folder, const char* name, int access) {
    const int fd = ::openat(folder, name, access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ELOOP) errno = EINVAL;  // a symbolic link
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// A temporary file with a unique name in a folder (whose descriptor its
// owner keeps open), registered for the signal handler from its creation
// until it is renamed or removed; removed when dropped.
class TempFile {
  public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (!kept_) remove();
    }

    // Creates a temporary file of `name` in `folder`, marked with the run's
    // working folder `working_folder` (temp_name_of), with `mode` (the umask
    // and the folder's default ACL may take bits away); its descriptor, or
    // -1 with errno set.
    int create(int folder, std::string_view name, FileIdentity working_folder, mode_t mode) {
        install_signal_handler();
        TerminationHeld held;
        std::string temp = temp_name_of(name, working_folder);
        for (int attempt = 0; attempt < 100; ++attempt) {
            fill_unique(temp.data() + temp.size() - 6);
            const int fd = ::openat(folder, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd < 0 && errno == EEXIST) continue;
            if (fd < 0) return -1;
            tell(FileChange::Create, fd, folder, temp);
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

    // Opens the existing regular file `name` of `folder` for reading, which
    // stays until it is removed: its descriptor, or -1 with errno set (ENOENT
    // where it is gone, EINVAL where it is not a regular file).
    int adopt(int folder, const std::string& name) {
        const int fd = open_regular(folder, name.c_str(), O_RDONLY);
        if (fd < 0) return -1;
        folder_ = folder;
        name_ = name;
        kept_ = true;
        return fd;
    }

    // From now on the file stays whatever ends the run, until remove().
    void keep() {
        TerminationHeld held;
        if (slot_ >= 0) g_live_temps[slot_].live = 0;
        slot_ = -1;
        kept_ = true;
    }

    bool exists() const { return !name_.empty(); }
    bool kept() const { return kept_; }
    const std::string& name() const { return name_; }

    // Renamed over `target` in the same folder: 0, or -1 with errno set and
    // the file still there.
    int rename_over(const std::string& target) {
        TerminationHeld held;
        if (::renameat(folder_, name_.c_str(), folder_, target.c_str()) != 0) return -1;
        tell(FileChange::Rename, kNoFile, folder_, name_, target);
        forget();
        return 0;
    }

    // Given the name `target` in the same folder only where nothing stands
    // there: a rename that replaces nothing, or, where the file system has
    // none, a second name made, then this one removed.  0; -1 with errno
    // set (EEXIST where something stands there) and the file still here.
    int rename_new(const std::string& target) {
        TerminationHeld held;
        if (::renameat2(folder_, name_.c_str(), folder_, target.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
            if (::linkat(folder_, name_.c_str(), folder_, target.c_str(), 0) != 0) return -1;
            // Where this name stays, it is a leftover of this working folder's.
            (void)::unlinkat(folder_, name_.c_str(), 0);
        }
        tell(FileChange::Rename, kNoFile, folder_, name_, target);
        forget();
        return 0;
    }

    void remove() {
        if (!exists()) return;
        TerminationHeld held;
        if (::unlinkat(folder_, name_.c_str(), 0) == 0) tell(FileChange::Remove, kNoFile, folder_, name_);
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
    bool kept_ = false;
};

// The file at the end of a path, past every symbolic link: the folder that
// holds it and its name there, which is never a symbolic link.
struct Target {
    Descriptor folder;  // O_PATH
    std::string name;
    Descriptor file;    // opened for writing; none when the file does not exist, or is not opened
    struct stat st {};  // of the file, when it exists
};

// Opens the folder `folder` relative to the folder `at` (AT_FDCWD: the
// process's own) to work in: -1 with errno set where it fails.
int open_folder(int at, const std::string& folder) {
    return ::openat(at, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// What stands at a name, from its status.
NameHolder holder_of(mode_t mode) {
    if (S_ISREG(mode)) return NameHolder::File;
    if (S_ISLNK(mode)) return NameHolder::Link;
    if (S_ISDIR(mode)) return NameHolder::Folder;
    if (S_ISFIFO(mode)) return NameHolder::Fifo;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return NameHolder::Device;
    return NameHolder::Other;
}

// Finds the file that `path` names, following symbolic links step by step,
// each relative to the folder of the link, so that no path longer than one
// the program or a link gives is ever built; and, `opens`, opens it for
// writing, never waiting on a FIFO (a file swapped for something else than
// a regular file in between gives kErrOpenFailure).  0 or the open's error
// number.
int find_target(const std::string& path, OpenStatus status, Target& t, bool opens = true) {
    auto [folder, name] = folder_and_name(path);
    t.folder = Descriptor(open_folder(AT_FDCWD, folder));
    if (!t.folder) return open_error_from_errno(status);
    constexpr int kMostLinks = 40;  // as the system follows them
    for (int links = 0;; ++links) {
        const bool stands = ::fstatat(t.folder.get(), name.c_str(), &t.st, AT_SYMLINK_NOFOLLOW) == 0;
        if (!stands && errno != ENOENT) return open_error_from_errno(status);
        if (!stands || !S_ISLNK(t.st.st_mode)) {
            const NameHolder holder = stands ? holder_of(t.st.st_mode) : NameHolder::Nothing;
            if (const int s = judge_rewrite_target(name, holder, false, status); s != 0) return s;
            t.name = std::move(name);
            if (!stands) return 0;
            break;
        }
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
    if (!opens) return 0;
    t.file = Descriptor(open_regular(t.folder.get(), t.name.c_str(), O_WRONLY));
    if (!t.file) return errno == EINVAL ? kErrOpenFailure : open_error_from_errno(status);
    return ::fstat(t.file.get(), &t.st) == 0 ? 0 : open_error_from_errno(status);
}

// Errors with which a folder refuses a new file, or the rename of one over
// the file, for reasons that may still let the file itself be written.
bool refuses_new_names(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == EBUSY || error == ENAMETOOLONG;
}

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

constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;

// Who may have written a file, from its status: with an ACL, the mode's
// group bits are its mask, which limits every entry but the owner's.
FileOwner owner_of(const struct stat& st) {
    return {st.st_uid != ::geteuid(), st.st_uid, (st.st_mode & kOthersWrite) != 0};
}

// An access ACL as the system keeps it in an extended attribute: a version,
// then entries of a tag, permissions and an id (little-endian).  The write
// of the mask (or, without one, of the owning group) and of others taken
// away, so that no user but the file's owner may write it.
void without_others_write(std::vector<char>& acl) {
    constexpr unsigned kGroupObj = 0x04, kMask = 0x10, kOther = 0x20, kWrite = 2;
    const auto tag_at = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(acl[at])) |
               static_cast<unsigned>(static_cast<unsigned char>(acl[at + 1])) << 8;
    };
    bool masked = false;
    for (std::size_t at = 4; at + 8 <= acl.size(); at += 8) masked = masked || tag_at(at) == kMask;
    for (std::size_t at = 4; at + 8 <= acl.size(); at += 8) {
        const unsigned tag = tag_at(at);
        if (tag == kOther || tag == (masked ? kMask : kGroupObj))
            acl[at + 2] = static_cast<char>(acl[at + 2] & ~kWrite);
    }
}

// Gives the new file `to` the access ACL of the file `from` without the
// write of others, or none where that has none: the folder's default ACL,
// which the new file took when it was created, does not replace the file's
// own.  True where done, or where the file system has no ACLs.
bool keeps_access_acl(int from, int to) {
    static constexpr const char* kAccessAcl = "system.posix_acl_access";
    const ssize_t size = ::fgetxattr(from, kAccessAcl, nullptr, 0);
    if (size < 0 && errno == ENODATA)
        return ::fremovexattr(to, kAccessAcl) == 0 || errno == ENODATA || errno == ENOTSUP;
    if (size < 0) return errno == ENOTSUP;
    std::vector<char> acl(static_cast<std::size_t>(size));
    const ssize_t n = ::fgetxattr(from, kAccessAcl, acl.data(), acl.size());
    if (n < 0) return false;
    acl.resize(static_cast<std::size_t>(n));
    without_others_write(acl);
    return ::fsetxattr(to, kAccessAcl, acl.data(), acl.size(), 0) == 0;
}

// What a renamed file takes from the file it replaces, beyond what its
// journal already has: its owner, and with its mode the write of its group
// and others (which also gives the ACL's mask back).  A journal has none of
// that until it stands in the file's place.
struct FinalAttributes {
    bool set = false;
    uid_t user = 0;
    gid_t group = 0;
    mode_t mode = 0;
};

// The new file `fd` takes the old one's group, its access ACL and its mode,
// all without the write of others, and is to take its owner and the rest of
// its mode in its place (`final`).  False where any of them cannot be kept
// exactly: a user other than the superuser cannot give a new file another
// user's ownership (nor a group it is not in), and the file must stay its
// owner's, so it is then rewritten in place.
bool takes_attributes_of(int fd, const Target& t, FinalAttributes& final) {
    const uid_t me = ::geteuid();
    const mode_t mode = t.st.st_mode & 07777;
    if ((me != 0 && me != t.st.st_uid) || ::fchown(fd, static_cast<uid_t>(-1), t.st.st_gid) != 0 ||
        !keeps_access_acl(t.file.get(), fd) || ::fchmod(fd, mode & ~kOthersWrite) != 0)
        return false;
    // The system may drop a set-group-ID bit without a word (for a user
    // outside the file's group): the mode must be read back whole.
    struct stat now {};
    if (::fstat(fd, &now) != 0 || (now.st_mode & 07777) != (mode & ~kOthersWrite)) return false;
    final = {true, t.st.st_uid, t.st.st_gid, mode};
    return true;
}

// The mode a new file takes where none stands yet, as the umask leaves it.
mode_t new_file_mode() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

// A renamed file takes its owner and whole mode; a change of owner drops
// set-id bits, so the mode goes last.
int give_final_attributes(int fd, const FinalAttributes& final) {
    if (!final.set) return 0;
    if (::fchown(fd, final.user, final.group) != 0 || ::fchmod(fd, final.mode) != 0) return refused_or(kErrWrite);
    return 0;
}

// Removes the temporary files of `name` that a killed run of the working
// folder `working` left in the folder: regular files of that exact name
// form and mark only, never what a symbolic link of such a name points to,
// and never opened.  Another working folder's run's (another project's
// journals, which its own next run completes) stay.
void remove_leftover_temps(int folder, std::string_view name, FileIdentity working) {
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    while (const dirent* e = ::readdir(dir)) {
        struct stat st {};
        if (is_leftover_of(e->d_name, name, working) && ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && ::unlinkat(fd, e->d_name, 0) == 0)
            tell(FileChange::Remove, kNoFile, fd, e->d_name);
    }
    ::closedir(dir);
}

}  // namespace

struct Rewrite {
    Target target;
    Descriptor record_folder;  // where the journal stands in a record folder
    std::string record_folder_path;
    Descriptor content;
    TempFile temp;  // the new content's file: the journal; none where it is in memory
    JournalPlace place = JournalPlace::None;
    bool in_place = false;
    FinalAttributes final;  // of a renamed file
    bool final_given = false;
};

void RewriteEnd::operator()(Rewrite* r) const { delete r; }

int open_rewrite(const std::string& path, const std::vector<std::string>& record_folders, OpenStatus status,
                 FileIdentity working_folder, RewritePtr& rewrite, SystemFile& content) {
    RewritePtr r(new Rewrite);
    Target& t = r->target;
    if (const int s = find_target(path, status, t); s != 0) return s;
    const bool exists = static_cast<bool>(t.file);
    remove_leftover_temps(t.folder.get(), t.name, working_folder);
    int fd = -1;
    if (!exists || !rename_refused(t)) {
        fd = r->temp.create(t.folder.get(), t.name, working_folder, 0600);
        if (fd < 0 && !(exists && refuses_new_names(errno))) return open_error_from_errno(OpenStatus::Unknown);
        // A new file that cannot take the file's owner, group, ACL or mode
        // does not take its place: it stays beside it as the journal of
        // the file's rewrite in place.
        if (fd >= 0 && exists && !takes_attributes_of(fd, t, r->final)) r->in_place = true;
        if (fd >= 0 && !exists) r->final = {true, ::geteuid(), ::getegid(), new_file_mode()};
    } else {
        r->in_place = true;
    }
    if (fd >= 0) {
        r->place = JournalPlace::Beside;
    } else {
        // The file's folder takes no new file: the journal stands in a
        // record folder, or, where none takes one, the content is held in
        // memory.
        r->in_place = true;
        for (const std::string& folder : record_folders) {
            r->record_folder = Descriptor(open_folder(AT_FDCWD, folder));
            if (!r->record_folder) continue;
            remove_leftover_temps(r->record_folder.get(), t.name, working_folder);
            fd = r->temp.create(r->record_folder.get(), t.name, working_folder, 0600);
            if (fd >= 0) {
                r->record_folder_path = folder;
                break;
            }
        }
        if (fd >= 0) {
            r->place = JournalPlace::RecordFolder;
        } else {
            fd = ::memfd_create("replacement", MFD_CLOEXEC);
            if (fd < 0) return kErrOpenFailure;
        }
    }
    if (r->in_place) r->final = {};
    r->content = Descriptor(fd);
    content = fd;
    rewrite = std::move(r);
    return 0;
}

namespace {

// "mode user group" of a renamed file's final attributes, as a record keeps
// them; empty where there are none.
std::string attributes_text(const FinalAttributes& f) {
    if (!f.set) return {};
    char b[64];
    std::snprintf(b, sizeof b, "%o %lu %lu", static_cast<unsigned>(f.mode), static_cast<unsigned long>(f.user),
                  static_cast<unsigned long>(f.group));
    return b;
}

bool attributes_read(const std::string& text, FinalAttributes& f) {
    if (text.empty()) return true;
    unsigned mode = 0;
    unsigned long user = 0, group = 0;
    char rest = 0;
    if (std::sscanf(text.c_str(), "%o %lu %lu%c", &mode, &user, &group, &rest) != 3 || mode > 07777) return false;
    f = {true, static_cast<uid_t>(user), static_cast<gid_t>(group), static_cast<mode_t>(mode)};
    return true;
}

}  // namespace

RewritePtr resumed_rewrite() { return RewritePtr(new Rewrite); }

constinit const std::string_view kFolderSeparators = "/";

int resume_target(const Resume& w, Rewrite& r, std::string& name, FileIdentity& target) {
    Target& t = r.target;
    if (const int s = find_target(w.path, w.over ? OpenStatus::Old : OpenStatus::Unknown, t, w.over); s != 0)
        return s;
    name = t.name;
    target = identity_of_open((w.over ? t.file : t.folder).get(), w.kind);
    return 0;
}

bool takes_up(const Resume& w, Rewrite& r) { return attributes_read(w.attributes, r.final); }

int open_journal(const Resume& w, Rewrite& r, JournalSeen& seen) {
    int folder = r.target.folder.get();
    if (w.place == JournalPlace::RecordFolder) {
        r.record_folder = Descriptor(open_folder(AT_FDCWD, w.record_folder));
        if (!r.record_folder) return open_error_from_errno(OpenStatus::Old);
        folder = r.record_folder.get();
    }
    const int fd = r.temp.adopt(folder, w.journal);
    seen.missing = fd < 0 && errno == ENOENT;
    if (fd < 0) return seen.missing || errno == EINVAL ? 0 : open_error_from_errno(OpenStatus::Old);
    r.content = Descriptor(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return 0;
    seen.file = true;
    seen.owner = owner_of(st);
    seen.identity = identity_of(fd, st, w.kind);
    return 0;
}

FileIdentity open_renamed(const Resume& w, Rewrite& r) {
    r.content = Descriptor(open_regular(r.target.folder.get(), r.target.name.c_str(), O_RDONLY));
    return r.content ? identity_of_open(r.content.get(), w.kind) : FileIdentity{};
}

void take_journal(const Resume& w, Rewrite& r) {
    r.place = w.place;
    r.in_place = w.over;
}

SystemFile content_of(const Rewrite& r) { return r.content.get(); }

JournalPlace journal_place(const Rewrite& r) { return r.temp.exists() ? r.place : JournalPlace::None; }

std::string journal_name(const Rewrite& r) { return r.temp.name(); }

std::string journal_folder(const Rewrite& r) { return r.record_folder_path; }

FileIdentity target_identity(const Rewrite& r) {
    return identity_of_open((r.in_place ? r.target.file : r.target.folder).get());
}

FileIdentity journal_identity(const Rewrite& r) { return identity_of_open(r.content.get()); }

std::string final_attributes(const Rewrite& r) { return attributes_text(r.final); }

int open_name_rewrite(const std::string& path, FileIdentity working_folder, RewritePtr& rewrite,
                      SystemFile& content) {
    RewritePtr r(new Rewrite);
    auto [folder, name] = folder_and_name(path);
    r->target.folder = Descriptor(open_folder(AT_FDCWD, folder));
    if (!r->target.folder) return open_error_from_errno(OpenStatus::Unknown);
    r->target.name = std::move(name);
    remove_leftover_temps(r->target.folder.get(), r->target.name, working_folder);
    const int fd = r->temp.create(r->target.folder.get(), r->target.name, working_folder, 0600);
    if (fd < 0) return open_error_from_errno(OpenStatus::Unknown);
    // Its owner's to write, everyone's to read, whatever the umask.
    r->final = {true, ::geteuid(), ::getegid(), 0644};
    r->place = JournalPlace::Beside;
    r->content = Descriptor(fd);
    content = fd;
    rewrite = std::move(r);
    return 0;
}

int report_facts(const std::string& path, ReportFacts& facts) {
    facts = {};
    const auto [folder, name] = folder_and_name(path);
    const Descriptor at(open_folder(AT_FDCWD, folder));
    if (!at) return open_error_from_errno(OpenStatus::Unknown);
    struct stat st {}, holder {};
    if (::fstatat(at.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    facts.holder = holder_of(st.st_mode);
    facts.another_users = st.st_uid != ::geteuid();
    facts.owner_writes = (st.st_mode & S_IWUSR) != 0;
    facts.folder_keeps = ::fstat(at.get(), &holder) == 0 && sticky_keeps(holder, st);
    facts.alone = S_ISREG(st.st_mode) && st.st_nlink == 1;
    facts.identity = identity_at(st);
    facts.permissions = st.st_mode & 0777;
    return 0;
}

int make_report(const std::string& path, FileIdentity working_folder, const ReportFacts* keep, RewritePtr& rewrite,
                SystemFile& content, bool& folder_refuses) {
    folder_refuses = false;
    RewritePtr r(new Rewrite);
    auto [folder, name] = folder_and_name(path);
    r->target.folder = Descriptor(open_folder(AT_FDCWD, folder));
    if (!r->target.folder) return open_error_from_errno(OpenStatus::Unknown);
    const int at = r->target.folder.get();
    r->target.name = std::move(name);
    remove_leftover_temps(at, r->target.name, working_folder);
    // The new file has its final mode from its creation: never, for a
    // moment, more open than the report it becomes.
    const mode_t mode = keep ? static_cast<mode_t>(keep->permissions) : 0666;
    const int fd = r->temp.create(at, r->target.name, working_folder, mode);
    if (fd < 0) {
        folder_refuses = refuses_new_names(errno);
        return open_error_from_errno(OpenStatus::Unknown);
    }
    r->place = JournalPlace::Beside;
    r->content = Descriptor(fd);
    // The umask may have taken bits of the own report's mode away.
    struct stat made {};
    if (keep && (::fstat(fd, &made) != 0 || ::fchmod(fd, mode) != 0)) return refused_or(kErrOpenFailure);
    if (keep) r->final = {true, ::geteuid(), made.st_gid, mode};
    content = fd;
    rewrite = std::move(r);
    return 0;
}

int open_report_in_place(const std::string& path, const ReportFacts& judged, SystemFile& content) {
    const auto [folder, name] = folder_and_name(path);
    const Descriptor at(open_folder(AT_FDCWD, folder));
    if (!at) return open_error_from_errno(OpenStatus::Unknown);
    const int file = open_regular(at.get(), name.c_str(), O_WRONLY);
    if (file < 0) return errno == EINVAL ? kErrOpenFailure : open_error_from_errno(OpenStatus::Unknown);
    struct stat now {};
    if (::fstat(file, &now) != 0 || now.st_nlink != 1 || identity_at(now) != judged.identity) {
        ::close(file);
        return kErrOpenFailure;
    }
    content = file;
    return 0;
}

void note_file_hindrance(FileHindrance) {}

void keep_journal(Rewrite& r) { r.temp.keep(); }

void remove_leftover_temporary_files(const std::string& path, FileIdentity working_folder) {
    const auto [folder, name] = folder_and_name(path);
    const Descriptor at(open_folder(AT_FDCWD, folder));
    if (at) remove_leftover_temps(at.get(), name, working_folder);
}

bool file_existed(const Rewrite& r) { return static_cast<bool>(r.target.file); }

bool goes_in_place(const Rewrite& r) { return r.in_place; }

SystemFile file_of(const Rewrite& r) { return r.target.file.get(); }

int put_in_place(Rewrite& r) {
    Target& t = r.target;
    TerminationHeld held;
    // A journal that a record names takes what only its owner may give only
    // once its rename has lasted (its folder synced), so that no kill nor
    // power cut leaves it under its own name with what others may write,
    // where the next run would not trust it; any other new file takes it
    // before, so that no kill leaves the file without it.
    // Given, the owner and mode last with the file's content (its sync).
    const bool committed = r.temp.kept();
    const auto give = [&] {
        if (!r.final.set || r.final_given) return 0;
        r.final_given = true;
        // A journal of its owner's that nobody else may write has them all.
        if (r.final.user == ::geteuid() && !(r.final.mode & kOthersWrite)) return 0;
        if (const int s = give_final_attributes(r.content.get(), r.final); s != 0) return s;
        return sync_file(r.content.get()) != 0 ? kErrWrite : 0;
    };
    if (!committed) {
        if (const int s = give(); s != 0) return s;
    }
    if (r.temp.rename_over(t.name) == 0) {
        if (const int s = sync_folder(t.folder.get(), "."); s != 0 || !committed) return s;
        return give();
    }
    // A refusal the open could not foresee: the file now under the name,
    // which may be written, takes the complete new content in place; the
    // new file stays beside it as its journal, nobody else's to write.
    const int e = errno;
    if (r.final.set && (::fchown(r.content.get(), ::geteuid(), static_cast<gid_t>(-1)) != 0 ||
                        ::fchmod(r.content.get(), r.final.mode & ~kOthersWrite) != 0)) {
        // kept as it is: the write in place goes on without this journal's trust
    }
    if (!t.file || !refuses_new_names(e)) {
        errno = e;
        return refused_or(kErrWrite);
    }
    Descriptor now(open_regular(t.folder.get(), t.name.c_str(), O_WRONLY));
    if (!now) return refused_or(kErrWrite);
    t.file = std::move(now);
    r.in_place = true;
    r.final = {};
    return 0;
}

int put_name_in_place(Rewrite& r, bool& stood) {
    TerminationHeld held;
    stood = false;
    if (r.temp.rename_new(r.target.name) != 0) {
        stood = errno == EEXIST;
        return stood ? 0 : refused_or(kErrWrite);
    }
    return sync_folder(r.target.folder.get(), ".");
}

int remove_name_of(const std::string& path, FileIdentity id) {
    const auto [folder, name] = folder_and_name(path);
    const Descriptor at(open_folder(AT_FDCWD, folder));
    if (!at) return errno == ENOENT ? 0 : refused_or(kErrWrite);
    // The name itself, never followed, judged by the identity a record keeps.
    const Descriptor there(::openat(at.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!there || identity_of_open(there.get()) != id) return 0;
    if (::unlinkat(at.get(), name.c_str(), 0) != 0) return errno == ENOENT ? 0 : refused_or(kErrWrite);
    tell(FileChange::Remove, kNoFile, at.get(), name);
    return sync_folder(at.get(), ".");
}

int take_final_attributes(Rewrite& r) {
    if (!r.final.set || r.final_given || r.temp.kept()) return 0;
    r.final_given = true;
    return give_final_attributes(r.content.get(), r.final);
}

int settle_renamed(Rewrite& r) {
    // In the order of put_in_place: the rename lasts before the file takes
    // its owner and mode.
    if (const int s = sync_folder(r.target.folder.get(), "."); s != 0) return s;
    if (const int s = give_final_attributes(r.content.get(), r.final); s != 0) return s;
    return sync_file(r.content.get()) != 0 ? kErrWrite : 0;
}

void remove_temporary_file(Rewrite& r) { r.temp.remove(); }

int sync_journal_folder(const Rewrite& r) {
    if (r.place == JournalPlace::None) return 0;
    return sync_folder((r.place == JournalPlace::RecordFolder ? r.record_folder : r.target.folder).get(), ".");
}

int delete_regular_file(const std::string& path) {
    const auto [folder, name] = folder_and_name(path);
    const Descriptor at(open_folder(AT_FDCWD, folder));
    if (!at) return errno == ENOENT ? 0 : refused_or(kErrWrite);
    struct stat st {};
    if (::fstatat(at.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
        if (::unlinkat(at.get(), name.c_str(), 0) == 0) tell(FileChange::Remove, kNoFile, at.get(), name);
        else if (errno != ENOENT) return refused_or(kErrWrite);
    }
    // The deletion lasts, whichever run made it.
    return sync_folder(at.get(), ".");
}

void remove_leftover_journals(const std::string& path, const std::vector<std::string>& record_folders,
                              FileIdentity working_folder) {
    Target t;
    // The folder and the name past links, the file never opened.
    find_target(path, OpenStatus::Unknown, t, false);
    if (!t.folder || t.name.empty()) return;
    remove_leftover_temps(t.folder.get(), t.name, working_folder);
    const FileIdentity beside = identity_of_open(t.folder.get());
    for (const std::string& folder : record_folders) {
        const Descriptor there(open_folder(AT_FDCWD, folder));
        if (there && identity_of_open(there.get()) != beside)
            remove_leftover_temps(there.get(), t.name, working_folder);
    }
}

bool same_file(const std::string& a, const std::string& b) {
    Target x, y;
    if (find_target(a, OpenStatus::Unknown, x, false) != 0 || find_target(b, OpenStatus::Unknown, y, false) != 0)
        return false;
    return x.name == y.name && identity_of_open(x.folder.get()) == identity_of_open(y.folder.get());
}

FileIdentity folder_identity(const std::string& path, IdentityKind kind) {
    const Descriptor folder(open_folder(AT_FDCWD, path));
    return folder ? identity_of_open(folder.get(), kind) : FileIdentity{};
}

std::string full_folder_path(const std::string& path) {
    char* full = ::realpath(path.c_str(), nullptr);
    if (!full) return {};
    std::string p(full);
    std::free(full);
    return p;
}

void set_file_change_call(FileChangeCall call) { g_file_change_call = call; }

void set_identity_call(IdentityCall call) { g_identity_call = call; }

void set_file_system_call(FileSystemCall call) { g_file_system_call = call; }

int reserve_in_place(SystemFile file, std::uint64_t size) {
    rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(size) > limit.rlim_cur)
        return kErrWrite;
    if (size == 0) return 0;
    int r;
    while ((r = ::fallocate(file, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size))) != 0 && errno == EINTR) {
    }
    // Where the file system cannot reserve space the write goes on without.
    if (r != 0 && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) return refused_or(kErrWrite);
    return 0;
}

// ---------------------------------------------------------------------------
// Files a run did not make itself.

NameHolder what_stands_at(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? NameHolder::Nothing : NameHolder::Other;
    return holder_of(st.st_mode);
}

int delete_name(const std::string& path) { return delete_file(path); }

NameKeepers keepers_of(const std::string& path) {
    const auto [folder, name] = folder_and_name(path);
    const Descriptor at(open_folder(AT_FDCWD, folder));
    struct stat st {}, holder {};
    if (!at || ::fstat(at.get(), &holder) != 0 || ::fstatat(at.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    NameKeepers k;
    k.known = true;
    k.sticky = (holder.st_mode & S_ISVTX) != 0;
    k.owner = st.st_uid;
    k.folder_owner = holder.st_uid;
    k.may_remove = ::faccessat(at.get(), ".", W_OK | X_OK, AT_EACCESS) == 0 && !sticky_keeps(holder, st);
    return k;
}

int open_untrusted(const std::string& path, SystemFile& file, FileOwner& owner) {
    owner = {};
    const auto [folder, name] = folder_and_name(path);
    const Descriptor at(open_folder(AT_FDCWD, folder));
    if (!at) return open_error_from_errno(OpenStatus::Old);
    const int fd = open_regular(at.get(), name.c_str(), O_RDONLY);
    struct stat st {};
    if (fd < 0 && errno == EACCES && ::fstatat(at.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        // A file this user may not read is not its own run's: whose it is
        // only tells the stop whom to name.
        owner = owner_of(st);
        return kErrPermission;
    }
    if (fd < 0) return errno == EINVAL ? kErrOpenFailure : open_error_from_errno(OpenStatus::Old);
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return kErrRead;
    }
    owner = owner_of(st);
    file = fd;
    return 0;
}

std::string user_name(std::uint32_t user) {
    std::vector<char> buffer(16384);
    passwd pw {}, *found = nullptr;
    if (::getpwuid_r(user, &pw, buffer.data(), buffer.size(), &found) == 0 && found) return pw.pw_name;
    return std::to_string(user);
}

// ---------------------------------------------------------------------------
// The rest of the process.

void* map_memory(std::size_t bytes, std::size_t alignment) {
    if (bytes + alignment < bytes) return nullptr;
    // Map `alignment` bytes more than needed and give back the unaligned ends.
    void* raw = ::mmap(nullptr, bytes + alignment, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + alignment - 1) & ~(std::uintptr_t{alignment} - 1);
    if (aligned > start) ::munmap(raw, aligned - start);
    const std::uintptr_t end = start + bytes + alignment;
    if (end > aligned + bytes) ::munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
    void* p = reinterpret_cast<void*>(aligned);
    ::madvise(p, bytes, MADV_HUGEPAGE);  // advice only: its failure changes nothing
    return p;  // fresh mappings are zero-filled
}

void unmap_memory(void* p, std::size_t bytes) noexcept { ::munmap(p, bytes); }

std::tm local_time(std::time_t t) {
    std::tm tm{};
    ::localtime_r(&t, &tm);
    return tm;
}

void connect_standard_streams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

}  // namespace platform

}  // namespace rt
