// The stages of the parameter file reader that follow the reading of the
// file: they work on the model state the sections filled, in the order
// READ_PAR_PARSER calls them.
#pragma once

#include <cstdint>
#include <string_view>

#include "state/area_veldarin.h"

namespace par {

// Every basin cell takes the routing values of its river class.
void copy_river_values_to_cells();
// The value checks with their corrections, defaults, notices and pauses, and
// the normalised glacier, wetland and water class names.
void check_values_and_class_names();
// Interception capacities floored, the monthly factors FPETMO with their
// diagnostics lines, and the checks of the recharge and lower zone values.
void derive_monthly_values();
// "ddsflg_override.txt" may replace ddsflg; an optimiser run drops the debug
// level and gives the first of two wetland classes' values to the second.
void apply_optimiser_flag_override();
// The wetland copy of an optimiser run (ddsflg 1) whose fourth- and
// third-last land classes are both wetland classes: every run, as it reads
// the parameter file, gives the third-last (`to`) the fourth-last's
// (`from`) capacity multiplier, melt factor, base temperature and
// sublimation rate.  Both 0 where no copy is made.
struct WetlandCopy {
    std::int32_t from = 0, to = 0;
};
WetlandCopy wetland_copy();
// The table is one of those the copy gives.
bool copied_by_wetland_copy(state::Table<float> AREA_VELDARIN::*table);

// Sine, cosine and tangent of every cell's latitude.
void build_latitude_tables();

// The stop text of the latitude stage for a method switch and a latitude on
// the watershed's grid, and the method that needs the latitude; no stop when
// it takes them.
struct LatitudeStop {
    std::string_view stop;
    std::string_view method;  // "2", or "4 on a UTM or CARTESIAN grid"
};
LatitudeStop latitude_stop(float flgevp2, float lat);

}  // namespace par
