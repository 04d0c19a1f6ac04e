// Free-format reading and writing: values separated by blanks or commas on
// input; fixed-width integer and real fields after one leading blank on output.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "runtime/items.h"
#include "runtime/units.h"

namespace rt {

using ItemList = std::initializer_list<Item>;

// Reads the items from the next record(s) of the unit.  The status form
// returns 0 (every item read, or a slash ended the list), kStatusEnd (the
// unit or text ended first) or an error number; the items not reached keep
// their values.  The plain form ends the run on anything but 0.
int free_format_read_status(Unit& u, Items items);
inline int free_format_read_status(Unit& u, ItemList items) {
    return free_format_read_status(u, Items(items.begin(), items.size()));
}
void free_format_read(Unit& u, Items items);
inline void free_format_read(Unit& u, ItemList items) { free_format_read(u, Items(items.begin(), items.size())); }

// The columns of a free-format record, its leading blank included.
constexpr std::size_t kFreeRecordWidth = 80;

// Writes the items as one or more records, each beginning with a blank.
int free_format_write_status(Unit& u, Items items);
inline int free_format_write_status(Unit& u, ItemList items) {
    return free_format_write_status(u, Items(items.begin(), items.size()));
}
void free_format_write(Unit& u, Items items);
inline void free_format_write(Unit& u, ItemList items) { free_format_write(u, Items(items.begin(), items.size())); }

// A text as free-format records of whole words: each record takes as many
// words as fit its columns, and only a word longer than a record is split.
void free_format_words(Unit& u, std::string_view text);

// A free-format console line (standard output).
inline void console_line(ItemList items) { free_format_write(console_out(), items); }

// A console text that may be longer than a record, broken between words.
inline void console_words(std::string_view text) { free_format_words(console_out(), text); }

// Several console lines of one text each.
inline void console_lines(std::initializer_list<std::string_view> lines) {
    for (std::string_view l : lines) console_line({l});
}

}  // namespace rt
