// The writer's line engine: how a line of a section table becomes its text.
// WRITE_PAR_10 writes the lines with it, and the check before the rewrite
// looks at every value through the same fields and conversions.
#pragma once

#include <string>
#include <vector>

#include "par/write_par_sections.h"
#include "runtime/items.h"
#include "runtime/units.h"

namespace par {

// The line is written under the current sublimation_mode.
bool row_written(const WriteRow& row);

// The line's value is converted on its way into the file for file index fnum.
bool converts(const WriteRow& row, int fnum);

// The row's values as one item of up to n elements (fewer when a table holds
// fewer); a converted value goes into `work`, the model state keeps its own.
rt::Item row_values(const WriteRow& row, int n, int fnum, std::vector<float>& strided, std::vector<float>& work);

// One value as the writer fills its field, without the field's blanks.
std::string field_text(const WriteRow& row, const rt::Item& value);

// The smallest value above 0 that the row's field does not show as 0; 0 for
// a field that shows every value above 0 as such.
float field_resolution(const WriteRow& row);

// The line of the row (nothing for a line of another sublimation form).
void write_row(rt::Unit& u, const WriteRow& row, int fnum);

// What the writer sets in the model state before it writes: the channel type
// goes back to what it was before the parameter file was read.
void prepare_state_for_writing();

}  // namespace par
