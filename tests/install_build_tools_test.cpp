// The install step of the README commands, run by an ordinary user with or
// without a terminal, on a path that holds some of the build tools (of given
// versions) and a sudo or not, on a given release.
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

enum class Sudo { None, Asks, Runs, RefusesOnATerminal };

}  // namespace

TEST(InstallBuildTools, InstallsWhereItMayOtherwisePrintsTheOneCommandAnAdministratorRuns) {
    const std::string all = "cmake make g++ libgtest-dev";
    const std::string installing = " with apt-get; this may take a minute or two\n";
    const struct {
        const char* name;
        std::vector<const char*> tools;  // the build tools on the path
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
         "-n true\napt-get -qq update\n"
         "env DEBIAN_FRONTEND=noninteractive apt-get -qq install -y --no-install-recommends cmake make g++\n"},
        {"a sudo that runs without asking, the tests' command, GoogleTest missing", {"cmake", "make", "g++"},
         false, "--tests", false, Sudo::Runs, 0, "=== installing libgtest-dev" + installing, "",
         "-n true\napt-get -qq update\n"
         "env DEBIAN_FRONTEND=noninteractive apt-get -qq install -y --no-install-recommends libgtest-dev\n"},
        {"nothing missing", {"cmake", "make", "g++"}, true, "--tests", false, Sudo::None, 0, "", "", ""},
        {"no sudo, on a terminal", {}, false, "", true, Sudo::None, 1,
         through_a_terminal(for_an_administrator(all, false)), "", ""},
        // The build's cmake and g++ are judged before anything is installed.
        {"a too old cmake, though sudo would install make", {"cmake", "g++"}, true, "--tests", false, Sudo::Runs, 1,
         "", too_old("cmake 3.18.4"), "", "3.18.4"},
        {"a too old g++, nothing missing", {"cmake", "make", "g++"}, true, "--tests", false, Sudo::None, 1, "",
         too_old("g++ 10.2.1"), "", "3.25.1", "10.2.1"},
        {"Debian 11, cmake and g++ missing", {"make"}, false, "", false, Sudo::Runs, 1, "",
         too_old("cmake and g++ from Debian GNU/Linux 11 (bullseye)"), "", "", "", &debian_11},
        {"Ubuntu 22.04, its cmake installed, g++ missing", {"cmake", "make"}, false, "", false, Sudo::None, 1, "",
         too_old("cmake 3.22.1, g++ from Ubuntu 22.04.4 LTS"), "", "3.22.1", "", &ubuntu_22_04},
        {"Ubuntu 24.04, cmake and g++ missing", {"make"}, false, "", false, Sudo::Runs, 0,
         "=== installing cmake g++" + installing, "",
         "-n true\napt-get -qq update\n"
         "env DEBIAN_FRONTEND=noninteractive apt-get -qq install -y --no-install-recommends cmake g++\n",
         "", "", &ubuntu_24_04},
        {"Debian testing, which has no version number, cmake missing", {"make", "g++"}, true, "", false, Sudo::Runs,
         0, "=== installing cmake" + installing, "",
         "-n true\napt-get -qq update\n"
         "env DEBIAN_FRONTEND=noninteractive apt-get -qq install -y --no-install-recommends cmake\n",
         "", "13.3.0", &debian_testing},
        {"newer tools than the least", {"cmake", "make", "g++"}, true, "", false, Sudo::None, 0, "", "", "", "4.0.2",
         "14.2.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        ::chmod(d.path().c_str(), 0755);
        fs::copy_file(TOOLS_DIR "/install-build-tools", d.file("install-build-tools"));
        d.mkdir("bin");
        for (const char* command : {"bash", "id"}) fs::create_symlink(on_path(command), d.file("bin/") + command);
        const std::string shell = "#!" + on_path("bash") + "\n";
        // cmake and g++ tell their versions as the releases' builds do; the
        // compiler finds GoogleTest's header, or fails as it would without it.
        // A probe that feeds it through a pipe fails here always, as it may at
        // random where the compiler stops reading early (the writer then dies
        // of SIGPIPE).
        const std::string cmake = c.cmake, gxx = c.gxx;
        const std::map<std::string_view, std::string> fakes = {
            {"cmake", "[ \"$*\" = --version ] || exit 1\n"
                      "printf 'cmake version " + cmake + "\\n\\nCMake suite maintained and supported by Kitware "
                      "(kitware.com/cmake).\\n'\n"},
            {"g++", "case \"$1\" in\n-dumpfullversion) echo " + gxx + " ;;\n"
                    "--version) printf 'g++ (Debian " + gxx + "-6) " + gxx + " 20210110\\n' ;;\n"
                    "*) [ -p /dev/stdin ] && exit 1\n   exit " + (c.gtest ? "0" : "1") + " ;;\nesac\n"},
            {"make", "exit 0\n"},
        };
        for (const char* tool : c.tools) {
            d.write(std::string("bin/") + tool, shell + fakes.at(tool));
            ::chmod(d.file(std::string("bin/") + tool).c_str(), 0755);
        }
        d.write("os-release", *c.release);
        if (c.sudo != Sudo::None) {
            // Notes each call; "-n" calls fail where a password would be asked,
            // and a user sudo refuses is refused after the password.
            const char* answer = c.sudo == Sudo::Runs ? "exit 0\n"
                                 : c.sudo == Sudo::Asks
                                     ? "exit 1\n"
                                     : "[ \"$1\" = -n ] && exit 1\necho 'sudo: nobody is not in the sudoers file.' >&2\n"
                                       "exit 1\n";
            d.write("bin/sudo", shell + "echo \"$*\" >> \"${0%/*}/../sudo-calls\"\n" + answer);
            ::chmod(d.file("bin/sudo").c_str(), 0755);
        }
        // The command as the README's scripts give it, on a terminal of its own
        // or with none to ask on.
        const std::string command = std::string("./install-build-tools ") + c.args;
        d.write("run", shell + (c.terminal ? "exec " + on_path("script") + " -qec '" + command + "' /dev/null\n"
                                           : "exec " + command + "\n"));
        ::chmod(d.file("run").c_str(), 0755);
        testing_support::ProgramStart start;
        start.env = {"PATH=" + d.file("bin"), "VELDARIN_OS_RELEASE=" + d.file("os-release")};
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
