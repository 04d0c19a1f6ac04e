// A crash-test file system: what a power cut may leave of a run's files.
//
// A run is recorded through the platform's seam of file changes
// (rt::platform::set_file_change_call): every create, write, cut, rename,
// removal and sync of a file or a folder below a project's root.  A disk
// keeps only what was synced: a write that no sync of its file followed may
// be lost, or kept in part at a 4 KiB block; a name made, changed or
// removed in a folder lasts only once the folder is synced, and such
// changes of one folder reach the disk in their order.  From the record the
// states that a power cut may leave after each step are rebuilt, for each:
// - every unsynced write lost, or all kept, or the last of them torn at
//   each 4 KiB block boundary (the others kept);
// - every unsynced name change lost, or all kept, or, for each folder, each
//   part of its changes from the first on kept (the other folders' changes
//   all lost, or all kept);
// each choice of the one with each of the other.  States whose files are
// alike (their bytes, which file each is, its owner, group and mode) count
// once.
//
// A state is rebuilt in fresh folders: every file and folder is another to
// the system than the one it stands for, and count_as_recorded makes the
// run on it take each as the one the recorded run knew.
#pragma once

#if !defined(_WIN32)

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace crash {

// A file or a folder as the system knows it: its device, and its number there.
struct Id {
    std::uint64_t dev = 0, ino = 0;
    auto operator<=>(const Id&) const = default;
};

// Whose a file or a folder is, and its permission bits.
struct Access {
    std::uint32_t user = 0, group = 0, mode = 0;
    bool operator==(const Access&) const = default;
};

// A regular file as a state has it: its bytes, the file it is as the
// recorded run knew it, and its owner, group and mode as the run's last word
// of the file (its creation, its last sync, or before the run) gave them.
struct File {
    std::string bytes;
    Id id;
    Access access;
};

// The regular files below a project's root, each by its path from the root
// ("basin/example.par").
using Files = std::map<std::string, File>;

// A folder below a project's root (the root: path ""), as it stood before
// the run; a run makes and removes no folder.
struct Folder {
    std::string path;
    Id id;
    Access access;
};

// The identities of a materialized state's files and folders, each paired
// with the identity that the recorded run knew.
using Identities = std::map<Id, Id>;

// A state a power cut may leave: the files, and how it came about (the
// step after which the power failed, and what of the unsynced was kept).
struct State {
    Files files;
    std::string how;
};

// The record of one run's changes to the files below `root`.  Made before
// the run, which takes the files below the root as they stand then as lasting.
class Recording {
  public:
    explicit Recording(const std::string& root);
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // Records from now on what the process does to files, until stop: in
    // the process that runs, which may be a child process of this one.
    void start() const;
    static void stop();

    // After the run: the distinct states that a power cut at any step of
    // it may leave.  Files whose names `ignored` holds count for no
    // difference between states (the run's reports, which no later run
    // reads): each state has them as one of the states that differ only in
    // them has them.
    std::vector<State> states(const std::set<std::string>& ignored = {}) const;

    // Writes the files of `state` below `root` (which must not exist yet),
    // with the folders the recorded root had, each file and folder with the
    // owner, group and mode the state gives it (a process other than the
    // superuser's gives only what the system lets it).  Returns their
    // identities.
    Identities materialize(const State& state, const std::string& root) const;

    // From now on, in this process, every identity the system gives counts
    // as the one the recorded run knew (rt::platform::set_identity_call):
    // a materialized file or folder as the one it stands for, so that a
    // commit record the recorded run left names it; any other file stands
    // apart from every file the recorded run knew.
    static void count_as_recorded(const Identities& identities);

  private:
    std::string log_;  // where the changes go, as the run makes them
    int log_fd_ = -1;
    std::vector<Folder> folders_;  // the root first
    Files files_;                  // as they stood before the run
};

}  // namespace crash

#endif
