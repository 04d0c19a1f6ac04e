// Field layouts: fixed-width fields for writing tables and files, and for
// reading whole lines.  A layout is written in the usual edit-descriptor
// notation, for instance "(a12,<1>(f10.3,','),'# comment')", parsed once into
// a small program and then walked by the reading and writing statements.
//
// Notation (letters in either case, blanks between descriptors ignored):
//   'text' or "text"   literal (a doubled delimiter stands for one)
//   A, Aw              text
//   Iw, Fw.d, Ew.d, Gw.d
//   nX                 n blanks (writing) / n columns skipped (reading)
//   /                  record end
//   n(...), n<desc>    repeated group or descriptor
//   <k>(...), <k>desc  repeated a computed number of times: the k-th count
//                      (from 1) given to the statement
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

// Reads text items through the layout (A, Aw, nX and / only).
int read_fields_status(Unit& u, const FieldLayout& layout, Items items, std::span<const int> counts = {});
void read_fields(Unit& u, const FieldLayout& layout, Items items, std::span<const int> counts = {});
inline void read_fields(Unit& u, const FieldLayout& layout, ItemList items, Counts counts = {}) {
    read_fields(u, layout, Items(items.begin(), items.size()), std::span<const int>(counts.begin(), counts.size()));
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
