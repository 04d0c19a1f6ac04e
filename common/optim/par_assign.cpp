#include "optim/par_vector.h"
#include "runtime/stops.h"

void PAR_ASSIGN() { rt::stop_with_message("PAR_ASSIGN: the optimisation vector assignment is not yet available"); }
