/*
 * Holds the keyword tables of the thirteen sections of the parameter file and kSections, which
 * pairs each table with its section's header and end literals, their compared widths, its error
 * line and its stop number. The reader finds each section's bounds by these literals, then tests
 * every line between them against that section's rows in table order. The first row whose literal
 * equals the line's first `compared` columns, blank-padded, takes the line, and a line that no row
 * takes is passed over without a message. For example, ":ak2fs 0.1" passes ":ak," and ":ak2," and
 * is taken by ":ak2fs".
 */
#include "par/par_sections.h"

namespace par {

namespace {

using namespace rows;
// Plain and Status are local short names used beside rows::One, Cls and Riv in the rows below. A
// Plain row that fails to read ends the run at once with the read's own error. A Status row only
// sets the failed flag, and the run stops at the section's test, after every line of the section
// has been read. Plain is used only by kGlobal (except its ":iopt" row) and by the ":RiverClasses"
// row.
constexpr ReadKind Plain = ReadKind::Plain;
// Each Status failure is reported with its line number and keyword token as it happens. The
// section test then prints the section's error_text and stops with its stop_number, for example
// 610 for :OptimizationSwitches.
constexpr ReadKind Status = ReadKind::Status;

// :GlobalParameters.  ":a1," to ":a9," carry their comma so that ":a1" never
// takes a ":a10" line.
const KeywordRow kGlobal[] = {
    {":iopt", 5, &A::iopt, One, Status},
    {":itype", 6, &A::itype, One, Plain},
    {":itrace", 7, &A::itrace, One, Plain},
    {":a1,", 4, &A::a1, One, Plain},
    {":a2,", 4, &A::a2, One, Plain},
    {":a3,", 4, &A::a3, One, Plain},
    {":a4,", 4, &A::a4, One, Plain},
    {":a5,", 4, &A::a5, One, Plain},
    {":a6,", 4, &A::a6, One, Plain},
    {":a7,", 4, &A::a7, One, Plain},
    {":a8,", 4, &A::a8, One, Plain},
    {":a9,", 4, &A::a9, One, Plain},
    {":a10", 4, &A::a10, One, Plain},
    {":a11", 4, &A::a11, One, Plain},
    {":a12", 4, &A::a12, One, Plain},
    {":fmadjust", 9, &A::fmadjust, One, Plain},
    {":fmalow", 7, &A::fmalow, One, Plain},
    {":fmahigh", 8, &A::fmahigh, One, Plain},
    {":gladjust", 9, &A::gladjust, One, Plain},
    {":rlapse", 7, &A::rlapse, One, Plain},
    {":tlapse", 7, &A::tlapse, One, Plain},
    {":elvref", 7, &A::elvref, One, Plain},
    {":rainsnowtemp", 13, &A::rainsnowtemp, One, Plain},
    {":radiusinflce", 13, &A::radiusinflce, One, Plain},
    {":smoothdist", 11, &A::smoothdist, One, Plain},
    {":flgevp2", 8, &A::flgevp2, One, Plain},
    {":albe", 5, &A::albe, One, Plain},
    {":tempa2", 7, &A::tempa2, One, Plain},
    {":tempa3", 7, &A::tempa3, One, Plain},
    {":tton", 5, &A::tton, One, Plain},
    {":lat", 4, &A::lat, One, Plain},
    {":chnl(1)", 8, Target(&A::CHNL, 1), One, Plain},
    {":chnl(2)", 8, Target(&A::CHNL, 2), One, Plain},
    {":chnl(3)", 8, Target(&A::CHNL, 3), One, Plain},
    {":chnl(4)", 8, Target(&A::CHNL, 4), One, Plain},
    {":chnl(5)", 8, Target(&A::CHNL, 5), One, Plain},
};

// :RoutingParameters: one value per river class.
const KeywordRow kRouting[] = {
    {":RiverClasses", 13, &A::nbsn, One, Plain, After::RiverClassCheck},
    {":RiverClassName", 15, &A::RIVTYPE, Riv, Status},
    {":flz", 4, &A::FLZ_O, Riv, Status},
    {":pwr", 4, &A::PWR_O, Riv, Status},
    {":r1n", 4, &A::R1N_O, Riv, Status},
    {":r2n", 4, &A::R2N_O, Riv, Status},
    {":mndr", 5, &A::MNDR_O, Riv, Status},
    {":aa2", 4, &A::AA2_O, Riv, Status},
    {":aa3", 4, &A::AA3_O, Riv, Status},
    {":aa4", 4, &A::AA4_O, Riv, Status},
    {":theta", 6, &A::THETA_O, Riv, Status},
    {":widep", 6, &A::WIDEP_O, Riv, Status},
    {":kcond", 6, &A::KCOND_O, Riv, Status},
    {":pool", 5, &A::POOL_O, Riv, Status},
    {":rlake", 6, &A::RLAKE_O, Riv, Status},
};

// :HydrologicalParameters: one value per land-cover class.  The commas of
// ":ds,", ":ak,", ":ak2," and ":r3," keep them apart from ":dsfs", ":akfs",
// ":ak2fs" and ":r3fs".
const KeywordRow kHydrological[] = {
    {":LandCoverClasses", 17, &A::classcount_in_parfile, One, Status, After::LandClassCheck},
    {":ClassName", 10, &A::NCLASS, Cls, Status},
    {":ds,", 4, &A::DS, Cls, Status},
    {":dsfs", 5, &A::DSFS, Cls, Status},
    {":rec", 4, &A::REC, Cls, Status},
    {":ak,", 4, &A::AK, Cls, Status},
    {":akfs", 5, &A::AKFS, Cls, Status},
    {":retn", 5, &A::RETN, Cls, Status},
    {":ak2,", 5, &A::AK2, Cls, Status},
    {":ak2fs", 6, &A::AK2FS, Cls, Status},
    {":r3,", 4, &A::R3, Cls, Status},
    {":r3fs", 5, &A::R3FS, Cls, Status},
    {":r4", 3, &A::R4, Cls, Status},
    {":fpet", 5, &A::FPET, Cls, Status},
    {":ftall", 6, &A::FTALL, Cls, Status},
    {":flint", 6, &A::FLINT, Cls, Status},
    {":fcap", 5, &A::FCAP, Cls, Status},
    {":ffcap", 6, &A::FFCAP, Cls, Status},
    {":spore", 6, &A::SPORE, Cls, Status},
    {":fratio", 7, &A::FRATIO, Cls, Status},
};

// :SnowParameters.  The depletion curves take their second point from the
// file.
const KeywordRow kSnow[] = {
    {":fm,", 4, &A::FM, Cls, Status},
    {":base", 5, &A::BASE, Cls, Status},
    {":fmn", 4, &A::FMN, Cls, Status},
    {":uadj", 5, &A::UADJ, Cls, Status},
    {":tipm", 5, &A::TIPM, Cls, Status},
    {":rho", 4, &A::RHO, Cls, Status},
    {":whcl", 5, &A::WHCL, Cls, Status},
    {":alb", 4, &A::ALB, Cls, Status},
    {":sublim_factor", 14, &A::SUBLIM_FACTOR, Cls, Status, After::SublimFactor},
    {":sublim_rate", 12, &A::SUBLIM_RATE, Cls, Status, After::SublimRate},
    {":idump", 6, &A::IDUMP, Cls, Status},
    {":snocap", 7, &A::SNOCAP, Cls, Status},
    {":nsdc", 5, &A::NSDC, Cls, Status},
    {":sdcsca", 7, Target::row(&A::SDCSCA, 2), Cls, Status},
    {":sdcd", 5, Target::row(&A::SDCD, 2), Cls, Status},
};

// :InterceptionCapacity: H(month, class).
const KeywordRow kInterception[] = {
    {":IntCap_Jan", 11, Target::row(&A::H, 1), Cls, Status},
    {":IntCap_Feb", 11, Target::row(&A::H, 2), Cls, Status},
    {":IntCap_Mar", 11, Target::row(&A::H, 3), Cls, Status},
    {":IntCap_Apr", 11, Target::row(&A::H, 4), Cls, Status},
    {":IntCap_May", 11, Target::row(&A::H, 5), Cls, Status},
    {":IntCap_Jun", 11, Target::row(&A::H, 6), Cls, Status},
    {":IntCap_Jul", 11, Target::row(&A::H, 7), Cls, Status},
    {":IntCap_Aug", 11, Target::row(&A::H, 8), Cls, Status},
    {":IntCap_Sep", 11, Target::row(&A::H, 9), Cls, Status},
    {":IntCap_Oct", 11, Target::row(&A::H, 10), Cls, Status},
    {":IntCap_Nov", 11, Target::row(&A::H, 11), Cls, Status},
    {":IntCap_Dec", 11, Target::row(&A::H, 12), Cls, Status},
};

// :MonthlyEvap: EVAP(class, month); "Montly" is how the writer spells it.
const KeywordRow kEvap[] = {
    {":Montly_ET_Jan", 14, Target::column(&A::EVAP, 1), Cls, Status},
    {":Montly_ET_Feb", 14, Target::column(&A::EVAP, 2), Cls, Status},
    {":Montly_ET_Mar", 14, Target::column(&A::EVAP, 3), Cls, Status},
    {":Montly_ET_Apr", 14, Target::column(&A::EVAP, 4), Cls, Status},
    {":Montly_ET_May", 14, Target::column(&A::EVAP, 5), Cls, Status},
    {":Montly_ET_Jun", 14, Target::column(&A::EVAP, 6), Cls, Status},
    {":Montly_ET_Jul", 14, Target::column(&A::EVAP, 7), Cls, Status},
    {":Montly_ET_Aug", 14, Target::column(&A::EVAP, 8), Cls, Status},
    {":Montly_ET_Sep", 14, Target::column(&A::EVAP, 9), Cls, Status},
    {":Montly_ET_Oct", 14, Target::column(&A::EVAP, 10), Cls, Status},
    {":Montly_ET_Nov", 14, Target::column(&A::EVAP, 11), Cls, Status},
    {":Montly_ET_Dec", 14, Target::column(&A::EVAP, 12), Cls, Status},
};

// Six scalar switches, each a Status read, tested at the section's end. Rows are tried top down at
// the widths shown, so ":kc", compared over 3 columns, takes any line of this section that starts
// ":kc", whatever follows. ddsflg is set to 0 before the file is read, so it stays 0 when no
// ":ddsflg" line is present.
const KeywordRow kSwitches[] = {
    {":numa", 5, &A::numa, One, Status},
    {":nper", 5, &A::nper, One, Status},
    {":kc", 3, &A::kc, One, Status},
    {":maxn", 5, &A::maxn, One, Status},
    {":ddsflg", 7, &A::ddsflg, One, Status},
    {":errflg", 7, &A::errflg, One, Status},
};

// Three scalar limits of a5. This section's kSections entry has no error line, and READ_PAR_PARSER
// only walks it without a test. A failed read here leaves the failed flag set, and it is reported
// by the test of :HydrologicalParLimits, which stops with that section's text and number 685.
const KeywordRow kApiLimits[] = {
    {":a5dlt", 6, &A::a5dlt, One, Status},
    {":a5low", 6, &A::a5low, One, Status},
    {":a5hgh", 6, &A::a5hgh, One, Status},
};

// :HydrologicalParLimits; ":ak2scdlt" and ":ak2schgh" are second names of
// ":ak2fsdlt" and ":ak2fshgh".
const KeywordRow kHydrologicalLimits[] = {
    {":akdlt", 6, &A::AKDLT, Cls, Status},
    {":aklow", 6, &A::AKLOW, Cls, Status},
    {":akhgh", 6, &A::AKHGH, Cls, Status},
    {":akfsdlt", 8, &A::AKFSDLT, Cls, Status},
    {":akfslow", 8, &A::AKFSLOW, Cls, Status},
    {":akfshgh", 8, &A::AKFSHGH, Cls, Status},
    {":recdlt", 7, &A::RECDLT, Cls, Status},
    {":reclow", 7, &A::RECLOW, Cls, Status},
    {":rechgh", 7, &A::RECHGH, Cls, Status},
    {":r3dlt", 6, &A::R3DLT, Cls, Status},
    {":r3low", 6, &A::R3LOW, Cls, Status},
    {":r3hgh", 6, &A::R3HGH, Cls, Status},
    {":fpetdlt", 8, &A::FPETDLT, Cls, Status},
    {":fpetlow", 8, &A::FPETLOW, Cls, Status},
    {":fpethgh", 8, &A::FPETHGH, Cls, Status},
    {":ftalldlt", 9, &A::FTALLDLT, Cls, Status},
    {":ftalllow", 9, &A::FTALLLOW, Cls, Status},
    {":ftallhgh", 9, &A::FTALLHGH, Cls, Status},
    {":fratiodlt", 10, &A::FRATIODLT, Cls, Status},
    {":fratiolow", 10, &A::FRATIOLOW, Cls, Status},
    {":fratiohgh", 10, &A::FRATIOHGH, Cls, Status},
    {":retndlt", 8, &A::RETNDLT, Cls, Status},
    {":retnlow", 8, &A::RETNLOW, Cls, Status},
    {":retnhgh", 8, &A::RETNHGH, Cls, Status},
    {":ak2dlt", 7, &A::AK2DLT, Cls, Status},
    {":ak2low", 7, &A::AK2LOW, Cls, Status},
    {":ak2hgh", 7, &A::AK2HGH, Cls, Status},
    {":ak2fsdlt", 9, &A::AK2FSDLT, Cls, Status},
    {":ak2fslow", 9, &A::AK2FSLOW, Cls, Status},
    {":ak2fshgh", 9, &A::AK2FSHGH, Cls, Status},
    {":ak2scdlt", 9, &A::AK2FSDLT, Cls, Status},
    {":ak2schgh", 9, &A::AK2FSHGH, Cls, Status},
};

// Scalar dlt, low and high limits of the four melt and glacier adjustments read in
// :GlobalParameters. Each literal is compared over its full length. Sections are read only within
// their own line ranges, so kGlobal's ":fmadjust" row, compared over 9 columns, takes a
// ":fmadjustdlt" line only if that line stands inside the :GlobalParameters range.
const KeywordRow kGlobalSnowLimits[] = {
    {":fmadjustdlt", 12, &A::fmadjustdlt, One, Status},
    {":fmadjustlow", 12, &A::fmadjustlow, One, Status},
    {":fmadjusthgh", 12, &A::fmadjusthgh, One, Status},
    {":fmalowdlt", 10, &A::fmalowdlt, One, Status},
    {":fmalowlow", 10, &A::fmalowlow, One, Status},
    {":fmalowhgh", 10, &A::fmalowhgh, One, Status},
    {":fmahighdlt", 11, &A::fmahighdlt, One, Status},
    {":fmahighlow", 11, &A::fmahighlow, One, Status},
    {":fmahighhgh", 11, &A::fmahighhgh, One, Status},
    {":gladjustdlt", 12, &A::gladjustdlt, One, Status},
    {":gladjustlow", 12, &A::gladjustlow, One, Status},
    {":gladjusthgh", 12, &A::gladjusthgh, One, Status},
};

// Per-class limits of the melt factor, the base temperature and sublimation. After this section is
// read, SUBLOW and SUBHGH (but not SUBDLT) are divided by 24 when kSnow's ":sublim_rate" row has
// set sublimation mode 2. For example, a low of 1.2 per day becomes 0.05 per hour. In mode 1, set
// by ":sublim_factor", they stay as read.
const KeywordRow kSnowLimits[] = {
    {":fmdlt", 6, &A::FMDLT, Cls, Status},
    {":fmlow", 6, &A::FMLOW, Cls, Status},
    {":fmhgh", 6, &A::FMHGH, Cls, Status},
    {":basedlt", 8, &A::BASDLT, Cls, Status},
    {":baselow", 8, &A::BASLOW, Cls, Status},
    {":basehgh", 8, &A::BASHGH, Cls, Status},
    {":subdlt", 7, &A::SUBDLT, Cls, Status},
    {":sublow", 7, &A::SUBLOW, Cls, Status},
    {":subhgh", 7, &A::SUBHGH, Cls, Status},
};

// Per-river-class limits, nrvr values to a line, for six of the routing parameters read in
// kRouting. nrvr is the watershed's count. If the file's ":RiverClasses" line gave a different
// count, the check after that row has already stopped the run.
const KeywordRow kRoutingLimits[] = {
    {":flzdlt", 7, &A::FLZDLT, Riv, Status},
    {":flzlow", 7, &A::FLZLOW, Riv, Status},
    {":flzhgh", 7, &A::FLZHGH, Riv, Status},
    {":pwrdlt", 7, &A::PWRDLT, Riv, Status},
    {":pwrlow", 7, &A::PWRLOW, Riv, Status},
    {":pwrhgh", 7, &A::PWRHGH, Riv, Status},
    {":r2ndlt", 7, &A::R2NDLT, Riv, Status},
    {":r2nlow", 7, &A::R2NLOW, Riv, Status},
    {":r2nhgh", 7, &A::R2NHGH, Riv, Status},
    {":thetadlt", 9, &A::THETADLT, Riv, Status},
    {":thetalow", 9, &A::THETALOW, Riv, Status},
    {":thetahgh", 9, &A::THETAHGH, Riv, Status},
    {":kconddlt", 9, &A::KCONDDLT, Riv, Status},
    {":kcondlow", 9, &A::KCONDLOW, Riv, Status},
    {":kcondhgh", 9, &A::KCONDHGH, Riv, Status},
    {":rlakedlt", 9, &A::RLAKEDLT, Riv, Status},
    {":rlakelow", 9, &A::RLAKELOW, Riv, Status},
    {":rlakehgh", 9, &A::RLAKEHGH, Riv, Status},
};

// Scalar limits of the lapse rates, the radius of influence and the smoothing distance. When this
// section's header is missing, none of it is read: the four dlt values are set to -1.0 and a
// warning is printed. When it is read, smoothdist is then checked against half of radiusinflce.
// With radiusinflce 10.0 and smoothdist 6.0, the test 6.0 > 5.0 gives a warning, and also a pause
// when ddsflg is 0.
const KeywordRow kGlobalLimits[] = {
    {":rlapsedlt", 10, &A::rlapsedlt, One, Status},
    {":rlapselow", 10, &A::rlapselow, One, Status},
    {":rlapsehgh", 10, &A::rlapsehgh, One, Status},
    {":tlapsedlt", 10, &A::tlapsedlt, One, Status},
    {":tlapselow", 10, &A::tlapselow, One, Status},
    {":tlapsehgh", 10, &A::tlapsehgh, One, Status},
    {":radinfldlt", 11, &A::radinfldlt, One, Status},
    {":radinfllow", 11, &A::radinfllow, One, Status},
    {":radinflhgh", 11, &A::radinflhgh, One, Status},
    {":smoothdisdlt", 13, &A::smoothdisdlt, One, Status},
    {":smoothdislow", 13, &A::smoothdislow, One, Status},
    {":smoothdishgh", 13, &A::smoothdishgh, One, Status},
};

}  // namespace

// In reading order.  The header literals are prefixes of the lines they find
// (":HydrologicalParam" finds ":HydrologicalParameters"); ":GlobalParameters"
// is compared over 19 columns so that ":GlobalParameters," is no header.
const Section kSections[kSectionCount] = {
    {":GlobalParameters", 19, ":EndGlobalParameters", 20, kGlobal, "error in :GlobalParameters", 322},
    {":RoutingParameters", 18, ":EndRoutingParameters", 21, kRouting, "error in :RoutingParameters", 356},
    {":HydrologicalParam", 18, ":EndHydrologicalParam", 21, kHydrological, "error in :HydrologicalParameters",
     401},
    {":SnowParameters", 15, ":EndSnowParameters", 18, kSnow, "error in :SnowParameters", 436},
    {":InterceptionCapacity", 21, ":EndInterceptionCapacity", 24, kInterception,
     "error in :InterceptionParameterTable", 509},
    {":MonthlyEvap", 12, ":EndMonthlyEvap", 15, kEvap, "error in :MonthlyEvaporatioTabble", 593},
    {":OptimizationSwitches", 21, ":EndOptimizationSwitches", 24, kSwitches, "error in :OptimizationSwitches",
     610},
    {":APILimits", 10, ":EndAPILimits", 13, kApiLimits, nullptr, 0},
    {":HydrologicalParLimits", 22, ":EndHydrologicalParLimits", 25, kHydrologicalLimits,
     "error in HydrologicalParLimits", 685},
    {":GlobalSnowParLimits", 20, ":EndGlobalSnowParLimits", 23, kGlobalSnowLimits, "error in GlobalSnowParLinmits",
     720},
    {":SnowParLimits", 14, ":EndSnowParLimits", 17, kSnowLimits, "error in SnowParLimits", 749},
    {":RoutingParLimits", 17, ":EndRoutingParLimits", 20, kRoutingLimits, "error in RoutingParLimits ", 797},
    {":GlobalParLimits", 16, ":EndGlobalParLimits", 19, kGlobalLimits, "error in GlobalParLimits ", 833},
};

}  // namespace par
