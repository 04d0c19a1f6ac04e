// The optimisation vector: set-up from the calibrated parameters and
// assignment of a vector back into them.
#pragma once

// Builds the vector A, DDELTA, CHECKL, CHECKH (entries 1 to numa) from the
// parameters whose step is above 0, checks it and writes its report files.
void PAR_INIT();
// Stores A back into the calibrated parameters, in the same order.
void PAR_ASSIGN();
