// The calibratable parameter families in the one fixed order of the
// optimisation vector, and the walk over their calibrated elements that the
// set-up (PAR_INIT) and the assignment (PAR_ASSIGN) share.  Entry k of the
// vector belongs to the k-th element of the walk whose step is above 0, so
// both routines must walk this one table with this one test.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "state/area_veldarin.h"

namespace optim {

// One real of the model state: an element of a per-class table, or a global
// scalar (for which the class number is ignored).
struct Field {
    state::Table<float> AREA_VELDARIN::*table = nullptr;
    float AREA_VELDARIN::*scalar = nullptr;

    bool present() const { return table != nullptr || scalar != nullptr; }
    float& at(std::int32_t i) const { return table != nullptr ? (av.*table)(i) : av.*scalar; }
    // Elements the field holds: a table's extent, 1 for a scalar.
    std::int64_t extent() const { return table != nullptr ? (av.*table).extent() : 1; }
};

enum class Scope : std::uint8_t {
    LandClasses,   // classes 1 to classcount
    RiverClasses,  // river classes 1 to nbsn
    Global,        // one element, class number -1
};

struct Family {
    std::string_view name;  // short name; the vector's reports keep its first 5 characters
    Scope scope;
    Field value, step, low, high;
    // The sublimation family holds its value as a factor (value) when
    // sublimation_mode is 1 and as a rate (this field) otherwise.
    Field value_as_rate{};
    // Base temperatures travel in the vector shifted by 273.0.
    bool kelvin = false;
    // River-class families: the per-cell copy that each basin cell holds.
    Field cells{};
};

constexpr std::size_t kFamilyCount = 28;
extern const std::array<Family, kFamilyCount> kFamilies;

// The value field a family reads and writes under the current sublimation_mode.
inline const Field& value_field(const Family& f) {
    return f.value_as_rate.present() && av.sublimation_mode != 1 ? f.value_as_rate : f.value;
}

// Number of classes a family walks: classcount, nbsn or 1, taken when the
// pass begins.
std::int32_t classes_of(Scope scope);

// Shift of the base temperatures, in single precision both ways: a value
// carried out and stored back may change in its last bits.
inline float carried(const Family& f, float v) { return f.kelvin ? v + 273.0f : v; }
inline float stored(const Family& f, float a) { return f.kelvin ? a - 273.0f : a; }

// A first value of "variables_in.txt" below -990 asks for a set-up run (the
// optimiser writes -999.9); every other value, one that is not a number
// included, makes a trial.
inline constexpr float kSetUpBelow = -990.0f;
inline bool asks_for_set_up(float first_value) { return first_value < kSetUpBelow; }

// The field in which "DDS_init.txt" carries every limit and
// "variables_in.txt" every start value of the vector.
inline constexpr const char* kVectorValueLayout = "(G15.7)";
// A value of the vector as those files show it (without blanks), and as the
// optimiser reads it back from them.
std::string as_the_optimiser_gets(float a);
float as_the_optimiser_reads(float a);

// One calibrated element met by the walk.
struct Element {
    const Family& family;
    std::int32_t class_no;  // class or river class; -1 for a global
    float& value;           // the parameter value as the model state holds it
    float step, low, high;
};

// Ends the run with a message naming `routine` when the walk or the per-cell
// copy would reach outside a table: a family with more classes than one of
// its tables holds, more basin cells than the per-cell tables hold, or a
// basin cell whose river class lies outside the river-class tables.
void check_vector_extents(std::string_view routine);

// Sets the per-cell copies FLZ, PWR, R2N, THETA, KCOND, RLAKE of the cells 1
// to numgridsinbasin to the values of each cell's river class IBN(n).
void copy_river_values_to_basin_cells();

// Walks the families in vector order and calls visit(Element) for every
// element whose step is greater than 0.0 (a step of 0.0, a negative step and
// one that is not a number leave it out).  With `refresh_cells` the per-cell
// copy is made between the river-class and the global families.  Run
// check_vector_extents first.
template <class Visit>
void walk_calibrated(Visit&& visit, bool refresh_cells) {
    bool cells_done = false;
    for (const Family& f : kFamilies) {
        if (f.scope == Scope::Global && !cells_done) {
            if (refresh_cells) copy_river_values_to_basin_cells();
            cells_done = true;
        }
        const std::int32_t n = classes_of(f.scope);
        for (std::int32_t i = 1; i <= n; ++i) {
            const float s = f.step.at(i);
            if (!(s > 0.0f)) continue;
            visit(Element{f, f.scope == Scope::Global ? -1 : i, value_field(f).at(i), s, f.low.at(i), f.high.at(i)});
        }
    }
}

}  // namespace optim
