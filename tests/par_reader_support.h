// Shared by the parameter file reader's tests: editing the complete fixture
// file, console expectations, the model state as the watershed reader leaves
// it, and a test fixture that runs the reader in a fresh project folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "par/read_par_parser.h"
#include "runtime/list_io.h"
#include "runtime/units.h"
#include "state/area_veldarin.h"
#include "test_support.h"

namespace par_testing {

using testing_support::read_file;
using testing_support::run_captured;
using testing_support::RunResult;
using testing_support::TempDir;

inline const std::string kFixture = FIXTURE_DIR "/par_reader_complete.par";

// ---- Text of the parameter file ----------------------------------------------

inline std::size_t line_start(const std::string& text, std::string_view start) {
    if (text.compare(0, start.size(), start) == 0) return 0;
    const std::size_t p = text.find(std::string("\n").append(start));
    return p == std::string::npos ? std::string::npos : p + 1;
}

// The text with the first line that begins with `start` replaced by `by`
// (which may hold several lines), or removed when `by` is empty.
inline std::string replace_line(std::string text, std::string_view start, std::optional<std::string> by) {
    const std::size_t p = line_start(text, start);
    if (p == std::string::npos) {
        ADD_FAILURE() << "no line begins with " << start;
        return text;
    }
    std::size_t e = text.find('\n', p);
    if (e == std::string::npos) e = text.size();
    if (by) return text.replace(p, e - p, *by);
    return text.erase(p, e + 1 - p);
}
inline std::string remove_line(std::string text, std::string_view start) {
    return replace_line(std::move(text), start, std::nullopt);
}

// The file at debug level 0, so that only a case's own lines show.
inline std::string quiet(std::string text) {
    return replace_line(std::move(text), ":iopt", ":iopt,                 0,");
}

// ---- Console expectations ------------------------------------------------------

// The record a free-format write without items gives.
inline const std::string& empty_line() {
    static const std::string e = run_captured([] { rt::console_line({}); }).out;
    return e;
}

// Console lines; "" stands for the empty line of a free-format write.
inline std::string lines(std::initializer_list<std::string_view> ls) {
    std::string s;
    for (auto l : ls) {
        if (l.empty())
            s += empty_line();
        else
            s.append(l).append("\n");
    }
    return s;
}

inline const std::string kPath = "..\\basin.par";  // 12 characters

// ---- Model state -----------------------------------------------------------------

template <class T>
std::vector<T> values(const Table<T>& t) {
    return {t.all().begin(), t.all().end()};
}
inline std::vector<std::string> names(const Table<Name10>& t) {
    std::vector<std::string> v;
    for (const Name10& n : t.all()) v.emplace_back(n.trimmed());
    return v;
}
// T(i, 1..n2) and T(1..n1, j).
inline std::vector<float> grid_row(const Table2<float>& g, int i) {
    std::vector<float> v;
    for (int j = 1; j <= g.extent2(); ++j) v.push_back(g(i, j));
    return v;
}
inline std::vector<float> grid_column(const Table2<float>& g, int j) {
    std::vector<float> v;
    for (int i = 1; i <= g.extent1(); ++i) v.push_back(g(i, j));
    return v;
}

inline float num(const std::string& s) { return std::strtof(s.c_str(), nullptr); }
using F = std::vector<float>;

// The per-cell routing tables in the order the reader copies them.
inline std::vector<Table<float>*> cell_routing_tables() {
    return {&av.FLZ, &av.PWR, &av.R1N, &av.R2N, &av.MNDR, &av.AA2, &av.AA3,
            &av.AA4, &av.THETA, &av.WIDEP, &av.KCOND, &av.POOL, &av.RLAKE};
}
inline std::vector<Table<float>*> class_routing_tables() {
    return {&av.FLZ_O, &av.PWR_O,   &av.R1N_O,   &av.R2N_O,   &av.MNDR_O, &av.AA2_O,  &av.AA3_O,
            &av.AA4_O, &av.THETA_O, &av.WIDEP_O, &av.KCOND_O, &av.POOL_O, &av.RLAKE_O};
}
// What the watershed file gave table k (from 0) of cell n.
inline float watershed_cell_value(int k, int n) { return -100.0f * static_cast<float>(k + 1) - static_cast<float>(n); }

// As the driver and the watershed reader leave the state for the reader: a
// grid in degrees of four cells in rows 1, 2, 2 and 3, of which the first
// three lie in the basin, in river classes 2, 1, 2 and 1.
inline void watershed_counts(int classes = 3, int rivers = 2) {
    av.classcount = classes;
    av.ntype = classes - 1;
    av.nrvr = rivers;
    av.gridcount = 4;
    av.numgridsinbasin = 3;
    av.FLN.create(601);
    av.FLN(25) = kPath;
    av.NSDC.create(av.ntype + 1);
    av.SNOCAP.create(av.ntype + 1);
    av.IDUMP.create(av.ntype + 1);
    av.COORDSYS1 = "LATLONG";
    av.gridyorigin = 40.0f;
    av.gridydelta = 0.5f;
    av.IBN.create(av.gridcount);
    av.YYY.create(av.gridcount);
    const int ibn[] = {2, 1, 2, 1};
    const int row[] = {1, 2, 2, 3};
    for (int n = 1; n <= av.gridcount; ++n) {
        av.IBN(n) = ibn[n - 1];
        av.YYY(n) = row[n - 1];
    }
    const auto cells = cell_routing_tables();
    for (std::size_t k = 0; k < cells.size(); ++k) {
        cells[k]->create(av.gridcount);
        for (int n = 1; n <= av.gridcount; ++n) (*cells[k])(n) = watershed_cell_value(static_cast<int>(k), n);
    }
}

// Runs the reader as the driver does, with the diagnostics file
// "dds_vldr_info.txt" open on unit 51 in the working folder dds/.
struct ParReader : ::testing::Test {
    TempDir dir;
    std::string fixture = read_file(kFixture);

    void SetUp() override {
        reset_model_state();
        dir.mkdir("dds");
        watershed_counts();
    }
    void TearDown() override { reset_model_state(); }

    RunResult run(const std::string& text, std::string_view input = {}) {
        dir.write("basin.par", text);
        return run_captured(
            [] {
                rt::open_file(51, "dds_vldr_info.txt", rt::OpenStatus::Unknown, rt::kSmallFileLimit);
                READ_PAR_PARSER(50, 25);
            },
            input, dir.file("dds"));
    }
    std::string diagnostics() const { return dir.read("dds/dds_vldr_info.txt"); }
};

}  // namespace par_testing
