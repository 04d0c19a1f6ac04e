#include "runtime/list_io.h"

#include <stdexcept>

namespace rt {

int free_format_read_status(Unit&, Items) { throw std::logic_error("free-format read is not yet available"); }
void free_format_read(Unit&, Items) { throw std::logic_error("free-format read is not yet available"); }

}  // namespace rt
