/*
 * Turns a keyword row's Target into the span of model-state values that a free-format read fills,
 * cut by run_length to what each table holds. A strided row of a two-index table is moved through
 * a scratch vector, which put_back_strided writes back after the read.
 */
#include "par/par_values.h"

#include <algorithm>
#include <span>

#include "state/area_veldarin.h"

namespace par {

int values_on_line(Count c) {
    switch (c) {
        case Count::One: return 1;
        case Count::Classes: return av.classcount;
        case Count::Rivers: return av.nrvr;
    }
    return 0;
}

// With count 12, first 3 and extent 10, room is 8 and the run is 8. An extent of 0 (a table not
// yet created) gives a negative room and a run of 0.
int run_length(int count, int first, std::int64_t extent) {
    const std::int64_t room = extent - first + 1;
    return static_cast<int>(std::max<std::int64_t>(0, std::min<std::int64_t>(count, room)));
}

namespace {

template <class T>
std::span<T> table_run(Table<T>& t, int first, int count) {
    return t.slice(first, first + run_length(count, first, t.extent()) - 1);
}

}  // namespace

rt::Item target_item(const Target& t, int count, std::vector<float>& strided) {
    switch (t.kind) {
        case Target::Kind::Int: return rt::Item(av.*t.int_scalar);
        case Target::Kind::Real: return rt::Item(av.*t.real_scalar);
        case Target::Kind::IntTable: return rt::Item(table_run(av.*t.int_table, t.index, count));
        case Target::Kind::RealTable: return rt::Item(table_run(av.*t.real_table, t.index, count));
        case Target::Kind::NameTable: return rt::Item(table_run(av.*t.name_table, t.index, count));
        case Target::Kind::GridColumn: {
            Table2<float>& g = av.*t.grid;
            const bool inside = t.index >= 1 && t.index <= g.extent2();
            const int n = inside ? run_length(count, 1, g.extent1()) : 0;
            return rt::Item(n > 0 ? g.column(t.index).first(static_cast<std::size_t>(n)) : std::span<float>());
        }
        // A row such as H(month, 1..n) is not contiguous, so its current values are copied into
        // strided and the item reads into that copy. strided must outlive the read, since the span
        // points into it.
        case Target::Kind::GridRow: {
            Table2<float>& g = av.*t.grid;
            const bool inside = t.index >= 1 && t.index <= g.extent1();
            const int n = inside ? run_length(count, 1, g.extent2()) : 0;
            strided.resize(static_cast<std::size_t>(n));
            for (int k = 1; k <= n; ++k) strided[static_cast<std::size_t>(k - 1)] = g(t.index, k);
            return rt::Item(std::span<float>(strided));
        }
    }
    return rt::Item(std::span<float>());
}

void put_back_strided(const Target& t, const std::vector<float>& strided) {
    if (t.kind != Target::Kind::GridRow) return;
    Table2<float>& g = av.*t.grid;
    for (std::size_t k = 0; k < strided.size(); ++k) g(t.index, static_cast<std::int64_t>(k + 1)) = strided[k];
}

// Called before :MonthlyEvap is read, so a month or class with no line keeps 0.0. Classes beyond
// EVAP's first extent and months beyond its second are skipped.
void clear_evaporation_table() {
    const int n = run_length(av.classcount, 1, av.EVAP.extent1());
    for (int m = 1; m <= 12 && m <= av.EVAP.extent2(); ++m)
        for (int k = 1; k <= n; ++k) av.EVAP(k, m) = 0.0f;
}

}  // namespace par
