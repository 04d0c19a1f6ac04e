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

// A model-state value of a family's element on its line of the file.
struct Written {
    const par::WriteRow* row = nullptr;
    par::AsWritten as;
};

Written written(const Field& f, float v) {
    Written w;
    w.row = f.table ? par::line_of(f.table) : par::line_of(f.scalar);
    if (w.row) w.as = par::as_written(*w.row, v);
    return w;
}

int class_shown(const Element& e) { return e.class_no > 0 ? e.class_no : 0; }

// A limit is taken when the value the optimiser may give at it is taken as
// its value's field shows it.
void check_limit(const Element& e, const Written& limit) {
    if (!limit.row || !limit.as.reads) return;  // the check before the rewrite tells of a field too narrow
    const Written at = written(value_field(e.family), limit.as.value);
    if (!at.row || !at.as.reads) return;
    const par::Verdict d = par::reader_verdict(at.row->source, e.class_no > 0 ? e.class_no : 1, at.as.value);
    const bool replaced = d.kind == par::Verdict::Kind::Replaces && !(d.becomes == at.as.value);
    if (d.kind != par::Verdict::Kind::Stops && !replaced) return;
    const std::string family(par::keyword_of(*at.row).substr(1));
    par::refuse({"a limit that lets the optimiser try values the next run would not take",
                 {{limit.row, class_shown(e), limit.as.text}},
                 {},
                 family + " " + d.accepts,
                 kAdvice,
                 kRoutine});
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
                 {},
                 "start values strictly between their limits in a set-up run",
                 kAdvice,
                 kRoutine});
}

// The values a global family's element may be written as: its own, or the
// range of its limits.
struct Range {
    std::vector<par::Shown> shown;
    float low = 0.0f, high = 0.0f;
    bool reads = true;
};

Range range_of(const Family& f) {
    Range r;
    const auto at = [&](const Field& field, float v, float& into) {
        const Written w = written(field, v);
        if (!w.row || !w.as.reads) {
            r.reads = false;
            return;
        }
        r.shown.push_back({w.row, 0, w.as.text});
        const Written in_value_field = written(f.value, w.as.value);
        r.reads = r.reads && in_value_field.as.reads;
        into = in_value_field.as.value;
    };
    if (f.step.at(1) > 0.0f) {
        at(f.low, f.low.at(1), r.low);
        at(f.high, f.high.at(1), r.high);
    } else {
        at(f.value, f.value.at(1), r.low);
        r.high = r.low;
    }
    return r;
}

const Family& family(std::string_view name) {
    for (const Family& f : kFamilies)
        if (f.name == name) return f;
    return kFamilies.front();
}

// A melt-factor adjustment the optimiser may set above 0 while a melt-factor
// bound may be written as 0: the next run would withdraw it and ask.
void check_fmadjust() {
    const Range adjust = range_of(family("fmadjust"));
    if (!adjust.reads || !(adjust.high > 0.0f)) return;
    for (const char* bound : {"fmalow", "fmahigh"}) {
        const Range b = range_of(family(bound));
        if (!b.reads || b.low > 0.0f || b.high < 0.0f) continue;
        std::vector<par::Shown> shown = adjust.shown;
        shown.insert(shown.end(), b.shown.begin(), b.shown.end());
        par::refuse({"limits that let the optimiser try fmadjust above 0 with a melt-factor bound of 0",
                     shown,
                     "the next run would set fmadjust to 0.0 and ask at the keyboard",
                     "fmadjust above 0 only while fmalow and fmahigh are not 0",
                     kAdvice,
                     kRoutine});
    }
}

}  // namespace

void check_setup_vector() {
    walk_calibrated(
        [](const Element& e) {
            const Written low = written(e.family.low, e.low);
            const Written high = written(e.family.high, e.high);
            check_limit(e, low);
            check_limit(e, high);
            check_start_value(e, low, high);
        },
        false);
    check_fmadjust();
}

}  // namespace optim
