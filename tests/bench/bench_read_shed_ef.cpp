// Benchmark of the watershed phase: READ_SHED_EF on a generated watershed of
// 1000 x 1000 raster cells, whose first 32767 cells in row order are numbered
// and lie in the basin (the most the 16-bit grid map holds), with every named
// attribute and 8 class fractions (about 190 MB of r2c text), including the
// diagnostics tables.  Prints the seconds, the MB/s of watershed file read and
// of diagnostics written, and the peak resident memory.
//
// Usage: bench_read_shed_ef [folder]   (default: a folder of the run's own
// under TMPDIR, or /tmp, removed at the end of the run and on SIGINT, SIGTERM
// or SIGHUP; a folder given is kept, with its watershed file generated once
// for every later run)
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/stops.h"
#include "runtime/units.h"
#include "shed/read_shed_ef.h"
#include "shed/shed_steps.h"
#include "state/area_veldarin.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCols = 1000, kRows = 1000;
constexpr int kNumbered = 32767;
constexpr int kClasses = 8;

struct Attr {
    const char* name;
    std::vector<const char*> pool;  // values taken in turn across the raster
};

const std::vector<Attr>& named_attributes() {
    static const std::vector<Attr> a = {
        {"Rank", {}},
        {"Next", {}},
        {"DA", {"12.5", "250.3", "1500.0", "88.7", "3.25"}},
        {"Bankfull", {"10.25", "3.5", "1.12", "40.0"}},
        {"ChnlSlope", {"0.01", "0.004", "0.0025", "0.09"}},
        {"Elev", {"245.0", "312.6", "180.0", "150.4"}},
        {"ChnlLength", {"1000.0", "1200.0", "800.0", "950.0"}},
        {"IAK", {"1", "2"}},
        {"IntSlope", {"0.05", "0.02", "0.01", "0.003"}},
        {"Chnl", {"0", "1", "2"}},
        {"Reach", {"0", "1"}},
        {"FLZ", {"1.0E-5", "2.5E-5"}},
        {"PWR", {"2.0", "2.5"}},
        {"R1N", {"0.1", "0.2"}},
        {"R2N", {"0.035", "0.04"}},
        {"MNDR", {"1.0", "1.2"}},
        {"AA2", {"0.11", "0.05"}},
        {"AA3", {"0.043", "0.05"}},
        {"AA4", {"1.0", "0.9"}},
        {"WIDEP", {"20.0", "30.0"}},
        {"GridArea", {"1000000.0", "640000.0"}},
        {"fetchne", {"1500.0", "250.0", "12345.6", "0.0"}},
        {"fetche", {"1500.0", "250.0", "12345.6", "0.0"}},
        {"fetchse", {"1500.0", "250.0", "12345.6", "0.0"}},
        {"fetchs", {"1500.0", "250.0", "12345.6", "0.0"}},
        {"fetchsw", {"1500.0", "250.0", "12345.6", "0.0"}},
        {"fetchw", {"1500.0", "250.0", "12345.6", "0.0"}},
        {"fetchnw", {"1500.0", "250.0", "12345.6", "0.0"}},
        {"fetchn", {"1500.0", "250.0", "12345.6", "0.0"}},
    };
    return a;
}

// Class fractions of a cell: three patterns that add up to exactly 1.0.
const char* fraction(int pattern, int c) {
    static const char* p[3][kClasses] = {
        {"0.125", "0.125", "0.125", "0.125", "0.125", "0.125", "0.125", "0.125"},
        {"0.5", "0.25", "0.125", "0.0625", "0.0625", "0.0", "0.0", "0.0"},
        {"0.25", "0.25", "0.0", "0.25", "0.0", "0.0", "0.25", "0.0"},
    };
    return p[pattern][c];
}

bool generate(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        return false;
    }
    const auto& named = named_attributes();
    std::fprintf(f,
                 "########################################\r\n"
                 ":FileType r2c  ASCII  EnSim 1.0\r\n#\r\n"
                 ":Application             EnSimHydrologic\r\n"
                 ":WrittenBy               bench\r\n"
                 ":SourceFileName          bench.map\r\n"
                 ":NominalGridSize_AL      1000.0\r\n"
                 ":ClassCount              %d\r\n"
                 ":NumRiverClasses         2\r\n"
                 ":TotalNumOfGrids         %d\r\n"
                 ":NumGridsInBasin         %d\r\n"
                 ":DebugGridNo             100\r\n"
                 ":Projection              UTM\r\n#\r\n",
                 kClasses, kNumbered, kNumbered);
    int n = 0;
    for (const Attr& a : named) std::fprintf(f, ":AttributeName %d %s\r\n", ++n, a.name);
    for (int c = 1; c <= kClasses; ++c) std::fprintf(f, ":AttributeName %d Class%d\r\n", ++n, c);
    std::fprintf(f,
                 ":xCount                  %d\r\n:yCount                  %d\r\n"
                 ":xDelta                  1000.0\r\n:yDelta                  1000.0\r\n:EndHeader\r\n",
                 kCols, kRows);

    std::string line;
    char num[16];
    auto put_row = [&](auto value_of) {
        for (int i = 0; i < kRows; ++i) {
            line.clear();
            for (int j = 0; j < kCols; ++j) {
                if (j) line += ' ';
                line += value_of(i * kCols + j, i, j);
            }
            line += "\r\n";
            std::fwrite(line.data(), 1, line.size(), f);
        }
    };
    for (std::size_t a = 0; a < named.size(); ++a) {
        const Attr& at = named[a];
        if (a == 0) {
            put_row([&](int idx, int, int) -> const char* {
                std::snprintf(num, sizeof num, "%d", idx < kNumbered ? idx + 1 : 0);
                return num;
            });
        } else if (a == 1) {
            put_row([&](int idx, int, int) -> const char* {
                std::snprintf(num, sizeof num, "%d", idx + 2 <= kNumbered ? idx + 2 : 0);
                return num;
            });
        } else {
            put_row([&](int idx, int i, int j) { return at.pool[static_cast<std::size_t>(idx + i + j) % at.pool.size()]; });
        }
    }
    for (int c = 0; c < kClasses; ++c) put_row([&](int, int i, int j) { return fraction((i + j) % 3, c); });
    const bool written = !std::ferror(f);
    return std::fclose(f) == 0 && written;
}

// The run's own folder and all it makes there, deepest first: removed by
// unlink and rmdir, which a signal handler may call too.
std::vector<std::string> own_paths;

void remove_own_paths() {
    for (const std::string& p : own_paths)
        if (::unlink(p.c_str()) != 0) ::rmdir(p.c_str());
}

extern "C" void remove_and_end(int signal) {
    remove_own_paths();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// A folder of the run's own under TMPDIR (or /tmp), so that runs side by
// side, by one user or several, do not meet.
fs::path own_folder() {
    std::string name = (fs::temp_directory_path() / "veldarin-bench-shed-XXXXXX").string();
    if (!::mkdtemp(name.data())) {
        std::perror(name.c_str());
        std::exit(1);
    }
    const fs::path root = name;
    for (const char* made : {"dds/dds_vldr_info_again.txt", "dds/dds_vldr_info.txt", "basin/bench_shd.r2c", "dds",
                             "basin"})
        own_paths.push_back((root / made).string());
    own_paths.push_back(name);
    // A signal the run was started to ignore (under nohup, say) stays ignored.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        if (std::signal(signal, remove_and_end) == SIG_IGN) std::signal(signal, SIG_IGN);
    std::atexit(remove_own_paths);
    return root;
}

double megabytes(std::uintmax_t bytes) { return static_cast<double>(bytes) / 1.0e6; }

// Bytes of the tables that the watershed reader creates in the model state.
std::uintmax_t model_state_table_bytes() {
    const std::uintmax_t cells = static_cast<std::uintmax_t>(av.gridcount);
    std::uintmax_t b = static_cast<std::uintmax_t>(av.S.extent1() * av.S.extent2()) * sizeof(std::int16_t);
    b += cells * 4 * 28;                                          // the one-value-per-cell tables of area16a
    b += cells * 4 * static_cast<std::uintmax_t>(av.classcount);  // ACLASS
    b += cells * 4 * 8;                                           // FETCH
    b += cells * 4;                                               // STORE_ERROR_FLAG
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path root = argc > 1 ? fs::path(argv[1]) : own_folder();
    fs::create_directories(root / "basin");
    fs::create_directories(root / "dds");
    const fs::path shed = root / "basin" / "bench_shd.r2c";
    if (!fs::exists(shed)) {
        std::cout << "generating " << shed.string() << " ..." << std::endl;
        if (!generate(shed.string())) {
            fs::remove(shed);
            return 1;
        }
    }
    const std::uintmax_t file_bytes = fs::file_size(shed);

    std::ostringstream console;
    rt::io_start(std::cin, console, std::cerr, (root / "dds").string());
    double whole = 0, diagnostics = 0;
    std::uintmax_t table_bytes = 0;
    const int status = rt::run_program([&] {
        av.FLN.create(601);
        av.FLN(1) = "..\\basin\\bench_shd.r2c";
        rt::open_file(51, "dds_vldr_info.txt", rt::OpenStatus::Unknown, rt::ReadLimit{std::uint64_t{1} << 40, std::uint64_t{1} << 40});
        const auto t0 = std::chrono::steady_clock::now();
        READ_SHED_EF(31, 1);
        rt::close_unit(51);
        const auto t1 = std::chrono::steady_clock::now();
        whole = std::chrono::duration<double>(t1 - t0).count();
        table_bytes = model_state_table_bytes();

        // The diagnostics tables once more on their own, for their rate.
        rt::open_file(51, "dds_vldr_info_again.txt", rt::OpenStatus::Unknown, rt::ReadLimit{std::uint64_t{1} << 40, std::uint64_t{1} << 40});
        const auto t2 = std::chrono::steady_clock::now();
        shed::write_diagnostics_tables(31);
        rt::close_unit(51);
        diagnostics = std::chrono::duration<double>(std::chrono::steady_clock::now() - t2).count();
    });
    rt::io_start(std::cin, std::cout, std::cerr);
    if (status != 0) {
        std::cerr << "the watershed phase ended with status " << status << "\n" << console.str();
        return status;
    }

    const std::uintmax_t info_bytes = fs::file_size(root / "dds" / "dds_vldr_info_again.txt");
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    const double peak = static_cast<double>(ru.ru_maxrss) * 1024.0 / 1.0e6;
    const double values = megabytes(static_cast<std::uintmax_t>(kCols) * kRows *
                                    (named_attributes().size() + kClasses) * sizeof(float));

    std::printf("watershed file          %10.1f MB (%d x %d cells, %d numbered, %zu attributes)\n",
                megabytes(file_bytes), kCols, kRows, kNumbered, named_attributes().size() + kClasses);
    std::printf("diagnostics written     %10.1f MB\n", megabytes(info_bytes));
    std::printf("whole watershed phase   %10.3f s\n", whole);
    std::printf("  diagnostics tables    %10.3f s  %8.1f MB/s\n", diagnostics, megabytes(info_bytes) / diagnostics);
    std::printf("  reading and checks    %10.3f s  %8.1f MB/s of watershed file\n", whole - diagnostics,
                megabytes(file_bytes) / (whole - diagnostics));
    std::printf("peak resident memory    %10.1f MB\n", peak);
    std::printf("  model-state tables    %10.1f MB\n", megabytes(table_bytes));
    std::printf("  attribute values      %10.1f MB (held between loading and the passes)\n", values);
    return 0;
}
