// The optimisation vector: set-up from the calibrated parameters and
// assignment of a vector back into them.
#pragma once

// Builds the vector A, DDELTA, CHECKL, CHECKH (entries 1 to numa) from the
// parameters whose step is above 0, checks it and writes its report files
// "dds_init_value.txt" and "summary_header.txt".  Stops the run for more than
// 200 entries and, after a pause, for a start value on or beyond its limits.
void PAR_INIT();
// Stores A back into the calibrated parameters, in the same order, and
// refreshes the per-cell copies of the river-class values; numa ends as the
// number of calibrated elements.  A vector with fewer values (a_value_count)
// than calibrated elements is refused with a stop before anything is stored.
void PAR_ASSIGN();
