// What the runtime asks of the operating system: the files of units, the
// system side of rewrites that leave a file whole, holding back the events
// that end a run, memory, the local time and the standard streams.  One
// implementation per system (posix.cpp, windows.cpp beside it), the
// build picks one; no other file of the program includes a system header.
// names.cpp holds what is alike on both.
//
// Paths are UTF-8, as os_path makes them: '/' separates folders, and the
// system's side turns them into its own form.  Functions that can fail
// return 0 or one of the failures below, whose numbers are the error
// numbers of the statements.
//
// The layer is the floor of the runtime: it speaks in its own small types
// and includes no other header of the runtime; the units, the rewrites and
// their journal build on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rt::platform {

// A file as the system knows it: a descriptor, or on Windows the value of a
// handle.
#if defined(_WIN32)
using SystemFile = std::intptr_t;
#else
using SystemFile = int;
#endif
constexpr SystemFile kNoFile = -1;

// What a call on a file failed with; each is the error number that the
// statement which made the call reports.
enum Failure : int {
    kErrPermission = 9,    // the system refused it for lack of rights
    kErrNotFound = 29,     // no such file
    kErrOpenFailure = 30,  // not a file that can be opened so
    kErrWrite = 60,        // a write, a sync or a rename failed (a full disk, say)
    kErrRead = 61,         // a read failed
};

// Whether the file must exist (Old) or is made where it does not (Unknown).
enum class OpenStatus { Old, Unknown };
// What a file is opened for.  Reading: it is opened for writing too where
// the operating system allows, else for reading only (a write then fails
// with error 9).  Writing: the program will write it, so an open that the
// system refuses for writing fails at once, with error 9 for lack of rights.
enum class OpenFor { Reading, Writing };

// ---------------------------------------------------------------------------
// Names.

// `path` split at its last slash into a folder ("." for none) and a name.
std::pair<std::string, std::string> folder_and_name(const std::string& path);
// ".<name>.new-" and six letters or digits: the name of a temporary file
// that replaces the file `name`.
bool is_temp_name_of(std::string_view entry, std::string_view name);

// ---------------------------------------------------------------------------
// Files of units.

// Whether `path` starts from a root rather than from the working folder.
bool is_absolute(std::string_view path);
// Opens the file of a unit, for reading and writing where the system allows;
// `writable` tells whether it was.  A folder gives kErrOpenFailure.
int open_unit_file(const std::string& path, OpenStatus status, OpenFor purpose, SystemFile& file, bool& writable);
void close_file(SystemFile file);
// Up to `size` bytes from offset `at`; `got` is 0 at the end of the file.
int read_at(SystemFile file, char* data, std::size_t size, std::uint64_t at, std::size_t& got);
// All the bytes at the file's position, over short and interrupted writes
// (through the test seam of set_write_call).  A write that takes nothing is
// a write failure, never tried again.
int write_all(SystemFile file, const char* data, std::size_t size);
// The file cut (or extended) to `length` bytes; the position unchanged.
int set_length(SystemFile file, std::uint64_t length);
int set_position(SystemFile file, std::uint64_t at);
// What was written reaches the disk.
int sync_file(SystemFile file);
bool size_of(SystemFile file, std::uint64_t& size);
// Removes a file; the removal lasts (its folder is synced).
int delete_file(const std::string& path);
// Whether nothing that can be known beforehand will keep the file from
// being removed: on POSIX, a folder the user may not write, or a sticky
// folder holding another user's file (error 9); on Windows, another program
// that holds it without sharing, or a read-only file (error 9).
int may_delete(const std::string& path);
// An existing file, not a folder.
bool is_file(const std::string& path);

// Why the last call on a file failed, where the user can mend it by hand:
// another program holds the file open, or the file is read-only.  The
// system's side notes it where it can tell the two apart (Windows); every
// call on a file there notes it anew.  None where no such cause is known.
enum class FileHindrance { None, HeldByAnotherProgram, ReadOnly };
// The cause noted last, which is then forgotten.
FileHindrance take_file_hindrance();

// ---------------------------------------------------------------------------
// Rewrites.  The system side of one rewrite of a file: the file (found past
// symbolic links where the system has them), and where its new content goes
// until the close puts it in place: a temporary file ".<name>.new-XXXXXX"
// beside it, which the terminating events remove, or, where the system
// cannot put a new file in its place but the file may be written, a content
// that is then written over the file in place (from a journal, where one
// can be made).  Once a commit record names it, a journal stays.
struct Rewrite;
struct RewriteEnd {
    void operator()(Rewrite* r) const;  // removes a temporary file still there, unless kept
};
using RewritePtr = std::unique_ptr<Rewrite, RewriteEnd>;

// Where the new content of a rewrite stands on disk until it is in place:
// its journal.  A temporary file beside the file (the one a rename puts in
// place, or one kept beside a file written over in place), or, where the
// file's folder takes no new file, one in the working folder; none where
// neither folder takes one (the content is then held in memory).
enum class JournalPlace { None, Beside, WorkFolder };

// Starts the rewrite of the file at `path` (status Old: it must exist), and
// removes the temporary files of the file that a killed run left behind,
// beside it and in the working folder `work_folder`.  `content` is where the
// records go, open until the rewrite ends or its content is put in place.
int open_rewrite(const std::string& path, const std::string& work_folder, OpenStatus status, RewritePtr& rewrite,
                 SystemFile& content);
// Takes up again the rewrite of the file at `path` that a committed record
// names: its new content stands whole in the journal `journal` at `place`
// (beside the file, or in `work_folder`), to be renamed into the file's
// place or, `over`, written over the file.  The journal is opened for
// reading only, never through a symbolic link nor waiting on a FIFO:
// kErrNotFound where it is gone, kErrOpenFailure where it is not a regular
// file.  The journal is removed only by remove_temporary_file.
int resume_rewrite(const std::string& path, const std::string& work_folder, JournalPlace place,
                   const std::string& journal, bool over, RewritePtr& rewrite, SystemFile& content);
// Where the journal of the rewrite stands, and its name there.
JournalPlace journal_place(const Rewrite& r);
std::string journal_name(const Rewrite& r);
// Once a record names it, the journal stays whatever ends the run (a
// stop, the end of the rewrite, a terminating event), so that the next run
// finds it; only remove_temporary_file removes it then.
void keep_journal(Rewrite& r);
// Whether the file existed when the rewrite started.
bool file_existed(const Rewrite& r);
// Whether the content is to be written over the file in place.
bool goes_in_place(const Rewrite& r);
// The file, open for writing, for a write in place.
SystemFile file_of(const Rewrite& r);
// Puts the temporary file, complete and synced, in the file's place in one
// step, so that it lasts (its folder synced).  Where the system refuses that
// for a reason that still lets the file be written, the rewrite turns to a
// write in place and 0 is returned: the caller then writes the content over
// the file, the temporary file standing as its journal.
int put_in_place(Rewrite& r);
// Removes the journal (the temporary file), where it still stands.
void remove_temporary_file(Rewrite& r);
// Removes the temporary files of the file at `path` that a killed run left
// beside it.
void remove_leftover_temporary_files(const std::string& path);
// Before the first byte of a file is written over in place: the file can
// take `size` bytes (its space reserved where the file system can).
int reserve_in_place(SystemFile file, std::uint64_t size);
// The folder of the rewrite's journal synced, so that the journal's name
// (before a record names it), or its removal (once the record is gone),
// lasts.  Nothing where the rewrite made no journal on disk, nor where the
// system keeps a folder's entries without (Windows).
int sync_journal_folder(const Rewrite& r);
// The file at `path` (past symbolic links) lasts as it stands: its content
// synced and the folder that holds its name, so that a rename into that
// name lasts; where no file stands there, the folder alone, so that its
// removal lasts.
int make_lasting(const std::string& path);
// Removes the journals of the file at `path` (its temporary files) that a
// killed run left beside it (past symbolic links) and in the working folder
// `work_folder`: regular files of that very name form only, never followed
// as links.
void remove_leftover_journals(const std::string& path, const std::string& work_folder);

// Test seam of crash tests: when set, told of every change the runtime
// makes to the files and folders of a run, and of every sync, once the
// system has done it (POSIX only; nothing is told on Windows).
enum class FileChange { Create, Write, Truncate, Rename, Remove, SyncFile, SyncFolder };
struct FileChangeNote {
    FileChange change;
    // The file created, written, cut or synced, or the folder synced.
    SystemFile file = kNoFile;
    // The folder that holds `name` (and `to`); kNoFile: `name` is a path.
    // A Create from a path may name a file that existed already.
    SystemFile folder = kNoFile;
    std::string_view name, to;
    std::uint64_t at = 0;  // where a write began; the length a file was cut to
    const char* data = nullptr;  // the bytes written
    std::size_t size = 0;
};
using FileChangeCall = void (*)(const FileChangeNote& note);
void set_file_change_call(FileChangeCall call);

// ---------------------------------------------------------------------------
// Files that a run did not make itself and must not trust: a commit record
// and its journals, which whoever may create a file in their folder can
// leave there.

// What stands at a name, a symbolic link there not followed.
enum class NameHolder { Nothing, File, Link, Folder, Fifo, Device, Other };
NameHolder what_stands_at(const std::string& path);
// Removes the name itself (a symbolic link, never what it names); the
// removal lasts.  0 or the error number.
int delete_name(const std::string& path);

// Who owns such a file, where it is another user than the one that runs.
struct FileOwner {
    bool another = false;
    std::uint32_t user = 0;
    // The file's group is one its owner is in (it could give the file that
    // group; no set-group-ID folder gave it).
    bool shows_group = false;
    std::uint32_t group = 0;
};
// Opens the regular file at `path` for reading, without following a
// symbolic link and without waiting on a FIFO: kErrNotFound where nothing
// stands there, kErrOpenFailure where it is not a regular file.
int open_untrusted(const std::string& path, SystemFile& file, FileOwner& owner);
// The owner of the journal that resume_rewrite took up.
FileOwner journal_owner(const Rewrite& r);
// Whether the user that owns the files `owned` (all of that one user) may
// change the file at `path` itself: write it (as its owner, through its
// group and the group's write bit, through an ACL entry, or as anyone may),
// or create it where it is missing; `deletion`: remove it from its folder.
// The user's groups are those the user database gives it and those its
// files show.
bool may_change_as(const std::vector<FileOwner>& owned, const std::string& path, bool deletion);
// The user's name, or its number where it has none.
std::string user_name(std::uint32_t user);

// Starts a rewrite of the name `path` itself, as for a commit record: a new
// file ".<name>.new-XXXXXX" beside it that put_in_place renames over the
// name, so that a symbolic link standing there is replaced, never followed.
int open_name_rewrite(const std::string& path, RewritePtr& rewrite, SystemFile& content);

// While held, the events that end a run (signals, console control events)
// wait; each ends the run once the last hold is released.  Holds nest.
void hold_termination();
void release_termination();
// Test seam: an interrupt (SIGINT; on Windows Ctrl+C, whose handler runs on
// a thread of its own) delivered to the process as the system delivers it;
// returns once it has ended the run or waits for the holds' release.
void raise_interrupt();

// ---------------------------------------------------------------------------
// The rest of the process.

// Mapped memory, aligned to `alignment` (a power of two) and zero-filled;
// nullptr where the system has none to give.
void* map_memory(std::size_t bytes, std::size_t alignment);
void unmap_memory(void* p, std::size_t bytes) noexcept;

// The local time of `t`.
std::tm local_time(std::time_t t);

// A standard input, output or error that the caller closed (a batch
// script's "1>&-") is connected to the null device before anything is
// opened, so that neither a file nor console lines take its place.  On
// Windows the console's lines are written in text mode.
void connect_standard_streams();

// ---------------------------------------------------------------------------
// Windows only, for its tests (defined by windows.cpp alone).

// The path as the system's wide-character calls are given it, from the
// form os_path gives it.
std::wstring system_path_of(const std::string& path);
// Called each time a call on a file waits because another program holds
// the file, just before the wait; nullptr: none.
void set_held_file_wait_call(void (*call)());
// Called after each step of putting a new file in its file's place (given
// the file's attributes, creation time and security; renamed over it),
// with the file's path as the system is given it; nullptr: none.
void set_put_in_place_step_call(void (*call)(const std::wstring& file));

}  // namespace rt::platform

namespace rt {

// Test seam: the call through which every write of the runtime reaches a
// file (nullptr: the system's write), so a test can make it misbehave.  It
// returns the bytes taken, or -1 with the failure in errno (POSIX).
using WriteCall = std::ptrdiff_t (*)(platform::SystemFile file, const void* data, std::size_t size);
void set_write_call(WriteCall call);
// Test seam: the call through which every sync of a folder (after a rename
// or a deletion in it) reaches the system, given the folder's descriptor
// (nullptr: the system's fsync), so a test can see which folder is synced
// and when.  Windows syncs no folder.
using FolderSyncCall = int (*)(platform::SystemFile folder);
void set_folder_sync_call(FolderSyncCall call);
// Test seam: the call through which every sync of a file's content reaches
// the system (nullptr: fsync, or FlushFileBuffers on Windows), so a test can
// see which file is synced and when, or make a sync do nothing.  It returns
// 0, or -1 with the failure in errno (POSIX).
using FileSyncCall = int (*)(platform::SystemFile file);
void set_file_sync_call(FileSyncCall call);
// Test seam: false makes rewrites act as on a system that does not say
// whether a file is a mount point of its own (Linux before 5.8); Windows has
// no such files.
void set_mount_roots_reported(bool reported);

// While it lives, the events that end a run wait.
class TerminationHeld {
  public:
    TerminationHeld() { platform::hold_termination(); }
    ~TerminationHeld() { platform::release_termination(); }
    TerminationHeld(const TerminationHeld&) = delete;
    TerminationHeld& operator=(const TerminationHeld&) = delete;
};

}  // namespace rt
