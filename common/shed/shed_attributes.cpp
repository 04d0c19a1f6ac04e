// Attribute passes of the watershed reader: the attribute grids, one value per
// raster cell in row order, become the per-cell tables indexed by grid number.
// The attribute "rank" gives each raster cell its grid number; every other
// attribute reaches the tables through it.  The named attributes come first in
// the attribute list, the class fractions are its last `classcount` entries.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "ef/ef_module.h"
#include "ef/ef_parse_utilities.h"
#include "runtime/list_io.h"
#include "runtime/stops.h"
#include "runtime/text.h"
#include "shed/shed_steps.h"
#include "state/area_veldarin.h"

namespace shed {

std::int32_t truncate_to_int32(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (v < -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

void bad_file_heading(std::string_view path) {
    rt::console_line({});
    rt::console_line({"Fatal error in the shd file"});
    rt::console_line({rt::trim(path)});
}

void bad_file_stop(std::string_view place) {
    rt::console_line({});
    rt::stop_with_message(std::string("Program aborted in read_shed_ef @ ").append(place));
}

namespace {

// Largest grid number that the 16-bit grid map S holds.
constexpr std::int32_t kMaxGridNumber = 32767;

// What a named attribute fills.
enum class Into { Nothing, Rank, Real, Integer, GridArea, Fetch, OldFormat };

struct AttributeTarget {
    std::string_view name;  // lower case
    Into into;
    Table<float> AREA_VELDARIN::*real = nullptr;
    Table<std::int32_t> AREA_VELDARIN::*integer = nullptr;
    int direction = 0;  // of FETCH: 1 north-east, clockwise, to 8 north
};

const AttributeTarget kTargets[] = {
    {"rank", Into::Rank},
    {"next", Into::Integer, nullptr, &AREA_VELDARIN::NEXT},
    {"da", Into::Real, &AREA_VELDARIN::DA},
    {"bankfull", Into::Real, &AREA_VELDARIN::BNKFLL},
    {"chnlslope", Into::Real, &AREA_VELDARIN::SLOPE},
    {"elev", Into::Real, &AREA_VELDARIN::ELEV},
    {"chnllength", Into::Real, &AREA_VELDARIN::RL},
    {"iak", Into::Integer, nullptr, &AREA_VELDARIN::IBN},
    {"intslope", Into::Real, &AREA_VELDARIN::SL1},
    {"chnl", Into::Integer, nullptr, &AREA_VELDARIN::ICHNL},
    {"reach", Into::Integer, nullptr, &AREA_VELDARIN::IREACH},
    {"flz", Into::Real, &AREA_VELDARIN::FLZ},
    {"pwr", Into::Real, &AREA_VELDARIN::PWR},
    {"r1n", Into::Real, &AREA_VELDARIN::R1N},
    {"r2n", Into::Real, &AREA_VELDARIN::R2N},
    {"mndr", Into::Real, &AREA_VELDARIN::MNDR},
    {"aa2", Into::Real, &AREA_VELDARIN::AA2},
    {"aa3", Into::Real, &AREA_VELDARIN::AA3},
    {"aa4", Into::Real, &AREA_VELDARIN::AA4},
    {"widep", Into::Real, &AREA_VELDARIN::WIDEP},
    {"gridarea", Into::GridArea},
    {"frac", Into::OldFormat},
    {"fetchne", Into::Fetch, nullptr, nullptr, 1},
    {"fetche", Into::Fetch, nullptr, nullptr, 2},
    {"fetchse", Into::Fetch, nullptr, nullptr, 3},
    {"fetchs", Into::Fetch, nullptr, nullptr, 4},
    {"fetchsw", Into::Fetch, nullptr, nullptr, 5},
    {"fetchw", Into::Fetch, nullptr, nullptr, 6},
    {"fetchnw", Into::Fetch, nullptr, nullptr, 7},
    {"fetchn", Into::Fetch, nullptr, nullptr, 8},
};

const AttributeTarget kIgnored{"", Into::Nothing};

// The target of an attribute: its name lower-cased, without trailing blanks,
// equal to one of the names (a leading blank matches nothing).
const AttributeTarget& target_of(const Attribute& a) {
    rt::Text<64> ATTRIBNAME = a.attributeName;
    TOLOWERCASE(ATTRIBNAME);
    for (const AttributeTarget& t : kTargets)
        if (ATTRIBNAME == t.name) return t;
    return kIgnored;
}

// A numbered raster cell: its position in the attribute grids (from 0, row
// order) and its grid number.
struct NumberedCell {
    std::int64_t n;
    std::int32_t k;
};

[[noreturn]] void stop_bad_rank(std::string_view path, std::int64_t n, float v) {
    const std::int32_t row = static_cast<std::int32_t>(n / av.gridcols + 1);
    const std::int32_t col = static_cast<std::int32_t>(n % av.gridcols + 1);
    bad_file_heading(path);
    rt::console_line({"The grid number (rank) in row", row, " col", col});
    rt::console_line({"is", v});
    if (truncate_to_int32(v) > kMaxGridNumber)
        rt::console_line({"above 32767, the largest grid number the grid map holds"});
    else
        rt::console_line({"above TotalNumOfGrids =", av.gridcount});
    bad_file_stop("rank");
}

// Pass 1: the grid number of every raster cell from the "rank" attribute.
// Each "rank" writes every cell, so a later one overwrites an earlier one
// whole and the map is that of the last: only its numbers are taken and
// checked.  A number that the per-cell tables or the 16-bit map cannot hold
// ends the run; a value of 0 or below marks a cell without a number.
void read_grid_numbers(const ShedParam& h, std::int32_t named, std::string_view path) {
    std::int32_t last = 0;
    for (std::int32_t ii = 1; ii <= named; ++ii)
        if (target_of(h.ATTLIST(ii)).into == Into::Rank) last = ii;
    if (last == 0) return;

    const state::Table<float>& val = h.ATTLIST(last).VAL;
    const std::int64_t rows = av.gridrows, cols = av.gridcols;
    for (std::int64_t i = 1; i <= rows; ++i) {
        for (std::int64_t j = 1; j <= cols; ++j) {
            const std::int64_t n = (i - 1) * cols + j;
            const std::int32_t k = truncate_to_int32(val(n));
            if (k > kMaxGridNumber || k > av.gridcount) stop_bad_rank(path, n - 1, val(n));
            // Below -32768 the low 16 bits could look like a grid number.
            av.S(i, j) = static_cast<std::int16_t>(k < -32768 ? -32768 : k);
        }
    }
}

// The numbered cells in row order.
std::vector<NumberedCell> numbered_cells() {
    std::vector<NumberedCell> cells;
    const std::int64_t rows = av.gridrows, cols = av.gridcols;
    for (std::int64_t i = 1; i <= rows; ++i)
        for (std::int64_t j = 1; j <= cols; ++j)
            if (const std::int32_t k = av.S(i, j); k >= 1) cells.push_back({(i - 1) * cols + (j - 1), k});
    return cells;
}

[[noreturn]] void stop_old_format() {
    rt::console_line({});
    rt::console_line({"Error: old format shd file found"});
    rt::console_line({"Please create a new bsnm_shd.r2c file using the"});
    rt::console_line({"current version of tolv.exe"});
    rt::console_line({});
    rt::stop_with_message("Program aborted in read_shed_ef @ 447");
}

// Pass 2: each named attribute into its per-cell table.  Attributes are taken
// in list order and cells in row order, so a later attribute of the same name,
// and a later cell of the same number, supply the value.
void read_named_attributes(const ShedParam& h, std::int32_t named, const std::vector<NumberedCell>& cells) {
    if (cells.empty()) return;
    for (std::int32_t ii = 1; ii <= named; ++ii)
        if (target_of(h.ATTLIST(ii)).into == Into::OldFormat) stop_old_format();

    for (std::int32_t ii = 1; ii <= named; ++ii) {
        const AttributeTarget& t = target_of(h.ATTLIST(ii));
        const float* v = h.ATTLIST(ii).VAL.all().data();
        switch (t.into) {
            case Into::Real: {
                Table<float>& table = av.*t.real;
                for (const NumberedCell& c : cells) table(c.k) = v[c.n];
                break;
            }
            case Into::Integer: {
                Table<std::int32_t>& table = av.*t.integer;
                for (const NumberedCell& c : cells) table(c.k) = truncate_to_int32(v[c.n]);
                break;
            }
            case Into::GridArea:
                for (const NumberedCell& c : cells) {
                    av.GRID_AREA(c.k) = v[c.n];
                    av.FRAC(c.k) = av.GRID_AREA(c.k) / av.gridsize / av.gridsize;
                }
                break;
            case Into::Fetch:
                for (const NumberedCell& c : cells) av.FETCH(c.k, t.direction) = v[c.n];
                break;
            case Into::Nothing:
            case Into::Rank:
            case Into::OldFormat:
                break;
        }
    }
}

// Pass 3: the attributes after the `named` ones, the last `classcount`, are
// the class fractions, whatever their names.
void read_class_fractions(const ShedParam& h, std::int32_t named, std::int32_t att_count,
                          const std::vector<NumberedCell>& cells) {
    for (std::int32_t ii = named + 1; ii <= att_count; ++ii) {
        const float* v = h.ATTLIST(ii).VAL.all().data();
        const std::int32_t c = ii - named;
        for (const NumberedCell& cell : cells) av.ACLASS(cell.k, c) = v[cell.n];
    }
}

// Pass 4: the row and column of every numbered cell.
void read_cell_positions(const std::vector<NumberedCell>& cells) {
    for (const NumberedCell& c : cells) {
        av.YYY(c.k) = static_cast<std::int32_t>(c.n / av.gridcols + 1);
        av.XXX(c.k) = static_cast<std::int32_t>(c.n % av.gridcols + 1);
    }
}

// Every basin cell needs a river class of the file: the parameter reader
// takes the cell's river-class values through it.
void check_river_classes(std::string_view path) {
    for (std::int32_t n = 1; n <= av.numgridsinbasin; ++n) {
        const std::int32_t ibn = av.IBN(n);
        if (ibn >= 1 && ibn <= av.nrvr) continue;
        bad_file_heading(path);
        rt::console_line({"The river class (iak) of grid no", n, " is", ibn});
        rt::console_line({"row", av.YYY(n), " col", av.XXX(n)});
        rt::console_line({"It must lie between 1 and NumRiverClasses =", av.nrvr});
        bad_file_stop("iak");
    }
}

}  // namespace

void load_cell_tables(ShedParam& header, std::int32_t att_count, std::string_view path) {
    // A negative class count leaves every attribute a named one and no class
    // fraction.
    const std::int32_t named = att_count - (av.classcount > 0 ? av.classcount : 0);

    read_grid_numbers(header, named, path);
    const std::vector<NumberedCell> cells = numbered_cells();
    read_named_attributes(header, named, cells);
    read_class_fractions(header, named, att_count, cells);
    read_cell_positions(cells);
    check_river_classes(path);

    for (std::int32_t ii = 1; ii <= att_count; ++ii) header.ATTLIST(ii).VAL = {};
}

}  // namespace shed
