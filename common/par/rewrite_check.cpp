// The check before the parameter file is replaced.  The file is looked at as
// the writer would write it from the model state, line by line through the
// writer's own tables, fields and conversions:
//
// - every value as its field shows it must read back as a number, a
//   calibrated step must read back above 0, river-class steps need the
//   file's river-class count, and every line must fit the reader;
// - the next run's reader must take every value as it is written: a value
//   its checks would stop on, ask about at the keyboard, or replace with one
//   that this run does not hold stops this run instead.
//
// A run stopped here replaces nothing, so the calibration goes on from the
// file the last clean run wrote.
#include "par/rewrite_check.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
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

// The shortest decimal text without an exponent that reads back as the float.
std::string shortest_text(float v) {
    char b[64];
    const auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed);
    return std::string(b, r.ptr);
}

// ---------------------------------------------------------------------------
// Values the next run could not read back.

[[noreturn]] void value_too_wide(const WriteRow& row, int cls, const rt::Item& value, const std::string& text) {
    rt::console_line({});
    rt::console_line({"Error: a value that its field in the par file cannot hold"});
    say_keyword(row, cls);
    rt::console_line({"value", value});
    rt::console_line({"would be written as ", std::string_view(text)});
    rt::console_lines({"and the next run could not read it.", "The par file is left as it was: please check the value",
                       "(in the par file, or in variables_in.txt for a trial)"});
    stop_at(kRoutine, keyword_of(row));
}

// The smallest step above 0 that the row's field does not show as 0.
float smallest_kept_step(const WriteRow& row) {
    float v = field_resolution(row) / 2.0f;
    float real = 0.0f;
    std::int32_t unused = 0;
    while (!(read_back(field_text(row, v), real, unused, false) && real > 0.0f)) v = std::nextafter(v, 1.0f);
    return v;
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
    rt::console_line({std::string_view(steps)});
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
            if (!read_back(text, real, integer, is_integer)) value_too_wide(row, cls, value, text);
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

std::string family_of(const WriteRow& row) { return std::string(keyword_of(row).substr(1)); }

[[noreturn]] void not_taken(const WriteRow& row, int cls, const AsWritten& w, const Verdict& d) {
    std::string outcome;
    if (d.kind == Verdict::Kind::Stops) {
        outcome = "the next run would stop with: " + d.stop;
    } else {
        // As a free-format write would follow the text with the value.
        char b[64];
        rt::InternalUnit u(b, sizeof b);
        rt::free_format_write(u, {d.becomes});
        outcome = "the next run would put in its place" + std::string(rt::trim(std::string_view(b, sizeof b)).substr(1));
    }
    refuse({"a value that the next run would not take as it is written",
            {{&row, cls, w.text}},
            outcome,
            family_of(row) + " " + d.accepts,
            {"The par file is left as it was: please check the value",
             "(in the par file, or in variables_in.txt for a trial)"},
            kRoutine});
}

void check_taken(const WriteRow& row, int fnum) {
    if (!reader_reads_the_value(row, fnum)) return;
    const int n = values_on_line(row.count);
    std::vector<float> strided;
    const rt::Item held = target_item(row.source, n, strided);
    for (std::size_t k = 0; k < held.count; ++k) {
        const int cls = static_cast<int>(k) + 1;
        const float v = held.real_at(k);
        const AsWritten w = as_written(row, v);
        const Verdict d = reader_verdict(row.source, cls, w.value);
        // A value the reader replaces with the one this run holds (a floor
        // that its field shows as 0, say) gives the next run the same model.
        if (d.kind == Verdict::Kind::Stops || (d.kind == Verdict::Kind::Replaces && d.becomes != v))
            not_taken(row, cls, w, d);
    }
}

// A melt-factor adjustment above 0 needs both melt-factor bounds above 0.
void check_fmadjust_taken() {
    const WriteRow* rows[] = {line_of(&AREA_VELDARIN::fmadjust), line_of(&AREA_VELDARIN::fmalow),
                              line_of(&AREA_VELDARIN::fmahigh)};
    const float held[] = {av.fmadjust, av.fmalow, av.fmahigh};
    AsWritten w[3];
    for (int i = 0; i < 3; ++i) {
        if (!rows[i]) return;
        w[i] = as_written(*rows[i], held[i]);
    }
    if (!fmadjust_withdrawn(w[0].value, w[1].value, w[2].value)) return;
    refuse({"a value that the next run would not take as it is written",
            {{rows[0], 0, w[0].text}, {rows[1], 0, w[1].text}, {rows[2], 0, w[2].text}},
            "the next run would set fmadjust to 0.0 and ask at the keyboard",
            "fmadjust above 0 only while fmalow and fmahigh are not 0",
            {"The par file is left as it was: please check the values",
             "(in the par file, or in variables_in.txt for a trial)"},
            kRoutine});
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

std::string_view keyword_of(const WriteRow& row) {
    const std::string_view t = row.text;
    return t.substr(0, t.find_first_of(" ,"));
}

AsWritten as_written(const WriteRow& row, float v) {
    const bool per_day = row.conversion == Conversion::PerDay && converts(row, 0);
    AsWritten w;
    w.text = field_text(row, per_day ? v * 24.0f : v);
    std::int32_t unused = 0;
    w.reads = read_back(w.text, w.value, unused, false);
    if (per_day) w.value = w.value / 24.0f;  // the reader holds the day's value per hour
    return w;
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
    const std::string headline = "Error: " + std::string(r.headline);
    rt::console_line({std::string_view(headline)});
    for (const Shown& s : r.shown) {
        say_keyword(*s.row, s.cls);
        rt::console_line({"written as ", std::string_view(s.text)});
    }
    if (!r.outcome.empty()) rt::console_line({std::string_view(r.outcome)});
    const std::string accepts = "the reader takes " + r.accepts;
    if (!r.accepts.empty()) rt::console_line({std::string_view(accepts)});
    for (const std::string_view a : r.advice) rt::console_line({a});
    stop_at(r.routine, keyword_of(*r.shown.begin()->row));
}

void check_rewrite(int fnum) {
    prepare_state_for_writing();
    for_each_row([fnum](const WriteRow& row) { check_fields(row, fnum); });
    for_each_row([fnum](const WriteRow& row) { check_taken(row, fnum); });
    check_fmadjust_taken();
}

}  // namespace par
