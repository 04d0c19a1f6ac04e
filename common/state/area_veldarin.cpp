/*
 * Creates the parameter tables of the model state in groups and copies river-class values onto the
 * basin cells. Each table is sized from av.classcount, av.nrvr or av.gridcount at the moment of
 * creation, so those counts must already hold the watershed header's values. Each group pairs a
 * test on one of its tables, the calls that create its tables and a stop for a failed creation.
 * create_parameter_tables hands the groups to state::create_group in array order, and
 * create_latitude_tables does the same for the per-cell latitude group.
 */
#include "state/area_veldarin.h"

#include "runtime/list_io.h"
#include "runtime/stops.h"

namespace {

using state::TableGroup;

// Every per-land-class table has classcount entries, every per-river-class
// table nrvr; months are 12 and the depletion curves have 2 points.
template <class... T>
void per_class(T&... t) {
    (t.create(av.classcount), ...);
}
// The size is read from av.nrvr when the call runs, which copy_header sets from NumRiverClasses;
// with nrvr = 3 every table gets 3 entries.
template <class... T>
void per_river(T&... t) {
    (t.create(av.nrvr), ...);
}

// The groups are taken in the order written. The test of each group looks at one table only, so a
// table added to a group should be created in that group's creation lambda.
const TableGroup kParameterGroups[] = {
    {[] { return av.RIVTYPE.exists(); }, [] { per_river(av.RIVTYPE); },
     [] { rt::stop_with_message("Error with allocation of rivtype in rdpar"); }},
    {[] { return av.DS.exists(); },
     [] {
         per_class(av.DS, av.DSFS);
         // CHNL always has 5 entries, whatever the class count.
         av.CHNL.create(5);
         per_class(av.R3, av.R4, av.R3FS, av.REC, av.AK, av.AKFS);
         per_class(av.R3LOW, av.RECLOW, av.AKLOW, av.AKFSLOW, av.AK2FSLOW);
         per_class(av.R3HGH, av.RECHGH, av.AKHGH, av.AKFSHGH, av.AK2FSHGH);
         per_class(av.R3DLT, av.RECDLT, av.AKDLT, av.AKFSDLT, av.AK2FSDLT);
         per_class(av.RETN, av.AK2);
         per_class(av.RETNLOW, av.AK2LOW, av.RETNHGH, av.AK2HGH, av.RETNDLT, av.AK2DLT);
         per_class(av.AK2FS, av.FPET);
         per_class(av.FPETDLT, av.FPETLOW, av.FPETHGH);
         per_class(av.FTALL);
         per_class(av.FTALLDLT, av.FTALLLOW, av.FTALLHGH);
         per_class(av.FRATIO);
         per_class(av.FRATIODLT, av.FRATIOLOW, av.FRATIOHGH);
         // H and FPETMO are months by classes, 12 x classcount. EVAP below is classes by months,
         // so the two index orders must not be swapped.
         av.H.create(12, av.classcount);
         av.FPETMO.create(12, av.classcount);
         per_class(av.NCLASS);
         // Values the reader derives from AK and AKFS.
         per_class(av.POT, av.POTFS);
     },
     [] { rt::stop_with_message("Warning: error with allocation of area4a arrays @ 186"); },
     [] { av.comment_count = 0; }},
    {[] { return av.FMDLT.exists(); },
     [] {
         per_class(av.FMDLT, av.FMLOW, av.FMHGH, av.BASDLT, av.BASLOW, av.BASHGH, av.SUBDLT, av.SUBLOW,
                   av.SUBHGH);
     },
     [] { rt::stop_with_message("Warning: error with allocation of areaoptsa arrays @ 196"); }},
    {[] { return av.BASE.exists(); },
     [] { per_class(av.BASE, av.FM, av.FMN, av.WHCL, av.TIPM, av.UADJ, av.RHO); },
     [] { rt::stop_with_message("Warning: error with allocation of areamelta arrays in read_par"); }},
    {[] { return av.EVAP.exists(); },
     [] {
         av.EVAP.create(av.classcount, 12);
         per_class(av.SUBLIM_FACTOR, av.SUBLIM_RATE, av.FLINT, av.FFCAP, av.FCAP, av.SPORE, av.ALB);
         // Monthly working tables of the reader, 12 whatever the class count.
         av.DIFF.create(12);
         av.HU.create(12);
         av.PRES.create(12);
     },
     [] { rt::stop_with_message("Warning: error with allocation of evap arrays in read_par"); }},
    {[] { return av.R2NLOW.exists(); },
     [] {
         per_river(av.R2NLOW, av.R2NHGH, av.R2NDLT, av.THETADLT, av.THETALOW, av.THETAHGH, av.KCONDDLT,
                   av.KCONDLOW, av.KCONDHGH, av.FLZLOW, av.FLZHGH, av.FLZDLT, av.PWRLOW, av.PWRHGH, av.PWRDLT,
                   av.RLAKELOW, av.RLAKEHGH, av.RLAKEDLT);
     },
     [] {
         rt::console_line({"Error with allocation of area4 arrays in rdpar @ 524"});
         rt::console_line({"Try setting numa = 0 in the par file"});
         rt::console_line({});
         rt::stop_with_message("program aborted in rdpar @ 626");
     }},
    {[] { return av.FLZ_O.exists(); },
     [] {
         per_river(av.FLZ_O, av.PWR_O, av.R1N_O, av.R2N_O, av.MNDR_O, av.AA2_O, av.AA3_O, av.AA4_O, av.THETA_O,
                   av.WIDEP_O, av.KCOND_O, av.POOL_O, av.RLAKE_O);
     },
     [] { rt::stop_with_message("Error with allocation of area4 arrays in rdpar -2"); }},
    {[] { return av.SDCD.exists(); },
     [] {
         // Each class has two depletion-curve points: with classcount = 5 both tables are 2 x 5.
         av.SDCD.create(2, av.classcount);
         av.SDCSCA.create(2, av.classcount);
     },
     [] { rt::stop_with_message("Error with allocation of areamelta arrays in read_par"); }},
};

}  // namespace

void create_parameter_tables() {
    for (const TableGroup& g : kParameterGroups) state::create_group(g);
}

void create_latitude_tables() {
    static const TableGroup kLatitude{
        [] { return av.SINLAT.exists(); },
        [] {
            // Like the watershed reader's per-cell tables, these have one entry per numbered cell
            // (gridcount), not per basin cell.
            av.SINLAT.create(av.gridcount);
            av.COSLAT.create(av.gridcount);
            av.TANLAT.create(av.gridcount);
        },
        [] { rt::stop_with_message("Error with allocation of sinlat, coslat & tanlat in rdpar"); }};
    state::create_group(kLatitude);
}

// Only cells 1 to numgridsinbasin are filled, and IBN(n) must lie in 1 to nrvr for each of them,
// which check_river_classes enforces before this runs.
void copy_river_values_to_cells(std::span<const RiverCellCopy> copies) {
    const std::int32_t cells = av.numgridsinbasin;
    for (const RiverCellCopy& k : copies) {
        Table<float>& to = av.*k.cells;
        const Table<float>& from = av.*k.river;
        // With IBN(4) = 2, cell 4 takes from(2), so every cell of river class 2 gets the same
        // value.
        for (std::int32_t n = 1; n <= cells; ++n) to(n) = from(av.IBN(n));
    }
}
