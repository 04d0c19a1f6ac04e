#include "runtime/stops.h"

#include <exception>
#include <new>
#include <ostream>
#include <string>

#include "runtime/platform/platform.h"
#include "runtime/text.h"
#include "runtime/units.h"

namespace rt {

namespace {

void error_line(std::string_view text) {
    console_out().flush();
    if (std::ostream* err = io().err) {
        // As on standard output: no byte of a name acts on the terminal.
        const std::string line = shown_lines(text);
        err->write(line.data(), static_cast<std::streamsize>(line.size()));
        err->put('\n');
        err->flush();
    }
}

// After a stop's lines: whether the file the run failed on is held open by
// another program or read-only, where the system tells (on Windows).
void hindrance_line() {
    switch (platform::take_file_hindrance()) {
        case platform::FileHindrance::HeldByAnotherProgram:
            error_line("The file is held open by another program: close it there and run again.");
            break;
        case platform::FileHindrance::ReadOnly:
            error_line("The file is read-only: clear Read-only in its Properties and run again.");
            break;
        case platform::FileHindrance::None: break;
    }
}

}  // namespace

void stop_with_message(std::string_view text) {
    error_line(text);
    hindrance_line();
    throw ProgramStop{0};
}

void stop_without_message() {
    console_out().flush();
    throw ProgramStop{0};
}

void run_time_error_stop(int error, Unit& u, std::string_view advice) {
    // Exit statuses are bytes: keep every error number within 1..255 so that
    // no failure can look like success.
    int status = error;
    if (status < 1 || status > 255) status = kErrRead;
    std::string report = "Run-time error " + std::to_string(error) + ": " + error_description(error);
    report += " (unit " + std::to_string(u.number()) + ", file \"" + std::string(u.file_name()) + "\")";
    error_line(report);
    if (!advice.empty()) error_line(advice);
    hindrance_line();
    throw ProgramStop{status};
}

void pause_prompt(std::string_view text) {
    Unit& out = console_out();
    out.write_record(text);
    out.flush();
    std::string_view answer;
    (void)console_in().read_record(answer);  // any answer, or none, goes on
}

namespace {

// Runs `body`; the way it ends gives the exit status.
int run_guarded(const std::function<void()>& body) {
    try {
        body();
    } catch (const ProgramStop& s) {
        return s.status;
    } catch (const std::bad_alloc&) {
        error_line("Run-time error: out of memory");
        return 1;
    } catch (const std::exception& e) {
        error_line(std::string("Run-time error: ") + e.what());
        return 1;
    }
    return 0;
}

}  // namespace

int run_program(const std::function<void()>& body) {
    platform::take_file_hindrance();  // a cause noted before the run is not its own
    int status = run_guarded(body);
    // Records still held for a file go to it now, and reports take their
    // places; a file that cannot ends the run as the failed statement would
    // have.
    if (status == 0) status = run_guarded(close_every_unit);
    close_all_units();
    return status;
}

}  // namespace rt
