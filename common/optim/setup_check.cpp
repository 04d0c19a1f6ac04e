#include "optim/setup_check.h"

#include <cfloat>
#include <optional>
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

// A limit as the vector carries it once the optimiser has read it back from
// "DDS_init.txt", and stored back in the model state's unit: as it tries it.
float in_vector(const Family& f, float limit) { return as_the_optimiser_reads(carried(f, limit)); }
float as_tried(const Family& f, float limit) { return stored(f, in_vector(f, limit)); }

// One limit of a calibrated element and what the optimiser may make of it,
// in both ways a set-up gives it: as this one writes it into
// "DDS_init.txt", and as a later one takes it from the rewritten file's
// limit line (three digits; three decimals for the ak limits).
struct Limit {
    const Element& e;
    const par::WriteRow& line;   // the limit's line
    const par::WriteRow& value;  // the value's line, where a trial is written
    int cls;                     // the value's class, 1 for a global
    bool first;                  // the vector's first entry, which decides the kind of run

    // The limit `x` as the limit line shows it to a later set-up; nothing
    // for a line that cannot show it.
    std::optional<float> shown(float x) const {
        const par::AsWritten w = par::as_written(line, x);
        return w.reads ? std::optional<float>(w.value) : std::nullopt;
    }
    // Both ways, the first when the line cannot show `x`.
    std::vector<float> ways(float x) const {
        const std::optional<float> later = shown(x);
        return later ? std::vector<float>{x, *later} : std::vector<float>{x};
    }

    bool fits(float x) const {
        for (const float y : ways(x))
            if (!par::as_written(value, as_tried(e.family, y)).reads) return false;
        return true;
    }
    bool taken(float x) const {
        for (const float y : ways(x))
            if (!par::taken_as_written(value, cls, as_tried(e.family, y))) return false;
        return true;
    }
    // A trial on the limit stays a trial: as the first value of
    // "variables_in.txt" it does not ask for a set-up run.
    bool stays_a_trial(float x) const {
        if (!first) return true;
        for (const float y : ways(x))
            if (asks_for_set_up(in_vector(e.family, y))) return false;
        return true;
    }
    bool holds(float x) const { return fits(x) && taken(x) && stays_a_trial(x); }
};

// The first of the vector's values is the one a run reads to choose its
// kind: a limit that lets the optimiser try it below -990 would turn its
// trials into set-up runs.  Told the nearest limit that keeps every trial a
// trial, when that limit holds every other rule.
void check_first_value(const Limit& l, const Written& limit, float x) {
    if (l.stays_a_trial(x)) return;
    const float nearest = par::first_holding(x, 0.0f, [&l](float y) { return l.stays_a_trial(y); });
    if (!l.holds(nearest)) return;  // the field or the reader has its own say
    const std::string family = par::family_of(l.value);
    const std::string of_class = l.e.class_no > 0 ? " of class " + std::to_string(l.e.class_no) : "";
    par::refuse({"a limit that lets the optimiser try a first value below -990, which asks for a set-up run",
                 {{limit.row, class_shown(l.e), limit.as.text}},
                 {"the vector's first value is " + family + of_class +
                      (l.e.family.kelvin ? ", 273 higher" : "") + ", and a trial on this limit would be " +
                      as_the_optimiser_gets(carried(l.e.family, x)),
                  par::write_advice(l.line, nearest, true)},
                 kAdvice,
                 kRoutine});
}

[[noreturn]] void limit_not_taken(const Limit& l, const Written& limit, float tried, const std::string& keep) {
    const par::AsWritten w = par::as_written(l.value, tried);
    const par::Verdict d = par::reader_verdict(l.value.source, l.cls, w.reads ? w.value : tried);
    par::refuse({"a limit that lets the optimiser try values the next run would not take",
                 {{limit.row, class_shown(l.e), limit.as.text}},
                 {"the reader takes " + par::family_of(l.value) + " " + d.accepts, keep},
                 kAdvice,
                 kRoutine});
}

// A limit whose trial its value's field could not write, as this set-up or
// a later one gives it: told the widest limit whose trials the field holds
// both ways, unless the reader takes no trial on that either.
void check_width(const Limit& l, const Written& limit, float x) {
    if (l.fits(x)) return;
    const float end = x < 0.0f ? -FLT_MAX : FLT_MAX;
    const float widest = par::first_holding(end, 0.0f, [&l](float y) { return l.fits(y); });
    if (!l.taken(widest)) limit_not_taken(l, limit, as_tried(l.e.family, widest), {});
    // The trial as the file would show it: on the limit itself, or on the
    // limit as its line shows it.
    float tried = as_tried(l.e.family, x);
    if (par::as_written(l.value, tried).reads) tried = as_tried(l.e.family, l.shown(x).value_or(x));
    const std::string also = l.e.family.kelvin ? "DDS_init.txt (273 higher)" : "DDS_init.txt";
    par::refuse({"a limit that its value's field in the par file cannot hold",
                 {{limit.row, class_shown(l.e), limit.as.text}},
                 {"a trial on it would be written as " + par::as_written(l.value, tried).text,
                  par::holds_line(l.value, tried),
                  par::write_advice(l.line, widest, widest > x) + ", which the field holds also as " + also +
                      " and the limit line give it back"},
                 kAdvice,
                 kRoutine});
}

// A limit is taken when a trial on it is taken as its value's field shows
// it: the limit as this set-up gives it to the optimiser, and as a later
// set-up gives it from the limit line of the rewritten file.
void check_limit(const Element& e, const Field& limit_field, float x, bool first) {
    const Written line = written(limit_field, x);
    const par::WriteRow* value_row = line_of(value_field(e.family));
    if (!line.row || !value_row) return;
    const Limit l{e, *line.row, *value_row, e.class_no > 0 ? e.class_no : 1, first};
    check_first_value(l, line, x);
    if (!line.as.reads) return;  // the check before the rewrite tells of a limit line too narrow
    check_width(l, line, x);

    const float tried = as_tried(e.family, x);
    if (!par::taken_as_written(*value_row, l.cls, tried))
        limit_not_taken(l, line, tried, par::write_instead(*value_row, l.cls, tried));
    // A line that shows a limit as one the next run would not take is told
    // the nearest one that holds.
    if (l.taken(x)) return;
    limit_not_taken(l, line, as_tried(e.family, line.as.value),
                    par::keep_line(*line.row, x, line.as, [&l](float y) { return l.holds(y); }));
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
    float low = 0.0f, high = 0.0f;   // as written
    bool calibrated = false;
    bool reads = true;
    bool holds_zero = false;  // as it stands, before its field rounds it
    float value = 0.0f;       // the element's own value

    std::string keyword(std::size_t i) const { return std::string(par::keyword_of(*shown.at(i).row)); }
    // The limit the optimiser tries up to, or the value.
    std::string upper() const { return keyword(shown.size() - 1); }
};

Range range_of(const Family& f) {
    Range r;
    const par::WriteRow* value_row = line_of(f.value);
    r.calibrated = f.step.at(1) > 0.0f;
    r.value = f.value.at(1);
    const auto at = [&](const Field& field, float v, float tried, float& into) {
        const Written shown = written(field, v);
        const par::AsWritten w = value_row ? par::as_written(*value_row, tried) : par::AsWritten{};
        if (!shown.row || !shown.as.reads || !w.reads) {
            r.reads = false;
            return tried;
        }
        r.shown.push_back({shown.row, 0, shown.as.text});
        into = w.value;
        if (w.value == 0.0f && tried != 0.0f)
            r.keeps.push_back(par::keep_line(*value_row, tried, w,
                                             [value_row](float x) { return par::written_not_zero(*value_row, x); }));
        return tried;
    };
    if (r.calibrated) {
        const float low = at(f.low, f.low.at(1), as_tried(f, f.low.at(1)), r.low);
        const float high = at(f.high, f.high.at(1), as_tried(f, f.high.at(1)), r.high);
        r.holds_zero = low <= 0.0f && high >= 0.0f;
    } else {
        r.holds_zero = at(f.value, r.value, r.value, r.low) == 0.0f;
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
// the check before the rewrite's.  A bound that only its field writes as 0
// is told what to write; one that holds 0 as it stands is told the ways
// out: keep the adjustment at 0 or below, or move the bound off 0 on the
// side of its value.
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
        if (b.holds_zero) {
            const std::string away = !b.calibrated     ? "change " + b.keyword(0) + " from 0"
                                     : b.value >= 0.0f ? "raise " + b.keyword(0) + " above 0"
                                                       : "lower " + b.upper() + " below 0";
            says.push_back(par::mend_line({"lower " + adjust.upper() + " to 0 or less", away}));
        } else {
            says.insert(says.end(), b.keeps.begin(), b.keeps.end());
        }
        par::refuse({"limits that let the optimiser try fmadjust above 0 with a melt-factor bound of 0", shown, says,
                     kAdvice, kRoutine});
    }
}

}  // namespace

void check_setup_vector() {
    bool first = true;
    walk_calibrated(
        [&first](const Element& e) {
            check_limit(e, e.family.low, e.low, first);
            check_limit(e, e.family.high, e.high, first);
            check_start_value(e, written(e.family.low, e.low), written(e.family.high, e.high));
            first = false;
        },
        false);
    check_fmadjust();
}

}  // namespace optim
