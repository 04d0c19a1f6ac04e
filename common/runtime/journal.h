// The journal of rewrites that must outlast a kill or a power cut: a file
// written over in place, and a group of files that go in place together.
//
// Before the first file changes, the new content of every file stands whole
// and synced in its journal (the temporary file that a rename puts in place,
// or one kept beside a file written over in place, or in the record's
// folder), and a small commit record names each file, its journal, the
// journal's size and checksum, the identities of the file (or of the folder
// a renamed file goes in) and of the journal as the run opened them, and
// the files to be deleted.  The record stands in the working folder, or,
// where that takes no new file, in the parameter file's folder.  It is
// written under a temporary name, synced, renamed into its name (only
// where nothing stands there) and its folder synced: that is the commit
// point.  Only then do the files change;
// once all are in place and synced the record goes, then the journals.  The
// next run, before it opens a file of the project, completes what a record
// names, or removes a record that does not match its journals (cut short
// before its commit), so that the files are all old or all new.
//
// The record is outside input: whoever may create a file in its folder can
// leave one.  A run acts only on what its own user wrote and nobody else
// could: the record and each journal a regular file of that user's that
// nobody else may write, opened once, never through a link nor waiting on a
// FIFO, and judged on what was opened; every file it names one of the
// project's own, each once; a file written over the very file the record
// names.  Another user's record is that user's to complete.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/platform/platform.h"
#include "runtime/units.h"

namespace rt {

// Test seam: when set, called with the file's name as the program gave it
// each time a replacement unit takes a record, once more when its new
// content is about to take the file's place, and, where that content is
// written over the file in place, just before the first byte is written;
// and with the commit record's name (journal.h) just before the record is
// renamed into its name, the commit point, and just before it is removed
// once every file it names is in place.
enum class ReplacementStep { Record, PutInPlace, WriteInPlace, Commit, EndCommit };
using ReplacementHook = void (*)(std::string_view name, ReplacementStep step);
void set_replacement_hook(ReplacementHook hook);

}  // namespace rt

namespace rt::journal {

// The record's name in the working folder.
constexpr const char* kRecordName = ".dds_vldr_commit";

// One file of a commit: a rewrite, whose new content stands in its journal,
// or a deletion.
struct Entry {
    enum class Kind { Rename, WriteOver, Delete };
    Kind kind;
    std::string file;  // as the program names it
    platform::JournalPlace place = platform::JournalPlace::None;
    std::string journal;     // the journal's name in its folder
    std::uint64_t size = 0;  // of the journal
    std::uint64_t sum = 0;   // its checksum
    // The file written over, or the folder a renamed file goes in; the
    // journal; and what a renamed file takes in its place.
    platform::FileIdentity target, journal_id;
    std::string attributes;
    std::string folder;  // a journal in a record folder: that folder, as the program names it
};

// The entry of a rewrite of the file `file` whose new content, complete and
// synced, stands in its journal; a rewrite without a journal gives none
// (false).  0 or the read's error number.
int entry_of(const platform::Rewrite& r, SystemFile content, const std::string& file, Entry& entry, bool& journaled);

// Where the working folder takes no new file, the commit record, and the
// journal of a file whose folder takes none, stand in `folder` (the
// parameter file's, as the program names it; empty: none).
void use_record_folder(std::string_view folder);
// The folders a record may stand in, as the system takes them: the working
// folder, then the one use_record_folder gave.
std::vector<std::string> record_folders();

// Makes a record naming `entries`, and the working folder (its identity
// and its path), last: the commit point.  Every name in it is escaped, so
// that it reads back exactly; a group whose names make a record too long to
// read back stops the run before any file changes.  The record is put in
// place only where nothing stands at its name (a rename that replaces
// nothing): what stands there, left at the start or arrived since, is
// judged by the verdicts of the start, the run needing the name; the record
// goes to the next record folder where one may not be moved, and the run
// stops where a record stands there that another run is to complete.
// `made` is false where no record can be made (no record folder takes a
// new file): the files then change without one.  0 or the error number of
// a failed write.
int commit(const std::vector<Entry>& entries, bool& made);
// Every file of the commit is in place and synced: the record goes, where
// the file at its name is the one this run put there; anything else there
// stays, and a group rewritten whole never fails on it.
int end_commit();
// Once the record that named it is gone: the journal goes, and its removal
// lasts (its folder synced).
int remove_journal(platform::Rewrite& r);
// Removes the journals of `files` (as the program names them) that a killed
// run left beside them and in the record folders, so that nothing of an
// earlier run stays beside the project's files.  After the record is dealt
// with (complete_interrupted_rewrites), before the run rewrites any file.
void remove_leftover_journals(const std::vector<std::string>& files);

// The size of `content` and, over its bytes, the checksum that a record
// keeps (64-bit FNV-1a); no more than its first `most` bytes are read.  0 or
// the read's error number.
int measure(SystemFile content, std::uint64_t& size, std::uint64_t& sum, std::uint64_t most = UINT64_MAX);

// The content of `size` bytes in `content` written over the rewrite's file
// from its first byte, the file cut to that length and synced.  The file's
// space is reserved first (reserve_in_place).  Terminating events wait from
// there until the file is whole.  `name` is the file as the program names
// it, for the test seam of replacements.
int write_over(platform::Rewrite& r, SystemFile content, std::uint64_t size, std::string_view name);

// The files of the project that a record may name, each as the program
// names it: those its runs rewrite (renamed, or written over in place) and
// those they delete; the parameter file's folder, where a record may stand
// too; and, where they cannot be named (the file that names them could not
// be read), the failure met reading it.
struct ProjectFiles {
    std::vector<std::string> rewritten;
    std::vector<std::string> deleted;
    std::string record_folder;
    struct Unread {
        int error = 0;  // 0: the files are named
        int unit = 0;
        std::string file;
        std::string what;  // what is wrong with the file, where its text is at fault
    } unread;
};

// What a run does with what stands at a record's name: one verdict for
// what stands there, whose it is, where its run worked, in which of the
// record folders it stands, what it names, whether the run needs the name
// for a record of its own (when it puts that record in place, past its
// start) and whether the run may remove the name.
enum class Standing {
    Nothing,
    NotAFile,    // a link, a FIFO, a device or anything else but a folder
    Folder,
    Unreadable,  // a file this user may not read (only another user's can be)
    NotWhole,    // a file that is not a whole record of this build (its checksum line does not match)
    Whole,       // a record of this build's format whose checksum line matches
    OtherBuild,  // a record of another build's format, whole or not
};
enum class Whose {
    Own,          // the runner's, and nobody else may write it
    Another,      // another user's
    OthersWrite,  // the runner's, but others may write it
};
enum class MadeIn { Here, Elsewhere };  // the working folder of the run that made a whole record
enum class StandsIn { WorkingFolder, ParameterFolder };
enum class Names {
    Project,  // what the record names is the project's (another user's: one file of it at least)
    Other,    // anything else
    Unread,   // cannot be told: the file that names the project's files was not read
    Unknown,  // cannot be told from the record: its names do not read back, its format is not read, or it
              // may not be read
};
struct RecordCase {
    Standing standing;
    Whose whose;
    MadeIn made;
    StandsIn stands;
    Names names;
    bool needed;     // the run puts its own record in place at that name now
    bool removable;  // this user may remove the name (its folder's permissions tell)
};
enum class Verdict {
    Nothing,           // no line
    PutInPlace,        // nothing stands there: the run's record goes in place
    Complete,          // every file takes its new content, the record goes
    NotCommitted,      // the run's own record cut short: it goes, its files as they were
    RemoveAlone,       // the record goes alone, its files as they are
    LeaveUnremovable,  // what the run may not remove stays, named with who may
    LeaveFolder,       // a folder the run could move away stays
    LeaveForItsRun,    // the runner's record that a run in another working folder made stays for it
    LeaveAnothers,     // another user's record stays, the run goes on
    TakenMovable,      // a folder at the name the run needs: the record goes to the next folder, else the run stops
    TakenFixed,        // a name the run needs and may not remove: the same, naming who may remove it
    StopOtherBuild,    // the runner's record of another build stays, the run stops
    StopUnread,        // a whole record that cannot be judged stays, the run stops
    StopUnreadAnothers,  // another user's record stays, the run stops on the file that names the project's files
    StopAnothers,      // another user's record stays, the run stops
    StopForItsRun,     // the record of another run stays, the run that needs its name stops
};
Verdict verdict_of(const RecordCase& c);
// How many rows of the table of verdicts cover the case (one, always).
int rows_covering(const RecordCase& c);
// What a verdict does and says: the status a stop ends with (0: the run
// goes on) and its line, whose fields stand in braces: {record} the
// record's name, {name} and {why} what is refused, {files} the files
// completed, {user} whose the record is, {made} where or by which build
// it was made, {where} the working folder its run worked in, {run} and
// {cut} where that user's next run completes it and where a run of that
// user's was cut short, {format} another build's format, {who} who may
// remove the name where the run may not, {remover} the same as a request
// ("let ... "), {folder} and {holder} the folder of a name the run needs
// and what stands there, {unread} and {file} what is wrong with the file
// that names the project's files, and that file.
struct VerdictText {
    int status;
    std::string_view line;
};
VerdictText text_of(Verdict v);
// A line with its fields filled in, each as the console shows names.
std::string filled(std::string_view line, const std::vector<std::pair<std::string_view, std::string>>& fields);

// At the start of a run: looks in the working folder and in the folder
// that `project_files` gives, and meets what stands at the record's name in
// each with its verdict (verdict_of): completes the rewrites that a record
// of this user's names (one made in this working folder whatever
// `project_files` gives now, one made elsewhere and standing in the working
// folder where it names only the files `project_files` gives), or removes a
// record cut short before its commit with its journals, or a record that
// names anything else, or what is no record, alone; each with one console
// line.  A whole record that a run in another working folder made, and
// another user's record of any format, readable or not, stay as they stand
// with their journals; the run stops where another user's record names the
// project's files or may name them (what this build cannot read), or where
// the run needs the name for a record of its own (commit), with a line that
// names whose it is, where its run worked and who may remove it.  A record of this user's
// of another build's format stops the run and stays.  A record whose files
// cannot be named, a file that is not the one the record names, and a
// failure on the way stop the run, with a line that says what to do.
void complete_interrupted_rewrites(const std::function<ProjectFiles()>& project_files);

}  // namespace rt::journal

namespace rt::internal {
// Tells the test seam of replacements (set_replacement_hook) of a step.
void replacement_step(std::string_view name, ReplacementStep step);
}  // namespace rt::internal
