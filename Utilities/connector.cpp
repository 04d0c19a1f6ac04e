#include "connector.h"

#include <istream>
#include <ostream>

#include "runtime/stops.h"
#include "runtime/units.h"

void CONNECTOR_DDS_VELDARIN() {}

int run_connector(std::istream& in, std::ostream& out, std::ostream& err, const std::string& workdir) {
    rt::io_start(in, out, err, workdir);
    return rt::run_program(CONNECTOR_DDS_VELDARIN);
}
