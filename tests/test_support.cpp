/*
 * Runs a piece of the runtime, or a whole built program, and hands back its exit status with its
 * output and error text, and builds the records, names and hooks that the tests plant or watch
 * for. run_captured points the runtime's console and working folder at string streams for one body
 * and then back at the process's own streams. run_captured_in_child and wait_status_of_cut_run do
 * the same in a forked child, so that a body may change identity, raise a signal or be killed
 * without ending the test process. run_program_file starts a program with its console sent to
 * files in a TempDir and reads them back once it ends. The write hooks hold their settings in
 * function statics or constinit globals, so they are ready even when a run starts during static
 * start.
 */
#include "test_support.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "runtime/stops.h"
#include "runtime/units.h"

namespace testing_support {

namespace fs = std::filesystem;

#if defined(_WIN32)
// Each attempt tries a new name made of the process id, the tick count modulo 100000 and a counter
// that rises on every attempt, up to 100 attempts; create_directory returns false when the name
// already stands, so a clash simply moves on to the next name.
TempDir::TempDir() {
    // Forward slashes, as the tests join paths with them.
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = "veldarin-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                 std::to_string(::GetTickCount64() % 100000) + "-" + std::to_string(counter++);
        const fs::path p = fs::temp_directory_path() / name;
        if (fs::create_directory(p)) {
            path_ = p.generic_string();
            return;
        }
    }
    // Reached only when all 100 names already existed; any other failure of create_directory
    // throws from that call.
    throw std::runtime_error("no temporary folder");
}
#else
// mkdtemp replaces the six X's in place and makes the folder, so the template must be a writable
// string, and it then becomes the path.
TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "veldarin-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}
#endif

TempDir::~TempDir() {
    std::error_code ec;
    // Adds owner read, write and search back on the top folder first, since a test may have closed
    // it, and passes ec so that a failure never throws from the destructor.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

// Makes any missing parent folders of rel, then writes the bytes in binary mode, so no line ends
// are changed, over any earlier content.
void TempDir::write(std::string_view rel, std::string_view bytes) const {
    const fs::path p = file(rel);
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::read(std::string_view rel) const { return read_file(file(rel)); }

bool TempDir::exists(std::string_view rel) const { return fs::exists(file(rel)); }

void TempDir::mkdir(std::string_view rel) const { fs::create_directories(file(rel)); }

namespace {

// Lower-case hex without leading zeros, e.g. 255 gives "ff"; 17 chars hold 16 digits and the
// terminator.
std::string hex_of(std::uint64_t v) {
    char b[17];
    std::snprintf(b, sizeof b, "%llx", static_cast<unsigned long long>(v));
    return b;
}

// 64-bit FNV-1a: each byte is xored in and the hash is then multiplied, wrapping modulo 2^64;
// empty input returns the starting value unchanged.
std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t h = 14695981039346656037ULL;
    for (const unsigned char c : bytes) h = (h ^ c) * 1099511628211ULL;
    return h;
}

}  // namespace

// Header lines (the working folder as given, its path passed through carried), then the entries,
// then an end line holding the hash of all the text before it, so a test can plant a well-formed
// record or change one byte to break its hash.
std::string planted_record(std::string_view entries, std::string_view working_folder, std::string_view working_path) {
    const std::string t = "veldarin commit 5\nworking folder " + std::string(working_folder) + "\nworking folder path " +
                          carried(working_path) + "\n" + std::string(entries);
    return t + "end " + hex_of(fnv1a(t)) + "\n";
}

// The same shape with the older header: commit 3 and no working-folder-path line.
std::string planted_previous_record(std::string_view entries, std::string_view working_folder) {
    const std::string t = "veldarin commit 3\nworking folder " + std::string(working_folder) + "\n" + std::string(entries);
    return t + "end " + hex_of(fnv1a(t)) + "\n";
}

// Escapes every byte outside printable ASCII, and '%' itself, as '%' with two upper-case hex
// digits, e.g. "a b%\n" gives "a b%25%0A"; b holds those three chars and the terminator.
std::string carried(std::string_view name) {
    std::string out;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        char b[4];
        std::snprintf(b, sizeof b, "%%%02X", c);
        out += c >= 0x20 && c < 0x7F && c != '%' ? std::string(1, ch) : std::string(b);
    }
    return out;
}

// Nine fields, each on its own line; the content itself is not written, only its length and hash,
// e.g. "abc" gives "3" and then its hex hash.
std::string planted_entry(std::string_view step, std::string_view file, std::string_view place,
                          std::string_view journal, std::string_view content, std::string_view target,
                          std::string_view journal_id, std::string_view attributes) {
    return std::string(step) + "\n" + std::string(file) + "\n" + std::string(place) + "\n" + std::string(journal) +
           "\n" + std::to_string(content.size()) + "\n" + hex_of(fnv1a(content)) + "\n" + std::string(target) + "\n" +
           std::string(journal_id) + "\n" + std::string(attributes) + "\n";
}

#if !defined(_WIN32)
// Prefers the file-system id from statfs, copied as its 64 bits; when statfs fails or reports
// zero, the device number from stat stands in.
std::uint64_t file_system_of(const std::string& path, std::uint64_t device) {
    struct statfs sf {};
    std::uint64_t own = 0;
    static_assert(sizeof sf.f_fsid == sizeof own);
    if (::statfs(path.c_str(), &sf) == 0) std::memcpy(&own, &sf.f_fsid, sizeof own);
    return own != 0 ? own : device;
}

std::string identity_of(const std::string& path) {
    struct stat st {};
    // lstat, so a link is named by itself and not its target; a name that cannot be looked up
    // gives "0 0".
    if (::lstat(path.c_str(), &st) != 0) return "0 0";
    return hex_of(file_system_of(path, st.st_dev)) + " " + hex_of(static_cast<std::uint64_t>(st.st_ino));
}

// The name is ".", the file, ".new-", a 16-digit zero-padded FNV-1a hash of the folder's
// file-system id and inode (each fed as eight bytes, lowest first), "-" and six; throws when the
// folder cannot be looked up.
std::string temp_name_in(std::string_view file, const std::string& working_folder, std::string_view six) {
    struct stat st {};
    if (::stat(working_folder.c_str(), &st) != 0) throw std::runtime_error("no working folder " + working_folder);
    std::uint64_t h = 14695981039346656037ULL;
    for (const std::uint64_t v : {file_system_of(working_folder, st.st_dev), static_cast<std::uint64_t>(st.st_ino)})
        for (int i = 0; i < 8; ++i) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ULL;
    std::string mark = hex_of(h);
    mark.insert(0, 16 - mark.size(), '0');
    std::string name(".");
    name.append(file).append(".new-").append(mark).append("-").append(six);
    return name;
}
#endif

// Reads the whole file in binary; a file that cannot be opened gives an empty string, as copying
// from its unopened buffer takes no characters.
std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// rt::run_program returns the body's status, so a stop inside the body comes back here as a status
// rather than ending the process; the runtime's console is global, so captures must not nest.
RunResult run_captured(const std::function<void()>& body, std::string_view input, const std::string& workdir) {
    std::istringstream in{std::string(input)};
    std::ostringstream out, err;
    rt::io_start(in, out, err, workdir);
    RunResult r;
    r.status = rt::run_program(body);
    r.out = out.str();
    r.err = err.str();
    rt::io_start(std::cin, std::cout, std::cerr);  // the captured streams end here
    return r;
}

#if !defined(_WIN32)
namespace {

// Loops because a write may take fewer bytes than asked; on an error or a zero-byte write it
// stops, and the parent then sees a short message.
void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

// setgroups and setgid need privilege, so they run before setuid gives it up; any failure ends the
// child with 120 rather than running the body as the wrong user.
void take_identity(const Identity& who) {
    if (::setgroups(who.groups.size(), who.groups.data()) != 0 || ::setgid(who.gid) != 0 || ::setuid(who.uid) != 0)
        ::_exit(120);
}

// Only under root: hands the folder and everything under it to the ordinary user, with lchown so
// that links change and not their targets; errors are ignored.
void give_to_ordinary_user(const std::string& owned) {
    if (::geteuid() != 0) return;
    std::error_code ec;
    ::lchown(owned.c_str(), kOrdinaryUser.uid, kOrdinaryUser.gid);
    for (const auto& e : fs::recursive_directory_iterator(owned, ec))
        ::lchown(e.path().c_str(), kOrdinaryUser.uid, kOrdinaryUser.gid);
}

// Without root the run keeps the current user and nothing changes hands.
void become_ordinary_user(const std::string& owned) {
    if (::geteuid() != 0) return;
    give_to_ordinary_user(owned);
    take_identity(kOrdinaryUser);
}

RunResult run_captured_as_ordinary_user(const std::function<void()>& body, std::string_view input,
                                        const std::string& workdir, const std::string& owned) {
    return run_captured_in_child([&] { become_ordinary_user(owned); }, body, input, workdir);
}

// The flushes keep text buffered in the parent from being written a second time by the child; the
// child sends "status outsize errsize\n" followed by both streams' bytes.
RunResult run_captured_in_child(const std::function<void()>& before, const std::function<void()>& body,
                                std::string_view input, const std::string& workdir) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    std::cout.flush();
    std::cerr.flush();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::close(fds[0]);
        before();
        const RunResult r = run_captured(body, input, workdir);
        // Status, then the lengths and bytes of both streams.
        std::ostringstream msg;
        msg << r.status << ' ' << r.out.size() << ' ' << r.err.size() << '\n' << r.out << r.err;
        write_all(fds[1], msg.str());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string bytes;
    char buf[4096];
    // Reads to end of file before waitpid, so a child whose message is larger than the pipe's
    // buffer never blocks waiting for a reader.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    RunResult r;
    std::istringstream head(bytes);
    std::size_t out_size = 0, err_size = 0;
    // A killed child, a nonzero exit (such as 120 from take_identity) or an unreadable header
    // gives status -1 and the wait status in err.
    if (!(head >> r.status >> out_size >> err_size) || !WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) {
        r.status = -1;
        r.err = "the child process ended without a result (wait status " + std::to_string(wstatus) + ")";
        return r;
    }
    // The sizes split the bytes after the first newline, so out may hold newlines itself: "0 3
    // 1\nab\nx" gives out "ab\n" and err "x".
    const std::size_t at = bytes.find('\n') + 1;
    r.out = bytes.substr(at, out_size);
    r.err = bytes.substr(at + out_size, err_size);
    return r;
}

namespace {

// The hooks' settings are made on first use: a run may start from an object
// that another file makes at static start, before this file's own.
Tear& the_tear() {
    static Tear tear;
    return tear;
}

// The name of the file that the descriptor `fd` is open on.
std::string name_of_descriptor(int fd) {
    // readlink does not terminate its result, so one byte is held back; only the last component of
    // the path is returned, and an empty string when readlink fails.
    char target[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) return {};
    const std::string path(target, static_cast<std::size_t>(n));
    return path.substr(path.rfind('/') + 1);
}

// constinit, so the count is zero before any static constructor can write.
constinit std::uint64_t g_written = 0;  // by the run, to every file, where the tear names none

std::ptrdiff_t tearing_write(int fd, const void* data, std::size_t size) {
    const Tear& tear = the_tear();
    if (tear.file.empty()) {
        if (g_written + size > tear.at) {
            if (tear.at > g_written && ::write(fd, data, static_cast<std::size_t>(tear.at - g_written)) < 0)
                ::_exit(122);
            ::raise(SIGKILL);
        }
        const ssize_t n = ::write(fd, data, size);
        if (n > 0) g_written += static_cast<std::uint64_t>(n);
        return n;
    }
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    // With a file named, the descriptor's own offset decides, and only for files whose name begins
    // with tear.file.
    if (at >= 0 && static_cast<std::uint64_t>(at) + size > tear.at &&
        name_of_descriptor(fd).rfind(tear.file, 0) == 0) {
        // At 100 with offset 96 and 10 bytes, 4 are written before the kill; an offset already
        // past at writes nothing.
        const std::uint64_t part = tear.at > static_cast<std::uint64_t>(at) ? tear.at - at : 0;
        if (part > 0 && ::write(fd, data, static_cast<std::size_t>(part)) < 0) ::_exit(122);
        ::raise(SIGKILL);
    }
    return ::write(fd, data, size);
}

}  // namespace

void tear_writes(const Tear& tear) {
    // The settings are stored before the hook is set, so the hook never runs with old ones; the
    // hook then stays for every later write of this process.
    the_tear() = tear;
    rt::set_write_call(tearing_write);
}

namespace {

Cut& the_cut() {
    static Cut cut;
    return cut;
}

void cut_the_run(std::string_view file, rt::ReplacementStep step) {
    const Cut& cut = the_cut();
    // Raises the chosen signal when the runtime reports the chosen step for a file whose name ends
    // with cut.file.
    if (step == cut.step && file.ends_with(cut.file)) ::raise(cut.signal);
}

}  // namespace

// Returns the raw wait status, so the caller can tell a death by signal from an exit; the exit
// code keeps only the low 8 bits of the run's status.
int wait_status_of_cut_run(const Cut& cut, const std::function<void()>& body, const std::string& workdir,
                           const std::function<void()>& before) {
    std::cout.flush();
    std::cerr.flush();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // A signal that dumps core (SIGQUIT) leaves no core file behind.
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        // before runs before the cut is set, so none of its own steps can trip it.
        if (before) before();
        the_cut() = cut;
        rt::set_replacement_hook(cut_the_run);
        ::_exit(run_captured(body, {}, workdir).status & 0xff);
    }
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    return wstatus;
}

#endif

// Carries only the closed descriptors, with the rest of ProgramStart left at its defaults.
RunResult run_program_file(const std::string& program, const std::string& workdir, std::string_view input,
                           ClosedDescriptors closed) {
    ProgramStart start;
    start.closed = closed;
    return run_program_file(program, workdir, input, start);
}

#if defined(_WIN32)
namespace {

constinit std::uint64_t g_file_size_limit = 0;

// Writes only up to the limit from the current position: limit 100, at 96, 10 bytes writes 4; at
// or past the limit the write fails with -1.
std::ptrdiff_t write_within_the_limit(rt::SystemFile file, const void* data, std::size_t size) {
    HANDLE h = reinterpret_cast<HANDLE>(file);
    LARGE_INTEGER at{};
    if (!::SetFilePointerEx(h, LARGE_INTEGER{}, &at, FILE_CURRENT)) return -1;
    const std::uint64_t from = static_cast<std::uint64_t>(at.QuadPart);
    if (from >= g_file_size_limit) return -1;
    const std::uint64_t room = g_file_size_limit - from;
    DWORD n = 0;
    if (!::WriteFile(h, data, static_cast<DWORD>(size < room ? size : room), &n, nullptr)) return -1;
    return n;
}

}  // namespace

// The hook stays for this object's lifetime; the destructor removes it by passing nullptr.
FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
    g_file_size_limit = bytes;
    rt::set_write_call(write_within_the_limit);
}

FileSizeLimit::~FileSizeLimit() { rt::set_write_call(nullptr); }

namespace {

std::wstring wide(const std::string& s) { return fs::path(s).wstring(); }

// Each CR LF as LF: what the console's text mode made of a line end.
std::string console_lines(std::string text) {
    // Only a CR right before an LF is dropped: "a\r\nb\r" gives "a\nb\r".
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

}  // namespace

// The console files are opened inheritable and shared for reading and writing so the program
// receives them; this process closes its own handles right after the start and reads the files
// only once the program has ended.
RunResult run_program_file(const std::string& program, const std::string& workdir, std::string_view input,
                           const ProgramStart& start) {
    const ClosedDescriptors& closed = start.closed;
    TempDir console;
    console.write("in", input);
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const auto open = [&](const char* name, DWORD access, DWORD disposition) {
        return ::CreateFileW(wide(console.file(name)).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE in = open("in", GENERIC_READ, OPEN_EXISTING);
    HANDLE out = open("out", GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = open("err", GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    // A closed stream has no handle in the program.
    si.hStdInput = closed.in ? nullptr : in;
    si.hStdOutput = closed.out ? nullptr : out;
    si.hStdError = closed.err ? nullptr : err;
    // The environment: the tests' own, or the one given, as a block of
    // "NAME=value" strings.
    std::wstring env;
    // Each string ends with a NUL and the block with one more; an empty list passes nullptr, so
    // the program inherits the tests' environment.
    for (const std::string& e : start.env) env += wide(e) + L'\0';
    env += L'\0';
    // The program's path is quoted; the arguments are joined with single spaces as given, without
    // quotes.
    std::wstring command = L"\"" + wide(program) + L"\"";
    for (const std::string& a : start.arguments) command += L" " + wide(a);
    PROCESS_INFORMATION pi{};
    const BOOL started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                          start.env.empty() ? nullptr : env.data(), wide(workdir).c_str(), &si, &pi);
    ::CloseHandle(in);
    ::CloseHandle(out);
    ::CloseHandle(err);
    if (!started) throw std::runtime_error("CreateProcessW failed");
    ::WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(pi.hProcess, &code);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    RunResult r;
    r.status = static_cast<int>(code);
    r.out = console_lines(console.read("out"));
    r.err = console_lines(console.read("err"));
    return r;
}
#else
// Under AddressSanitizer the process's present virtual size (VmSize, in kB, hence << 10) is added
// to the cap asked for, e.g. 1 GiB and 20000 kB give 1 GiB plus 20480000 bytes; otherwise bytes is
// returned unchanged.
rlim_t address_space_cap(rlim_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool sanitized = true;
#elif defined(__has_feature)
    constexpr bool sanitized = __has_feature(address_sanitizer);
#else
    constexpr bool sanitized = false;
#endif
    if (!sanitized) return bytes;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmSize:")) return bytes + (rlim_t{std::stoull(line.substr(7))} << 10);
    throw std::runtime_error("no VmSize in /proc/self/status");
}

RunResult run_program_file(const std::string& program_file, const std::string& workdir, std::string_view input,
                           const ProgramStart& start) {
    const ClosedDescriptors& closed = start.closed;
    // Another user's copy of the program, in a folder it may enter.
    const bool other_user = start.as && ::geteuid() == 0;
    std::optional<TempDir> copy;
    std::string program = program_file;
    if (other_user) {
        program = copy.emplace().file(fs::path(program_file).filename().string());
        fs::copy_file(program_file, program);
        ::chmod(copy->path().c_str(), 0755);
        ::chmod(program.c_str(), 0755);
    }
    // The argument and environment lists, made before the child starts.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    // The pointers stay valid because the strings outlive the exec; they are built before the fork
    // so the child only has to use them.
    for (const std::string& a : start.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : start.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    TempDir console;
    console.write("in", input);
    std::cout.flush();
    // fflush(nullptr) also empties C stdio buffers, so the child cannot write them a second time.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        // The console goes to files beside the project; a closed descriptor
        // stays closed into the program.
        const struct {
            int fd;
            std::string file;
            int flags;
            bool closed;
        } streams[] = {{0, console.file("in"), O_RDONLY, closed.in},
                       {1, console.file("out"), O_WRONLY | O_CREAT | O_TRUNC, closed.out},
                       {2, console.file("err"), O_WRONLY | O_CREAT | O_TRUNC, closed.err}};
        // open returns the lowest free descriptor, so when it already lands on the target no dup2
        // is needed; any failure ends the child with 126.
        for (const auto& s : streams) {
            const int fd = ::open(s.file.c_str(), s.flags, 0600);
            if (fd < 0) ::_exit(126);
            if (fd != s.fd) {
                if (::dup2(fd, s.fd) < 0) ::_exit(126);
                ::close(fd);
            }
        }
        // Closing comes after all three opens, so a slot left empty cannot be taken by a later
        // open.
        for (const auto& s : streams)
            if (s.closed) ::close(s.fd);
        // The identity changes before before and chdir, so both run as the other user.
        if (other_user) take_identity(*start.as);
        if (start.before) start.before();
        if (::chdir(workdir.c_str()) != 0) ::_exit(126);
        if (start.env.empty()) {
            ::execv(program.c_str(), argv.data());
        } else {
            ::execve(program.c_str(), argv.data(), envp.data());
        }
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) throw std::runtime_error("waitpid failed");
    RunResult r;
    // A program killed by a signal gives -1; here the console files are read back unchanged, with
    // no line ends converted.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = console.read("out");
    r.err = console.read("err");
    return r;
}

#endif

// crlf({"a", "b"}) gives "a\r\nb\r\n"; an empty list gives an empty string.
std::string crlf(std::initializer_list<std::string_view> lines) {
    std::string s;
    for (auto l : lines) {
        s.append(l);
        s.append("\r\n");
    }
    return s;
}

}  // namespace testing_support
