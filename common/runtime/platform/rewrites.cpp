// The checks of a rewrite's open and of its taking up again, alike on
// every system; the system's steps come from its own file (steps.h).
#include "runtime/platform/steps.h"

namespace rt::platform {

int judge_rewrite_target(std::string_view name, NameHolder holder, bool read_only, OpenStatus status) {
    if (name.empty() || name == "." || name == "..") return kErrOpenFailure;  // a folder
    if (holder == NameHolder::Nothing) return status == OpenStatus::Old ? kErrNotFound : 0;
    if (holder != NameHolder::File) return kErrOpenFailure;
    if (read_only) {
        note_file_hindrance(FileHindrance::ReadOnly);
        return kErrPermission;
    }
    return 0;
}

int resume_rewrite(const Resume& w, RewritePtr& rewrite, SystemFile& content, Found& found) {
    RewritePtr r = resumed_rewrite();
    // The file written over is opened once, and must be the very file the
    // record names; a renamed one goes within the very folder.
    std::string name;
    FileIdentity target;
    found = Found::NotTheFile;
    if (const int s = resume_target(w, *r, name, target); s != 0)
        return s == kErrNotFound || s == kErrOpenFailure ? 0 : s;
    if (target != w.target) return 0;
    found = Found::NotAJournal;
    if (!takes_up(w, *r) || w.journal.empty() || w.journal.find_first_of(kFolderSeparators) != std::string::npos ||
        !is_temp_name_of(w.journal, name))
        return 0;  // never a file but a journal of this file
    JournalSeen seen;
    if (const int s = open_journal(w, *r, seen); s != 0) return s;
    if (seen.missing && w.over) {
        found = Found::Gone;
        return 0;
    }
    if (seen.missing) {
        // Renamed already, where the file's name holds the journal itself.
        const FileIdentity renamed = open_renamed(w, *r);
        found = content_of(*r) != kNoFile && renamed == w.journal_id ? Found::Renamed : Found::Gone;
        if (found == Found::Gone) return 0;
        content = content_of(*r);
        rewrite = std::move(r);
        return 0;
    }
    // Only a regular file that this user made, that nobody else may write,
    // and that is the one the record names, is its journal.
    if (!seen.file || seen.owner.another || seen.owner.others_write || seen.identity != w.journal_id) return 0;
    take_journal(w, *r);
    found = Found::Journal;
    content = content_of(*r);
    rewrite = std::move(r);
    return 0;
}

}  // namespace rt::platform
