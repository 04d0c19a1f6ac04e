// The first run on Windows of docs/windows.md, its cmd block as it stands,
// run by cmd in a copy of the repository's folder (the example and the built
// program in build\): the example is copied beside that folder, a set-up
// run and a trial through the example's batch file run in the copy's working
// folder, and the repository's own example is left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

using testing_support::read_file;
using testing_support::RunResult;
using testing_support::TempDir;

namespace fs = std::filesystem;

namespace {

// The lines of a document's first ```bat block after `heading`, each ended
// with CR LF as a batch file has them; empty when there is none.
std::string bat_block_after(const std::string& document, const std::string& heading) {
    const std::size_t at = document.find("\n" + heading + "\n");
    if (at == std::string::npos) return {};
    const std::string open = "\n```bat\n";
    const std::size_t from = document.find(open, at);
    if (from == std::string::npos) return {};
    const std::size_t to = document.find("\n```\n", from + open.size() - 1);
    if (to == std::string::npos) return {};
    std::string block;
    std::size_t line = from + open.size();
    while (line <= to) {
        const std::size_t end = document.find('\n', line);
        block += document.substr(line, end - line) + "\r\n";
        line = end + 1;
    }
    return block;
}

// Every file under `folder`, by its path below it, with its bytes.
std::vector<std::pair<std::string, std::string>> files_under(const fs::path& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            files.emplace_back(fs::relative(e.path(), folder).generic_string(), read_file(e.path().string()));
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

TEST(WindowsFirstRun, TheDocumentsCmdBlockSetsUpAndRunsATrialOnACopyOfTheExample) {
    const std::string block = bat_block_after(read_file(EXAMPLE_DIR "/../docs/windows.md"), "## A first run on Windows");
    ASSERT_FALSE(block.empty()) << "docs/windows.md's first run on Windows has a bat block";

    // The repository's folder as the build of docs/windows.md leaves it.
    TempDir t;
    const std::string checkout = t.file("repository");
    fs::create_directories(fs::path(checkout) / "build");
    fs::copy(EXAMPLE_DIR, fs::path(checkout) / "example", fs::copy_options::recursive);
    fs::copy_file(CONNECTOR_PROGRAM, fs::path(checkout) / "build" / "connector_dds_veldarin.exe");
    const auto example_before = files_under(fs::path(checkout) / "example");
    // The block as the commands of a batch file beside it, outside the example.
    t.write("first-run.bat", block);

    testing_support::ProgramStart start;
    start.arguments = {"/c", "..\\first-run.bat"};
    const RunResult r = testing_support::run_program_file("cmd.exe", checkout, {}, start);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");

    // The set-up's console and files, then the trial's console through the
    // batch file, which ended with status 0.
    const std::string expected_dir = FIXTURE_DIR "/example_run/";
    const std::size_t setup_at = r.out.find(read_file(expected_dir + "setup_console.txt"));
    const std::size_t trial_at = r.out.find(read_file(expected_dir + "trial_console.txt"));
    EXPECT_NE(setup_at, std::string::npos) << r.out;
    EXPECT_NE(trial_at, std::string::npos) << r.out;
    EXPECT_LT(setup_at, trial_at);
    EXPECT_NE(r.out.find("run_trial.bat ended with status 0\n"), std::string::npos) << r.out;
    const std::string copy = t.file("veldarin-example");
    for (const char* f : {"DDS_init.txt", "variables_in.txt", "dds_init_value.txt", "summary_header.txt"}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(read_file(copy + "/dds/" + f), read_file(expected_dir + f));
    }
    EXPECT_NE(read_file(copy + "/basin/example.par"), read_file(EXAMPLE_DIR "/basin/example.par"))
        << "the copy's parameter file is rewritten";

    // The repository's example as it was.
    EXPECT_EQ(files_under(fs::path(checkout) / "example"), example_before);
}
