// Set-up of the optimisation vector: every calibrated parameter element
// becomes one entry with its value, step and limits; the start values are
// checked against their limits and the optimiser's report files written.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "optim/par_families.h"
#include "optim/par_vector.h"
#include "runtime/layout.h"
#include "runtime/list_io.h"
#include "runtime/replacement.h"
#include "runtime/stops.h"
#include "runtime/text.h"
#include "runtime/units.h"
#include "state/area_veldarin.h"
#include "state/table.h"

namespace {

constexpr const char* kRoutine = "par_init";
constexpr std::int32_t kOwnEntries = 1000;  // extent of the routine's own tables
constexpr std::int32_t kMaxEntries = 200;   // largest vector the optimiser is given
constexpr int kInfoUnit = 51;
constexpr int kReportUnit = 99;
constexpr int kSummaryUnit = 9;

// The routine's own tables, read only by its report files: the family name,
// the class number (-1 for a global) and the position of every entry.
struct EntryLabels {
    state::Table<rt::Text<5>> VAR_NAME;
    state::Table<std::int32_t> VAR_NO;
    state::Table<std::int32_t> DDS_NO;
};

EntryLabels& labels() {
    static EntryLabels t = [] {
        EntryLabels l;
        l.VAR_NAME.create(kOwnEntries);
        l.VAR_NO.create(kOwnEntries);
        l.DDS_NO.create(kOwnEntries);
        return l;
    }();
    return t;
}

// Entries the vector tables can take: beyond them an entry is counted but
// not stored (the count check then ends the run).
std::int64_t vector_room() {
    return std::min<std::int64_t>({av.A.extent(), av.DDELTA.extent(), av.CHECKL.extent(), av.CHECKH.extent(),
                                   kOwnEntries});
}

void build_vector() {
    EntryLabels& l = labels();
    const std::int64_t room = vector_room();
    av.numa = 0;
    optim::walk_calibrated(
        [&](const optim::Element& e) {
            const std::int32_t k = ++av.numa;
            if (k > room) return;
            av.A(k) = optim::carried(e.family, e.value);
            av.DDELTA(k) = e.step;
            av.CHECKL(k) = optim::carried(e.family, e.low);
            av.CHECKH(k) = optim::carried(e.family, e.high);
            l.VAR_NAME(k) = e.family.name;
            l.VAR_NO(k) = e.class_no;
            l.DDS_NO(k) = k;
        },
        true);
}

// A free-format line on the console, then the same line in the report.
void both(rt::ItemList items) {
    rt::console_line(items);
    rt::free_format_write(rt::unit(kReportUnit), items);
}

[[noreturn]] void too_many_entries() {
    rt::console_line({"in par_init: too many optimization params"});
    rt::console_line({"You seem to have ", av.numa});
    rt::console_line({"max allowed = 200"});
    rt::stop_without_message();
}

// Only a caller that did not create the vector tables in full gets here.
[[noreturn]] void no_room_for_entries(std::int64_t room) {
    rt::console_line({"in par_init: the optimisation vector tables hold", static_cast<std::int32_t>(room),
                      " entries"});
    rt::stop_with_message("Program aborted in par_init: " + std::to_string(av.numa) + " entries for vector tables of " +
                          std::to_string(room));
}

[[noreturn]] void unable_to_open(std::string_view line, std::string_view stop_text) {
    rt::console_line({});
    rt::console_lines({line, "Possible cause(s):", "file in use by another application"});
    rt::stop_with_message(stop_text);
}

// Limits too close together, or a start value too close to one of them, for
// the optimiser's perturbation; only for a parameter file not set up for the
// optimiser.  Returns the last finding's flag (0 when none).
std::int32_t spacing_checks() {
    static const rt::FieldLayout kTooClose("(' the constraints on a(',I3,') are too close together')");
    static const rt::FieldLayout kNearLower("(' a(',I2,')too close to lower constraint')");
    static const rt::FieldLayout kNearUpper("(' a(',I2,')too close to upper constraint')");
    static const rt::FieldLayout kProbe("(5E10.3)");
    rt::Unit& out = rt::console_out();
    rt::Unit& info = rt::unit(kInfoUnit);
    std::int32_t errflag = 0;
    for (std::int32_t i = 1; i <= av.numa; ++i) {
        const float a = av.A(i), lo = av.CHECKL(i), hi = av.CHECKH(i);
        const float ddtemp = av.nper > 0 ? std::fabs(av.DDELTA(i) * a) : std::fabs(av.DDELTA(i));
        if (hi - lo <= 3.0f * ddtemp) {
            rt::write_fields(out, kTooClose, {i});
            rt::write_fields(info, kTooClose, {i});
            errflag = 1;
        }
        const float cc1 = a - 1.01f * ddtemp;
        if (cc1 <= lo) {
            rt::console_line({" ddtemp, cc1, checkl, checkh, a"});
            for (rt::Unit* u : {&out, &info}) {
                rt::write_fields(*u, kNearLower, {i});
                rt::write_fields(*u, kProbe, {ddtemp, cc1, lo, hi, a});
            }
            errflag = -1;
        }
        const float cc2 = a + 1.01f * ddtemp;
        if (cc2 >= hi) {
            rt::console_line({" ddtemp, cc1, checkl, checkh, a"});
            for (rt::Unit* u : {&out, &info}) {
                rt::write_fields(*u, kNearUpper, {i});
                rt::write_fields(*u, kProbe, {ddtemp, cc2, lo, hi, a});
            }
            errflag = -1;
        }
    }
    return errflag;
}

// "dds_init_value.txt": the entries whose start value lies on or beyond a
// limit (in a set-up run), then the table of all entries.  Returns -1 when
// a start value was listed, else `errflag`.
std::int32_t limit_report(std::int32_t errflag) {
    static const rt::FieldLayout kEntryRow("(I5,A10,I5,3G12.3)");
    EntryLabels& l = labels();

    const int ios = rt::open_report_status(kReportUnit, "dds_init_value.txt");
    if (ios != 0) unable_to_open("Unable to open file dds_init_value.txt", "Program aborted in par_init @ 472");

    if (optim::asks_for_set_up(av.dds_init_value)) {
        both({"No of variables flaggged for DDS =", av.numa});
        both({"check lower constraints:"});
        both({"    dds# variable   class #   low_limit     init_value"});
        for (std::int32_t i = 1; i <= av.numa; ++i) {
            if (av.A(i) <= av.CHECKL(i)) {
                both({l.DDS_NO(i), l.VAR_NAME(i), l.VAR_NO(i), av.CHECKL(i), av.A(i)});
                errflag = -1;
            }
        }
        both({"check upper constraints:"});
        both({"    dds# variable   class #  high_limit     init_value"});
        for (std::int32_t i = 1; i <= av.numa; ++i) {
            if (av.A(i) >= av.CHECKH(i)) {
                both({l.DDS_NO(i), l.VAR_NAME(i), l.VAR_NO(i), av.CHECKH(i), av.A(i)});
                errflag = -1;
            }
        }
    }

    both({});
    both({" dds# variable class# low_limit init_value high_limit"});
    for (std::int32_t i = 1; i <= av.numa; ++i) {
        const rt::ItemList row{l.DDS_NO(i), l.VAR_NAME(i), l.VAR_NO(i), av.CHECKL(i), av.A(i), av.CHECKH(i)};
        rt::write_fields(rt::console_out(), kEntryRow, row);
        rt::write_fields(rt::unit(kReportUnit), kEntryRow, row);
    }
    rt::close_unit(kReportUnit, rt::CloseStatus::Keep);
    return errflag;
}

// A start value on or beyond a limit in a set-up run: the user is told twice
// what to fix, and the run ends after the pause, so that the optimiser's
// start files are not written.
[[noreturn]] void stop_for_fixing() {
    const auto advice = [] {
        rt::console_lines({"Please fix the variables & constraints", "listed above",
                       "DDS will not execute properly with these entries",
                       "Hit return to continue & then abort the batch file", "with Ctrl C"});
    };
    rt::console_line({});
    advice();
    rt::console_line({});
    rt::console_line({});
    advice();
    rt::console_line({});
    rt::pause_prompt("Program paused in par_init @ 410");
    rt::stop_without_message();
}

[[noreturn]] void stop_for_format() {
    rt::console_line({});
    rt::console_lines({"Format for the opt part of the par file has changed to", "free format",
                   "Please ensure there are blanks between each entry in the", "columns in part two"});
    rt::console_line({});
    rt::stop_with_message("please change init values or constraints or format");
}

// "summary_header.txt": the header records of the optimiser's summary table,
// the entries' short names and their class numbers.
void summary_header() {
    static const rt::FieldLayout kNames("(A14,<1>A14)");
    static const rt::FieldLayout kClasses("(A14,<1>I14)");
    EntryLabels& l = labels();
    const int ios = rt::open_report_status(kSummaryUnit, "summary_header.txt");
    if (ios != 0) unable_to_open("Unable to open file  summary_header.txt", "Program aborted in par_init @ 566");
    rt::Unit& u = rt::unit(kSummaryUnit);
    rt::write_fields(u, kNames, {"      variable", l.VAR_NAME.slice(1, av.numa)}, {av.numa});
    rt::write_fields(u, kClasses, {"        obj_fn", l.VAR_NO.slice(1, av.numa)}, {av.numa});
    rt::close_unit(kSummaryUnit, rt::CloseStatus::Keep);
}

}  // namespace

void PAR_INIT() {
    static const rt::FieldLayout kCountLine("(' classcount,nbsn,numa/',3I5/)");

    optim::check_vector_extents(kRoutine);
    build_vector();

    if (av.numa > kMaxEntries) too_many_entries();
    const std::int64_t room = vector_room();
    if (av.numa > room) no_room_for_entries(room);

    std::int32_t errflag = 0;
    if (av.ddsflg != 1) errflag = spacing_checks();
    rt::console_line({"!!!!!!!!!!dds_init_value=", av.dds_init_value});
    errflag = limit_report(errflag);

    if (errflag != 0 && av.ddsflg == 1 && optim::asks_for_set_up(av.dds_init_value)) stop_for_fixing();
    if (errflag != 0 && av.ddsflg == 0) stop_for_format();

    rt::write_fields(rt::console_out(), kCountLine, {av.classcount, av.nbsn, av.numa});
    summary_header();
}
