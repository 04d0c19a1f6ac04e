// Speed of loading a watershed file's attribute data block: a generated grid
// of 1000 x 1000 raster cells with the named attributes of a watershed file
// and 8 class fractions (about 190 MB of r2c text) is passed over its header
// and loaded with LOADATTRIBUTEDATA.  Prints the seconds, the MB/s of the
// data block and the peak resident memory.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ef/ef_module.h"
#include "runtime/stops.h"
#include "runtime/units.h"

namespace {

// The generated grid has 1000 x 1000 = 1 000 000 raster cells, which is also the extent each
// attribute table is given further down.
constexpr int kColumns = 1000;
constexpr int kRows = 1000;
constexpr int kClasses = 8;
// Raster cells 0 to 32766, counted row by row, get basin values; 32767 is the largest
// std::int16_t, the element type of the grid-number table S.
constexpr int kBasinCells = 32767;

// Named attributes in the order of their :AttributeName numbers; the class fractions class1 to
// class8 follow them.
const char* const kNamed[] = {"rank",     "next",    "da",      "bankfull", "chnlslope", "elev",    "chnllength",
                              "iak",      "intslope", "chnl",   "reach",    "flz",       "pwr",     "r1n",
                              "r2n",      "mndr",    "aa2",     "aa3",      "aa4",       "widep",   "gridarea",
                              "fetchne",  "fetche",  "fetchse", "fetchs",   "fetchsw",   "fetchw",  "fetchnw",
                              "fetchn"};
// 29 named attributes, so attribute indices from 29 up are class fractions, 37 attributes in all.
constexpr int kNamedCount = static_cast<int>(sizeof(kNamed) / sizeof(kNamed[0]));

// A value of attribute `a` at raster cell n (from 0), written as a watershed
// file writer would.
void append_value(std::string& out, int a, int n) {
    char buf[32];
    int len = 0;
    // Class attributes get an empty name, so none of the named tests below match and they reach
    // the class-fraction branch.
    const std::string_view name = a < kNamedCount ? kNamed[a] : "";
    const bool in_basin = n < kBasinCells;
    if (name == "rank") {
        // Rank numbers the basin cells from 1: cell 0 gets 1, cell 32766 gets 32767, and every
        // later cell gets 0.
        len = std::snprintf(buf, sizeof buf, "%d", in_basin ? n + 1 : 0);
    } else if (name == "next" || name == "iak" || name == "chnl" || name == "reach") {
        // These integer attributes cycle 1, 2, 3 inside the basin and are 0 outside it.
        len = std::snprintf(buf, sizeof buf, "%d", in_basin ? 1 + n % 3 : 0);
    } else if (name == "elev") {
        // Example: n = 1000 gives 1000 % 977 = 23, so 200 + 23 * 0.7 = 216.1.
        len = std::snprintf(buf, sizeof buf, "%.1f", 200.0 + (n % 977) * 0.7);
    } else if (name == "gridarea") {
        len = std::snprintf(buf, sizeof buf, "%.1f", 1.0e6 - (n % 13) * 1000.0);
    } else if (a >= kNamedCount) {
        // Each of the 8 class fractions is 1/8, written 0.125, so a cell's fractions add up to 1.
        len = std::snprintf(buf, sizeof buf, "%.3f", 1.0 / kClasses);
    } else {
        // Every other named attribute: for a = 2 (da) and n = 10, (70 + 2) % 5000 = 72 gives
        // 0.072.
        len = std::snprintf(buf, sizeof buf, "%.3g", 0.001 * ((n * 7 + a) % 5000));
    }
    out.append(buf, static_cast<std::size_t>(len));
}

std::string generate(std::size_t& block_bytes) {
    std::string s;
    s += "########################################\r\n:FileType r2c  ASCII  EnSim 1.0\r\n";
    s += ":Projection UTM\r\n:xOrigin 400000.0\r\n:yOrigin 5000000.0\r\n";
    const int attributes = kNamedCount + kClasses;
    for (int a = 0; a < attributes; ++a) {
        s += ":AttributeName " + std::to_string(a + 1) + " ";
        s += a < kNamedCount ? kNamed[a] : "class" + std::to_string(a - kNamedCount + 1);
        s += "\r\n";
    }
    s += ":xCount " + std::to_string(kColumns) + "\r\n:yCount " + std::to_string(kRows) + "\r\n:EndHeader\r\n";
    const std::size_t header = s.size();
    // Reserving 200 MiB, more than the roughly 190 MB block, keeps the string from regrowing while
    // it is built.
    s.reserve(200u << 20);
    // The block runs attribute by attribute, each a full grid of kRows records; n restarts at 0
    // for each attribute, so n = i * kColumns + j names the same raster cell in every attribute.
    for (int a = 0; a < attributes; ++a) {
        int n = 0;
        for (int i = 0; i < kRows; ++i) {
            for (int j = 0; j < kColumns; ++j, ++n) {
                append_value(s, a, n);
                // Values are separated by spaces, and each record ends in CR LF like the header
                // lines.
                s += j + 1 < kColumns ? ' ' : '\r';
            }
            s += '\n';
        }
    }
    // Only the bytes after the :EndHeader line are counted, so the printed MB/s are rates of the
    // data block.
    block_bytes = s.size() - header;
    return s;
}

double peak_resident_mb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    // ru_maxrss is the highest resident size the process has reached so far, not its current size,
    // and RUSAGE_SELF leaves out the child's memory.
    return static_cast<double>(ru.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

}  // namespace

int main() {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "veldarin-attribute-bench";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "bench_shd.r2c").string();
    // The file is made by a child process, so that the peak resident memory
    // printed below is the loading's alone.
    std::size_t block_bytes = 0;
    // After fork the child's block_bytes is its own copy, so its value comes back to the parent
    // through this pipe.
    int pipe_fd[2];
    if (::pipe(pipe_fd) != 0) return 1;
    const pid_t child = ::fork();
    if (child == 0) {
        const std::string text = generate(block_bytes);
        std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
        (void)!::write(pipe_fd[1], &block_bytes, sizeof block_bytes);
        ::_exit(0);
    }
    int child_status = 0;
    ::waitpid(child, &child_status, 0);
    // A short read ends the bench with status 1 before anything is loaded.
    if (::read(pipe_fd[0], &block_bytes, sizeof block_bytes) != static_cast<ssize_t>(sizeof block_bytes)) return 1;
    const double file_mb = static_cast<double>(std::filesystem::file_size(path)) / 1.0e6;
    // Baseline peak before loading, printed next to the peak after it.
    const double before_mb = peak_resident_mb();

    auto header = std::make_unique<ShedParam>();
    INITSHEDPARAM(*header);
    // 37 attributes, matching the :AttributeName lines of the generated header.
    header->attCount = kNamedCount + kClasses;
    std::ostringstream console;
    std::istringstream no_input;
    // During the load, console output goes to a string stream and input is empty; the standard
    // streams are put back once the run is over.
    rt::io_start(no_input, console, std::cerr);
    // Timing starts before the file is opened, so seconds covers opening, passing the header and
    // parsing.
    const auto t0 = std::chrono::steady_clock::now();
    double header_seconds = 0.0;  // opening the file and passing its header: the file's bytes are read then
    const int status = rt::run_program([&] {
        // Both read limits of 2^40 bytes lie far above the file's size.
        rt::open_file(31, path, rt::OpenStatus::Old, rt::ReadLimit{std::uint64_t{1} << 40, std::uint64_t{1} << 40});
        GOTOSTARTOFDATA(31);
        header_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        LOADATTRIBUTEDATA(*header, kColumns, kRows, 31);
        rt::close_unit(31);
    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    rt::io_start(std::cin, std::cout, std::cerr);

    // Taken before the tables below are created, so that creation does not raise the printed peak.
    const double peak_mb = peak_resident_mb();

    // What creating the same tables costs alone (fresh memory, zero-filled):
    // on a machine with costly page faults it is a large part of the load.
    double creation_seconds = 0.0;
    {
        const auto c0 = std::chrono::steady_clock::now();
        // Each of the 37 tables holds 1 000 000 floats (4 MB), and all of them are freed at the
        // end of this block.
        std::vector<state::Table<float>> tables(static_cast<std::size_t>(header->attCount));
        for (auto& t : tables) t.create(std::int64_t{kColumns} * kRows);
        creation_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - c0).count();
    }

    // Summing every loaded value reads all the loaded tables and gives a figure that is printed
    // with the status.
    double checksum = 0.0;
    for (int a = 1; a <= header->attCount; ++a)
        for (float v : header->ATTLIST(a).VAL.all()) checksum += v;
    // 37 x 1 000 000 x 4 bytes = 148 MB.
    const double tables_mb = static_cast<double>(header->attCount) * kColumns * kRows * sizeof(float) / 1.0e6;

    std::printf("attribute block: %d attributes of %d x %d cells, file %.1f MB (data block %.1f MB)\n",
                header->attCount, kColumns, kRows, file_mb, static_cast<double>(block_bytes) / 1.0e6);
    std::printf("status %d, checksum %.6g\n", status, checksum);
    std::printf("whole load: %.3f s, %.0f MB/s of data block\n", seconds,
                static_cast<double>(block_bytes) / 1.0e6 / seconds);
    std::printf("  of which reading the file and passing the header %.3f s, parsing the block %.3f s: %.0f MB/s\n",
                header_seconds, seconds - header_seconds,
                static_cast<double>(block_bytes) / 1.0e6 / (seconds - header_seconds));
    // The parse rate takes the creation time measured above away from the time spent after the
    // header.
    std::printf("  creating the attribute tables alone takes %.3f s, so the parse itself runs at about %.0f MB/s\n",
                creation_seconds,
                static_cast<double>(block_bytes) / 1.0e6 / (seconds - header_seconds - creation_seconds));
    std::printf("peak resident memory %.1f MB (before loading %.1f MB; attribute tables %.1f MB + file %.1f MB)\n",
                peak_mb, before_mb, tables_mb, file_mb);
    std::filesystem::remove_all(dir);
    return status;
}
