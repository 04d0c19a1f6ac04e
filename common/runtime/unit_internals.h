// What the units over files and the table of connected units (units.cpp)
// offer the runtime's other kinds of unit, which build on them.  Not for use
// outside common/runtime.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/units.h"

namespace rt::internal {

// The operating system refused for lack of rights (error 9), or failed
// otherwise (the given number); errno tells which.
int refused_or(int otherwise);
// Writes all the bytes, over short and interrupted writes: 0 or the error.
// A write that takes nothing is a write failure, never tried again.
int write_all(int fd, const char* data, std::size_t size);
// Syncs the folder `folder` (relative to the folder descriptor `at`), so that
// a rename or a deletion in it lasts: 0 or the error.  A folder that may not
// be read, or a file system that cannot sync folders, is passed over.
int sync_folder(int at, const char* folder);
// `path` split at its last slash into a folder ("." for none) and a name.
std::pair<std::string, std::string> folder_and_name(const std::string& path);
// The error number of a failed open, from errno.
int open_error_from_errno(OpenStatus status);
// A failed open without a status: the run-time error stop names the file.
void stop_on_open_failure(int s, int number, std::string_view path);

// A unit over the open file `fd`, which it closes at its end.
std::unique_ptr<Unit> file_unit(int fd, std::string name, bool writable);
// Connects `u` to `number`, which no unit holds.
void connect(int number, std::unique_ptr<Unit> u);

// Who ends the connection of a closed unit, after its last flush (`flush`
// that flush's status): by default the unit itself (Unit::end_connection).
// Another kind of unit may take the endings over, to hold some back, say;
// it is then also told when the run's units close.  0 or the error number.
using ConnectionEnding = int (*)(std::unique_ptr<Unit> u, CloseStatus status, int flush);
using UnitsClosed = void (*)();
void take_over_connection_endings(ConnectionEnding ending, UnitsClosed closed);

}  // namespace rt::internal
