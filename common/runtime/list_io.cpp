/*
 * Free-format writing, in both its status and plain forms, throws std::logic_error on every call.
 */
#include "runtime/list_io.h"

#include <stdexcept>

namespace rt {

int free_format_write_status(Unit&, Items) { throw std::logic_error("free-format write is not yet available"); }
void free_format_write(Unit&, Items) { throw std::logic_error("free-format write is not yet available"); }

}  // namespace rt
