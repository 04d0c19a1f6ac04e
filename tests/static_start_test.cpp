// A run of the program made before main: a constant of namespace scope whose
// maker runs a piece of the program through the runtime at static start, in
// no set order with the runtime's own files.  The runtime's state (the
// console it writes to, the working folder, its table of units) must be
// there when the first run starts, whichever file's objects are made first.
#include <gtest/gtest.h>

#include <string>

#include "runtime/list_io.h"
#include "runtime/stops.h"
#include "runtime/units.h"
#include "test_support.h"

using testing_support::RunResult;
using testing_support::run_captured;
using testing_support::TempDir;

namespace {

struct StartRuns {
    RunResult console;  // a run in the process's own folder
    RunResult files;    // a run in a folder of its own
    std::string file;   // what that run left in its folder
};

// A run on the console alone, as most runs that tests make before main are;
// then the console's input, a file written and read again in the run's
// working folder (a relative name), and a run-time error stop on a file that
// is missing.
StartRuns runs_at_static_start() {
    StartRuns s;
    s.console = run_captured([] { rt::console_line({"made before main"}); });
    TempDir d;
    s.files = run_captured(
        [] {
            std::string_view answer;
            (void)rt::console_in().read_record(answer);
            rt::console_line({"answered:", answer});
            rt::open_file(20, "start.txt", rt::OpenStatus::Unknown, rt::kSmallFileLimit, rt::OpenFor::Writing);
            rt::free_format_write(rt::unit(20), {"written", 7});
            rt::close_unit(20);
            rt::open_file(20, "start.txt", rt::OpenStatus::Old, rt::kSmallFileLimit);
            std::string_view record;
            rt::check_status(rt::unit(20).read_record(record), rt::unit(20));
            rt::console_line({record});
            rt::open_file(21, "missing.txt", rt::OpenStatus::Old, rt::kSmallFileLimit);
        },
        "the answer\n", d.path());
    s.file = d.read("start.txt");
    return s;
}

const StartRuns kMadeBeforeMain = runs_at_static_start();

}  // namespace

TEST(StaticStart, RunsMadeBeforeMainHaveTheirConsoleTheirFolderAndTheirUnits) {
    EXPECT_EQ(kMadeBeforeMain.console.status, 0);
    EXPECT_EQ(kMadeBeforeMain.console.out, " made before main\n");
    EXPECT_EQ(kMadeBeforeMain.console.err, "");
    EXPECT_EQ(kMadeBeforeMain.files.status, rt::kErrNotFound);
    EXPECT_EQ(kMadeBeforeMain.files.out, " answered:the answer\n  written           7\n");
    EXPECT_EQ(kMadeBeforeMain.files.err,
              "Run-time error " + std::to_string(rt::kErrNotFound) +
                  ": file not found (unit 21, file \"missing.txt\")\n");
    EXPECT_EQ(kMadeBeforeMain.file, " written           7\r\n");
}
