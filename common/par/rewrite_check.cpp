// The check before the parameter file is replaced.  The file is looked at as
// the writer would write it from the model state, line by line through the
// writer's own tables, fields and conversions:
//
// - every value as its field shows it must read back as a number, a
//   calibrated step must read back above 0, river-class steps need the
//   file's river-class count, and every line must fit the reader;
// - the next run's reader must take every value as it is written: a value
//   its checks would stop on, ask about at the keyboard, or replace with one
//   that this run does not hold stops this run instead.  Rules over several
//   global values (a melt-factor adjustment with its bounds, a latitude with
//   the method switch that needs it) are asked of all of them as written.
//
// A run stopped here replaces nothing, so the calibration goes on from the
// file the last clean run wrote.
#include "par/rewrite_check.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "par/par_values.h"
#include "par/reader_verdict.h"
#include "par/write_par_engine.h"
#include "runtime/list_io.h"
#include "runtime/stops.h"
#include "runtime/units.h"
#include "state/area_veldarin.h"

namespace par {

namespace {

constexpr const char* kRoutine = "write_par_10";

// What a free-format read makes of the field: false when it is no number.
bool read_back(const std::string& text, float& real, std::int32_t& integer, bool is_integer) {
    rt::InternalUnit u(text);
    return rt::free_format_read_status(u, {is_integer ? rt::Item(integer) : rt::Item(real)}) == 0;
}

// The keyword line of a console message, with the class number of a value
// of a class line.
void say_keyword(const WriteRow& row, int cls = 0) {
    const std::string kw = "keyword " + std::string(keyword_of(row));
    if (row.count == Count::One || cls == 0)
        rt::console_line({std::string_view(kw)});
    else
        rt::console_line({std::string_view(kw), "  class", cls});
}

[[noreturn]] void stop_at(std::string_view routine, std::string_view place) {
    rt::console_line({});
    rt::stop_with_message("Program aborted in " + std::string(routine) + " @ " + std::string(place));
}

// The shortest decimal text that reads back as the float: without an
// exponent, but for values of 17 digits and more, large or small ("3.4E+38",
// "-1E-45").
std::string shortest_text(float v) {
    char b[64];
    auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed);
    if (std::count_if(b, r.ptr, [](char c) { return c >= '0' && c <= '9'; }) > 16)
        r = std::to_chars(b, b + sizeof b, v, std::chars_format::scientific);
    std::string text(b, r.ptr);
    std::replace(text.begin(), text.end(), 'e', 'E');
    return text;
}

// Floats in their order on the number line, -0 and +0 at one place.
std::int64_t rank_of(float f) {
    std::int32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits < 0 ? -static_cast<std::int64_t>(bits & 0x7fffffff) : bits;
}
float float_at(std::int64_t rank) {
    const std::uint32_t bits =
        rank < 0 ? static_cast<std::uint32_t>(-rank) | 0x80000000u : static_cast<std::uint32_t>(rank);
    float f = 0.0f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// A value of the row in the file's unit: the sublimation rate per day.
bool per_day(const WriteRow& row) { return row.conversion == Conversion::PerDay && converts(row, 0); }
float in_file_unit(const WriteRow& row, float v) { return per_day(row) ? v * 24.0f : v; }

// The widest value, in the model state's unit, that the field of `row`
// holds on the side of `side` (above 0: greater values); the widest float
// where it holds them all.
float field_end(const WriteRow& row, float side) {
    const float end = side > 0.0f ? FLT_MAX : -FLT_MAX;
    const auto fits = [&row](float x) {
        float real = 0.0f;
        std::int32_t unused = 0;
        return read_back(field_text(row, in_file_unit(row, x)), real, unused, false);
    };
    return fits(end) || !fits(0.0f) ? end : first_holding(end, 0.0f, fits);
}

// ---------------------------------------------------------------------------
// Values the next run could not read back.

// `as_held`: the value reaches the field as the model state holds it, and
// the reader's verdict may be asked of it.  `advice`: what to write, where
// the caller knows more than the field and the reader.
[[noreturn]] void value_too_wide(const WriteRow& row, int cls, const rt::Item& value, const std::string& text,
                                 bool as_held, const std::optional<TooWide>& advice = std::nullopt) {
    rt::console_line({});
    rt::console_line({"Error: a value that its field in the par file cannot hold"});
    say_keyword(row, cls);
    rt::console_line({"value", value});
    rt::console_line({"would be written as ", std::string_view(text)});
    rt::console_line({"and the next run could not read it."});
    if (value.kind == rt::Item::Kind::Real) {
        // The widest value the field holds, unless the reader would not take
        // that either; and what to write: the widest value the field holds
        // and the reader takes.
        const float v = value.real_at(0);
        const Verdict d = as_held ? reader_verdict(row.source, cls, v) : Verdict{};
        const std::string holds =
            d.changes(v) ? "the reader takes " + family_of(row) + " " + d.accepts : holds_line(row, v);
        if (!holds.empty()) rt::console_words(holds);
        const auto kept = [&](float x) { return as_held ? taken_as_written(row, cls, x) : as_written(row, x).reads; };
        const std::optional<float> widest =
            advice ? advice->write : nearest_tidy(row, v, v < 0.0f ? 1.0f : -1.0f, kept);
        if (widest) rt::console_words(write_advice(row, *widest, *widest > v));
        if (advice)
            for (const std::string& line : advice->moves) rt::console_words(line);
    }
    rt::console_lines({"The par file is left as it was: please check the value",
                       "(in the par file, or in variables_in.txt for a trial)"});
    stop_at(kRoutine, keyword_of(row));
}

// The smallest step above 0 that the row's field does not show as 0.
float smallest_kept_step(const WriteRow& row) {
    return first_holding(0.0f, field_resolution(row), [&row](float v) { return written_not_zero(row, v); });
}

[[noreturn]] void step_shown_as_zero(const WriteRow& row, int cls, float step, const std::string& text) {
    const float kept = smallest_kept_step(row);
    const std::string steps = "steps from " + shortest_text(kept) + " are written as " + field_text(row, kept) +
                              " or more and kept; smaller ones as " + text;
    rt::console_line({});
    rt::console_line({"Error: a calibrated step that the par file would show as 0"});
    say_keyword(row, cls);
    rt::console_line({"step", step});
    rt::console_line({"would be written as ", std::string_view(text), " and the next run would not calibrate it."});
    rt::console_words(steps);
    rt::console_words(write_advice(row, kept, true));
    rt::console_line({"The par file is left as it was: please change the step"});
    stop_at(kRoutine, keyword_of(row));
}

[[noreturn]] void river_classes_missing(const WriteRow& row, int cls, float step) {
    rt::console_line({});
    rt::console_lines({"Error: the par file has no :RiverClasses line", "and a river class is calibrated:"});
    say_keyword(row, cls);
    rt::console_line({"step", step});
    rt::console_lines({
        "The rewritten par file would state :RiverClasses, and the next",
        "run would calibrate the river classes as well: every value of",
        "the optimiser's vector would go to another parameter.",
        "The par file is left as it was: please add this line",
        "to the :RoutingParameters section:",
    });
    rt::console_line({":RiverClasses,", av.nrvr});
    stop_at(kRoutine, ":RiverClasses");
}

[[noreturn]] void line_too_long(const WriteRow& row, std::size_t columns) {
    rt::console_line({});
    rt::console_line({"Error: a line of the par file would be longer than the reader holds"});
    say_keyword(row);
    rt::console_line({"columns =", static_cast<std::int32_t>(columns)});
    rt::console_line({"most columns read =", kMaxLineColumns});
    rt::console_line({"The par file is left as it was"});
    stop_at(kRoutine, keyword_of(row));
}

// Receives the lines of a row and keeps the length of the longest.
class LineLength final : public rt::Unit {
  public:
    int read_record(std::string_view&) override { return rt::kStatusEnd; }
    bool at_end() override { return true; }
    int write_record(std::string_view rec, bool) override {
        longest = std::max(longest, rec.size());
        return 0;
    }
    std::string_view file_name() const override { return "line length"; }
    std::size_t longest = 0;
};

void check_fields(const WriteRow& row, int fnum) {
    if (!row_written(row) || row.field == Field::Comment) return;
    const int n = values_on_line(row.count);
    std::vector<float> strided, work;
    const rt::Item values = row_values(row, n, fnum, strided, work);
    if (static_cast<int>(values.count) != n) return;  // the writer reports such a table itself

    if (values.kind != rt::Item::Kind::Text) {
        const bool is_integer = values.kind == rt::Item::Kind::Int;
        for (std::size_t k = 0; k < values.count; ++k) {
            const int cls = static_cast<int>(k) + 1;
            const rt::Item value = is_integer ? rt::Item(values.int_at(k)) : rt::Item(values.real_at(k));
            const std::string text = field_text(row, value);
            float real = 0.0f;
            std::int32_t integer = 0;
            if (!read_back(text, real, integer, is_integer))
                value_too_wide(row, cls, value, text, !converts(row, fnum));
            if (!row.step) continue;
            const float step = values.real_at(k);
            if (!(step > 0.0f)) continue;
            // A file read without ":RiverClasses" (nbsn 0) had no river class
            // walked into the vector; the rewritten file states the count, and
            // the next run would walk them.
            if (row.count == Count::Rivers && av.nbsn == 0) river_classes_missing(row, cls, step);
            if (!(real > 0.0f)) step_shown_as_zero(row, cls, step, text);
        }
    }

    LineLength length;
    write_row(length, row, fnum);
    if (length.longest > static_cast<std::size_t>(kMaxLineColumns)) line_too_long(row, length.longest);
}

// ---------------------------------------------------------------------------
// Values the next run's reader would not take as they are written.

// The reader's verdict is asked of lines whose values reach the file as the
// model state holds them, or converted per day.
bool reader_reads_the_value(const WriteRow& row, int fnum) {
    const bool reals = row.source.kind == Target::Kind::Real || row.source.kind == Target::Kind::RealTable;
    return reals && row_written(row) && (!converts(row, fnum) || row.conversion == Conversion::PerDay);
}

constexpr std::string_view kTrialAdvice[] = {"The par file is left as it was: please check the value",
                                             "(in the par file, or in variables_in.txt for a trial)"};
constexpr std::string_view kTrialAdviceValues[] = {"The par file is left as it was: please check the values",
                                                   "(in the par file, or in variables_in.txt for a trial)"};
constexpr std::string_view kNotTaken = "a value that the next run would not take as it is written";

// Value `cls` of the line: the next run takes it as written when the
// reader's checks go on with the value this run would hold.
void check_taken(const WriteRow& row, int fnum) {
    if (!reader_reads_the_value(row, fnum)) return;
    const int n = values_on_line(row.count);
    std::vector<float> strided;
    const rt::Item held = target_item(row.source, n, strided);
    for (std::size_t k = 0; k < held.count; ++k) {
        const int cls = static_cast<int>(k) + 1;
        // A value the reader replaces with the one this run holds (a floor
        // that its field shows as 0, say) gives the next run the same model.
        const float v = held.real_at(k);
        if (taken_as_written(row, cls, v)) continue;
        const AsWritten w = as_written(row, v);
        const Verdict d = reader_verdict(row.source, cls, w.value);
        const std::string family = family_of(row);
        refuse({kNotTaken,
                {{&row, cls, w.text}},
                {outcome_of(d, family), "the reader takes " + family + " " + d.accepts, write_instead(row, cls, v)},
                kTrialAdvice,
                kRoutine});
    }
}

// The reader's rules over several global values, asked of them all as
// written; the first value is the one the verdict speaks of.  Where no
// value's field alone is to blame, the ways out name each keyword and the
// way to change it.
struct GlobalsRule {
    std::array<float AREA_VELDARIN::*, 3> values;  // nullptr past the last
    Verdict (*verdict)(const float* written);
    std::vector<std::string> (*ways)(const float* written, const std::vector<Shown>& shown);
};

// "change :fmalow and :fmahigh from 0 to 0.0005 or more (or -0.0005 or
// less)": the keywords of the values written as 0, and the nearest values
// their fields keep.
std::string change_from_zero(const std::vector<const Shown*>& zeros) {
    std::vector<const WriteRow*> rows;
    for (const Shown* z : zeros) rows.push_back(z->row);
    return change_from_zero(rows);
}

const GlobalsRule kGlobalsRules[] = {
    // The latitude stage needs a latitude for flgevp2 2, and for 4 on a grid in metres.
    {{&AREA_VELDARIN::lat, &AREA_VELDARIN::flgevp2, nullptr},
     [](const float* w) { return latitude_verdict(w[1], w[0]); },
     [](const float*, const std::vector<Shown>& s) {
         return std::vector<std::string>{change_from_zero({&s[0]}),
                                         "change " + std::string(keyword_of(*s[1].row)) + " from " + s[1].text};
     }},
    // A melt-factor adjustment above 0 needs both melt-factor bounds.
    {{&AREA_VELDARIN::fmadjust, &AREA_VELDARIN::fmalow, &AREA_VELDARIN::fmahigh},
     [](const float* w) { return fmadjust_verdict(w[0], w[1], w[2]); },
     [](const float* w, const std::vector<Shown>& s) {
         std::vector<const Shown*> zeros;
         for (std::size_t i = 1; i < s.size(); ++i)
             if (w[i] == 0.0f) zeros.push_back(&s[i]);
         return std::vector<std::string>{"lower " + std::string(keyword_of(*s[0].row)) + " to 0 or less",
                                         change_from_zero(zeros)};
     }},
};

// The values of a rule decide by being 0 or not: one that its field shows
// as 0 though it is not is told what to write; where none is, the ways out
// are named.
void check_rule_taken(const GlobalsRule& rule) {
    std::vector<Shown> shown;
    std::vector<std::string> keeps;
    float written[3] = {};
    for (std::size_t i = 0; i < rule.values.size() && rule.values[i]; ++i) {
        const WriteRow* row = line_of(rule.values[i]);
        const float held = av.*rule.values[i];
        if (!row) return;
        const AsWritten w = as_written(*row, held);
        if (!w.reads) return;  // told of as a value its field cannot hold
        written[i] = w.value;
        shown.push_back({row, 0, w.text});
        if (w.value == 0.0f && held != 0.0f)
            keeps.push_back(keep_line(*row, held, w, [row](float x) { return written_not_zero(*row, x); }));
    }
    const Verdict d = rule.verdict(written);
    if (d.kind == Verdict::Kind::Takes) return;
    const std::string family = family_of(*shown.front().row);
    std::vector<std::string> says = {outcome_of(d, family), "the reader takes " + family + " " + d.accepts};
    says.insert(says.end(), keeps.begin(), keeps.end());
    if (keeps.empty()) says.push_back(mend_line(rule.ways(written, shown)));
    refuse({kNotTaken, shown, says, kTrialAdviceValues, kRoutine});
}

template <class Check>
void for_each_row(Check&& check) {
    for (const WriteSection& s : kWriteSections) {
        if (s.before) s.before();  // as the writer leaves the model state for the section
        for (const WriteRow& row : s.lines) check(row);
    }
}

// The first value line written under the current sublimation_mode whose
// target matches.
template <class Matches>
const WriteRow* find_line(Matches&& matches) {
    for (const WriteSection& s : kWriteSections)
        for (const WriteRow& row : s.lines)
            if (row.field != Field::Comment && matches(row.source) && row_written(row)) return &row;
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------

void refuse_too_wide(const WriteRow& row, int cls, float v, const TooWide& advice) {
    const float shown = in_file_unit(row, v);
    const rt::Item value(shown);
    value_too_wide(row, cls, value, field_text(row, value), !per_day(row), advice);
}

std::string_view keyword_of(const WriteRow& row) {
    const std::string_view t = row.text;
    return t.substr(0, t.find_first_of(" ,"));
}

std::string family_of(const WriteRow& row) { return std::string(keyword_of(row).substr(1)); }

AsWritten as_written(const WriteRow& row, float v) {
    AsWritten w;
    w.text = field_text(row, in_file_unit(row, v));
    std::int32_t unused = 0;
    w.reads = read_back(w.text, w.value, unused, false);
    if (per_day(row)) w.value = w.value / 24.0f;  // the reader holds the day's value per hour
    return w;
}

bool written_per_day(const WriteRow& row) { return per_day(row); }

bool taken_as_written(const WriteRow& row, int cls, float v) {
    const AsWritten w = as_written(row, v);
    return w.reads && !reader_verdict(row.source, cls, w.value).changes(v);
}

std::string write_instead(const WriteRow& row, int cls, float v, const WriteRow* limit) {
    if (reader_verdict(row.source, cls, v).changes(v)) return {};
    return keep_line(row, v, as_written(row, v), [&](float x) { return taken_as_written(row, cls, x); }, limit);
}

std::optional<float> write_instead_value(const WriteRow& row, int cls, float v) {
    if (reader_verdict(row.source, cls, v).changes(v)) return std::nullopt;
    return keep_value(row, v, as_written(row, v), [&](float x) { return taken_as_written(row, cls, x); });
}

bool written_not_zero(const WriteRow& row, float v) {
    const AsWritten w = as_written(row, v);
    return w.reads && w.value != 0.0f;
}

std::string outcome_of(const Verdict& d, std::string_view family) {
    char b[64];
    switch (d.kind) {
        case Verdict::Kind::Takes: break;
        case Verdict::Kind::Stops: return "the next run would stop with: " + d.stop;
        case Verdict::Kind::Replaces: {
            // As a free-format write would follow the text with the value.
            rt::InternalUnit u(b, sizeof b);
            rt::free_format_write(u, {d.becomes});
            return "the next run would put in its place" +
                   std::string(rt::trim(std::string_view(b, sizeof b)).substr(1));
        }
        case Verdict::Kind::Asks: {
            const auto r = std::to_chars(b, b + sizeof b, d.becomes, std::chars_format::fixed, 1);
            return "the next run would set " + std::string(family) + " to " + std::string(b, r.ptr) +
                   " and ask at the keyboard";
        }
    }
    return {};
}

std::string holds_line(const WriteRow& row, float side) {
    const float end = side < 0.0f ? -FLT_MAX : FLT_MAX;
    const auto fits = [&row](float x) {
        float real = 0.0f;
        std::int32_t unused = 0;
        return read_back(field_text(row, x), real, unused, false);
    };
    if (fits(end) || !fits(0.0f)) return {};
    const std::string widest = field_text(row, first_holding(end, 0.0f, fits));
    return "the " + std::string(keyword_of(row)) + " field holds values " + (side < 0.0f ? "down" : "up") + " to " +
           widest;
}

float first_holding(float from, float to, const std::function<bool(float)>& holds) {
    std::int64_t no = rank_of(from), yes = rank_of(to);
    while (no - yes > 1 || yes - no > 1) {
        const std::int64_t mid = no + (yes - no) / 2;
        (holds(float_at(mid)) ? yes : no) = mid;
    }
    return float_at(yes);
}

std::string write_advice(const WriteRow& row, float x, bool or_more) {
    return "write " + shortest_text(in_file_unit(row, x)) + (or_more ? " or more" : " or less");
}

std::string change_from_zero(const std::vector<const WriteRow*>& rows) {
    // Keywords whose fields keep the same values share them.
    std::string way = "change ";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string values = off_zero(*rows[i], 1);
        const bool last_of_kind = i + 1 == rows.size() || off_zero(*rows[i + 1], 1) != values;
        way += std::string(i == 0 ? "" : " and ") + std::string(keyword_of(*rows[i]));
        if (last_of_kind) way += " from 0" + (values.empty() ? "" : " to " + values);
    }
    return way;
}

std::string mend_line(const std::vector<std::string>& ways) {
    std::string line = "to mend it, ";
    for (std::size_t i = 0; i < ways.size(); ++i) line += (i == 0 ? "" : ", or ") + ways[i];
    return line;
}

std::optional<float> nearest_holding(const WriteRow& row, float v, float away,
                                     const std::function<bool(float)>& holds) {
    if (holds(v)) return v;
    const float side = away > 0.0f ? 1.0f : -1.0f;
    // The values the field holds lie between its two widest ones: a value
    // beyond the nearer of them starts from it, and no value tried lies
    // beyond the farther, so that the narrow range a field holds of a large
    // value is never stepped over.
    const float near_end = field_end(row, -side), far_end = field_end(row, side);
    const auto beyond = [side](float x, float end) { return side > 0.0f ? x > end : x < end; };
    if (beyond(v, far_end)) return std::nullopt;
    float last = v;  // the last value tried, which does not hold
    if (beyond(near_end, v)) {
        last = near_end;
        if (holds(last)) return last;
    }
    // The values tried: steps away from there that double from the field's
    // resolution; where they would pass half way to 0, the value halved
    // instead (the values a reader takes often reach to 0), down to 0; past
    // 0, steps that double again.  The first value that holds ends it, and
    // the way back to the first that holds is halved from the last that
    // did not.
    const float from = last, first_step = std::max(field_resolution(row), FLT_MIN);
    const bool toward_zero = from * side < 0.0f;
    enum { Stepping, Halving, PastZero } phase = Stepping;
    float step = std::max(first_step, std::abs(from) * 1.0e-3f);
    for (int i = 0; i < 1024; ++i) {
        float next = 0.0f;
        if (phase == Stepping) {
            next = from + side * step;
            step *= 2.0f;
            if (toward_zero && !(std::abs(next) > std::abs(from) * 0.5f && next * from > 0.0f)) {
                phase = Halving;
                next = last * 0.5f;
            }
        } else if (phase == Halving) {
            next = std::abs(last) > FLT_MIN ? last * 0.5f : 0.0f;
            if (next == 0.0f) {
                phase = PastZero;
                step = first_step;
            }
        } else {
            next = side * step;
            step *= 2.0f;
        }
        const bool at_end = !std::isfinite(next) || !beyond(far_end, next);
        if (at_end) next = far_end;
        if (holds(next)) return first_holding(last, next, holds);
        if (at_end) break;
        last = next;
    }
    return std::nullopt;
}

namespace {

// `v` to `digits` significant digits, as a float.
float to_digits(double v, int digits) {
    char b[48];
    const auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::scientific, digits - 1);
    float d = 0.0f;
    std::from_chars(b, r.ptr, d, std::chars_format::scientific);
    return d;
}

}  // namespace

float tidy(const WriteRow& row, float x, float away, const std::function<bool(float)>& holds) {
    if (per_day(row) || !std::isfinite(x) || x == 0.0f) return x;  // a day's value would not read back as written
    const std::string shown = as_written(row, x).text;
    const double exponent = std::floor(std::log10(std::abs(static_cast<double>(x))));
    const auto beyond = [x, away](float d) { return away > 0.0f ? d >= x : d <= x; };
    for (int digits = 1; digits <= 7; ++digits) {
        // x to that many digits, the nearest way or else the way of `away`.
        float d = to_digits(x, digits);
        if (!beyond(d)) d = to_digits(static_cast<double>(d) + (away > 0.0f ? 1.0 : -1.0) *
                                                                   std::pow(10.0, exponent - digits + 1),
                                      digits);
        if (!beyond(d) || !holds(d)) continue;
        // Shown as x is, or else to the seven digits with which the
        // optimiser's files carry the vector, which a start value must keep.
        if (digits == 7 || as_written(row, d).text == shown) return d;
    }
    return x;
}

std::optional<float> nearest_tidy(const WriteRow& row, float v, float away, const std::function<bool(float)>& holds) {
    const std::optional<float> x = nearest_holding(row, v, away, holds);
    if (!x || *x == v) return x;
    return tidy(row, *x, away, holds);
}

std::optional<float> keep_value(const WriteRow& row, float v, const AsWritten& w,
                                const std::function<bool(float)>& kept) {
    if (!w.reads || w.value == v) return std::nullopt;
    // Away from what the field makes of v.
    return nearest_holding(row, v, v > w.value ? 1.0f : -1.0f, kept);
}

std::string keep_line(const WriteRow& row, float v, const AsWritten& w, const std::function<bool(float)>& kept,
                      const WriteRow* limit) {
    const std::optional<float> x = keep_value(row, v, w, kept);
    if (!x) return {};
    const std::string value = shortest_text(in_file_unit(row, v));
    const std::string shows =
        limit ? "the " + std::string(keyword_of(*limit)) + " limit " + value + " is tried as " + w.text + " in the " +
                    std::string(keyword_of(row)) + " field"
              : "the " + std::string(keyword_of(row)) + " field shows " + value + " as " + w.text;
    return shows + ": " + write_advice(row, *x, *x > v);
}

std::string off_zero(const WriteRow& row, int cls) {
    const auto kept = [&row, cls](float x) { return written_not_zero(row, x) && taken_as_written(row, cls, x); };
    const std::optional<float> up = nearest_tidy(row, 0.0f, 1.0f, kept);
    const std::optional<float> down = nearest_tidy(row, -0.0f, -1.0f, kept);
    if (up && down) return shortest_text(in_file_unit(row, *up)) + " or more (or " +
                           shortest_text(in_file_unit(row, *down)) + " or less)";
    if (up) return shortest_text(in_file_unit(row, *up)) + " or more";
    if (down) return shortest_text(in_file_unit(row, *down)) + " or less";
    return {};
}

const WriteRow* line_of(Table<float> AREA_VELDARIN::*table) {
    return find_line([table](const Target& t) {
        return t.kind == Target::Kind::RealTable && t.real_table == table && t.index == 1;
    });
}

const WriteRow* line_of(float AREA_VELDARIN::*scalar) {
    return find_line([scalar](const Target& t) { return t.kind == Target::Kind::Real && t.real_scalar == scalar; });
}

void refuse(const Refusal& r) {
    rt::console_line({});
    rt::console_words("Error: " + std::string(r.headline));
    for (const Shown& s : r.shown) {
        say_keyword(*s.row, s.cls);
        rt::console_words("written as " + s.text);
    }
    for (const std::string& line : r.says)
        if (!line.empty()) rt::console_words(line);
    for (const std::string_view a : r.advice) rt::console_words(a);
    stop_at(r.routine, keyword_of(*r.shown.begin()->row));
}

void check_rewrite(int fnum) {
    prepare_state_for_writing();
    for_each_row([fnum](const WriteRow& row) { check_fields(row, fnum); });
    // The rules first: they see every value of theirs as written, where a
    // value's own verdict sees the others as this run holds them.
    for (const GlobalsRule& rule : kGlobalsRules) check_rule_taken(rule);
    for_each_row([fnum](const WriteRow& row) { check_taken(row, fnum); });
}

}  // namespace par
