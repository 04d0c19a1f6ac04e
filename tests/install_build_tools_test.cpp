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

// What the step prints when it may not install.
std::string for_an_administrator(const std::string& packages) {
    return "Missing: " + packages + ". An administrator installs them with:\n" +
           "  sudo apt-get install -y --no-install-recommends " + packages + "\n";
}

enum class Sudo { None, Asks, Runs };

}  // namespace

TEST(InstallBuildTools, WithoutRootOrASudoThatRunsWithoutAskingItPrintsTheCommandAndFails) {
    const std::string all = "cmake make g++";
    const struct {
        const char* name;
        std::vector<const char*> tools;  // the build tools on the path
        Sudo sudo;
        int status;
        std::string out, err;
        std::string sudo_calls;
    } cases[] = {
        {"no sudo", {}, Sudo::None, 1, "", for_an_administrator(all), ""},
        {"no sudo, g++ missing", {"cmake", "make"}, Sudo::None, 1, "", for_an_administrator("g++"), ""},
        {"a sudo that would ask for a password", {}, Sudo::Asks, 1, "", for_an_administrator(all), "-n true\n"},
        {"a sudo that runs without asking", {}, Sudo::Runs, 0, "=== installing " + all + "\n", "",
         "-n true\napt-get -qq update\n"
         "env DEBIAN_FRONTEND=noninteractive apt-get -qq install -y --no-install-recommends " + all + "\n"},
        {"nothing missing", {"cmake", "make", "g++"}, Sudo::None, 0, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        ::chmod(d.path().c_str(), 0755);
        fs::copy_file(TOOLS_DIR "/install-build-tools", d.file("install-build-tools"));
        d.mkdir("bin");
        for (const char* command : {"bash", "id"}) fs::create_symlink(on_path(command), d.file("bin/") + command);
        for (const char* tool : c.tools) fs::create_symlink(on_path("true"), d.file("bin/") + tool);
        if (c.sudo != Sudo::None) {
            // Notes each call; "-n" calls fail where a password would be asked.
            d.write("bin/sudo", "#!" + on_path("bash") + "\necho \"$*\" >> \"${0%/*}/../sudo-calls\"\nexit " +
                                    (c.sudo == Sudo::Asks ? "1" : "0") + "\n");
            ::chmod(d.file("bin/sudo").c_str(), 0755);
        }
        testing_support::ProgramStart start;
        start.env = {"PATH=" + d.file("bin")};
        // No terminal to ask on, and an ordinary user.
        start.before = [&] {
            ::setsid();
            testing_support::become_ordinary_user(d.path());
        };
        const auto r = testing_support::run_program_file(d.file("install-build-tools"), d.path(), {}, start);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(d.read("sudo-calls"), c.sudo_calls);
    }
}
