#include "par/read_par_parser.h"

#include "runtime/stops.h"

void READ_PAR_PARSER(int, int) {
    rt::stop_with_message("READ_PAR_PARSER: the parameter file reader is not yet available");
}
