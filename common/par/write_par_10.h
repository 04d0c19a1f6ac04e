// The parameter file writer.
#pragma once

// Writes the parameter file named by entry `fnum` of FILENAME on unit `un`
// from the model state.
void WRITE_PAR_10(int un, int fnum);

namespace par {

// The parameter file as WRITE_PAR_10(un, fnum) would write it from the model
// state, checked before anything is replaced, so that the next run reads back
// what this run writes: the run stops with a message (exit status 0) at a
// value that its field cannot hold, a calibrated step that its field would
// show as 0, a river class calibrated in a file read without ":RiverClasses"
// (the rewritten file states it, and the next run's vector would differ), and
// a line longer than the reader holds.
void check_rewrite(int fnum);

}  // namespace par
