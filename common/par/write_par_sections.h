// The parameter file as the writer lays it out: the thirteen sections in
// their order, each with its header and end line, and for each section its
// lines, one row per line.  The writing engine in write_par_10.cpp walks
// these tables; nothing here writes a file.
#pragma once

#include <cstdint>
#include <span>

#include "par/par_sections.h"

namespace par {

// The value field of a line.  A per-class line repeats it once per class,
// each followed by "," ("  ," after a class name).
enum class Field : std::uint8_t {
    Comment,  // a line of its own text, no value
    I7,
    I12,
    F10_3,
    F10_6,
    F12_1,
    F12_3,
    G12_3,
    A10,
};

// Lines written only for one way of stating the sublimation parameter.
enum class When : std::uint8_t {
    Always,
    FactorMode,  // sublimation_mode 1
    RateMode,    // any other sublimation_mode
};

// What the writer does to a value on its way into the file; the model state
// keeps its own value.
enum class Conversion : std::uint8_t {
    None,
    PerDay,           // x 24.0 unless sublimation_mode is 1: held per hour, written per day
    OneForFile26,     // the constant 1.0 when the file index is 26
    TimesFratio26,    // x FRATIO(class) when the file index is 26
};

// One line of a section.  A value line is its keyword field (exactly as
// written, blanks included), its values and its trailer; `count` One makes a
// scalar line, Classes or Rivers a line with one value per class.
struct WriteRow {
    const char* text;  // the keyword field, or the whole of a comment line
    Field field = Field::Comment;
    Target source = {};
    Count count = Count::One;
    const char* trailer = "";
    When when = When::Always;
    Conversion conversion = Conversion::None;
    // A step line of the calibration: a value above 0 marks its element as
    // calibrated, so the next run must not read such a value back as 0.
    bool step = false;
};

// A step line: its keyword field, value field, source and count.
constexpr WriteRow step_row(const char* text, Field field, Target source, Count count = Count::One) {
    WriteRow row{text, field, source, count};
    row.step = true;
    return row;
}

struct WriteSection {
    const char* header;
    const char* end;
    std::span<const WriteRow> lines;
    void (*before)() = nullptr;  // what the writer does to the model state before the section
};

constexpr int kWriteSectionCount = 13;
extern const WriteSection kWriteSections[kWriteSectionCount];

}  // namespace par
