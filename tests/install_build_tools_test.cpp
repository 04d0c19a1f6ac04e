// The install step of the README commands, run by an ordinary user with or
// without a terminal, on a path that holds some of the build tools (of given
// versions) and a sudo or not, on a given release whose packages apt knows,
// with apt's lock free or held by another install for a while, by a clock of
// the test's own; or by root, as on a fresh system that has no sudo.  Started
// with no PATH at all or an empty one, the README's test command runs the
// step, then cmake and ctest (the tests side by side, one on each core),
// with the tools in the system's own folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

using testing_support::TempDir;

namespace {

namespace fs = std::filesystem;

// The file of a command on the tests' own path.
std::string on_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string file = std::string(rest.substr(0, colon)) + "/" + std::string(name);
        if (::access(file.c_str(), X_OK) == 0) return file;
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    ADD_FAILURE() << name << " is not on the path";
    return {};
}

// What the step prints when it may not install: one command that whoever
// reads it can run as it stands, for the build and the tests together.
std::string for_an_administrator(const std::string& packages, bool with_sudo) {
    const std::string as = with_sudo ? "sudo " : "";
    return "Missing: " + packages + ". An administrator installs them with:\n" + "  " + as + "apt-get update && " +
           as + "apt-get install -y --no-install-recommends " + packages + "\n";
}

// The same as it comes through a terminal.
std::string through_a_terminal(const std::string& text) {
    std::string shown;
    for (const char c : text) {
        if (c == '\n') shown += '\r';
        shown += c;
    }
    return shown;
}

// What the step prints when the build's cmake or g++ would be too old.
std::string too_old(const std::string& what) {
    return "Too old to build the connector: " + what + ".\n" +
           "It needs CMake 3.25 and g++ 12 or later, as on Debian 12 or Ubuntu 24.04 or later.\n";
}

// What the step prints when CXX names a compiler that it cannot install,
// whose package would be `package`.
std::string not_installed(const std::string& cxx, const std::string& package) {
    return "CXX names a compiler that is not installed: " + cxx + ".\n" + "The release's packages give no " + package +
           " to install it with: install it another way, or unset CXX to build with g++.\n";
}

// What the step prints where it updates apt's lists to look for a compiler's
// package.
std::string looking_for(const std::string& cxx, const std::string& package) {
    return "=== " + cxx + " is not installed; updating apt's package lists to look for " + package + "\n";
}

// What cmake and ctest print at the README's test command, with no GoogleTest
// test of their own: one test skipped, one passed, or failed where ctest ends
// with a failure.
std::string built() {
    return "cmake -S . -B build -DBUILD_TESTING=ON\ncmake --build build -j 4\n";
}
std::string tests_run(bool failed) {
    return std::string("Test project build\n"
                       "    Start 1: Mounts.AreMade\n"
                       "1/2 Test #1: Mounts.AreMade ...................***Skipped   0.01 sec\n"
                       "    Start 2: Runs.End\n") +
           (failed ? "2/2 Test #2: Runs.End .........................***Failed    0.01 sec\n\n"
                     "50% tests passed, 1 tests failed out of 2\n"
                   : "2/2 Test #2: Runs.End .........................   Passed    0.01 sec\n\n"
                     "100% tests passed, 0 tests failed out of 2\n") +
           "\nTotal Test time (real) =   0.02 sec\n\nThe following tests did not run:\n"
           "\t  1 - Mounts.AreMade (Skipped)\n";
}
// The log ctest keeps of that run: each test's own output.
std::string tests_log(bool failed) {
    const auto test = [](int n, const std::string& name, const std::string& output, const std::string& ending) {
        const std::string number = std::to_string(n) + "/2 ";
        return number + "Testing: " + name + "\n" + number + "Test: " + name + "\n" +
               "Command: \"/p/build/tests/veldarin_tests\" \"--gtest_filter=" + name + "\"\n"
               "Directory: /p/build/tests\n\"" + name + "\" start time: Dec 15 19:00 UTC\n"
               "Output:\n----------------------------------------------------------\n"
               "Running main() from ./googletest/src/gtest_main.cc\nNote: Google Test filter = " + name + "\n"
               "[==========] Running 1 test from 1 test suite.\n[ RUN      ] " + name + "\n" + output +
               "<end of output>\nTest time =   0.01 sec\n----------------------------------------------------------\n" +
               ending + "\n\"" + name + "\" end time: Dec 15 19:00 UTC\n\"" + name + "\" time elapsed: 00:00:00\n"
               "----------------------------------------------------------\n\n";
    };
    return "Start testing: Dec 15 19:00 UTC\n----------------------------------------------------------\n" +
           test(1, "Mounts.AreMade",
                "/p/tests/replacement_test.cpp:943: Skipped\nmounts cannot be made\nhere\n\n"
                "[  SKIPPED ] Mounts.AreMade (0 ms)\n[==========] 1 test from 1 test suite ran. (0 ms total)\n"
                "[  PASSED  ] 0 tests.\n[  SKIPPED ] 1 test, listed below:\n[  SKIPPED ] Mounts.AreMade\n",
                "Test Skipped.") +
           test(2, "Runs.End",
                failed ? "/p/tests/x_test.cpp:12: Failure\nExpected equality\n[  FAILED  ] Runs.End (0 ms)\n"
                       : "[       OK ] Runs.End (0 ms)\n[  PASSED  ] 1 test.\n",
                failed ? "Test Failed." : "Test Passed.") +
           "End testing: Dec 15 19:00 UTC\n";
}
// What the README's test command adds after ctest: each skipped test with its
// reason, then ctest's closing line again.
std::string skipped_reasons(bool failed) {
    return std::string("\nThe skipped tests and their reasons:\n  Mounts.AreMade: mounts cannot be made here\n\n") +
           (failed ? "50% tests passed, 1 tests failed out of 2\n" : "100% tests passed, 0 tests failed out of 2\n");
}

// The release's own g++ as Debian 12 gives it.
const char* const kGxx12 = "g++-12=12.2.0-14+deb12u1";

std::string repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

// The releases' own descriptions of themselves.
const std::string debian_12 =
    "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"
    "VERSION=\"12 (bookworm)\"\nVERSION_CODENAME=bookworm\nID=debian\n";
const std::string debian_11 =
    "PRETTY_NAME=\"Debian GNU/Linux 11 (bullseye)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"11\"\n"
    "VERSION=\"11 (bullseye)\"\nVERSION_CODENAME=bullseye\nID=debian\n";
const std::string debian_testing =
    "PRETTY_NAME=\"Debian GNU/Linux trixie/sid\"\nNAME=\"Debian GNU/Linux\"\nVERSION_CODENAME=trixie\nID=debian\n";
const std::string ubuntu_22_04 =
    "PRETTY_NAME=\"Ubuntu 22.04.4 LTS\"\nNAME=\"Ubuntu\"\nVERSION_ID=\"22.04\"\n"
    "VERSION=\"22.04.4 LTS (Jammy Jellyfish)\"\nVERSION_CODENAME=jammy\nID=ubuntu\nID_LIKE=debian\n";
const std::string ubuntu_24_04 =
    "PRETTY_NAME=\"Ubuntu 24.04.1 LTS\"\nNAME=\"Ubuntu\"\nVERSION_ID=\"24.04\"\n"
    "VERSION=\"24.04.1 LTS (Noble Numbat)\"\nVERSION_CODENAME=noble\nID=ubuntu\nID_LIKE=debian\n";

// The PATH the command is started with: the test's folder of tools, none
// at all (env -i), or an empty one (PATH= in a service's file).
enum class Path { Tools, None, Empty };

// Root is the user itself, on a system without sudo.
enum class Sudo { None, Asks, Runs, RefusesOnATerminal, Root };

// The calls of apt-get through sudo, as the step makes them.
std::string apt_update() { return "env LC_ALL=C apt-get -qq update\n"; }
std::string apt_install(const std::string& packages) {
    return "env LC_ALL=C DEBIAN_FRONTEND=noninteractive apt-get -qq install -y --no-install-recommends " + packages +
           "\n";
}
// The same as apt-get notes them where root runs it.
std::string as_root(const std::string& call) { return call.substr(call.find("apt-get")); }

// What apt-get says where another install holds its lock, at an update and
// at an install.
const std::string update_lock_held =
    "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)\n"
    "E: Unable to lock directory /var/lib/apt/lists/\n";
const std::string install_lock_held =
    "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (unattended-upgr)\n"
    "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?\n";

}  // namespace

TEST(InstallBuildTools, InstallsWhereItMayOtherwisePrintsTheOneCommandAnAdministratorRuns) {
    const std::string all = "cmake make g++ libgtest-dev";
    const std::string installing = " with apt-get; this may take a minute or two\n";
    const std::string waiting = "=== another install holds apt's lock; waiting for it, a minute at the most\n";
    const struct {
        const char* name;
        std::vector<const char*> tools;  // the build tools on the path; "name=version" for a compiler of its own
        bool gtest;                      // whether the compiler finds GoogleTest
        const char* args;
        bool terminal;
        Sudo sudo;
        int status;
        std::string out, err;
        std::string sudo_calls;
        const char* cmake = "3.25.1";  // the versions of those on the path
        const char* gxx = "12.2.0";
        const std::string* release = &debian_12;
        const char* cxx = nullptr;  // CXX, where set
        // What apt-get finds at each call, in turn: 'L' its lock held by
        // another install, 'F' a failure of its own, '.' (and past the end)
        // nothing in the way.
        const char* apt = "";
        const char* lock_wait = nullptr;  // seconds the step waits for apt's lock, where not a minute
        // Seconds from the start for which every call of apt-get finds its
        // lock held, and seconds that each call takes, by the test's clock.
        int lock_held_for = 0;
        int try_takes = 0;
        // The packages of the release that apt knows beyond those on the
        // path, "name=version" each.
        std::vector<const char*> packaged = {};
        // Whether apt's package lists are empty until apt-get updates them,
        // as on a fresh system.
        bool fresh = false;
        // Started with no PATH at all or an empty one, the README's test
        // command in place of the step alone, its tests ending with ctest's
        // status.
        Path path = Path::Tools;
        int ctest_status = 0;
    } cases[] = {
        {"no sudo", {}, false, "", false, Sudo::None, 1, "", for_an_administrator(all, false), ""},
        {"no sudo, g++ missing", {"cmake", "make"}, false, "--tests", false, Sudo::None, 1, "",
         for_an_administrator("g++ libgtest-dev", false), ""},
        {"no sudo, the example's command, cmake and GoogleTest missing", {"make", "g++"}, false, "", false,
         Sudo::None, 1, "", for_an_administrator("cmake libgtest-dev", false), ""},
        {"a sudo that would ask for a password", {}, false, "", false, Sudo::Asks, 1, "",
         for_an_administrator(all, true), "-n true\n"},
        {"a sudo that refuses the user on a terminal", {}, false, "--tests", true, Sudo::RefusesOnATerminal, 1,
         through_a_terminal("sudo: nobody is not in the sudoers file.\n" + for_an_administrator(all, true)), "",
         "-n true\ntrue\n"},
        {"a sudo that runs without asking", {}, true, "", false, Sudo::Runs, 0,
         "=== installing cmake make g++" + installing, "",
         "-n true\n" + apt_update() + apt_install("cmake make g++")},
        {"a sudo that runs without asking, the tests' command, GoogleTest missing", {"cmake", "make", "g++"},
         false, "--tests", false, Sudo::Runs, 0, "=== installing libgtest-dev" + installing, "",
         "-n true\n" + apt_update() + apt_install("libgtest-dev")},
        {"nothing missing", {"cmake", "make", "g++"}, true, "--tests", false, Sudo::None, 0, "", "", ""},
        {"no sudo, on a terminal", {}, false, "", true, Sudo::None, 1,
         through_a_terminal(for_an_administrator(all, false)), "", ""},
        // The build's cmake and compiler are judged before anything is
        // installed; the compiler is the one CMake takes: CXX's, otherwise
        // c++, otherwise g++.
        {"a too old cmake, though sudo would install make", {"cmake", "g++"}, true, "--tests", false, Sudo::Runs, 1,
         "", too_old("cmake 3.18.4"), "", "3.18.4"},
        {"a too old g++, nothing missing", {"cmake", "make", "g++"}, true, "--tests", false, Sudo::None, 1, "",
         too_old("g++ 10.2.1"), "", "3.25.1", "10.2.1"},
        {"g++ 9.4.0, a version below 12 whose text sorts after it", {"cmake", "make", "g++"}, true, "", false,
         Sudo::None, 1, "", too_old("g++ 9.4.0"), "", "3.25.1", "9.4.0"},
        {"c++ older than g++", {"cmake", "make", "c++=11.4.0", "g++=12.2.0"}, true, "", false, Sudo::None, 1, "",
         too_old("c++ 11.4.0"), ""},
        {"CXX naming g++ 12, an older g++ on the path", {"cmake", "make", "c++=11.4.0", "g++=11.4.0", "g++-12=12.3.0"},
         true, "--tests", false, Sudo::None, 0, "", "", "", "3.25.1", "", &debian_12, "g++-12"},
        {"CXX naming an older compiler than g++", {"cmake", "make", "g++", "g++-11=11.4.0"}, true, "", false,
         Sudo::Runs, 1, "", too_old("g++-11 11.4.0"), "", "3.25.1", "12.2.0", &debian_12, "g++-11"},
        {"CXX naming the only compiler, the tests' command", {"cmake", "make", "g++-12=12.3.0"}, true, "--tests",
         false, Sudo::Runs, 0, "", "", "", "3.25.1", "", &debian_12, "g++-12"},
        // One that apt's lists do not name is looked for once more after an
        // update, where the step may update them.
        {"CXX naming a compiler that is not there", {"cmake", "make", "g++"}, true, "", false, Sudo::Runs, 1,
         looking_for("g++-14", "g++-14"), not_installed("g++-14", "g++-14"), "-n true\n" + apt_update(), "3.25.1",
         "12.2.0", &debian_12, "g++-14", "", nullptr, 0, 0, {kGxx12}},
        {"CXX naming a clang++ that no package of the release gives", {"cmake", "make", "g++"}, true, "", false,
         Sudo::Runs, 1, looking_for("clang++-19", "clang-19"), not_installed("clang++-19", "clang-19"),
         "-n true\n" + apt_update(), "3.25.1", "12.2.0", &debian_12, "clang++-19", "", nullptr, 0, 0,
         {"clang=1:14.0-55.7~deb12u1", kGxx12}},
        {"CXX naming a compiler whose name only begins like a package's, no sudo", {"cmake", "make"}, false, "",
         false, Sudo::None, 1, "", not_installed("g++-1", "g++-1"), "", "3.25.1", "", &debian_12, "g++-1", "",
         nullptr, 0, 0, {kGxx12}},
        // clang++ comes with the package clang (apt-get would take the name
        // clang++ as a pattern), clang++-14 with clang-14.
        {"CXX naming clang++, which the release's clang gives, through sudo", {"cmake", "make", "g++"}, true, "",
         false, Sudo::Runs, 0, "=== installing clang" + installing, "",
         "-n true\n" + apt_update() + apt_install("clang"),
         "3.25.1", "12.2.0", &debian_12, "clang++", "", nullptr, 0, 0, {"clang=1:14.0-55.7~deb12u1", kGxx12}},
        {"CXX naming clang++, no sudo", {"cmake", "make", "g++"}, true, "--tests", false, Sudo::None, 1, "",
         for_an_administrator("clang libgtest-dev", false), "", "3.25.1", "12.2.0", &debian_12, "clang++", "",
         nullptr, 0, 0, {"clang=1:14.0-55.7~deb12u1", kGxx12}},
        {"CXX naming clang++-14 on a fresh system, as root", {"cmake", "make"}, false, "", false, Sudo::Root, 0,
         looking_for("clang++-14", "clang-14") + "=== installing clang-14" + installing, "",
         as_root(apt_update()) + as_root(apt_install("clang-14")), "3.25.1", "", &debian_12, "clang++-14", "", nullptr,
         0, 0, {"clang-14=1:14.0.6-12", kGxx12}, true},
        {"CXX naming c++, which comes with g++, no sudo", {"cmake", "make"}, false, "", false, Sudo::None, 1, "",
         for_an_administrator("g++ libgtest-dev", false), "", "3.25.1", "", &debian_12, "c++", "", nullptr, 0, 0,
         {"g++=4:12.2.0-3", kGxx12}},
        // A compiler that CXX names and the release gives is installed as
        // g++ would be, after its version is judged.
        {"CXX naming g++-12, which the release gives, not installed", {"cmake", "make"}, false, "", false,
         Sudo::Runs, 0, "=== installing g++-12" + installing, "", "-n true\n" + apt_update() + apt_install("g++-12"),
         "3.25.1", "", &debian_12, "g++-12", "", nullptr, 0, 0, {"g++-12-multilib=12.2.0-14+deb12u1", kGxx12}},
        {"CXX naming g++-12, which the release gives, no sudo", {"cmake", "make"}, false, "--tests", false,
         Sudo::None, 1, "", for_an_administrator("g++-12 libgtest-dev", false), "", "3.25.1", "", &debian_12,
         "g++-12", "", nullptr, 0, 0, {kGxx12}},
        {"CXX naming g++-11, which the release gives, too old", {"cmake", "make"}, false, "", false, Sudo::Runs, 1,
         "", too_old("g++-11 11.3.0"), "", "3.25.1", "", &debian_12, "g++-11", "", nullptr, 0, 0,
         {"g++-11=11.3.0-12", kGxx12}},
        // On a fresh system apt knows no package until its lists are
        // updated: they are, once, and the compiler is judged and installed;
        // where the step may not update them, the administrator's command
        // does, before it installs.
        {"CXX naming g++-12 on a fresh system, as root", {"cmake", "make"}, false, "", false, Sudo::Root, 0,
         looking_for("g++-12", "g++-12") + "=== installing g++-12" + installing, "",
         as_root(apt_update()) + as_root(apt_install("g++-12")), "3.25.1", "", &debian_12, "g++-12", "", nullptr, 0,
         0, {kGxx12}, true},
        {"CXX naming g++-12 on a fresh system, no sudo", {"cmake", "make"}, false, "--tests", false, Sudo::None, 1, "",
         for_an_administrator("g++-12 libgtest-dev", false), "", "3.25.1", "", &debian_12, "g++-12", "", nullptr, 0,
         0, {kGxx12}, true},
        {"CXX naming g++-12 on a fresh system, through sudo, apt's lock held at the update", {"cmake", "make"}, false,
         "--tests", false, Sudo::Runs, 0,
         looking_for("g++-12", "g++-12") + waiting + "=== installing g++-12 libgtest-dev" + installing, "",
         "-n true\n" + apt_update() + apt_update() + apt_install("g++-12 libgtest-dev"), "3.25.1", "", &debian_12,
         "g++-12", "L", nullptr, 0, 0, {kGxx12}, true},
        {"CXX naming g++-11 on a fresh system, through sudo, too old", {"cmake", "make"}, false, "", false, Sudo::Runs,
         1, looking_for("g++-11", "g++-11"), too_old("g++-11 11.3.0"), "-n true\n" + apt_update(), "3.25.1", "",
         &debian_12, "g++-11", "", nullptr, 0, 0, {"g++-11=11.3.0-12", kGxx12}, true},
        // CXX with flags, as CMake takes it: the compiler is its first word.
        {"CXX naming g++ with a flag", {"cmake", "make", "g++"}, true, "--tests", false, Sudo::None, 0, "", "", "",
         "3.25.1", "12.2.0", &debian_12, "g++ -m64"},
        {"Debian 11, cmake and g++ missing", {"make"}, false, "", false, Sudo::Runs, 1, "",
         too_old("cmake and g++ from Debian GNU/Linux 11 (bullseye)"), "", "", "", &debian_11},
        {"Ubuntu 22.04, its cmake installed, g++ missing", {"cmake", "make"}, false, "", false, Sudo::None, 1, "",
         too_old("cmake 3.22.1, g++ from Ubuntu 22.04.4 LTS"), "", "3.22.1", "", &ubuntu_22_04},
        {"Ubuntu 24.04, cmake and g++ missing", {"make"}, false, "", false, Sudo::Runs, 0,
         "=== installing cmake g++" + installing, "", "-n true\n" + apt_update() + apt_install("cmake g++"), "", "",
         &ubuntu_24_04},
        {"Debian testing, which has no version number, cmake missing", {"make", "g++"}, true, "", false, Sudo::Runs,
         0, "=== installing cmake" + installing, "", "-n true\n" + apt_update() + apt_install("cmake"), "", "13.3.0",
         &debian_testing},
        {"newer tools than the least", {"cmake", "make", "g++"}, true, "", false, Sudo::None, 0, "", "", "", "4.0.2",
         "14.2.0"},
        // apt's lock, held by another install: the step waits for it, then
        // goes on, or stops once it has waited long enough.
        {"apt's lock held at the update and at the install, let go within the wait", {"cmake", "make", "g++"}, false,
         "--tests", false, Sudo::Runs, 0, "=== installing libgtest-dev" + installing + waiting + waiting, "",
         "-n true\n" + apt_update() + apt_update() + apt_update() + apt_install("libgtest-dev") +
             apt_install("libgtest-dev"),
         "3.25.1", "12.2.0", &debian_12, nullptr, "LL.L"},
        {"apt's lock held throughout the wait", {"cmake", "make", "g++"}, false, "--tests", false, Sudo::Runs, 1,
         "=== installing libgtest-dev" + installing + waiting,
         update_lock_held +
             "Another install has held apt's lock for a minute; run this again when it has finished.\n",
         "-n true\n" + apt_update() + apt_update() + apt_update(), "3.25.1", "12.2.0", &debian_12, nullptr,
         "LLLLLL", "2"},
        // A minute by the clock: the tries, each taking a second, and the
        // waits between them end after 31 tries, before the lock is let go.
        {"apt's lock held for 90 s", {"cmake", "make", "g++"}, false, "--tests", false, Sudo::Runs, 1,
         "=== installing libgtest-dev" + installing + waiting,
         update_lock_held +
             "Another install has held apt's lock for a minute; run this again when it has finished.\n",
         "-n true\n" + repeated(apt_update(), 31), "3.25.1", "12.2.0", &debian_12, nullptr, "", nullptr, 90, 1},
        {"apt's lock held throughout, each try taking 25 s", {"cmake", "make", "g++"}, false, "--tests", false,
         Sudo::Runs, 1, "=== installing libgtest-dev" + installing + waiting,
         update_lock_held +
             "Another install has held apt's lock for a minute; run this again when it has finished.\n",
         "-n true\n" + repeated(apt_update(), 3), "3.25.1", "12.2.0", &debian_12, nullptr, "", nullptr, 1000, 25},
        {"apt-get failing otherwise", {"cmake", "make", "g++"}, false, "--tests", false, Sudo::Runs, 100,
         "=== installing libgtest-dev" + installing, "E: Unable to locate package libgtest-dev\n",
         "-n true\n" + apt_update() + apt_install("libgtest-dev"), "3.25.1", "12.2.0", &debian_12, nullptr, ".F"},
        // The Windows build's cross compiler is MinGW-w64's with posix threads.
        {"--windows, MinGW-w64 with win32 threads only",
         {"cmake", "make", "g++", "x86_64-w64-mingw32-g++", "x86_64-w64-mingw32-g++-win32"}, true, "--windows",
         false, Sudo::Runs, 0, "=== installing g++-mingw-w64-x86-64-posix" + installing, "",
         "-n true\n" + apt_update() + apt_install("g++-mingw-w64-x86-64-posix")},
        {"--windows, MinGW-w64 with posix threads", {"cmake", "make", "g++", "x86_64-w64-mingw32-g++-posix"}, true,
         "--windows", false, Sudo::Runs, 0, "", "", ""},
        // Started with no PATH at all (env -i), or an empty one, the README's
        // test command finds the tools in the system's folders and passes a
        // path on: cmake started without one cannot find its modules.  Each
        // skipped test is named with its reason, and ctest's closing line and
        // status stay the command's last.
        {"no PATH at all, the tests' command as root, GoogleTest missing", {"cmake", "make", "g++"}, false, "",
         false, Sudo::Root, 0,
         "=== installing libgtest-dev" + installing + built() + tests_run(false) + skipped_reasons(false), "",
         as_root(apt_update()) + as_root(apt_install("libgtest-dev")), "3.25.1", "12.2.0", &debian_12, nullptr, "",
         nullptr, 0, 0, {}, false, Path::None},
        {"no PATH at all, the tests' command as a user, a test failing", {"cmake", "make", "g++"}, true, "", false,
         Sudo::None, 8, built() + tests_run(true) + skipped_reasons(true), "", "", "3.25.1", "12.2.0", &debian_12,
         nullptr, "", nullptr, 0, 0, {}, false, Path::None, 8},
        {"an empty PATH, the tests' command as root, GoogleTest missing", {"cmake", "make", "g++"}, false, "",
         false, Sudo::Root, 0,
         "=== installing libgtest-dev" + installing + built() + tests_run(false) + skipped_reasons(false), "",
         as_root(apt_update()) + as_root(apt_install("libgtest-dev")), "3.25.1", "12.2.0", &debian_12, nullptr, "",
         nullptr, 0, 0, {}, false, Path::Empty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        ::chmod(d.path().c_str(), 0755);
        d.mkdir("tools");
        for (const char* tool : {"install-build-tools", "environment", "build-and-test", "run-tests"})
            fs::copy_file(std::string(TOOLS_DIR "/") + tool, d.file("tools/") + tool);
        d.mkdir("bin");
        for (const char* command : {"bash", "env", "dirname"})
            fs::create_symlink(on_path(command), d.file("bin/") + command);
        const std::string shell = "#!" + on_path("bash") + "\n";
        const auto executable = [&](const std::string& name, const std::string& script) {
            d.write("bin/" + name, shell + script);
            ::chmod(d.file("bin/" + name).c_str(), 0755);
        };
        if (c.sudo == Sudo::Root)
            executable("id", "[ \"$*\" = -u ] && echo 0\n");
        else
            fs::create_symlink(on_path("id"), d.file("bin/id"));
        // The test's clock, in seconds: date tells it, sleep moves it on.
        d.write("clock", "0");
        executable("date", "[ \"$*\" = +%s ] || exit 1\necho \"$(<\"${0%/*}/../clock\")\"\n");
        executable("sleep", "echo $(($(<\"${0%/*}/../clock\") + $1)) >\"${0%/*}/../clock\"\n");
        executable("nproc", "echo 4\n");
        // cmake and the compilers tell their versions as the releases' builds
        // do; a compiler finds GoogleTest's header, or fails as it would
        // without it.  A probe that feeds it through a pipe fails here always,
        // as it may at random where the compiler stops reading early (the
        // writer then dies of SIGPIPE).
        const std::string cmake = c.cmake;
        const auto compiler = [&](const std::string& version) {
            return "case \" $* \" in\n*\" -dumpfullversion \"*) echo " + version + " ;;\n"
                   "*\" --version \"*) printf 'g++ (Debian " + version + "-6) " + version + " 20210110\\n' ;;\n"
                   "*) [ -p /dev/stdin ] && exit 1\n   exit " + (c.gtest ? "0" : "1") + " ;;\nesac\n";
        };
        for (const std::string tool : c.tools) {
            const std::size_t equals = tool.find('=');
            const std::string name = tool.substr(0, equals);
            d.write("bin/" + name,
                    shell + (equals != std::string::npos ? compiler(tool.substr(equals + 1))
                             : name == "cmake"
                                 ? "if [ \"$*\" = --version ]; then\n"
                                   "  printf 'cmake version " + cmake + "\\n\\nCMake suite maintained and supported by "
                                   "Kitware (kitware.com/cmake).\\n'\n"
                                   // Started with no path, cmake cannot find
                                   // its modules; otherwise it notes its call.
                                   "elif [[ $(declare -p PATH) =~ ^declare\\ -[a-zA-Z]*x ]]; then\n"
                                   "  echo \"cmake $*\"\n"
                                   "else\n"
                                   "  echo 'CMake Error: Could not find CMAKE_ROOT !!!' >&2\n  exit 1\n"
                                   "fi\n"
                             : name == "g++" ? compiler(c.gxx)
                                             : "exit 0\n"));
            ::chmod(d.file("bin/" + name).c_str(), 0755);
        }
        // Wine and GoogleTest's sources, as the Windows build needs them.
        d.mkdir("root");
        for (const char* file : {"usr/lib/wine/wine64", "usr/bin/wine", "usr/src/googletest/CMakeLists.txt"}) {
            fs::create_directories(fs::path(d.file("root/") + file).parent_path());
            d.write(std::string("root/") + file, "");
            ::chmod(d.file(std::string("root/") + file).c_str(), 0755);
        }
        d.write("os-release", *c.release);
        // With no PATH, the tools stand in the system's own folders.
        if (c.path != Path::Tools) {
            fs::create_directories(d.file("root/usr/local"));
            fs::create_directory_symlink(d.file("bin"), d.file("root/usr/local/bin"));
        }
        // ctest, run by the README's test command in the build folder, the
        // tests side by side on the 4 cores nproc tells: it writes its log of
        // the tests' output, and its console.
        fs::create_directories(d.file("build/Testing/Temporary"));
        d.write("ctest-log", tests_log(c.ctest_status != 0));
        d.write("ctest-console", tests_run(c.ctest_status != 0));
        executable("ctest", "[ \"$*\" = '--test-dir build --output-on-failure' ] || exit 1\n"
                            "[ \"$CTEST_PARALLEL_LEVEL\" = 4 ] || exit 1\n"
                            "log=$(<\"${0%/*}/../ctest-log\")\n"
                            "printf '%s\\n' \"$log\" >build/Testing/Temporary/LastTest.log\n"
                            "console=$(<\"${0%/*}/../ctest-console\")\n"
                            "printf '%s\\n' \"$console\"\n"
                            "exit " + std::to_string(c.ctest_status) + "\n");
        if (c.sudo != Sudo::None && c.sudo != Sudo::Root) {
            // Notes each call; "-n" calls fail where a password would be asked,
            // and a user sudo refuses is refused after the password.  One that
            // lets the user run it runs the command.
            const char* answer = c.sudo == Sudo::Runs ? "[ \"$1\" = -n ] && shift\n[ \"$1\" = true ] && exit 0\n"
                                                        "exec \"$@\"\n"
                                 : c.sudo == Sudo::Asks
                                     ? "exit 1\n"
                                     : "[ \"$1\" = -n ] && exit 1\necho 'sudo: nobody is not in the sudoers file.' >&2\n"
                                       "exit 1\n";
            d.write("bin/sudo", shell + "echo \"$*\" >> \"${0%/*}/../sudo-calls\"\n" + answer);
            ::chmod(d.file("bin/sudo").c_str(), 0755);
        }
        // The release's packages, "name=version" a line, and apt's lists of
        // them: there from the start, or once apt-get has updated them.
        std::string packaged;
        for (const char* p : c.packaged) packaged += std::string(p) + "\n";
        d.write("release", packaged);
        const std::string lists =
            "root/var/lib/apt/lists/deb.debian.org_debian_dists_bookworm_main_binary-amd64_Packages";
        fs::create_directories(fs::path(d.file(lists)).parent_path());
        if (!c.fresh) d.write(lists, packaged);
        // apt-get answers each call as the row says, in turn, after the time
        // the call takes; while the lock is held, every call finds it so.
        // Where root runs it, it notes each call as sudo would.
        d.write("apt-answers", c.apt);
        const std::string notes = c.sudo == Sudo::Root ? "echo \"apt-get $*\" >>\"${0%/*}/../sudo-calls\"\n" : "";
        d.write("bin/apt-get", shell + notes + "answers=$(<\"${0%/*}/../apt-answers\")\n"
                                       "printf %s \"${answers:1}\" >\"${0%/*}/../apt-answers\"\n"
                                       "now=$(<\"${0%/*}/../clock\")\n"
                                       "echo $((now + " + std::to_string(c.try_takes) + ")) >\"${0%/*}/../clock\"\n"
                                       "[ $now -lt " + std::to_string(c.lock_held_for) + " ] && answers=L\n"
                                       "case $answers:$* in\n"
                                       "L*update*) printf '" + update_lock_held + "' >&2; exit 100 ;;\n"
                                       "L*) printf '" + install_lock_held + "' >&2; exit 100 ;;\n"
                                       "F*) echo \"E: Unable to locate package ${!#}\" >&2; exit 100 ;;\n"
                                       "*update*) printf '%s\\n' \"$(<\"${0%/*}/../release\")\" >\"${0%/*}/../" +
                                       lists + "\" ;;\n"
                                       "esac\n");
        ::chmod(d.file("bin/apt-get").c_str(), 0755);
        // apt-cache knows the packages of apt's lists: their names by the
        // beginning, and each one's version.
        executable("apt-cache", "while read -r p; do\n"
                                "  case $1 in\n"
                                "  pkgnames) [[ ${p%%=*} == \"$2\"* ]] && echo \"${p%%=*}\" ;;\n"
                                "  show) [ \"${p%%=*}\" = \"${!#}\" ] && "
                                "printf 'Package: %s\\nVersion: %s\\nPriority: optional\\n' \"${p%%=*}\" \"${p#*=}\" ;;\n"
                                "  esac\n"
                                "done < \"${0%/*}/../" + lists + "\"\n"
                                "exit 0\n");
        // The command as the README's scripts give it, on a terminal of its own
        // or with none to ask on.
        const std::string command =
            c.path != Path::Tools ? std::string("tools/build-and-test") : std::string("tools/install-build-tools ") + c.args;
        d.write("run", shell + (c.terminal ? "exec " + on_path("script") + " -qec '" + command + "' /dev/null\n"
                                           : "exec " + command + "\n"));
        ::chmod(d.file("run").c_str(), 0755);
        testing_support::ProgramStart start;
        start.env = {"VELDARIN_OS_RELEASE=" + d.file("os-release"), "VELDARIN_SYSTEM_ROOT=" + d.file("root")};
        if (c.path != Path::None) start.env.push_back("PATH=" + (c.path == Path::Tools ? d.file("bin") : ""));
        if (c.cxx) start.env.push_back(std::string("CXX=") + c.cxx);
        if (c.lock_wait) start.env.push_back(std::string("VELDARIN_APT_LOCK_WAIT=") + c.lock_wait);
        // An ordinary user, and no terminal but the one the command is given.
        start.before = [&] {
            ::setsid();
            testing_support::become_ordinary_user(d.path());
        };
        const auto r = testing_support::run_program_file(d.file("run"), d.path(), {}, start);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(d.read("sudo-calls"), c.sudo_calls);
    }
}

// The tests' runner runs as many tests at once as CTEST_PARALLEL_LEVEL says
// where it is set (1: one at a time), else one on each core; ctest's own
// options go on to it as they were given, and its status is the runner's.
TEST(RunTests, RunsAsManyTestsAtOnceAsTheEnvironmentSaysElseOneOnEachCore) {
    const struct {
        const char* name;
        const char* level;  // CTEST_PARALLEL_LEVEL; none: unset
        std::vector<std::string> options;
        std::string ran;  // as ctest saw itself started
    } rows[] = {
        {"unset", nullptr, {"--output-on-failure"}, "ctest --test-dir build --output-on-failure, 4 at once"},
        {"one at a time", "1", {"--output-on-failure"}, "ctest --test-dir build --output-on-failure, 1 at once"},
        {"two at a time, options of ctest's own", "2", {"-R", "Runs.End", "--repeat", "until-fail:3"},
         "ctest --test-dir build -R Runs.End --repeat until-fail:3, 2 at once"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir d;
        ::chmod(d.path().c_str(), 0755);
        d.mkdir("tools");
        for (const char* tool : {"environment", "run-tests"})
            fs::copy_file(std::string(TOOLS_DIR "/") + tool, d.file("tools/") + tool);
        d.mkdir("bin");
        for (const char* command : {"bash", "dirname"}) fs::create_symlink(on_path(command), d.file("bin/") + command);
        const std::string shell = "#!" + on_path("bash") + "\n";
        const auto executable = [&](const std::string& name, const std::string& script) {
            d.write("bin/" + name, shell + script);
            ::chmod(d.file("bin/" + name).c_str(), 0755);
        };
        executable("nproc", "echo 4\n");
        // ctest says how it was started, and ends as a run of one test does.
        fs::create_directories(d.file("build/Testing/Temporary"));
        d.write("build/Testing/Temporary/LastTest.log", "");
        executable("ctest", "echo \"ctest $*, ${CTEST_PARALLEL_LEVEL:-(unset)} at once\"\n"
                            "echo '100% tests passed, 0 tests failed out of 1'\n"
                            "exit 3\n");
        testing_support::ProgramStart start;
        start.arguments = {"build"};
        start.arguments.insert(start.arguments.end(), row.options.begin(), row.options.end());
        start.env = {"PATH=" + d.file("bin")};
        if (row.level) start.env.push_back(std::string("CTEST_PARALLEL_LEVEL=") + row.level);
        start.before = [&] { testing_support::become_ordinary_user(d.path()); };
        const auto r = testing_support::run_program_file(d.file("tools/run-tests"), d.path(), {}, start);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.out, row.ran + "\n100% tests passed, 0 tests failed out of 1\n");
        EXPECT_EQ(r.err, "");
    }
}
