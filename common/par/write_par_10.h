// The parameter file writer.
#pragma once

// Writes the parameter file named by entry `fnum` of FILENAME on unit `un`
// from the model state.
void WRITE_PAR_10(int un, int fnum);
