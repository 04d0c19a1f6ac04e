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
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/platform/platform.h"
#include "runtime/replacement.h"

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

// At the start of a run: completes the rewrites that a record left by an
// interrupted run names, or removes a record cut short before its commit
// with its journals, saying so in one console line.  Nothing where there is
// no record.
void complete_interrupted_rewrites();

}  // namespace rt::journal

namespace rt::internal {
// Tells the test seam of replacements (set_replacement_hook) of a step.
void replacement_step(std::string_view name, ReplacementStep step);
}  // namespace rt::internal
