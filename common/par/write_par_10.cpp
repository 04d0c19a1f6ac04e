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
#include "par/write_par_engine.h"
#include "par/write_par_sections.h"
#include "runtime/layout.h"
#include "runtime/list_io.h"
#include "runtime/platform/platform.h"
#include "runtime/replacement.h"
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

}  // namespace

namespace par {

namespace {

// A table shorter than its class count would have the writer read past its
// end: a fault of the program, not of the parameter file.
[[noreturn]] void short_table(const WriteRow& row, std::int64_t found, int n) {
    throw std::logic_error("write_par_10: the line \"" + std::string(rt::trim(row.text)) + "\" finds " +
                           std::to_string(found) + " of its " + std::to_string(n) + " values in the model state");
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

void write_line(rt::Unit& u, std::string_view text) { rt::write_fields(u, layouts().line, {text}); }

const rt::FieldLayout& row_layout(const WriteRow& row) {
    const auto f = static_cast<std::size_t>(row.field);
    return row.count == Count::One ? layouts().scalar[f] : layouts().per_class[f];
}

// Truncation toward zero.  A value beyond the 32-bit integers (never a channel
// type) gives the lowest integer, as the processor's own conversion does.
std::int32_t truncated(float v) {
    if (!(v > -2147483904.0f && v < 2147483648.0f)) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

}  // namespace

// ---------------------------------------------------------------------------
// The values of a line.

bool row_written(const WriteRow& row) {
    switch (row.when) {
        case When::Always: return true;
        case When::FactorMode: return av.sublimation_mode == 1;
        case When::RateMode: return av.sublimation_mode != 1;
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

rt::Item row_values(const WriteRow& row, int n, int fnum, std::vector<float>& strided, std::vector<float>& work) {
    rt::Item item = target_item(row.source, n, strided);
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

std::string field_text(const WriteRow& row, const rt::Item& value) {
    char buffer[64];
    rt::InternalUnit u(buffer, sizeof buffer);
    rt::write_fields(u, layouts().alone[static_cast<std::size_t>(row.field)], {value});
    std::string_view t = rt::trim(std::string_view(buffer, sizeof buffer));
    return std::string(t.substr(std::min(t.size(), t.find_first_not_of(' '))));
}

float field_resolution(const WriteRow& row) { return kForms[static_cast<std::size_t>(row.field)].resolution; }

// ---------------------------------------------------------------------------
// The engine.

void write_row(rt::Unit& u, const WriteRow& row, int fnum) {
    if (!row_written(row)) return;
    if (row.field == Field::Comment) return write_line(u, row.text);

    const int n = values_on_line(row.count);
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

void prepare_state_for_writing() { av.itype = truncated(av.itype_as_real); }

}  // namespace par

namespace {

void write_section(rt::Unit& u, const WriteSection& s, int fnum) {
    if (s.before) s.before();
    par::write_line(u, s.header);
    for (const WriteRow& row : s.lines) par::write_row(u, row, fnum);
    par::write_line(u, s.end);
    par::write_line(u, "#");
}

// ---------------------------------------------------------------------------
// The frame.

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
    const std::tm tm = rt::platform::local_time(t);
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

void WRITE_PAR_10(int un, int fnum) {
    par::prepare_state_for_writing();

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
