// The value checks of the parameter file reader and the monthly values it
// derives.  Checks that walk the land or river classes are rows of data (the
// table, the test, the message and what a failure does) walked by one
// routine; checks of a single global value likewise.  The sequence in which
// they run is fixed: a later check sees what an earlier one corrected.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "par/par_stages.h"
#include "par/reader_verdict.h"
#include "runtime/layout.h"
#include "runtime/list_io.h"
#include "runtime/stops.h"
#include "runtime/units.h"
#include "state/area_veldarin.h"

namespace par {

namespace {

using A = AREA_VELDARIN;

constexpr int kDiagnosticsUnit = 51;

// ---------------------------------------------------------------------------
// Messages.  A line is either a free-format write of its pieces, in which
// kClass stands for the class number and kValue for the value tested, or a
// field layout that takes the class number and the value.  Layouts are kept
// as their notation and made where they are written: a check may run from an
// object that another file makes at static start, before this file's own.

enum class Slot : std::uint8_t { None, Text, Class, Value };

struct Piece {
    Slot slot = Slot::None;
    const char* text = nullptr;
};
constexpr Piece T(const char* s) { return {Slot::Text, s}; }
constexpr Piece kClass{Slot::Class};
constexpr Piece kValue{Slot::Value};

struct Say {
    std::array<Piece, 4> pieces{};              // no pieces: an empty line
    const char* layout = nullptr;               // when set, the line is written through it
};
using Message = std::span<const Say>;

void say(rt::Unit& u, const Say& s, std::int32_t cls, float value) {
    if (s.layout) {
        rt::write_fields(u, rt::FieldLayout(s.layout), {cls, value});
        return;
    }
    std::vector<rt::Item> items;
    for (const Piece& p : s.pieces) {
        switch (p.slot) {
            case Slot::None: break;
            case Slot::Text: items.emplace_back(p.text); break;
            case Slot::Class: items.emplace_back(cls); break;
            case Slot::Value: items.emplace_back(value); break;
        }
    }
    rt::free_format_write(u, rt::Items(items));
}

void say_all(rt::Unit& u, Message m, std::int32_t cls = 0, float value = 0.0f) {
    for (const Say& s : m) say(u, s, cls, value);
}

void trace(const char* text) {
    if (av.iopt == 2) rt::console_line({text});
}

// ---------------------------------------------------------------------------
// Tests.  Every failure is an ordered comparison, so a value that is not a
// number fails none of them; a value equal to a bound passes.

enum class Fails : std::uint8_t { AtMostZero, AtLeastZero, Below, Above, Outside };

struct Bound {
    Fails fails;
    float lo = 0.0f;
    float hi = 0.0f;

    bool failed_by(float v) const {
        switch (fails) {
            case Fails::AtMostZero: return v <= 0.0f;
            case Fails::AtLeastZero: return v >= 0.0f;
            case Fails::Below: return v < lo;
            case Fails::Above: return v > hi;
            case Fails::Outside: return v < lo || v > hi;
        }
        return false;
    }
};
constexpr Bound at_most_zero() { return {Fails::AtMostZero}; }
constexpr Bound at_least_zero() { return {Fails::AtLeastZero}; }
constexpr Bound below(float lo) { return {Fails::Below, lo}; }
constexpr Bound above(float hi) { return {Fails::Above, 0.0f, hi}; }
constexpr Bound outside(float lo, float hi) { return {Fails::Outside, lo, hi}; }

// ---------------------------------------------------------------------------
// Checks over the classes.

enum class OnFail : std::uint8_t {
    Stop,     // the message, then the stop text: the first failing class ends the run
    Report,   // the message; the pass goes on and may end in its summary
    Correct,  // the message, then the value becomes `corrected`
    Pause,    // the message, then the pause prompt `text`
};

struct ClassTest {
    Table<float> A::*values;
    Bound bound;
    Message message;
    OnFail on_fail;
    const char* text = nullptr;  // stop text or pause prompt
    float corrected = 0.0f;
    // Message, pause and stop only when the file is set up for a single run
    // (numa and ddsflg both 0); a correction is made whatever they are.
    bool single_run_only = false;
};

enum class Classes : std::uint8_t {
    Land,          // 1 .. classcount
    LandButWater,  // 1 .. classcount - 2, then classcount
    Water,         // classcount - 1
    Rivers,        // 1 .. nrvr
    RiversInFile,  // 1 .. nbsn, the river classes the file states
};

// One walk over the classes; each class meets every test of the pass before
// the next class is looked at.  A pass whose `summary` is set ends, when any
// class failed, with the summary lines, a pause and a stop.
struct ClassPass {
    Classes classes;
    std::span<const ClassTest> tests;
    Message summary = {};
    const char* pause = nullptr;
    const char* stop = nullptr;
    bool (*applies)() = nullptr;  // the pass runs only when this holds
};

bool covers(Classes c, std::int32_t i) {
    if (i < 1) return false;
    switch (c) {
        case Classes::Land: return i <= av.classcount;
        case Classes::LandButWater: return i <= av.classcount - 2 || i == av.classcount;
        case Classes::Water: return i == av.classcount - 1;
        case Classes::Rivers: return i <= av.nrvr;
        case Classes::RiversInFile: return i <= av.nbsn;
    }
    return false;
}

std::vector<std::int32_t> class_numbers(Classes c) {
    const bool rivers = c == Classes::Rivers || c == Classes::RiversInFile;
    const std::int32_t last = rivers ? std::max(av.nrvr, av.nbsn) : av.classcount;
    std::vector<std::int32_t> v;
    for (std::int32_t i = 1; i <= last; ++i)
        if (covers(c, i)) v.push_back(i);
    return v;
}

bool single_run() { return av.numa == 0 && av.ddsflg == 0; }

void run_pass(const ClassPass& p) {
    if (p.applies && !p.applies()) return;
    bool any_failed = false;
    for (const std::int32_t i : class_numbers(p.classes)) {
        for (const ClassTest& t : p.tests) {
            Table<float>& table = av.*t.values;
            if (i < 1 || i > table.extent()) continue;
            float& v = table(i);
            if (!t.bound.failed_by(v)) continue;
            any_failed = true;
            const bool talk = !t.single_run_only || single_run();
            if (talk) say_all(rt::console_out(), t.message, i, v);
            switch (t.on_fail) {
                case OnFail::Stop:
                    if (talk) rt::stop_with_message(t.text);
                    break;
                case OnFail::Report: break;
                case OnFail::Correct: v = t.corrected; break;
                case OnFail::Pause:
                    if (talk) rt::pause_prompt(t.text);
                    break;
            }
        }
    }
    if (any_failed && p.stop) {
        say_all(rt::console_out(), p.summary);
        rt::pause_prompt(p.pause);
        rt::stop_with_message(p.stop);
    }
}

// ---------------------------------------------------------------------------
// Checks of one global value: out of bounds, it is reported on the console,
// replaced by its default and noted in the diagnostics file; some also set
// the default flag that a later pause asks the user to accept.

struct ScalarCheck {
    float A::*value;
    Bound bound;
    bool optimiser_only;  // runs only when ddsflg is 1
    Message console;
    float default_value;
    const char* diagnostics_layout = nullptr;  // written with the new value when it has a field
    bool layout_takes_value = false;
    Message diagnostics = {};  // free-format records on the diagnostics file
    bool sets_flag = false;
};

// Set when a value was replaced by its default; the pauses ask about it.
constinit bool default_flag = false;

void run_check(const ScalarCheck& c) {
    if (c.optimiser_only && av.ddsflg != 1) return;
    float& v = av.*c.value;
    if (!c.bound.failed_by(v)) return;
    say_all(rt::console_out(), c.console);
    v = c.default_value;
    rt::Unit& diagnostics = rt::unit(kDiagnosticsUnit);
    if (c.diagnostics_layout) {
        const rt::FieldLayout layout(c.diagnostics_layout);
        if (c.layout_takes_value)
            rt::write_fields(diagnostics, layout, {v});
        else
            rt::write_fields(diagnostics, layout, rt::Items{});
    }
    say_all(diagnostics, c.diagnostics);
    if (c.sets_flag) default_flag = true;
}

// ---------------------------------------------------------------------------
// The checks, as data.

// Infiltration coefficients: positive except for the water class.
const Say kAkMessage[] = {{{T("ak("), kClass, T(")<= 0.0")}}};
const Say kAkfsMessage[] = {{{T("akfs("), kClass, T(")<= 0.0")}}};
const ClassTest kAkPositive[] = {
    {&A::AK, at_most_zero(), kAkMessage, OnFail::Stop, "program aborted in read_par_parser @ 1195"}};
const ClassTest kAkfsPositive[] = {
    {&A::AKFS, at_most_zero(), kAkfsMessage, OnFail::Stop, "program aborted in read_par_parser @ 1201"}};

// Interception capacity multiplier and its limits: every bad class is told
// before the run stops.  The multiplier's message names 0.01 while the test
// is below 0.001.
const Say kFratioMessage[] = {
    {{T("WARNING:")}}, {{T("fratio for class"), kClass, T("="), kValue}}, {{T(" out of range 0.01 - 10.0")}}};
const Say kFratioSummary[] = {{{T("Please correct h & fratio values")}}, {}};
const ClassTest kFratioRange[] = {{&A::FRATIO, outside(0.001f, 10.0f), kFratioMessage, OnFail::Report}};

const Say kFratiohghMessage[] = {{{T("WARNING:")}}, {{T("fratiohgh for class"), kClass, T(" above range 0.01 - 10.0")}}};
const Say kFratiohghSummary[] = {{{T("Please correct fratiohgh values")}}, {}};
const ClassTest kFratiohghCeiling[] = {{&A::FRATIOHGH, above(10.0f), kFratiohghMessage, OnFail::Report}};

const Say kFratiolowMessage[] = {{{T("WARNING:")}},
                                 {{T("fratiolow for class"), kClass, T(" below range 0.01 - 10.0")}},
                                 {{T("Value ="), kValue}}};
const Say kFratiolowSummary[] = {{{T("Please correct fratiolow values")}}, {}};
const ClassTest kFratiolowFloor[] = {{&A::FRATIOLOW, below(0.01f), kFratiolowMessage, OnFail::Report}};

const ClassPass kLandRangePasses[] = {
    {Classes::LandButWater, kAkPositive},
    {Classes::LandButWater, kAkfsPositive},
    {Classes::Land, kFratioRange, kFratioSummary, "Hit enter to abort", "Program aborted in read_par_parser @ 1204"},
    {Classes::Land, kFratiohghCeiling, kFratiohghSummary, "Hit enter to abort",
     "Program aborted in read_par_parser @ 1219"},
    {Classes::Land, kFratiolowFloor, kFratiolowSummary, "Hit enter to abort",
     "Program aborted in read_par_parser @ 1234"},
};

// Global values with their defaults.
constexpr const char* kA7Diagnostics =
    "(' '/' WARNING - in rdpar'/'Value for weighting factor - old vs. new sca value'/"
    "'a7 not between 0.5-0.99in the par file'/'a7=0.50 assumed - matches kvr8 results'/' ')";
constexpr const char* kA9Diagnostics = "(/,/,' Value for a9 heat deficit to swe outside range',/,f10.3,' assumed')";
constexpr const char* kA10Diagnostics = "(/,/,' Value for a10 uz exponent outside range',/,f10.3,' assumed')";

const Say kA7Console[] = {{{T(" Value for weighting factor - old vs. new sca value")}},
                          {{T(" a7 not between 0.5-0.99in the par file")}},
                          {{T(" a7=0.50 assumed - matches kvr8 results")}}};
const Say kA3Console[] = {
    {{T("a3 < 0   Must be = or > 0 to use DDS")}}, {{T("Please correct the par file")}}, {{T("a3=0.05 assumed")}}, {}};
const Say kA4Console[] = {{{T("a4 < 0   Must be = or > 0 to use DDS")}}, {{T("Please correct the par file")}}, {}};
const Say kA9Console[] = {{},
                          {{T(" a9 (heat deficit / swe ratio outside range 0.333 - 5.0")}},
                          {{T(" a9 = .333 assumed")}},
                          {{T(" If this default value is unsuitable, please")}},
                          {{T(" edit the bsnm.par file and enter proper value")}},
                          {{T(" between 0.333 and 5.0")}},
                          {}};
const Say kA10Console[] = {{},
                           {{T(" a10 uz discharge exponent outside range 0.5 - 3.0")}},
                           {{T(" a10 = 1.0 assumed")}},
                           {{T(" If this default value is unsuitable, please")}},
                           {{T(" edit the bsnm.par file and enter proper value")}},
                           {{T(" between 0.5 and 3.0")}},
                           {}};
const Say kTempa3Diagnostics[] = {{{T("WARNING:")}}, {{T("Temp3 <0.0001  set temp3=0.001")}}, {}};

// The stored floor of tempa3 is 0.0001 whatever its diagnostics line says;
// a9 is tested below 0.3 although its default is 0.333.
const ScalarCheck kA7Range{&A::a7, outside(0.5f, 0.99f), false, kA7Console, 0.5f, kA7Diagnostics, false, {}, true};
const ScalarCheck kA3Sign{&A::a3, below(0.0f), true, kA3Console, 0.05f};
const ScalarCheck kA4Sign{&A::a4, below(0.0f), true, kA4Console, 0.03f};
const ScalarCheck kA9Range{&A::a9, outside(0.3f, 5.0f), false, kA9Console, 0.333f, kA9Diagnostics, true, {}, true};
const ScalarCheck kA10Range{&A::a10, outside(0.5f, 3.0f), false, kA10Console, 1.0f, kA10Diagnostics, true, {}, true};
const ScalarCheck kTempa3Floor{&A::tempa3, below(0.0001f), false, {}, 0.0001f, nullptr, false, kTempa3Diagnostics};

// River classes: a negative lower zone coefficient is raised silently, an
// exponent outside 0.1 - 4.0 is pointed out in a single run, and every class
// needs a positive width/depth ratio.
const Say kPwrMessage[] = {{},
                           {{T("The value of pwr for land cover class "), kClass}},
                           {{T("is "), kValue, T(" which")}},
                           {{T("is not in the range of 0.1 - 4.0")}},
                           {{T("Please check all values")}},
                           {{T("This msg not printed for DDS & PS runs")}},
                           {}};
const ClassTest kRiverValues[] = {
    {&A::FLZ_O, below(0.0f), {}, OnFail::Correct, nullptr, 1.0e-31f},
    {&A::PWR_O, outside(0.1f, 4.0f), kPwrMessage, OnFail::Pause, "Hit enter to continue with this value (@ 607)", 0.0f,
     true},
};
const Say kWidepMessage[] = {{{T("Width/depth ratio must be specified when using")}},
                             {{T("Manning n as the roughness parameter.")}},
                             {{T("Please fix the par file")}},
                             {}};
const ClassTest kWidepPositive[] = {
    {&A::WIDEP_O, at_most_zero(), kWidepMessage, OnFail::Stop, "Program aborted in rdpar @ 715"}};

// Land-class values checked after the class names.
const Say kRecMessage[] = {{{T("the value for rec can not be less than 0.00")}},
                           {{T("class="), kClass, T(" value="), kValue}},
                           {{T("Please change the value in the par file")}},
                           {}};
const ClassTest kRecNotNegative[] = {
    {&A::REC, below(0.0f), kRecMessage, OnFail::Stop, "Program aborted in read_par_parser @ 1040"}};

const Say kWaterFpetMessage[] = {{},
                                 {{T("WARNING")}},
                                 {{T("Value for fpet for water class ="), kValue}},
                                 {{T("This value is multiplied by the pet for water")}},
                                 {{T("so for this value there will be no evaporation")}},
                                 {{T("from water bodies")}},
                                 {{T("Reasonable values are 0.5-1.0")}},
                                 {{T("Please change the par file accordingly")}},
                                 {}};
const ClassTest kWaterFpet[] = {{&A::FPET, at_most_zero(), kWaterFpetMessage, OnFail::Report}};

const Say kFfcapMessage[] = {{{T("pwp("), kClass, T(") Permanent Wilting Point set too low.")}},
                             {{T("pwp("), kClass, T(")  Must be > 0.0")}},
                             {{T("pwp("), kClass, T(") set to 0.01")}},
                             {}};
const ClassTest kFfcapFloor[] = {{&A::FFCAP, at_most_zero(), kFfcapMessage, OnFail::Correct, nullptr, 0.01f}};

const Say kSporeMessage[] = {{{T("spore("), kClass, T(")="), kValue}},
                             {{T(" This value can not be .le. 0.0")}},
                             {{T(" Please correct the parameter file")}},
                             {}};
const ClassTest kSporePositive[] = {
    {&A::SPORE, at_most_zero(), kSporeMessage, OnFail::Stop, "Program aborted in rdpar at ~1254"}};

// A sublimation factor above 0.75 is cut to 0.75; the rate is never cut.
const Say kSublimMessage[] = {{{T("Warning: sublimation factor for class"), kClass}},
                              {{T("and is given as "), kValue}},
                              {{T("is set too high. Sublim reduced to 0.75")}}};
const ClassTest kSublimCap[] = {
    {&A::SUBLIM_FACTOR, above(0.75f), kSublimMessage, OnFail::Correct, nullptr, 0.75f, true}};

const ClassPass kRiverPass{Classes::Rivers, kRiverValues};
const ClassPass kWidepPass{Classes::Rivers, kWidepPositive};
const ClassPass kRecPass{Classes::Land, kRecNotNegative};
const ClassPass kLateLandPasses[] = {
    {Classes::Water, kWaterFpet},
    {Classes::Land, kFfcapFloor},
    {Classes::Land, kSporePositive},
    {Classes::Land, kSublimCap, {}, nullptr, nullptr, [] { return av.sublimation_mode == 1; }},
};

// Checks of the monthly stage: recharge coefficients up to 1, a lower zone
// coefficient above 0 for the river classes the file states.
const Say kAk2Message[] = {{{}, "(' AK2(',i5,') =',e12.3)"}};
const Say kAk2fsMessage[] = {{{}, "(' AK2fs(',i5,') =',e12.3)"}};
const Say kFlzMessage[] = {
    {{}, "('In read_par,flz_o(',i2,')=',f12.7,' wrong parameter value - change flz(i) to +ve value')"}};
const ClassTest kRecharge[] = {
    {&A::AK2, above(1.0f), kAk2Message, OnFail::Stop, " Please change value for AK2- must be lt 1"},
    {&A::AK2FS, above(1.0f), kAk2fsMessage, OnFail::Stop, " Please change value for AK2fs - must be lt 1"},
};
const ClassTest kLowerZone[] = {{&A::FLZ_O, at_most_zero(), kFlzMessage, OnFail::Report}};
const ClassPass kMonthlyPasses[] = {{Classes::Land, kRecharge}, {Classes::RiversInFile, kLowerZone}};

// ---------------------------------------------------------------------------
// Checks of their own kind.

// The checks need a land class.  The water class is class classcount - 1:
// with a single land class there is none, and the steps that look at it
// pass it over.
void require_land_class() {
    if (av.classcount >= 1) return;
    rt::console_line({});
    rt::console_line({"Fatal error"});
    rt::console_line({"No of land cover classes in the shd file =", av.classcount});
    rt::console_line({"at least 1 land cover class is needed"});
    rt::console_line({});
    rt::stop_with_message("Program aborted in read_par_parser @ water class");
}

// The water class carries negative infiltration coefficients.
constexpr Bound kWaterSign = at_least_zero();
constexpr const char* kWaterSignStop = "Program aborted in read_par_parser @ 1514";

void water_class_sign() {
    const std::int32_t w = av.classcount - 1;
    if (w < 1 || w > av.AK.extent() || w > av.AKFS.extent()) return;
    if (!(kWaterSign.failed_by(av.AK(w)) || kWaterSign.failed_by(av.AKFS(w)))) return;
    rt::console_line({});
    rt::console_line({"Error:"});
    rt::console_line({"Water class not specified"});
    rt::console_line({"ak and akfs NOT given a -ve value"});
    rt::console_line({"ak(", w, ") value found =", av.AK(w)});
    rt::console_line({"akfs(", w, ") value found =", av.AKFS(w)});
    rt::console_line({"Please correct the par file"});
    rt::console_line({"No of classed expected =", av.classcount});
    rt::console_line({});
    rt::stop_with_message(kWaterSignStop);
}

void accept_defaults_at_480() {
    if (default_flag) {
        rt::console_line({" Hit enter to accept default & continue"});
        rt::pause_prompt(" Program paused in rdpar @ 480");
    }
    default_flag = false;
}

void accept_defaults_at_512() {
    if (!default_flag) return;
    rt::console_line({});
    rt::console_line({" To continue with the default value(s) hit enter"});
    rt::console_line({" To prevent this message from reoccurring, please enter"});
    rt::console_line({" values for a9 and/or a10 in the parameter .par file"});
    rt::console_line({});
    rt::pause_prompt("  Program paused in rdpar @ 512");
}

// A melt-factor adjustment needs both melt-factor bounds; a bound that is
// not a number counts as set.
void fmadjust_without_bounds() {
    if (!fmadjust_withdrawn(av.fmadjust, av.fmalow, av.fmahigh)) return;
    rt::console_line({"fmadjust,fmalow,fmahigh/", av.fmadjust, av.fmalow, av.fmahigh});
    rt::console_line({"fmadjust is set to 0.0"});
    rt::console_line({" because there are no limits set in bsnm.par"});
    av.fmadjust = 0.0f;
    static const rt::FieldLayout kPrompt("(a)");
    rt::write_fields(rt::console_out(), kPrompt, {" hit enter to continue"}, {}, false);
    // Any line goes on.  At the end of input nobody has seen that fmadjust
    // is withdrawn: the run ends there, before the file is rewritten with 0.0.
    rt::free_format_read(rt::console_in(), rt::Items{});
}

// Glacier, wetland and water classes get one lower-case name whatever
// spelling of the three the file used: a name that begins with one of the
// spellings, or with one blank and one of them, is replaced whole.
struct NameSpelling {
    std::string_view prefix;
    const char* name;
};
const NameSpelling kNameSpellings[] = {
    {"GLACIER", "glacier"},  {"glacier", "glacier"},  {"Glacier", "glacier"},  {" glacier", "glacier"},
    {" GLACIER", "glacier"}, {" Glacier", "glacier"}, {"WETLAND", "wetland"},  {"wetland", "wetland"},
    {"Wetland", "wetland"},  {" wetland", "wetland"}, {" WETLAND", "wetland"}, {" Wetland", "wetland"},
    {"WATER", "water"},      {"water", "water"},      {"Water", "water"},      {" water", "water"},
    {" WATER", "water"},     {" Water", "water"},
};

void normalise_class_names() {
    const std::int64_t n = std::min<std::int64_t>(av.classcount, av.NCLASS.extent());
    for (std::int64_t i = 1; i <= n; ++i) {
        Name10& name = av.NCLASS(i);
        for (const NameSpelling& s : kNameSpellings)
            if (name.view().substr(0, s.prefix.size()) == s.prefix) name = s.name;
    }
}

// ---------------------------------------------------------------------------
// Verdicts: the same checks asked of one value, silently.

// The passes in the order the reader runs them, and the checks of a global
// value with a default.
const std::span<const ClassPass> kPassGroups[] = {kLandRangePasses, {&kRiverPass, 1}, {&kWidepPass, 1},
                                                  {&kRecPass, 1},   kLateLandPasses,  kMonthlyPasses};
const ScalarCheck* const kScalarChecks[] = {&kA7Range, &kA3Sign, &kA4Sign, &kA9Range, &kA10Range, &kTempa3Floor};

std::string number_text(float v) {
    char b[64];
    const auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed);
    return std::string(b, r.ptr);
}

// The values a test lets through.
std::string accepted(const Bound& b) {
    switch (b.fails) {
        case Fails::AtMostZero: return "above 0";
        case Fails::AtLeastZero: return "below 0";
        case Fails::Below: return "not below " + number_text(b.lo);
        case Fails::Above: return "not above " + number_text(b.hi);
        case Fails::Outside: return "from " + number_text(b.lo) + " to " + number_text(b.hi);
    }
    return {};
}

using VerdictKind = Verdict::Kind;

// What a failed test does to the run: a notice, or a pause that goes on,
// leaves the value taken.
Verdict verdict_of(const ClassPass& p, const ClassTest& t) {
    switch (t.on_fail) {
        case OnFail::Stop: return {VerdictKind::Stops, 0.0f, t.text, accepted(t.bound)};
        case OnFail::Report:
            if (p.stop) return {VerdictKind::Stops, 0.0f, p.stop, accepted(t.bound)};
            break;
        case OnFail::Correct: return {VerdictKind::Replaces, t.corrected, {}, accepted(t.bound)};
        case OnFail::Pause: break;
    }
    return {};
}

Verdict class_verdict(Table<float> A::*table, std::int32_t i, float v) {
    for (const std::span<const ClassPass> group : kPassGroups) {
        for (const ClassPass& p : group) {
            if ((p.applies && !p.applies()) || !covers(p.classes, i)) continue;
            for (const ClassTest& t : p.tests) {
                if (t.values != table || !t.bound.failed_by(v)) continue;
                Verdict d = verdict_of(p, t);
                if (d.kind != VerdictKind::Takes) return d;
            }
        }
    }
    if ((table == &A::AK || table == &A::AKFS) && covers(Classes::Water, i) && kWaterSign.failed_by(v))
        return {VerdictKind::Stops, 0.0f, kWaterSignStop, accepted(kWaterSign) + " for the water class"};
    return {};
}

Verdict scalar_verdict(float A::*value, float v) {
    for (const ScalarCheck* c : kScalarChecks) {
        if (c->value != value || (c->optimiser_only && av.ddsflg != 1)) continue;
        if (c->bound.failed_by(v)) return {VerdictKind::Replaces, c->default_value, {}, accepted(c->bound)};
    }
    // The latitude stage, the last of the reader, stops on a latitude of 0
    // where the method switch needs one.
    if (value == &A::lat) return latitude_verdict(av.flgevp2, v);
    if (value == &A::flgevp2) {
        const LatitudeStop s = latitude_stop(v, av.lat);
        if (!s.stop.empty())
            return {VerdictKind::Stops, 0.0f, std::string(s.stop),
                    "other than " + std::string(s.method) + " while lat is 0"};
    }
    return {};
}

}  // namespace

// ---------------------------------------------------------------------------

Verdict reader_verdict(const Target& t, std::int32_t cls, float v) {
    switch (t.kind) {
        case Target::Kind::RealTable: return class_verdict(t.real_table, t.index + cls - 1, v);
        case Target::Kind::Real: return scalar_verdict(t.real_scalar, v);
        default: return {};
    }
}

Verdict latitude_verdict(float flgevp2, float lat) {
    const LatitudeStop s = latitude_stop(flgevp2, lat);
    if (s.stop.empty()) return {};
    return {Verdict::Kind::Stops, 0.0f, std::string(s.stop), "not 0 while flgevp2 is " + std::string(s.method)};
}

bool fmadjust_withdrawn(float fmadjust, float fmalow, float fmahigh) {
    return fmadjust > 0.0f && (fmalow == 0.0f || fmahigh == 0.0f);
}

Verdict fmadjust_verdict(float fmadjust, float fmalow, float fmahigh) {
    if (!fmadjust_withdrawn(fmadjust, fmalow, fmahigh)) return {};
    return {Verdict::Kind::Asks, 0.0f, {}, "above 0 only while fmalow and fmahigh are not 0"};
}

void check_values_and_class_names() {
    require_land_class();
    default_flag = false;
    for (const ClassPass& p : kLandRangePasses) run_pass(p);
    run_check(kA7Range);
    run_check(kA3Sign);
    run_check(kA4Sign);
    accept_defaults_at_480();
    run_check(kA9Range);
    trace("in rdpar @ 637");
    run_check(kA10Range);
    accept_defaults_at_512();
    trace("in rdpar @ 660");
    run_pass(kRiverPass);
    trace("in rdpar @ 712");
    run_pass(kWidepPass);
    normalise_class_names();
    run_pass(kRecPass);
    water_class_sign();
    trace("param 9");
    fmadjust_without_bounds();
    for (const ClassPass& p : kLateLandPasses) run_pass(p);
    run_check(kTempa3Floor);
}

void derive_monthly_values() {
    static const rt::FieldLayout kDiagnosticsLine("(a5,99f5.2)");
    rt::Unit& diagnostics = rt::unit(kDiagnosticsUnit);
    const std::int64_t classes = std::min({static_cast<std::int64_t>(av.classcount), av.H.extent2(),
                                           av.FPETMO.extent2(), av.FTALL.extent()});
    const std::int64_t months = std::min<std::int64_t>({12, av.H.extent1(), av.FPETMO.extent1()});
    // Every capacity is raised to a11; the monthly factor scales the class's
    // tall-vegetation reduction by the month's share of its largest capacity.
    // A class whose capacities are all 0 or below has no largest capacity
    // above 0: its factors are the quotient's IEEE result and show as such.
    for (std::int64_t c = 1; c <= classes; ++c) {
        float hmax = 0.0f;
        for (std::int64_t m = 1; m <= months; ++m) {
            float& h = av.H(m, c);
            if (av.a11 > h) h = av.a11;
            if (h > hmax) hmax = h;
        }
        for (std::int64_t m = 1; m <= months; ++m) {
            const float product = av.FTALL(c) * av.H(m, c);
            av.FPETMO(m, c) = product / hmax;
        }
        rt::write_fields(diagnostics, kDiagnosticsLine, {"hmax ", hmax});
        rt::write_fields(diagnostics, kDiagnosticsLine, {"h(  )", av.H.column(c).first(months)});
        rt::write_fields(diagnostics, kDiagnosticsLine, {"fpetm", av.FPETMO.column(c).first(months)});
    }
    trace("param 10a");
    // The capacities the model uses are at least 0.01.
    for (std::int64_t c = 1; c <= std::min<std::int64_t>(av.classcount, av.H.extent2()); ++c)
        for (std::int64_t m = 1; m <= std::min<std::int64_t>(12, av.H.extent1()); ++m)
            if (0.01f > av.H(m, c)) av.H(m, c) = 0.01f;
    for (const ClassPass& p : kMonthlyPasses) run_pass(p);
}

}  // namespace par
