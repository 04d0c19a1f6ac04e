// Shared helpers of the tests: temporary folders with files, and running a
// piece of the program in-process with its console captured.
#pragma once

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/types.h>
#endif

#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/replacement.h"
#include "runtime/units.h"

namespace testing_support {

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(std::string_view rel) const { return path_ + "/" + std::string(rel); }
    // Writes bytes as they are (no line-end translation); creates folders.
    void write(std::string_view rel, std::string_view bytes) const;
    std::string read(std::string_view rel) const;
    bool exists(std::string_view rel) const;
    void mkdir(std::string_view rel) const;

  private:
    std::string path_;
};

struct RunResult {
    int status = 0;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs `body` as a whole program (stops end it) with standard input `input`,
// relative paths starting at `workdir`.
RunResult run_captured(const std::function<void()>& body, std::string_view input = {},
                       const std::string& workdir = {});

#if !defined(_WIN32)
// What only POSIX systems have: users, fork, signals and resource limits.

// Who a process runs as: a user, its group and its further groups.
struct Identity {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};
// The unprivileged "nobody".
inline constinit const Identity kOrdinaryUser{65534, 65534, {}};

// Takes `who`'s identity, which only the superuser may do; a process that
// cannot ends at once with status 120.
void take_identity(const Identity& who);

// When the tests run as the superuser (as CI does), whom file permissions do
// not bind, gives the folder `owned` and everything in it to the ordinary
// user (give_to_ordinary_user) and takes that user's identity.  Otherwise
// the process and the files stay as they are.
void give_to_ordinary_user(const std::string& owned);
void become_ordinary_user(const std::string& owned);

// As run_captured, in a child process that first calls `before` (to take
// another identity, say).
RunResult run_captured_in_child(const std::function<void()>& before, const std::function<void()>& body,
                                std::string_view input, const std::string& workdir);

// As run_captured, in a child process that runs as an ordinary user owning
// `owned` (become_ordinary_user).
RunResult run_captured_as_ordinary_user(const std::function<void()>& body, std::string_view input,
                                        const std::string& workdir, const std::string& owned);

// Where a run is cut short: `signal` is raised when a replacement of a file
// whose name (as the program gives it) ends in `file` reaches `step`.
struct Cut {
    int signal;
    rt::ReplacementStep step;
    std::string file;
};

// Runs `body` as a whole program, relative paths starting at `workdir`, in a
// child process that `cut` ends, and returns the child's wait status.  The
// child's console goes nowhere.  The child first calls `before`, when given.
int wait_status_of_cut_run(const Cut& cut, const std::function<void()>& body, const std::string& workdir,
                           const std::function<void()>& before = {});

// Where a run is torn, as a kill or a power cut tears a write: the write
// that takes the bytes of a file whose name begins with `file` (".f.txt.new-"
// for its temporary files and journals) past byte `at` of the file puts only
// the bytes before `at` on disk, and the process is then killed outright
// (SIGKILL).  A tear that names no file counts the bytes of every write of
// the run, to any file, from its start.
struct Tear {
    std::string file;
    std::uint64_t at;
};
// In a child process, before the run: every write of the runtime from now
// on goes through `tear` (rt::set_write_call).
void tear_writes(const Tear& tear);

#endif

// Which standard descriptors a program is started without.
struct ClosedDescriptors {
    bool in = false, out = false, err = false;
};

// How a program is started beyond what run_program_file does by default.
struct ProgramStart {
    ClosedDescriptors closed;
    std::vector<std::string> arguments;  // after the program's name, each one word
    std::vector<std::string> env;       // "NAME=value" each; none: the tests' own
    std::function<void()> before = {};  // in the child, just before the program starts (POSIX only)
#if !defined(_WIN32)
    // The user the program runs as where the tests run as the superuser (as
    // CI does; otherwise the tests' own user runs it), taken before `before`.
    // That user runs a copy of the program in a folder of its own that
    // anyone may enter: the build folder may lie where only root may go (a
    // clone in root's home, 0700 on Debian).
    std::optional<Identity> as = {};
#endif
};

#if !defined(_WIN32)
// A cap of `bytes` on the address space of a program of this build, as
// setrlimit(RLIMIT_AS) takes it: in a build with AddressSanitizer, whose
// shadow memory takes terabytes of address space at start, the program
// still has `bytes` beyond what the sanitizer reserves, which this process,
// built alike, shows as its own address space.
rlim_t address_space_cap(rlim_t bytes);
#endif

// Runs a program file without arguments in `workdir`, with standard input `input`, and returns its exit status and what it
// wrote on standard output and error (-1 as status when it did not exit
// normally).  On Windows the console's text mode writes each line end as
// CR LF; the result has them as LF, as on POSIX.
RunResult run_program_file(const std::string& program, const std::string& workdir, std::string_view input = {},
                           ClosedDescriptors closed = {});
RunResult run_program_file(const std::string& program, const std::string& workdir, std::string_view input,
                           const ProgramStart& start);

// Reads a whole file; empty when it does not exist.
std::string read_file(const std::string& path);

// A commit record as a run writes it, for records planted by hand: its
// format, the identity of the working folder its run worked in (as
// identity_of gives it; "0 0": none) and that folder's path (carried), its
// lines `entries`, and last the checksum (64-bit FNV-1a) of the lines
// before.
std::string planted_record(std::string_view entries, std::string_view working_folder = "0 0",
                           std::string_view working_path = "/nowhere");
// A record as an earlier build wrote it ("veldarin commit 3", whose
// identities name file systems by their device numbers): as
// planted_record, without the working folder's path.
std::string planted_previous_record(std::string_view entries, std::string_view working_folder = "0 0");
// A name as a record carries it: every byte that is no printable ASCII,
// and '%', as "%HH".
std::string carried(std::string_view name);
// An entry of such a record: `step` ("write over" or "rename") puts the
// content of the journal `journal` at `place` ("beside" or "record folder"),
// which holds `content`, in the place of `file`; the record names the file
// written over (or the folder of a renamed file) and the journal by their
// identities (`target`, `journal_id`: "0 0" for none, or as identity_of
// gives them) and what a renamed file takes in its place (`attributes`).
std::string planted_entry(std::string_view step, std::string_view file, std::string_view place,
                          std::string_view journal, std::string_view content, std::string_view target = "0 0",
                          std::string_view journal_id = "0 0", std::string_view attributes = "");
#if !defined(_WIN32)
// The file system of the file or folder at `path`, as an identity names
// it: by the file system's own identity where it keeps one (statfs), else
// by the device number `device` that its status gives.
std::uint64_t file_system_of(const std::string& path, std::uint64_t device);
// The identity of the file or folder at `path` (a link there not followed)
// as a record keeps it; "0 0" where nothing stands there.
std::string identity_of(const std::string& path);
// The name of a temporary file (or journal) of the file `file` (a name that
// fits whole) that a run in `working_folder` makes: ".<file>.new-", the
// working folder's mark (64-bit FNV-1a over its file system and number, eight
// bytes each, lowest first, in 16 small hexadecimal digits), "-" and `six`.
std::string temp_name_in(std::string_view file, const std::string& working_folder, std::string_view six = "ABCDEF");
#endif

// Lines with CR LF endings, as the program writes them.
std::string crlf(std::initializer_list<std::string_view> lines);

#if defined(_WIN32)
// While it lives, every write of the runtime beyond `bytes` from the start
// of its file fails, after taking what fits, as under a file size limit or
// on a full disk (through rt::set_write_call).
struct FileSizeLimit {
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
};
#else
// While it lives, the file size limit of the process makes every write
// beyond it fail, as a full disk would.
struct FileSizeLimit {
    rlimit saved{};
    void (*saved_handler)(int) = nullptr;
    explicit FileSizeLimit(rlim_t bytes) {
        saved_handler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit l = saved;
        l.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, saved_handler);
    }
};
#endif

}  // namespace testing_support
