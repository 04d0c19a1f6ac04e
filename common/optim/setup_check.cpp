#include "optim/setup_check.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "optim/par_families.h"
#include "par/par_stages.h"
#include "par/reader_verdict.h"
#include "par/rewrite_check.h"
#include "state/area_veldarin.h"

namespace optim {

namespace {

constexpr std::string_view kRoutine = "par_init";
constexpr std::string_view kAdvice[] = {"The par file and the optimiser's files are left as they were:",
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

// A start value as the set-up's vector carries it and stores it back, to be
// written: a base temperature 273 higher and back may change in its last
// bits (0.0005 comes back as 0.000488).
float stored_back(const Family& f, float v) { return stored(f, carried(f, v)); }

// A value with the text the file states it in: "0.0002", per day for the
// sublimation rate.
std::string in_file(const par::WriteRow& row, float v) {
    const std::string advice = par::write_advice(row, v, true);  // "write 0.0002 or more"
    return advice.substr(6, advice.size() - 6 - 8);
}

// The vector's first value is the one a run reads to choose its kind.
bool first_in_vector(const Element& e) {
    const Family* family = nullptr;
    std::int32_t cls = 0;
    walk_calibrated(
        [&](const Element& x) {
            if (family) return;
            family = &x.family;
            cls = x.class_no;
        },
        false);
    return family == &e.family && cls == e.class_no;
}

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
    bool low_side;               // the low limit, else the high one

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
    // Taken by the set-up's checks of a limit: its line shows it, and a
    // trial on it holds both ways.
    bool accepted(float x) const { return shown(x) && holds(x); }

    // The limit as the file states it.
    float at() const { return low_side ? e.low : e.high; }
    // The nearest limit the set-up takes on the side of `away`, where given
    // one that also satisfies `also`.
    std::optional<float> nearest_accepted(float away, const std::function<bool(float)>& also = nullptr) const {
        return par::nearest_tidy(line, at(), away, [&](float y) { return accepted(y) && (!also || also(y)); });
    }
    // A limit refused for what the reader takes moves inward first (a low
    // limit raised, a high one lowered), else outward.
    std::optional<float> inward() const {
        const float in = low_side ? 1.0f : -1.0f;
        const std::optional<float> y = nearest_accepted(in);
        return y ? y : nearest_accepted(-in);
    }
};

// A value that must move for a refusal to end: the start value, or a
// limit; on the line of class `of_class` where that is not the class of the
// element refused (the wetland copy's), else 0.
struct Move {
    const par::WriteRow* row;
    bool start;  // the start value, else a limit
    int of_class;
    float from, to;
};

// ":fm", or ":fm of class 2" for another class's line.
std::string named(const par::WriteRow& row, int of_class) {
    return std::string(par::keyword_of(row)) + (of_class > 0 ? " of class " + std::to_string(of_class) : "");
}

// The start value of an element against its limits, as the set-up's own
// check compares them in the vector and as a later set-up's check compares
// them from the rewritten file.  Where the wetland copy gives the element
// its value, the value is the one on the line of the class it is copied
// from (`holder`), which every run copies again as it reads the file; where
// the copy gives the element's value to another class (`taker`), a later
// set-up judges it against that class's limits too.  Where the other class
// of the copy is calibrated, the value must lie clear of its limits as well.
struct StartValue {
    const Element& e;
    bool first;
    int cls;     // the element's class, 1 for a global
    int holder;  // the class whose line holds the value
    int taker;   // the class the copy gives the value to, else 0
    const par::WriteRow* value_row;
    const par::WriteRow* low_row;
    const par::WriteRow* high_row;

    bool copied() const { return holder != cls; }
    bool calibrated(int c) const { return c > 0 && e.family.step.at(c) > 0.0f; }
    bool holder_calibrated() const { return calibrated(holder); }
    bool taker_calibrated() const { return calibrated(taker); }
    // The value `v` as this set-up writes it on the holder's line: stored
    // back from the vector where that class is calibrated.
    float held(float v) const { return holder_calibrated() ? stored_back(e.family, v) : v; }

    // `v` clear of limit `x` on its side (above a low limit, below a high
    // one) both ways, and taken as written.
    bool clear_of(bool low_side, float v, float x) const {
        const float h = held(v);
        const par::AsWritten sv = par::as_written(*value_row, h);
        const par::AsWritten sx = par::as_written(low_side ? *low_row : *high_row, x);
        if (!sv.reads || !sx.reads || !par::taken_as_written(*value_row, holder, h)) return false;
        const float a = carried(e.family, h), b = carried(e.family, x), sa = carried(e.family, sv.value),
                    sb = carried(e.family, sx.value);
        return low_side ? a > b && sa > sb : a < b && sa < sb;
    }
    // Clear of the limits of class `c`.
    bool clear_of_class(float v, int c) const {
        return clear_of(true, v, e.family.low.at(c)) && clear_of(false, v, e.family.high.at(c));
    }
    // Clear of the limits of the class the copy gives the value from, where
    // the value is copied and that class is calibrated.
    bool clear_of_holder(float v) const { return !copied() || !holder_calibrated() || clear_of_class(v, holder); }
    // Clear of the limits of the other class of the copy, where that class
    // is calibrated.
    bool clear_of_copy(float v) const {
        if (copied()) return clear_of_holder(v);
        return !taker_calibrated() || clear_of_class(v, taker);
    }
    bool clear(float v, float low, float high) const {
        return clear_of(true, v, low) && clear_of(false, v, high) && clear_of_copy(v);
    }

    // The limit on the side of `low_side`, as the set-up checks it.
    Limit limit(bool low_side) const {
        return {e, low_side ? *low_row : *high_row, *value_row, cls, first, low_side};
    }
    Move moved_to(float v) const { return {value_row, true, copied() ? holder : 0, e.value, v}; }
};

// "the wetland copy gives class 3 the :fm of class 2".
std::string copy_line(const StartValue& s) {
    return "the wetland copy gives class " + std::to_string(s.cls) + " the " +
           std::string(par::keyword_of(*s.value_row)) + " of class " + std::to_string(s.holder);
}

// The classes of the wetland copy that hold and take the value of element
// `e`: the class whose line holds it (the one the copy gives it from, else
// its own), and the class the copy gives it to (0 where none).
struct CopyClasses {
    int holder, taker;
};
CopyClasses copy_classes_of(const Element& e) {
    const par::WetlandCopy c = par::wetland_copy();
    const Field& f = value_field(e.family);
    const int own = e.class_no > 0 ? e.class_no : 1;
    if (!f.table || !par::copied_by_wetland_copy(f.table) || c.to <= 0) return {own, 0};
    if (e.class_no == c.to) return {c.from, 0};
    return {own, e.class_no == c.from ? c.to : 0};
}

StartValue start_value(const Element& e) {
    const CopyClasses c = copy_classes_of(e);
    return {e,
            first_in_vector(e),
            e.class_no > 0 ? e.class_no : 1,
            c.holder,
            c.taker,
            line_of(value_field(e.family)),
            line_of(e.family.low),
            line_of(e.family.high)};
}

// What must move with start value `v` for the class the copy gives it to,
// where it lies on or beyond a limit of that class: each such limit, the one
// on the side of `first_side` first, to the nearest one the set-up takes
// clear of the value (a low limit lowered, a high one raised); a later
// set-up would refuse the value there otherwise.  Nothing where such a limit
// cannot move so.
std::optional<std::vector<Move>> taken_along(const StartValue& s, float v, bool first_side) {
    if (!s.taker_calibrated() || s.clear_of_copy(v)) return std::vector<Move>{};
    const Family& f = s.e.family;
    const int t = s.taker;
    const Element taker{f, t, value_field(f).at(t), f.step.at(t), f.low.at(t), f.high.at(t)};
    std::vector<Move> moves;
    for (const bool side : {first_side, !first_side}) {
        if (s.clear_of(side, v, (side ? f.low : f.high).at(t))) continue;
        const Limit l{taker, side ? *s.low_row : *s.high_row, *s.value_row, t, first_in_vector(taker), side};
        const std::optional<float> y =
            l.nearest_accepted(side ? -1.0f : 1.0f, [&](float x) { return s.clear_of(side, v, x); });
        if (!y) return std::nullopt;
        moves.push_back({&l.line, false, t, l.at(), *y});
    }
    return moves;
}

// What must move with limit `x` written on the low side (or the high one)
// for the next set-up to take the start value: where the file would show it
// on or beyond `x`, the nearest start value clear of it, and where that
// lies on or beyond the other limit, the nearest other limit clear of it
// that the set-up takes.  Where the other limit cannot move so (or the
// start value cannot move away from `x`: its field does not hold it), the
// nearest start value back between `x` and the other limit as it stands.
// Nothing where no such values are.
std::optional<std::vector<Move>> moves_with(const StartValue& s, bool low_side, float x) {
    if (!s.value_row || !s.low_row || !s.high_row) return std::vector<Move>{};
    const Limit other = s.limit(!low_side);
    if (s.clear(s.e.value, low_side ? x : other.at(), low_side ? other.at() : x)) return std::vector<Move>{};
    const float away = low_side ? 1.0f : -1.0f;
    const auto start_clear = [&](float v) { return s.clear_of(low_side, v, x) && s.clear_of_copy(v); };
    const std::optional<float> start = par::nearest_tidy(*s.value_row, s.e.value, away, start_clear);
    const auto other_clear = [&](float y) {
        return s.clear_of(!low_side, *start, y) && (y == other.at() || other.accepted(y));
    };
    const std::optional<float> moved =
        start ? par::nearest_tidy(other.line, other.at(), away, other_clear) : std::nullopt;
    std::vector<Move> moves;
    if (moved) {
        if (*start != s.e.value) moves.push_back(s.moved_to(*start));
        if (*moved != other.at()) moves.push_back({&other.line, false, 0, other.at(), *moved});
        return moves;
    }
    const auto inside = [&](float v) { return start_clear(v) && s.clear_of(!low_side, v, other.at()); };
    const std::optional<float> back = par::nearest_tidy(*s.value_row, s.e.value, -away, inside);
    if (back) {
        moves.push_back(s.moved_to(*back));
        return moves;
    }
    // Where the limits of the class the copy gives the value to hold it, the
    // start value moves clear of `x` all the same (where it must) and takes
    // those limits along, with the other limit where it must move too.
    const std::optional<float> beyond = par::nearest_tidy(*s.value_row, s.e.value, away, [&](float v) {
        return s.clear_of(low_side, v, x) && s.clear_of_holder(v) && taken_along(s, v, !low_side);
    });
    if (!beyond) return std::nullopt;
    const std::optional<float> with = par::nearest_tidy(other.line, other.at(), away, [&](float y) {
        return s.clear_of(!low_side, *beyond, y) && (y == other.at() || other.accepted(y));
    });
    if (!with) return std::nullopt;
    if (*beyond != s.e.value) moves.push_back(s.moved_to(*beyond));
    if (*with != other.at()) moves.push_back({&other.line, false, 0, other.at(), *with});
    const std::vector<Move> along = *taken_along(s, *beyond, !low_side);
    moves.insert(moves.end(), along.begin(), along.end());
    return moves;
}

// The lines that follow an advised limit `x`: "the :ak start value 0.0002
// must move with it: write 0.00101 or more", "and so must :akhgh: write 0.002
// or more"; where no values will do, the keywords that must move and which
// way: "raise :ak and :akhgh with it".
std::vector<std::string> move_lines(const StartValue& s, bool low_side, float x) {
    const std::optional<std::vector<Move>> moves = moves_with(s, low_side, x);
    const bool start_moves = !moves || (!moves->empty() && moves->front().start);
    std::vector<std::string> lines;
    if (start_moves && s.copied()) lines.push_back(copy_line(s));
    if (!moves) {
        lines.push_back((low_side ? "raise " : "lower ") + named(*s.value_row, s.copied() ? s.holder : 0) + " and " +
                        std::string(par::keyword_of(low_side ? *s.high_row : *s.low_row)) + " with it");
        return lines;
    }
    for (const Move& m : *moves) {
        const std::string kw(par::keyword_of(*m.row));
        const std::string advice = par::write_advice(*m.row, m.to, m.to > m.from);
        const std::string of_class = m.of_class > 0 ? " of class " + std::to_string(m.of_class) : "";
        lines.push_back(m.start ? "the " + kw + " start value " + in_file(*m.row, m.from) + of_class +
                                      " must move with it: " + advice
                                : "and so must " + named(*m.row, m.of_class) + ": " + advice);
    }
    return lines;
}

// A value moved from `from` to `to`, within a way out: ":fmalowlow to 0.0005
// or more".
std::string moved_words(const par::WriteRow& row, int of_class, float from, float to) {
    return named(row, of_class) + " to " + par::write_advice(row, to, to > from).substr(6);
}

// A way out that moves a value of `row` from `from` to `to`: "raise
// :fmalowlow to 0.0005 or more".
std::string raise_or_lower(const par::WriteRow& row, float from, float to, int of_class = 0) {
    return std::string(to > from ? "raise " : "lower ") + moved_words(row, of_class, from, to);
}

// A way out that moves the first of `moves` with the others: "raise
// :fmalowlow to 0.0005 or more (and :fmalow to 0.0006 or more, ...)".
std::string way_of(const std::vector<Move>& moves) {
    std::string with;
    for (std::size_t i = 1; i < moves.size(); ++i)
        with += (i == 1 ? " (and " : ", ") + moved_words(*moves[i].row, moves[i].of_class, moves[i].from, moves[i].to);
    const Move& m = moves.front();
    return raise_or_lower(*m.row, m.from, m.to, m.of_class) + (with.empty() ? with : with + ")");
}

// The element that the walk gives for a global family.
Element global_element(const Family& f) {
    return {f, -1, value_field(f).at(1), f.step.at(1), f.low.at(1), f.high.at(1)};
}

// The lines that name what must move with limit `l` written as `x`.
std::vector<std::string> moves(const Limit& l, float x) { return move_lines(start_value(l.e), l.low_side, x); }

std::vector<std::string> joined(std::vector<std::string> lines, const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

// The first of the vector's values is the one a run reads to choose its
// kind: a limit that lets the optimiser try it below -990 would turn its
// trials into set-up runs.  Told the nearest limit that keeps every trial a
// trial, when that limit holds every other rule.
void check_first_value(const Limit& l, const Written& limit, float x) {
    if (l.stays_a_trial(x)) return;
    const float nearest = par::first_holding(x, 0.0f, [&l](float y) { return l.stays_a_trial(y); });
    if (!l.holds(nearest)) return;  // the field or the reader has its own say
    // The view in which a trial on the limit asks for a set-up, and what it
    // would be there, as the vector carries it.
    const std::vector<float> ways = l.ways(x);
    std::vector<std::string> would_be;
    for (const float y : ways)
        would_be.push_back(asks_for_set_up(in_vector(l.e.family, y)) ? as_the_optimiser_gets(carried(l.e.family, y))
                                                                    : std::string());
    std::string trial;
    if (would_be.size() > 1 && !would_be[1].empty()) {
        trial = would_be[0].empty()         ? "as the limit line gives it back would be " + would_be[1]
                : would_be[0] == would_be[1] ? "as DDS_init.txt and the limit line give it would be " + would_be[0]
                                             : "would be " + would_be[0] + " as DDS_init.txt gives it and " +
                                                   would_be[1] + " as the limit line gives it back";
    } else {
        trial = "as DDS_init.txt gives it would be " + would_be[0];
    }
    const std::string family = par::family_of(l.value);
    const std::string of_class = l.e.class_no > 0 ? " of class " + std::to_string(l.e.class_no) : "";
    const std::string unit = l.e.family.kelvin ? ", 273 higher" : par::written_per_day(l.value) ? ", per hour" : "";
    par::refuse({"a limit that lets the optimiser try a first value below -990, which asks for a set-up run",
                 {{limit.row, class_shown(l.e), limit.as.text}},
                 joined({"the vector's first value is " + family + of_class + unit + ", and a trial on this limit " +
                             trial,
                         par::write_advice(l.line, nearest, true)},
                        moves(l, nearest)),
                 kAdvice,
                 kRoutine});
}

// `keep`: what to write for the limit, `advised` its value; where nothing
// is given, the nearest limit the set-up takes.
[[noreturn]] void limit_not_taken(const Limit& l, const Written& limit, float tried, std::string keep = {},
                                  std::optional<float> advised = std::nullopt) {
    if (keep.empty()) {
        advised = l.inward();
        if (advised) keep = par::write_advice(l.line, *advised, *advised > l.at());
    }
    const par::AsWritten w = par::as_written(l.value, tried);
    const par::Verdict d = par::reader_verdict(l.value.source, l.cls, w.reads ? w.value : tried);
    par::refuse({"a limit that lets the optimiser try values the next run would not take",
                 {{limit.row, class_shown(l.e), limit.as.text}},
                 joined({"the reader takes " + par::family_of(l.value) + " " + d.accepts, keep},
                        keep.empty() || !advised ? std::vector<std::string>{} : moves(l, *advised)),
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
    if (!l.taken(widest)) limit_not_taken(l, limit, as_tried(l.e.family, widest));
    // The trial as the file would show it: on the limit itself, or on the
    // limit as its line shows it.
    float tried = as_tried(l.e.family, x);
    if (par::as_written(l.value, tried).reads) tried = as_tried(l.e.family, l.shown(x).value_or(x));
    const std::string also = l.e.family.kelvin ? "DDS_init.txt (273 higher)" : "DDS_init.txt";
    par::refuse({"a limit that its value's field in the par file cannot hold",
                 {{limit.row, class_shown(l.e), limit.as.text}},
                 joined({"a trial on it would be written as " + par::as_written(l.value, tried).text,
                         par::holds_line(l.value, tried),
                         par::write_advice(l.line, widest, widest > x) + ", which the field holds also as " + also +
                             " and the limit line give it back"},
                        moves(l, widest)),
                 kAdvice,
                 kRoutine});
}

// A limit is taken when a trial on it is taken as its value's field shows
// it: the limit as this set-up gives it to the optimiser, and as a later
// set-up gives it from the limit line of the rewritten file.
void check_limit(const Element& e, const Field& limit_field, float x) {
    const Written line = written(limit_field, x);
    const par::WriteRow* value_row = line_of(value_field(e.family));
    if (!line.row || !value_row) return;
    const bool low_side = &limit_field == &e.family.low;
    const Limit l{e, *line.row, *value_row, e.class_no > 0 ? e.class_no : 1, first_in_vector(e), low_side};
    check_first_value(l, line, x);
    if (!line.as.reads) {
        // A limit its own line cannot hold is the check before the
        // rewrite's, told here the widest limit the set-up takes, and what
        // must move with it.
        const std::optional<float> y = l.nearest_accepted(x < 0.0f ? 1.0f : -1.0f);
        if (y) par::refuse_too_wide(*line.row, l.cls, x, {*y, moves(l, *y)});
        return;
    }
    check_width(l, line, x);

    const float tried = as_tried(e.family, x);
    if (!par::taken_as_written(*value_row, l.cls, tried))
        limit_not_taken(l, line, tried, par::write_instead(*value_row, l.cls, tried, line.row),
                        par::write_instead_value(*value_row, l.cls, tried));
    // A line that shows a limit as one the next run would not take is told
    // the nearest one that holds.
    if (l.taken(x)) return;
    const auto holds = [&l](float y) { return l.holds(y); };
    limit_not_taken(l, line, as_tried(e.family, line.as.value), par::keep_line(*line.row, x, line.as, holds),
                    par::keep_value(*line.row, x, line.as, holds));
}

// The next set-up run stops on a start value on or beyond a limit, as the
// vector carries them.  Told the ways out: the start value moved strictly
// inside (with the other limit, where it must move too), or the limit moved
// clear of it where the start value is clear of the other (else the start
// value moved away from the other, with this limit), each to the nearest
// value its field keeps that the set-up takes; where none can be, which
// values to move and which way.  A start value that the wetland
// copy gives is moved on the line it is copied from; one that it gives to
// a calibrated class moves clear of that class's limits too, and the limit
// moved clear of it takes that class's limit along where the value lies on
// it, or that way is left out.
void check_start_value(const Element& e) {
    const StartValue s = start_value(e);
    const Written low = written(e.family.low, e.low), high = written(e.family.high, e.high);
    const Written value = written(value_field(e.family), s.held(e.value));
    if (!value.row || !value.as.reads || !low.as.reads || !high.as.reads) return;
    const float a = carried(e.family, value.as.value);
    const bool above_low = a > carried(e.family, low.as.value);
    if (above_low && a < carried(e.family, high.as.value)) return;
    const Written& limit = above_low ? high : low;
    const bool low_side = !above_low;
    const Limit l = s.limit(low_side);
    const int of_class = s.copied() ? s.holder : 0;
    std::vector<std::string> ways;
    // The start value moved away from limit `x` on the side of `side`, with
    // what must move with it.
    const auto start_way = [&](bool side, float x) {
        const std::optional<std::vector<Move>> moves = moves_with(s, side, x);
        if (moves && !moves->empty() && moves->front().start) ways.push_back(way_of(*moves));
    };
    start_way(low_side, l.at());
    const float other = low_side ? e.high : e.low;
    if (s.clear_of(!low_side, e.value, other)) {
        const std::optional<float> y =
            l.nearest_accepted(low_side ? -1.0f : 1.0f, [&](float x) { return s.clear_of(low_side, e.value, x); });
        // The class the copy gives the value to takes its limit along.
        std::optional<std::vector<Move>> moves = y ? taken_along(s, e.value, low_side) : std::nullopt;
        if (moves) {
            moves->insert(moves->begin(), Move{&l.line, false, 0, l.at(), *y});
            ways.push_back(way_of(*moves));
        }
    }
    // The start value moved past this limit, with it: away from the other
    // limit where it is shown on both, or where the class the copy gives it
    // to leaves it no room between its own limits.
    if (!s.clear_of(!low_side, e.value, other) || !s.clear_of_copy(e.value)) {
        const std::size_t before = ways.size();
        start_way(!low_side, other);
        if (ways.size() > before && std::find(ways.begin(), ways.end() - 1, ways.back()) != ways.end() - 1)
            ways.pop_back();
    }
    if (ways.empty())
        ways = {(low_side ? "raise " : "lower ") + named(*value.row, of_class),
                (low_side ? "lower " : "raise ") + std::string(par::keyword_of(l.line))};
    std::vector<std::string> says = {"the reader takes start values strictly between their limits in a set-up run"};
    if (s.copied()) says.push_back(copy_line(s));
    says.push_back(par::mend_line(ways));
    par::refuse({"a start value that the par file would show on or beyond its limit",
                 {{value.row, class_shown(e), value.as.text}, {limit.row, class_shown(e), limit.as.text}},
                 says,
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
};

const Family& family(std::string_view name) {
    for (const Family& f : kFamilies)
        if (f.name == name) return f;
    return kFamilies.front();
}

Range range_of(const Family& f) {
    Range r;
    const par::WriteRow* value_row = line_of(f.value);
    r.calibrated = f.step.at(1) > 0.0f;
    r.value = f.value.at(1);
    // `low_side`: a limit's side, for the values that must move with it;
    // nothing for the value itself.
    const auto at = [&](const Field& field, float v, float tried, float& into, std::optional<bool> low_side) {
        const Written shown = written(field, v);
        const par::AsWritten w = value_row ? par::as_written(*value_row, tried) : par::AsWritten{};
        if (!shown.row || !shown.as.reads || !w.reads) {
            r.reads = false;
            return tried;
        }
        r.shown.push_back({shown.row, 0, shown.as.text});
        into = w.value;
        if (w.value == 0.0f && tried != 0.0f) {
            const auto kept = [value_row](float x) { return par::written_not_zero(*value_row, x); };
            r.keeps.push_back(par::keep_line(*value_row, tried, w, kept, low_side ? shown.row : nullptr));
            const std::optional<float> limit = par::keep_value(*value_row, tried, w, kept);
            if (low_side && limit) {
                const Element e = global_element(f);
                const std::vector<std::string> moves = move_lines(start_value(e), *low_side, *limit);
                r.keeps.insert(r.keeps.end(), moves.begin(), moves.end());
            }
        }
        return tried;
    };
    if (r.calibrated) {
        const float low = at(f.low, f.low.at(1), as_tried(f, f.low.at(1)), r.low, true);
        const float high = at(f.high, f.high.at(1), as_tried(f, f.high.at(1)), r.high, false);
        r.holds_zero = low <= 0.0f && high >= 0.0f;
    } else {
        r.holds_zero = at(f.value, r.value, r.value, r.low, std::nullopt) == 0.0f;
        r.high = r.low;
    }
    return r;
}

// The way out that moves a melt-factor bound calibrated across 0 off it, on
// the side of its value: its low limit raised, or its high limit lowered,
// to the nearest value whose trials its field does not write as 0, as
// "DDS_init.txt" and the limit line give it; with what must move with it.
// Where no such values are, the keyword and which way.
std::string bound_off_zero(const Family& f) {
    const bool raise = f.value.at(1) >= 0.0f;
    const par::WriteRow* line = line_of(raise ? f.low : f.high);
    const par::WriteRow* value_row = line_of(f.value);
    if (!line || !value_row) return {};
    const auto off = [&](float y) {
        const par::AsWritten later = par::as_written(*line, y);
        return later.reads && par::written_not_zero(*value_row, as_tried(f, y)) &&
               par::written_not_zero(*value_row, as_tried(f, later.value));
    };
    const std::optional<float> x = par::nearest_tidy(*line, raise ? 0.0f : -0.0f, raise ? 1.0f : -1.0f, off);
    const Element e = global_element(f);
    std::optional<std::vector<Move>> moves = x ? moves_with(start_value(e), raise, *x) : std::nullopt;
    if (!moves)
        return (raise ? "raise " : "lower ") + std::string(par::keyword_of(*line)) + (raise ? " above 0" : " below 0");
    moves->insert(moves->begin(), Move{line, false, 0, raise ? 0.0f : -0.0f, *x});
    return way_of(*moves);
}

// A melt-factor adjustment the optimiser may set above 0 while it may write
// a melt-factor bound as 0 (of either sign): the next run would withdraw the
// adjustment and ask.  Values that no limit lets the optimiser change are
// the check before the rewrite's.  Both bounds are told of at once.  A bound
// that only its field writes as 0 is told what to write; one that holds 0
// as it stands is told the ways out: keep the adjustment at 0 or below, or
// move the bound off 0 (on the side of its value where it is calibrated),
// each with the values that must move with it.
void check_fmadjust() {
    const Family& fmadjust = family("fmadjust");
    const Range adjust = range_of(fmadjust);
    if (!adjust.reads || !(adjust.high > 0.0f)) return;
    std::vector<par::Shown> shown = adjust.shown;
    std::vector<std::string> keeps, aways;
    std::vector<const par::WriteRow*> zeros;  // bounds no limit lets the optimiser change, written as 0
    bool found = false;
    for (const char* bound : {"fmalow", "fmahigh"}) {
        const Family& f = family(bound);
        const Range b = range_of(f);
        if (!adjust.calibrated && !b.calibrated) continue;
        if (!b.reads || b.low > 0.0f || b.high < 0.0f) continue;
        found = true;
        shown.insert(shown.end(), b.shown.begin(), b.shown.end());
        if (!b.holds_zero) {
            keeps.insert(keeps.end(), b.keeps.begin(), b.keeps.end());
        } else if (b.calibrated) {
            aways.push_back(bound_off_zero(f));
        } else {
            if (zeros.empty()) aways.emplace_back();  // their place among the ways
            zeros.push_back(line_of(f.value));
        }
    }
    if (!found) return;
    const par::Verdict d = par::fmadjust_verdict(adjust.high, 0.0f, 0.0f);
    std::vector<std::string> says = {par::outcome_of(d, "fmadjust"), "the reader takes fmadjust " + d.accepts};
    says.insert(says.end(), keeps.begin(), keeps.end());
    if (!aways.empty()) {
        // The adjustment kept at 0 or below: its high limit, and the start
        // value and low limit below it; or every bound off 0.
        const Element e = global_element(fmadjust);
        std::optional<std::vector<Move>> lower =
            adjust.calibrated ? moves_with(start_value(e), false, 0.0f) : std::vector<Move>{};
        std::vector<std::string> ways;
        if (lower) {
            const Field& adjust_field = adjust.calibrated ? fmadjust.high : fmadjust.value;
            lower->insert(lower->begin(), Move{line_of(adjust_field), false, 0, adjust.high, 0.0f});
            ways.push_back(way_of(*lower));
        }
        std::string away;
        for (const std::string& a : aways)
            away += (away.empty() ? "" : " and ") + (a.empty() ? par::change_from_zero(zeros) : a);
        ways.push_back(away);
        says.push_back(par::mend_line(ways));
    }
    par::refuse({"limits that let the optimiser try fmadjust above 0 with a melt-factor bound of 0", shown, says,
                 kAdvice, kRoutine});
}

}  // namespace

void check_setup_vector() {
    walk_calibrated(
        [](const Element& e) {
            check_limit(e, e.family.low, e.low);
            check_limit(e, e.family.high, e.high);
            check_start_value(e);
        },
        false);
    check_fmadjust();
}

}  // namespace optim
