// The set-up run's check of the optimiser's start: before anything is
// replaced, the vector's limits and start values must be ones that every
// later run takes as the parameter file will show them.
#pragma once

namespace optim {

// For every calibrated element:
// - every value the optimiser may try between the limits, as it takes them
//   from "DDS_init.txt" and as a later set-up takes them from the rewritten
//   file's limit lines, can be written in the value's field and is taken by
//   the next run's reader as it is written (no stop, no question, no other
//   value in its place), also a melt-factor adjustment above 0 together
//   with the melt-factor bounds;
// - the start value lies strictly between its limits as the rewritten file
//   will show them, as the next set-up run requires.
// Otherwise the run stops with a message (exit status 0) and nothing is
// replaced.  Run after PAR_INIT.
void check_setup_vector();

}  // namespace optim
