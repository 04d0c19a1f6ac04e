// How a run ends and how it waits for the user.
//
// A stop unwinds to `run_program`, which flushes and closes every unit and
// returns the exit status; nothing calls exit() behind the caller's back, so a
// whole run can be exercised inside a test.
#pragma once

#include <functional>
#include <string_view>

namespace rt {

class Unit;

struct ProgramStop {
    int status;
};

// The text as one line on standard error; exit status 0.
[[noreturn]] void stop_with_message(std::string_view text);
// The same without a line.
[[noreturn]] void stop_without_message();
// A failed statement without a status: a report on standard error naming the
// error number, its description, the unit and the file; the error number is
// the exit status.  The unit is the one the failed statement worked on (for a
// table, the file whose data it was to hold).  `advice`, where given, is a
// line after the report that says what to do.
[[noreturn]] void run_time_error_stop(int error, Unit& u, std::string_view advice = {});

// Pending console output is written, the text goes out as one line and one
// line is read from standard input.  Any answer, and the end of input, goes on.
void pause_prompt(std::string_view text);

// Runs `body` as a whole program: returns 0 at its end, the stop's status when
// it stops, and closes every unit either way.  Records a unit still holds that
// cannot be written at the end turn an ending with status 0 into a run-time
// error stop.  No exception leaves it.
int run_program(const std::function<void()>& body);

}  // namespace rt
