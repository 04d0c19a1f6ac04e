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
#include <optional>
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

// The identity of a file or a folder: its file system and its number there
// (on Windows, the volume's serial number and the file's ID).  Every name of
// a file gives the same identity; a file put in a name's place gives
// another.  The file system is named by its own identity where it keeps one
// (on Linux the one statfs gives, which ext4 and btrfs derive from the file
// system's UUID), so that a file keeps its identity when its file system
// comes back under another device number (after a restart, or mounted
// again); a file system with none is named by its device number.
struct FileIdentity {
    std::uint64_t device = 0, number = 0;
    bool operator==(const FileIdentity&) const = default;
};
// What an identity names the file system by: as above, or by its device
// number alone, as the previous build's commit records do.  On Windows both
// are the volume's serial number.
enum class IdentityKind { FileSystem, DeviceNumber };

// `path` split at its last slash into a folder ("." for none) and a name.
std::pair<std::string, std::string> folder_and_name(const std::string& path);
// ".<name>.new-<mark>-" and six letters or digits: the name of a temporary
// file (a journal, once a record names it) that replaces the file `name`,
// made by a run whose working folder <mark> stands for: sixteen small
// hexadecimal digits drawn from the folder's identity (temp_mark_of), so
// that a run tells what runs of its own working folder left from what
// another project's runs made.  Of a name too long for that, its first
// kMostTempBase bytes (cut before a letter's first byte, never within a
// UTF-8 letter) stand for it, so that every file gets a temporary name that
// a folder takes.  temp_name_of gives the name with "XXXXXX" for the six.
constexpr std::size_t kMostTempBase = 255 - 12 - 17;
std::string_view temp_base_of(std::string_view name);
std::string temp_mark_of(FileIdentity working_folder);
std::string temp_name_of(std::string_view name, FileIdentity working_folder);
// The mark of `entry` where it is a temporary name of `name`: of this form,
// or of the previous builds' form ".<name>.new-" and six letters or digits
// (the name cut to 243 bytes), which carries none (empty).
std::optional<std::string> temp_mark_in(std::string_view entry, std::string_view name);
bool is_temp_name_of(std::string_view entry, std::string_view name);
// Whether `entry` is a temporary name of `name` that a run in the working
// folder of identity `working_folder` made: only such a name is a leftover
// to a run of that folder.  Never where the folder's identity is unknown
// (0 0), nor for a name of the previous builds' form, which does not say
// whose it is (it may be another project's committed journal).
bool is_leftover_of(std::string_view entry, std::string_view name, FileIdentity working_folder);

// ---------------------------------------------------------------------------
// Files of units.

// Whether `path` starts from a root rather than from the working folder.
bool is_absolute(std::string_view path);
// Opens the file of a unit, for reading and writing where the system allows;
// `writable` tells whether it was.  A folder or a device gives
// kErrOpenFailure; the open never waits (a FIFO opens at once, and reading
// it fails).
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
// until the close puts it in place: a temporary file beside it (of the
// name temp_name_of gives, marked with the run's working folder), which the
// terminating events remove, or, where the system cannot put a new file in
// its place but the file may be written, a content that is then written
// over the file in place (from a journal, where one can be made).  Once a commit record names it, a journal stays.
//
// A journal is the rewriting user's alone to write, whatever the umask and
// a folder's default ACL: made with no write for group or others (a
// renamed file takes its group's and others' write, where it has them, only
// once it stands in the file's place), so that the next run can trust what
// it holds.
struct Rewrite;
struct RewriteEnd {
    void operator()(Rewrite* r) const;  // removes a temporary file still there, unless kept
};
using RewritePtr = std::unique_ptr<Rewrite, RewriteEnd>;

// Where the new content of a rewrite stands on disk until it is in place:
// its journal.  A temporary file beside the file (the one a rename puts in
// place, or one kept beside a file written over in place), or, where the
// file's folder takes no new file, one in the folder of the commit record
// (the working folder, or where that takes none, the parameter file's); none
// where no folder takes one (the content is then held in memory).
enum class JournalPlace { None, Beside, RecordFolder };

// Starts the rewrite of the file at `path` (status Old: it must exist), and
// removes the temporary files of the file that a killed run of the same
// working folder left behind beside it (is_leftover_of).  `working_folder`
// is the identity of the run's working folder, whose mark its temporary
// file carries.  `record_folders` are where its journal goes where the file's
// folder takes no new file: the first of them that takes one.  `content` is
// where the records go, open until the rewrite ends or its content is put in
// place.
int open_rewrite(const std::string& path, const std::vector<std::string>& record_folders, OpenStatus status,
                 FileIdentity working_folder, RewritePtr& rewrite, SystemFile& content);

// What a commit record says of a rewrite, to take it up again: the file at
// `path`, its journal `journal` at `place` (beside the file, or in
// `record_folder`, where the record stands), the journal's identity, and
// `target`: the file's identity where it is written over (`over`), else the
// identity of the folder in which the journal is renamed over the file's
// name.  `attributes`: what the renamed file takes in its place (its owner
// and permissions, in the system's own words; none on Windows).
struct Resume {
    std::string path;
    std::string record_folder;
    JournalPlace place = JournalPlace::None;
    std::string journal;
    bool over = false;
    FileIdentity target, journal_id;
    std::string attributes;
    IdentityKind kind = IdentityKind::FileSystem;  // of `target` and `journal_id`
};
// What the next run finds of such a rewrite.
enum class Found {
    Journal,     // the journal, whole or not: `content` is it
    Renamed,     // the journal renamed into the file's place already: `content` is the file
    Gone,        // neither the journal nor the renamed file
    NotAJournal, // something else under the journal's name: not a regular file, another
                 // user's, one that others may write, or not the file the record names
    NotTheFile,  // the file, or the folder of a renamed one, is not the one the record names
};
// Takes up the rewrite that a committed record names.  Every file is opened
// once, never through a symbolic link at the journal's name nor waiting on
// a FIFO, and judged on what was opened; the file written over is the one
// opened, and the rename goes within the folder opened.  0, with what was
// found, or the error number of a failure.
int resume_rewrite(const Resume& what, RewritePtr& rewrite, SystemFile& content, Found& found);
// Where the journal of the rewrite stands, its name there and the folder
// that holds it where that is a record folder (as given to open_rewrite).
JournalPlace journal_place(const Rewrite& r);
std::string journal_name(const Rewrite& r);
std::string journal_folder(const Rewrite& r);
// What a record keeps of the rewrite, as for Resume: the identity of the
// file written over (or of the folder of a renamed one), the journal's, and
// what a renamed file takes in its place.
FileIdentity target_identity(const Rewrite& r);
FileIdentity journal_identity(const Rewrite& r);
std::string final_attributes(const Rewrite& r);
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
// step, so that it lasts (its folder synced), with the file's permissions.
// A journal that a record names takes them only once its rename has lasted
// (then its content is synced again), so that no power cut leaves it under
// its own name with a write that others have, which no run would trust.
// Where the system refuses that for a reason that still lets the file be
// written, the rewrite turns to a write in place and 0 is returned: the
// caller then writes the content over the file, the temporary file
// standing as its journal.
int put_in_place(Rewrite& r);
// A new file that no record will name takes what it takes in the file's
// place (its owner and permissions) now, before its content is synced, so
// that the sync makes them last too.  put_in_place gives them otherwise.
int take_final_attributes(Rewrite& r);
// A journal that a killed run renamed into the file's place already (Found
// Renamed) lasts as it stands there (its folder synced first), then with
// the file's permissions (the file synced).
int settle_renamed(Rewrite& r);
// Removes the journal (the temporary file), where it still stands.
void remove_temporary_file(Rewrite& r);
// Removes the temporary files of the file at `path` that a killed run of
// the same working folder left beside it (is_leftover_of).
void remove_leftover_temporary_files(const std::string& path, FileIdentity working_folder);
// Before the first byte of a file is written over in place: the file can
// take `size` bytes (its space reserved where the file system can).
int reserve_in_place(SystemFile file, std::uint64_t size);
// The folder of the rewrite's journal synced, so that the journal's name
// (before a record names it), or its removal (once the record is gone),
// lasts.  Nothing where the rewrite made no journal on disk, nor where the
// system keeps a folder's entries without (Windows).
int sync_journal_folder(const Rewrite& r);
// Deletes the file at `path` where a regular file stands there (a link, a
// folder or anything else counts as deleted: a run deletes only files), and
// makes its deletion last, whether made now or by an earlier run.
int delete_regular_file(const std::string& path);
// Removes the journals of the file at `path` (its temporary files) that a
// killed run of the same working folder left beside it (past symbolic
// links) and in the folders `record_folders`: regular files of that very
// name form and mark only (is_leftover_of), never followed as links nor
// opened.  Another project's journals stay wherever they stand.
void remove_leftover_journals(const std::string& path, const std::vector<std::string>& record_folders,
                              FileIdentity working_folder);
// Whether the paths `a` and `b` name one file: the same name in the same
// folder, past symbolic links, whether or not a file stands there.
bool same_file(const std::string& a, const std::string& b);
// The identity of the folder at `path`, past symbolic links; none (0 0)
// where it cannot be opened.
FileIdentity folder_identity(const std::string& path, IdentityKind kind = IdentityKind::FileSystem);
// The folder at `path` named from the root, as the system names it (past
// symbolic links on POSIX); empty where it cannot be told.
std::string full_folder_path(const std::string& path);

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
// Test seam of crash tests: when set, every identity the system gives is
// passed through it, so that files rebuilt from a record of changes count
// as the files they stand for.
using IdentityCall = FileIdentity (*)(FileIdentity seen);
void set_identity_call(IdentityCall call);
// Test seam: when set, the device number and the file system's own
// identity (0: none) that the system gives for a file pass through it
// before they make its identity, so that a test can show a run its file
// systems under other device numbers, or as file systems with no identity
// of their own (POSIX only; nothing passes through it on Windows).
struct FileSystemSeen {
    std::uint64_t device = 0, file_system = 0;
};
using FileSystemCall = FileSystemSeen (*)(FileSystemSeen seen);
void set_file_system_call(FileSystemCall call);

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
// Who may remove what stands at `path` (the name itself, never followed):
// whether this user may, as its folder's permissions tell (one it may
// write, and, where the folder is sticky, a name of its own or in a folder
// of its own, or the superuser's run); and where it may not, who may: the
// name's owner (in a sticky folder) and the folder's owner.  Nothing is
// known of owners on Windows, where this user counts as one who may.
struct NameKeepers {
    bool may_remove = true;
    bool known = false;  // the owners below are known
    bool sticky = false;
    std::uint32_t owner = 0, folder_owner = 0;
};
NameKeepers keepers_of(const std::string& path);

// Who may have written such a file, as its open descriptor tells.
struct FileOwner {
    bool another = false;       // it is another user's than the one that runs
    std::uint32_t user = 0;     // that user
    bool others_write = false;  // a user but its owner may write it (group, others, ACL)
};
// Opens the regular file at `path` for reading, without following a
// symbolic link and without waiting on a FIFO: kErrNotFound where nothing
// stands there, kErrOpenFailure where it is not a regular file, kErrPermission
// where it may not be read (`owner` then tells whose it is, where that can
// be known).
int open_untrusted(const std::string& path, SystemFile& file, FileOwner& owner);
// The user's name, or its number where it has none.
std::string user_name(std::uint32_t user);

// Starts a rewrite of the name `path` itself, as for a commit record: a new
// file beside it (of the name temp_name_of gives) that put_in_place renames over the
// name, so that a symbolic link standing there is replaced, never followed.
// Its owner alone may write it; others may read it.
int open_name_rewrite(const std::string& path, FileIdentity working_folder, RewritePtr& rewrite,
                      SystemFile& content);
// Puts the new file of open_name_rewrite, complete and synced, at its name
// only where nothing stands there: a rename that replaces nothing (on a
// file system without one, a second name made and the temporary one
// removed; on Windows a move that replaces nothing), made to last (its
// folder synced).  `stood`: something stood at the name, which stays, and
// so does the new file.
int put_name_in_place(Rewrite& r, bool& stood);
// Removes the name `path` where the file at it (never followed) is the one
// of identity `id`, and makes the removal last; anything else there, or
// nothing, stays (0).
int remove_name_of(const std::string& path, FileIdentity id);
// The reports, files the run only writes.  What a run does with each is
// decided above this layer (replacement.cpp) from the facts below; the
// system's side gives the facts and the steps.
//
// What stands at a report's name, judged without following a link there
// or opening it: what it is, whose (POSIX; every file counts as the
// runner's own on Windows), whether its owner may write it (POSIX: the
// owner's write bit; Windows: not Read-only), whether a sticky folder keeps
// the runner from replacing it (POSIX), whether another program holds it
// open (Windows: an open that shares nothing is refused), and whether it is
// a regular file with no other name.
struct ReportFacts {
    NameHolder holder = NameHolder::Nothing;
    bool another_users = false;
    bool owner_writes = true;
    bool folder_keeps = false;
    bool held = false;
    bool alone = false;
    FileIdentity identity;     // of the file there
    std::uint32_t permissions = 0;  // its permissions (POSIX: mode bits)
};
// The facts of the name `path`; 0, or the error number where its folder
// cannot be opened.
int report_facts(const std::string& path, ReportFacts& facts);
// Makes the new file of the report at `path`, which put_in_place renames
// over the name, so that whatever stands there (a link, dangling or not, a
// hard link, a FIFO, another user's file) is replaced, never written
// through: as open_name_rewrite, but with, from its creation, the mode of a
// new file (0666 less the umask, or what the folder's default ACL gives),
// or, given `keep` (the facts of a report of the runner's own), that
// report's permissions (POSIX).  `folder_refuses`: the failure is the
// folder's refusal of a new file (closed to the runner, a read-only mount).
int make_report(const std::string& path, FileIdentity working_folder, const ReportFacts* keep, RewritePtr& rewrite,
                SystemFile& content, bool& folder_refuses);
// Opens the report at `path` to be written through: the very file `judged`
// tells of, a regular file with no other name, opened for writing without
// following a link or waiting on a FIFO, where another program that holds
// it shares its writing.  kErrOpenFailure where the file opened is not that
// one (another program that shares less: its hindrance noted).
int open_report_in_place(const std::string& path, const ReportFacts& judged, SystemFile& content);
// Notes why a file is refused, for the stop's message (Windows; POSIX
// keeps no hindrance).
void note_file_hindrance(FileHindrance why);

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
