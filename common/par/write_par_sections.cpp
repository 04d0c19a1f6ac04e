/*
 * Lays out, as constant tables, every line the parameter file writer emits, in file order. Each
 * WriteRow gives a line's keyword field exactly as written, its value field, where the value comes
 * from, whether it is one value or one per class or river, its trailer, the sublimation mode it
 * belongs to and any conversion on the way out. kWriteSections pairs each table with its header
 * and end line, and gives the evaporation section a hook that runs before its lines. The engine's
 * row_written, converts, row_values and write_row read these rows. Nothing here holds state or
 * writes a file. A row that gives only its text takes WriteRow's defaults, so it becomes a comment
 * line.
 */
#include "par/write_par_sections.h"

#include "par/par_values.h"

namespace par {

namespace {

using namespace rows;
// Short local names keep each row on one line. The number after the letter reads as the width of
// the value field. For example, ":iopt,           " is 17 characters, and 7 more gives the 24
// columns the kGlobal note states. ":numa,  " is 8 characters, and 7 more gives 15, so the trailer
// starts in column 16, as kSwitches says. I7 is used for each integer scalar of the global and
// switch sections.
constexpr Field I7 = Field::I7;
// I12 is used by the two class-count lines (nrvr, classcount) and by the per-class integers idump
// and nsdc.
constexpr Field I12 = Field::I12;
// F10_3 is used by every real scalar of kGlobal except the two lapse rates, including the five
// chnl elements.
constexpr Field F10_3 = Field::F10_3;
// F10_6 is used only by rlapse and tlapse.
constexpr Field F10_6 = Field::F10_6;
// F12_1 is used only by the monthly evapotranspiration table.
constexpr Field F12_1 = Field::F12_1;
// F12_3 is used by the snow and interception values and by the ak and akfs limit lines.
constexpr Field F12_3 = Field::F12_3;
// G12_3 is used by every per-class and per-river value of the routing and hydrological sections
// and by most limit lines.
constexpr Field G12_3 = Field::G12_3;
// A10 is the text field of the class-name and river-class-name lines only.
constexpr Field A10 = Field::A10;
// Factor rows are written only when sublimation_mode is 1, and Rate rows under any other mode.
// kSnow therefore writes exactly one of sublim_factor and sublim_rate. In WriteRow, `when` comes
// before `conversion`, so a row that needs a conversion must also spell out its When. That is why
// Always appears in the fratio, interception and sublimation limit rows.
constexpr When Factor = When::FactorMode;
// Marks the sublim_rate line, the only Rate row.
constexpr When Rate = When::RateMode;
// Written explicitly only where a Conversion follows it in the row.
constexpr When Always = When::Always;
// PerDay multiplies by 24.0 unless sublimation_mode is 1. For example, a SUBLIM_RATE of 0.05 per
// hour goes into the file as 1.2, while the model state keeps 0.05. In kSnowLimits, sublow and
// subhgh carry it under Always, so in factor mode they pass unchanged and in rate mode they scale
// with the rate.
constexpr Conversion PerDay = Conversion::PerDay;

// :GlobalParameters: keyword field and value fill columns 1 to 24, the
// trailer starts in column 25.
const WriteRow kGlobal[] = {
    {":iopt,           ", I7, &A::iopt, One, ",# debug level"},
    {":itype,          ", I7, &A::itype, One, ",# channel type - floodplain/no"},
    {":itrace,         ", I7, &A::itrace, One, ",# Tracer choice"},
    {":a1,          ", F10_3, &A::a1, One, ",# ice cover weighting factor"},
    {":a2,          ", F10_3, &A::a2, One, ",# Correction for instream lake <0=no >0=yes"},
    {":a3,          ", F10_3, &A::a3, One, ",# error penalty coefficient"},
    {":a4,          ", F10_3, &A::a4, One, ",# error penalty threshold"},
    {":a5,          ", F10_3, &A::a5, One, ",# API coefficien"},
    {":a6,          ", F10_3, &A::a6, One, ",# Minimum routing time step in seconds"},
    {":a7,          ", F10_3, &A::a7, One, ",# weighting - old vs. new sca value"},
    {":a8,          ", F10_3, &A::a8, One, ",# min temperature time offset"},
    {":a9,          ", F10_3, &A::a9, One, ",# max heat deficit /swe ratio"},
    {":a10,         ", F10_3, &A::a10, One, ",# exponent on uz discharce function"},
    {":a11,         ", F10_3, &A::a11, One, ",# bare ground equiv. veg height for ev"},
    {":a12,         ", F10_3, &A::a12, One, ",# min precip rate for smearing"},
    {":fmadjust,    ", F10_3, &A::fmadjust, One, ",# snowmelt ripening rate"},
    {":fmalow,      ", F10_3, &A::fmalow, One, ",# min melt factor multiplier"},
    {":fmahigh,     ", F10_3, &A::fmahigh, One, ",# max melt factor multiplier"},
    {":gladjust,    ", F10_3, &A::gladjust, One, ",# glacier melt factor multiplier"},
    {":rlapse,      ", F10_6, &A::rlapse, One, ",# precip lapse rate mm/m"},
    {":tlapse,      ", F10_6, &A::tlapse, One, ",# temperature lapse rate dC/m"},
    {":elvref,      ", F10_3, &A::elvref, One, ",# reference elevation"},
    {":rainsnowtemp,", F10_3, &A::rainsnowtemp, One, ",# rain/snow temperature"},
    {":radiusinflce,", F10_3, &A::radiusinflce, One, ",# radius of influence km"},
    {":smoothdist,  ", F10_3, &A::smoothdist, One, ",# smoothing diatance km"},
    {":flgevp2  ,   ", F10_3, &A::flgevp2, One, ",# 1=pan;2=Hargreaves;3=Priestley-Taylor"},
    {":albe  ,      ", F10_3, &A::albe, One, ",# albedo????"},
    {":tempa2,      ", F10_3, &A::tempa2, One, ",# "},
    {":tempa3,      ", F10_3, &A::tempa3, One, ",# "},
    {":tton  ,      ", F10_3, &A::tton, One, ",# "},
    {":lat   ,      ", F10_3, &A::lat, One, ",# latitude"},
    {":chnl(1),     ", F10_3, Target(&A::CHNL, 1), One, ",# manning`s n multiplier"},
    {":chnl(2),     ", F10_3, Target(&A::CHNL, 2), One, ",# manning`s n multiplier"},
    {":chnl(3),     ", F10_3, Target(&A::CHNL, 3), One, ",# manning`s n multiplier"},
    {":chnl(4),     ", F10_3, Target(&A::CHNL, 4), One, ",# manning`s n multiplier"},
    {":chnl(5),     ", F10_3, Target(&A::CHNL, 5), One, ",# manning`s n multiplier"},
};

// :OptimizationSwitches: the trailer starts in column 16.
const WriteRow kSwitches[] = {
    {":numa,  ", I7, &A::numa, One, ",# PS optimization 1=yes 0=no"},
    {":nper,  ", I7, &A::nper, One, ",# opt 1=delta 0=absolute"},
    {":kc,    ", I7, &A::kc, One, ",# no of times delta halved"},
    {":maxn,  ", I7, &A::maxn, One, ",# max no of trials"},
    {":ddsflg,", I7, &A::ddsflg, One, ",# 0=single run  1=DDS "},
    {":errflg,", I7, &A::errflg, One, ",# 1=wMSE 2=SSE 3=wSSE 4=VOL "},
};

// The class counts are the watershed file's, whatever the parameter file said.
const WriteRow kRouting[] = {
    {":RiverClasses,", I12, &A::nrvr},
    {":RiverClassName,  ", A10, &A::RIVTYPE, Riv},
    {":flz,             ", G12_3, &A::FLZ_O, Riv, "# lower zone oefficient"},
    {":pwr,             ", G12_3, &A::PWR_O, Riv, "# lower zone exponent"},
    {":r1n,             ", G12_3, &A::R1N_O, Riv, "# overbank Manning`s n"},
    {":r2n,             ", G12_3, &A::R2N_O, Riv, "# channel Manning`s n"},
    {":mndr,            ", G12_3, &A::MNDR_O, Riv, "# meander channel length multiplier"},
    {":aa2,             ", G12_3, &A::AA2_O, Riv, "# channel area intercept = min channel xsect area"},
    {":aa3,             ", G12_3, &A::AA3_O, Riv, "# channel area coefficient"},
    {":aa4,             ", G12_3, &A::AA4_O, Riv, "# channel area exponent"},
    {":theta,           ", G12_3, &A::THETA_O, Riv, "# wetland or bank porosity"},
    {":widep,           ", G12_3, &A::WIDEP_O, Riv, "# channel width to depth ratio"},
    {":kcond,           ", G12_3, &A::KCOND_O, Riv, "# wetland/bank lateral conductivity"},
    {":pool,            ", G12_3, &A::POOL_O, Riv, "# average area of zero flow pools"},
    {":rlake,           ", G12_3, &A::RLAKE_O, Riv, "# in channel lake retardation coefficient"},
};

// One row shared by kHydrological, kHydrologicalLimits and kSnowLimits, so all three label their
// columns identically. It writes one A10 name per class from NCLASS, and its keyword field is 18
// characters, the same width as the per-class value lines beside it.
constexpr WriteRow kClassNames{":ClassName       ,", A10, &A::NCLASS, Cls, "# class name"};
// The same row kRouting writes as its second line, reused as the first line of kRoutingLimits so
// the per-river limits sit under the same names. It has no trailer.
constexpr WriteRow kRiverClassNames{":RiverClassName,  ", A10, &A::RIVTYPE, Riv};

// Opens with the scalar classcount line and the class names. Each later line has one G12_3 value
// per class. The fratio row uses OneForFile26: with file index 26 it writes 1.0 for every class,
// while kInterception multiplies each capacity by FRATIO. For example, H 2.0 and FRATIO 1.5 write
// IntCap 3.0 and fratio 1.0. The model state keeps 2.0 and 1.5.
const WriteRow kHydrological[] = {
    {":LandCoverClasses,", I12, &A::classcount},
    kClassNames,
    {":ds,              ", G12_3, &A::DS, Cls, "# depression storage bare ground mm"},
    {":dsfs,            ", G12_3, &A::DSFS, Cls, "# depression storage snow covered area mm"},
    {":rec,             ", G12_3, &A::REC, Cls, "# interflow coefficient"},
    {":ak,              ", G12_3, &A::AK, Cls, "# infiltration coefficient bare ground"},
    {":akfs,            ", G12_3, &A::AKFS, Cls, "# infiltration coefficient snow covered ground"},
    {":retn,            ", G12_3, &A::RETN, Cls, "# upper zone retention mm"},
    {":ak2,             ", G12_3, &A::AK2, Cls, "# recharge coefficient bare ground"},
    {":ak2fs,           ", G12_3, &A::AK2FS, Cls, "# recharge coefficient snow covered ground"},
    {":r3,              ", G12_3, &A::R3, Cls, "# overland flow roughness coefficient bare ground"},
    {":r3fs,            ", G12_3, &A::R3FS, Cls, "# overland flow roughness coefficient snow covered grnd"},
    {":r4,              ", G12_3, &A::R4, Cls, "# overland flow roughness coefficient impervious area"},
    {":fpet,            ", G12_3, &A::FPET, Cls, "# interception evaporation factor * pet"},
    {":ftall,           ", G12_3, &A::FTALL, Cls, "# reduction in PET for tall vegetation"},
    {":flint,           ", G12_3, &A::FLINT, Cls, "# interception flag  1=on  <1=off"},
    {":fcap,            ", G12_3, &A::FCAP, Cls, "# not used - replaced by retn (retention)"},
    {":ffcap,           ", G12_3, &A::FFCAP, Cls, "# wilting point - mm of water in uzs"},
    {":spore,           ", G12_3, &A::SPORE, Cls, "# soil porosity"},
    // With file index 26 the multiplier is carried by the interception table.
    {":fratio,          ", G12_3, &A::FRATIO, Cls, "# int. capacity multiplier", Always, Conversion::OneForFile26},
};

// :SnowParameters: fixed-point values.  The sublimation parameter is the
// factor or the rate, never both; the rate is held per hour and written per
// day.
const WriteRow kSnow[] = {
    {":fm,              ", F12_3, &A::FM, Cls, "# melt factor mm/dC/hour"},
    {":base,            ", F12_3, &A::BASE, Cls, "# base temperature dC"},
    {":fmn,             ", F12_3, &A::FMN, Cls, "# -ve melt factor"},
    {":uadj,            ", F12_3, &A::UADJ, Cls, "# not used"},
    {":tipm,            ", F12_3, &A::TIPM, Cls, "# coefficient for ati"},
    {":rho,             ", F12_3, &A::RHO, Cls, "# snow density"},
    {":whcl,            ", F12_3, &A::WHCL, Cls, "# fraction of swe as water in ripe snow"},
    {":alb,             ", F12_3, &A::ALB, Cls, "# albedo"},
    {":sublim_factor,   ", F12_3, &A::SUBLIM_FACTOR, Cls, "# sublimation factor ratio", Factor},
    {":sublim_rate,     ", F12_3, &A::SUBLIM_RATE, Cls, "# sublimation rate mm/day", Rate, PerDay},
    {":idump,           ", I12, &A::IDUMP, Cls, "# receiving class for snow redistribution"},
    {":snocap,          ", F12_3, &A::SNOCAP, Cls, "# max swe before redistribution"},
    {":nsdc,            ", I12, &A::NSDC, Cls, "# no of points on scd curve - only 1 allowed"},
    {":sdcsca,          ", F12_3, Target::row(&A::SDCSCA, 2), Cls, "# snow covered area - ratio=1.0"},
    {":sdcd,            ", F12_3, Target::row(&A::SDCD, 2), Cls, "# swe for 100% snow covered area"},
};

// H(month, class); with file index 26 each capacity times the class's FRATIO.
constexpr Conversion Cap26 = Conversion::TimesFratio26;
// Line m takes month row m of H(month, class), while kEvap takes month column m of EVAP(class,
// month). Either way a line holds one value per class for that month. Every row carries Cap26, so
// only file index 26 changes the written values.
const WriteRow kInterception[] = {
    {":IntCap_Jan,      ", F12_3, Target::row(&A::H, 1), Cls, "# interception capacity jan mm", Always, Cap26},
    {":IntCap_Feb,      ", F12_3, Target::row(&A::H, 2), Cls, "# interception capacity feb mm", Always, Cap26},
    {":IntCap_Mar,      ", F12_3, Target::row(&A::H, 3), Cls, "# interception capacity mar mm", Always, Cap26},
    {":IntCap_Apr,      ", F12_3, Target::row(&A::H, 4), Cls, "# interception capacity apr mm", Always, Cap26},
    {":IntCap_May,      ", F12_3, Target::row(&A::H, 5), Cls, "# interception capacity may mm", Always, Cap26},
    {":IntCap_Jun,      ", F12_3, Target::row(&A::H, 6), Cls, "# interception capacity jun mm", Always, Cap26},
    {":IntCap_Jul,      ", F12_3, Target::row(&A::H, 7), Cls, "# interception capacity jul mm", Always, Cap26},
    {":IntCap_Aug,      ", F12_3, Target::row(&A::H, 8), Cls, "# interception capacity aug mm", Always, Cap26},
    {":IntCap_Sep,      ", F12_3, Target::row(&A::H, 9), Cls, "# interception capacity sep mm", Always, Cap26},
    {":IntCap_Oct,      ", F12_3, Target::row(&A::H, 10), Cls, "# interception capacity oct mm", Always, Cap26},
    {":IntCap_Nov,      ", F12_3, Target::row(&A::H, 11), Cls, "# interception capacity nov mm", Always, Cap26},
    {":IntCap_Dec,      ", F12_3, Target::row(&A::H, 12), Cls, "# interception capacity dec mm", Always, Cap26},
};

// EVAP(class, month), cleared before the section is written.
const WriteRow kEvap[] = {
    {":Montly_ET_Jan,   ", F12_1, Target::column(&A::EVAP, 1), Cls, "# monthly evapotranspiration jan mm"},
    {":Montly_ET_Feb,   ", F12_1, Target::column(&A::EVAP, 2), Cls, "# monthly evapotranspiration feb mm"},
    {":Montly_ET_Mar,   ", F12_1, Target::column(&A::EVAP, 3), Cls, "# monthly evapotranspiration mar mm"},
    {":Montly_ET_Apr,   ", F12_1, Target::column(&A::EVAP, 4), Cls, "# monthly evapotranspiration apr mm"},
    {":Montly_ET_May,   ", F12_1, Target::column(&A::EVAP, 5), Cls, "# monthly evapotranspiration may mm"},
    {":Montly_ET_Jun,   ", F12_1, Target::column(&A::EVAP, 6), Cls, "# monthly evapotranspiration jun mm"},
    {":Montly_ET_Jul,   ", F12_1, Target::column(&A::EVAP, 7), Cls, "# monthly evapotranspiration jul mm"},
    {":Montly_ET_Aug,   ", F12_1, Target::column(&A::EVAP, 8), Cls, "# monthly evapotranspiration aug mm"},
    {":Montly_ET_Sep,   ", F12_1, Target::column(&A::EVAP, 9), Cls, "# monthly evapotranspiration sep mm"},
    {":Montly_ET_Oct,   ", F12_1, Target::column(&A::EVAP, 10), Cls, "# monthly evapotranspiration oct mm"},
    {":Montly_ET_Nov,   ", F12_1, Target::column(&A::EVAP, 11), Cls, "# monthly evapotranspiration nov mm"},
    {":Montly_ET_Dec,   ", F12_1, Target::column(&A::EVAP, 12), Cls, "# monthly evapotranspiration dec mm"},
};

// Limit lines carry no trailer; scalar limit lines no comma either.
const WriteRow kGlobalLimits[] = {
    {"# precip lapse rate"},
    step_row(":rlapsedlt,       ", G12_3, &A::rlapsedlt),
    {":rlapselow,       ", G12_3, &A::rlapselow},
    {":rlapsehgh,       ", G12_3, &A::rlapsehgh},
    {"# temperature lapse rate"},
    step_row(":tlapsedlt,       ", G12_3, &A::tlapsedlt),
    {":tlapselow,       ", G12_3, &A::tlapselow},
    {":tlapsehgh,       ", G12_3, &A::tlapsehgh},
    {"# radius of influence"},
    step_row(":radinfldlt,      ", G12_3, &A::radinfldlt),
    {":radinfllow,      ", G12_3, &A::radinfllow},
    {":radinflhgh,      ", G12_3, &A::radinflhgh},
    {"# smoothing distance"},
    step_row(":smoothdisdlt,    ", G12_3, &A::smoothdisdlt),
    {":smoothdislow,    ", G12_3, &A::smoothdislow},
    {":smoothdishgh,    ", G12_3, &A::smoothdishgh},
};

// Limits for the single global a5 value, as a step, low and high line, with no comment line ahead
// of them. The keyword fields are 20 characters, wider than the 18 used by kGlobalLimits, and they
// are written exactly as given.
const WriteRow kApiLimits[] = {
    step_row(":a5dlt,             ", G12_3, &A::a5dlt),
    {":a5low,             ", G12_3, &A::a5low},
    {":a5hgh,             ", G12_3, &A::a5hgh},
};

// Per-river limits for six of the routing parameters: flz, pwr, r2n, theta, kcond and rlake. Each
// parameter is a comment line, a step line, then low and high. A step value above 0 marks that
// river class's parameter as calibrated, so its step line must not come out as 0.
const WriteRow kRoutingLimits[] = {
    kRiverClassNames,
    {"# lower zone oefficient"},
    step_row(":flzdlt,          ", G12_3, &A::FLZDLT, Riv),
    {":flzlow,          ", G12_3, &A::FLZLOW, Riv},
    {":flzhgh,          ", G12_3, &A::FLZHGH, Riv},
    {"# lower zone exponent"},
    step_row(":pwrdlt,          ", G12_3, &A::PWRDLT, Riv),
    {":pwrlow,          ", G12_3, &A::PWRLOW, Riv},
    {":pwrhgh,          ", G12_3, &A::PWRHGH, Riv},
    {"# channel Manning`s n"},
    step_row(":r2ndlt,          ", G12_3, &A::R2NDLT, Riv),
    {":r2nlow,          ", G12_3, &A::R2NLOW, Riv},
    {":r2nhgh,          ", G12_3, &A::R2NHGH, Riv},
    {"# wetland or bank porosity"},
    step_row(":thetadlt,        ", G12_3, &A::THETADLT, Riv),
    {":thetalow,        ", G12_3, &A::THETALOW, Riv},
    {":thetahgh,        ", G12_3, &A::THETAHGH, Riv},
    {"# wetland/bank lateral conductivity"},
    step_row(":kconddlt,        ", G12_3, &A::KCONDDLT, Riv),
    {":kcondlow,        ", G12_3, &A::KCONDLOW, Riv},
    {":kcondhgh,        ", G12_3, &A::KCONDHGH, Riv},
    {"# in channel lake retardation coefficient"},
    step_row(":rlakedlt,        ", G12_3, &A::RLAKEDLT, Riv),
    {":rlakelow,        ", G12_3, &A::RLAKELOW, Riv},
    {":rlakehgh,        ", G12_3, &A::RLAKEHGH, Riv},
};

// The ak and akfs limits are fixed-point; the ak2fs and fratio keyword
// fields are wider than the others.
const WriteRow kHydrologicalLimits[] = {
    {"# interflow coefficient"},
    kClassNames,
    step_row(":recdlt,          ", G12_3, &A::RECDLT, Cls),
    {":reclow,          ", G12_3, &A::RECLOW, Cls},
    {":rechgh,          ", G12_3, &A::RECHGH, Cls},
    {"# infiltration coefficient bare ground"},
    step_row(":akdlt,           ", F12_3, &A::AKDLT, Cls),
    {":aklow,           ", F12_3, &A::AKLOW, Cls},
    {":akhgh,           ", F12_3, &A::AKHGH, Cls},
    {"# infiltration coefficient snow covered ground"},
    step_row(":akfsdlt,         ", F12_3, &A::AKFSDLT, Cls),
    {":akfslow,         ", F12_3, &A::AKFSLOW, Cls},
    {":akfshgh,         ", F12_3, &A::AKFSHGH, Cls},
    {"# upper zone retention mm"},
    step_row(":retndlt,         ", G12_3, &A::RETNDLT, Cls),
    {":retnlow,         ", G12_3, &A::RETNLOW, Cls},
    {":retnhgh,         ", G12_3, &A::RETNHGH, Cls},
    {"# recharge coefficient bare ground"},
    step_row(":ak2dlt,          ", G12_3, &A::AK2DLT, Cls),
    {":ak2low,          ", G12_3, &A::AK2LOW, Cls},
    {":ak2hgh,          ", G12_3, &A::AK2HGH, Cls},
    {"# recharge coefficient snow covered ground"},
    step_row(":ak2fsdlt,          ", G12_3, &A::AK2FSDLT, Cls),
    {":ak2fslow,          ", G12_3, &A::AK2FSLOW, Cls},
    {":ak2fshgh,          ", G12_3, &A::AK2FSHGH, Cls},
    {"# overland flow roughness coeff bare ground"},
    step_row(":r3dlt,           ", G12_3, &A::R3DLT, Cls),
    {":r3low,           ", G12_3, &A::R3LOW, Cls},
    {":r3hgh,           ", G12_3, &A::R3HGH, Cls},
    {"# interception evaporation factor * pet"},
    step_row(":fpetdlt,         ", G12_3, &A::FPETDLT, Cls),
    {":fpetlow,         ", G12_3, &A::FPETLOW, Cls},
    {":fpethgh,         ", G12_3, &A::FPETHGH, Cls},
    {"# reduction in PET for tall vegetation"},
    step_row(":ftalldlt,        ", G12_3, &A::FTALLDLT, Cls),
    {":ftalllow,        ", G12_3, &A::FTALLLOW, Cls},
    {":ftallhgh,        ", G12_3, &A::FTALLHGH, Cls},
    {"# multiplier for interception capacity"},
    step_row(":fratiodlt,        ", G12_3, &A::FRATIODLT, Cls),
    {":fratiolow,        ", G12_3, &A::FRATIOLOW, Cls},
    {":fratiohgh,        ", G12_3, &A::FRATIOHGH, Cls},
};

// Scalar limits for the four global snow multipliers of kGlobal: fmadjust, fmalow, fmahigh and
// gladjust. Each is a comment line, a step line, then low and high, with 20-character keyword
// fields and no trailer.
const WriteRow kGlobalSnowLimits[] = {
    {"# snowmelt ripening rate"},
    step_row(":fmadjustdlt,       ", G12_3, &A::fmadjustdlt),
    {":fmadjustlow,       ", G12_3, &A::fmadjustlow},
    {":fmadjusthgh,       ", G12_3, &A::fmadjusthgh},
    {"# min melt factor multiplier"},
    step_row(":fmalowdlt,         ", G12_3, &A::fmalowdlt),
    {":fmalowlow,         ", G12_3, &A::fmalowlow},
    {":fmalowhgh,         ", G12_3, &A::fmalowhgh},
    {"# max melt factor multiplier"},
    step_row(":fmahighdlt,        ", G12_3, &A::fmahighdlt),
    {":fmahighlow,        ", G12_3, &A::fmahighlow},
    {":fmahighhgh,        ", G12_3, &A::fmahighhgh},
    {"# glacier melt factor multiplier"},
    step_row(":gladjustdlt,       ", G12_3, &A::gladjustdlt),
    {":gladjustlow,       ", G12_3, &A::gladjustlow},
    {":gladjusthgh,       ", G12_3, &A::gladjusthgh},
};

// The sublimation limits follow the parameter's unit; its step is a plain
// step in either.
const WriteRow kSnowLimits[] = {
    kClassNames,
    {"# melt factor mm/dC/hour"},
    step_row(":fmdlt,           ", G12_3, &A::FMDLT, Cls),
    {":fmlow,           ", G12_3, &A::FMLOW, Cls},
    {":fmhgh,           ", G12_3, &A::FMHGH, Cls},
    {"# base temperature dC"},
    step_row(":basedlt,         ", G12_3, &A::BASDLT, Cls),
    {":baselow,         ", G12_3, &A::BASLOW, Cls},
    {":basehgh,         ", G12_3, &A::BASHGH, Cls},
    {"# sublimation factor OR ratio"},
    step_row(":subdlt,          ", G12_3, &A::SUBDLT, Cls),
    {":sublow,          ", G12_3, &A::SUBLOW, Cls, "", Always, PerDay},
    {":subhgh,          ", G12_3, &A::SUBHGH, Cls, "", Always, PerDay},
};

}  // namespace

// In writing order.  Two headers end in a blank.
const WriteSection kWriteSections[kWriteSectionCount] = {
    {":GlobalParameters", ":EndGlobalParameters", kGlobal},
    {":OptimizationSwitches", ":EndOptimizationSwitches", kSwitches},
    {":RoutingParameters", ":EndRoutingParameters", kRouting},
    {":HydrologicalParameters", ":EndHydrologicalParameters", kHydrological},
    {":SnowParameters", ":EndSnowParameters", kSnow},
    {":InterceptionCapacityTable ", ":EndInterceptionCapacityTable", kInterception},
    {":MonthlyEvapotranspirationTable ", ":EndMonthlyEvapotranspirationTable", kEvap, clear_evaporation_table},
    {":GlobalParLimits", ":EndGlobalParLimits", kGlobalLimits},
    {":APILimits", ":EndAPILimits", kApiLimits},
    {":RoutingParLimits", ":EndRoutingParLimits", kRoutingLimits},
    {":HydrologicalParLimits", ":EndHydrologicalParLimits", kHydrologicalLimits},
    {":GlobalSnowParLimits", ":EndGlobalSnowParLimits", kGlobalSnowLimits},
    {":SnowParLimits", ":EndSnowParLimits", kSnowLimits},
};

}  // namespace par
