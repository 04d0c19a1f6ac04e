// The runtime's system calls on Windows (built with MinGW-w64; plain Win32,
// so that other compilers take it too).
//
// Paths go to the wide-character calls as UTF-16, made absolute and given
// the "\\?\" prefix, so that paths of any length work.  Files are opened
// with every sharing mode, so that the program's own units never stand in
// the way of a rewrite; another program that holds a file without sharing
// makes the open or the replacement fail, after a short wait for scanners
// and indexers that open new files for a moment.  A call on a file that
// fails because another program holds the file, or because it is
// read-only, notes which (take_file_hindrance), for the stop's message.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// A file's security through its handle, from ntdll, which every process has
// loaded (the Win32 calls for it are advapi32's, a library whose load would
// cost every run).
extern "C" {
LONG NTAPI NtQuerySecurityObject(HANDLE, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR, ULONG, PULONG);
LONG NTAPI NtSetSecurityObject(HANDLE, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR);
ULONG NTAPI RtlNtStatusToDosError(LONG);
}

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

#include "runtime/platform/platform.h"
#include "runtime/platform/steps.h"

namespace rt {

namespace {
constinit WriteCall g_write_call = nullptr;
constinit FileSyncCall g_file_sync_call = nullptr;
}  // namespace

void set_write_call(WriteCall call) { g_write_call = call; }
void set_file_sync_call(FileSyncCall call) { g_file_sync_call = call; }
// NTFS keeps a folder's entries without a sync of the folder, and a file is
// never a mount point of its own: nothing to call or ask.
void set_folder_sync_call(FolderSyncCall) {}
void set_mount_roots_reported(bool) {}

namespace platform {

namespace {

HANDLE handle_of(SystemFile file) { return reinterpret_cast<HANDLE>(file); }
SystemFile file_of_handle(HANDLE h) { return reinterpret_cast<SystemFile>(h); }

std::wstring widened(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

std::string narrowed(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                        nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), s.data(), n, nullptr, nullptr);
    return s;
}

// The path as the wide-character calls take it whatever its length:
// absolute, with backslashes, "." and ".." resolved, behind "\\?\" (or
// "\\?\UNC\" for a share).  Devices ("NUL", "\\.\...") stay as they are.
std::wstring system_path(const std::string& path) {
    std::wstring w = widened(path);
    for (wchar_t& c : w)
        if (c == L'/') c = L'\\';
    if (w.rfind(L"\\\\?\\", 0) == 0) return w;
    const DWORD n = ::GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (n == 0) return w;
    std::wstring full(n, L'\0');
    const DWORD m = ::GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
    if (m == 0 || m >= n) return w;
    full.resize(m);
    if (full.rfind(L"\\\\.\\", 0) == 0) return full;
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// Refusals for lack of rights (a read-only file, say).  A file that another
// program holds without sharing is not one: its open fails (error 30).
bool refused(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT || error == ERROR_INVALID_HANDLE;
}

bool held_elsewhere(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

bool read_only(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           (attributes & FILE_ATTRIBUTE_READONLY);
}

// Why the last call on a file failed, for the stop's message; the console's
// handler thread never touches it, but a test's interrupt thread may run
// beside the run.
constinit std::atomic<FileHindrance> g_hindrance{FileHindrance::None};

// A call on a file begins: nothing hinders it yet.
void begin_file_call() { g_hindrance = FileHindrance::None; }

void note(FileHindrance why) { g_hindrance = why; }

// The system refused for lack of rights (error 9), or failed otherwise (the
// given number).  Another program that holds the file, or a refusal of the
// read-only file at `path`, is noted as the cause.
int refused_or(int otherwise, const std::wstring& path = {}) {
    const DWORD e = ::GetLastError();
    if (held_elsewhere(e))
        note(FileHindrance::HeldByAnotherProgram);
    else if (refused(e) && !path.empty() && read_only(path))
        note(FileHindrance::ReadOnly);
    return refused(e) ? kErrPermission : otherwise;
}

bool missing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_BAD_NETPATH;
}

int open_error(OpenStatus status, const std::wstring& path) {
    if (missing(::GetLastError())) return status == OpenStatus::Old ? kErrNotFound : kErrOpenFailure;
    return refused_or(kErrOpenFailure, path);
}

using HeldFileWaitCall = void (*)();
constinit HeldFileWaitCall g_held_file_wait_call = nullptr;

// Runs `attempt` until it succeeds or fails for another reason than a
// sharing violation, waiting 10 ms between tries, for at most half a second:
// scanners and indexers open files for a moment.
template <class Attempt>
bool with_short_retry(Attempt attempt) {
    for (int tries = 0;; ++tries) {
        if (attempt()) return true;
        const DWORD e = ::GetLastError();
        if (!held_elsewhere(e) || tries == 50) return false;
        if (g_held_file_wait_call) g_held_file_wait_call();
        ::Sleep(10);
        ::SetLastError(e);
    }
}

HANDLE open_shared(const std::wstring& path, DWORD access, DWORD disposition) {
    HANDLE h = INVALID_HANDLE_VALUE;
    with_short_retry([&] {
        h = ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        return h != INVALID_HANDLE_VALUE;
    });
    return h;
}

}  // namespace

std::wstring system_path_of(const std::string& path) { return system_path(path); }

void set_held_file_wait_call(void (*call)()) { g_held_file_wait_call = call; }

FileHindrance take_file_hindrance() { return g_hindrance.exchange(FileHindrance::None); }

// ---------------------------------------------------------------------------
// Files of units.

bool is_absolute(std::string_view path) {
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return drive || (!path.empty() && path[0] == '/');
}

int open_unit_file(const std::string& path, OpenStatus status, OpenFor purpose, SystemFile& file, bool& writable) {
    begin_file_call();
    const std::wstring p = system_path(path);
    const DWORD attributes = ::GetFileAttributesW(p.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return kErrOpenFailure;
    const DWORD disposition = status == OpenStatus::Unknown ? OPEN_ALWAYS : OPEN_EXISTING;
    writable = true;
    // A read-only file refuses writing to everyone, as Windows has it (Wine
    // run by root would let it be written).
    HANDLE h = INVALID_HANDLE_VALUE;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        ::SetLastError(ERROR_ACCESS_DENIED);
    else
        h = open_shared(p, GENERIC_READ | GENERIC_WRITE, disposition);
    if (h == INVALID_HANDLE_VALUE && purpose == OpenFor::Reading &&
        (refused(::GetLastError()) || ::GetLastError() == ERROR_SHARING_VIOLATION)) {
        // A file we may read but not write is still opened; a write fails later.
        const DWORD first = ::GetLastError();
        h = open_shared(p, GENERIC_READ, OPEN_EXISTING);
        writable = false;
        if (h == INVALID_HANDLE_VALUE) ::SetLastError(first);
    }
    if (h == INVALID_HANDLE_VALUE) return open_error(status, p);
    file = file_of_handle(h);
    return 0;
}

void close_file(SystemFile file) {
    if (file != kNoFile) ::CloseHandle(handle_of(file));
}

int read_at(SystemFile file, char* data, std::size_t size, std::uint64_t at, std::size_t& got) {
    begin_file_call();
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(size < (std::size_t{1} << 30) ? size : std::size_t{1} << 30);
    if (!::ReadFile(handle_of(file), data, want, &n, &where)) {
        if (::GetLastError() != ERROR_HANDLE_EOF) return refused_or(kErrRead);
        n = 0;
    }
    got = n;
    return 0;
}

int write_all(SystemFile file, const char* data, std::size_t size) {
    begin_file_call();
    std::size_t done = 0;
    while (done < size) {
        const DWORD want = static_cast<DWORD>(size - done < (std::size_t{1} << 30) ? size - done : std::size_t{1} << 30);
        DWORD n = 0;
        if (g_write_call) {
            const std::ptrdiff_t taken = g_write_call(file, data + done, want);
            if (taken < 0) return kErrWrite;
            n = static_cast<DWORD>(taken);
        } else if (!::WriteFile(handle_of(file), data + done, want, &n, nullptr)) {
            return refused_or(kErrWrite);
        }
        // A file that takes nothing would be offered the same bytes for ever.
        if (n == 0) return kErrWrite;
        done += n;
    }
    return 0;
}

int set_length(SystemFile file, std::uint64_t length) {
    begin_file_call();
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
    if (::SetFileInformationByHandle(handle_of(file), FileEndOfFileInfo, &end, sizeof end)) return 0;
    return refused_or(kErrWrite);
}

int set_position(SystemFile file, std::uint64_t at) {
    begin_file_call();
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(at);
    return ::SetFilePointerEx(handle_of(file), to, nullptr, FILE_BEGIN) ? 0 : refused_or(kErrWrite);
}

int sync_file(SystemFile file) {
    begin_file_call();
    if (g_file_sync_call) return g_file_sync_call(file) == 0 ? 0 : kErrWrite;
    return ::FlushFileBuffers(handle_of(file)) ? 0 : kErrWrite;
}

bool size_of(SystemFile file, std::uint64_t& size) {
    LARGE_INTEGER s{};
    if (!::GetFileSizeEx(handle_of(file), &s) || s.QuadPart < 0) return false;
    size = static_cast<std::uint64_t>(s.QuadPart);
    return true;
}

// The folder's entry is gone when the call returns; NTFS keeps it so.
int delete_file(const std::string& path) {
    begin_file_call();
    const std::wstring p = system_path(path);
    if (with_short_retry([&] { return ::DeleteFileW(p.c_str()) != 0; })) return 0;
    return refused_or(kErrWrite, p);
}

// A read-only file opens for deletion, but its deletion is refused; another
// program that holds the file without sharing its deletion refuses the open
// (error 30, as at the open of a unit).
int may_delete(const std::string& path) {
    begin_file_call();
    const std::wstring p = system_path(path);
    if (read_only(p)) {
        note(FileHindrance::ReadOnly);
        return kErrPermission;
    }
    HANDLE h = open_shared(p, DELETE, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) return missing(::GetLastError()) ? 0 : refused_or(kErrOpenFailure, p);
    ::CloseHandle(h);
    return 0;
}

bool is_file(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(system_path(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// ---------------------------------------------------------------------------
// Holding back the console's control events, and what they do to the
// temporary files of rewrites.
//
// Ctrl+C, Ctrl+Break and the console's close run the handler on a thread of
// their own.  It takes the lock that holding the events takes, so it waits
// while a file or a group of files goes in place, and the list of live
// temporary files, which changes only under that lock, is whole when it
// reads it.  It removes them and ends the process as the event itself
// would, with STATUS_CONTROL_C_EXIT.  An event the process was started to
// ignore never reaches the handler.

namespace {

struct Termination {
    std::recursive_mutex lock;
    std::wstring live[16];           // temporary files; empty: a free slot
    std::atomic<bool> pending{false};  // an event waits for the lock
};

thread_local int t_holds = 0;

Termination& termination() {
    static Termination t;
    return t;
}

BOOL WINAPI remove_live_temps_and_end(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    Termination& t = termination();
    t.pending = true;
    t.lock.lock();  // kept: the process ends here
    for (const std::wstring& temp : t.live)
        if (!temp.empty()) ::DeleteFileW(temp.c_str());
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    return TRUE;
}

void install_console_handler() {
    static const bool installed = ::SetConsoleCtrlHandler(remove_live_temps_and_end, TRUE) != 0;
    (void)installed;
}

}  // namespace

void hold_termination() {
    termination().lock.lock();
    ++t_holds;
}

// At the last release, an event that waits ends the run there and then, as
// a signal that was held back does on POSIX.
void release_termination() {
    Termination& t = termination();
    const bool last = --t_holds == 0;
    t.lock.unlock();
    if (last && t.pending)
        for (;;) ::Sleep(INFINITE);
}

namespace {

DWORD WINAPI interrupt_thread(void*) { return remove_live_temps_and_end(CTRL_C_EVENT); }

}  // namespace

// Returns once the handler has the event, as raise() returns with the
// signal delivered or pending.
void raise_interrupt() {
    HANDLE thread = ::CreateThread(nullptr, 0, interrupt_thread, nullptr, 0, nullptr);
    if (!thread) return;
    while (!termination().pending && ::WaitForSingleObject(thread, 1) == WAIT_TIMEOUT) {
    }
    ::CloseHandle(thread);
}

// ---------------------------------------------------------------------------
// Rewrites.  The new content goes to a temporary file in the file's folder,
// flushed to disk; it is given the file's attributes, creation time and
// security, then renamed over the file in one step, so that a run ended at
// any moment leaves the file whole, old or new (ReplaceFileW is not one
// step: it moves the old file aside before the new one takes its name).
// A file that may not be written (read-only, or without the right) or that
// another program holds without sharing is refused at the open, before any
// file changes.

namespace {

// Six letters or digits that make a temporary file's name unique.
void fill_unique(wchar_t* six) {
    static constexpr char kLettersAndDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::uint64_t state = (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32) ^ ::GetTickCount64();
    for (int i = 0; i < 6; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        six[i] = static_cast<wchar_t>(kLettersAndDigits[(state >> 33) % 62]);
    }
}

// `path` split at its last backslash into a folder and a name.
std::pair<std::wstring, std::wstring> split(const std::wstring& path) {
    const std::size_t slash = path.rfind(L'\\');
    return {path.substr(0, slash), path.substr(slash + 1)};
}

constinit IdentityCall g_identity_call = nullptr;

// The identity of the file or folder open at `h`: its volume's serial
// number and its file ID; none where it cannot be had.
FileIdentity identity_of_handle(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (h == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(h, &info)) return {};
    const FileIdentity seen{info.dwVolumeSerialNumber,
                            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return g_identity_call ? g_identity_call(seen) : seen;
}

// The identity of the file or folder at `path`, a reparse point there not
// followed; none where nothing stands there.
FileIdentity identity_at(const std::wstring& path) {
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE h = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    const FileIdentity id = identity_of_handle(h);
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    return id;
}

// Removes the temporary files of the file `name` that a killed run of the
// working folder `working` left in `folder`: those of its mark only
// (is_leftover_of); another working folder's run's stay.
void remove_leftover_temps(const std::wstring& folder, const std::wstring& name, FileIdentity working) {
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = folder + L"\\." + widened(temp_base_of(narrowed(name))) + L".new-*";
    HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    const std::string narrow_name = narrowed(name);
    do {
        if (!(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
            is_leftover_of(narrowed(found.cFileName), narrow_name, working))
            ::DeleteFileW((folder + L"\\" + found.cFileName).c_str());
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

// The attributes a rewritten file keeps (Read-only aside: such a file is
// refused at the open).  The new file is marked for archiving, as every
// changed file is.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_TEMPORARY;

// The three parts of a file's security that a rewritten file keeps.
constexpr SECURITY_INFORMATION kKeptSecurity =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

// Whether a call of ntdll succeeded; where not, its failure is noted as the
// last error.
bool succeeded(LONG status) {
    if (status >= 0) return true;
    ::SetLastError(RtlNtStatusToDosError(status));
    return false;
}

// The owner, group and DACL of the file open at `file`: none where its file
// system keeps no security.  False where they may not be read.
bool read_security(HANDLE file, std::vector<BYTE>& security) {
    ULONG size = 0;
    LONG status = NtQuerySecurityObject(file, kKeptSecurity, nullptr, 0, &size);
    if (size > 0) {
        security.resize(size);
        status = NtQuerySecurityObject(file, kKeptSecurity, security.data(), size, &size);
    }
    if (succeeded(status)) return true;
    security.clear();
    return !refused(::GetLastError());
}

// Gives the new file open at `h` what a rename does not carry over from the
// file at `file`, where one stands there: its attributes, creation time and
// security (its DACL, and its owner and group where the process may set
// them).
int carry_over(HANDLE h, const std::wstring& file) {
    HANDLE old = ::CreateFileW(file.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
    if (old == INVALID_HANDLE_VALUE) return missing(::GetLastError()) ? 0 : refused_or(kErrWrite, file);
    FILE_BASIC_INFO basic{};
    std::vector<BYTE> security;
    const bool read = ::GetFileInformationByHandleEx(old, FileBasicInfo, &basic, sizeof basic) &&
                      read_security(old, security);
    const DWORD e = ::GetLastError();
    ::CloseHandle(old);
    if (!read) {
        ::SetLastError(e);
        return refused_or(kErrWrite, file);
    }
    basic.LastAccessTime.QuadPart = basic.LastWriteTime.QuadPart = basic.ChangeTime.QuadPart = 0;  // as they are
    basic.FileAttributes = (basic.FileAttributes & kKeptAttributes) | FILE_ATTRIBUTE_ARCHIVE;
    if (!::SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic)) return refused_or(kErrWrite);
    if (security.empty()) return 0;
    // The owner is the user's own unless it may give another; the group
    // goes on its own, whatever becomes of the owner.
    NtSetSecurityObject(h, OWNER_SECURITY_INFORMATION, security.data());
    NtSetSecurityObject(h, GROUP_SECURITY_INFORMATION, security.data());
    return succeeded(NtSetSecurityObject(h, DACL_SECURITY_INFORMATION, security.data())) ? 0 : refused_or(kErrWrite);
}

// A rename through a handle that the system does not take.
bool unsupported(DWORD error) {
    return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_CALL_NOT_IMPLEMENTED ||
           error == ERROR_INVALID_FUNCTION || error == ERROR_SUCCESS;
}

// After a rename over `file` failed.  A refusal although the file is not
// read-only and may be deleted comes of another program that holds it open
// (sharing its deletion), and is told as the sharing violation that one
// that does not share it gives.  Always false.
bool held_or_refused(const std::wstring& file) {
    const DWORD e = ::GetLastError();
    if (e != ERROR_ACCESS_DENIED || read_only(file)) return false;
    HANDLE probe = ::CreateFileW(file.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        ::CloseHandle(probe);
        ::SetLastError(ERROR_SHARING_VIOLATION);
    } else if (!held_elsewhere(::GetLastError())) {
        ::SetLastError(e);
    }
    return false;
}

// Renames the new file `temp`, open at `h`, over the file at `file` in one
// step that replaces it, through the handle; where the system does not
// rename through one, the handle is closed and MoveFileExW renames by name,
// with write-through.  A file that another program holds, even sharing its
// deletion, cannot be replaced: the failure then tells a sharing violation,
// so that the caller waits for it as for any held file.
bool rename_over(HANDLE& h, const std::wstring& temp, const std::wstring& file) {
    if (h != INVALID_HANDLE_VALUE) {
        const std::size_t bytes = offsetof(FILE_RENAME_INFO, FileName) + (file.size() + 1) * sizeof(wchar_t);
        std::vector<std::uint64_t> buffer((bytes + 7) / 8);  // zeroed, and aligned for the handle
        auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
        rename->ReplaceIfExists = TRUE;
        rename->RootDirectory = nullptr;
        rename->FileNameLength = static_cast<DWORD>(file.size() * sizeof(wchar_t));
        std::copy(file.begin(), file.end(), rename->FileName);
        ::SetLastError(ERROR_SUCCESS);
        if (::SetFileInformationByHandle(h, FileRenameInfo, rename, static_cast<DWORD>(bytes))) return true;
        if (!unsupported(::GetLastError())) return held_or_refused(file);
        ::CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
    }
    if (::MoveFileExW(temp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    return held_or_refused(file);
}

void (*g_put_in_place_step_call)(const std::wstring& file) = nullptr;

void put_in_place_step(const std::wstring& file) {
    if (g_put_in_place_step_call) g_put_in_place_step_call(file);
}

}  // namespace

struct Rewrite {
    std::wstring file;                       // the file's path
    std::wstring temp;                       // the temporary file's; empty when there is none
    HANDLE content = INVALID_HANDLE_VALUE;   // the temporary file, open
    bool existed = false;
    bool kept = false;                       // a record names it: only remove_temp removes it
    int slot = -1;                           // its slot in the live temporary files

    void close_content() {
        if (content != INVALID_HANDLE_VALUE) ::CloseHandle(content);
        content = INVALID_HANDLE_VALUE;
    }
    // The temporary file no longer needs removing (put in place, or gone).
    void forget_temp() {
        if (slot >= 0) termination().live[slot].clear();
        slot = -1;
        temp.clear();
    }
    void remove_temp() {
        TerminationHeld held;
        close_content();
        if (temp.empty()) return;
        ::DeleteFileW(temp.c_str());
        forget_temp();
    }
};

void RewriteEnd::operator()(Rewrite* r) const {
    if (r->kept) r->close_content();
    else r->remove_temp();
    delete r;
}

namespace {

// Makes the temporary file of the rewrite `r` of the file `name` in
// `folder`, marked with the run's working folder, registered for the
// console's handler.  0 or the open's error number; `folder_refuses`: the
// folder refused the new file for lack of rights.
int make_temp(Rewrite& r, const std::wstring& folder, const std::wstring& name, FileIdentity working_folder,
              bool& folder_refuses) {
    install_console_handler();
    TerminationHeld held;
    std::wstring temp = folder + L"\\" + widened(temp_name_of(narrowed(name), working_folder));
    for (int attempt = 0; attempt < 100; ++attempt) {
        fill_unique(temp.data() + temp.size() - 6);
        HANDLE h = ::CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS) continue;
        if (h == INVALID_HANDLE_VALUE) {
            folder_refuses = refused(::GetLastError());
            return open_error(OpenStatus::Unknown, temp);
        }
        r.content = h;
        r.temp = temp;
        Termination& t = termination();
        for (int i = 0; i < static_cast<int>(std::size(t.live)); ++i) {
            if (!t.live[i].empty()) continue;
            t.live[i] = temp;
            r.slot = i;
            break;
        }
        return 0;
    }
    return kErrOpenFailure;
}

// Starts the rewrite `r` of its file, which exists where r.existed says:
// the file must let itself be written and replaced (another program that
// holds it without sharing refuses both); the temporary files a killed run
// of the same working folder left go, and the new one is made.
int start_rewrite(Rewrite& r, OpenStatus status, FileIdentity working_folder, bool& folder_refuses) {
    if (r.existed) {
        HANDLE probe = open_shared(r.file, GENERIC_WRITE | DELETE, OPEN_EXISTING);
        if (probe == INVALID_HANDLE_VALUE) return open_error(status, r.file);
        ::CloseHandle(probe);
    }
    const auto [folder, name] = split(r.file);
    remove_leftover_temps(folder, name, working_folder);
    return make_temp(r, folder, name, working_folder, folder_refuses);
}

}  // namespace

// There is no write in place on Windows, so no journal in the working
// folder: the temporary file beside the file is the journal.
int open_rewrite(const std::string& path, const std::vector<std::string>&, OpenStatus status,
                 FileIdentity working_folder, RewritePtr& rewrite, SystemFile& content) {
    begin_file_call();
    RewritePtr r(new Rewrite);
    r->file = system_path(path);
    const auto [folder, name] = split(r->file);
    const DWORD attributes = ::GetFileAttributesW(r->file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES && !name.empty() && !missing(::GetLastError()))
        return open_error(status, r->file);
    // A read-only file refuses writing, as in open_unit_file; a link is
    // followed to the file it names.
    const bool stands = attributes != INVALID_FILE_ATTRIBUTES;
    const NameHolder holder = !stands ? NameHolder::Nothing
                              : attributes & FILE_ATTRIBUTE_DIRECTORY ? NameHolder::Folder
                                                                     : NameHolder::File;
    if (const int s = judge_rewrite_target(narrowed(name), holder, stands && (attributes & FILE_ATTRIBUTE_READONLY),
                                           status);
        s != 0)
        return s;
    r->existed = stands;
    bool folder_refuses = false;
    if (const int s = start_rewrite(*r, status, working_folder, folder_refuses); s != 0) return s;
    content = file_of_handle(r->content);
    rewrite = std::move(r);
    return 0;
}

RewritePtr resumed_rewrite() {
    RewritePtr r(new Rewrite);
    r->kept = true;
    return r;
}

constinit const std::string_view kFolderSeparators = "/\\";

int resume_target(const Resume& w, Rewrite& r, std::string& name, FileIdentity& target) {
    r.file = system_path(w.path);
    const auto [folder, file_name] = split(r.file);
    name = narrowed(file_name);
    // A rename goes within the very folder the record names.
    target = identity_at(folder);
    r.existed = ::GetFileAttributesW(r.file.c_str()) != INVALID_FILE_ATTRIBUTES;
    return 0;
}

// There is no write in place, so no journal in a record folder.
bool takes_up(const Resume& w, Rewrite&) { return !w.over && w.place == JournalPlace::Beside; }

int open_journal(const Resume& w, Rewrite& r, JournalSeen& seen) {
    const std::wstring journal = split(r.file).first + L"\\" + widened(w.journal);
    const DWORD attributes = ::GetFileAttributesW(journal.c_str());
    seen.missing = attributes == INVALID_FILE_ATTRIBUTES && missing(::GetLastError());
    constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if (seen.missing || (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kNotAFile))) return 0;
    HANDLE h = open_shared(journal, GENERIC_READ, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) return open_error(OpenStatus::Old, journal);
    r.content = h;
    r.temp = journal;
    seen.file = true;
    seen.identity = identity_of_handle(h);
    return 0;
}

FileIdentity open_renamed(const Resume&, Rewrite& r) {
    r.content = open_shared(r.file, GENERIC_READ, OPEN_EXISTING);
    return identity_of_handle(r.content);
}

// The journal's path is the rewrite's temporary file already.
void take_journal(const Resume&, Rewrite&) {}

SystemFile content_of(const Rewrite& r) {
    return r.content == INVALID_HANDLE_VALUE ? kNoFile : file_of_handle(r.content);
}

JournalPlace journal_place(const Rewrite& r) { return r.temp.empty() ? JournalPlace::None : JournalPlace::Beside; }

std::string journal_name(const Rewrite& r) { return narrowed(split(r.temp).second); }

// There is no write in place, so no journal in a record folder.
std::string journal_folder(const Rewrite&) { return {}; }

FileIdentity target_identity(const Rewrite& r) { return identity_at(split(r.file).first); }

FileIdentity journal_identity(const Rewrite& r) { return identity_of_handle(r.content); }

// A renamed file keeps what carry_over gives it at its rename.
std::string final_attributes(const Rewrite&) { return {}; }

void keep_journal(Rewrite& r) {
    TerminationHeld held;
    if (r.slot >= 0) termination().live[r.slot].clear();
    r.slot = -1;
    r.kept = true;
}

void remove_leftover_temporary_files(const std::string& path, FileIdentity working_folder) {
    const auto [folder, name] = split(system_path(path));
    remove_leftover_temps(folder, name, working_folder);
}

bool file_existed(const Rewrite& r) { return r.existed; }

bool goes_in_place(const Rewrite&) { return false; }

SystemFile file_of(const Rewrite&) { return kNoFile; }

int put_in_place(Rewrite& r) {
    begin_file_call();
    TerminationHeld held;
    // The new file goes through a handle of its own, opened for what it is
    // given and for its rename: the rights are granted at the open, so the
    // old file's security, once given, takes none of them away.
    r.close_content();
    HANDLE h = INVALID_HANDLE_VALUE;
    for (const DWORD owner : {DWORD{WRITE_OWNER}, DWORD{0}}) {
        h = open_shared(r.temp, DELETE | READ_CONTROL | WRITE_DAC | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE | owner,
                        OPEN_EXISTING);
        if (h != INVALID_HANDLE_VALUE || !refused(::GetLastError())) break;
    }
    if (h == INVALID_HANDLE_VALUE) return refused_or(kErrWrite, r.temp);
    if (const int s = carry_over(h, r.file); s != 0) {
        ::CloseHandle(h);
        return s;
    }
    put_in_place_step(r.file);
    const bool done = with_short_retry([&] { return rename_over(h, r.temp, r.file); });
    const DWORD e = ::GetLastError();
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    if (!done) {
        ::SetLastError(e);
        return refused_or(kErrWrite, r.file);
    }
    r.forget_temp();
    put_in_place_step(r.file);
    return 0;
}

int put_name_in_place(Rewrite& r, bool& stood) {
    begin_file_call();
    TerminationHeld held;
    stood = false;
    r.close_content();
    // A move that replaces nothing: a file or a folder at the name stays.
    if (with_short_retry([&] { return ::MoveFileExW(r.temp.c_str(), r.file.c_str(), MOVEFILE_WRITE_THROUGH) != 0; })) {
        r.forget_temp();
        return 0;
    }
    const DWORD e = ::GetLastError();
    stood = e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS;
    return stood ? 0 : refused_or(kErrWrite, r.file);
}

int remove_name_of(const std::string& path, FileIdentity id) {
    begin_file_call();
    const std::wstring p = system_path(path);
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE h = ::CreateFileW(p.c_str(), DELETE | FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    // Judged and removed through the one handle.
    FILE_DISPOSITION_INFO gone{TRUE};
    const bool own = identity_of_handle(h) == id;
    const bool removed = own && ::SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
    const DWORD e = ::GetLastError();
    ::CloseHandle(h);
    if (!own || removed) return 0;
    ::SetLastError(e);
    return refused_or(kErrWrite, p);
}

void set_put_in_place_step_call(void (*call)(const std::wstring& file)) { g_put_in_place_step_call = call; }

// A renamed file takes what carry_over gives it at its rename.
int take_final_attributes(Rewrite&) { return 0; }

int settle_renamed(Rewrite& r) {
    begin_file_call();
    HANDLE h = ::ReOpenFile(r.content, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (h == INVALID_HANDLE_VALUE) return refused_or(kErrWrite, r.file);
    const bool synced = ::FlushFileBuffers(h) != 0;
    ::CloseHandle(h);
    return synced ? 0 : kErrWrite;
}

void remove_temporary_file(Rewrite& r) { r.remove_temp(); }

// On Windows a commit record's name is rewritten as any file is: a link
// there is a reparse point, which the record never follows (what_stands_at).
int open_name_rewrite(const std::string& path, FileIdentity working_folder, RewritePtr& rewrite,
                      SystemFile& content) {
    return open_rewrite(path, {}, OpenStatus::Unknown, working_folder, rewrite, content);
}

namespace {

// What stands at a name, from its attributes.
NameHolder holder_of(DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return NameHolder::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return NameHolder::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return NameHolder::Device;
    return NameHolder::File;
}

// Whether another program holds the file at `p`: judged by an open that
// shares nothing, which only a file nobody holds lets through.
bool held_by_another_program(const std::wstring& p) {
    HANDLE h = ::CreateFileW(p.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        ::CloseHandle(h);
        return false;
    }
    return held_elsewhere(::GetLastError());
}

// Whether the file open at `h` may be written through: a regular file on a
// disk with one name, no link.
bool alone_on_disk(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    return ::GetFileType(h) == FILE_TYPE_DISK && ::GetFileInformationByHandle(h, &info) &&
           info.nNumberOfLinks == 1 && !(info.dwFileAttributes & kNotAFile);
}

}  // namespace

// What stands at a report's name, from its attributes; a reparse point
// counts as a link, never followed.
int report_facts(const std::string& path, ReportFacts& facts) {
    begin_file_call();
    facts = {};
    const std::wstring p = system_path(path);
    const DWORD attributes = ::GetFileAttributesW(p.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return missing(::GetLastError()) ? 0 : open_error(OpenStatus::Unknown, p);
    facts.holder = holder_of(attributes);
    facts.owner_writes = !(attributes & FILE_ATTRIBUTE_READONLY);
    if (facts.holder != NameHolder::File) return 0;
    facts.held = facts.owner_writes && held_by_another_program(p);
    // Its attributes are read whoever holds it, whatever that shares.
    HANDLE h = ::CreateFileW(p.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        facts.alone = alone_on_disk(h);
        facts.identity = identity_of_handle(h);
        ::CloseHandle(h);
    }
    return 0;
}

int make_report(const std::string& path, FileIdentity working_folder, const ReportFacts*, RewritePtr& rewrite,
                SystemFile& content, bool& folder_refuses) {
    begin_file_call();
    folder_refuses = false;
    RewritePtr r(new Rewrite);
    r->file = system_path(path);
    r->existed = ::GetFileAttributesW(r->file.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (const int s = start_rewrite(*r, OpenStatus::Unknown, working_folder, folder_refuses); s != 0) return s;
    content = file_of_handle(r->content);
    rewrite = std::move(r);
    return 0;
}

int open_report_in_place(const std::string& path, const ReportFacts& judged, SystemFile& content) {
    begin_file_call();
    const std::wstring p = system_path(path);
    HANDLE h = INVALID_HANDLE_VALUE;
    with_short_retry([&] {
        h = ::CreateFileW(p.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        return h != INVALID_HANDLE_VALUE;
    });
    if (h == INVALID_HANDLE_VALUE) return open_error(OpenStatus::Unknown, p);
    if (!alone_on_disk(h) || identity_of_handle(h) != judged.identity) {
        ::CloseHandle(h);
        if (judged.held) note(FileHindrance::HeldByAnotherProgram);
        return kErrOpenFailure;
    }
    content = file_of_handle(h);
    return 0;
}

void note_file_hindrance(FileHindrance why) { note(why); }

// ---------------------------------------------------------------------------
// Files a run did not make itself.  Windows keeps no owner that the record
// is judged by: every file counts as the running user's.

NameHolder what_stands_at(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(system_path(path).c_str());
    return attributes == INVALID_FILE_ATTRIBUTES ? NameHolder::Nothing : holder_of(attributes);
}

int delete_name(const std::string& path) {
    const std::wstring p = system_path(path);
    if (::DeleteFileW(p.c_str()) || ::RemoveDirectoryW(p.c_str())) return 0;
    return refused_or(kErrWrite, p);
}

NameKeepers keepers_of(const std::string&) { return {}; }

int open_untrusted(const std::string& path, SystemFile& file, FileOwner& owner) {
    owner = {};
    const NameHolder holder = what_stands_at(path);
    if (holder == NameHolder::Nothing) return kErrNotFound;
    if (holder != NameHolder::File) return kErrOpenFailure;
    bool writable = false;
    return open_unit_file(path, OpenStatus::Old, OpenFor::Reading, file, writable);
}

std::string user_name(std::uint32_t user) { return std::to_string(user); }

int reserve_in_place(SystemFile, std::uint64_t) { return 0; }

// NTFS keeps a folder's entries without a sync of the folder.
int sync_journal_folder(const Rewrite&) { return 0; }

// A deletion lasts once DeleteFileW returns: NTFS keeps a folder's entries
// without a sync.
int delete_regular_file(const std::string& path) {
    begin_file_call();
    const std::wstring p = system_path(path);
    const DWORD attributes = ::GetFileAttributesW(p.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return missing(::GetLastError()) ? 0 : refused_or(kErrWrite, p);
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) return 0;
    if (with_short_retry([&] { return ::DeleteFileW(p.c_str()) != 0 || missing(::GetLastError()); })) return 0;
    return refused_or(kErrWrite, p);
}

void remove_leftover_journals(const std::string& path, const std::vector<std::string>& record_folders,
                              FileIdentity working_folder) {
    const auto [folder, name] = split(system_path(path));
    remove_leftover_temps(folder, name, working_folder);
    for (const std::string& f : record_folders) remove_leftover_temps(system_path(f), name, working_folder);
}

// Names on Windows are the same whatever the case of their letters.
bool same_file(const std::string& a, const std::string& b) {
    const std::wstring x = system_path(a), y = system_path(b);
    return ::CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(), static_cast<int>(y.size()), TRUE) ==
           CSTR_EQUAL;
}

FileIdentity folder_identity(const std::string& path, IdentityKind) { return identity_at(system_path(path)); }

std::string full_folder_path(const std::string& path) {
    const std::wstring p = system_path(path);
    const DWORD n = ::GetFullPathNameW(p.c_str(), 0, nullptr, nullptr);
    if (n == 0) return {};
    std::wstring w(n, L'\0');
    const DWORD got = ::GetFullPathNameW(p.c_str(), n, w.data(), nullptr);
    if (got == 0 || got >= n) return {};
    w.resize(got);
    // Shown as the user types it, without the prefix of long paths.
    if (w.rfind(L"\\\\?\\UNC\\", 0) == 0) w = L"\\\\" + w.substr(8);
    else if (w.rfind(L"\\\\?\\", 0) == 0) w = w.substr(4);
    return narrowed(w);
}

void set_identity_call(IdentityCall call) { g_identity_call = call; }

void set_file_system_call(FileSystemCall) {}

// Crash tests run on POSIX only.
void set_file_change_call(FileChangeCall) {}

// ---------------------------------------------------------------------------
// The rest of the process.

void* map_memory(std::size_t bytes, std::size_t) {
    // VirtualAlloc's blocks are aligned to 64 KiB; large pages would need a
    // privilege that ordinary users lack.
    return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);  // zero-filled
}

void unmap_memory(void* p, std::size_t) noexcept { ::VirtualFree(p, 0, MEM_RELEASE); }

std::tm local_time(std::time_t t) {
    std::tm tm{};
    ::localtime_s(&tm, &t);
    return tm;
}

void connect_standard_streams() {
    // A closed standard stream has no handle; the C library's descriptors
    // 0, 1 and 2 then stand unconnected.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::_get_osfhandle(fd) != -1 && ::_get_osfhandle(fd) != -2) continue;
        std::FILE* stream = fd == 0 ? stdin : fd == 1 ? stdout : stderr;
        (void)std::freopen("NUL", fd == 0 ? "r" : "w", stream);
    }
    // The console's lines are written in text mode: LF becomes CR LF.
    for (int fd = 0; fd <= 2; ++fd) ::_setmode(fd, _O_TEXT);
}

}  // namespace platform

}  // namespace rt
