// Field layouts: fixed-width fields for writing tables and files, and for
// reading whole lines.  A layout is written in the usual edit-descriptor
// notation, for instance "(a12,<1>(f10.3,','),'# comment')", parsed once into
// a small program and then walked by the reading and writing statements:
//
//   static const rt::FieldLayout kClassLine("(a14,<1>(g12.3,','),'# comment')");
//   rt::write_fields(rt::unit(50), kClassLine, {keyword, values}, {classcount});
//
// Notation (letters in either case, blanks outside literals ignored, commas
// between descriptors optional):
//   'text' or "text"   literal (a doubled delimiter stands for one)
//   A, Aw              text
//   Iw, Fw.d, Ew.d, Gw.d
//   nX                 n blanks (writing) / n columns skipped (reading)
//   /                  record end
//   n(...), n desc     repeated group or descriptor (n/ for n record ends)
//   <k>(...), <k>desc  repeated a computed number of times: the k-th count
//                      (from 1) given to the statement; a count below 1
//                      passes the group over
//
// Writing: a number too wide for its field becomes asterisks; at the end of
// the layout with items remaining, the record ends and the layout starts
// again at its last outermost parenthesised group (with that group's repeat
// count), or at its beginning when it has none; when the items are used up,
// literals, blanks and record ends are still written up to the next field
// that needs an item, and the record ends there.  A statement writes at
// least one record.  Reading: only text fields, skips and record ends;
// missing columns count as blanks; the rest of the last record is skipped.
//
// A notation that cannot be parsed, an item of the wrong kind for its field
// and a layout with no field for the remaining items are faults of the
// program, reported by std::logic_error (std::invalid_argument for the
// notation).
#pragma once

#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>

#include "runtime/items.h"
#include "runtime/list_io.h"
#include "runtime/units.h"

namespace rt {

class FieldLayout {
  public:
    explicit FieldLayout(std::string_view notation);
    ~FieldLayout();
    FieldLayout(FieldLayout&&) noexcept;
    FieldLayout& operator=(FieldLayout&&) noexcept;

    struct Program;
    const Program& program() const { return *program_; }

  private:
    std::unique_ptr<Program> program_;
};

using Counts = std::initializer_list<int>;

// Writes the items through the layout.  `advance` false leaves the last
// record open (a console prompt whose answer follows on the same line).
int write_fields_status(Unit& u, const FieldLayout& layout, Items items, std::span<const int> counts = {},
                        bool advance = true);
void write_fields(Unit& u, const FieldLayout& layout, Items items, std::span<const int> counts = {},
                  bool advance = true);
inline void write_fields(Unit& u, const FieldLayout& layout, ItemList items, Counts counts = {},
                         bool advance = true) {
    write_fields(u, layout, Items(items.begin(), items.size()), std::span<const int>(counts.begin(), counts.size()),
                 advance);
}
inline int write_fields_status(Unit& u, const FieldLayout& layout, ItemList items, Counts counts = {},
                               bool advance = true) {
    return write_fields_status(u, layout, Items(items.begin(), items.size()),
                               std::span<const int>(counts.begin(), counts.size()), advance);
}

// Reads text items through the layout (A, Aw, nX and / only), starting with
// the next record; the status form returns 0, kStatusEnd or an error number.
int read_fields_status(Unit& u, const FieldLayout& layout, Items items, std::span<const int> counts = {});
void read_fields(Unit& u, const FieldLayout& layout, Items items, std::span<const int> counts = {});
inline void read_fields(Unit& u, const FieldLayout& layout, ItemList items, Counts counts = {}) {
    read_fields(u, layout, Items(items.begin(), items.size()), std::span<const int>(counts.begin(), counts.size()));
}
inline int read_fields_status(Unit& u, const FieldLayout& layout, ItemList items, Counts counts = {}) {
    return read_fields_status(u, layout, Items(items.begin(), items.size()),
                              std::span<const int>(counts.begin(), counts.size()));
}

// Reading a whole line into a text: its first columns, padded with blanks
// (the layout "(A)" with the text's own length).
int read_line_status(Unit& u, TextRef text);
void read_line(Unit& u, TextRef text);
template <std::size_t N>
void read_line(Unit& u, Text<N>& t) {
    read_line(u, TextRef{t.data(), N});
}
template <std::size_t N>
int read_line_status(Unit& u, Text<N>& t) {
    return read_line_status(u, TextRef{t.data(), N});
}

}  // namespace rt
