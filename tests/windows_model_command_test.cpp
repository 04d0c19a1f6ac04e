// The example's batch file as the optimiser's model command, run by cmd in
// the working folder of a copy of the example project: a trial ends with
// status 0 and the trial vector in the parameter file; a stop with a message,
// after which the connector too ends with status 0, and a failed statement
// end it with another status.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

using testing_support::crlf;
using testing_support::read_file;
using testing_support::RunResult;
using testing_support::TempDir;

namespace fs = std::filesystem;

namespace {

// The connector's folder first on the PATH while it lives, as a user puts it
// there for the batch file's "connector_dds_veldarin.exe".
struct ConnectorOnThePath {
    std::wstring saved;
    bool had = false;
    ConnectorOnThePath() {
        wchar_t buf[32768];
        const DWORD n = ::GetEnvironmentVariableW(L"PATH", buf, 32768);
        had = n > 0 && n < 32768;
        if (had) saved.assign(buf, n);
        const std::wstring folder = fs::absolute(fs::path(CONNECTOR_PROGRAM)).parent_path().make_preferred().wstring();
        ::SetEnvironmentVariableW(L"PATH", (folder + L";" + saved).c_str());
    }
    ~ConnectorOnThePath() { ::SetEnvironmentVariableW(L"PATH", had ? saved.c_str() : nullptr); }
};

// A whole file, named by a path of any letters.
std::string contents(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string lf(std::string text) {
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text;
}

// "cmd /c run_trial.bat" in `workdir`, as an optimiser starts its model
// command; its console with LF line ends.
RunResult run_batch_file(const std::string& workdir) {
    testing_support::ProgramStart start;
    start.arguments = {"/c", "run_trial.bat"};
    return testing_support::run_program_file("cmd.exe", workdir, {}, start);
}

// The trial vector and the four lines of the example's parameter file that
// carry it (land classes 1 and 3 of :ak, class 1 of :rec, both river classes
// of :flz and :pwr).
const std::string kVector = crlf({"42.5", "2.5", "0.3", "5.0E-05", "7.0E-05", "1.5", "2.8"});
const std::vector<std::string> kVectorLines = {
    ":flz,                0.500E-04,   0.700E-04,# lower zone oefficient\r\n",
    ":pwr,                 1.50    ,    2.80    ,# lower zone exponent\r\n",
    ":rec,                0.300    ,    0.00    ,   0.800    ,# interflow coefficient\r\n",
    ":ak,                  42.5    ,   -1.00    ,    2.50    ,# infiltration coefficient bare ground\r\n",
};

std::string event_file(const std::string& par_name) {
    return crlf({":parfilename     " + par_name, ":basinfilename   basin\\example_shd.r2c"});
}

const std::string kUtf8Name = "\xc3\xa9t\xc3\xa9.par";  // "été.par"
const std::string kAnsiName = "\xe9t\xe9.par";          // the same in the ANSI code page

}  // namespace

TEST(WindowsModelCommand, TheExampleBatchFileEndsWithZeroOnlyWhenTheParameterFileWasRewritten) {
    const std::string stop_with_message = " check for correct keyword and/or file name\n \n"
                                          "Program aborted in read_par_parser @ 280\n";
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> edit;
        std::string par;  // the parameter file, in the project
        int status;
        // After a stop, the last lines of the batch file's console; after a
        // rewrite, lines in it (none: the whole console of the example's trial).
        std::string console_end;
    };
    const Case cases[] = {
        {"a trial", {}, "basin/example.par", 0, {}},
        {"a trial on a parameter file whose name, in an event file saved as UTF-8, has letters beyond ASCII",
         [](const TempDir& p) {
             fs::rename(fs::path(p.file("basin/example.par")), fs::u8path(p.file("basin/" + kUtf8Name)));
             p.write("event/event.evt", event_file("basin\\" + kUtf8Name));
         },
         "basin/" + kUtf8Name, 0,
         " ________________________________________________\n veldarin par file rewritten\n"},
        {"that name in an event file saved in the ANSI code page: a stop with a message",
         [](const TempDir& p) {
             fs::rename(fs::path(p.file("basin/example.par")), fs::u8path(p.file("basin/" + kUtf8Name)));
             p.write("event/event.evt", event_file("basin\\" + kAnsiName));
         },
         "basin/" + kUtf8Name, 1, stop_with_message},
        {"a parameter file that is missing: a stop with a message",
         [](const TempDir& p) { p.write("event/event.evt", event_file("basin\\missing.par")); }, "basin/example.par",
         1, stop_with_message},
        {"no variables_in.txt: the connector's own status",
         [](const TempDir& p) { fs::remove(fs::path(p.file("dds/variables_in.txt"))); }, "basin/example.par", 29,
         "Run-time error 29: file not found (unit 9, file \"variables_in.txt\")\n"},
    };
    ConnectorOnThePath path;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir p;
        fs::copy(EXAMPLE_DIR, p.path(), fs::copy_options::recursive);
        fs::copy_file(p.file("run_trial.bat"), p.file("dds/run_trial.bat"));
        p.write("dds/variables_in.txt", kVector);
        if (c.edit) c.edit(p);
        const fs::path par_file = fs::u8path(p.file(c.par));
        const std::string par_before = contents(par_file);
        const RunResult r = run_batch_file(p.file("dds"));
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        // The connector's whole console, its stop text included, is shown.
        EXPECT_EQ(r.out, lf(read_file(p.file("dds/connector_console.txt"))));
        const std::string par = contents(par_file);
        if (c.status != 0) {
            EXPECT_TRUE(r.out.ends_with(c.console_end)) << r.out;
            EXPECT_EQ(par, par_before);
            continue;
        }
        for (const std::string& line : kVectorLines) EXPECT_NE(par.find(line), std::string::npos) << line << par;
        if (c.console_end.empty()) {
            // The console of the example's trial, for this vector's first value.
            std::string trial = read_file(FIXTURE_DIR "/example_run/trial_console.txt");
            const std::string first = " dds_init_value=   20.00000    \n";
            ASSERT_NE(trial.find(first), std::string::npos);
            trial.replace(trial.find(first), first.size(), " dds_init_value=   42.50000    \n");
            EXPECT_EQ(r.out, trial);
        } else {
            EXPECT_NE(r.out.find(c.console_end), std::string::npos) << r.out;
        }
    }
}
