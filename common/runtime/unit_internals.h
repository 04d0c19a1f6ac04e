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

using platform::folder_and_name;
using platform::is_temp_name_of;
// The identity of the run's working folder: the temporary files and
// journals of its rewrites carry its mark, and only those that runs of
// the same working folder left are its leftovers.
platform::FileIdentity working_folder();
// A failed open without a status: the run-time error stop names the file,
// and gives the advice on a line after, where there is one.
void stop_on_open_failure(int s, int number, std::string_view path, std::string_view advice = {});

// A unit over the open file `fd`, which it closes at its end when it owns it.
std::unique_ptr<Unit> file_unit(SystemFile fd, std::string name, bool writable, bool owns = true);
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
