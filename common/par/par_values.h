// The parameter values of the model state that a keyword line names (its
// Target): the reader reads a line's values into them and the writer writes
// a line's values from them.
#pragma once

#include <cstdint>
#include <vector>

#include "par/par_sections.h"
#include "runtime/items.h"

namespace par {

// How many values a line of the given count carries: 1, classcount or nrvr.
int values_on_line(Count c);

// Elements first..first+count-1 of a table of the given extent, cut to what
// the table holds.
int run_length(int count, int first, std::int64_t extent);

// The values of a target as one item: `count` elements from the target's
// first, cut to what its table holds (a table not yet created holds none); a
// scalar is one element.  A run along the first index of a two-index table is
// not contiguous: it is gathered into `strided`, and a read puts it back with
// put_back_strided.
rt::Item target_item(const Target& t, int count, std::vector<float>& strided);
void put_back_strided(const Target& t, const std::vector<float>& strided);

// Every monthly evapotranspiration value of every land class set to 0.0.
void clear_evaporation_table();

}  // namespace par
