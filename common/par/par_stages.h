// The stages of the parameter file reader that follow the reading of the
// file: they work on the model state the sections filled, in the order
// READ_PAR_PARSER calls them.
#pragma once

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
// Sine, cosine and tangent of every cell's latitude.
void build_latitude_tables();

}  // namespace par
