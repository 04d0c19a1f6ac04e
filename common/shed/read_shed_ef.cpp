// READ_SHED_EF: reads the watershed file (the EnSim r2c grid of the basin,
// the "shd file" of the messages) into the model state.  The steps run in one
// fixed order: existence and name tests, header, counts, attribute data,
// early per-cell tables, attribute passes, fraction and slope checks,
// diagnostics tables, late per-cell tables.
#include "shed/read_shed_ef.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "ef/ef_module.h"
#include "ef/ef_parse_utilities.h"
#include "runtime/layout.h"
#include "runtime/list_io.h"
#include "runtime/stops.h"
#include "runtime/text.h"
#include "runtime/units.h"
#include "shed/shed_steps.h"
#include "state/area_veldarin.h"

namespace {

constexpr int kDiagnosticsUnit = 51;
// How much of the watershed file a run reads at most: a grid of a million
// cells with a hundred attributes takes about 1.3 GB written as the
// model's tools write it; a row of its grid is far below 64 MiB.
constexpr rt::ReadLimit kWatershedFileLimit{std::uint64_t{4} << 30, std::uint64_t{64} << 20};

// Working storage of the reader; it lives for the whole process.
struct ReaderStorage {
    ShedParam header;
    rt::Text<4096> LINE;
    rt::Text<128> KEYWORD;
    rt::Text<4096> rest;
};

ReaderStorage& storage() {
    static ReaderStorage s;
    return s;
}

[[noreturn]] void stop_file_not_found() {
    rt::console_line({});
    rt::console_line({"Fatal error"});
    rt::console_line({"basin\\******_shd.r2c file not found"});
    rt::console_line({"not found. Please check the event\\event.evt file"});
    rt::console_line({"for correct keyword and/or file name"});
    rt::console_line({});
    rt::stop_with_message("Program aborted in read_shd_ef @ 1301");
}

[[noreturn]] void stop_old_format_name() {
    rt::console_line({"Old format shd files not accepted"});
    rt::console_line({"Please create EF ????_shd.r2c files & rerun"});
    rt::stop_with_message("Program aborted in read_shd_ef @ 994");
}

[[noreturn]] void stop_open_failure(int index, std::string_view path, std::int32_t status) {
    static const rt::FieldLayout kWarning("(' Warning: Error opening or reading fln:',a30)");
    const std::string_view first40 = path.substr(0, 40);
    const std::int32_t idx = index;
    rt::console_line({});
    rt::console_line({"Problems in file", idx, first40});
    rt::write_fields(rt::console_out(), kWarning, {first40});
    rt::write_fields(rt::unit(kDiagnosticsUnit), kWarning, {first40});
    rt::console_line({"iostat code =", status});
    rt::stop_with_message("program aborted in read_shed_ef @ 130");
}

[[noreturn]] void stop_premature_end() {
    static const rt::FieldLayout kLine("(a)");
    rt::write_fields(rt::console_out(), kLine, {"ERROR: Premature EndOfFile encountered"});
    rt::stop_with_message(" Stopped in read_shed_ef");
}

[[noreturn]] void stop_parse_error(std::string_view path, const rt::Text<4096>& line) {
    static const rt::FieldLayout kLines("(2a)");
    rt::write_fields(rt::console_out(), kLines, {"ERROR parsing ", path, "   in line: ", line});
    rt::stop_with_message(" Stopped in read_shed_ef");
}

[[noreturn]] void stop_debug_grid_outside() {
    rt::console_line({"debug grid is outside the watershed"});
    rt::console_line({"This can happen if:"});
    rt::console_line({"     You chose the wrong number or"});
    rt::console_line({"     You are using a subwatershed"});
    rt::console_line({"Please edit the shd file so"});
    rt::console_line({"DebugGridNumber < NumGridsInBasin"});
    rt::console_line({av.debuggrid, av.numgridsinbasin});
    rt::console_line({});
    rt::stop_with_message("Program aborted in read_shd_ef @ 244");
}

// Reads the header line by line up to ":endheader", or up to the first line
// that is neither a comment, nor blank, nor a keyword line (that line is
// consumed).  Every keyword line goes to the watershed header parser.
void read_header(ReaderStorage& s, int unit, std::string_view path) {
    rt::Unit& u = rt::unit(unit);
    bool end_of_header = false;
    s.LINE = "#";
    for (;;) {
        if (end_of_header) break;
        const char first = s.LINE.at1(1);
        if (first != '#' && first != ':' && s.LINE.trimmed_length() != 0) break;

        const int status = rt::read_line_status(u, s.LINE);
        if (status == rt::kStatusEnd) stop_premature_end();
        // Any other failure would leave the line as it was; reading on could
        // parse a line twice or never end, so it ends the run here.
        if (status != 0) rt::run_time_error_stop(status, u);

        DETAB(s.LINE);
        s.LINE.adjust_left();
        if (s.LINE.at1(1) != ':') continue;

        SPLITLINE(s.LINE.view(), s.KEYWORD, s.rest);
        TOLOWERCASE(s.KEYWORD);
        if (s.KEYWORD == ":endheader") {
            end_of_header = true;
            continue;
        }
        const int key_len = static_cast<int>(s.KEYWORD.trimmed_length());
        if (PARSESHEDPARAM(s.header, s.KEYWORD.view(), key_len, s.rest.view()) < 0) stop_parse_error(path, s.LINE);
    }
}

// The counts and the grid description of the header into the model state.
void copy_header(const ShedParam& h) {
    av.COORDSYS1 = h.projection;
    av.gridcols = h.xCount;
    av.gridrows = h.yCount;
    av.gridyorigin = h.yOrigin;
    av.gridydelta = h.yDelta;
    av.gridsize = h.nominalGridSize_AL;
    // The lowest class count has no count below it: ntype stays the lowest.
    av.ntype = h.classCount > INT32_MIN ? h.classCount - 1 : INT32_MIN;
    av.classcount = h.classCount;
    av.nrvr = h.numRiverClasses;
    av.gridcount = h.totalNumOfGrids;
    av.numgridsinbasin = h.numGridsInBasin;
    av.debuggrid = h.debugGridNo;
}

// A header that declares more values than the file can hold: every value
// of its data block (one for each cell of the grid, for each attribute)
// takes at least a byte of it, and so does each numbered cell, whose number
// stands in a cell of the grid.  The run stops before the grids and the
// per-cell tables take memory by the header's word.
void check_grid_size(int unit, std::string_view path, std::int32_t att_count) {
    const std::uint64_t size = rt::size_of_connected_file(unit);
    const auto stop = [&](const std::string& declared) {
        rt::stop_with_message("Program aborted: " + std::string(rt::trim(path)) + " (" + std::to_string(size) +
                              " bytes) declares " + declared + " the file can hold");
    };
    if (av.gridcount > 0 && std::uint64_t(av.gridcount) > size)
        stop(std::to_string(av.gridcount) + " numbered cells, more than");
    if (av.gridcols <= 0 || av.gridrows <= 0) return;
    const std::uint64_t cells = std::uint64_t(av.gridcols) * std::uint64_t(av.gridrows);
    const std::uint64_t grids = att_count > 1 ? std::uint64_t(att_count) : 1;
    if (cells <= size && cells * grids <= size) return;
    stop("a grid of " + std::to_string(av.gridcols) + " x " + std::to_string(av.gridrows) + " cells for " +
         std::to_string(att_count) + " attributes, more values than");
}

// Counts that would send the later steps outside their tables: more basin
// cells than numbered cells, or fewer attributes than class fractions.
void check_counts(std::string_view path, std::int32_t att_count) {
    if (av.numgridsinbasin > 0 && av.numgridsinbasin > av.gridcount) {
        shed::bad_file_heading(path);
        rt::console_line({"NumGridsInBasin =", av.numgridsinbasin});
        rt::console_line({"is greater than TotalNumOfGrids =", av.gridcount});
        shed::bad_file_stop("NumGridsInBasin");
    }
    if (att_count < av.classcount) {
        shed::bad_file_heading(path);
        rt::console_line({"The file has", att_count, " attributes, fewer than"});
        rt::console_line({"the", av.classcount, " class fractions of ClassCount"});
        shed::bad_file_stop("ClassCount");
    }
}

}  // namespace

void READ_SHED_EF(int unit, int index) {
    ReaderStorage& s = storage();
    // Each call starts from a fresh header record, as the first call of the
    // process does; attribute values left by a call that stopped are freed.
    s.header = ShedParam{};
    INITSHEDPARAM(s.header);

    const std::string_view path = path_entry(av.FLN, index).view();
    if (!rt::file_exists(path)) stop_file_not_found();
    if (!ISFILETYPER2C(path)) stop_old_format_name();
    const std::int32_t status = rt::open_status(unit, path, rt::OpenStatus::Old, kWatershedFileLimit);
    if (status != 0) stop_open_failure(index, path, status);

    read_header(s, unit, path);

    copy_header(s.header);
    if (av.debuggrid > av.numgridsinbasin) stop_debug_grid_outside();
    const std::int32_t att_count = s.header.attCount;
    check_counts(path, att_count);
    check_grid_size(unit, path, att_count);

    LOADATTRIBUTEDATA(s.header, av.gridcols, av.gridrows, unit);

    shed::create_early_cell_tables();
    shed::load_cell_tables(s.header, att_count, path);
    shed::check_cells(path);
    shed::write_diagnostics_tables(unit);
    shed::create_late_cell_tables();

    for (std::int32_t n = 1; n <= av.numgridsinbasin; ++n) av.STORE_ERROR_FLAG(n) = 0;
}
