// The layout of the parameter file as the reader knows it: the thirteen
// sections with their header and end-marker literals, and for each section
// its keyword lines (literal, columns compared, target in the model state,
// number of values and kind of read).  The reading engine in
// read_par_parser.cpp walks these tables; nothing here reads a file.
#pragma once

#include <cstdint>
#include <span>

#include "state/area_veldarin.h"

namespace par {

// The longest line of the parameter file the reader holds.  The writer's
// longest line is a land-class line of the most classes a watershed file can
// give (its attribute list holds 1000 entries): 18 columns of keyword, 13 per
// class and a trailer of at most 55, some 13073 columns; this bound holds it
// with room, and the river-class lines of up to 2515 classes.
constexpr int kMaxLineColumns = 32768;

// How many values a keyword line carries.
enum class Count : std::uint8_t {
    One,      // one value
    Classes,  // one per land-cover class (classcount)
    Rivers,   // one per river class (nrvr)
};

// A plain read ends the run on a bad or missing value; a status read records
// its outcome and lets the section decide at its end.
enum class ReadKind : std::uint8_t { Plain, Status };

// What follows the read of a line, before the next line is looked at.
enum class After : std::uint8_t {
    Nothing,
    RiverClassCheck,  // the file's river-class count against the watershed's
    LandClassCheck,   // the file's land-class count against the watershed's
    SublimFactor,     // the sublimation parameter is stated as a factor
    SublimRate,       // ... as a rate per day: held per hour
};

// Where the values of a keyword line go: a scalar of the model state, a run
// of a table starting at element `first`, or a run along one index of a
// two-index table while the other index stays `fixed`.
struct Target {
    enum class Kind : std::uint8_t { Int, Real, IntTable, RealTable, NameTable, GridRow, GridColumn };

    Kind kind;
    std::int32_t AREA_VELDARIN::*int_scalar = nullptr;
    float AREA_VELDARIN::*real_scalar = nullptr;
    Table<std::int32_t> AREA_VELDARIN::*int_table = nullptr;
    Table<float> AREA_VELDARIN::*real_table = nullptr;
    Table<Name10> AREA_VELDARIN::*name_table = nullptr;
    Table2<float> AREA_VELDARIN::*grid = nullptr;
    int index = 1;  // first element of a table run; the fixed index of a grid run

    // No target: a line that carries no values.
    constexpr Target() : kind(Kind::Int) {}
    constexpr Target(std::int32_t AREA_VELDARIN::*p) : kind(Kind::Int), int_scalar(p) {}
    constexpr Target(float AREA_VELDARIN::*p) : kind(Kind::Real), real_scalar(p) {}
    constexpr Target(Table<std::int32_t> AREA_VELDARIN::*p) : kind(Kind::IntTable), int_table(p) {}
    constexpr Target(Table<float> AREA_VELDARIN::*p, int first = 1)
        : kind(Kind::RealTable), real_table(p), index(first) {}
    constexpr Target(Table<Name10> AREA_VELDARIN::*p) : kind(Kind::NameTable), name_table(p) {}

    // T(i, 1..n): the first index fixed (a month of H, a point of a curve).
    static constexpr Target row(Table2<float> AREA_VELDARIN::*p, int i) { return Target(p, Kind::GridRow, i); }
    // T(1..n, j): the second index fixed (a month of EVAP).
    static constexpr Target column(Table2<float> AREA_VELDARIN::*p, int j) {
        return Target(p, Kind::GridColumn, j);
    }

  private:
    constexpr Target(Table2<float> AREA_VELDARIN::*p, Kind k, int i) : kind(k), grid(p), index(i) {}
};

// Short names for the rows of the section tables.
namespace rows {
using A = AREA_VELDARIN;
inline constexpr Count One = Count::One;
inline constexpr Count Cls = Count::Classes;
inline constexpr Count Riv = Count::Rivers;
}  // namespace rows

// One keyword line: a line matches when its first `compared` columns equal
// the literal (blank-padded), case-sensitive, from column 1.
struct KeywordRow {
    const char* literal;
    int compared;
    Target target;
    Count count;
    ReadKind read;
    After after = After::Nothing;
};

// A section of the file, in the order the reader reads them.
struct Section {
    const char* header;
    int header_compared;
    const char* end;
    int end_compared;
    std::span<const KeywordRow> keywords;
    const char* error_text;  // the section's error line; nullptr: no test after the section
    int stop_number;         // "Program aborted in read_par_parser @ " number
};

enum SectionId : int {
    kGlobalParameters,
    kRoutingParameters,
    kHydrologicalParameters,
    kSnowParameters,
    kInterceptionCapacity,
    kMonthlyEvap,
    kOptimizationSwitches,
    kAPILimits,
    kHydrologicalParLimits,
    kGlobalSnowParLimits,
    kSnowParLimits,
    kRoutingParLimits,
    kGlobalParLimits,
    kSectionCount
};

extern const Section kSections[kSectionCount];

}  // namespace par
