// The last stages of the parameter file reader: the river-class values
// spread to the basin's cells, the optimiser flag override with the wetland
// copy, and the latitude tables.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "par/par_stages.h"
#include "runtime/list_io.h"
#include "runtime/stops.h"
#include "runtime/units.h"
#include "state/area_veldarin.h"

namespace par {

namespace {

using A = AREA_VELDARIN;

// ---------------------------------------------------------------------------
// Per-cell copies.

const RiverCellCopy kCellCopies[] = {
    {&A::FLZ, &A::FLZ_O},     {&A::PWR, &A::PWR_O},     {&A::R1N, &A::R1N_O},   {&A::R2N, &A::R2N_O},
    {&A::MNDR, &A::MNDR_O},   {&A::AA2, &A::AA2_O},     {&A::AA3, &A::AA3_O},   {&A::AA4, &A::AA4_O},
    {&A::THETA, &A::THETA_O}, {&A::WIDEP, &A::WIDEP_O}, {&A::KCOND, &A::KCOND_O}, {&A::POOL, &A::POOL_O},
    {&A::RLAKE, &A::RLAKE_O},
};

// The watershed reader lets no such watershed through; the copy refuses it
// too rather than reach outside a table.
[[noreturn]] void basin_beyond_cell_tables(std::int64_t cells) {
    rt::console_line({});
    rt::console_line({"Fatal error"});
    rt::console_line({"No of grids in the basin =", av.numgridsinbasin});
    rt::console_line({"is more than the per-grid tables hold:", static_cast<std::int32_t>(cells)});
    rt::console_line({});
    rt::stop_with_message("Program aborted in read_par_parser @ numgridsinbasin");
}

[[noreturn]] void river_class_outside(std::int32_t n, std::int32_t c) {
    rt::console_line({});
    rt::console_line({"Fatal error"});
    rt::console_line({"The river class (iak) of grid no", n, " is", c});
    rt::console_line({"It must lie between 1 and NumRiverClasses =", av.nrvr});
    rt::console_line({});
    rt::stop_with_message("Program aborted in read_par_parser @ iak");
}

// ---------------------------------------------------------------------------
// Latitude tables.

// Degrees to radians in single precision, the product first.
float angle_of(float degrees) { return (3.1416f * degrees) / 180.0f; }

void set_latitude(std::int64_t n, float degrees) {
    av.SINLAT(n) = std::sin(angle_of(degrees));
    av.COSLAT(n) = std::cos(angle_of(degrees));
    av.TANLAT(n) = std::tan(angle_of(degrees));
}

bool begins_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A wetland class as the copy takes it: its name begins "wetland", as the
// class-name check leaves every accepted spelling ("Wetland2", " WETLAND").
bool is_wetland(std::int32_t i) { return begins_with(av.NCLASS(i).view(), "wetland"); }

// Cells whose latitude can be set: every cell of the watershed.
std::int64_t latitude_cells() {
    return std::min({static_cast<std::int64_t>(av.gridcount), av.SINLAT.extent(), av.COSLAT.extent(),
                     av.TANLAT.extent()});
}

void one_latitude_for_the_basin() {
    const LatitudeStop refused = latitude_stop(av.flgevp2, av.lat);
    if (!refused.stop.empty()) {
        rt::console_line({});
        rt::console_line({"You have lat = 0.0  and flgevp2 = 2.0"});
        rt::console_line({"in the par file"});
        rt::console_line({"flgevp2 = 2.0 requires a value for the lat"});
        rt::console_line({"to use original monthly_climate_normals file"});
        rt::console_line({"the value of lat in the par file must be set as"});
        rt::console_line({"the mid north-south latitude of the watershed"});
        rt::console_line({});
        rt::stop_with_message(refused.stop);
    }
    const std::int64_t cells = latitude_cells();
    if (cells < 1) return;  // a watershed without cells has no latitude to hold
    set_latitude(1, av.lat);
    for (std::int64_t n = 2; n <= cells; ++n) {
        av.SINLAT(n) = av.SINLAT(1);
        av.COSLAT(n) = av.COSLAT(1);
        av.TANLAT(n) = av.TANLAT(1);
    }
}

// The latitude of a cell's row centre.
float row_latitude(std::int64_t n, float step, float origin) {
    return (static_cast<float>(av.YYY(n)) - 0.5f) * step + origin;
}

void a_latitude_for_each_cell() {
    const std::string_view projection = av.COORDSYS1.view();
    rt::console_line({av.COORDSYS1});
    const LatitudeStop refused = latitude_stop(av.flgevp2, av.lat);
    if (!refused.stop.empty()) {
        rt::console_line({});
        rt::console_line({"lat = 0 in the par file"});
        rt::console_line({"lat must have the value of the latitude of the"});
        rt::console_line({"midpoint of the watershed for UTM or Cartesian "});
        rt::console_line({"coordinates"});
        rt::console_line({});
        rt::stop_with_message(refused.stop);
    }
    rt::console_line({});
    rt::console_line({"NEW:   flgevp2 = 4 option"});
    rt::console_line({"the general mid-basin lat parameter in the par file"});
    rt::console_line({"will be replaced by the lat for each grid."});
    rt::console_line({});

    const std::int64_t cells = std::min(latitude_cells(), av.YYY.extent());
    if (begins_with(projection, "LATLONG")) {
        // A grid in degrees: lat is left at the last cell's latitude.
        for (std::int64_t n = 1; n <= cells; ++n) {
            av.lat = row_latitude(n, av.gridydelta, av.gridyorigin);
            set_latitude(n, av.lat);
        }
        return;
    }
    // A projected grid: rows in metres north of the origin at latitude lat.
    rt::console_line({});
    rt::console_line({"NEW <<<<"});
    rt::console_line({"variable lat is calculated based on the latitude"});
    rt::console_line({"of the origin given in the par file as", av.lat});
    const float origin = av.lat;
    const float step = av.gridydelta / 111120.0f;
    float north_most = -90.0f;
    for (std::int64_t n = 1; n <= cells; ++n) {
        av.lat = row_latitude(n, step, origin);
        north_most = north_most > av.lat ? north_most : av.lat;
        set_latitude(n, av.lat);
    }
    av.lat = origin;
    rt::console_line({"north-most latitude:", north_most});
    rt::console_line({"Please check"});
    rt::console_line({});
}

// ---------------------------------------------------------------------------
// Wetland copy: the second of two wetland classes takes the values of the
// first.

// The tables the copy gives, in the order it gives them.
Table<float> AREA_VELDARIN::* const kWetlandCopied[] = {&A::FRATIO, &A::FM, &A::BASE, &A::SUBLIM_RATE};

void copy_wetland_values() {
    const WetlandCopy c = wetland_copy();
    if (c.to == 0) return;
    for (Table<float> AREA_VELDARIN::* const t : kWetlandCopied) (av.*t)(c.to) = (av.*t)(c.from);
    rt::console_line({"fratio, fm, base & subl set equal for wl classes"});
}

}  // namespace

// ---------------------------------------------------------------------------

void copy_river_values_to_cells() {
    const std::int32_t cells = av.numgridsinbasin;
    if (cells < 1) return;
    std::int64_t room = av.IBN.extent();
    std::int64_t classes = av.nrvr;
    for (const RiverCellCopy& k : kCellCopies) {
        room = std::min(room, (av.*k.cells).extent());
        classes = std::min(classes, (av.*k.river).extent());
    }
    if (cells > room) basin_beyond_cell_tables(room);
    for (std::int32_t n = 1; n <= cells; ++n) {
        const std::int32_t c = av.IBN(n);
        if (c < 1 || c > classes) river_class_outside(n, c);
    }
    copy_river_values_to_cells(kCellCopies);
}

void apply_optimiser_flag_override() {
    constexpr int kOverrideUnit = 99;
    constexpr const char* kOverrideFile = "ddsflg_override.txt";
    if (av.ddsflg >= 1 && rt::file_exists(kOverrideFile)) {
        // A file that is there but cannot be opened ends the run with the
        // open's error rather than leaving the read without a file.  It
        // holds one value: a file of a few bytes.
        rt::open_file(kOverrideUnit, kOverrideFile, rt::OpenStatus::Unknown, rt::kSmallFileLimit);
        rt::free_format_read(rt::unit(kOverrideUnit), {rt::Item(av.ddsflg)});
        rt::console_line({"---------------------------------------------"});
        if (av.ddsflg == 0) {
            rt::console_line({"DDS_flag set to `0` for normal production run"});
        } else {
            const std::string told = "DDS_flag set to `" + std::to_string(av.ddsflg) + "` by " + kOverrideFile;
            rt::console_line({std::string_view(told)});
        }
        rt::console_line({});
        rt::close_unit(kOverrideUnit, rt::CloseStatus::Keep);
    }
    if (av.ddsflg == 1) {
        av.iopt = 0;
        copy_wetland_values();
    }
}

WetlandCopy wetland_copy() {
    const std::int32_t w2 = av.classcount - 2;
    const std::int32_t w1 = av.classcount - 3;
    if (av.ddsflg != 1 || w1 < 1) return {};  // fewer than four classes: no such pair
    std::int64_t extent = av.NCLASS.extent();
    for (Table<float> AREA_VELDARIN::* const t : kWetlandCopied) extent = std::min(extent, (av.*t).extent());
    if (w2 > extent || !is_wetland(w2) || !is_wetland(w1)) return {};
    return {w1, w2};
}

bool copied_by_wetland_copy(Table<float> AREA_VELDARIN::*table) {
    return std::find(std::begin(kWetlandCopied), std::end(kWetlandCopied), table) != std::end(kWetlandCopied);
}

LatitudeStop latitude_stop(float flgevp2, float lat) {
    if (!(lat == 0.0f)) return {};
    if (flgevp2 == 2.0f) return {"Program aborted in read_par_parser @ L1713", "2"};
    // A grid in metres gives no latitude of its own.
    const std::string_view projection = av.COORDSYS1.view();
    if (flgevp2 == 4.0f && (begins_with(projection, "UTM") || begins_with(projection, "CARTESIAN")))
        return {"Program aborted in read_par_parser @ L1739", "4 on a UTM or CARTESIAN grid"};
    return {};
}

void build_latitude_tables() {
    create_latitude_tables();
    if (av.flgevp2 == 2.0f)
        one_latitude_for_the_basin();
    else if (av.flgevp2 == 4.0f)
        a_latitude_for_each_cell();
}

}  // namespace par
