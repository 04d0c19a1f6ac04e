// The install step of the README commands, run by an ordinary user without a
// terminal, on a path that holds some of the build tools and a sudo or not.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        ::chmod(d.path().c_str(), 0755);
        fs::copy_file(TOOLS_DIR "/install-build-tools", d.file("install-build-tools"));
        d.mkdir("bin");
        for (const char* command : {"bash", "id"}) fs::create_symlink(on_path(command), d.file("bin/") + command);
        // The compiler finds GoogleTest's header, or fails as it would without it.
        for (const char* tool : c.tools)
            fs::create_symlink(on_path(std::string_view(tool) == "g++" && !c.gtest ? "false" : "true"),
                               d.file("bin/") + tool);
        const std::string shell = "#!" + on_path("bash") + "\n";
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
        start.env = {"PATH=" + d.file("bin")};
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
