// Checks of the per-cell values after the attribute passes, and the
// grid-properties block of the diagnostics file.  All arithmetic is single
// precision, one operation at a time.
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/items.h"
#include "runtime/layout.h"
#include "runtime/list_io.h"
#include "runtime/stops.h"
#include "runtime/units.h"
#include "shed/shed_steps.h"
#include "state/area_veldarin.h"

namespace shed {

namespace {

constexpr int kDiagnosticsUnit = 51;

// The row and column of the debug grid; 0 and 0 for a number that names no
// cell (a header without ":debuggridno" gives 0).
void write_debug_grid_line(rt::Unit& info) {
    static const rt::FieldLayout kLine("(' Debug grid reset to grid number n,row col',3i7)");
    const bool known = av.debuggrid >= 1 && av.debuggrid <= av.gridcount;
    av.debugrow = known ? av.YYY(av.debuggrid) : 0;
    av.debugcol = known ? av.XXX(av.debuggrid) : 0;
    rt::free_format_write(info, {});
    rt::write_fields(info, kLine, {av.debuggrid, av.debugrow, av.debugcol});
}

// Fractions of every basin cell that do not add up to exactly 1.0 are
// divided by their sum, with a warning; a sum of 0.0 or below is reported
// once per class and left.
void correct_class_fractions(rt::Unit& info) {
    static const rt::FieldLayout kCorrection("(' Warning: area correction in grid(n,i,j)',3i5,f9.5)");
    static const rt::FieldLayout kZero("(' Warning: total area = 0.0 for grid(n,i,j)',3i5)");
    for (std::int32_t n = 1; n <= av.numgridsinbasin; ++n) {
        float sum = 0.0f;
        for (std::int32_t c = 1; c <= av.classcount; ++c) sum = sum + av.ACLASS(n, c);
        if (sum == 1.0f) continue;
        rt::write_fields(info, kCorrection, {n, av.YYY(n), av.XXX(n), sum});
        for (std::int32_t c = 1; c <= av.classcount; ++c) {
            if (sum > 0.0f)
                av.ACLASS(n, c) = av.ACLASS(n, c) / sum;
            else
                rt::write_fields(info, kZero, {n, av.YYY(n), av.XXX(n)});
        }
    }
}

[[noreturn]] void stop_negative_slope(std::string_view path, std::int32_t n) {
    rt::console_line({"In read_shed_ef reading the file :", path});
    rt::console_line({"The slope in grid no ", n, " is ", av.SLOPE(n)});
    rt::console_line({"row", av.YYY(n), " col", av.XXX(n)});
    rt::console_line({"Please check the elevations in the map file "});
    rt::console_line({"or change the slope value in the shd file"});
    rt::console_line({"The former is recommended as the permanent solution"});
    rt::console_line({});
    rt::stop_with_message("Program aborted in read_shed_ef @ 756");
}

// Every channel slope is replaced by its square root; a negative one (not a
// value that is not a number) ends the run.
void take_slope_roots(std::string_view path) {
    for (std::int32_t n = 1; n <= av.gridcount; ++n) {
        if (av.SLOPE(n) < 0.0f) stop_negative_slope(path, n);
        av.SLOPE(n) = std::sqrt(av.SLOPE(n));
    }
}

}  // namespace

void check_cells(std::string_view path) {
    rt::Unit& info = rt::unit(kDiagnosticsUnit);
    write_debug_grid_line(info);
    correct_class_fractions(info);
    take_slope_roots(path);
}

void write_diagnostics_tables(int unit) {
    static const rt::FieldLayout kBasinFile("(2x,'basin file:')");
    static const rt::FieldLayout kHeading(
        "(4x,'n    yy   xx          da      cap   slope   elv',"
        "'   ibn    sl2  ich next reach  frac   classes 1 -> classcount')");
    static const rt::FieldLayout kRow("(1x,3i5,f12.1,f9.2,f8.4,f7.0,i5,f7.4,3i5,2x,f5.2,2x,<1>f5.2)");

    rt::close_unit(unit, rt::CloseStatus::Keep);

    rt::Unit& info = rt::unit(kDiagnosticsUnit);
    rt::free_format_write(info, {"Grid properties:"});
    rt::write_fields(info, kBasinFile, {});
    rt::write_fields(info, kHeading, {});

    const std::int32_t classes = av.classcount > 0 ? av.classcount : 0;
    std::vector<float> fractions(static_cast<std::size_t>(classes));
    std::vector<rt::Item> items;
    for (std::int32_t n = 1; n <= av.numgridsinbasin; ++n) {
        for (std::int32_t c = 1; c <= classes; ++c) fractions[static_cast<std::size_t>(c - 1)] = av.ACLASS(n, c);
        const float slope = av.SLOPE(n) * av.SLOPE(n);
        items.assign({n, av.YYY(n), av.XXX(n), av.DA(n), av.BNKFLL(n), slope, av.ELEV(n), av.IBN(n), av.SL1(n),
                      av.ICHNL(n), av.NEXT(n), av.IREACH(n), av.FRAC(n), std::span<const float>(fractions)});
        const int counts[] = {classes};
        rt::write_fields(info, kRow, items, counts);
    }

    for (std::int32_t n = 1; n <= av.numgridsinbasin; ++n) {
        float fetch[8];
        for (int d = 1; d <= 8; ++d) fetch[d - 1] = av.FETCH(n, d) / 1000.0f;
        rt::free_format_write(info, {n, av.YYY(n), av.XXX(n), std::span<const float>(fetch)});
    }
}

}  // namespace shed
