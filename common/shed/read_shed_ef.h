// The watershed file reader.
#pragma once

// Reads the watershed file named by entry `index` of FLN on unit `unit`:
// the class and grid counts, the per-cell tables and the diagnostics tables.
void READ_SHED_EF(int unit, int index);
