// Rewrites of files that leave each file whole: units whose records take the
// file's place only once they are complete, groups of such files that change
// together, and the ending of the run by SIGTERM, SIGINT or SIGHUP while they
// are written.
#pragma once

#include <string_view>

#include "runtime/units.h"

namespace rt {

// Connects a unit that rewrites the file at `path` from its first record.
// The records go to a new temporary file ".<name>.new-XXXXXX" in the same
// folder, which a close with CloseStatus::Replace renames over the file
// (through a symbolic link, the file it names), so the file holds either its
// old or its whole new content.  The new file keeps the old one's mode, and
// its owner and group where the system allows: the superuser keeps both,
// another user the group where it belongs to it.  A hard link to the file
// keeps the old content.  Every other ending (a close
// with Keep or Delete, a stop, the end of the run, SIGTERM, SIGINT or SIGHUP)
// removes the temporary file and leaves the file as it was; so does a Replace
// when no record was written to an existing file, as a rewrite that writes
// nothing leaves a file unchanged.  Temporary files of the file that a killed
// run left behind are removed by the open.
//
// Where the folder refuses the temporary file, or refuses the rename for lack
// of rights (a sticky folder, for another user's file), but the file itself
// may be written, the complete new content (held in memory, or in the
// temporary file, which then goes) is written over the file in place at the
// close with Replace.  That is not atomic: a failing write leaves the file
// damaged.  SIGTERM, SIGINT and SIGHUP wait from the file's truncation until
// it is whole and synced, and then end the run.
//
// Status Old: the file must exist (error 29).  A file the program may not
// write, or a missing one in a folder in which no file can be created, gives
// error 9.
int open_replacement_status(int number, std::string_view path, OpenStatus status);
void open_replacement(int number, std::string_view path, OpenStatus status);
// While replacements are held, a close with Replace keeps the complete new
// content aside instead of putting it in place, and a close with Delete (of
// any file) keeps the file; put_held_replacements_in_place then puts every
// held one in place and deletes the others, in the order they were closed.
// A run that ends before that leaves each held file as it was, so files that
// belong together change together or not at all.  Once a replacement takes
// its file's place while others are held, SIGTERM, SIGINT and SIGHUP wait
// until the held ones are in place too.
void hold_replacements(bool on);
void put_held_replacements_in_place();
// Test seam: when set, called with the file's name as the program gave it
// each time a replacement unit takes a record, once more when its new
// content is about to take the file's place, and, where that content is
// written over the file in place, once the file has been emptied for it.
enum class ReplacementStep { Record, PutInPlace, WriteInPlace };
using ReplacementHook = void (*)(std::string_view name, ReplacementStep step);
void set_replacement_hook(ReplacementHook hook);

}  // namespace rt
