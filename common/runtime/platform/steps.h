// The system's steps of a rewrite's open and of its taking up again, which
// each system's file (posix.cpp, windows.cpp) gives and rewrites.cpp puts
// together: the checks that a rewrite's file and a record's journal must
// pass are made there, once for both systems.  Only the platform layer's
// own files include this.
#pragma once

#include <string>
#include <string_view>

#include "runtime/platform/platform.h"

namespace rt::platform {

// Whether the file named `name`, where `holder` stands (Nothing where no
// file does; links followed to the file they name), may be rewritten with
// `status`: a name that is a folder's ("", "." or ".."), a missing file of
// status Old, anything but a regular file, and a read-only file (Windows,
// its hindrance noted) are refused with their error numbers; 0 otherwise.
int judge_rewrite_target(std::string_view name, NameHolder holder, bool read_only, OpenStatus status);

// What the system found under a record's journal name.
struct JournalSeen {
    bool missing = false;  // nothing stands there
    bool file = false;     // a regular file, opened: the rewrite's content
    FileOwner owner;       // whose it is, and whether others may write it
    FileIdentity identity;
};

// A rewrite to be taken up again, whose journal stays whatever ends the run.
RewritePtr resumed_rewrite();
// The characters that separate folders in a path.
extern constinit const std::string_view kFolderSeparators;
// Finds the file the record names, without opening it unless it is written
// over (w.over): its name in its folder and `target`, the identity of the
// file written over or of the folder of a renamed one.  0, or the error of
// finding it (kErrNotFound, kErrOpenFailure: not the file the record names).
int resume_target(const Resume& w, Rewrite& r, std::string& name, FileIdentity& target);
// Whether this system takes up such a rewrite (its place, and what the
// renamed file takes in its place, in the system's own words).
bool takes_up(const Resume& w, Rewrite& r);
// Opens the journal the record names, once, never through a symbolic link
// nor waiting on a FIFO.  0, or the error of an open that failed otherwise.
int open_journal(const Resume& w, Rewrite& r, JournalSeen& seen);
// Opens the file now under the file's name, which may be the journal
// renamed already: its identity, none where no regular file stands there.
FileIdentity open_renamed(const Resume& w, Rewrite& r);
// The journal opened is the record's: the rewrite goes on from it.
void take_journal(const Resume& w, Rewrite& r);
// The open content of the rewrite: the journal, or the renamed file.
SystemFile content_of(const Rewrite& r);

}  // namespace rt::platform
