// Writes reals through field layouts to a file unit, ten fields per record,
// and prints the fields written per second for each field form.
//
//   bench_field_layout_write [fields]      (default 10 000 000 per form)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "runtime/layout.h"
#include "runtime/list_io.h"
#include "runtime/stops.h"
#include "runtime/units.h"

int main(int argc, char** argv) {
    // A non-numeric argument gives 0 fields, and so no records are written.
    const long fields = argc > 1 ? std::atol(argv[1]) : 10'000'000L;
    // Only whole records of ten are written: 25 fields give 2 records, and 20 fields are written
    // and reported.
    const long records = fields / 10;

    // Parameter-like values over several magnitudes, both signs and zeros.
    std::mt19937 gen(12345);
    // The 65 536 values are built once, outside the timed loops.
    std::vector<float> values(1 << 16);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Magnitudes run from 10^-3 to 10^4; about one value in three is negated and about one in
        // fifty is set to zero.
        const float mag = std::uniform_real_distribution<float>(-3.0f, 4.0f)(gen);
        float v = std::pow(10.0f, mag);
        if (gen() % 3 == 0) v = -v;
        if (gen() % 50 == 0) v = 0.0f;
        values[i] = v;
    }

    const std::string path = (std::filesystem::temp_directory_path() / "bench_field_layout_write.txt").string();
    struct Form {
        const char* name;
        const char* notation;
    } const forms[] = {
        {"G12.3", "(10g12.3)"},
        {"F10.3", "(10f10.3)"},
        {"E12.4", "(10e12.4)"},
        {"G12.3 in a class line", "(a14,<1>(g12.3,','),'# comment')"},
    };
    for (const Form& form : forms) {
        const rt::FieldLayout layout(form.notation);
        // Only the class-line form starts with an a text field, and it is written with a leading
        // text, the row and a count.
        const bool class_line = form.notation[1] == 'a';
        double seconds = 0;
        std::uintmax_t bytes = 0;
        // Each form runs in its own run_program call; a nonzero status ends the bench with that
        // status.
        const int status = rt::run_program([&] {
            rt::open_file(60, path, rt::OpenStatus::Unknown, rt::ReadLimit{std::uint64_t{1} << 40, std::uint64_t{1} << 40});
            rt::Unit& u = rt::unit(60);
            const int count = 10;
            // Timing starts after the unit is opened and includes closing it, which happens before
            // the file size is read.
            const auto start = std::chrono::steady_clock::now();
            std::size_t at = 0;
            for (long r = 0; r < records; ++r) {
                const std::span<const float> row(values.data() + at, 10);
                at = (at + 10) & (values.size() - 16);
                if (class_line)
                    rt::write_fields(u, layout, {":ak,", row}, {count});
                else
                    rt::write_fields(u, layout, {row});
            }
            rt::close_unit(60);
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // The size of the file after this form's writes, printed in MB.
            bytes = std::filesystem::file_size(path);
        });
        if (status != 0) return status;
        std::printf("%-22s %ld fields in %.3f s: %.1f million fields/s (%.0f MB written)\n", form.name, records * 10,
                    seconds, static_cast<double>(records * 10) / seconds / 1e6, static_cast<double>(bytes) / 1e6);
    }

    // Free-format writing of the same reals, five to a record.
    {
        double seconds = 0;
        const int status = rt::run_program([&] {
            rt::open_file(60, path, rt::OpenStatus::Unknown, rt::ReadLimit{std::uint64_t{1} << 40, std::uint64_t{1} << 40});
            rt::Unit& u = rt::unit(60);
            const auto start = std::chrono::steady_clock::now();
            std::size_t at = 0;
            for (long r = 0; r < records * 2; ++r) {
                rt::free_format_write(u, {std::span<const float>(values.data() + at, 5)});
                at = (at + 5) & (values.size() - 16);
            }
            rt::close_unit(60);
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
        if (status != 0) return status;
        std::printf("%-22s %ld fields in %.3f s: %.1f million fields/s\n", "free-format reals", records * 10, seconds,
                    static_cast<double>(records * 10) / seconds / 1e6);
    }
    // Removes the one output file that every form and the free-format run wrote through unit 60.
    std::filesystem::remove(path);
    return 0;
}
