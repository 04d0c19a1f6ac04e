// WRITE_PAR_10: writes the parameter file from the model state in its fixed
// layout: the file type and creation date lines, the kept comments, and the
// thirteen sections of write_par_sections.cpp, each walked row by row by one
// engine.
//
// A parameter file that the writer opens itself is written through a
// replacement unit: the new content goes to a temporary file beside it, which
// takes the file's place only once it is complete and closed.  A failed write
// or close ends the run and leaves the old file as it was, so the next run
// never reads a half-written parameter file.  (A folder that refuses the
// temporary file has the complete content written over the file instead.)
#include "par/write_par_10.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "par/par_values.h"
#include "par/write_par_sections.h"
#include "runtime/layout.h"
#include "runtime/list_io.h"
#include "runtime/stops.h"
#include "runtime/units.h"
#include "state/area_veldarin.h"

namespace {

using par::Conversion;
using par::Count;
using par::Field;
using par::WriteRow;
using par::WriteSection;

constexpr int kDiagnosticsUnit = 51;  // the echo variant writes after the diagnostics
constexpr int kFratioFileIndex = 26;  // the file index that carries FRATIO in the interception table
constexpr float kFileVersion = 10.1f;

// ---------------------------------------------------------------------------
// Field layouts, parsed once: a line of its own text, and for each value field
// a scalar line (keyword, value, trailer), a per-class line (keyword, the
// value group once per class, trailer) and the field alone.

struct FieldForm {
    const char* descriptor;
    const char* group_end;  // what follows each value of a per-class line
    // The smallest value above 0 that the field does not show as 0; 0 for a
    // field that shows every value above 0 as such.
    float resolution = 0.0f;
};

constexpr FieldForm kForms[] = {
    {nullptr, nullptr},       // Comment
    {"i7", ","},              // I7
    {"i12", ","},             // I12
    {"f10.3", ",", 0.001f},   // F10_3
    {"f10.6", ",", 1.0e-6f},  // F10_6
    {"f12.1", ",", 0.1f},     // F12_1
    {"f12.3", ",", 0.001f},   // F12_3
    {"g12.3", ","},           // G12_3
    // A class name: its ten characters, or its quoted form (name_field).
    {"a", "  ,"},             // A10
};

struct Layouts {
    rt::FieldLayout line{"(a)"};
    std::vector<rt::FieldLayout> scalar, per_class, alone;

    Layouts() {
        for (const FieldForm& form : kForms) {
            if (!form.descriptor) {  // a comment line is its own text
                scalar.emplace_back("(a)");
                per_class.emplace_back("(a)");
                alone.emplace_back("(a)");
                continue;
            }
            const std::string d = form.descriptor;
            scalar.emplace_back("(a," + d + ",a)");
            per_class.emplace_back("(a,<1>(" + d + ",'" + form.group_end + "'),a)");
            alone.emplace_back("(" + d + ")");
        }
    }
};

const Layouts& layouts() {
    static const Layouts l;
    return l;
}

// ---------------------------------------------------------------------------
// The values of a line.

bool row_written(const WriteRow& row) {
    switch (row.when) {
        case par::When::Always: return true;
        case par::When::FactorMode: return av.sublimation_mode == 1;
        case par::When::RateMode: return av.sublimation_mode != 1;
    }
    return true;
}

bool converts(const WriteRow& row, int fnum) {
    switch (row.conversion) {
        case Conversion::None: return false;
        case Conversion::PerDay: return av.sublimation_mode != 1;
        case Conversion::OneForFile26:
        case Conversion::TimesFratio26: return fnum == kFratioFileIndex;
    }
    return false;
}

// A table shorter than its class count would have the writer read past its
// end: a fault of the program, not of the parameter file.
[[noreturn]] void short_table(const WriteRow& row, std::int64_t found, int n) {
    throw std::logic_error("write_par_10: the line \"" + std::string(rt::trim(row.text)) + "\" finds " +
                           std::to_string(found) + " of its " + std::to_string(n) + " values in the model state");
}

// The row's values as one item of up to n elements (fewer when a table holds
// fewer); a converted value goes into `work`, the model state keeps its own.
rt::Item row_values(const WriteRow& row, int n, int fnum, std::vector<float>& strided, std::vector<float>& work) {
    rt::Item item = par::target_item(row.source, n, strided);
    if (!converts(row, fnum)) return item;

    const std::size_t count = item.count;
    work.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        const float v = item.real_at(k);
        float& w = work[k];
        switch (row.conversion) {
            case Conversion::PerDay: w = v * 24.0f; break;
            case Conversion::OneForFile26: w = 1.0f; break;
            case Conversion::TimesFratio26:
                if (av.FRATIO.extent() < n) short_table(row, av.FRATIO.extent(), n);
                w = v * av.FRATIO(static_cast<std::int64_t>(k + 1));
                break;
            case Conversion::None: w = v; break;
        }
    }
    return rt::Item(std::span<const float>(work));
}

// ---------------------------------------------------------------------------
// Class names.  A name goes into its field as its ten characters when a
// free-format read takes them back as that one name; otherwise (a blank, tab,
// comma or slash inside it, a blank in front, an apostrophe or quote in front,
// a repeat form such as 3*x) between apostrophes, an apostrophe in it doubled,
// and as wide as that takes.

bool reads_back_bare(std::string_view name) {
    Name10 back;  // blank, as every name of a fresh reader is
    const std::string field = std::string(name) + "  ,";
    rt::InternalUnit u(field);
    return rt::free_format_read_status(u, {back}) == 0 && back == name;
}

std::string name_field(std::string_view name) {
    if (reads_back_bare(name)) return std::string(name);
    std::string quoted = "'";
    for (const char c : rt::trim(name)) {
        quoted += c;
        if (c == '\'') quoted += c;
    }
    quoted += '\'';
    if (quoted.size() < name.size()) quoted.resize(name.size(), ' ');
    return quoted;
}

// ---------------------------------------------------------------------------
// The engine.

void write_line(rt::Unit& u, std::string_view text) { rt::write_fields(u, layouts().line, {text}); }

const rt::FieldLayout& row_layout(const WriteRow& row) {
    const auto f = static_cast<std::size_t>(row.field);
    return row.count == Count::One ? layouts().scalar[f] : layouts().per_class[f];
}

void write_row(rt::Unit& u, const WriteRow& row, int fnum) {
    if (!row_written(row)) return;
    if (row.field == Field::Comment) return write_line(u, row.text);

    const int n = par::values_on_line(row.count);
    std::vector<float> strided, work;
    const rt::Item values = row_values(row, n, fnum, strided, work);
    if (static_cast<int>(values.count) != n) short_table(row, static_cast<std::int64_t>(values.count), n);
    const int counts[] = {n};
    if (values.kind != rt::Item::Kind::Text) {
        const rt::Item items[] = {rt::Item(row.text), values, rt::Item(row.trailer)};
        return rt::write_fields(u, row_layout(row), items, counts);
    }
    // Names: one item per class, each as wide as its field.
    std::vector<std::string> fields;
    for (std::size_t k = 0; k < values.count; ++k)
        fields.push_back(name_field(std::string_view(values.text_at(k), values.len)));
    std::vector<rt::Item> items{rt::Item(row.text)};
    for (const std::string& f : fields) items.emplace_back(std::string_view(f));
    items.emplace_back(row.trailer);
    rt::write_fields(u, row_layout(row), items, counts);
}

void write_section(rt::Unit& u, const WriteSection& s, int fnum) {
    if (s.before) s.before();
    write_line(u, s.header);
    for (const WriteRow& row : s.lines) write_row(u, row, fnum);
    write_line(u, s.end);
    write_line(u, "#");
}

// ---------------------------------------------------------------------------
// The check before anything is replaced: every value as its field shows it
// must read back, a calibrated step must read back above 0, river-class steps
// need the file's river-class count, and every line must fit the reader.

// The keyword of a line: its keyword field up to a blank or comma.
std::string_view keyword_of(const WriteRow& row) {
    const std::string_view t = row.text;
    return t.substr(0, t.find_first_of(" ,"));
}

// The field as the writer fills it, without its blanks.
std::string field_text(const WriteRow& row, const rt::Item& value) {
    char buffer[64];
    rt::InternalUnit u(buffer, sizeof buffer);
    rt::write_fields(u, layouts().alone[static_cast<std::size_t>(row.field)], {value});
    std::string_view t = rt::trim(std::string_view(buffer, sizeof buffer));
    return std::string(t.substr(std::min(t.size(), t.find_first_not_of(' '))));
}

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

[[noreturn]] void stop_at(std::string_view place) {
    rt::console_line({});
    rt::stop_with_message("Program aborted in write_par_10 @ " + std::string(place));
}

[[noreturn]] void value_too_wide(const WriteRow& row, int cls, const rt::Item& value, const std::string& text) {
    rt::console_line({});
    rt::console_line({"Error: a value that its field in the par file cannot hold"});
    say_keyword(row, cls);
    rt::console_line({"value", value});
    rt::console_line({"would be written as ", std::string_view(text)});
    rt::console_lines({"and the next run could not read it.", "The par file is left as it was: please check the value",
                       "(in the par file, or in variables_in.txt for a trial)"});
    stop_at(keyword_of(row));
}

[[noreturn]] void step_shown_as_zero(const WriteRow& row, int cls, float step, const std::string& text) {
    const FieldForm& form = kForms[static_cast<std::size_t>(row.field)];
    rt::console_line({});
    rt::console_line({"Error: a calibrated step that the par file would show as 0"});
    say_keyword(row, cls);
    rt::console_line({"step", step});
    rt::console_line({"would be written as ", std::string_view(text), " and the next run would not calibrate it."});
    rt::console_line({"smallest step this field keeps: ", std::string_view(field_text(row, form.resolution))});
    rt::console_line({"The par file is left as it was: please change the step"});
    stop_at(keyword_of(row));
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
    stop_at(":RiverClasses");
}

[[noreturn]] void line_too_long(const WriteRow& row, std::size_t columns) {
    rt::console_line({});
    rt::console_line({"Error: a line of the par file would be longer than the reader holds"});
    say_keyword(row);
    rt::console_line({"columns =", static_cast<std::int32_t>(columns)});
    rt::console_line({"most columns read =", par::kMaxLineColumns});
    rt::console_line({"The par file is left as it was"});
    stop_at(keyword_of(row));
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

void check_row(const WriteRow& row, int fnum) {
    if (!row_written(row) || row.field == Field::Comment) return;
    const int n = par::values_on_line(row.count);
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
    if (length.longest > static_cast<std::size_t>(par::kMaxLineColumns)) line_too_long(row, length.longest);
}

// ---------------------------------------------------------------------------
// The frame.

// Truncation toward zero.  A value beyond the 32-bit integers (never a channel
// type) gives the lowest integer, as the processor's own conversion does.
std::int32_t truncated(float v) {
    if (!(v > -2147483904.0f && v < 2147483648.0f)) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

void write_echo_lines(rt::Unit& u) {
    rt::free_format_write(u, {});
    rt::free_format_write(u, {"echo the parameter file fln=", path_entry(av.FLN, 2)});
    rt::free_format_write(u, {});
}

void open_parameter_file(int un, const Path256& path) {
    if (rt::open_replacement_status(un, path.view(), rt::OpenStatus::Unknown) == 0) return;
    rt::console_line({" Error opening", path});
    rt::console_line({"on unit=", un});
    rt::console_line({});
    rt::stop_with_message(" Program aborted in write_par_10 @ ~104");
}

void write_file_type(rt::Unit& u) {
    static const rt::FieldLayout kFileType(
        "(':FileType, ','VeldarinParameter, ',f10.2,',# parameter file version number')");
    rt::write_fields(u, kFileType, {kFileVersion});
}

// The local date as yyyymmdd and time as hhmmss.sss.
void local_date_and_time(Text<8>& cday, Text<10>& time) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    localtime_r(&t, &tm);
    char d[48], h[48];
    std::snprintf(d, sizeof d, "%04d%02d%02d", (tm.tm_year + 1900) % 10000, tm.tm_mon + 1, tm.tm_mday);
    std::snprintf(h, sizeof h, "%02d%02d%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    cday = std::string_view(d);
    time = std::string_view(h);
}

void write_creation_date(rt::Unit& u) {
    static const rt::FieldLayout kCreationDate("(':CreationDate ,',a4,'-',a2,'-',a2,'  ',a2,':',a2,':',a2)");
    Text<8> CDAY;
    Text<10> TIME;
    local_date_and_time(CDAY, TIME);
    rt::write_fields(u, kCreationDate,
                     {CDAY.sub(1, 4), CDAY.sub(5, 6), CDAY.sub(7, 8), TIME.sub(1, 2), TIME.sub(3, 4), TIME.sub(5, 6)});
}

void write_kept_comments(rt::Unit& u) {
    static const rt::FieldLayout kComment("(a72)");
    const std::int64_t n = std::min<std::int64_t>(av.comment_count, av.PARFILECOMMENT.extent());
    for (std::int64_t i = 1; i <= n; ++i) rt::write_fields(u, kComment, {av.PARFILECOMMENT(i)});
}

}  // namespace

void par::check_rewrite(int fnum) {
    for (const WriteSection& s : par::kWriteSections) {
        if (s.before) s.before();  // as the writer leaves the model state for the section
        for (const WriteRow& row : s.lines) check_row(row, fnum);
    }
}

void WRITE_PAR_10(int un, int fnum) {
    // The channel type goes back to what it was before the parameter file was read.
    av.itype = truncated(av.itype_as_real);

    const Path256& path = path_entry(av.FILENAME, fnum);
    if (un == kDiagnosticsUnit)
        write_echo_lines(rt::unit(un));
    else if (fnum != 0)
        open_parameter_file(un, path);

    rt::Unit& u = rt::unit(un);
    write_file_type(u);
    write_creation_date(u);
    write_kept_comments(u);
    for (const WriteSection& s : par::kWriteSections) write_section(u, s, fnum);

    // On a unit the caller opened as an ordinary file Replace is the same as
    // Keep; on a replacement unit it puts the finished file in place.
    if (un != kDiagnosticsUnit) rt::close_unit(un, rt::CloseStatus::Replace);
    if (fnum > 0) rt::console_line({path.sub(1, 50), "written"});
    if (av.iopt == 2) rt::console_line({"param before return @ 9989"});
}
