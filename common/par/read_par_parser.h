// The parameter file reader.
#pragma once

// Reads the parameter file named by entry `index` of FLN on unit `unit` into
// the model state.
void READ_PAR_PARSER(int unit, int index);
