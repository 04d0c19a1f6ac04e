// Assignment of a vector: the values of A go back into the calibrated
// parameter elements, in the order in which the set-up listed them.
#include <algorithm>
#include <cstdint>
#include <string>

#include "optim/par_families.h"
#include "optim/par_vector.h"
#include "runtime/list_io.h"
#include "runtime/stops.h"
#include "state/area_veldarin.h"

namespace {

// A vector with fewer values than calibrated elements would leave the last
// of them with values no one gave: refuse it before anything is stored, so
// the parameter file is not rewritten.
[[noreturn]] void vector_too_short(std::int32_t values, std::int32_t calibrated) {
    rt::console_line({"in par_assign: fewer values in the vector than calibrated parameters"});
    rt::console_line({"values in the vector =", values});
    rt::console_line({"calibrated parameters =", calibrated});
    rt::console_line({"No value was assigned and the par file is not rewritten"});
    rt::stop_with_message("Program aborted in par_assign: " + std::to_string(values) + " values for " +
                          std::to_string(calibrated) + " calibrated parameters");
}

}  // namespace

void PAR_ASSIGN() {
    optim::check_vector_extents("par_assign");

    // Count first, so that a short vector is refused with nothing half assigned.
    std::int32_t calibrated = 0;
    optim::walk_calibrated([&](const optim::Element&) { ++calibrated; }, false);
    const std::int32_t values =
        static_cast<std::int32_t>(std::min<std::int64_t>(std::max(av.a_value_count, 0), av.A.extent()));
    if (calibrated > values) vector_too_short(values, calibrated);

    av.numa = 0;
    optim::walk_calibrated([](const optim::Element& e) { e.value = optim::stored(e.family, av.A(++av.numa)); },
                           true);
}
