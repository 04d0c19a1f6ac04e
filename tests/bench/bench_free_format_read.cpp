// Free-format read throughput: 10 million reals written as %.6g, 1000 to a
// CR LF record (about 85 MB), read back a record at a time into a run of
// 1000 reals over a file unit, opening and loading the file included.
// Prints the rate in MB/s of three rounds (the first also pays for fresh
// memory to hold the file) and the best of them.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "runtime/list_io.h"
#include "runtime/stops.h"
#include "runtime/units.h"

namespace {

constexpr int kPerRecord = 1000;
constexpr int kRecords = 10000;

// Values of both signs, most of them below 10^4 in magnitude (fixed form),
// one in twenty from 10^-12 to 10^12 (exponent form, and values that need
// the general conversion).
std::string make_file(const std::string& path) {
    std::mt19937 gen(20240611);
    std::uniform_real_distribution<double> mant(-10.0, 10.0);
    std::uniform_int_distribution<int> expo(0, 3);
    std::uniform_int_distribution<int> wide(-12, 12);
    std::uniform_int_distribution<int> pick(0, 19);
    std::string out;
    out.reserve(std::size_t{kRecords} * kPerRecord * 10);
    char buf[32];
    for (int r = 0; r < kRecords; ++r) {
        for (int k = 0; k < kPerRecord; ++k) {
            const int x = pick(gen) == 0 ? wide(gen) : expo(gen);
            const double v = mant(gen) * std::pow(10.0, x);
            const int n = std::snprintf(buf, sizeof buf, k == 0 ? "%.6g" : " %.6g", static_cast<float>(v));
            out.append(buf, static_cast<std::size_t>(n));
        }
        out.append("\r\n");
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size()) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fclose(f);
    return out;
}

}  // namespace

int main() {
    char tmpl[] = "/tmp/bench-ffread-XXXXXX";
    if (!::mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = tmpl;
    const std::string path = dir + "/reals.txt";
    const std::size_t bytes = make_file(path).size();

    double best = 0.0;
    double checksum = 0.0;
    for (int round = 0; round < 3; ++round) {
        double seconds = 0.0;
        const int status = rt::run_program([&] {
            std::vector<float> row(kPerRecord);
            const auto t0 = std::chrono::steady_clock::now();
            rt::open_file(9, path, rt::OpenStatus::Old, rt::ReadLimit{std::uint64_t{1} << 40, std::uint64_t{1} << 40});
            rt::Unit& u = rt::unit(9);
            for (int r = 0; r < kRecords; ++r) {
                rt::free_format_read(u, {std::span<float>(row)});
                checksum += row[static_cast<std::size_t>(r % kPerRecord)];
            }
            rt::close_unit(9);
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        });
        if (status != 0) {
            std::fprintf(stderr, "read failed with status %d\n", status);
            return 1;
        }
        const double rate = static_cast<double>(bytes) / 1e6 / seconds;
        std::printf("round %d: %.1f MB in %.3f s: %.0f MB/s\n", round + 1, static_cast<double>(bytes) / 1e6, seconds,
                    rate);
        if (rate > best) best = rate;
    }
    std::printf("free-format read of reals: best %.0f MB/s (checksum %g)\n", best, checksum);
    ::unlink(path.c_str());
    ::rmdir(dir.c_str());
    return 0;
}
