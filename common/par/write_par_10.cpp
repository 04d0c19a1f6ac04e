#include "par/write_par_10.h"

#include "runtime/stops.h"

void WRITE_PAR_10(int, int) {
    rt::stop_with_message("WRITE_PAR_10: the parameter file writer is not yet available");
}
