#include "optim/par_vector.h"
#include "runtime/stops.h"

void PAR_INIT() { rt::stop_with_message("PAR_INIT: the optimisation vector set-up is not yet available"); }
