#include "runtime/layout.h"

#include <stdexcept>

namespace rt {

struct FieldLayout::Program {};

FieldLayout::FieldLayout(std::string_view) : program_(std::make_unique<Program>()) {}
FieldLayout::~FieldLayout() = default;
FieldLayout::FieldLayout(FieldLayout&&) noexcept = default;
FieldLayout& FieldLayout::operator=(FieldLayout&&) noexcept = default;

int write_fields_status(Unit&, const FieldLayout&, Items, std::span<const int>, bool) {
    throw std::logic_error("field layouts are not yet available");
}
void write_fields(Unit&, const FieldLayout&, Items, std::span<const int>, bool) {
    throw std::logic_error("field layouts are not yet available");
}
int read_fields_status(Unit&, const FieldLayout&, Items, std::span<const int>) {
    throw std::logic_error("field layouts are not yet available");
}
void read_fields(Unit&, const FieldLayout&, Items, std::span<const int>) {
    throw std::logic_error("field layouts are not yet available");
}
int read_line_status(Unit&, TextRef) { throw std::logic_error("field layouts are not yet available"); }
void read_line(Unit&, TextRef) { throw std::logic_error("field layouts are not yet available"); }

}  // namespace rt
