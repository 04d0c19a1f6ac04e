#include "shed/read_shed_ef.h"

#include "runtime/stops.h"

void READ_SHED_EF(int, int) { rt::stop_with_message("READ_SHED_EF: the watershed file reader is not yet available"); }
