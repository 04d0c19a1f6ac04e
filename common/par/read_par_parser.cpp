// READ_PAR_PARSER: reads the model's parameter file into the model state.
//
// The file is read from disk once, into LINE, each line whole (up to
// kMaxLineColumns columns: a class line of the largest class count the writer
// can be given fits); the header and end-marker lines of the thirteen sections
// are located on the way.  Each section is then read
// from LINE by one engine that walks the section's keyword table (see
// par_sections.cpp): the first keyword whose literal matches a line's first
// columns decides, and the line is read by a free-format read of the keyword
// token and the keyword's values.  After the file is closed, the stages of
// par_stages.h spread, check, complete and derive the values (par_checks.cpp,
// par_late_stages.cpp).
#include "par/read_par_parser.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "par/par_sections.h"
#include "par/par_stages.h"
#include "par/par_values.h"
#include "runtime/layout.h"
#include "runtime/list_io.h"
#include "runtime/stops.h"
#include "runtime/units.h"
#include "state/area_veldarin.h"

namespace {

using par::After;
using par::Count;
using par::KeywordRow;
using par::ReadKind;
using par::Section;
using par::SectionId;
using par::Target;
using par::kSections;
using par::put_back_strided;
using par::run_length;
using par::target_item;
using par::values_on_line;

constexpr int kMaxLines = 1000;   // lines of the file held in LINE
// The most a parameter file that the reader takes can hold: every line at
// its longest, with its CR LF.  A larger file is read no further.
constexpr rt::ReadLimit kParameterFileLimit{std::uint64_t{kMaxLines} * (par::kMaxLineColumns + 2),
                                            std::uint64_t{kMaxLines} * (par::kMaxLineColumns + 2)};
constexpr int kMaxComments = 100; // entries of PARFILECOMMENT
constexpr std::size_t kCommentColumns = 72;

// A line of the file as it stands, without its line end: held at its own
// length, and compared and read as a blank-padded text.
using Line = std::string;

// The reader's working state for one call.
struct Reading {
    int unit = 0;
    std::string_view path;  // FLN entry without its trailing blanks
    std::string_view path_field;  // the FLN entry as stored, blank-padded
    std::vector<Line> LINE;
    int line_count = 0;
    int section_start[par::kSectionCount] = {};
    int section_end[par::kSectionCount] = {};
    Text<60> JUNK;
    int read_status = 0;
    // A status read failed since the last section test.  Every failure is
    // reported and stops the run at the section's test, also when a later
    // line of the section reads cleanly.
    bool failed_read = false;
};

// ---------------------------------------------------------------------------
// Table creation and the values that hold before the file is read.

void create_tables_and_initial_values() {
    create_parameter_tables();
    // Interception capacity multipliers: 1.0, and not calibrated.
    const int n = static_cast<int>(std::min<std::int64_t>(av.classcount, av.FRATIOHGH.extent()));
    for (int i = 1; i <= n; ++i) {
        av.FRATIO(i) = 1.0f;
        av.FRATIODLT(i) = -1.0f;
        av.FRATIOLOW(i) = 0.1f;
        av.FRATIOHGH(i) = 10.0f;
    }
    av.ddsflg = 0;
    // The channel type the parameter file is rewritten with is the one held
    // before the ":itype" line is read.
    av.itype_as_real = static_cast<float>(av.itype);
}

// ---------------------------------------------------------------------------
// Opening, the header pass and the comment pass.

void open_parameter_file(Reading& r) {
    const std::string_view path40 = r.path_field.substr(0, 40);
    if (!rt::file_exists(r.path)) {
        rt::console_line({});
        rt::console_line({"Fatal error"});
        rt::console_line({"Attempting to open the par file"});
        rt::console_line({"file name ", path40});
        rt::console_line({"but it is not found (in this location)"});
        rt::console_line({"check for correct keyword and/or file name"});
        rt::console_line({});
        rt::stop_with_message("Program aborted in read_par_parser @ 280");
    }
    r.read_status = rt::open_status(r.unit, r.path, rt::OpenStatus::Unknown, kParameterFileLimit);
    if (r.read_status != 0) {
        rt::console_line({" Error opening", path40});
        rt::console_line({"on unit=", r.unit});
        rt::console_line({});
        rt::stop_with_message(" Program aborted in read_par_parser @ 289");
    }
}

bool starts_with(std::string_view line, const char* literal, int compared) {
    return rt::text_equal(line.substr(0, std::min(line.size(), static_cast<std::size_t>(compared))), literal);
}

// LINE holds 1000 lines: a longer file ends the run rather than being read in
// part.
[[noreturn]] void too_many_lines() {
    rt::console_line({});
    rt::console_line({"Fatal error: the par file has more than 1000 lines,"});
    rt::console_line({"the most that read_par_parser can hold"});
    rt::console_line({});
    rt::stop_with_message("Program aborted in read_par_parser: par file longer than 1000 lines");
}

// A line is read whole, so that no value of it is lost; one longer than the
// reader holds ends the run rather than being read in part.
[[noreturn]] void line_too_long(int line_number) {
    rt::console_line({});
    rt::console_line({"Fatal error: line", line_number, " of the par file is longer than"});
    rt::console_line({"the", par::kMaxLineColumns, " columns that read_par_parser can hold"});
    rt::console_line({});
    rt::stop_with_message("Program aborted in read_par_parser: par file line " + std::to_string(line_number) +
                          " longer than " + std::to_string(par::kMaxLineColumns) + " columns");
}

void header_pass(Reading& r) {
    rt::Unit& u = rt::unit(r.unit);
    while (!rt::at_end_of_file(r.unit)) {
        if (r.line_count == kMaxLines) too_many_lines();
        ++r.line_count;
        std::string_view record;
        rt::check_status(u.read_record(record), u);
        if (record.size() > static_cast<std::size_t>(par::kMaxLineColumns)) line_too_long(r.line_count);
        const Line& line = r.LINE.emplace_back(record);
        // A later header or end marker replaces an earlier one.
        for (int s = 0; s < par::kSectionCount; ++s) {
            if (starts_with(line, kSections[s].header, kSections[s].header_compared)) {
                r.section_start[s] = r.line_count;
                break;
            }
            if (starts_with(line, kSections[s].end, kSections[s].end_compared)) {
                r.section_end[s] = r.line_count;
                break;
            }
        }
    }
}

// Comment lines above the :GlobalParameters header are kept for the writer.
void comment_pass(Reading& r) {
    rt::rewind_unit(r.unit);
    bool overflow_told = false;
    for (int n = 1; n <= r.section_start[par::kGlobalParameters]; ++n) {
        const Line& line = r.LINE[static_cast<std::size_t>(n - 1)];
        if (line.empty() || line.front() != '#') continue;
        if (av.comment_count < kMaxComments) {
            ++av.comment_count;
            av.PARFILECOMMENT(av.comment_count) = std::string_view(line).substr(0, kCommentColumns);
        } else if (!overflow_told) {  // told once, then the rest are dropped quietly
            overflow_told = true;
            rt::console_line({"max number of comments in the parfile "});
            rt::console_line({"GlobalParameter section exceeds 100"});
            rt::console_line({"Rest of comments are not passed on"});
            rt::pause_prompt("Hit enter to continue");
        }
    }
}

// ---------------------------------------------------------------------------
// The keyword-line engine.

// The keyword token as written: up to the first blank, comma or slash.
std::string_view keyword_token(std::string_view line) {
    const std::size_t end = line.find_first_of(" ,/");
    return line.substr(0, std::min<std::size_t>(end, 60));
}

void report_failed_read(int line_number, std::string_view line, int status) {
    const std::string what = ": " + std::string(keyword_token(line));
    rt::console_line({status == rt::kStatusEnd ? "too few values on par file line" : "unreadable value on par file line",
                      line_number, std::string_view(what)});
}

[[noreturn]] void river_class_mismatch() {
    rt::console_line({});
    rt::console_line({"No of river classes in the par file does not match"});
    rt::console_line({"the number in the shd file"});
    rt::console_line({"shd file number =", av.nrvr});
    rt::console_line({"par file number =", av.nbsn});
    rt::console_line({});
    rt::stop_with_message("Fatal error: program aborted in read_par_parser @ 173");
}

[[noreturn]] void land_class_mismatch() {
    rt::console_line({"WARNING:"});
    rt::console_line({"no of land cover classes in this par file"});
    rt::console_line({"classcount parfile=", av.classcount_in_parfile});
    rt::console_line({"does not match"});
    rt::console_line({"the number in the shd file"});
    rt::console_line({"classcount shd file=", av.classcount});
    rt::console_line({"please check"});
    rt::console_line({});
    rt::pause_prompt("Hit enter to abort");
    rt::stop_with_message("progran aborted in write_par_10 @ 348");
}

void after_read(After a) {
    switch (a) {
        case After::Nothing: break;
        case After::RiverClassCheck:
            if (av.nbsn != av.nrvr) river_class_mismatch();
            break;
        case After::LandClassCheck:
            if (av.classcount_in_parfile != av.classcount) land_class_mismatch();
            break;
        case After::SublimFactor: av.sublimation_mode = 1; break;
        case After::SublimRate: {
            // The file gives mm per day; the model holds mm per hour.
            av.sublimation_mode = 2;
            const int n = run_length(av.classcount, 1, std::min(av.SUBLIM_RATE.extent(), av.SUBLIM_FACTOR.extent()));
            for (int k = 1; k <= n; ++k) {
                av.SUBLIM_RATE(k) = av.SUBLIM_RATE(k) / 24.0f;
                av.SUBLIM_FACTOR(k) = 0.0f;
            }
            break;
        }
    }
}

// A plain read that fails ends the run with the error of the read, reported
// against the parameter file (still open on its unit) after the line that
// tells which line of it holds the value.
[[noreturn]] void failed_plain_read(const Reading& r, int line_number, std::string_view line, int status) {
    report_failed_read(line_number, line, status);
    rt::run_time_error_stop(status == rt::kStatusEnd ? rt::kErrEndOfFile : status, rt::unit(r.unit));
}

void read_keyword_line(Reading& r, int line_number, const KeywordRow& k) {
    const std::string_view line = r.LINE[static_cast<std::size_t>(line_number - 1)];
    std::vector<float> strided;
    const rt::Item items[] = {rt::Item(r.JUNK), target_item(k.target, values_on_line(k.count), strided)};
    rt::InternalUnit u(line);
    const int status = rt::free_format_read_status(u, items);
    if (k.read == ReadKind::Plain) {
        if (status != 0) failed_plain_read(r, line_number, line, status);
    } else {
        r.read_status = status;
        if (r.read_status != 0) {
            r.failed_read = true;
            report_failed_read(line_number, line, r.read_status);
        }
    }
    put_back_strided(k.target, strided);
    after_read(k.after);
}

// Lines section_start+1 to section_end-1: the lines between header and end
// marker; everything above the end marker when the header is missing; none
// when the end marker is missing or stands above the header.
void walk_section(Reading& r, SectionId id) {
    const Section& s = kSections[id];
    for (int n = r.section_start[id] + 1; n <= r.section_end[id] - 1; ++n) {
        const std::string_view line = r.LINE[static_cast<std::size_t>(n - 1)];
        for (const KeywordRow& k : s.keywords) {
            if (starts_with(line, k.literal, k.compared)) {
                read_keyword_line(r, n, k);
                break;
            }
        }
    }
}

void section_test(Reading& r, SectionId id) {
    if (!r.failed_read) return;
    const Section& s = kSections[id];
    rt::console_line({s.error_text});
    rt::console_line({});
    rt::pause_prompt("hit enter to abort the program");
    rt::stop_with_message("Program aborted in read_par_parser @ " + std::to_string(s.stop_number));
}

void read_section(Reading& r, SectionId id) {
    walk_section(r, id);
    section_test(r, id);
}

// ---------------------------------------------------------------------------
// What some sections do besides reading their lines.

int classes_in(std::int64_t extent) { return run_length(av.classcount, 1, extent); }

// The water class holds next to no interception.  It is class classcount-1,
// so there is none with fewer than two classes.
void cap_water_class_interception() {
    if (av.classcount < 2) return;
    const int water = av.classcount - 1;
    if (water > av.H.extent2()) return;
    for (int m = 1; m <= 12 && m <= av.H.extent1(); ++m) {
        float& h = av.H(m, water);
        if (!(h < 1.0e-6f)) h = 1.0e-6f;
    }
}

// Every depletion curve starts at zero.
void zero_first_curve_points() {
    const int n = classes_in(std::min(av.SDCSCA.extent2(), av.SDCD.extent2()));
    for (int k = 1; k <= n; ++k) {
        av.SDCSCA(1, k) = 0.0f;
        av.SDCD(1, k) = 0.0f;
    }
}

// A sublimation stated as a rate per day has its limits held per hour.
void sublimation_limits_per_hour() {
    if (av.sublimation_mode != 2) return;
    const int n = classes_in(std::min(av.SUBLOW.extent(), av.SUBHGH.extent()));
    for (int k = 1; k <= n; ++k) {
        av.SUBLOW(k) = av.SUBLOW(k) / 24.0f;
        av.SUBHGH(k) = av.SUBHGH(k) / 24.0f;
    }
}

void global_limits_defaults() {
    av.rlapsedlt = -1.0f;
    av.tlapsedlt = -1.0f;
    av.radinfldlt = -1.0f;
    av.smoothdisdlt = -1.0f;
    rt::console_line({"WARNING:"});
    rt::console_line({"New section of GlobalParLimits not found"});
    rt::console_line({"in the par file."});
    rt::console_line({"rlapsedlt,tlapsedlt,radinfldlt & smoothdist"});
    rt::console_line({"set - -1.0  <<<<<<<<<<<<<<<<<<<<<<<<<<<<<<"});
    rt::console_line({});
}

void smoothing_distance_check() {
    const float half_radius = av.radiusinflce * 0.5f;
    if (!(av.smoothdist > half_radius)) return;
    rt::console_line({});
    rt::console_line({"WARNING: smoothing dist > radius of influence/2"});
    rt::console_line({"Likely will lead to problems in DUNMOR.exe"});
    rt::console_line({"and ZORV.exe"});
    rt::console_line({"with no data written to file & program hanging"});
    rt::console_line({"Program continues with ddsflg = 1"});
    if (av.ddsflg == 0) rt::pause_prompt("Pls fix par file (Ctrl C) or hit enter to continue");
}

void read_global_limits(Reading& r) {
    if (r.section_start[par::kGlobalParLimits] < 1) {
        global_limits_defaults();
        return;
    }
    read_section(r, par::kGlobalParLimits);
    smoothing_distance_check();
}

void close_parameter_file(const Reading& r) {
    rt::close_unit(r.unit, rt::CloseStatus::Keep);
    if (av.iopt > 0) {
        rt::console_line({"Closed unit=", r.unit});
        rt::console_line({r.path_field.substr(0, 50), "read"});
    }
}

// Trace line after the interception capacities (debug level 2).
void interception_trace() {
    if (av.iopt == 2) rt::console_line({"param 10a"});
}

}  // namespace

void READ_PAR_PARSER(int unit, int index) {
    Reading r;
    r.unit = unit;
    const Path256& entry = path_entry(av.FLN, index);
    r.path_field = entry.view();
    r.path = entry.trimmed();

    create_tables_and_initial_values();
    open_parameter_file(r);
    header_pass(r);
    comment_pass(r);

    read_section(r, par::kGlobalParameters);
    if (av.iopt > 0) rt::console_line({"no of lines read in the par file =", r.line_count});
    read_section(r, par::kRoutingParameters);
    read_section(r, par::kHydrologicalParameters);
    read_section(r, par::kSnowParameters);
    zero_first_curve_points();
    walk_section(r, par::kInterceptionCapacity);
    cap_water_class_interception();
    section_test(r, par::kInterceptionCapacity);
    interception_trace();
    par::clear_evaporation_table();
    read_section(r, par::kMonthlyEvap);
    read_section(r, par::kOptimizationSwitches);
    walk_section(r, par::kAPILimits);  // tested with the hydrological limits
    read_section(r, par::kHydrologicalParLimits);
    read_section(r, par::kGlobalSnowParLimits);
    read_section(r, par::kSnowParLimits);
    sublimation_limits_per_hour();
    read_section(r, par::kRoutingParLimits);
    read_global_limits(r);
    if (unit == 51) return;  // the diagnostics unit: the file stays open and nothing follows

    close_parameter_file(r);
    par::copy_river_values_to_cells();
    par::check_values_and_class_names();
    par::derive_monthly_values();
    par::apply_optimiser_flag_override();
    par::build_latitude_tables();
    if (av.iopt == 2) rt::console_line({"read_par_parser before return @ 9989"});
}
