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
// - the vector's first value, which decides the kind of run, cannot be
//   tried below -990, where a trial would run as a set-up;
// - the start value lies strictly between its limits as the rewritten file
//   will show them, as the next set-up run requires.
// Otherwise the run stops with a message (exit status 0) and nothing is
// replaced.  Every refusal names what to write for each value it refuses,
// under the keyword to write it to.  A value the message names holds both
// ways; where a limit written so would leave the start value on or beyond
// it as the file shows it, the message names the start value (and the other
// limit, where the moved start value reaches it as its line shows it) and
// what to write for it.  A start value on or beyond its limit as the file
// shows it is told the ways out: the start value moved inside, or the limit
// moved clear of it.  Every way offered, written as it says, ends the
// refusal: each value it names is one the set-up takes, and the moved start
// value lies clear of both limits as their lines show them; a way that
// cannot be made so is left out.  A start value that the wetland copy gives
// is judged, and moved, on the line it is copied from.  Where the class the
// copy gives it to is calibrated too, every way keeps the value clear of
// that class's limits as well: the start value moves clear of them (past
// its own limit, with it, where that class leaves it no room inside), and a
// limit moved clear of the value, or a start value that those limits hold
// where it must move, takes along each limit of that class the value lies
// on, named as "(and :fratiolow of class 3 to 1.99 or less)" in a way out
// and "and so must :basehgh of class 3: write -1250 or more" after an
// advised limit.  Where no single
// value mends the refusal, the message names the keywords to change, which
// way, and the nearest value each field keeps.  A refusal for the first value names what
// a trial on the limit would be, in the vector's unit, and whether
// "DDS_init.txt" or the limit line gives it so.  Run after PAR_INIT.
void check_setup_vector();

}  // namespace optim
