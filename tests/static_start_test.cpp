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

struct StartRun {
    RunResult run;
    std::string file;  // what the run left in its working folder
};

// The console's input, a file written and read again in the working folder
// (a relative name), and a run-time error stop on a file that is missing.
StartRun run_at_static_start() {
    TempDir d;
    StartRun s;
    s.run = run_captured(
        [] {
            std::string_view answer;
            (void)rt::console_in().read_record(answer);
            rt::console_line({"made before main:", answer});
            rt::open_file(20, "start.txt", rt::OpenStatus::Unknown, rt::OpenFor::Writing);
            rt::free_format_write(rt::unit(20), {"written", 7});
            rt::close_unit(20);
            rt::open_file(20, "start.txt", rt::OpenStatus::Old);
            std::string_view record;
            rt::check_status(rt::unit(20).read_record(record), rt::unit(20));
            rt::console_line({record});
            rt::open_file(21, "missing.txt", rt::OpenStatus::Old);
        },
        "the answer\n", d.path());
    s.file = d.read("start.txt");
    return s;
}

const StartRun kMadeBeforeMain = run_at_static_start();

}  // namespace

TEST(StaticStart, ARunMadeBeforeMainHasItsConsoleItsFolderAndItsUnits) {
    EXPECT_EQ(kMadeBeforeMain.run.status, rt::kErrNotFound);
    EXPECT_EQ(kMadeBeforeMain.run.out, " made before main:the answer\n  written           7\n");
    EXPECT_EQ(kMadeBeforeMain.run.err,
              "Run-time error " + std::to_string(rt::kErrNotFound) +
                  ": file not found (unit 21, file \"missing.txt\")\n");
    EXPECT_EQ(kMadeBeforeMain.file, " written           7\r\n");
}
