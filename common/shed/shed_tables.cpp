// Per-cell tables of the watershed reader, created in groups from the counts
// of the watershed header.  Only the tables that the connector reads or
// writes are created; the model's other per-cell work arrays have no use here.
#include <algorithm>

#include "runtime/stops.h"
#include "shed/shed_steps.h"
#include "state/area_veldarin.h"

namespace shed {

namespace {

using state::TableGroup;

template <class... T>
void per_cell(T&... t) {
    (t.create(av.gridcount), ...);
}

const TableGroup kArea16a{
    [] { return av.S.exists(); },
    [] {
        av.S.create(av.gridrows, av.gridcols);
        per_cell(av.XXX, av.YYY, av.DA, av.BNKFLL, av.SLOPE, av.ELEV, av.RL, av.IBN, av.SL1, av.ICHNL, av.NEXT,
                 av.IREACH, av.FRAC);
        av.ACLASS.create(av.gridcount, av.classcount);
        per_cell(av.FLZ, av.PWR, av.R1N, av.R2N, av.MNDR, av.AA2, av.AA3, av.AA4, av.WIDEP, av.THETA, av.KCOND,
                 av.POOL, av.RLAKE, av.GRID_AREA);
    },
    [] { rt::stop_with_message("Error with allocation of area16a arrays in sheda"); }};

const TableGroup kFetch{
    [] { return av.FETCH.exists(); }, [] { av.FETCH.create(av.gridcount, 8); },
    [] { rt::stop_with_message("Error with allocation of Fetch vectors in read_shed @ 336"); }};

const TableGroup k676{
    [] { return av.STORE_ERROR_FLAG.exists(); }, [] { per_cell(av.STORE_ERROR_FLAG); },
    [] { rt::stop_with_message("Warning: error with allocation of  arrays in read_shd @ 676"); }};

}  // namespace

void create_early_cell_tables() {
    state::create_group(kArea16a);
    state::create_group(kFetch);
    auto fetch = av.FETCH.all();
    std::fill(fetch.begin(), fetch.end(), 0.0f);
}

void create_late_cell_tables() { state::create_group(k676); }

}  // namespace shed
