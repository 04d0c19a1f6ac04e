/*
 * Describes the 28 calibratable families in vector order, each as pointers to members of the model
 * state, and provides the services the shared walk relies on. These are class counts per scope, a
 * bounds check, and the per-cell copy of river-class values. check_vector_extents must run before
 * any walk, because the walk indexes every table by class without testing its extent.
 * as_the_optimiser_gets and as_the_optimiser_reads push a value through the vector's text field,
 * so that callers can see what the optimiser will read back.
 */
#include "optim/par_families.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/layout.h"
#include "runtime/list_io.h"
#include "runtime/stops.h"
#include "runtime/units.h"

namespace optim {

namespace {

using V = AREA_VELDARIN;

// T sets only the table pointer and S only the scalar one, which is how Field::at and
// Field::extent choose between a per-class element and a global.
constexpr Field T(state::Table<float> V::*t) { return Field{t, nullptr}; }
constexpr Field S(float V::*s) { return Field{nullptr, s}; }

constexpr Scope kLand = Scope::LandClasses;
constexpr Scope kRiver = Scope::RiverClasses;
constexpr Scope kGlobal = Scope::Global;

}  // namespace

// Order of the vector: the land-class families, the river-class families,
// then the globals.  Each family is walked whole before the next.
const std::array<Family, kFamilyCount> kFamilies{{
    {"ak", kLand, T(&V::AK), T(&V::AKDLT), T(&V::AKLOW), T(&V::AKHGH)},
    {"akfs", kLand, T(&V::AKFS), T(&V::AKFSDLT), T(&V::AKFSLOW), T(&V::AKFSHGH)},
    {"rec", kLand, T(&V::REC), T(&V::RECDLT), T(&V::RECLOW), T(&V::RECHGH)},
    {"r3", kLand, T(&V::R3), T(&V::R3DLT), T(&V::R3LOW), T(&V::R3HGH)},
    {"fpet", kLand, T(&V::FPET), T(&V::FPETDLT), T(&V::FPETLOW), T(&V::FPETHGH)},
    {"ftall", kLand, T(&V::FTALL), T(&V::FTALLDLT), T(&V::FTALLLOW), T(&V::FTALLHGH)},
    {"fratio", kLand, T(&V::FRATIO), T(&V::FRATIODLT), T(&V::FRATIOLOW), T(&V::FRATIOHGH)},
    // The melt factor goes by the letters of its keyword reversed.
    {"mf", kLand, T(&V::FM), T(&V::FMDLT), T(&V::FMLOW), T(&V::FMHGH)},
    {"base", kLand, T(&V::BASE), T(&V::BASDLT), T(&V::BASLOW), T(&V::BASHGH), {}, true},
    {"sublim", kLand, T(&V::SUBLIM_FACTOR), T(&V::SUBDLT), T(&V::SUBLOW), T(&V::SUBHGH), T(&V::SUBLIM_RATE)},
    {"retn", kLand, T(&V::RETN), T(&V::RETNDLT), T(&V::RETNLOW), T(&V::RETNHGH)},
    {"ak2", kLand, T(&V::AK2), T(&V::AK2DLT), T(&V::AK2LOW), T(&V::AK2HGH)},
    {"ak2fs", kLand, T(&V::AK2FS), T(&V::AK2FSDLT), T(&V::AK2FSLOW), T(&V::AK2FSHGH)},

    {"flz", kRiver, T(&V::FLZ_O), T(&V::FLZDLT), T(&V::FLZLOW), T(&V::FLZHGH), {}, false, T(&V::FLZ)},
    {"pwr", kRiver, T(&V::PWR_O), T(&V::PWRDLT), T(&V::PWRLOW), T(&V::PWRHGH), {}, false, T(&V::PWR)},
    {"r2n", kRiver, T(&V::R2N_O), T(&V::R2NDLT), T(&V::R2NLOW), T(&V::R2NHGH), {}, false, T(&V::R2N)},
    {"theta", kRiver, T(&V::THETA_O), T(&V::THETADLT), T(&V::THETALOW), T(&V::THETAHGH), {}, false, T(&V::THETA)},
    {"kcond", kRiver, T(&V::KCOND_O), T(&V::KCONDDLT), T(&V::KCONDLOW), T(&V::KCONDHGH), {}, false, T(&V::KCOND)},
    {"rlake", kRiver, T(&V::RLAKE_O), T(&V::RLAKEDLT), T(&V::RLAKELOW), T(&V::RLAKEHGH), {}, false, T(&V::RLAKE)},

    {"a5", kGlobal, S(&V::a5), S(&V::a5dlt), S(&V::a5low), S(&V::a5hgh)},
    {"fmadjust", kGlobal, S(&V::fmadjust), S(&V::fmadjustdlt), S(&V::fmadjustlow), S(&V::fmadjusthgh)},
    {"fmalow", kGlobal, S(&V::fmalow), S(&V::fmalowdlt), S(&V::fmalowlow), S(&V::fmalowhgh)},
    {"fmahigh", kGlobal, S(&V::fmahigh), S(&V::fmahighdlt), S(&V::fmahighlow), S(&V::fmahighhgh)},
    {"gladjust", kGlobal, S(&V::gladjust), S(&V::gladjustdlt), S(&V::gladjustlow), S(&V::gladjusthgh)},
    {"rlapse", kGlobal, S(&V::rlapse), S(&V::rlapsedlt), S(&V::rlapselow), S(&V::rlapsehgh)},
    {"tlapse", kGlobal, S(&V::tlapse), S(&V::tlapsedlt), S(&V::tlapselow), S(&V::tlapsehgh)},
    // Named after the stem of its limits.
    {"radinfl", kGlobal, S(&V::radiusinflce), S(&V::radinfldlt), S(&V::radinfllow), S(&V::radinflhgh)},
    {"smoothdist", kGlobal, S(&V::smoothdist), S(&V::smoothdisdlt), S(&V::smoothdislow), S(&V::smoothdishgh)},
}};

// The value is formatted into a 32-character buffer, leading blanks are dropped, and the text is
// cut at the next blank. An all-blank buffer therefore yields an empty string.
std::string as_the_optimiser_gets(float a) {
    static const rt::FieldLayout kField(kVectorValueLayout);
    char b[32];
    rt::InternalUnit out(b, sizeof b);
    rt::write_fields(out, kField, {a});
    std::string_view text(b, sizeof b);
    text.remove_prefix(std::min(text.size(), text.find_first_not_of(' ')));
    return std::string(text.substr(0, text.find(' ')));
}

// The result is the value after a round trip through the text field, so it carries only the digits
// the field keeps. When the free-format read reports a nonzero status, the input is returned
// unchanged.
float as_the_optimiser_reads(float a) {
    const std::string text = as_the_optimiser_gets(a);
    float back = a;
    rt::InternalUnit in(text);
    if (rt::free_format_read_status(in, {rt::Item(back)}) != 0) return a;  // Inf or NaN: as it is
    return back;
}

// The count is read from the state on each call, so it follows the current classcount and nbsn.
// Global yields 1, so the walk visits element 1 exactly once.
std::int32_t classes_of(Scope scope) {
    switch (scope) {
        case Scope::LandClasses: return av.classcount;
        case Scope::RiverClasses: return av.nbsn;
        case Scope::Global: break;
    }
    return 1;
}

namespace {

std::string prefix(std::string_view routine) { return "Program aborted in " + std::string(routine) + ": "; }

[[noreturn]] void stop_family_outside(std::string_view routine, const Family& f, std::int32_t classes,
                                      std::int64_t entries) {
    // The table extent is narrowed to 32 bits for the console line only; the stop message prints
    // it in full.
    rt::console_line({"in ", routine, ": the family ", f.name, " walks more classes than its tables hold"});
    rt::console_line({"classes =", classes});
    rt::console_line({"table entries =", static_cast<std::int32_t>(entries)});
    rt::stop_with_message(prefix(routine) + std::to_string(classes) + " classes of " + std::string(f.name) +
                          " for tables of " + std::to_string(entries) + " entries");
}

[[noreturn]] void stop_cells_outside(std::string_view routine, std::int32_t cells, std::int64_t entries) {
    rt::console_line({"in ", routine, ": the basin has more cells than the per-cell tables hold"});
    rt::console_line({"cells in the basin =", cells});
    rt::console_line({"table entries =", static_cast<std::int32_t>(entries)});
    rt::stop_with_message(prefix(routine) + std::to_string(cells) + " basin cells for per-cell tables of " +
                          std::to_string(entries) + " entries");
}

[[noreturn]] void stop_river_class_outside(std::string_view routine, std::int32_t n, std::int32_t c,
                                           std::int64_t classes) {
    rt::console_line({"in ", routine, ": a basin cell has a river class outside the river-class tables"});
    rt::console_line({"grid no =", n});
    rt::console_line({"river class =", c});
    rt::console_line({"river classes =", static_cast<std::int32_t>(classes)});
    rt::stop_with_message(prefix(routine) + "grid " + std::to_string(n) + " has river class " + std::to_string(c) +
                          " outside 1 to " + std::to_string(classes));
}

// The six river-class families that have a per-cell copy.
template <class F>
void for_each_cell_copy(F&& f) {
    for (const Family& fam : kFamilies)
        if (fam.cells.present()) f(fam);
}

}  // namespace

// This loop compares each family's class count with the extent of its value field (as chosen by
// the current sublimation_mode), step, low and high. A scalar's extent is 1, so a global always
// passes. A count below 1 is skipped because the walk then visits nothing.
void check_vector_extents(std::string_view routine) {
    for (const Family& f : kFamilies) {
        const std::int32_t n = classes_of(f.scope);
        if (n < 1) continue;
        for (const Field* fld : {&value_field(f), &f.step, &f.low, &f.high})
            if (n > fld->extent()) stop_family_outside(routine, f, n, fld->extent());
    }

    // A basin with no cells needs no per-cell check.
    const std::int32_t cells = av.numgridsinbasin;
    if (cells < 1) return;
    // The per-cell bound is the smallest of IBN and every per-cell table. The river-class bound is
    // the smallest river-class value table. For example, if FLZ_O holds 40 entries and the other
    // five hold 50, river_classes is 40.
    std::int64_t cell_entries = av.IBN.extent();
    std::int64_t river_classes = INT64_MAX;
    for_each_cell_copy([&](const Family& f) {
        cell_entries = std::min(cell_entries, f.cells.extent());
        river_classes = std::min(river_classes, f.value.extent());
    });
    if (cells > cell_entries) stop_cells_outside(routine, cells, cell_entries);
    // Each basin cell's river class must lie within 1 to river_classes. For example, with IBN =
    // {2, 5, 1} and river_classes = 4, the run stops at grid 2 with class 5.
    for (std::int32_t n = 1; n <= cells; ++n) {
        const std::int32_t c = av.IBN(n);
        if (c < 1 || c > river_classes) stop_river_class_outside(routine, n, c, river_classes);
    }
}

// Each family that has a per-cell copy contributes one pair of its per-cell table and its
// river-class value table. All pairs go to a single copy call. This uses value directly, not
// value_field, so the per-cell copy ignores sublimation_mode.
void copy_river_values_to_basin_cells() {
    std::vector<RiverCellCopy> copies;
    for_each_cell_copy([&](const Family& f) { copies.push_back({f.cells.table, f.value.table}); });
    copy_river_values_to_cells(copies);
}

}  // namespace optim
