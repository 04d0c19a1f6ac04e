// The journal of rewrites that must outlast a kill or a power cut: a file
// written over in place, and a group of files that go in place together.
//
// Before the first file changes, the new content of every file stands whole
// and synced in its journal (the temporary file that a rename puts in place,
// or one kept beside a file written over in place, or in the working
// folder), and a small commit record in the working folder names each file,
// its journal, the journal's size and checksum, and the files to be deleted.
// The record is written under a temporary name, synced, renamed into its
// name and its folder synced: that is the commit point.  Only then do the
// files change; once all are in place and synced the record goes, then the
// journals.  The next run, before it opens a file of the project, completes
// what a record names, or removes a record that does not match its journals
// (cut short before its commit), so that the files are all old or all new.
//
// The record is outside input: whoever may create a file in the working
// folder can leave one.  It is read only where it is a regular file, and
// applied only where every file it names is one of the project's own, each
// once, with its journal a regular file of that file's temporary name, and
// where the record or a journal is another user's, only to files that user
// may change itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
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
};

// The entry of a rewrite of the file `file` whose new content, complete and
// synced, stands in its journal; a rewrite without a journal gives none
// (false).  0 or the read's error number.
int entry_of(const platform::Rewrite& r, SystemFile content, const std::string& file, Entry& entry, bool& journaled);

// Makes a record naming `entries` last: the commit point.  `made` is false
// where no record can be made (the working folder takes no new file): the
// files then change without one.  0 or the error number of a failed write.
int commit(const std::vector<Entry>& entries, bool& made);
// Every file of the commit is in place and synced: the record goes.
int end_commit();
// Once the record that named it is gone: the journal goes, and its removal
// lasts (its folder synced).
int remove_journal(platform::Rewrite& r);
// Removes the journals of `files` (as the program names them) that a killed
// run left beside them and in the working folder, so that nothing of an
// earlier run stays beside the project's files.  After the record is dealt
// with (complete_interrupted_rewrites), before the run rewrites any file.
void remove_leftover_journals(const std::vector<std::string>& files);

// The size of `content` and, over its bytes, the checksum that a record
// keeps (64-bit FNV-1a).  0 or the read's error number.
int measure(SystemFile content, std::uint64_t& size, std::uint64_t& sum);

// The content of `size` bytes in `content` written over the rewrite's file
// from its first byte, the file cut to that length and synced.  The file's
// space is reserved first (reserve_in_place).  Terminating events wait from
// there until the file is whole.  `name` is the file as the program names
// it, for the test seam of replacements.
int write_over(platform::Rewrite& r, SystemFile content, std::uint64_t size, std::string_view name);

// The files of the project that a record may name, each as the program
// names it: those its runs rewrite (renamed, or written over in place) and
// those they delete.
struct ProjectFiles {
    std::vector<std::string> rewritten;
    std::vector<std::string> deleted;
};

// At the start of a run: completes the rewrites that a record left by an
// interrupted run names, or removes a record cut short before its commit
// with its journals, saying so in one console line.  A record that names
// anything but the files `project_files` gives (asked only where a record
// stands) is removed alone, with a line that says why.  Nothing where there
// is no record.  Something else at the record's name (a folder, a FIFO, a
// device) stops the run, as does a failure on the way, with a line that
// says what to do.
void complete_interrupted_rewrites(const std::function<ProjectFiles()>& project_files);

}  // namespace rt::journal

namespace rt::internal {
// Tells the test seam of replacements (set_replacement_hook) of a step.
void replacement_step(std::string_view name, ReplacementStep step);
}  // namespace rt::internal
