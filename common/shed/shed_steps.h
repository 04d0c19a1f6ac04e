// The steps of the watershed reader after its header: per-cell tables,
// attribute passes, checks and diagnostics tables.  READ_SHED_EF runs them in
// this order; each works on the model state `av`.
#pragma once

#include <cstdint>
#include <string_view>

struct ShedParam;

namespace shed {

// The groups created before the attribute passes (with FETCH cleared), and
// those created after the diagnostics tables.
void create_early_cell_tables();
void create_late_cell_tables();

// Turns the attribute grids of the header into the per-cell tables (grid
// numbers, named attributes, class fractions, cell positions), checks the
// river class of every basin cell and releases the attribute values.  `path`
// is the watershed file as the messages name it.
void load_cell_tables(ShedParam& header, std::int32_t att_count, std::string_view path);

// The debug-grid line, the class fraction correction and the slope check.
void check_cells(std::string_view path);

// Closes the watershed file on `unit` and writes the grid-properties block.
void write_diagnostics_tables(int unit);

// A real from the watershed file stored in an integer table: truncated
// toward zero; a value beyond the 32-bit range gives the nearest limit and a
// value that is not a number gives 0.
std::int32_t truncate_to_int32(float v);

// A watershed file that would lead the reader outside its tables ends the
// run: bad_file_heading writes the opening lines naming the file, the caller
// its lines naming the cell and the value, and bad_file_stop a blank line and
// the stop text "Program aborted in read_shed_ef @ <place>".
void bad_file_heading(std::string_view path);
[[noreturn]] void bad_file_stop(std::string_view place);

}  // namespace shed
