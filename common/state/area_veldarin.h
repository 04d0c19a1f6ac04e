// AREA_VELDARIN: the one shared model state of the connector.  The driver,
// the watershed reader, the parameter file reader and writer and the
// optimisation vector code exchange all their data through it.
//
// Reals are 32-bit floats, integers 32-bit signed, texts blank-padded of a
// fixed length; tables are indexed from 1 and know whether they exist.  At
// process start every number is 0, every text blank and no table exists but
// PARFILECOMMENT.  `av` is the process's instance; tests reset it with
// reset_model_state().
#pragma once

#include <cstdint>
#include <span>

#include "runtime/text.h"
#include "state/table.h"

using rt::Text;
using state::Table;
using state::Table2;

using Name10 = Text<10>;
using Path256 = Text<256>;

struct AREA_VELDARIN {
    // ---- Counts and grid description (watershed reader) --------------------
    std::int32_t classcount = 0;       // land-cover classes
    std::int32_t ntype = 0;            // classcount - 1
    std::int32_t nrvr = 0;             // river classes
    std::int32_t gridcount = 0;        // numbered grid cells
    std::int32_t numgridsinbasin = 0;  // cells 1..numgridsinbasin lie in the basin
    std::int32_t debuggrid = 0;        // the cell followed in the diagnostics
    std::int32_t debugrow = 0, debugcol = 0;
    Text<10> COORDSYS1;  // projection of the watershed grid
    std::int32_t gridcols = 0, gridrows = 0;
    float gridyorigin = 0.0f, gridydelta = 0.0f;
    float gridsize = 0.0f;  // nominal cell size in metres
    std::int32_t nbsn = 0;  // river classes as the parameter file's ":RiverClasses" states them
    std::int32_t classcount_in_parfile = 0;  // the parameter file's ":LandCoverClasses" count (reader only)

    // ---- Global parameters ---------------------------------------------------
    std::int32_t iopt = 0;      // debug level
    std::int32_t itype = 0;     // channel type
    float itype_as_real = 0.0f;  // itype when the parameter reader starts
    std::int32_t itrace = 0;    // tracer choice
    float a1 = 0, a2 = 0, a3 = 0, a4 = 0, a5 = 0, a6 = 0, a7 = 0, a8 = 0, a9 = 0, a10 = 0, a11 = 0, a12 = 0;
    float fmadjust = 0, fmalow = 0, fmahigh = 0, gladjust = 0;
    float rlapse = 0, tlapse = 0;
    float radiusinflce = 0, smoothdist = 0;
    float elvref = 0, rainsnowtemp = 0;
    float flgevp2 = 0;
    float albe = 0, tempa2 = 0, tempa3 = 0, tton = 0, lat = 0;

    // ---- Calibration limits of the global parameters -------------------------
    float a5dlt = 0, a5low = 0, a5hgh = 0;
    float fmadjustdlt = 0, fmadjustlow = 0, fmadjusthgh = 0;
    float fmalowdlt = 0, fmalowlow = 0, fmalowhgh = 0;
    float fmahighdlt = 0, fmahighlow = 0, fmahighhgh = 0;
    float gladjustdlt = 0, gladjustlow = 0, gladjusthgh = 0;
    float rlapsedlt = 0, rlapselow = 0, rlapsehgh = 0;
    float tlapsedlt = 0, tlapselow = 0, tlapsehgh = 0;
    float radinfldlt = 0, radinfllow = 0, radinflhgh = 0;
    float smoothdisdlt = 0, smoothdislow = 0, smoothdishgh = 0;

    // ---- Optimisation switches and run values ----------------------------------
    std::int32_t numa = 0;   // entries of the optimisation vector
    std::int32_t nper = 0;   // step relative to the value when above 0
    std::int32_t kc = 0;     // times the step is halved
    std::int32_t maxn = 0;   // maximum number of trials
    std::int32_t ddsflg = 0; // 1: set up for the optimiser; 0: single run
    std::int32_t errflg = 0; // error function choice
    std::int32_t sublimation_mode = 0;  // 1 factor, 2 rate, 0 neither
    float dds_init_value = 0.0f;        // first value of "variables_in.txt"
    // Entries of A that hold the vector PAR_ASSIGN takes: the values the
    // trial read stored (the entries after them stay 0), or numa after
    // PAR_INIT in a set-up run; so that the assignment can refuse a vector
    // shorter than the calibrated parameters.
    std::int32_t a_value_count = 0;
    std::int32_t comment_count = 0;     // entries of PARFILECOMMENT in use

    // ---- Driver's tables -------------------------------------------------------
    Table<Path256> FLN;       // 601 entries: 1 watershed file, 25 parameter file
    Table<Path256> FILENAME;  // 1000 entries: 25 parameter file
    Table<float> A, DDELTA, CHECKL, CHECKH;  // the optimisation vector, 1000 each
    Table<std::int32_t> NSDC;  // ntype + 1: points on the snow-cover depletion curve
    Table<float> SNOCAP;       // ntype + 1: snow water equivalent before redistribution
    Table<std::int32_t> IDUMP; // ntype + 1: class receiving the redistributed snow
    state::FixedTable<Text<72>, 100> PARFILECOMMENT;  // kept comment lines of the parameter file

    // ---- Parameter tables (parameter file reader) -------------------------------
    // Group rivtype.
    Table<Name10> RIVTYPE;  // nrvr river class names

    // Group area4a, per land class unless stated.
    Table<float> DS, DSFS;
    Table<float> CHNL;  // 5 Manning's n multipliers
    Table<float> R3, R4, R3FS, REC, AK, AKFS, RETN, AK2, AK2FS, FPET, FTALL, FRATIO;
    Table<float> R3LOW, RECLOW, AKLOW, AKFSLOW, AK2FSLOW;
    Table<float> R3HGH, RECHGH, AKHGH, AKFSHGH, AK2FSHGH;
    Table<float> R3DLT, RECDLT, AKDLT, AKFSDLT, AK2FSDLT;
    Table<float> RETNLOW, AK2LOW, RETNHGH, AK2HGH, RETNDLT, AK2DLT;
    Table<float> FPETDLT, FPETLOW, FPETHGH, FTALLDLT, FTALLLOW, FTALLHGH, FRATIODLT, FRATIOLOW, FRATIOHGH;
    Table2<float> H;       // (12, classcount): monthly interception capacity
    Table2<float> FPETMO;  // (12, classcount)
    Table<Name10> NCLASS;  // land-cover class names
    Table<float> POT, POTFS;  // values the reader derives from AK and AKFS

    // Group areaoptsa, per land class.
    Table<float> FMDLT, FMLOW, FMHGH;
    Table<float> BASDLT, BASLOW, BASHGH;
    Table<float> SUBDLT, SUBLOW, SUBHGH;

    // Group areamelta, per land class.
    Table<float> BASE, FM, FMN, WHCL, TIPM, UADJ, RHO;

    // Group evap.
    Table2<float> EVAP;  // (classcount, 12): monthly evapotranspiration
    Table<float> SUBLIM_FACTOR, SUBLIM_RATE, FLINT;
    Table<float> DIFF, HU, PRES;  // 12 each: monthly working tables of the reader
    Table<float> FFCAP, FCAP, SPORE, ALB;

    // Group area4: river-class limits.
    Table<float> R2NLOW;
    Table<float> FLZDLT, FLZLOW, FLZHGH, PWRDLT, PWRLOW, PWRHGH;
    Table<float> R2NDLT, R2NHGH, THETADLT, THETALOW, THETAHGH;
    Table<float> KCONDDLT, KCONDLOW, KCONDHGH, RLAKEDLT, RLAKELOW, RLAKEHGH;

    // Group area4 -2: river-class parameters (copied to the basin's cells).
    Table<float> FLZ_O, PWR_O, R1N_O, R2N_O, MNDR_O, AA2_O, AA3_O, AA4_O, THETA_O, WIDEP_O, KCOND_O, POOL_O,
        RLAKE_O;

    // Group areamelta, depletion curves: (2, classcount).
    Table2<float> SDCD, SDCSCA;

    // Latitude tables, per cell.
    Table<float> SINLAT, COSLAT, TANLAT;

    // ---- Per-cell tables (watershed reader) -------------------------------------
    Table2<std::int16_t> S;  // (gridrows, gridcols): grid number of a raster cell
    Table<std::int32_t> XXX, YYY;  // column and row of a grid number
    Table<float> DA, BNKFLL, SLOPE, ELEV, RL;
    Table<std::int32_t> IBN;  // river class of the cell
    Table<float> SL1;
    Table<std::int32_t> ICHNL, NEXT, IREACH;
    Table<float> FRAC;
    Table2<float> ACLASS;  // (gridcount, classcount): land-cover fractions
    Table<float> FLZ, PWR, R1N, R2N, MNDR, AA2, AA3, AA4, WIDEP, THETA, KCOND, POOL, RLAKE;
    Table<float> GRID_AREA;
    Table2<float> FETCH;  // (gridcount, 8): fetch length per direction
    Table<std::int32_t> STORE_ERROR_FLAG;
};

// The process's model state: constant at the program's start (no table
// holds memory then; the comments' table stands in place), so it is there
// before any object that another file makes at static start runs a worker.
inline constinit AREA_VELDARIN av;

// Back to the state of process start.
inline void reset_model_state() { av = AREA_VELDARIN{}; }

// Entry i of a file-name table (FLN, FILENAME); a blank path, which names no
// file, when the table or the entry does not exist.
inline const Path256& path_entry(const Table<Path256>& t, std::int64_t i) {
    static const Path256 kNoPath;
    return (t.exists() && i >= 1 && i <= t.extent()) ? t(i) : kNoPath;
}

// A per-cell table and the river-class table whose values the basin's cells
// take.
struct RiverCellCopy {
    Table<float> AREA_VELDARIN::*cells;
    Table<float> AREA_VELDARIN::*river;
};

// Every cell n from 1 to numgridsinbasin takes, in each per-cell table, the
// value of its river class IBN(n).  The caller has checked that the cells
// and their river classes lie within the tables.
void copy_river_values_to_cells(std::span<const RiverCellCopy> copies);

// Creates the parameter tables in their groups (each group passed over when
// its first table exists), from classcount and nrvr; a failure ends the run
// with the group's message.
void create_parameter_tables();
// The per-cell latitude tables, from gridcount; created at the end of reading
// the parameter file.
void create_latitude_tables();
