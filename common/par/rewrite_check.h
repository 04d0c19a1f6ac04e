// The check before the parameter file is replaced: the next run must read
// back what this run writes, and take it as it stands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "par/write_par_sections.h"

namespace par {

// The parameter file as WRITE_PAR_10(un, fnum) would write it from the model
// state, checked before anything is replaced.  The run stops with a message
// (exit status 0) at a value that its field cannot hold, a calibrated step
// that its field would show as 0, a river class calibrated in a file read
// without ":RiverClasses" (the rewritten file states it, and the next run's
// vector would differ), a line longer than the reader holds, and a value
// that the next run's reader would stop on, ask about or replace with one
// this run does not hold.
void check_rewrite(int fnum);

// A value as the rewritten file shows it and the next run's reader holds it.
struct AsWritten {
    std::string text;    // the field without its blanks
    bool reads = false;  // a free-format read takes the field as a number
    float value = 0.0f;  // what the reader holds once it has read the field, in the model state's unit
};

// The value `v` (in the model state's unit) on the line of `row`.
AsWritten as_written(const WriteRow& row, float v);

// The line that carries a table of the model state from its first element,
// or a scalar, under the current sublimation_mode; nullptr for none.
const WriteRow* line_of(Table<float> AREA_VELDARIN::*table);
const WriteRow* line_of(float AREA_VELDARIN::*scalar);

// The keyword of a line: its keyword field up to a blank or comma.
std::string_view keyword_of(const WriteRow& row);

// A refusal before anything is replaced: the lines that say what was found
// and what the reader takes, then a stop "Program aborted in <routine> @
// <keyword of the first value shown>".
struct Shown {
    const WriteRow* row;
    int cls;           // 0 for a line of one value
    std::string text;  // the value as written
};
struct Refusal {
    std::string_view headline;           // after "Error: "
    std::vector<Shown> shown;           // each: its keyword (and class), then "written as" its text
    std::string outcome;                 // what the next run would do; empty: no such line
    std::string accepts;                 // what the reader takes; empty: no such line
    std::vector<std::string_view> advice;
    std::string_view routine;
};
[[noreturn]] void refuse(const Refusal& r);

}  // namespace par
