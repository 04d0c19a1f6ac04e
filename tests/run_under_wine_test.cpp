// The script through which CTest starts the Windows tests under Wine: a
// program whose start Wine's loader gave up on (status 1, not a byte
// written) is started once more; any other ending stands as it is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "test_support.h"

using testing_support::TempDir;

namespace {

// A stand-in for Wine's loader: on each start it counts the start in
// "starts", then ends as the program named says for that start ("silent1",
// "said1", "silent3", "ran"; a list separated by commas, the last one
// standing for every later start).
constexpr const char* kFakeWine = R"sh(#!/bin/sh
cd "$(dirname "$0")"
n=$(( $(cat starts 2>/dev/null || echo 0) + 1 ))
echo $n >starts
how=$(echo "$1" | cut -d, -f$n)
[ -n "$how" ] || how=$(echo "$1" | tr ',' '\n' | tail -n 1)
case $how in
silent1) exit 1 ;;
silent3) exit 3 ;;
said1) echo "it failed" >&2; exit 1 ;;
ran) echo "it ran"; exit 0 ;;
esac
)sh";

}  // namespace

TEST(RunUnderWine, AStartThatWineGaveUpOnIsMadeOnceMore) {
    const struct {
        const char* program;
        int status;
        const char* out;
        const char* err;
        const char* starts;
    } cases[] = {
        {"silent1,ran", 0, "it ran\n", "", "2\n"},  // the loader gave up once
        {"silent1", 1, "", "", "2\n"},              // and again: it stands
        {"said1,ran", 1, "", "it failed\n", "1\n"}, // the program ran and failed
        {"silent3,ran", 3, "", "", "1\n"},          // another status is the program's
        {"ran", 0, "it ran\n", "", "1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        TempDir d;
        d.write("wine", kFakeWine);
        ASSERT_EQ(::chmod(d.file("wine").c_str(), 0755), 0);
        testing_support::ProgramStart start;
        start.arguments = {d.file("prefix"), d.file("wine"), c.program};
        const auto r =
            testing_support::run_program_file(std::string(TOOLS_DIR) + "/../cmake/run-under-wine", d.path(), {}, start);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(d.read("starts"), c.starts);
    }
}
