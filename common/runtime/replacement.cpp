#include "runtime/replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/stops.h"
#include "runtime/text.h"
#include "runtime/unit_internals.h"

namespace rt {

namespace {

using internal::open_error_from_errno;
using internal::refused_or;
using internal::write_all;

// ---------------------------------------------------------------------------
// Temporary files of replacements that a terminating signal must not leave
// behind.  SIGTERM, SIGINT and SIGHUP remove every one that still exists and
// then end the process as the signal itself would have.  A signal handler may
// only make async-signal-safe calls, so the paths of the live temporary files
// stand in fixed storage; a slot is filled and emptied while these signals
// are held back, so the handler never sees one half written.

constexpr int kTerminatingSignals[] = {SIGTERM, SIGINT, SIGHUP};

struct LiveTempSlot {
    volatile std::sig_atomic_t live = 0;
    char path[PATH_MAX] = {};
};
// More live temporary files than slots (the program has at most three)
// still work; a signal would leave the others to the next replacement.
LiveTempSlot g_live_temps[16];

void remove_live_temps_and_end(int signal) {
    for (const LiveTempSlot& slot : g_live_temps)
        if (slot.live) ::unlink(slot.path);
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

// A temporary file with a unique name, registered for the signal handler
// from its creation until it is renamed or removed; removed when dropped.
class TempFile {
  public:
    TempFile() = default;
    TempFile(TempFile&& o) noexcept : path_(std::move(o.path_)), slot_(o.slot_) {
        o.path_.clear();
        o.slot_ = -1;
    }
    TempFile& operator=(TempFile&&) = delete;
    ~TempFile() { remove(); }

    // Creates the file from a mkstemp template; its descriptor, or -1 with
    // errno set.
    int create(std::string name_template) {
        install_signal_handler();
        TerminatingSignalsHeld held;
        const int fd = ::mkostemp(name_template.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        path_ = std::move(name_template);
        for (int i = 0; i < static_cast<int>(std::size(g_live_temps)) && path_.size() < PATH_MAX; ++i) {
            if (g_live_temps[i].live) continue;
            std::memcpy(g_live_temps[i].path, path_.c_str(), path_.size() + 1);
            g_live_temps[i].live = 1;
            slot_ = i;
            break;
        }
        return fd;
    }

    bool exists() const { return !path_.empty(); }

    // 0, or -1 with errno set and the file still there.
    int rename_over(const std::string& target) {
        TerminatingSignalsHeld held;
        if (::rename(path_.c_str(), target.c_str()) != 0) return -1;
        forget();
        return 0;
    }

    void remove() {
        if (!exists()) return;
        TerminatingSignalsHeld held;
        ::unlink(path_.c_str());
        forget();
    }

  private:
    void forget() {
        if (slot_ >= 0) g_live_temps[slot_].live = 0;
        slot_ = -1;
        path_.clear();
    }

    std::string path_;  // empty when there is no file
    int slot_ = -1;     // its slot in g_live_temps, -1 without one
};

ReplacementHook g_replacement_hook = nullptr;

void replacement_step(std::string_view name, ReplacementStep step) {
    if (g_replacement_hook) g_replacement_hook(name, step);
}

// A rewrite of a file that leaves it whole.  The records go to a temporary
// file in the same folder, which only a close with Replace renames over the
// file, so the file holds either its old or its whole new content, whatever
// happens in between.  Where the folder refuses new files the records go to
// a file in memory instead, written over the file in place at that close; so
// is the temporary file's content where the folder refuses the rename.
class ReplacementUnit final : public Unit {
  public:
    ReplacementUnit(int fd, std::string name, std::string target, TempFile temp, bool target_existed)
        : content_(internal::file_unit(fd, name, true)),
          fd_(fd),
          name_(std::move(name)),
          target_(std::move(target)),
          temp_(std::move(temp)),
          in_place_(!temp_.exists()),
          target_existed_(target_existed) {}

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

    // The new content complete, on disk or in memory, ready to take the
    // file's place.  Records that did not reach it are lost: it never takes
    // the file's place, whoever took the status of the failed write.
    int make_ready() {
        remember(content_->flush());
        if (failure_ != 0) return failure_;
        if (::fsync(fd_) != 0) return kErrWrite;
        return 0;
    }

    int end_connection(CloseStatus status) override {
        if (status != CloseStatus::Replace || (!written_ && target_existed_)) return 0;  // the destructor discards
        replacement_step(name_, ReplacementStep::PutInPlace);
        if (const int s = make_ready(); s != 0) return s;
        if (in_place_) return write_in_place();
        if (temp_.rename_over(target_) == 0) return 0;
        // A folder that refuses the rename for lack of rights (its sticky bit
        // keeps another user's file from being replaced, say): the file, which
        // may be written, takes the complete new content in place.
        if (errno != EACCES && errno != EPERM) return refused_or(kErrWrite);
        const int s = write_in_place();
        temp_.remove();
        return s;
    }

  private:
    // Notes the first failed write or flush; the status goes on as it is.
    int remember(int status) {
        if (failure_ == 0) failure_ = status;
        return status;
    }

    // The complete new content (in memory, or in the temporary file) over
    // the file: opened with truncation, written whole and synced.  A failure on the way leaves it damaged; a
    // terminating signal waits until the file is whole and synced, and then
    // ends the run.
    int write_in_place() {
        TerminatingSignalsHeld held;
        const int out = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (out < 0) return refused_or(kErrWrite);
        replacement_step(name_, ReplacementStep::WriteInPlace);
        int s = 0;
        std::vector<char> block(std::size_t{1} << 16);
        for (off_t at = 0; s == 0;) {
            const ssize_t n = ::pread(fd_, block.data(), block.size(), at);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) s = kErrRead;
            if (n <= 0) break;
            s = write_all(out, block.data(), static_cast<std::size_t>(n));
            at += n;
        }
        if (s == 0 && ::fsync(out) != 0) s = kErrWrite;
        if (::close(out) != 0 && s == 0) s = kErrWrite;
        return s;
    }

    std::unique_ptr<Unit> content_;  // the new content, on disk or in memory
    int fd_;                         // its descriptor, which content_ closes
    std::string name_;               // as the program gave it
    std::string target_;             // the file to be replaced, as the operating system sees it
    TempFile temp_;                  // none when the file is written in place
    bool in_place_;
    bool target_existed_;
    bool written_ = false;
    int failure_ = 0;
};

// A unit closed while files are held, and how it was closed.
struct HeldFile {
    std::unique_ptr<Unit> unit;
    CloseStatus status;
};

// Files whose endings wait for put_held_replacements_in_place.
struct HeldGroup {
    // Replacements (complete, waiting to be put in place) and files to be
    // deleted, in the order they were closed.
    std::vector<HeldFile> held;
    bool holding = false;
    // From the first replacement put in place while others are held until
    // they are in place too.
    std::optional<TerminatingSignalsHeld> signals_held_for_group;
};

HeldGroup& group() {
    static HeldGroup g;
    return g;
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
void remove_leftover_temps(const std::string& folder, std::string_view name) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    const int dir_fd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        struct stat st {};
        if (is_temp_name_of(e->d_name, name) && ::fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode))
            ::unlinkat(dir_fd, e->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace

int open_replacement_status(int number, std::string_view path, OpenStatus status) {
    if (is_connected(number)) close_status(number, CloseStatus::Keep);
    std::string target = os_path(path);
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (!exists && (errno != ENOENT || status == OpenStatus::Old)) return open_error_from_errno(status);
    if (exists && S_ISDIR(st.st_mode)) return kErrOpenFailure;
    if (exists && ::access(target.c_str(), W_OK) != 0) return open_error_from_errno(status);
    mode_t mode = st.st_mode & 07777;
    if (exists) {
        // Through a symbolic link the file it names is replaced, not the link.
        if (char* real = ::realpath(target.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = target.substr(slash == std::string::npos ? 0 : slash + 1);
    remove_leftover_temps(folder, name);
    TempFile temp;
    int fd = temp.create(folder + "." + name + ".new-XXXXXX");
    if (fd < 0) {
        // A folder that refuses new files: a file that may be written is
        // rewritten in place, from a complete new content held in memory.
        if (!exists || (errno != EACCES && errno != EPERM)) return open_error_from_errno(OpenStatus::Unknown);
        fd = ::memfd_create(name.c_str(), MFD_CLOEXEC);
        if (fd < 0) return kErrOpenFailure;
    } else {
        // The new file takes the old one's owner and group where the system
        // allows: the superuser keeps both, another user at least the group
        // where it belongs to it, so a project its group may write stays so.
        // The mode comes after, as a change of owner drops set-id bits.
        if (exists && ::fchown(fd, st.st_uid, st.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
        if (::fchmod(fd, mode) != 0) {
            ::close(fd);
            return kErrOpenFailure;
        }
    }
    internal::connect(number, std::make_unique<ReplacementUnit>(fd, std::string(trim(path)), std::move(target),
                                                                std::move(temp), exists));
    return 0;
}

void open_replacement(int number, std::string_view path, OpenStatus status) {
    internal::stop_on_open_failure(open_replacement_status(number, path, status), number, path);
}

namespace internal {

int end_connection(std::unique_ptr<Unit> u, CloseStatus status, int flush) {
    HeldGroup& g = group();
    auto* r = status == CloseStatus::Replace ? dynamic_cast<ReplacementUnit*>(u.get()) : nullptr;
    if (g.holding && (r || status == CloseStatus::Delete)) {
        const int e = r ? r->make_ready() : 0;
        if (flush == 0 && e == 0) g.held.push_back({std::move(u), status});
        return e;
    }
    // Files that change together are not left half changed by a signal once
    // the first of them takes its place.
    if (r && !g.held.empty() && !g.signals_held_for_group) g.signals_held_for_group.emplace();
    return u->end_connection(status);
}

void drop_held_files() {
    HeldGroup& g = group();
    g.held.clear();  // files never put in place or deleted stay as they were
    g.holding = false;
    g.signals_held_for_group.reset();
}

}  // namespace internal

void hold_replacements(bool on) { group().holding = on; }

void put_held_replacements_in_place() {
    HeldGroup& g = group();
    std::vector<HeldFile> held = std::move(g.held);
    g.held.clear();
    if (!held.empty() && !g.signals_held_for_group) g.signals_held_for_group.emplace();
    for (HeldFile& f : held)
        if (const int s = f.unit->end_connection(f.status); s != 0) run_time_error_stop(s, *f.unit);
    g.signals_held_for_group.reset();
}

void set_replacement_hook(ReplacementHook hook) { g_replacement_hook = hook; }

}  // namespace rt
