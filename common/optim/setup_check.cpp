#include "optim/setup_check.h"

#include <string>
#include <string_view>
#include <vector>

#include "optim/par_families.h"
#include "par/reader_verdict.h"
#include "par/rewrite_check.h"
#include "state/area_veldarin.h"

namespace optim {

namespace {

constexpr std::string_view kRoutine = "par_init";
const std::vector<std::string_view> kAdvice = {"The par file and the optimiser's files are left as they were:",
                                               "please change the limits or the value in the par file"};

const par::WriteRow* line_of(const Field& f) { return f.table ? par::line_of(f.table) : par::line_of(f.scalar); }

// A model-state value of a family's element on its line of the file.
struct Written {
    const par::WriteRow* row = nullptr;
    par::AsWritten as;
};

Written written(const Field& f, float v) {
    Written w;
    w.row = line_of(f);
    if (w.row) w.as = par::as_written(*w.row, v);
    return w;
}

int class_shown(const Element& e) { return e.class_no > 0 ? e.class_no : 0; }

// A limit as the optimiser tries it: as "DDS_init.txt" gives it, stored
// back in the model state's unit.
float as_tried(const Family& f, float limit) { return stored(f, as_the_optimiser_reads(carried(f, limit))); }

[[noreturn]] void limit_too_wide(const Element& e, const Written& limit, const par::WriteRow& value_row,
                                 float tried, const par::AsWritten& at) {
    par::refuse({"a limit that its value's field in the par file cannot hold",
                 {{limit.row, class_shown(e), limit.as.text}},
                 {"a trial on it would be written as " + at.text, par::holds_line(value_row, tried)},
                 kAdvice,
                 kRoutine});
}

[[noreturn]] void limit_not_taken(const Element& e, const Written& limit, const par::WriteRow& value_row,
                                  float tried, const std::string& keep) {
    const int cls = e.class_no > 0 ? e.class_no : 1;
    const par::Verdict d = par::reader_verdict(value_row.source, cls, par::as_written(value_row, tried).value);
    par::refuse({"a limit that lets the optimiser try values the next run would not take",
                 {{limit.row, class_shown(e), limit.as.text}},
                 {"the reader takes " + par::family_of(value_row) + " " + d.accepts, keep},
                 kAdvice,
                 kRoutine});
}

// A limit is taken when a trial on it is taken as its value's field shows
// it: the limit as this set-up gives it to the optimiser, and as a later
// set-up gives it from the limit line of the rewritten file.
void check_limit(const Element& e, const Field& limit_field, float limit) {
    const Written line = written(limit_field, limit);
    const par::WriteRow* value_row = line_of(value_field(e.family));
    if (!line.row || !line.as.reads || !value_row) return;  // the check before the rewrite tells of a field too narrow
    const int cls = e.class_no > 0 ? e.class_no : 1;
    const auto taken_here = [&](float v) { return par::taken_as_written(*value_row, cls, v); };

    const float tried = as_tried(e.family, limit);
    const par::AsWritten at = par::as_written(*value_row, tried);
    if (!at.reads) limit_too_wide(e, line, *value_row, tried, at);
    if (!taken_here(tried)) limit_not_taken(e, line, *value_row, tried, par::write_instead(*value_row, cls, tried));

    // The limit line shows three digits (three decimals for the ak limits).
    // A line that rounds a limit past the widest value of its field is left
    // to the later set-up, which says so; a line that shows a limit as one
    // the next run would not take is told the nearest one it keeps.
    const float later = as_tried(e.family, line.as.value);
    if (!par::as_written(*value_row, later).reads || taken_here(later)) return;
    limit_not_taken(e, line, *value_row, later, par::keep_line(*line.row, limit, line.as, [&](float y) {
                        const par::AsWritten shown = par::as_written(*line.row, y);
                        return shown.reads && taken_here(as_tried(e.family, shown.value));
                    }));
}

// The next set-up run stops on a start value on or beyond a limit, as the
// vector carries them.
void check_start_value(const Element& e, const Written& low, const Written& high) {
    const Written value = written(value_field(e.family), e.value);
    if (!value.row || !value.as.reads || !low.as.reads || !high.as.reads) return;
    const float a = carried(e.family, value.as.value);
    const bool above_low = a > carried(e.family, low.as.value);
    if (above_low && a < carried(e.family, high.as.value)) return;
    const Written& limit = above_low ? high : low;
    par::refuse({"a start value that the par file would show on or beyond its limit",
                 {{value.row, class_shown(e), value.as.text}, {limit.row, class_shown(e), limit.as.text}},
                 {"the reader takes start values strictly between their limits in a set-up run"},
                 kAdvice,
                 kRoutine});
}

// The values a global family's element may be written as: the range of its
// limits as the optimiser tries them, or its own value.
struct Range {
    std::vector<par::Shown> shown;   // the limits, or the value, as the file shows them
    std::vector<std::string> keeps;  // what to write for one its value's field shows as 0 though it is not
    float low = 0.0f, high = 0.0f;
    bool calibrated = false;
    bool reads = true;
};

Range range_of(const Family& f) {
    Range r;
    const par::WriteRow* value_row = line_of(f.value);
    r.calibrated = f.step.at(1) > 0.0f;
    const auto at = [&](const Field& field, float v, float tried, float& into) {
        const Written shown = written(field, v);
        const par::AsWritten w = value_row ? par::as_written(*value_row, tried) : par::AsWritten{};
        if (!shown.row || !shown.as.reads || !w.reads) {
            r.reads = false;
            return;
        }
        r.shown.push_back({shown.row, 0, shown.as.text});
        into = w.value;
        if (w.value == 0.0f && tried != 0.0f)
            r.keeps.push_back(par::keep_line(*value_row, tried, w,
                                             [value_row](float x) { return par::written_not_zero(*value_row, x); }));
    };
    if (r.calibrated) {
        at(f.low, f.low.at(1), as_tried(f, f.low.at(1)), r.low);
        at(f.high, f.high.at(1), as_tried(f, f.high.at(1)), r.high);
    } else {
        at(f.value, f.value.at(1), f.value.at(1), r.low);
        r.high = r.low;
    }
    return r;
}

const Family& family(std::string_view name) {
    for (const Family& f : kFamilies)
        if (f.name == name) return f;
    return kFamilies.front();
}

// A melt-factor adjustment the optimiser may set above 0 while it may write
// a melt-factor bound as 0 (of either sign): the next run would withdraw the
// adjustment and ask.  Values that no limit lets the optimiser change are
// the check before the rewrite's.
void check_fmadjust() {
    const Range adjust = range_of(family("fmadjust"));
    if (!adjust.reads || !(adjust.high > 0.0f)) return;
    for (const char* bound : {"fmalow", "fmahigh"}) {
        const Range b = range_of(family(bound));
        if (!adjust.calibrated && !b.calibrated) continue;
        if (!b.reads || b.low > 0.0f || b.high < 0.0f) continue;
        std::vector<par::Shown> shown = adjust.shown;
        shown.insert(shown.end(), b.shown.begin(), b.shown.end());
        const par::Verdict d = par::fmadjust_verdict(adjust.high, 0.0f, 0.0f);
        std::vector<std::string> says = {par::outcome_of(d, "fmadjust"), "the reader takes fmadjust " + d.accepts};
        says.insert(says.end(), b.keeps.begin(), b.keeps.end());
        par::refuse({"limits that let the optimiser try fmadjust above 0 with a melt-factor bound of 0", shown, says,
                     kAdvice, kRoutine});
    }
}

}  // namespace

void check_setup_vector() {
    walk_calibrated(
        [](const Element& e) {
            check_limit(e, e.family.low, e.low);
            check_limit(e, e.family.high, e.high);
            check_start_value(e, written(e.family.low, e.low), written(e.family.high, e.high));
        },
        false);
    check_fmadjust();
}

}  // namespace optim
