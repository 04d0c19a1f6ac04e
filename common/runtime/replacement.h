// Rewrites of files that leave each file whole: units whose records take the
// file's place only once they are complete, groups of such files that change
// together, and the ending of the run by SIGTERM, SIGINT, SIGHUP or SIGQUIT
// while they are written.
#pragma once

#include <string_view>

#include "runtime/journal.h"
#include "runtime/units.h"

namespace rt {

// Connects a unit that rewrites the file at `path` from its first record.
// Symbolic links on the way are followed to the file they name, which is
// what gets rewritten (a link stays a link); the work is done relative to
// that file's folder, so paths of any depth are rewritten.  The records go
// to a new temporary file ".<name>.new-<mark>-XXXXXX" in that folder (the
// mark: the run's working folder's, platform::temp_name_of), which a close
// with CloseStatus::Replace renames over the file, so the file holds either
// its old or its whole new content; the folder is then synced.  The new file
// keeps the old one's owner, group, access ACL and mode; the folder's default
// ACL does not replace the file's own.
// A hard link to the file keeps the old content.  Every other ending (a
// close with Keep or Delete, a stop, the end of the run, SIGTERM, SIGINT,
// SIGHUP or SIGQUIT) removes the temporary file and leaves the file as it
// was; so does a Replace when no record was written to an existing file, as
// a rewrite that writes nothing leaves a file unchanged.  Temporary files of
// the file that a killed run of the same working folder left behind are
// removed by the open; another working folder's are not.
//
// Where the folder refuses the temporary file or the rename (a folder on a
// read-only mount, a file that is a mount point of its own, a sticky folder
// holding another user's file, a folder that refuses new files for lack of
// rights), or the new file cannot take the old one's owner, group, ACL or
// mode (another user's file rewritten by a user other than the superuser,
// say), but the
// file itself may be written, its complete new content (held in memory, or
// in the temporary file, which then goes) is written over the file in place
// at the close with Replace.  Before the first old byte is overwritten, the
// space of the new content is reserved where the file system can, and the
// file size limit is checked: a file that cannot take it stays as it was
// and the close fails with a write error.  Then the rewrite commits through
// the journal (journal.h): the new content stands synced in a journal (the
// temporary file kept beside the file, or one in the working folder) and a
// record naming it is made to last, so that a kill or a power cut in the
// middle of the write is completed by the next run.  Where no folder takes
// a journal or the record, the write goes on without one and is not
// atomic.  SIGTERM, SIGINT, SIGHUP and SIGQUIT wait from the reservation
// until the file is whole and synced, and then end the run.
//
// A signal the process was started to ignore (as under nohup) stays ignored.
//
// Status Old: the file must exist (error 29).  A file the program may not
// write, or a missing one in a folder in which no file can be created, gives
// error 9.  A file that is neither a regular file nor missing gives error 30.
int open_replacement_status(int number, std::string_view path, OpenStatus status);
void open_replacement(int number, std::string_view path, OpenStatus status);
// Connects a unit that makes the report at `path`, a file the run only
// writes.  What the run does with it is decided by one rule, on both
// systems, from what stands at the name (platform::report_facts): mostly
// its records go to a new temporary file beside the name, which every
// ending of the connection but a close with Delete (a close with Keep or
// Replace, the end of the run, a stop) renames over the name, synced, as
// above, whether or not the run wrote a record (a report with none leaves
// the name empty).  Whatever stood at the name (a symbolic link, dangling
// or not, a hard link, a FIFO, another user's file) is then replaced, never
// written through.  A kill, and SIGTERM, SIGINT, SIGHUP or SIGQUIT, leave
// the report that stood there; a write that failed leaves it too.  A
// report that cannot take its place (its rename refused, say) leaves the
// one that stood there with the report's warning lines (report_problems),
// and the run goes on as without it.  The new report has, from its
// creation, the mode of a new file, or where the runner's own report
// stood, its permissions.  Where the folder takes no new file (a shared
// project's working folder closed to new files), a regular file with no
// other name standing there, which the runner may write, is written over in
// place, from its first record; a link, a FIFO or a file with another name
// there is never opened.  So is, on Windows, a report that another program
// holds sharing its writing.  A report written over in place is cut, at
// every ending but Delete, to the records this run wrote: empty where it
// wrote none.  Error 30 where a folder stands at the name, or (Windows)
// another program holds it sharing less; error 9 where the folder takes no
// new file and nothing there may be written over, or keeps the name from
// being replaced, and where the runner's own report is read-only (whoever
// runs).
int open_report_status(int number, std::string_view path);
// How many rows of the reports' rule fit the facts of a report's name, the
// folder taking a new file or not (one, always).
int report_rows_covering(const platform::ReportFacts& facts, bool folder_takes_new_files);
// The warning lines of a report that cannot be made or put in place on unit
// `number`: " Problems on unit <number>", " filename = <path>" and
// " iostat code =" with the status; the run goes on.
void report_problems(int number, std::string_view path, int status);
// While replacements are held, a close with Replace keeps the complete new
// content aside instead of putting it in place, and a close with Delete (of
// any file) keeps the file.  The held files then go in one step, in the
// order they were closed: at put_held_replacements_in_place, or at the close
// with Replace, once holding is off, of a replacement that completes them,
// which goes first.  Every file of the step that is to be written in place
// has its space reserved, and every file to be deleted is checked to be
// deletable (its folder lets it go; on Windows: not read-only, nor held by
// another program without sharing), before any file changes.  The step then
// commits through the journal (journal.h): a record names every file, so
// that the next run completes a step that a kill or a power cut interrupts
// and the files are all old or all new.  From the first preparation until
// the last file is in place (and the deleted ones gone) a terminating
// signal waits.
// A failure on the way ends the run with a run-time error stop naming the
// file.  A run that ends before the step leaves each held file as it was, so
// files that belong together change together or not at all.
void hold_replacements(bool on);
void put_held_replacements_in_place();
// The test seams of replacements (set_replacement_hook, and the platform
// layer's seams over writes and syncs) are declared with the journal.

}  // namespace rt
