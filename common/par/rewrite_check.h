// The check before the parameter file is replaced: the next run must read
// back what this run writes, and take it as it stands.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "par/reader_verdict.h"
#include "par/write_par_sections.h"

namespace par {

// The parameter file as WRITE_PAR_10(un, fnum) would write it from the model
// state, checked before anything is replaced.  The run stops with a message
// (exit status 0) at a value that its field cannot hold, a calibrated step
// that its field would show as 0, a river class calibrated in a file read
// without ":RiverClasses" (the rewritten file states it, and the next run's
// vector would differ), a line longer than the reader holds, and a value
// that the next run's reader would stop on, ask about or replace with one
// this run does not hold: in its value checks, its later checks, and the
// rules over several values (a melt-factor adjustment with its bounds, a
// latitude with the method switch that needs it).
void check_rewrite(int fnum);

// What to write for a value its field cannot hold, where the caller knows
// more than the field and the reader (a limit the set-up takes): the value,
// and the lines that name what must move with it.
struct TooWide {
    float write;
    std::vector<std::string> moves;
};
// The check's refusal of value `cls` (from 1) of the line of `row`, `v` in
// the model state's unit, which its field cannot hold, told `advice`.
[[noreturn]] void refuse_too_wide(const WriteRow& row, int cls, float v, const TooWide& advice);

// A value as the rewritten file shows it and the next run's reader holds it.
struct AsWritten {
    std::string text;    // the field without its blanks
    bool reads = false;  // a free-format read takes the field as a number
    float value = 0.0f;  // what the reader holds once it has read the field, in the model state's unit
};

// The value `v` (in the model state's unit) on the line of `row`.
AsWritten as_written(const WriteRow& row, float v);

// The line states its values per day where the model state holds them per
// hour (the sublimation rate and its limits).
bool written_per_day(const WriteRow& row);

// The line that carries a table of the model state from its first element,
// or a scalar, under the current sublimation_mode; nullptr for none.
const WriteRow* line_of(Table<float> AREA_VELDARIN::*table);
const WriteRow* line_of(float AREA_VELDARIN::*scalar);

// The keyword of a line: its keyword field up to a blank or comma.
std::string_view keyword_of(const WriteRow& row);
// The keyword without its colon, as the reader's messages name a value.
std::string family_of(const WriteRow& row);

// What the next run's reader would do with a value, in words.
std::string outcome_of(const Verdict& d, std::string_view family);

// The widest values the field of `row` holds: "the :lat field holds values
// up to 999999.938" (or "down to" for a negative `side`); empty for a field
// that holds every value of that side.
std::string holds_line(const WriteRow& row, float side);

// The next run's reader takes value `cls` (from 1) of the row's line as its
// field shows `v`: it reads back and no check stops, asks or puts in its
// place another value than `v`.
bool taken_as_written(const WriteRow& row, int cls, float v);

// For a value `v` that the reader would take as it stands but not as its
// field shows it, the keep_line of the nearest value it takes as written;
// empty otherwise; for a limit of the value, named by the limit's keyword.
// write_instead_value: that value.
std::string write_instead(const WriteRow& row, int cls, float v, const WriteRow* limit = nullptr);
std::optional<float> write_instead_value(const WriteRow& row, int cls, float v);

// What to write for a value `v` (in the model state's unit) that the field
// of `row` shows as `w`, which the next run would not take as it stands:
// the value nearest to `v`, away from `w`, that `kept` takes.  "the :tempa3
// field shows 0.0003 as 0.000: write 0.0005 or more"; empty when the field
// shows `v` as it is or no such value lies that way.  For a limit `v` of
// the value of `row`, tried in its field, the line names the limit's own
// keyword, which is the one to write: "the :fmalowlow limit 0.0004 is tried
// as 0.000 in the :fmalow field: write 0.0005 or more".
std::string keep_line(const WriteRow& row, float v, const AsWritten& w, const std::function<bool(float)>& kept,
                      const WriteRow* limit = nullptr);
// The value that keep_line names; nothing where it names none.
std::optional<float> keep_value(const WriteRow& row, float v, const AsWritten& w,
                                const std::function<bool(float)>& kept);

// The value nearest to `v` on the side of `away` (above 0: greater values)
// at which `holds` becomes true, for a test that holds only of values the
// field of `row` holds: looked for among those values (from the field's
// widest where `v` lies beyond it, never beyond the widest on the other
// side), in steps that double from the field's resolution and, on the way
// to 0, in halves; `v` itself where it holds, nothing where no such value
// lies that way.
std::optional<float> nearest_holding(const WriteRow& row, float v, float away,
                                     const std::function<bool(float)>& holds);

// A value of few digits for `x`, a value at which `holds` became true on
// the way of `away`: the one of fewest significant digits from `x` on that
// way that still holds and that the field of `row` shows as it shows `x`,
// else `x` to seven digits on that way where that holds (the optimiser's
// files carry seven); `x` itself where none does.
float tidy(const WriteRow& row, float x, float away, const std::function<bool(float)>& holds);

// What to write for `v` on the side of `away` for `holds`: `v` itself where
// it holds, else the nearest value that does (nearest_holding) in few digits
// (tidy).
std::optional<float> nearest_tidy(const WriteRow& row, float v, float away, const std::function<bool(float)>& holds);

// The values nearest to 0, on either side, that the field of `row` writes as
// other than 0 and the reader takes as written (value `cls`): "0.0005 or
// more (or -0.0005 or less)", in the file's unit.
std::string off_zero(const WriteRow& row, int cls);

// "write 0.0005 or more" (or "or less"): the value `x` of the row, in the
// model state's unit, as the file states it.
std::string write_advice(const WriteRow& row, float x, bool or_more);

// "to mend it, lower :fmadjust to 0 or less, or change :fmalow from 0 to
// 0.0005 or more (or -0.0005 or less)": the ways out of a refusal that no
// single value mends, each a keyword and the way to change it.
std::string mend_line(const std::vector<std::string>& ways);

// "change :fmalow and :fmahigh from 0 to 0.0005 or more (or -0.0005 or
// less)": a way out that moves values off 0, each to the nearest value its
// field keeps and the reader takes.
std::string change_from_zero(const std::vector<const WriteRow*>& rows);

// The float nearest to `from` on the way to `to` at which `holds` becomes
// true, for a test that is false at `from`, true at `to`, and stays true
// once it holds (a field that holds a value holds every smaller one, a value
// the reader takes is followed by more it takes).
float first_holding(float from, float to, const std::function<bool(float)>& holds);

// The value `v` of the row is written as a value other than 0.
bool written_not_zero(const WriteRow& row, float v);

// A refusal before anything is replaced: the lines that say what was found,
// what the next run would do and what to write, then a stop "Program
// aborted in <routine> @ <keyword of the first value shown>".  Every text
// keeps to the console's records, broken between words.
struct Shown {
    const WriteRow* row;
    int cls;           // 0 for a line of one value
    std::string text;  // the value as written
};
struct Refusal {
    std::string_view headline;           // after "Error: "
    std::vector<Shown> shown;            // each: its keyword (and class), then "written as" its text
    std::vector<std::string> says;       // what the next run would do, what it takes, what to write (empty: none)
    std::span<const std::string_view> advice;
    std::string_view routine;
};
[[noreturn]] void refuse(const Refusal& r);

}  // namespace par
