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
// each choice of the one with each of the other.  Identical states count
// once.
#pragma once

#if !defined(_WIN32)

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace crash {

// The regular files below a project's root: each one's path from the root
// ("basin/example.par") and its bytes.
using Files = std::map<std::string, std::string>;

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
    // with the folders the recorded root had.
    void materialize(const State& state, const std::string& root) const;

  private:
    std::string log_;  // where the changes go, as the run makes them
    int log_fd_ = -1;
    struct Folder {
        std::string path;  // from the root
        std::uint64_t dev, ino;
    };
    struct File {
        std::string path;
        std::uint64_t dev, ino;
        std::string bytes;
    };
    std::vector<Folder> folders_;  // the root first
    std::vector<File> files_;      // as they stood before the run
};

}  // namespace crash

#endif
