// What the runtime's kinds of unit share among themselves: the units over
// files and the table of connected units (units.cpp) serve the rewrites of
// files (replacement.cpp), which end connections in their own way.  Not for
// use outside common/runtime.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/units.h"

namespace rt::internal {

// The operating system refused for lack of rights (error 9), or failed
// otherwise (the given number); errno tells which.
int refused_or(int otherwise);
// Writes all the bytes, over short and interrupted writes: 0 or the error.
int write_all(int fd, const char* data, std::size_t size);
// The error number of a failed open, from errno.
int open_error_from_errno(OpenStatus status);
// A failed open without a status: the run-time error stop names the file.
void stop_on_open_failure(int s, int number, std::string_view path);

// A unit over the open file `fd`, which it closes at its end.
std::unique_ptr<Unit> file_unit(int fd, std::string name, bool writable);
// Connects `u` to `number`, which no unit holds.
void connect(int number, std::unique_ptr<Unit> u);

// The end of a unit closed with `status`, after its last flush (`flush`
// that flush's status): a replacement held back waits for
// put_held_replacements_in_place, any other ending takes effect now.
// 0 or the error number.
int end_connection(std::unique_ptr<Unit> u, CloseStatus status, int flush);
// Forgets the held files, leaving each as it was; when the run's units close.
void drop_held_files();

}  // namespace rt::internal
