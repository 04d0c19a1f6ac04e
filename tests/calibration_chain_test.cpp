// The optimiser's calibration loop, played on small projects made from the
// example project: a set-up run, then trial runs, each on the parameter file
// the run before it wrote.  After every run one of two outcomes must hold:
//
// - a clean end (exit status 0, no stop text, the closing lines) and a
//   parameter file that the next run reads back as this run meant it and
//   takes as it stands: the same calibrated elements in the same order, the
//   same class names, and the same values as printed, with no stop, question
//   or other value from the reader's checks (the file read back and written
//   again gives the same bytes, and so does the same vector run again, the
//   creation date aside);
// - a stop with its message (or an end by a signal), and the parameter file,
//   "DDS_init.txt" and "variables_in.txt" byte for byte as they were (or, for
//   a signal once they go into place, all three new).
//
// The optimiser's "pre_emption_value.txt" is gone after a set-up run whose
// files went into place, and kept after one that stopped before.
//
// One engine plays every row; a row is a project (land and river classes, the
// sublimation form, an edit of the parameter file) and what each run of its
// chain must end in.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <ostream>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "connector.h"
#include "crash_file_system.h"
#include "optim/par_families.h"
#include "par/par_stages.h"
#include "par/read_par_parser.h"
#include "par/write_par_10.h"
#include "runtime/journal.h"
#include "runtime/units.h"
#include "shed/read_shed_ef.h"
#include "state/area_veldarin.h"
#include "test_support.h"

using testing_support::read_file;
using testing_support::run_captured;
using testing_support::RunResult;
using testing_support::TempDir;

namespace {

namespace fs = std::filesystem;

// ---- Parameter file lines ---------------------------------------------------------------

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (;;) {
        const std::size_t e = s.find(sep, at);
        parts.push_back(s.substr(at, e == std::string::npos ? std::string::npos : e - at));
        if (e == std::string::npos) return parts;
        at = e + 1;
    }
}

// A keyword line of the example's parameter file: the keyword, its values,
// and what follows the last value (a trailer, or nothing after a last comma).
struct KeywordLine {
    std::string keyword;
    std::vector<std::string> values;
    bool last_comma = false;
    std::string trailer;

    explicit KeywordLine(const std::string& line) {
        std::vector<std::string> parts = split(line, ',');
        keyword = parts.front();
        parts.erase(parts.begin());
        if (!parts.empty() && (parts.back().empty() || parts.back().front() == '#')) {
            trailer = parts.back();
            last_comma = true;
            parts.pop_back();
        }
        values = parts;
    }
    std::string text() const {
        std::string s = keyword;
        for (const std::string& v : values) s += "," + v;
        return last_comma ? s + "," + trailer : s;
    }
};

bool is_keyword_line(const std::string& line) { return !line.empty() && line.front() == ':'; }

// The lines of a text without their line ends, and lines joined with CR LF.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines = split(text, '\n');
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    for (std::string& l : lines)
        if (!l.empty() && l.back() == '\r') l.pop_back();
    return lines;
}
std::string join(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    return s;
}

// The text with every keyword line that begins with `keyword` changed by `edit`.
std::string edit_lines(const std::string& text, std::string_view keyword,
                       const std::function<void(KeywordLine&)>& edit) {
    std::vector<std::string> lines = lines_of(text);
    for (std::string& l : lines) {
        if (!is_keyword_line(l) || l.compare(0, keyword.size(), keyword) != 0) continue;
        KeywordLine k(l);
        edit(k);
        l = k.text();
    }
    return join(lines);
}

// Value `cls` (from 1) of the lines that begin with `keyword` (":ak," for
// the line of ":ak" alone).
std::function<std::string(std::string)> set(std::string_view keyword, int cls, std::string value) {
    return [keyword = std::string(keyword), cls, value](std::string t) {
        return edit_lines(t, keyword, [&](KeywordLine& k) { k.values.at(static_cast<std::size_t>(cls - 1)) = value; });
    };
}

// Several edits, in order.
std::function<std::string(std::string)> edits(std::vector<std::function<std::string(std::string)>> list) {
    return [list](std::string t) {
        for (const auto& e : list) t = e(t);
        return t;
    };
}

std::function<std::string(std::string)> remove_line(std::string_view keyword) {
    return [keyword = std::string(keyword)](std::string t) {
        std::vector<std::string> lines = lines_of(t);
        const auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(keyword, 0) == 0; });
        EXPECT_NE(at, lines.end()) << keyword;
        if (at != lines.end()) lines.erase(at);
        return join(lines);
    };
}

// ---- A project made from the example ----------------------------------------------------

enum class Sublimation { Factor, Rate };

struct Shape {
    int land = 3;    // land-cover classes; the water class is the second last
    int rivers = 2;  // river classes
    Sublimation sublimation = Sublimation::Factor;
};

// The example's column that a class of the project takes its values from:
// the water column for the water class, else forest and impervious in turn.
std::size_t land_column(int i, int n) {
    if (n >= 2 && i == n - 1) return 1;
    return i % 2 == 1 ? 0 : 2;
}
std::size_t river_column(int j) { return static_cast<std::size_t>((j - 1) % 2); }

std::string land_name(int i, int n) { return n >= 2 && i == n - 1 ? "water" : "class" + std::to_string(i); }

// The example's parameter file for the shape: every line of three land-class
// values (two river-class values) becomes one of `land` (`rivers`) values,
// the class counts follow, and the sublimation parameter is calibrated for
// class 1 in the shape's form (the example states an uncalibrated factor).
std::string parameter_file(const Shape& s) {
    std::vector<std::string> lines = lines_of(read_file(EXAMPLE_DIR "/basin/example.par"));
    for (std::string& line : lines) {
        if (is_keyword_line(line)) {
            KeywordLine k(line);
            const bool names = k.keyword.find("ClassName") != std::string::npos;
            const bool river_names = k.keyword.rfind(":RiverClassName", 0) == 0;
            if (k.keyword == ":LandCoverClasses") k.values = {std::to_string(s.land)};
            if (k.keyword == ":RiverClasses") k.values = {std::to_string(s.rivers)};
            for (std::string& v : k.values) v.erase(0, v.find_first_not_of(' '));  // lines as short as they go
            if (k.values.size() == 3 || (names && !river_names)) {
                std::vector<std::string> v;
                for (int i = 1; i <= s.land; ++i)
                    v.push_back(names ? land_name(i, s.land) : k.values[land_column(i, s.land)]);
                k.values = v;
            } else if (k.values.size() == 2 || river_names) {
                std::vector<std::string> v;
                for (int j = 1; j <= s.rivers; ++j)
                    v.push_back(river_names ? "river" + std::to_string(j) : k.values[river_column(j)]);
                k.values = v;
            }
            line = k.text();
        }
    }
    std::string out = join(lines);
    const bool rate = s.sublimation == Sublimation::Rate;
    const auto all = [](std::string v) { return [v](KeywordLine& k) { for (auto& x : k.values) x = v; }; };
    if (rate) out = edit_lines(out, ":sublim_factor", [](KeywordLine& k) { k.keyword = ":sublim_rate"; });
    out = edit_lines(out, rate ? ":sublim_rate" : ":sublim_factor", all(rate ? "1.2" : "0.3"));
    out = edit_lines(out, ":sublow", all(rate ? "0.24" : "0.1"));
    out = edit_lines(out, ":subhgh", all(rate ? "2.4" : "0.6"));
    return set(":subdlt", 1, "0.1")(out);
}

// The example's watershed file for the shape: the class counts, one class
// fraction per land class (each cell wholly in one class), and the cells'
// river classes taken in turn.
std::string watershed_file(const Shape& s) {
    const std::vector<std::string> example = lines_of(read_file(EXAMPLE_DIR "/basin/example_shd.r2c"));
    const auto data_at = std::find(example.begin(), example.end(), ":EndHeader") + 1;
    const std::vector<std::string> header(example.begin(), data_at);
    const std::vector<std::string> data(data_at, example.end());

    constexpr int kRows = 4, kColumns = 5, kNamed = 20, kRiverClass = 8;
    std::string out;
    for (const std::string& line : header) {
        int attribute = 0;
        std::sscanf(line.c_str(), ":AttributeName %d", &attribute);
        if (line.rfind(":ClassCount", 0) == 0) {
            out += ":ClassCount              " + std::to_string(s.land) + "\n";
        } else if (line.rfind(":NumRiverClasses", 0) == 0) {
            out += ":NumRiverClasses         " + std::to_string(s.rivers) + "\n";
        } else if (attribute == kNamed + 1) {  // the example's class fractions
            for (int c = 1; c <= s.land; ++c)
                out += ":AttributeName " + std::to_string(kNamed + c) + " Class" + std::to_string(c) + "\n";
        } else if (attribute <= kNamed) {
            out += line + "\n";
        }
    }
    // The grid numbers of the first block number the cells.
    std::vector<int> cell;
    for (int r = 0; r < kRows; ++r) {
        std::istringstream in(data[static_cast<std::size_t>(r)]);
        for (int x = 0, v = 0; x < kColumns && in >> v; ++x) cell.push_back(v);
    }
    const auto block = [&](const std::function<std::string(int)>& of_cell) {
        std::string b;
        for (int r = 0; r < kRows; ++r) {
            for (int x = 0; x < kColumns; ++x) {
                char f[32];
                std::snprintf(f, sizeof f, "%11s", of_cell(cell[static_cast<std::size_t>(r * kColumns + x)]).c_str());
                b += f;
            }
            b += "\n";
        }
        return b;
    };
    for (int a = 1; a <= kNamed; ++a) {
        if (a == kRiverClass) {
            out += block([&](int n) { return std::to_string(n > 0 ? (n - 1) % s.rivers + 1 : 0); });
            continue;
        }
        for (int r = 0; r < kRows; ++r) out += data[static_cast<std::size_t>((a - 1) * kRows + r)] + "\n";
    }
    for (int c = 1; c <= s.land; ++c)
        out += block([&](int n) { return std::string(n > 0 && (n - 1) % s.land + 1 == c ? "1.0" : "0.0"); });
    return out;
}

struct Project {
    TempDir dir;
    explicit Project(const Shape& s, const std::function<std::string(std::string)>& edit) {
        fs::copy(EXAMPLE_DIR, dir.path(), fs::copy_options::recursive);
        dir.write("basin/example_shd.r2c", watershed_file(s));
        dir.write("basin/example.par", edit ? edit(parameter_file(s)) : parameter_file(s));
    }
    std::string path(std::string_view rel) const { return dir.file(rel); }
    std::string read(std::string_view rel) const { return dir.read(rel); }
};

// ---- What a parameter file gives the next run -------------------------------------------

// The parameter file as the next run reads it: its calibrated elements in the
// vector's order, their values and limits as the vector carries them, and the
// class names.
struct Reading {
    RunResult run;
    std::vector<std::string> elements;  // family and class
    std::vector<float> values, lows, highs;
    std::vector<std::string> names;     // land classes, then river classes
    std::string rewritten;              // the file as the writer writes it again from the reading
    // For an element whose value the wetland copy gives from another
    // element of the vector, that element's position; else -1.
    std::vector<int> copied_from;

    // The reader came to its end: no stop and no failed statement.
    bool read_whole() const { return run.status == 0 && run.err.empty(); }
};

Reading read_back(const Project& p) {
    TempDir scratch;
    Reading g;
    reset_model_state();
    g.run = run_captured(
        [&] {
            rt::open_file(51, "dds_vldr_info.txt", rt::OpenStatus::Unknown, rt::kSmallFileLimit);
            av.FLN.create(601);
            av.FLN(1) = p.path("basin/example_shd.r2c");
            READ_SHED_EF(31, 1);
            for (auto* t : {&av.NSDC, &av.IDUMP}) t->create(av.ntype + 1);
            av.SNOCAP.create(av.ntype + 1);
            av.FLN(25) = p.path("basin/example.par");
            READ_PAR_PARSER(50, 25);
            optim::check_vector_extents("the chain's reading");
            const par::WetlandCopy copy = par::wetland_copy();
            optim::walk_calibrated(
                [&](const optim::Element& e) {
                    const optim::Field& f = optim::value_field(e.family);
                    const std::string from = std::string(e.family.name) + " " + std::to_string(copy.from);
                    const auto holder = std::find(g.elements.begin(), g.elements.end(), from);
                    g.copied_from.push_back(copy.to > 0 && e.class_no == copy.to && f.table &&
                                                    par::copied_by_wetland_copy(f.table) && holder != g.elements.end()
                                                ? static_cast<int>(holder - g.elements.begin())
                                                : -1);
                    g.elements.push_back(std::string(e.family.name) + " " + std::to_string(e.class_no));
                    g.values.push_back(optim::carried(e.family, e.value));
                    g.lows.push_back(optim::carried(e.family, e.low));
                    g.highs.push_back(optim::carried(e.family, e.high));
                },
                false);
            for (const Name10& n : av.NCLASS.all()) g.names.emplace_back(n.view());
            for (const Name10& n : av.RIVTYPE.all()) g.names.emplace_back(n.view());
            av.FILENAME.create(1000);
            av.FILENAME(25) = scratch.file("rewritten.par");
            WRITE_PAR_10(50, 25);
        },
        "", scratch.path());
    g.rewritten = scratch.read("rewritten.par");
    reset_model_state();
    return g;
}

// A vector as the optimiser writes it, one value a line.
std::string vector_file(const std::vector<float>& v) {
    std::string s;
    for (float x : v) {
        char b[32];
        std::snprintf(b, sizeof b, "%.7g\r\n", static_cast<double>(x));
        s += b;
    }
    return s;
}

// A trial vector inside the limits: each value a different share of the way
// from its lower limit to its upper one, or every value at the same share
// (0: on its lower limit, 1: on its upper one).
std::vector<float> perturbed(const Reading& g, float same_share = -1.0f) {
    std::vector<float> v;
    for (std::size_t k = 0; k < g.values.size(); ++k) {
        const float share = same_share >= 0.0f ? same_share : 0.25f + 0.05f * static_cast<float>((k * 7) % 10);
        if (share == 0.0f || share == 1.0f) {
            v.push_back(share == 0.0f ? g.lows[k] : g.highs[k]);
            continue;
        }
        v.push_back(g.lows[k] + (g.highs[k] - g.lows[k]) * share);
    }
    // A class the wetland copy gives its value to is tried on the value of
    // the class it copies from, which every run that reads the file gives it.
    for (std::size_t k = 0; k < v.size(); ++k)
        if (g.copied_from[k] >= 0) v[k] = v[static_cast<std::size_t>(g.copied_from[k])];
    return v;
}

// The file with its creation date masked.
std::string masked(std::string text) {
    const std::size_t at = text.find("\r\n:CreationDate ,");
    if (at != std::string::npos) text.replace(at + 2, text.find("\r\n", at + 2) - at - 2, ":CreationDate ,(masked)");
    return text;
}

// ---- The engine ------------------------------------------------------------------------

// The runs of a chain.  The second run repeats the first one's vector and the
// fourth the third's: each must rewrite the bytes its predecessor wrote.  A
// row may start a set-up again on the file the first one rewrote, before the
// trials: it must write that file again byte for byte.
enum Step { kSetUp, kSetUpVector, kPerturbed, kPerturbedAgain, kSetUpAgain, kSteps };
const char* const kStepNames[kSteps] = {"set-up run", "trial on the set-up's vector", "trial on a perturbed vector",
                                        "the same trial again", "a set-up started again"};
constexpr Step kChain[] = {kSetUp, kSetUpAgain, kSetUpVector, kPerturbed, kPerturbedAgain};

// The run whose files a run must write again, byte for byte.
Step repeated_by(Step s) { return s == kPerturbedAgain ? kPerturbed : kSetUp; }
bool repeats(Step s) { return s == kSetUpVector || s == kPerturbedAgain || s == kSetUpAgain; }
bool is_set_up(Step s) { return s == kSetUp || s == kSetUpAgain; }

// The three files a run may replace, and the file a set-up run deletes.
const char* const kReplaced[] = {"basin/example.par", "dds/DDS_init.txt", "dds/variables_in.txt"};
constexpr const char* kPreEmption = "dds/pre_emption_value.txt";

// What a run of the chain must end in: a clean end, or a stop that replaces
// nothing, with its exit status and its error stream byte for byte.
struct Outcome {
    bool clean = true;
    int status = 0;
    std::string err;
    int temporary_files = 0;  // left behind by a run killed outright
    std::string console;      // lines the stop shows on the console; none: the row's
    bool in_place = false;    // the signal came once the files went into place
    // Killed once its files were committed, before any changed: the next
    // run completes them and says so in this line.
    std::string completed_by_next = {};
};
Outcome stop(const std::string& text, const std::string& console = {}) {
    return {false, 0, text + "\n", 0, console};
}
#if !defined(_WIN32)
// A run that a signal ends: the status a shell gives it, no stop text; a
// kill cannot be caught and leaves the temporary file of the write it cut.
Outcome ended_by(int signal, bool in_place) {
    return {false, 128 + signal, "", signal == SIGKILL ? 1 : 0, {}, in_place};
}
#endif
std::array<Outcome, kSteps> every_run(const Outcome& o) { return {o, o, o, o, o}; }
// Every set-up refused, and so the perturbed trials, whose first value asks
// for one; the trial on the file's own values ends clean.
std::array<Outcome, kSteps> trials_taken_for_set_ups(const Outcome& o) { return {o, Outcome{}, o, o, o}; }

// How a run of the chain is made: in-process by default; a row may run the
// connector otherwise (in a child process, say) for one of its steps.
using Runner = std::function<RunResult(const Project&, Step)>;

RunResult run_in_process(const Project& p, Step) {
    reset_model_state();
    connector_workers = kRealWorkers;
    const RunResult r = run_captured(CONNECTOR_DDS_VELDARIN, "", p.path("dds"));
    reset_model_state();
    return r;
}

struct Row {
    const char* name;
    Shape shape;
    std::function<std::string(std::string)> edit = nullptr;  // of the project's parameter file
    std::array<Outcome, kSteps> outcomes = {};                // in chain order; clean by default
    const char* console = "";  // a line every stop shows on the console
    // A value the optimiser proposes, in the perturbed trials, for the
    // elements of one family.
    const char* family = nullptr;
    float value = 0.0f;
    Runner runner = run_in_process;
    // The perturbed trials put every value at this share of the way between
    // its limits; below 0, each value at a share of its own.
    float share = -1.0f;
    // A set-up started again on the file the first set-up rewrote.
    bool set_up_again = false;
    // The first set-up's refusal written as it says: then a set-up, a
    // set-up started again, and trials with every value at this share of
    // the way between its limits (0: on its low limit, 1: on its high one)
    // end clean.
    std::optional<float> follow = std::nullopt;
    // Only the superuser can play the row (it makes files of other users).
    bool superuser_only = false;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// A value of a refusal's console lines: its keyword, class and text.
struct Shown {
    const char* keyword;
    int cls;
    const char* text;
};

// A global value is shown without a class (class 0).
std::string shown_lines(const Shown& v) {
    char c[16];
    std::snprintf(c, sizeof c, "%12d", v.cls);
    const std::string cls = v.cls > 0 ? std::string("  class") + c : "";
    return " keyword " + std::string(v.keyword) + cls + "\n written as " + v.text + "\n";
}

const std::string kSetUpAdvice =
    " The par file and the optimiser's files are left as they were:\n"
    " please change the limits or the value in the par file\n \n";

// Console lines, each after its record's blank.
std::string says(std::initializer_list<std::string_view> lines) {
    std::string s;
    for (const std::string_view l : lines) s.append(" ").append(l).append("\n");
    return s;
}

// A set-up run refused for a limit; the trials, on the file's own values and
// on values inside the limits, end clean.  A limit that its field shows
// otherwise than it stands is told what to write, and what must move with it
// (`keep`).
Outcome refused_at_setup(const char* keyword, const Shown& limit, const char* accepts,
                         std::initializer_list<std::string_view> keep = {}) {
    return stop(std::string("Program aborted in par_init @ ") + keyword,
                " Error: a limit that lets the optimiser try values the next run would not take\n" +
                    shown_lines(limit) + " the reader takes " + accepts + "\n" + says(keep) + kSetUpAdvice);
}

// A set-up run refused for a limit that a trial on it could not write: the
// field as it would be, the widest value the field holds, and the widest
// limit whose trials it holds, as this set-up and a later one give them
// (`widest`, in the console's records).
Outcome refused_wide(const char* keyword, const Shown& limit, const char* field, const char* holds,
                     std::initializer_list<std::string_view> widest) {
    return stop(std::string("Program aborted in par_init @ ") + keyword,
                " Error: a limit that its value's field in the par file cannot hold\n" + shown_lines(limit) +
                    says({std::string("a trial on it would be written as ") + field, holds}) + says(widest) +
                    kSetUpAdvice);
}

// A radius of influence high limit of 1.0E+07, wider than its field, over a
// start value (the example's 50 where none is given), refused with the
// widest limit both ways and `moved`, what must move with it, and written as
// it says.  Every trial refuses a start value its field cannot hold, and a
// perturbed trial tries values beyond the field.
Row radius_limit_over(const char* name, const char* start, std::initializer_list<std::string_view> moved) {
    std::vector<std::function<std::string(std::string)>> edit = {set(":radinfldlt", 1, "1.0"),
                                                                  set(":radinflhgh", 1, "1.0E+07")};
    if (start) edit.push_back(set(":radiusinflce", 1, start));
    std::string lines = says({"write 999499.94 or less, which the field holds also as DDS_init.txt and the",
                              "limit line give it back"});
    lines += says(moved);
    const Outcome trial_refused = stop("Program aborted in write_par_10 @ :radiusinflce");
    const bool held = !start || std::stof(start) < 999999.94f;
    return Row{.name = name,
               .shape = {},
               .edit = edits(edit),
               .outcomes = {stop("Program aborted in par_init @ :radinflhgh",
                                 " Error: a limit that its value's field in the par file cannot hold\n" +
                                     shown_lines({":radinflhgh", 0, "0.100E+08"}) +
                                     says({"a trial on it would be written as **********",
                                           "the :radiusinflce field holds values up to 999999.938"}) +
                                     lines + kSetUpAdvice),
                            held ? Outcome{} : trial_refused, trial_refused, trial_refused},
               .follow = 1.0f};
}

// A melt-factor bound calibrated from a low limit `low` (shown as `shown`)
// up to 2.0, with fmadjust 0.5: the set-up is refused with `keep`, what to
// write for the limit, and written as it says, every run ends clean.
Row melt_factor_low_limit(const char* name, const std::string& bound, const char* low, const char* shown,
                          std::initializer_list<std::string_view> keep) {
    const std::string kw = ":" + bound;
    return Row{.name = name,
               .shape = {},
               .edit = edits({set(":fmadjust,", 1, "0.5"), set(kw + "dlt", 1, "0.1"), set(kw + "low", 1, low),
                              set(kw + "hgh", 1, "2.0")}),
               .outcomes = {stop("Program aborted in par_init @ :fmadjust",
                                 shown_lines({(kw + "low").c_str(), 0, shown}) +
                                     shown_lines({(kw + "hgh").c_str(), 0, "2.00"}) +
                                     " the next run would set fmadjust to 0.0 and ask at the keyboard\n"
                                     " the reader takes fmadjust above 0 only while fmalow and fmahigh are not 0\n" +
                                     says(keep) + kSetUpAdvice)},
               .follow = 0.0f};
}

// A set-up run refused for a limit of the vector's first value that lets the
// optimiser try it below -990, which would make the trial a set-up run.
Outcome refused_first(const char* keyword, const Shown& limit, std::initializer_list<std::string_view> why) {
    return stop(std::string("Program aborted in par_init @ ") + keyword,
                " Error: a limit that lets the optimiser try a first value below -990, which asks\n"
                " for a set-up run\n" +
                    shown_lines(limit) + says(why) + kSetUpAdvice);
}

// A set-up run refused for a start value on or beyond its limit as the file
// shows it, with the ways out (`mend`, in the console's records).
Outcome refused_start(const char* keyword, const Shown& value, const Shown& limit,
                      std::initializer_list<std::string_view> mend) {
    return stop(std::string("Program aborted in par_init @ ") + keyword,
                " Error: a start value that the par file would show on or beyond its limit\n" + shown_lines(value) +
                    shown_lines(limit) + " the reader takes start values strictly between their limits in a set-up run\n" +
                    says(mend) + kSetUpAdvice);
}

// An ak (or akfs) start value of 0.0011 of the third class under a high
// limit of 0.0012, which its line shows as 0.001: no low limit the reader
// takes leaves a start value room below 0.001, so only the high limit's way
// is offered; written as it says, every run ends clean.
Row start_above_a_high_limit_shown_as_0_001(const std::string& family) {
    const std::string kw = ":" + family;
    return Row{.name = family == "ak" ? "an ak start value above a high limit shown as 0.001"
                                      : "an akfs start value above a high limit shown as 0.001",
               .shape = {},
               .edit = edits({set(kw + "dlt", 3, "1.0"), set(kw + "low", 3, "0.0008"), set(kw + "hgh", 3, "0.0012"),
                              set(kw + ",", 3, "0.0011")}),
               .outcomes = {refused_start(kw.c_str(), {kw.c_str(), 3, "0.110E-02"}, {(kw + "hgh").c_str(), 3, "0.001"},
                                          {"to mend it, raise " + kw + "hgh to 0.002 or more"})},
               .follow = 1.0f};
}

// A capacity multiplier of class 2 of five, whose classes 2 and 3 are
// wetland classes both calibrated: class 2's start value `start` on its low
// limit 0.5 (below 1) or its high limit 2.0 as the file shows them, class
// 3's limits `low` to `high`.  The set-up is refused with `mend`; written as
// it says, every run ends clean, trials on the limits of that side.
Row capacity_multiplier_of_both_wetland_classes(const char* name, const char* start, const char* low,
                                                const char* high, std::initializer_list<std::string_view> mend) {
    const bool low_side = std::stof(start) < 1.0f;
    const char* shown = low_side ? "0.500" : "2.00";
    return Row{.name = name,
               .shape = {5, 2},
               .edit = edits({set(":ClassName", 2, low_side ? "wetland" : "Wetland2"),
                              set(":ClassName", 3, low_side ? "WETLAND_b" : "' Wetland'"), set(":fratio,", 2, start),
                              set(":fratiodlt", 2, "0.1"), set(":fratiodlt", 3, "0.1"), set(":fratiolow", 3, low),
                              set(":fratiohgh", 3, high)}),
               .outcomes = {refused_start(":fratio", {":fratio", 2, shown},
                                          {low_side ? ":fratiolow" : ":fratiohgh", 2, shown}, mend)},
               .share = low_side ? 0.0f : 1.0f,
               .follow = low_side ? 0.0f : 1.0f};
}

// The perturbed trials, which give a family a value the next run would not
// take, are refused; the set-up and its vector end clean.
std::array<Outcome, kSteps> refused_trials(const char* keyword, const Shown& value, const std::string& outcome,
                                           const char* accepts) {
    const Outcome refused = stop(std::string("Program aborted in write_par_10 @ ") + keyword,
                                 " Error: a value that the next run would not take as it is written\n" +
                                     shown_lines(value) + " " + outcome + "\n the reader takes " + accepts +
                                     "\n The par file is left as it was: please check the value\n"
                                     " (in the par file, or in variables_in.txt for a trial)\n \n");
    return {Outcome{}, Outcome{}, refused, refused};
}

// Every run refused before the rewrite for a value as written, or values of
// a rule over several, with the lines that say why.
std::array<Outcome, kSteps> refused_values(const char* keyword, std::initializer_list<Shown> shown,
                                           std::initializer_list<std::string_view> why) {
    std::string console = " Error: a value that the next run would not take as it is written\n";
    for (const Shown& v : shown) console += shown_lines(v);
    console += says(why);
    console += shown.size() > 1 ? " The par file is left as it was: please check the values\n"
                                : " The par file is left as it was: please check the value\n";
    console += " (in the par file, or in variables_in.txt for a trial)\n \n";
    return every_run(stop(std::string("Program aborted in write_par_10 @ ") + keyword, console));
}

#if !defined(_WIN32)
// The chain of the example's shape in which the run at `cut_step` is cut
// short: in a child process, `cut` ends it at its write of a file (once its
// files go into place, with `in_place`).  The other runs, in-process, end
// clean.
Row cut_short(const char* name, Step cut_step, const testing_support::Cut& cut, bool in_place = false) {
    Row row{.name = name, .shape = {}};
    row.outcomes[cut_step] = ended_by(cut.signal, in_place);
    row.runner = [=](const Project& p, Step step) {
        if (step != cut_step) return run_in_process(p, step);
        reset_model_state();
        connector_workers = kRealWorkers;
        const int w = testing_support::wait_status_of_cut_run(cut, CONNECTOR_DDS_VELDARIN, p.path("dds"));
        reset_model_state();
        RunResult r;
        r.status = WIFSIGNALED(w) ? 128 + WTERMSIG(w) : WEXITSTATUS(w);
        return r;
    };
    return row;
}

const std::string kSetUpCompleted =
    " An interrupted run's rewrite is completed: ..\\basin\\example.par, DDS_init.txt, variables_in.txt, "
    "pre_emption_value.txt (deleted)\n";

const std::string kTrialCompleted = " An interrupted run's rewrite is completed: ..\\basin\\example.par\n";

// Who runs a torn run: the superuser, or a colleague who shares the project
// through its group (its files and folders another user's, writable by the
// group), whose run writes the files over in place.
enum class Runs { AsSuperuser, AsColleague };

// Gives the project to another user and its group, which the colleague is in.
void share_with_colleague(const Project& p) {
    ::chmod(p.dir.path().c_str(), 0755);
    for (const auto& e : fs::recursive_directory_iterator(p.dir.path())) {
        ASSERT_EQ(::lchown(e.path().c_str(), 4243, 4242), 0);
        ::chmod(e.path().c_str(), e.is_directory() ? 0775 : 0664);
    }
}

// A run of the colleague, who is in the project's group.
RunResult run_as_colleague(const Project& p) {
    reset_model_state();
    connector_workers = kRealWorkers;
    const RunResult r = testing_support::run_captured_in_child(
        [] {
            testing_support::take_identity(
                {testing_support::kOrdinaryUser.uid, testing_support::kOrdinaryUser.gid, {4242}});
        },
        CONNECTOR_DDS_VELDARIN, "", p.path("dds"));
    reset_model_state();
    return r;
}

// The chain in which the run at `torn_step` is torn at a write (`tear`) or
// cut at a step of its rewrite (`cut`, where the tear names no file), in a
// child process, by a kill.  Where the kill came once its files were
// committed, the next run completes them, saying `completed`; otherwise the
// files stay as they were.  `left` temporary files stand after the torn run,
// and `left_later` after the runs that follow it.
Row torn(const char* name, Shape shape, Step torn_step, Runs who, const testing_support::Tear& tear,
         const testing_support::Cut& cut, const std::string& completed, int left, int left_later = 0,
         const std::function<void(const Project&)>& after_the_kill = nullptr) {
    Row row{.name = name, .shape = shape};
    row.outcomes[torn_step] = ended_by(SIGKILL, false);
    row.outcomes[torn_step].temporary_files = left;
    row.outcomes[torn_step].completed_by_next = completed;
    for (int step = torn_step + 1; step < kSteps; ++step) row.outcomes[step].temporary_files = left_later;
    // A set-up torn before its commit is started again, which removes what
    // it left.
    row.set_up_again = torn_step == kSetUp && completed.empty();
    row.superuser_only = who == Runs::AsColleague;
    row.runner = [=](const Project& p, Step step) {
        if (step < torn_step || (step > torn_step && who == Runs::AsSuperuser)) return run_in_process(p, step);
        // A colleague's interrupted run is the colleague's to complete: its
        // runs go on.
        if (step > torn_step) return run_as_colleague(p);
        if (who == Runs::AsColleague) share_with_colleague(p);
        reset_model_state();
        connector_workers = kRealWorkers;
        const auto before = [=] {
            if (who == Runs::AsColleague)
                testing_support::take_identity({testing_support::kOrdinaryUser.uid, testing_support::kOrdinaryUser.gid,
                                                {4242}});
            if (!tear.file.empty()) testing_support::tear_writes(tear);
        };
        const int w = testing_support::wait_status_of_cut_run(cut, CONNECTOR_DDS_VELDARIN, p.path("dds"), before);
        reset_model_state();
        if (after_the_kill) after_the_kill(p);
        RunResult r;
        r.status = WIFSIGNALED(w) ? 128 + WTERMSIG(w) : WEXITSTATUS(w);
        return r;
    };
    return row;
}

std::array<std::string, 3> replaced_files(const Project& p);

// After a set-up killed between two renames: a run while the event file,
// which names the project's files, is away stops and leaves the record and
// every file as they are; the event file then comes back.
void a_run_without_the_event_file(const Project& p) {
    const std::array<std::string, 3> before = replaced_files(p);
    const std::string record = p.read("dds/.dds_vldr_commit");
    fs::rename(p.path("event/event.evt"), p.path("event.evt.away"));
    const RunResult r = run_in_process(p, kSetUpVector);
    fs::rename(p.path("event.evt.away"), p.path("event/event.evt"));
    EXPECT_EQ(r.status, rt::kErrNotFound);
    EXPECT_EQ(r.err,
              "Run-time error 29: file not found (unit 50, file \"../event/event.evt\")\nThe rewrite that "
              ".dds_vldr_commit names is not completed, as ../event/event.evt, which names the project's files, "
              "cannot be read: mend that and run again, which completes it.\n");
    EXPECT_EQ(replaced_files(p), before);
    EXPECT_EQ(p.read("dds/.dds_vldr_commit"), record);
    EXPECT_TRUE(p.dir.exists(kPreEmption));
}

// After a set-up killed between two renames: an event file whose
// ":parfilename" line names no file stops a run with the same error number,
// status and lines whether the record stands or not (then the record's line
// follows), and leaves the record and every file as they are.
void a_run_with_an_event_file_cut_short(const Project& p) {
    const std::array<std::string, 3> before = replaced_files(p);
    const std::string record = p.read("dds/.dds_vldr_commit");
    const std::string event = p.read("event/event.evt");
    std::string cut = event;
    cut.replace(cut.find("basin\\example.par"), 17, "");
    p.dir.write("event/event.evt", cut);
    const std::string lines =
        "Run-time error 24: end of file during read (unit 50, file \"../event/event.evt\")\n"
        "The event file's line \":parfilename\" names no file after its keyword.\n";
    for (const bool record_stands : {true, false}) {
        SCOPED_TRACE(record_stands ? "the record stands" : "no record");
        if (!record_stands) fs::rename(p.path("dds/.dds_vldr_commit"), p.path("commit.away"));
        const RunResult r = run_in_process(p, kSetUpVector);
        if (!record_stands) fs::rename(p.path("commit.away"), p.path("dds/.dds_vldr_commit"));
        EXPECT_EQ(r.status, rt::kErrEndOfFile);
        EXPECT_EQ(r.err, lines + (record_stands ? "The rewrite that .dds_vldr_commit names is not completed, as "
                                                  "../event/event.evt, which names the project's files, cannot be "
                                                  "read: mend that and run again, which completes it.\n"
                                                : ""));
        EXPECT_EQ(replaced_files(p), before);
        EXPECT_EQ(p.read("dds/.dds_vldr_commit"), record);
    }
    p.dir.write("event/event.evt", event);
}

// After a set-up killed between two renames, the event file names the
// parameter file another way: the next run completes the same file.
void the_event_file_names_the_parameter_file_another_way(const Project& p) {
    std::string event = p.read("event/event.evt");
    event.replace(event.find("basin\\example.par"), 17, "basin\\.\\example.par");
    p.dir.write("event/event.evt", event);
}

// A record planted in the working folder before the set-up (`entries`,
// with a journal for a file beyond the project beside it): the set-up removes
// the record alone, says that it refused `refused`, and runs as usual; the
// files beyond the project stay as they were.
Row planted_before_the_set_up(const char* name, const std::string& entries, const std::string& refused) {
    Row row{.name = name, .shape = {}};
    row.runner = [=](const Project& p, Step step) {
        if (step != kSetUp) return run_in_process(p, step);
        p.dir.write("home/.bashrc", "own line\n");
        p.dir.write("home/notes.txt", "notes\n");
        p.dir.write("dds/..bashrc.new-ABCDEF", "colleague's line\n");
        p.dir.write("dds/.dds_vldr_commit", testing_support::planted_record(entries));
        const RunResult r = run_in_process(p, step);
        EXPECT_NE(r.out.find("*\n ********************************************************\n \n The commit record "
                             ".dds_vldr_commit is not applied, as \"" +
                             refused +
                             "\" is not a file of this project; it alone is removed, the files are left as they "
                             "are\n \n variables_in.txt opened\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(p.dir.read("home/.bashrc"), "own line\n");
        EXPECT_EQ(p.dir.read("home/notes.txt"), "notes\n");
        EXPECT_FALSE(p.dir.exists("dds/.dds_vldr_commit"));
        // The record went alone: what it named stays, for its owner to see.
        EXPECT_EQ(p.dir.read("dds/..bashrc.new-ABCDEF"), "colleague's line\n");
        fs::remove(p.path("dds/..bashrc.new-ABCDEF"));
        return r;
    };
    return row;
}

// A set-up killed outright as its parameter file is about to take its
// place, first of the files that go together, once their record is made to
// last: all four files stay as they were, with the three new contents and
// the record beside them; the next run completes the set-up's files before
// it reads them, and leaves nothing behind.
Row killed_as_the_set_up_puts_its_files_in_place() {
    Row row = cut_short("SIGKILL as the set-up run puts the parameter file in place", kSetUp,
                        {SIGKILL, rt::ReplacementStep::PutInPlace, "example.par"});
    row.outcomes[kSetUp].temporary_files = 4;
    row.outcomes[kSetUp].completed_by_next = kSetUpCompleted;
    return row;
}
#endif

// Names beginning with a dot are the temporary files of a replacement.  The
// diagnostics report's new file, which a run killed outright leaves too (it
// is open the whole run), is the next run's to remove and is not counted.
void expect_temporary_files(const Project& p, int count) {
    std::vector<std::string> found;
    for (const char* folder : {"basin", "dds"})
        for (const auto& e : fs::directory_iterator(p.path(folder)))
            if (e.path().filename().string().front() == '.' &&
                !rt::platform::is_temp_name_of(e.path().filename().string(), "dds_vldr_info.txt"))
                found.push_back(e.path().string());
    EXPECT_EQ(found.size(), static_cast<std::size_t>(count)) << ::testing::PrintToString(found);
}

std::array<std::string, 3> replaced_files(const Project& p) {
    return {p.read(kReplaced[0]), p.read(kReplaced[1]), p.read(kReplaced[2])};
}

void expect_clean_end(const RunResult& r) {
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("\n veldarin par file rewritten\n"), std::string::npos) << r.out;
    const std::string end = " ********************************************************\n \n";
    EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), end.size())), end);
}

// ---- A refusal written as it says ------------------------------------------------------

// A value a refusal says to write: its keyword, its class (1 for a global)
// and the text to write.
struct Advised {
    std::string keyword;
    int cls;
    std::string value;
};

// The ways a refusal on the console `out` offers, each with what to write.
// Its lines are joined (a record broken between words joins with a blank).
// Every "write V or more" (or "or less") names the keyword of its sentence:
// "the :kw field shows", "the :kw start value", "the :kw limit", "and so must
// :kw:", or else the value the refusal shows first; it belongs to every way.
// The ways out ("to mend it, raise :kw to V or more (and :kw2 to V2 or
// more), or ...") are each a way of their own, "change :kw from 0 to V or
// more" too.  A value is of the class of the value the refusal shows first,
// or of the class it names ("the :kw start value V of class 2", "and so must
// :kw of class 3:", "raise :kw of class 2 to V").  A refusal without a way
// out is one way.
std::vector<std::vector<Advised>> ways_of(const std::string& out) {
    const std::size_t at = out.rfind("\n Error: ");
    if (at == std::string::npos) return {};
    std::string text;
    for (const std::string& line : lines_of(out.substr(at + 1))) {
        if (line.rfind(" The par file", 0) == 0) break;
        text += line;
    }
    std::smatch m;
    const std::string number = R"((-?[0-9][0-9.]*(?:E[-+][0-9]+)?))";
    if (!std::regex_search(text, m, std::regex(R"( keyword (:\S+)(?:  class +([0-9]+))?)"))) return {};
    const std::string refused = m[1];
    const int cls = m[2].matched ? std::stoi(m[2]) : 1;
    const auto class_in = [cls](const std::string& words) {
        std::smatch c;
        return std::regex_search(words, c, std::regex(" of class ([0-9]+)")) ? std::stoi(c[1]) : cls;
    };
    std::vector<Advised> every;
    const std::regex write(R"((?:the (:\w+) (?:field shows|start value|limit)([\s\S]*?): )"
                           R"(|and so must (:\w+)( of class [0-9]+)?: )?write )" +
                           number + " or (?:more|less)");
    for (auto w = std::sregex_iterator(text.begin(), text.end(), write); w != std::sregex_iterator(); ++w) {
        const std::smatch& x = *w;
        every.push_back({x[1].matched ? x[1] : x[3].matched ? x[3] : refused, class_in(x[2].matched ? x[2] : x[4]),
                         x[5]});
    }
    if (!std::regex_search(text, m, std::regex(" to mend it, (.*)"))) return {every};
    // The ways: split at ", or " outside parentheses.
    std::vector<std::string> ways(1);
    const std::string all = m[1];
    int depth = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        depth += all[i] == '(' ? 1 : all[i] == ')' ? -1 : 0;
        if (depth == 0 && all.compare(i, 5, ", or ") == 0) {
            ways.emplace_back();
            i += 4;
            continue;
        }
        ways.back() += all[i];
    }
    std::vector<std::vector<Advised>> advised;
    for (const std::string& way : ways) {
        std::vector<Advised> a = every;
        const std::regex to("(:\\w+)( of class [0-9]+)? to " + number + " or (?:more|less)");
        for (auto t = std::sregex_iterator(way.begin(), way.end(), to); t != std::sregex_iterator(); ++t)
            a.push_back({(*t)[1], class_in((*t)[2]), (*t)[3]});
        if (std::regex_search(way, m, std::regex("^change (.*) from 0 to " + number))) {
            const std::string keywords = m[1], value = m[2];
            const std::regex keyword(":\\w+");
            const auto first = std::sregex_iterator(keywords.begin(), keywords.end(), keyword);
            for (auto k = first; k != std::sregex_iterator(); ++k) a.push_back({k->str(), cls, value});
        }
        advised.push_back(a);
    }
    return advised;
}

// The parameter file's edit that writes them.
std::function<std::string(std::string)> written_as_advised(const std::vector<Advised>& advised) {
    std::vector<std::function<std::string(std::string)>> list;
    for (const Advised& a : advised) list.push_back(set(a.keyword + ",", a.cls, a.value));
    return edits(list);
}

// The values of a way, for a trace.
std::string as_said(const std::vector<Advised>& advised) {
    std::string s;
    for (const Advised& a : advised) s += " " + a.keyword + " " + std::to_string(a.cls) + " " + a.value;
    return s;
}

// Plays the chain of one row.
void play(const Row& row) {
    const Project p(row.shape, row.edit);
    Reading current = read_back(p);
    ASSERT_TRUE(current.read_whole()) << "the project itself must read: " << current.run.out << current.run.err;
    std::array<std::string, kSteps> written{};  // the parameter file after each clean run, masked
    std::string completing;  // what the run after a committed kill completes first
    std::string refusal;     // the first set-up's console, where it was refused

    for (const Step step : kChain) {
        if (step == kSetUpAgain && !row.set_up_again) continue;
        SCOPED_TRACE(kStepNames[step]);
        // The vector of the run.
        if (is_set_up(step)) p.dir.write("dds/variables_in.txt", "-999.9\r\n");
        if (is_set_up(step)) p.dir.write(kPreEmption, "pre-emption\r\n");
        const Outcome& set_up = row.outcomes[kSetUp];
        if (step == kSetUpVector && !set_up.clean && !set_up.in_place &&
            set_up.completed_by_next.empty())  // no set-up vector: the file's own values
            p.dir.write("dds/variables_in.txt", vector_file(current.values));
        if (step == kPerturbed) {
            std::vector<float> v = perturbed(current, row.share);
            for (std::size_t k = 0; row.family && k < v.size(); ++k)
                if (current.elements[k].rfind(std::string(row.family) + " ", 0) == 0) v[k] = row.value;
            p.dir.write("dds/variables_in.txt", vector_file(v));
        }

        const std::array<std::string, 3> before = replaced_files(p);
        const RunResult r = row.runner(p, static_cast<Step>(step));
        const Outcome& expected = row.outcomes[static_cast<std::size_t>(step)];
        if (step == kSetUp && !expected.clean) refusal = r.out;
        expect_temporary_files(p, expected.temporary_files);  // the next rewrite of the file removes what a kill left
        if (is_set_up(step)) {
            EXPECT_EQ(p.dir.exists(kPreEmption), !expected.clean && !expected.in_place) << kPreEmption;
        }
        const std::string completed_first = std::exchange(completing, expected.completed_by_next);
        if (!completed_first.empty()) {
            // Before it reads a file: right after the banner.
            EXPECT_NE(r.out.find("*\n ********************************************************\n \n" + completed_first +
                                 " \n variables_in.txt opened\n"),
                      std::string::npos)
                << "the run completes the committed files first: " << r.out;
        }
        if (expected.clean) {
            expect_clean_end(r);
            if (!is_set_up(step) && completed_first.empty()) {
                // The first value of the trial vector did not ask for a set-up run.
                EXPECT_EQ(r.out.find("A value of -999.9 was found"), std::string::npos) << "a trial is a trial";
                EXPECT_EQ(p.read(kReplaced[2]), before[2]) << "a trial leaves the optimiser's vector as it was";
            }
        } else {
            EXPECT_EQ(r.status, expected.status);
            EXPECT_EQ(r.err, expected.err);
            const std::string& console = expected.console.empty() ? std::string(row.console) : expected.console;
            EXPECT_NE(r.out.find(console), std::string::npos) << r.out;
            // A refusal keeps within the console's records of 80 columns.
            const std::size_t error_at = r.out.rfind("\n Error: ");
            if (error_at != std::string::npos) {
                for (const std::string& line : lines_of(r.out.substr(error_at + 1))) {
                    EXPECT_LE(line.size(), 80u) << line;
                }
            }
            const std::array<std::string, 3> after = replaced_files(p);
            if (!expected.in_place) {
                // A run killed once its files were committed may leave them
                // torn: the next run completes them.
                if (expected.completed_by_next.empty()) {
                    EXPECT_EQ(after, before) << "a stopped run replaces nothing";
                }
                continue;
            }
            for (std::size_t i = 0; i < after.size(); ++i) EXPECT_NE(after[i], before[i]) << kReplaced[i] << " is new";
        }
        if (::testing::Test::HasFailure()) return;
        const Reading next = read_back(p);
        ASSERT_TRUE(next.read_whole()) << next.run.out << next.run.err;
        EXPECT_EQ(next.elements, current.elements) << "the same calibrated elements in the same order";
        EXPECT_EQ(next.names, current.names);
        const auto k = static_cast<std::size_t>(step);
        written[k] = masked(p.read(kReplaced[0]));
        EXPECT_EQ(masked(next.rewritten), written[k]) << "the next run takes the file as it stands";
        const std::string& earlier = written[static_cast<std::size_t>(repeated_by(step))];
        if (repeats(step) && !earlier.empty()) {
            EXPECT_EQ(written[k], earlier) << "the same vector rewrites the same bytes";
        }
        current = next;
    }
    if (!row.follow || ::testing::Test::HasFailure()) return;
    // Every way the refusal offers, each written as it says.
    const std::vector<std::vector<Advised>> ways = ways_of(refusal);
    ASSERT_FALSE(ways.empty()) << "the refusal names what to write: " << refusal;
    for (const std::vector<Advised>& advised : ways) {
        ASSERT_FALSE(advised.empty()) << "each way names what to write: " << refusal;
        SCOPED_TRACE("written as the set-up's refusal says:" + as_said(advised));
        const auto edit = row.edit;
        play(Row{.name = row.name,
                 .shape = row.shape,
                 .edit = edits({edit ? edit : [](std::string t) { return t; }, written_as_advised(advised)}),
                 .share = *row.follow,
                 .set_up_again = true});
    }
}

// ---- The rows ----------------------------------------------------------------------------

std::vector<Row> rows() {
    const Sublimation kRate = Sublimation::Rate;
#if !defined(_WIN32)
    constexpr rt::ReplacementStep Record = rt::ReplacementStep::Record, PutInPlace = rt::ReplacementStep::PutInPlace;
    const testing_support::Cut kNoCut{0, Record, "no file"};
#endif
    return {
        // Ordinary projects: every run ends clean.
        {"three land classes and two river classes", {}},
        {"one land class, without a water class", {1, 2}},
        {"thirty-seven land classes", {37, 2}},
        {"one river class", {3, 1}},
        {"five river classes", {3, 5}},
        {"the sublimation parameter as a rate", {3, 2, kRate}},
        {"calibrated global and base temperature steps",
         {3, 2},
         edits({set(":fmahighdlt", 1, "0.1"), set(":fmahighlow", 1, "0.5"), set(":basedlt", 3, "0.5")})},

        // No ":RiverClasses" line: with river classes calibrated the next run
        // would walk them; without, the file reads as it always did.
        {"no river class count and calibrated river classes", {}, remove_line(":RiverClasses"),
         every_run(stop("Program aborted in write_par_10 @ :RiverClasses")), " :RiverClasses,           2\n"},
        {"no river class count and no calibrated river class", {},
         edits({remove_line(":RiverClasses"), set(":flzdlt", 1, "-1.0"), set(":flzdlt", 2, "-1.0"),
                set(":pwrdlt", 1, "-1.0"), set(":pwrdlt", 2, "-1.0")})},

        // A step its field would show as 0.
        // Told the smallest step its field shows; written as said, every run
        // ends clean.
        Row{.name = "an ak step of 0.0004, written as said",
            .shape = {},
            .edit = set(":akdlt", 1, "0.0004"),
            .outcomes = every_run(
                stop("Program aborted in write_par_10 @ :akdlt",
                     " steps from 0.0005 are written as 0.001 or more and kept; smaller ones as 0.000\n"
                     " write 0.0005 or more\n The par file is left as it was: please change the step\n")),
            .follow = 0.0f},
        Row{.name = "an ak step of 0.0005 is written as 0.001",
            .shape = {},
            .edit = set(":akdlt", 1, "0.0005"),
            .set_up_again = true},

        // Values too wide for their fields.
        {"a trial value of 1.0E+07 for fmahigh",
         {},
         edits({set(":fmahighdlt", 1, "0.1"), set(":fmahighlow", 1, "0.5")}),
         {Outcome{}, Outcome{}, stop("Program aborted in write_par_10 @ :fmahigh"),
          stop("Program aborted in write_par_10 @ :fmahigh")},
         " would be written as **********\n",
         "fmahigh",
         1.0e7f},
        {"an ak step of 1.0E9", {}, set(":akdlt", 1, "1.0E9"),
         every_run(stop("Program aborted in write_par_10 @ :akdlt")), " would be written as ************\n"},
        // Told the widest value the field holds and the reader takes; written
        // so, every run ends clean.
        Row{.name = "a radius of influence of 5000000, written as said",
            .shape = {},
            .edit = set(":radiusinflce", 1, "5000000"),
            .outcomes = every_run(stop("Program aborted in write_par_10 @ :radiusinflce",
                                       " would be written as **********\n and the next run could not read it.\n"
                                       " the :radiusinflce field holds values up to 999999.938\n"
                                       " write 999999.9 or less\n")),
            .follow = -1.0f},
        // A limit its own line cannot hold, with a start value beyond the
        // widest limit the line holds: the start value moves with it.
        Row{.name = "a water-class ak low limit wider than its line, with a start value beyond the widest, written "
                    "as said",
            .shape = {},
            .edit = edits({set(":akdlt", 2, "0.1"), set(":aklow", 2, "-4.69593e+07"), set(":ak,", 2, "-4.69546e+07"),
                           set(":akhgh", 2, "-0.5")}),
            .outcomes = {stop("Program aborted in write_par_10 @ :aklow",
                              " the :aklow field holds values down to -9999999.000\n"
                              " write -9999999 or more\n"
                              " the :ak start value -46954600 must move with it: write -9990000 or more\n"),
                         stop("Program aborted in write_par_10 @ :aklow", " write -9999999 or more\n"),
                         stop("Program aborted in write_par_10 @ :aklow"),
                         stop("Program aborted in write_par_10 @ :aklow")},
            .follow = 0.0f},

        // The widest low limit the set-up takes leaves a start value that its
        // high limit line shows below it (999400 over 0.999E+06): no high
        // limit the field holds clears it, so the start value comes back.
        Row{.name = "a glacier melt low limit wider than its field under a start value above its high limit line",
            .shape = {},
            .edit = edits({set(":gladjustdlt", 1, "0.1"), set(":gladjustlow", 1, "-6221400"),
                           set(":gladjust,", 1, "999400"), set(":gladjusthgh", 1, "999499.9")}),
            .outcomes = {refused_wide(":gladjustlow", {":gladjustlow", 0, "-0.622E+07"}, "**********",
                                      "the :gladjust field holds values down to -99999.992",
                                      {"write -99949.99 or more, which the field holds also as DDS_init.txt and the",
                                       "limit line give it back",
                                       "the :gladjust start value 999400 must move with it: write 998999.9 or less"})},
            .share = 1.0f,
            .follow = 1.0f},

        // Lines longer than 512 columns are read whole.
        {"thirty-eight land classes", {38, 2}},
        {"forty land classes", {40, 2}},

        // Class names that read back only between apostrophes.
        {"class names with a blank and a slash", {},
         edits({set(":ClassName", 1, "'my forest'"), set(":ClassName", 3, "'a/b'"),
                set(":RiverClassName", 2, "'low land'")})},

        // Limits that let the optimiser try values the next run would stop
        // on, ask about or replace: the set-up run refuses them.  The file's
        // own values are taken; a trial inside such limits may not be.
        {"a rec low limit below 0", {}, set(":reclow", 1, "-0.100"),
         {refused_at_setup(":reclow", {":reclow", 1, "-0.100"}, "rec not below 0", {"write 0 or more"})}},
        {"an ak low limit of 0", {}, set(":aklow", 1, "0.000"),
         {refused_at_setup(":aklow", {":aklow", 1, "0.000"}, "ak above 0", {"write 0.0005 or more"})}},
        // A trial on such limits writes them as they are shown: the next
        // trial inside them may give a value the run after it would not take.
        {"ak limits the file shows as 0.000", {},
         edits({set(":aklow", 3, "0.0001"), set(":akhgh", 3, "0.0004"), set(":ak,", 3, "0.0002")}),
         {refused_at_setup(":aklow", {":aklow", 3, "0.000"}, "ak above 0",
                           {"the :aklow field shows 0.0001 as 0.000: write 0.0005 or more",
                            "the :ak start value 0.0002 must move with it: write 0.00101 or more",
                            "and so must :akhgh: write 0.002 or more"}),
          Outcome{},
          stop("Program aborted in write_par_10 @ :ak"), stop("Program aborted in write_par_10 @ :ak")},
         " keyword :ak  class           3\n written as 0.00\n"
         " the next run would stop with: program aborted in read_par_parser @ 1195\n"},
        // Written as that message says: the low limit, the start value and
        // the high limit that must move with it.
        // The start value moved with the low limit, where the high limit as
        // its line shows it clears it (0.004091216 as 0.004) and where it
        // does not (0.001): only then must the high limit move too.  Written
        // as said, every run ends clean.
        Row{.name = "ak limits the file shows as 0.000 and 0.004 around 0.00036, written as said",
            .shape = {},
            .edit = edits({set(":aklow", 3, "0.0001"), set(":akhgh", 3, "0.004091216"),
                           set(":ak,", 3, "0.0003600427")}),
            .outcomes = {refused_at_setup(":aklow", {":aklow", 3, "0.000"}, "ak above 0",
                                          {"the :aklow field shows 0.0001 as 0.000: write 0.0005 or more",
                                           "the :ak start value 0.0003600427 must move with it: write 0.00101 or "
                                           "more"})},
            .follow = 0.0f},
        Row{.name = "ak limits the file shows as 0.000 and 0.001 around 0.0003, written as said",
            .shape = {},
            .edit = edits({set(":aklow", 3, "0.0001"), set(":akhgh", 3, "0.001"), set(":ak,", 3, "0.0003")}),
            .outcomes = {refused_at_setup(":aklow", {":aklow", 3, "0.000"}, "ak above 0",
                                          {"the :aklow field shows 0.0001 as 0.000: write 0.0005 or more",
                                           "the :ak start value 0.0003 must move with it: write 0.00101 or more",
                                           "and so must :akhgh: write 0.002 or more"})},
            .follow = 1.0f},
        Row{.name = "ak limits of 0.0005 and 0.002 around 0.00101, trials on the low limits, and a set-up again",
            .shape = {},
            .edit = edits({set(":aklow", 3, "0.0005"), set(":akhgh", 3, "0.002"), set(":ak,", 3, "0.00101")}),
            .share = 0.0f,
            .set_up_again = true},
        {"a water-class ak calibrated up to 0", {},
         edits({set(":akdlt", 2, "1.0"), set(":aklow", 2, "-2.0"), set(":akhgh", 2, "0.0")}),
         {refused_at_setup(":akhgh", {":akhgh", 2, "0.000"}, "ak below 0 for the water class",
                           {"write -0.0005 or less"})}},
        {"a water-class akfs calibrated up to 0", {},
         edits({set(":akfsdlt", 2, "1.0"), set(":akfslow", 2, "-2.0"), set(":akfshgh", 2, "0.0")}),
         {refused_at_setup(":akfshgh", {":akfshgh", 2, "0.000"}, "akfs below 0 for the water class",
                           {"write -0.0005 or less"})}},
        {"an ak2 high limit above 1", {}, edits({set(":ak2dlt", 1, "0.01"), set(":ak2hgh", 1, "1.5")}),
         {refused_at_setup(":ak2hgh", {":ak2hgh", 1, "1.50"}, "ak2 not above 1", {"write 1 or less"})}},
        {"an ak2fs high limit above 1", {}, edits({set(":ak2fsdlt", 3, "0.01"), set(":ak2fshgh", 3, "1.01")}),
         {refused_at_setup(":ak2fshgh", {":ak2fshgh", 3, "1.01"}, "ak2fs not above 1", {"write 1 or less"})}},
        {"a flz low limit below 0", {}, set(":flzlow", 2, "-0.00001"),
         {refused_at_setup(":flzlow", {":flzlow", 2, "-0.100E-04"}, "flz not below 0", {"write 0 or more"})}},
        {"a sublimation factor high limit above 0.75", {}, set(":subhgh", 1, "0.8"),
         {refused_at_setup(":subhgh", {":subhgh", 1, "0.800"}, "sublim_factor not above 0.75",
                           {"write 0.75 or less"})}},
        // Wider than its field too: the widest value the field holds would
        // not be taken either, so the reader's rule is what the message says.
        {"a sublimation factor high limit wider than its field", {}, set(":subhgh", 1, "1.0E+09"),
         {refused_at_setup(":subhgh", {":subhgh", 1, "0.100E+10"}, "sublim_factor not above 0.75",
                           {"write 0.75 or less"}),
          Outcome{},
          stop("Program aborted in write_par_10 @ :sublim_factor",
               " would be written as ************\n and the next run could not read it.\n"
               " the reader takes sublim_factor not above 0.75\n"),
          stop("Program aborted in write_par_10 @ :sublim_factor")}},

        // Limits beyond what their value's field can hold: a trial on them
        // could not be written.  Each is judged as this set-up gives it to
        // the optimiser ("DDS_init.txt", seven digits, base temperatures 273
        // higher) and as a later set-up takes it from the limit line (three
        // digits).  The widest limit the message names is taken both ways:
        // written so, the set-up, a set-up started again, and trials on it
        // end clean.
        {"a radius of influence high limit wider than its field", {},
         edits({set(":radinfldlt", 1, "1.0"), set(":radinflhgh", 1, "1.0E+07")}),
         {refused_wide(":radinflhgh", {":radinflhgh", 0, "0.100E+08"}, "**********",
                       "the :radiusinflce field holds values up to 999999.938",
                       {"write 999499.94 or less, which the field holds also as DDS_init.txt and the",
                        "limit line give it back"}),
          Outcome{}, stop("Program aborted in write_par_10 @ :radiusinflce", " would be written as **********\n"),
          stop("Program aborted in write_par_10 @ :radiusinflce", " would be written as **********\n")}},
        // The widest limit would leave the start value beyond the limit line's
        // 0.999E+06: the start value must move with it.
        {"a radius of influence high limit wider than its field, and a start value above 999000", {},
         edits({set(":radinfldlt", 1, "1.0"), set(":radinflhgh", 1, "1.0E+07"), set(":radiusinflce", 1, "999800")}),
         {refused_wide(":radinflhgh", {":radinflhgh", 0, "0.100E+08"}, "**********",
                       "the :radiusinflce field holds values up to 999999.938",
                       {"write 999499.94 or less, which the field holds also as DDS_init.txt and the",
                        "limit line give it back",
                        "the :radiusinflce start value 999800 must move with it: write 998999.9 or less"}),
          Outcome{}, stop("Program aborted in write_par_10 @ :radiusinflce", " would be written as **********\n"),
          stop("Program aborted in write_par_10 @ :radiusinflce", " would be written as **********\n")}},
        Row{.name = "a radius of influence high limit of 999499.94 above a start value of 998999.9, trials on "
                    "it, and a set-up again",
            .shape = {},
            .edit = edits({set(":radinfldlt", 1, "1.0"), set(":radinflhgh", 1, "999499.94"),
                           set(":radiusinflce", 1, "998999.9")}),
            .share = 1.0f,
            .set_up_again = true},
        // Start values across the magnitudes: one the limit clears, one near
        // the field's widest, and ones beyond it, from where the nearest
        // value the field keeps lies far below.  Written as the message
        // says, the set-up, a set-up again and trials on the high limits end
        // clean.
        radius_limit_over("a radius of influence high limit wider than its field over a start value of 50, written "
                          "as said",
                          nullptr, {}),
        radius_limit_over("a radius of influence high limit wider than its field over a start value of 999999.9, "
                          "written as said",
                          "999999.9",
                          {"the :radiusinflce start value 999999.9 must move with it: write 998999.9 or", "less"}),
        radius_limit_over("a radius of influence high limit wider than its field over a start value of 4166796, "
                          "written as said",
                          "4166796",
                          {"the :radiusinflce start value 4166796 must move with it: write 998999.9 or less"}),
        radius_limit_over("a radius of influence high limit wider than its field over a start value of 9999999, "
                          "written as said",
                          "9999999",
                          {"the :radiusinflce start value 9999999 must move with it: write 998999.9 or less"}),
        {"a temperature lapse rate high limit wider than its field", {},
         edits({set(":tlapsedlt", 1, "0.001"), set(":tlapselow", 1, "-0.01"), set(":tlapsehgh", 1, "2000")}),
         {refused_wide(":tlapsehgh", {":tlapsehgh", 0, "0.200E+04"}, "**********",
                       "the :tlapse field holds values up to 999.999939",
                       {"write 999.49994 or less, which the field holds also as DDS_init.txt and the",
                        "limit line give it back"})}},
        {"a base temperature low limit wider than its field", {},
         edits({set(":basedlt", 1, "0.5"), set(":baselow", 1, "-2.0E+07")}),
         {refused_wide(":baselow", {":baselow", 1, "-0.200E+08"}, "************",
                       "the :base field holds values down to -9999999.000",
                       {"write -9994999 or more, which the field holds also as DDS_init.txt (273 higher)",
                        "and the limit line give it back"})}},
        // The field holds 999999.938, but its limit line shows it as
        // 0.100E+07, which a later set-up would try beyond the field.
        {"a radius of influence high limit of the widest value its field holds", {},
         edits({set(":radinfldlt", 1, "1.0"), set(":radinflhgh", 1, "999999.938")}),
         {refused_wide(":radinflhgh", {":radinflhgh", 0, "0.100E+07"}, "**********",
                       "the :radiusinflce field holds values up to 999999.938",
                       {"write 999499.94 or less, which the field holds also as DDS_init.txt and the",
                        "limit line give it back"})},
         "", "radinfl", 999999.9f},
        Row{.name = "a radius of influence high limit of 999499.94, trials on it, and a set-up again",
            .shape = {},
            .edit = edits({set(":radinfldlt", 1, "1.0"), set(":radinflhgh", 1, "999499.94")}),
            .share = 1.0f,
            .set_up_again = true},
        Row{.name = "a temperature lapse rate high limit of 999.49994, trials on it, and a set-up again",
            .shape = {},
            .edit = edits({set(":tlapsedlt", 1, "0.001"), set(":tlapselow", 1, "-0.01"),
                           set(":tlapsehgh", 1, "999.49994")}),
            .share = 1.0f,
            .set_up_again = true},
        // Base temperatures at the edges their limit lines keep: the vector
        // carries them 273 higher, as seven digits.
        {"a base temperature high limit that its limit line shows beyond its field", {},
         edits({set(":basedlt", 1, "0.5"), set(":basehgh", 1, "99950000")}),
         {refused_wide(":basehgh", {":basehgh", 1, "0.100E+09"}, "************",
                       "the :base field holds values up to 99999992.000",
                       {"write 99949992 or less, which the field holds also as DDS_init.txt (273 higher)",
                        "and the limit line give it back"})}},
        Row{.name = "a base temperature high limit of 99949992, trials on it, and a set-up again",
            .shape = {},
            .edit = edits({set(":basedlt", 1, "0.5"), set(":basehgh", 1, "99949992")}),
            .share = 1.0f,
            .set_up_again = true},
        Row{.name = "a base temperature low limit of -9994999, trials on it, and a set-up again",
            .shape = {},
            .edit = edits({set(":basedlt", 1, "0.5"), set(":baselow", 1, "-9994999")}),
            .share = 0.0f,
            .set_up_again = true},

        // The vector's first value decides the kind of run: below -990 it
        // asks for a set-up.  A limit of the first value that lets the
        // optimiser try it there is refused; a trial inside such limits would
        // run as a set-up, which refuses it in turn.  A limit of -990, as the
        // vector carries it, keeps every trial a trial, the trial on it too.
        // (A trial rewrites the base limit line as -0.126E+04, -1260; the
        // trial on -990 is the one the first set-up's limit allows.)
        {"a water-class ak calibrated first, from -2000", {},
         edits({set(":akdlt", 1, "-1.0"), set(":akdlt", 2, "1.0"), set(":aklow", 2, "-2000"),
                set(":akhgh", 2, "-0.5")}),
         trials_taken_for_set_ups(
             refused_first(":aklow", {":aklow", 2, "-2000.000"},
                           {"the vector's first value is ak of class 2, and a trial on this limit as",
                            "DDS_init.txt and the limit line give it would be -2000.000", "write -990 or more"}))},
        Row{.name = "a water-class ak calibrated first, from -990, trials on it, and a set-up again",
            .shape = {},
            .edit = edits({set(":akdlt", 1, "-1.0"), set(":akdlt", 2, "1.0"), set(":aklow", 2, "-990"),
                           set(":akhgh", 2, "-0.5")}),
            .share = 0.0f,
            .set_up_again = true},
        // A start value below the limit the message names moves with it.
        {"a water-class ak calibrated first, from -2000, with a start value of -995", {},
         edits({set(":akdlt", 1, "-1.0"), set(":akdlt", 2, "1.0"), set(":aklow", 2, "-2000"),
                set(":akhgh", 2, "-0.5"), set(":ak,", 2, "-995")}),
         every_run(
             refused_first(":aklow", {":aklow", 2, "-2000.000"},
                           {"the vector's first value is ak of class 2, and a trial on this limit as",
                            "DDS_init.txt and the limit line give it would be -2000.000", "write -990 or more",
                            "the :ak start value -995 must move with it: write -989 or more"}))},
        Row{.name = "a water-class ak calibrated first, from -990, with a start value of -989, trials on it, and a "
                    "set-up again",
            .shape = {},
            .edit = edits({set(":akdlt", 1, "-1.0"), set(":akdlt", 2, "1.0"), set(":aklow", 2, "-990"),
                           set(":akhgh", 2, "-0.5"), set(":ak,", 2, "-989")}),
            .share = 0.0f,
            .set_up_again = true},
        // A first value that the reader takes not below 0: its rule, not -990.
        {"a rec calibrated first, from -2000", {},
         edits({set(":akdlt", 1, "-1.0"), set(":akdlt", 3, "-1.0"), set(":reclow", 1, "-2000")}),
         trials_taken_for_set_ups(
             refused_at_setup(":reclow", {":reclow", 1, "-0.200E+04"}, "rec not below 0", {"write 0 or more"}))},
        // The sublimation rate travels per hour and is written per day: a
        // low limit of -23750 a day is -989.58 an hour in "DDS_init.txt", but
        // its limit line gives a later set-up -0.238E+05, -991.67 an hour.
        {"a sublimation rate calibrated first, from -23750 a day", {3, 2, kRate},
         edits({set(":akdlt", 1, "-1.0"), set(":akdlt", 3, "-1.0"), set(":recdlt", 1, "-1.0"),
                set(":recdlt", 3, "-1.0"), set(":sublow", 1, "-23750")}),
         {refused_first(":sublow", {":sublow", 1, "-0.238E+05"},
                           {"the vector's first value is sublim_rate of class 1, per hour, and a trial on",
                            "this limit as the limit line gives it back would be -991.6667",
                            "write -23749.998 or more"})}},
        Row{.name = "a sublimation rate calibrated first, from -23749.998 a day, trials on it, and a set-up again",
            .shape = {3, 2, kRate},
            .edit = edits({set(":akdlt", 1, "-1.0"), set(":akdlt", 3, "-1.0"), set(":recdlt", 1, "-1.0"),
                           set(":recdlt", 3, "-1.0"), set(":sublow", 1, "-23749.998")}),
            .share = 0.0f,
            .set_up_again = true},
        {"a base temperature calibrated first, from -1263.1", {},
         edits({set(":akdlt", 1, "-1.0"), set(":akdlt", 3, "-1.0"), set(":recdlt", 1, "-1.0"),
                set(":recdlt", 3, "-1.0"), set(":basedlt", 1, "0.5"), set(":baselow", 1, "-1263.1")}),
         {refused_first(":baselow", {":baselow", 1, "-0.126E+04"},
                        {"the vector's first value is base of class 1, 273 higher, and a trial on this",
                         "limit as DDS_init.txt gives it would be -990.1000", "write -1263 or more"})},
         "", nullptr, 0.0f, run_in_process, 0.0f},
        Row{.name = "a base temperature calibrated first, from -1263, a trial on it, and a set-up again",
            .shape = {},
            .edit = edits({set(":akdlt", 1, "-1.0"), set(":akdlt", 3, "-1.0"), set(":recdlt", 1, "-1.0"),
                           set(":recdlt", 3, "-1.0"), set(":basedlt", 1, "0.5"), set(":baselow", 1, "-1263")}),
            .family = "base",
            .value = -990.0f,
            .set_up_again = true},

        // fmadjust above 0 while a melt-factor bound is 0: the next run would
        // withdraw it and ask at the keyboard.
        {"fmadjust calibrated while fmalow is 0",
         {},
         edits({set(":fmadjustdlt", 1, "0.1"), set(":fmadjustlow", 1, "-0.5"), set(":fmalow,", 1, "0.0")}),
         {stop("Program aborted in par_init @ :fmadjustlow",
               " the reader takes fmadjust above 0 only while fmalow and fmahigh are not 0\n"
               " to mend it, lower :fmadjusthgh to 0 or less (and :fmadjust to -0.0005 or less),\n"
               " or change :fmalow from 0 to 0.0005 or more (or -0.0005 or less)\n"),
          Outcome{},
          stop("Program aborted in write_par_10 @ :fmadjust",
               " the reader takes fmadjust above 0 only while fmalow and fmahigh are not 0\n"
               " to mend it, lower :fmadjust to 0 or less, or change :fmalow from 0 to 0.0005 or\n"
               " more (or -0.0005 or less)\n"),
          stop("Program aborted in write_par_10 @ :fmadjust")},
         " the next run would set fmadjust to 0.0 and ask at the keyboard\n"
         " the reader takes fmadjust above 0 only while fmalow and fmahigh are not 0\n"},
        // Written as its ways out say, each ends the refusal.
        Row{.name = "fmadjust calibrated up to 0 from -0.0005 while fmalow is 0, trials on the high limits, and a "
                    "set-up again",
            .shape = {},
            .edit = edits({set(":fmadjustdlt", 1, "0.1"), set(":fmadjustlow", 1, "-0.5"),
                           set(":fmadjusthgh", 1, "0"), set(":fmadjust,", 1, "-0.0005"), set(":fmalow,", 1, "0.0")}),
            .share = 1.0f,
            .set_up_again = true},
        Row{.name = "fmadjust calibrated while fmalow is 0.0005, trials on the high limits, and a set-up again",
            .shape = {},
            .edit = edits({set(":fmadjustdlt", 1, "0.1"), set(":fmadjustlow", 1, "-0.5"),
                           set(":fmalow,", 1, "0.0005")}),
            .share = 1.0f,
            .set_up_again = true},
        // Kept at 0 or below, the adjustment's start value and its low limit
        // move below the high limit too.
        {"fmadjust calibrated from 0.1 with fmalow calibrated across 0", {},
         edits({set(":fmadjustdlt", 1, "0.1"), set(":fmadjust,", 1, "0.2"), set(":fmadjustlow", 1, "0.1"),
                set(":fmalowdlt", 1, "0.1"), set(":fmalowlow", 1, "-0.5"), set(":fmalowhgh", 1, "2.0")}),
         {stop("Program aborted in par_init @ :fmadjustlow",
               " to mend it, lower :fmadjusthgh to 0 or less (and :fmadjust to -0.0005 or less,\n"
               " :fmadjustlow to -0.00101 or less), or raise :fmalowlow to 0.0005 or more\n")}},
        Row{.name = "fmadjust calibrated from -0.00101 up to 0 from -0.0005 with fmalow calibrated across 0, trials "
                    "on the low limits, and a set-up again",
            .shape = {},
            .edit = edits({set(":fmadjustdlt", 1, "0.1"), set(":fmadjustlow", 1, "-0.00101"),
                           set(":fmadjusthgh", 1, "0"), set(":fmadjust,", 1, "-0.0005"), set(":fmalowdlt", 1, "0.1"),
                           set(":fmalowlow", 1, "-0.5"), set(":fmalowhgh", 1, "2.0")}),
            .share = 0.0f,
            .set_up_again = true},
        // Both bounds 0: the set-up names them both, and so does a trial.
        {"fmadjust calibrated while fmalow and fmahigh are 0",
         {},
         edits({set(":fmadjustdlt", 1, "0.1"), set(":fmadjustlow", 1, "-0.5"), set(":fmalow,", 1, "0.0"),
                set(":fmahigh,", 1, "0.0")}),
         {stop("Program aborted in par_init @ :fmadjustlow",
               " keyword :fmalow\n written as 0.000\n keyword :fmahigh\n written as 0.000\n"
               " the next run would set fmadjust to 0.0 and ask at the keyboard\n"
               " the reader takes fmadjust above 0 only while fmalow and fmahigh are not 0\n"
               " to mend it, lower :fmadjusthgh to 0 or less (and :fmadjust to -0.0005 or less),\n"
               " or change :fmalow and :fmahigh from 0 to 0.0005 or more (or -0.0005 or less)\n"),
          Outcome{},
          stop("Program aborted in write_par_10 @ :fmadjust",
               " keyword :fmalow\n written as 0.000\n keyword :fmahigh\n written as 0.000\n"
               " the next run would set fmadjust to 0.0 and ask at the keyboard\n"
               " the reader takes fmadjust above 0 only while fmalow and fmahigh are not 0\n"
               " to mend it, lower :fmadjust to 0 or less, or change :fmalow and :fmahigh from 0\n"
               " to 0.0005 or more (or -0.0005 or less)\n"),
          stop("Program aborted in write_par_10 @ :fmadjust")}},
        Row{.name = "fmadjust calibrated while fmalow and fmahigh are 0.0005, trials on the high limits, and a "
                    "set-up again",
            .shape = {},
            .edit = edits({set(":fmadjustdlt", 1, "0.1"), set(":fmadjustlow", 1, "-0.5"),
                           set(":fmalow,", 1, "0.0005"), set(":fmahigh,", 1, "0.0005")}),
            .share = 1.0f,
            .set_up_again = true},
        {"a calibrated fmalow written as 0.000",
         {},
         edits({set(":fmadjust,", 1, "0.5"), set(":fmalowdlt", 1, "0.1"), set(":fmalowlow", 1, "0.0004"),
                set(":fmalowhgh", 1, "2.0")}),
         {stop("Program aborted in par_init @ :fmadjust")},
         " the reader takes fmadjust above 0 only while fmalow and fmahigh are not 0\n"},

        // The melt-factor bounds as the optimiser tries them, each limit as
        // "DDS_init.txt" gives it, written in the value's field: 0.0004996 is
        // written 0.000, and so is -0.0004996 (-0.000).
        {"a calibrated fmalow low limit that its field writes as 0.000",
         {},
         edits({set(":fmadjust,", 1, "0.5"), set(":fmalowdlt", 1, "0.1"), set(":fmalowlow", 1, "0.0004996"),
                set(":fmalowhgh", 1, "2.0")}),
         {stop("Program aborted in par_init @ :fmadjust")},
         " Error: limits that let the optimiser try fmadjust above 0 with a melt-factor\n"
         " bound of 0\n"
         " keyword :fmadjust\n written as 0.500\n keyword :fmalowlow\n written as 0.500E-03\n"
         " keyword :fmalowhgh\n written as 2.00\n"
         " the next run would set fmadjust to 0.0 and ask at the keyboard\n"
         " the reader takes fmadjust above 0 only while fmalow and fmahigh are not 0\n"
         " the :fmalowlow limit 0.0004996 is tried as 0.000 in the :fmalow field: write\n"
         " 0.0005 or more\n"},
        {"a calibrated fmahigh high limit that its field writes as -0.000",
         {},
         edits({set(":fmadjust,", 1, "0.5"), set(":fmahigh,", 1, "-1.0"), set(":fmahighdlt", 1, "0.1"),
                set(":fmahighlow", 1, "-2.0"), set(":fmahighhgh", 1, "-0.0004996")}),
         {stop("Program aborted in par_init @ :fmadjust")},
         " keyword :fmahighhgh\n written as -0.500E-03\n"
         " the next run would set fmadjust to 0.0 and ask at the keyboard\n"
         " the reader takes fmadjust above 0 only while fmalow and fmahigh are not 0\n"
         " the :fmahighhgh limit -0.0004996 is tried as -0.000 in the :fmahigh field:\n"
         " write -0.0005 or less\n"},
        // Shown as 0 in their value's fields, each named by its own keyword;
        // written as said, every run ends clean.
        melt_factor_low_limit("a calibrated fmalow low limit of 0.00003291155 with fmadjust 0.5, written as said",
                              "fmalow", "0.00003291155", "0.329E-04",
                              {"the :fmalowlow limit 0.00003291155 is tried as 0.000 in the :fmalow field:",
                               "write 0.0005 or more"}),
        melt_factor_low_limit("a calibrated fmahigh low limit of 0.0004999 with fmadjust 0.5, written as said",
                              "fmahigh", "0.0004999", "0.500E-03",
                              {"the :fmahighlow limit 0.0004999 is tried as 0.000 in the :fmahigh field: write",
                               "0.0005 or more"}),
        {"a melt-factor low limit of 0.001 with fmadjust 0.5, trials on the low limits", {},
         edits({set(":fmadjust,", 1, "0.5"), set(":fmalowdlt", 1, "0.1"), set(":fmalowlow", 1, "0.001"),
                set(":fmalowhgh", 1, "2.0")}),
         {}, "", nullptr, 0.0f, run_in_process, 0.0f},
        // The values the two messages above name, written as they say.
        Row{.name = "a melt-factor low limit of 0.0005 with fmadjust 0.5, trials on it, and a set-up again",
            .shape = {},
            .edit = edits({set(":fmadjust,", 1, "0.5"), set(":fmalowdlt", 1, "0.1"), set(":fmalowlow", 1, "0.0005"),
                           set(":fmalowhgh", 1, "2.0")}),
            .share = 0.0f,
            .set_up_again = true},
        Row{.name = "a melt-factor high limit of -0.0005 with fmadjust 0.5, trials on it, and a set-up again",
            .shape = {},
            .edit = edits({set(":fmadjust,", 1, "0.5"), set(":fmahigh,", 1, "-1.0"), set(":fmahighdlt", 1, "0.1"),
                           set(":fmahighlow", 1, "-2.0"), set(":fmahighhgh", 1, "-0.0005")}),
            .share = 1.0f,
            .set_up_again = true},
        // Either bound, of either sign, decides; values that no limit lets
        // the optimiser change are asked as written, every run.
        {"fmadjust calibrated while fmahigh is 0",
         {},
         edits({set(":fmadjustdlt", 1, "0.1"), set(":fmadjustlow", 1, "-0.5"), set(":fmahigh,", 1, "0.0")}),
         {stop("Program aborted in par_init @ :fmadjustlow"), Outcome{},
          stop("Program aborted in write_par_10 @ :fmadjust"), stop("Program aborted in write_par_10 @ :fmadjust")},
         " keyword :fmahigh\n written as 0.000\n"
         " the next run would set fmadjust to 0.0 and ask at the keyboard\n"},
        // Limits across 0 are no field's doing: nothing to write instead.
        {"fmalow calibrated across 0 with fmadjust 0.5",
         {},
         edits({set(":fmadjust,", 1, "0.5"), set(":fmalowdlt", 1, "0.1"), set(":fmalowlow", 1, "-0.5"),
                set(":fmalowhgh", 1, "2.0")}),
         {stop("Program aborted in par_init @ :fmadjust")},
         " keyword :fmalowlow\n written as -0.500\n keyword :fmalowhgh\n written as 2.00\n"
         " the next run would set fmadjust to 0.0 and ask at the keyboard\n"
         " the reader takes fmadjust above 0 only while fmalow and fmahigh are not 0\n"
         " to mend it, lower :fmadjust to 0 or less, or raise :fmalowlow to 0.0005 or more\n"
         " The par file and the optimiser's files"},
        // A start value of 0 moves with the low limit raised off 0; a limit of
        // exactly 0 is told the same; a bound whose value lies below 0 is
        // told to lower its high limit.
        {"fmalow calibrated across 0 from a start value of 0 with fmadjust calibrated",
         {},
         edits({set(":fmadjustdlt", 1, "0.1"), set(":fmadjust,", 1, "-0.1"), set(":fmadjustlow", 1, "-0.5"),
                set(":fmalow,", 1, "0.0"), set(":fmalowdlt", 1, "0.1"), set(":fmalowlow", 1, "-0.5"),
                set(":fmalowhgh", 1, "2.0")}),
         {stop("Program aborted in par_init @ :fmadjustlow",
               " to mend it, lower :fmadjusthgh to 0 or less, or raise :fmalowlow to 0.0005 or\n"
               " more (and :fmalow to 0.0006 or more)\n")}},
        Row{.name = "fmalow calibrated from 0.0005 with a start value of 0.0006 and fmadjust calibrated, trials "
                    "on the low limits, and a set-up again",
            .shape = {},
            .edit = edits({set(":fmadjustdlt", 1, "0.1"), set(":fmadjust,", 1, "-0.1"),
                           set(":fmadjustlow", 1, "-0.5"), set(":fmalow,", 1, "0.0006"), set(":fmalowdlt", 1, "0.1"),
                           set(":fmalowlow", 1, "0.0005"), set(":fmalowhgh", 1, "2.0")}),
            .share = 0.0f,
            .set_up_again = true},
        {"a calibrated fmalow low limit of 0 with fmadjust 0.5",
         {},
         edits({set(":fmadjust,", 1, "0.5"), set(":fmalowdlt", 1, "0.1"), set(":fmalowlow", 1, "0.0"),
                set(":fmalowhgh", 1, "2.0")}),
         {stop("Program aborted in par_init @ :fmadjust")},
         " keyword :fmalowlow\n written as 0.00\n keyword :fmalowhgh\n written as 2.00\n"
         " the next run would set fmadjust to 0.0 and ask at the keyboard\n"
         " the reader takes fmadjust above 0 only while fmalow and fmahigh are not 0\n"
         " to mend it, lower :fmadjust to 0 or less, or raise :fmalowlow to 0.0005 or more\n"
         " The par file and the optimiser's files"},
        {"fmahigh calibrated across 0 from a start value below 0 with fmadjust 0.5",
         {},
         edits({set(":fmadjust,", 1, "0.5"), set(":fmahigh,", 1, "-1.0"), set(":fmahighdlt", 1, "0.1"),
                set(":fmahighlow", 1, "-2.0"), set(":fmahighhgh", 1, "0.5")}),
         {stop("Program aborted in par_init @ :fmadjust")},
         " keyword :fmahighlow\n written as -2.00\n keyword :fmahighhgh\n written as 0.500\n"
         " the next run would set fmadjust to 0.0 and ask at the keyboard\n"
         " the reader takes fmadjust above 0 only while fmalow and fmahigh are not 0\n"
         " to mend it, lower :fmadjust to 0 or less, or lower :fmahighhgh to -0.0005 or\n"
         " less\n"
         " The par file and the optimiser's files"},
        // A limit its field shows as -0.000 on the far side of 0: no value of
        // that limit alone mends it.
        {"a calibrated fmalow low limit of -0.0004 with fmadjust 0.5",
         {},
         edits({set(":fmadjust,", 1, "0.5"), set(":fmalowdlt", 1, "0.1"), set(":fmalowlow", 1, "-0.0004"),
                set(":fmalowhgh", 1, "2.0")}),
         {stop("Program aborted in par_init @ :fmadjust")},
         " keyword :fmalowlow\n written as -0.400E-03\n keyword :fmalowhgh\n written as 2.00\n"
         " the next run would set fmadjust to 0.0 and ask at the keyboard\n"
         " the reader takes fmadjust above 0 only while fmalow and fmahigh are not 0\n"
         " to mend it, lower :fmadjust to 0 or less, or raise :fmalowlow to 0.0005 or more\n"
         " The par file and the optimiser's files"},
        {"fmalow 0 with fmadjust 0, neither calibrated", {}, set(":fmalow,", 1, "0.0")},
        // fmadjust that can reach 0 but not go above it, with a melt-factor
        // bound of 0, is ordinary; so is a step of 0, which calibrates
        // nothing.
        {"fmadjust calibrated up to 0 while fmalow is 0, trials on the high limits", {},
         edits({set(":fmadjust,", 1, "-0.1"), set(":fmadjustdlt", 1, "0.1"), set(":fmadjustlow", 1, "-0.5"),
                set(":fmadjusthgh", 1, "0.0"), set(":fmalow,", 1, "0.0")}),
         {}, "", nullptr, 0.0f, run_in_process, 1.0f},
        {"fmalow calibrated across 0 with fmadjust 0", {},
         edits({set(":fmalowdlt", 1, "0.1"), set(":fmalowlow", 1, "-0.5"), set(":fmalowhgh", 1, "2.0")})},
        {"an fmadjust step of 0.000 while fmalow is 0", {},
         edits({set(":fmadjustdlt", 1, "0.000"), set(":fmalow,", 1, "0.0")})},
        {"fmalow 0.0004 with fmadjust 0.5, neither calibrated", {},
         edits({set(":fmadjust,", 1, "0.5"), set(":fmalow,", 1, "0.0004")}),
         refused_values(":fmadjust", {{":fmadjust", 0, "0.500"}, {":fmalow", 0, "0.000"}, {":fmahigh", 0, "1.000"}},
                        {"the next run would set fmadjust to 0.0 and ask at the keyboard",
                         "the reader takes fmadjust above 0 only while fmalow and fmahigh are not 0",
                         "the :fmalow field shows 0.0004 as 0.000: write 0.0005 or more"})},

        // The latitude stage of the reader needs a latitude where flgevp2 is
        // 2, or 4 on a grid in metres (the example's grid is UTM): a latitude
        // or a switch that the file shows so stops every run.
        {"a latitude of 0.0004 with flgevp2 2", {}, set(":lat", 1, "0.0004"),
         refused_values(":lat", {{":lat", 0, "0.000"}, {":flgevp2", 0, "2.000"}},
                        {"the next run would stop with: Program aborted in read_par_parser @ L1713",
                         "the reader takes lat not 0 while flgevp2 is 2",
                         "the :lat field shows 0.0004 as 0.000: write 0.0005 or more"})},
        {"flgevp2 2.0004 with a latitude of 0", {}, edits({set(":flgevp2", 1, "2.0004"), set(":lat", 1, "0.0")}),
         refused_values(":lat", {{":lat", 0, "0.000"}, {":flgevp2", 0, "2.000"}},
                        {"the next run would stop with: Program aborted in read_par_parser @ L1713",
                         "the reader takes lat not 0 while flgevp2 is 2",
                         "to mend it, change :lat from 0 to 0.0005 or more (or -0.0005 or less), or",
                         "change :flgevp2 from 2.000"})},
        {"flgevp2 4.0004 on a UTM grid with a latitude of 0", {},
         edits({set(":flgevp2", 1, "4.0004"), set(":lat", 1, "0.0")}),
         refused_values(":lat", {{":lat", 0, "0.000"}, {":flgevp2", 0, "4.000"}},
                        {"the next run would stop with: Program aborted in read_par_parser @ L1739",
                         "the reader takes lat not 0 while flgevp2 is 4 on a UTM or CARTESIAN grid",
                         "to mend it, change :lat from 0 to 0.0005 or more (or -0.0005 or less), or",
                         "change :flgevp2 from 4.000"})},
        {"flgevp2 4 on a UTM grid with a latitude of -0.0004", {},
         edits({set(":flgevp2", 1, "4.0"), set(":lat", 1, "-0.0004")}),
         refused_values(":lat", {{":lat", 0, "-0.000"}, {":flgevp2", 0, "4.000"}},
                        {"the next run would stop with: Program aborted in read_par_parser @ L1739",
                         "the reader takes lat not 0 while flgevp2 is 4 on a UTM or CARTESIAN grid",
                         "the :lat field shows -0.0004 as -0.000: write -0.0005 or less"})},
        {"a latitude of 0.001", {}, set(":lat", 1, "0.001")},
        Row{.name = "a latitude of 0.0005, and a set-up again", .shape = {}, .edit = set(":lat", 1, "0.0005"),
            .set_up_again = true},

        // A value that its field shows below the reader's floor is raised by
        // the next run; the message says what to write, and that is taken.
        {"a tempa3 of 0.0003", {}, set(":tempa3", 1, "0.0003"),
         refused_values(":tempa3", {{":tempa3", 0, "0.000"}},
                        {"the next run would put in its place  9.9999997E-05",
                         "the reader takes tempa3 not below 0.0001",
                         "the :tempa3 field shows 0.0003 as 0.000: write 0.0005 or more"})},
        Row{.name = "a tempa3 of 0.0005 is written as 0.001",
            .shape = {},
            .edit = set(":tempa3", 1, "0.0005"),
            .set_up_again = true},

        // Start values that the file would show on their limits: the next
        // set-up run would stop on them.
        {"a kcond start value shown as its high limit", {},
         edits({set(":kconddlt", 1, "0.1"), set(":kcond,", 1, "0.00660612"), set(":kcondlow", 1, "0.001"),
                set(":kcondhgh", 1, "0.006606785")}),
         {refused_start(":kcond", {":kcond", 1, "0.661E-02"}, {":kcondhgh", 1, "0.661E-02"},
                        {"to mend it, lower :kcond to 0.0066 or less, or raise :kcondhgh to 0.00662 or", "more"})}},
        // Each told the ways out; written as the first says, every run ends
        // clean.
        Row{.name = "an ak start value shown as its high limit",
            .shape = {},
            .edit = set(":ak,", 1, "99.9996"),
            .outcomes = {refused_start(":ak", {":ak", 1, "100."}, {":akhgh", 1, "100.000"},
                                       {"to mend it, lower :ak to 99.9 or less, or raise :akhgh to 100.001 or more"})},
            .follow = 1.0f},
        Row{.name = "an ak start value shown as its low limit",
            .shape = {},
            .edit = set(":ak,", 1, "1.0004"),
            .outcomes = {refused_start(":ak", {":ak", 1, "1.00"}, {":aklow", 1, "1.000"},
                                       {"to mend it, raise :ak to 1.01 or more, or lower :aklow to 0.999 or less"})},
            .follow = 0.0f},
        // The vector carries base temperatures 273 higher, where 0.0 and
        // -0.00001 are one value; and stores them back 273 lower, where
        // 0.0005 becomes 0.000488, which the file shows as 0.000.
        Row{.name = "a base temperature start value that the vector carries on its low limit",
            .shape = {},
            .edit = edits({set(":basedlt", 1, "0.5"), set(":base,", 1, "0.0004"), set(":baselow", 1, "-0.00001")}),
            .outcomes = {refused_start(":base", {":base", 1, "0.000"}, {":baselow", 1, "-0.100E-04"},
                                       {"to mend it, raise :base to 0.0006 or more, or lower :baselow to -0.0000153 "
                                        "or",
                                        "less"})},
            .follow = 0.0f},
        // A limit lowered below 0 for a start value shown as 0: the nearest
        // value its line keeps, in its fewest digits.
        Row{.name = "an rlapse start value shown as its low limit of 0",
            .shape = {},
            .edit = edits({set(":rlapsedlt", 1, "0.1"), set(":rlapselow", 1, "0"), set(":rlapse,", 1, "0.0000001"),
                           set(":rlapsehgh", 1, "0.001")}),
            .outcomes = {refused_start(":rlapse", {":rlapse", 0, "0.000000"}, {":rlapselow", 0, "0.00"},
                                       {"to mend it, raise :rlapse to 0.0000006 or more, or lower :rlapselow to -1E-45",
                                        "or less"})},
            .follow = 0.0f},
        start_above_a_high_limit_shown_as_0_001("ak"),
        start_above_a_high_limit_shown_as_0_001("akfs"),
        // A start value shown as both its limits: the low limit lowered
        // would leave it on the high one, so each way moves the start value
        // with the limit it moves away from; where the reader takes no value
        // on one side (ak2 not above 1), only the other way.
        Row{.name = "a kcond start value shown as both its limits",
            .shape = {},
            .edit = edits({set(":kconddlt", 1, "0.1"), set(":kcondlow", 1, "0.0066061"),
                           set(":kcond,", 1, "0.00660612"), set(":kcondhgh", 1, "0.006606785")}),
            .outcomes = {refused_start(":kcond", {":kcond", 1, "0.661E-02"}, {":kcondlow", 1, "0.661E-02"},
                                       {"to mend it, raise :kcond to 0.00662 or more (and :kcondhgh to 0.00663 or more),",
                                        "or lower :kcond to 0.0066 or less (and :kcondlow to 0.00659 or less)"})},
            .follow = 0.0f},
        Row{.name = "an ak2 start value shown as both its limits, the high one at 1",
            .shape = {},
            .edit = edits({set(":ak2dlt", 1, "0.1"), set(":ak2low", 1, "0.9999998"), set(":ak2,", 1, "0.9999999"),
                           set(":ak2hgh", 1, "1.0")}),
            .outcomes = {refused_start(":ak2", {":ak2", 1, "1.00"}, {":ak2low", 1, "1.00"},
                                       {"to mend it, lower :ak2 to 0.999 or less (and :ak2low to 0.998 or less)"})},
            .follow = 1.0f},
        // The wetland copy gives the third-last class the melt factor of the
        // fourth-last, on whose line the start value moves.  Both are
        // calibrated from one low limit: a trial on the low limits gives
        // them one value, which the copy keeps.
        Row{.name = "a melt factor that the wetland copy gives on its high limit, trials on the low limits",
            .shape = {5, 2},
            .edit = edits({set(":ClassName", 2, "Wetland"), set(":ClassName", 3, "WETLAND_b"),
                           set(":fm,", 2, "0.1000004"), set(":fmdlt", 2, "0.1"), set(":fmdlt", 3, "0.1"),
                           set(":fmhgh", 3, "0.1000005")}),
            .outcomes = {refused_start(":fm", {":fm", 3, "0.100"}, {":fmhgh", 3, "0.100"},
                                       {"the wetland copy gives class 3 the :fm of class 2",
                                        "to mend it, lower :fm of class 2 to 0.099 or less, or raise :fmhgh to 0.101 or",
                                        "more"})},
            .share = 0.0f,
            .follow = 0.0f},
        // Both classes of the copy calibrated, with the fourth-last's start
        // value on its own limit, where the copy puts the third-last's too:
        // the way that moves the fourth-last's limit takes the third-last's
        // along, or the next set-up would refuse the value through the copy.
        Row{.name = "a melt factor on the low limit of both classes of the wetland copy",
            .shape = {5, 2},
            .edit = edits({set(":ClassName", 2, "wetland"), set(":ClassName", 3, "Wetland"),
                           set(":fm,", 2, "0.0000001"), set(":fmdlt", 2, "0.1"), set(":fmdlt", 3, "0.1"),
                           set(":fmlow", 2, "0.0"), set(":fmlow", 3, "0.0")}),
            .outcomes = {refused_start(":fm", {":fm", 2, "0.000"}, {":fmlow", 2, "0.00"},
                                       {"to mend it, raise :fm to 0.0005 or more, or lower :fmlow to -1E-45 or "
                                        "less (and",
                                        ":fmlow of class 3 to -1E-45 or less)"})},
            .share = 0.0f,
            .follow = 0.0f},
        Row{.name = "a capacity multiplier on the high limit of both classes of the wetland copy",
            .shape = {5, 2},
            .edit = edits({set(":ClassName", 2, "Wetland2"), set(":ClassName", 3, "' Wetland'"),
                           set(":fratio,", 2, "1.99999"), set(":fratiodlt", 2, "0.1"), set(":fratiodlt", 3, "0.1")}),
            .outcomes = {refused_start(":fratio", {":fratio", 2, "2.00"}, {":fratiohgh", 2, "2.00"},
                                       {"to mend it, lower :fratio to 1.99 or less, or raise :fratiohgh to 2.01 "
                                        "or more",
                                        "(and :fratiohgh of class 3 to 2.01 or more)"})},
            .share = 1.0f,
            .follow = 1.0f},
        // The third-last class's low limit 1.99 leaves no start value that
        // the file shows between it and 2.00: the start value's way takes
        // that limit along, as the copy would put the value on it.
        Row{.name = "a capacity multiplier on the high limit of both classes of the wetland copy, 1.99 below",
            .shape = {5, 2},
            .edit = edits({set(":ClassName", 2, "Wetland2"), set(":ClassName", 3, "' Wetland'"),
                           set(":fratio,", 2, "1.99999"), set(":fratiodlt", 2, "0.1"), set(":fratiodlt", 3, "0.1"),
                           set(":fratiolow", 3, "1.99")}),
            .outcomes = {refused_start(":fratio", {":fratio", 2, "2.00"}, {":fratiohgh", 2, "2.00"},
                                       {"to mend it, lower :fratio to 1.99 or less (and :fratiolow of class 3 to "
                                        "1.98 or",
                                        "less), or raise :fratiohgh to 2.01 or more (and :fratiohgh of class 3 to 2.01",
                                        "or more)"})},
            .share = 1.0f,
            .follow = 1.0f},
        // The copy shows the fourth-last class's start value on the
        // third-last's other limit (or on both): the way that moves the
        // fourth-last's limit moves that one away from the value too, the
        // start value moved inside takes it along, and the start value moves
        // past its own limit, with it, where the third-last's limits leave
        // it room.
        capacity_multiplier_of_both_wetland_classes(
            "a capacity multiplier on the high limit of both classes of the wetland copy, on the other's low limit",
            "1.9996", "1.996", "3.0",
            {"to mend it, lower :fratio to 1.99 or less (and :fratiolow of class 3 to 1.98 or",
             "less), or raise :fratiohgh to 2.01 or more (and :fratiolow of class 3 to 1.99",
             "or less), or raise :fratio to 2.01 or more (and :fratiohgh to 2.02 or more)"}),
        capacity_multiplier_of_both_wetland_classes(
            "a capacity multiplier on the low limit of both classes of the wetland copy, on the other's high limit",
            "0.5004", "0.1", "0.50045",
            {"to mend it, raise :fratio to 0.501 or more (and :fratiohgh of class 3 to 0.502",
             "or more), or lower :fratiolow to 0.499 or less (and :fratiohgh of class 3 to",
             "0.501 or more), or lower :fratio to 0.499 or less (and :fratiolow to 0.498 or", "less)"}),
        capacity_multiplier_of_both_wetland_classes(
            "a capacity multiplier on the high limit of both classes of the wetland copy, on both of the other's",
            "1.9996", "1.998", "2.0",
            {"to mend it, lower :fratio to 1.99 or less (and :fratiolow of class 3 to 1.98 or",
             "less), or raise :fratiohgh to 2.01 or more (and :fratiohgh of class 3 to 2.01",
             "or more, :fratiolow of class 3 to 1.99 or less)"}),
        // The vector's first value, a base temperature, on a low limit that
        // lets the optimiser try it below -990, with a start value that the
        // third-last class's limits hold: the start value raised with the
        // limit takes that class's high limit along.
        Row{.name = "a base temperature calibrated first on both classes of the wetland copy, from -1263.1",
            .shape = {5, 2},
            .edit = edits({set(":akdlt", 1, "-1.0"), set(":akdlt", 2, "-1.0"), set(":akdlt", 3, "-1.0"),
                           set(":akdlt", 5, "-1.0"), set(":recdlt", 1, "-1.0"), set(":recdlt", 3, "-1.0"),
                           set(":recdlt", 5, "-1.0"), set(":ClassName", 2, "wetland"), set(":ClassName", 3, "Wetland"),
                           set(":base,", 2, "-1262.95"), set(":basedlt", 2, "0.5"), set(":basedlt", 3, "0.5"),
                           set(":baselow", 2, "-1263.1"), set(":baselow", 3, "-1263.2"),
                           set(":basehgh", 3, "-1262.9")}),
            .outcomes = {refused_first(":baselow", {":baselow", 2, "-0.126E+04"},
                                       {"the vector's first value is base of class 2, 273 higher, and a trial on this",
                                        "limit as DDS_init.txt gives it would be -990.1000", "write -1263 or more",
                                        "the :base start value -1262.95 must move with it: write -1259.999 or more",
                                        "and so must :basehgh of class 3: write -1250 or more"})},
            .follow = 0.0f},

        // Trial values outside their limits that the next run would stop on
        // or replace: the trial is refused.
        {"a trial rec below 0", {}, nullptr, refused_trials(":rec", {":rec", 1, "-0.500E-01"},
            "the next run would stop with: Program aborted in read_par_parser @ 1040", "rec not below 0"),
         "", "rec", -0.05f},
        {"a trial ak of 0", {}, nullptr, refused_trials(":ak", {":ak", 1, "0.00"},
            "the next run would stop with: program aborted in read_par_parser @ 1195", "ak above 0"),
         "", "ak", 0.0f},
        {"a trial ak2 above 1", {}, set(":ak2dlt", 1, "0.01"), refused_trials(":ak2", {":ak2", 1, "1.50"},
            "the next run would stop with:  Please change value for AK2- must be lt 1", "ak2 not above 1"),
         "", "ak2", 1.5f},
        {"a trial flz below 0", {}, nullptr, refused_trials(":flz", {":flz", 1, "-0.100E-04"},
            "the next run would put in its place  9.9999998E-32", "flz not below 0"),
         "", "flz", -1.0e-5f},
        {"a trial sublimation factor above 0.75", {}, nullptr,
         refused_trials(":sublim_factor", {":sublim_factor", 1, "0.800"},
            "the next run would put in its place  0.7500000", "sublim_factor not above 0.75"),
         "", "sublim", 0.8f},

        // Limits on the edges the reader takes, and trials on them.
        Row{.name = "an ak low limit of 0.0005, trials on the low limits, and a set-up again",
            .shape = {},
            .edit = set(":aklow", 3, "0.0005"),
            .share = 0.0f,
            .set_up_again = true},
        {"an ak low limit of 0.001, trials on the low limits", {}, set(":aklow", 1, "0.001"), {}, "", nullptr, 0.0f,
         run_in_process, 0.0f},
        {"a rec low limit of 0, trials on the low limits", {}, set(":reclow", 1, "0.000"), {}, "", nullptr, 0.0f,
         run_in_process, 0.0f},
        {"an ak2 high limit of 1, trials on the high limits", {},
         edits({set(":ak2dlt", 1, "0.01"), set(":ak2hgh", 1, "1.000")}), {}, "", nullptr, 0.0f, run_in_process,
         1.0f},
        {"a sublimation factor high limit of 0.75, trials on the high limits", {}, set(":subhgh", 1, "0.75"), {},
         "", nullptr, 0.0f, run_in_process, 1.0f},
        {"fmadjust calibrated with its melt-factor bounds, trials on the high limits", {},
         edits({set(":fmadjust,", 1, "0.5"), set(":fmadjustdlt", 1, "0.1")}), {}, "", nullptr, 0.0f,
         run_in_process, 1.0f},
        {"a channel type of eight digits", {}, set(":itype", 1, "12345678")},

#if !defined(_WIN32)
        // Runs that a signal ends as they write: the files stay as they were
        // and the next run goes on from them.
        cut_short("SIGTERM as the set-up run writes DDS_init.txt", kSetUp, {SIGTERM, Record, "DDS_init.txt"}),
        cut_short("SIGINT as the set-up run writes variables_in.txt", kSetUp, {SIGINT, Record, "variables_in.txt"}),
        cut_short("SIGHUP as the set-up run writes the parameter file", kSetUp, {SIGHUP, Record, "example.par"}),
        cut_short("SIGTERM as the set-up run puts the parameter file in place", kSetUp,
                  {SIGTERM, PutInPlace, "example.par"}, true),
        cut_short("SIGTERM as a trial puts the parameter file in place", kPerturbed,
                  {SIGTERM, PutInPlace, "example.par"}),
        cut_short("SIGQUIT as a trial writes the parameter file", kPerturbed, {SIGQUIT, Record, "example.par"}),
        cut_short("SIGKILL as a trial writes the parameter file", kPerturbed, {SIGKILL, Record, "example.par"}),
        killed_as_the_set_up_puts_its_files_in_place(),

        // Runs torn by a kill (or a power cut) at a write or between two
        // renames: once its files are committed the next run completes
        // them, before, they stay as they were.
        torn("a colleague's trial torn in the parameter file's first block", {}, kPerturbed, Runs::AsColleague,
             {"example.par", 1000}, kNoCut, kTrialCompleted, 2),
        torn("a colleague's trial torn in a later block of the parameter file", {120, 2}, kPerturbed,
             Runs::AsColleague, {"example.par", 70000}, kNoCut, kTrialCompleted, 2),
        torn("a colleague's set-up torn in a later block of the parameter file", {120, 2}, kSetUp, Runs::AsColleague,
             {"example.par", 70000}, kNoCut, kSetUpCompleted, 4),
        torn("a colleague's set-up torn in DDS_init.txt", {}, kSetUp, Runs::AsColleague, {"DDS_init.txt", 1000},
             kNoCut, kSetUpCompleted, 4),
        torn("a colleague's set-up torn in a journal before its commit", {}, kSetUp, Runs::AsColleague,
             {".example.par.new-", 1000}, kNoCut, "", 3),
        torn("a colleague's set-up torn in its commit record", {}, kSetUp, Runs::AsColleague,
             {"..dds_vldr_commit.new-", 30}, kNoCut, "", 4),
        torn("a set-up ended between two renames", {}, kSetUp, Runs::AsSuperuser, {}, {SIGKILL, PutInPlace, "DDS_init.txt"},
             kSetUpCompleted, 3),
        torn("a set-up ended before its record is renamed into its name", {}, kSetUp, Runs::AsSuperuser, {},
             {SIGKILL, rt::ReplacementStep::Commit, ".dds_vldr_commit"}, "", 4),

        // A record that someone planted: never applied beyond the project's
        // own files, nor to the parameter file under a name the run does
        // not build from the event file.
        planted_before_the_set_up("a record planted to write over and delete files beyond the project",
                                  testing_support::planted_entry("write over", "..\\home\\.bashrc", "record folder",
                                                                 "..bashrc.new-ABCDEF", "colleague's line\n") +
                                      "delete\n..\\home\\notes.txt\n",
                                  "..\\home\\.bashrc"),
        // A record stays until a run can name the project's files, and
        // knows the parameter file however the event file spells it.
        torn("a set-up ended between two renames, the next run without the event file", {}, kSetUp,
             Runs::AsSuperuser, {}, {SIGKILL, PutInPlace, "DDS_init.txt"}, kSetUpCompleted, 3, 0,
             a_run_without_the_event_file),
        torn("a set-up ended between two renames, the next runs with an event file cut short", {}, kSetUp,
             Runs::AsSuperuser, {}, {SIGKILL, PutInPlace, "DDS_init.txt"}, kSetUpCompleted, 3, 0,
             a_run_with_an_event_file_cut_short),
        torn("a set-up ended between two renames, the event file naming the parameter file another way", {}, kSetUp,
             Runs::AsSuperuser, {}, {SIGKILL, PutInPlace, "DDS_init.txt"}, kSetUpCompleted, 3, 0,
             the_event_file_names_the_parameter_file_another_way),
#endif
    };
}

class CalibrationChain : public ::testing::TestWithParam<Row> {};

TEST_P(CalibrationChain, EveryRunEndsCleanAndReadsBackOrStopsAndReplacesNothing) {
#if !defined(_WIN32)
    if (GetParam().superuser_only && ::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can make files of other users";
#endif
    play(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Rows, CalibrationChain, ::testing::ValuesIn(rows()), [](const auto& info) {
    std::string name;
    for (const char c : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

// A set-up run of the project with the parameter file `file`.
RunResult set_up(const Project& p, const std::string& file) {
    p.dir.write("basin/example.par", file);
    p.dir.write("dds/variables_in.txt", "-999.9\r\n");
    return run_in_process(p, kSetUp);
}

// Where a refusal stops, and the class of the value it shows first; for a
// start value the wetland copy gives, the class whose line holds it, so that
// the value refused again through the copy is refused at the same place.
std::string place_of(const RunResult& r) {
    std::smatch m;
    const std::regex first_class(" Error: [^\n]*\n(?:[^\n]*\n)*? keyword \\S+  class +([0-9]+)");
    std::string c = std::regex_search(r.out, m, first_class) ? std::string(m[1]) : "1";
    const std::regex copy("\n the wetland copy gives class [0-9]+ the (:\\w+) of class ([0-9]+)\n");
    if (std::regex_search(r.out, m, copy) && r.err.find("@ " + m[1].str() + "\n") != std::string::npos) c = m[2];
    return r.err + " class " + c;
}

// Refusals met and ways followed.
struct Followed {
    int refusals = 0, ways = 0;
};

// Follows every way that the set-up's refusal `r` of the parameter file
// `before` offers, written as it says, after the refusals `seen` (their
// places and their texts): none comes back word for word, nor for the same
// keyword and class, and each way ends, after at most seven more refusals,
// in a set-up that ends clean, after which a set-up started again ends
// clean too.
void follow_every_way(const Project& p, const RunResult& r, const std::string& before, std::set<std::string> seen,
                      Followed& n) {
    ++n.refusals;
    const std::string said = r.out.substr(r.out.rfind("\n Error: "));
    ASSERT_TRUE(seen.insert(said).second) << "the same refusal came back word for word: " << r.out;
    ASSERT_TRUE(seen.insert(place_of(r)).second) << "refused again for the same keyword and class: " << r.out;
    ASSERT_LE(seen.size(), 16u) << "written as said, the refusals end: " << r.out;
    const std::vector<std::vector<Advised>> ways = ways_of(r.out);
    ASSERT_FALSE(ways.empty()) << "the refusal names what to write: " << r.out;
    for (const std::vector<Advised>& way : ways) {
        ASSERT_FALSE(way.empty()) << "each way names what to write: " << r.out;
        SCOPED_TRACE("written as said:" + as_said(way));
        ++n.ways;
        const std::string after = written_as_advised(way)(before);
        const RunResult next = set_up(p, after);
        ASSERT_EQ(next.out.find("Program paused"), std::string::npos)
            << "written as said, the set-up takes its start values: " << next.out;
        if (next.err.empty()) {
            expect_clean_end(next);
            expect_clean_end(set_up(p, p.read("basin/example.par")));  // a set-up started again
        } else {
            follow_every_way(p, next, after, seen, n);
        }
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// A sweep of generated projects: one family calibrated with limits and a
// start value drawn about the edges of their fields, now and then all three
// about one edge (in order, so that the set-up's own check of the start
// value passes); now and then an ak step
// that its field shows as 0, and five land classes whose fourth- and
// third-last are wetland classes, so that the copy gives the third-last
// class's melt factor, base temperature or capacity multiplier the start
// value drawn on the fourth-last's line (now and then with the fourth-last
// calibrated too, from the same limits).  Every refusal of a set-up names
// what to write, and every way it offers is followed, written as it says:
// the set-up is not refused again word for word, nor for the same keyword
// and class (a copied value: the class that holds it), nor stopped on its
// start values, and every way ends in a set-up
// that ends clean, after which a set-up started again ends clean too.
// VELDARIN_ADVICE_PROJECTS and VELDARIN_ADVICE_SEED, where set, give a longer
// sweep or another draw by hand.
TEST(CalibrationAdvice, EveryRefusalOfASetUpNamesWhatToWriteAndWrittenSoItEnds) {
    struct Family {
        const char* value;  // the keywords of the value and its step and limits
        const char* step;
        const char* low;
        const char* high;
        int classes;
        const char* also = nullptr;  // a line the project sets too ("keyword=value")
    };
    const Family families[] = {
        {":ak,", ":akdlt", ":aklow", ":akhgh", 3},
        {":rec,", ":recdlt", ":reclow", ":rechgh", 3},
        {":flz,", ":flzdlt", ":flzlow", ":flzhgh", 2},
        {":r2n,", ":r2ndlt", ":r2nlow", ":r2nhgh", 2},
        {":radiusinflce,", ":radinfldlt", ":radinfllow", ":radinflhgh", 1},
        {":tlapse,", ":tlapsedlt", ":tlapselow", ":tlapsehgh", 1},
        {":fmalow,", ":fmalowdlt", ":fmalowlow", ":fmalowhgh", 1, ":fmadjust,=0.5"},
        {":fmahigh,", ":fmahighdlt", ":fmahighlow", ":fmahighhgh", 1, ":fmadjust,=0.5"},
        {":base,", ":basedlt", ":baselow", ":basehgh", 3},
        {":akfs,", ":akfsdlt", ":akfslow", ":akfshgh", 3},
        {":ak2,", ":ak2dlt", ":ak2low", ":ak2hgh", 3},
        {":pwr,", ":pwrdlt", ":pwrlow", ":pwrhgh", 2},
        {":kcond,", ":kconddlt", ":kcondlow", ":kcondhgh", 2},
        {":theta,", ":thetadlt", ":thetalow", ":thetahgh", 2},
        {":rlake,", ":rlakedlt", ":rlakelow", ":rlakehgh", 2},
        {":a5,", ":a5dlt", ":a5low", ":a5hgh", 1},
        {":gladjust,", ":gladjustdlt", ":gladjustlow", ":gladjusthgh", 1},
        {":rlapse,", ":rlapsedlt", ":rlapselow", ":rlapsehgh", 1},
        {":smoothdist,", ":smoothdisdlt", ":smoothdislow", ":smoothdishgh", 1},
        {":fmadjust,", ":fmadjustdlt", ":fmadjustlow", ":fmadjusthgh", 1},
        {":sublim_factor,", ":subdlt", ":sublow", ":subhgh", 3},
        {":r3,", ":r3dlt", ":r3low", ":r3hgh", 3},
        {":fratio,", ":fratiodlt", ":fratiolow", ":fratiohgh", 3},
        {":fm,", ":fmdlt", ":fmlow", ":fmhgh", 3},
    };
    const char* const wetland_names[] = {"wetland", "Wetland2", "WETLAND_b", "wetlands", "' Wetland'"};
    const auto from_environment = [](const char* name, unsigned fallback) {
        const char* v = std::getenv(name);
        return v && *v ? static_cast<unsigned>(std::stoul(v)) : fallback;
    };
    const unsigned projects = from_environment("VELDARIN_ADVICE_PROJECTS", 100);
    // Drawn with the generator's own numbers, the same on every platform.
    std::mt19937 draw(from_environment("VELDARIN_ADVICE_SEED", 20261215));
    const auto below = [&draw](std::uint32_t n) { return static_cast<int>(draw() % n); };
    const auto number = [&]() {
        // 1 to 7 digits, 10^-6 to 10^7, either sign (more often above 0).
        const int digits = 1 + below(7), exponent = below(14) - 6;
        double m = 0.0;
        for (int d = 0; d < digits; ++d) m = m * 10.0 + (d == 0 ? 1 + below(9) : below(10));
        const double v = m * std::pow(10.0, exponent - digits + 1);
        // Now and then a value about an edge of a field or of the reader.
        static const double edges[] = {0.0005, 0.0004999, 0.00049, 999999.9, 999499.9, 999000.0,    9999999.0,
                                       99999.99, 0.001,   1.0,     0.75,     99.9996,  1.0004};
        const double e = below(3) == 0 ? edges[below(std::size(edges))] * (1.0 + (below(5) - 2) * 1.0e-6) : v;
        return below(4) == 0 ? -e : e;
    };
    const auto text = [](double v) {
        char b[32];
        std::snprintf(b, sizeof b, "%.7g", v);
        return std::string(b);
    };
    Followed n;
    for (unsigned project = 0; project < projects; ++project) {
        const Family& f = families[below(std::size(families))];
        const std::string family = f.value;
        // Five land classes whose classes 2 and 3 are wetland classes: the
        // copy gives class 3 the start value written for class 2.
        const bool copied = family == ":fm," || family == ":base," || family == ":fratio,";
        const bool wetland = copied && below(3) != 0;
        // Now and then class 2 calibrated too, from the same limits: its
        // start value a hair from its own limit, where the copy puts class
        // 3's too.
        const bool both = wetland && below(2) == 0;
        const int cls = wetland ? 3 : 1 + below(static_cast<std::uint32_t>(f.classes));
        // Low limit, start value and high limit, in order; now and then a
        // start value a hair from a limit, which the file may show on it
        // (a wetland class's always).
        std::array<double, 3> v = {number(), number(), number()};
        if (below(6) == 0) {
            // Now and then all three about one edge, within half of it.
            static const double narrow[] = {0.001, 0.0005, 1.0, 0.75, 999999.9};
            const double e = narrow[below(std::size(narrow))];
            for (double& x : v) x = e * (1.0 + (below(11) - 5) * 0.1);
        }
        std::sort(v.begin(), v.end());
        if (below(3) == 0 || wetland)
            v[1] = below(2) == 0 ? v[0] + std::abs(v[0]) * 1.0e-4 : v[2] - std::abs(v[2]) * 1.0e-4;
        if (!(v[0] < v[1] && v[1] < v[2])) continue;
        const bool ak_step = family == ":ak," || family == ":akfs,";
        const char* step = ak_step && below(4) == 0 ? (below(2) == 0 ? "0.0004" : "0.00001") : "0.1";
        Shape shape;
        std::vector<std::function<std::string(std::string)>> edit = {
            set(f.step, cls, step), set(f.low, cls, text(v[0])), set(f.high, cls, text(v[2])),
            set(f.value, wetland ? 2 : cls, text(v[1]))};
        if (wetland) {
            shape.land = 5;
            edit.push_back(set(":ClassName", 2, wetland_names[below(std::size(wetland_names))]));
            edit.push_back(set(":ClassName", 3, wetland_names[below(std::size(wetland_names))]));
        }
        // Now and then, of both calibrated, class 3's limits drawn about the
        // start value instead: a hair beyond it on the side away from the
        // limit it is near (and far on the other), or a hair about it on
        // both sides, where the copy may show it on them.
        const int about = both ? below(3) : 0;
        if (both)
            edit.insert(edit.end(), {set(f.step, 2, step), set(f.low, 2, text(v[0])), set(f.high, 2, text(v[2]))});
        if (about != 0) {
            const bool near_low = v[1] - v[0] < v[2] - v[1];
            const double hair = std::abs(v[1]) * 1.0e-4 * (1 + below(3)), far = v[2] - v[0];
            const double low = near_low && about == 1 ? v[0] - far : v[1] - hair;
            const double high = !near_low && about == 1 ? v[2] + far : v[1] + hair;
            edit.insert(edit.end(), {set(f.low, cls, text(low)), set(f.high, cls, text(high))});
        }
        if (f.also) {
            const std::string also = f.also;
            edit.push_back(set(also.substr(0, also.find('=')), 1, also.substr(also.find('=') + 1)));
        }
        const Project p(shape, edits(edit));
        const std::string drawn = family + " " + std::to_string(cls) + ": " + text(v[0]) + " < " + text(v[1]) +
                                  " < " + text(v[2]) + ", step " + step + (wetland ? ", wetland classes 2 and 3" : "") +
                                  (both ? ", both calibrated" : "") +
                                  (about == 1 ? ", class 3's other limit a hair beyond it"
                                   : about == 2 ? ", class 3's limits a hair about it" : "");
        SCOPED_TRACE(drawn);
        const std::string file = p.read("basin/example.par");
        const RunResult r = set_up(p, file);
        // Only set-ups of projects the reader takes, refused by the set-up's
        // checks or not.
        const bool checked = r.err.empty() || r.err.find("Program aborted in par_init @ :") == 0 ||
                             r.err.find("Program aborted in write_par_10 @ ") == 0;
        if (!checked || r.out.find("Program paused") != std::string::npos) continue;
        if (r.err.empty()) {
            expect_clean_end(set_up(p, p.read("basin/example.par")));
            continue;
        }
        follow_every_way(p, r, file, {}, n);
        if (::testing::Test::HasFatalFailure()) return;
    }
    ::testing::Test::RecordProperty("refusals", n.refusals);
    ::testing::Test::RecordProperty("ways", n.ways);
    if (std::getenv("VELDARIN_ADVICE_PROJECTS")) std::cout << n.refusals << " refusals, " << n.ways << " ways followed\n";
    // The sweep reached refusals, and followed their ways.
    EXPECT_GE(n.refusals, 20);
    EXPECT_GT(n.ways, n.refusals);
}

// Set-ups whose trials the next run would not keep, as the wetland copy
// gives the third-last class the fourth-last's value whatever a trial wrote:
// the refusal judges the start value as the fourth-last class's line shows
// it and names that line, and every way it offers, written as it says, ends
// in a clean set-up.
TEST(CalibrationAdvice, AStartValueTheWetlandCopyGivesIsJudgedAsTheLineItIsCopiedFromShowsIt) {
    struct Case {
        const char* name;
        std::function<std::string(std::string)> edit;
        std::string refusal;  // from its error line to the advice
    };
    const Case cases[] = {
        // 0.0005 on the fourth-last's line is written as 0.001, above the
        // third-last's high limit; carried through the vector it would come
        // back as 0.000488, below it.
        {"a base temperature its line shows above the high limit",
         edits({set(":ClassName", 2, "wetland"), set(":ClassName", 3, "' Wetland'"), set(":base,", 2, "0.0005"),
                set(":basedlt", 3, "0.5"), set(":baselow", 3, "-0.00003"), set(":basehgh", 3, "0.0009")}),
         " Error: a start value that the par file would show on or beyond its limit\n" +
             shown_lines({":base", 3, "0.001"}) + shown_lines({":basehgh", 3, "0.900E-03"}) +
             says({"the reader takes start values strictly between their limits in a set-up run",
                   "the wetland copy gives class 3 the :base of class 2",
                   "to mend it, lower :base of class 2 to 0.0004 or less, or raise :basehgh to", "0.00103 or more"}) +
             kSetUpAdvice},
        // A limit told the widest value its field holds names the copied
        // start value that must move with it on its own line.
        {"a base temperature low limit too wide under a copied start value",
         edits({set(":ClassName", 2, "Wetland2"), set(":ClassName", 3, "wetland"), set(":base,", 2, "-9998999"),
                set(":basedlt", 3, "0.5"), set(":baselow", 3, "-2.0E+07")}),
         " Error: a limit that its value's field in the par file cannot hold\n" +
             shown_lines({":baselow", 3, "-0.200E+08"}) +
             says({"a trial on it would be written as ************", "the :base field holds values down to -9999999.000",
                   "write -9994999 or more, which the field holds also as DDS_init.txt (273 higher)",
                   "and the limit line give it back", "the wetland copy gives class 3 the :base of class 2",
                   "the :base start value -9998999 of class 2 must move with it: write -9989999 or", "more"}) +
             kSetUpAdvice},
        // The fourth-last class is calibrated too, from a low limit that
        // leaves no value below the third-last's high limit as its line
        // shows it: only that limit's way.
        {"a melt factor the fourth-last class's own limits keep on the high limit",
         edits({set(":ClassName", 2, "WETLAND_b"), set(":ClassName", 3, "wetlands"), set(":fm,", 2, "0.1000004"),
                set(":fmdlt", 2, "0.1"), set(":fmlow", 2, "0.0995"), set(":fmdlt", 3, "0.1"),
                set(":fmhgh", 3, "0.1000005")}),
         " Error: a start value that the par file would show on or beyond its limit\n" +
             shown_lines({":fm", 3, "0.100"}) + shown_lines({":fmhgh", 3, "0.100"}) +
             says({"the reader takes start values strictly between their limits in a set-up run",
                   "the wetland copy gives class 3 the :fm of class 2", "to mend it, raise :fmhgh to 0.101 or more"}) +
             kSetUpAdvice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Project p({5, 2}, c.edit);
        const std::string file = p.read("basin/example.par");
        const RunResult r = set_up(p, file);
        const std::size_t at = r.out.rfind("\n Error: ");
        ASSERT_NE(at, std::string::npos) << r.out;
        EXPECT_EQ(r.out.substr(at + 1), c.refusal);
        Followed n;
        follow_every_way(p, r, file, {}, n);
    }
}

#if !defined(_WIN32)
// A storm of kills: a set-up killed at every few bytes of everything it
// writes (its reports and diagnostics too), and at every step of putting
// its files in place.  Once the next
// run has started, the set-up's four files are all as they were or all as
// the set-up writes them, never some of each.
TEST(CalibrationStorm, NoKillLeavesTheSetUpsFilesMixedOnceTheNextRunHasStarted) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    using Files = std::array<std::string, 4>;
    const auto files_of = [](const Project& p) {
        return Files{masked(p.read(kReplaced[0])), p.read(kReplaced[1]), p.read(kReplaced[2]),
                     p.dir.exists(kPreEmption) ? "there" : "deleted"};
    };
    for (const Runs who : {Runs::AsColleague, Runs::AsSuperuser}) {
        SCOPED_TRACE(who == Runs::AsColleague ? "a colleague's set-up, written over in place"
                                               : "the superuser's set-up, renamed into place");
        const auto run_set_up = [&](const testing_support::Tear& tear, const testing_support::Cut& cut,
                                    Files& before, Files& after, std::string& next_out) {
            const Project p({}, nullptr);
            p.dir.write("dds/variables_in.txt", "-999.9\r\n");
            p.dir.write(kPreEmption, "pre-emption\r\n");
            if (who == Runs::AsColleague) share_with_colleague(p);
            before = files_of(p);
            const auto as_who = [who] {
                if (who == Runs::AsColleague)
                    testing_support::take_identity(
                        {testing_support::kOrdinaryUser.uid, testing_support::kOrdinaryUser.gid, {4242}});
            };
            reset_model_state();
            connector_workers = kRealWorkers;
            const int w = testing_support::wait_status_of_cut_run(cut, CONNECTOR_DDS_VELDARIN, p.path("dds"), [&] {
                as_who();
                testing_support::tear_writes(tear);
            });
            reset_model_state();
            // The next run, as far as it completes or undoes the set-up.
            const RunResult next = testing_support::run_captured_in_child(
                as_who, complete_interrupted_rewrites, {}, p.path("dds"));
            EXPECT_EQ(next.status, 0) << next.err;
            next_out = next.out;
            after = files_of(p);
            return WIFSIGNALED(w) && WTERMSIG(w) == SIGKILL;
        };
        constexpr std::uint64_t kNever = ~std::uint64_t{0};
        const testing_support::Cut no_cut{0, rt::ReplacementStep::Record, "no file"};
        std::vector<std::pair<std::string, Files>> killed;  // where, and the files once the next run started
        Files old_files, new_files, after;
        std::string out;
        // Every step of putting the files in place.
        const testing_support::Cut cuts[] = {
            {SIGKILL, rt::ReplacementStep::Commit, ".dds_vldr_commit"},
            {SIGKILL, rt::ReplacementStep::PutInPlace, "example.par"},
            {SIGKILL, rt::ReplacementStep::PutInPlace, "DDS_init.txt"},
            {SIGKILL, rt::ReplacementStep::PutInPlace, "variables_in.txt"},
            {SIGKILL, rt::ReplacementStep::WriteInPlace, "example.par"},
            {SIGKILL, rt::ReplacementStep::WriteInPlace, "DDS_init.txt"},
            {SIGKILL, rt::ReplacementStep::WriteInPlace, "variables_in.txt"},
        };
        for (const auto& cut : cuts)
            if (run_set_up({"", kNever}, cut, old_files, after, out)) killed.push_back({cut.file, after});
        // Every 1999 bytes of everything the run writes, from a byte drawn
        // anew each time, until it ends clean.
        const std::uint64_t first = 1 + std::random_device{}() % 1999;
        SCOPED_TRACE("from byte " + std::to_string(first));
        for (std::uint64_t at = first;; at += 1999) {
            if (!run_set_up({"", at}, no_cut, old_files, after, out)) {
                EXPECT_EQ(out, "");
                new_files = after;
                break;
            }
            killed.push_back({"byte " + std::to_string(at), after});
        }
        EXPECT_GT(killed.size(), 20u);
        for (const auto& [where, files] : killed) {
            SCOPED_TRACE(where);
            EXPECT_TRUE(files == old_files || files == new_files) << "a mixed group";
        }
    }
}
#endif

#if !defined(_WIN32)
// ---- Power cuts ---------------------------------------------------------------------------
//
// A run recorded on the crash-test file system (crash_file_system.h), and
// on every state that a power cut at any of its steps may leave, the next
// run, as the same user as the recorded run: its start leaves each of the
// group's files (the parameter file, the start files, the optimiser's
// pre-emption file) all as they were before the recorded run or all as it
// left them, says "not committed" only where they are as they were, and it
// ends clean and leaves nothing beside the files.

// Who runs the recorded run: the project's owner, whose files are renamed
// into place, or a colleague of its group, who writes them over in place;
// or the owner whose parameter file's folder takes no new file, whose
// parameter file is written over in place from a journal in the working
// folder; or a colleague whose working folder takes no new file (the
// parameter file's folder does), whose commit record, and the journals of
// the files of the working folder, stand in the parameter file's folder.
// Or, over files that their group may write (0664, as a shared project or
// umask 002 makes them), renamed into place: their owner, whose journals
// take the group's write in the files' place, or the superuser, whose
// journals take the owner's ownership there too.
enum class Writer {
    Owner,
    Colleague,
    OwnerOfAClosedFolder,
    ColleagueInAClosedWorkingFolder,
    OwnerOfGroupWritableFiles,
    SuperuserOverGroupWritableFiles
};

bool is_colleague(Writer w) { return w == Writer::Colleague || w == Writer::ColleagueInAClosedWorkingFolder; }

// Whether the project is another user's, whose group may write it.
bool is_shared(Writer w) {
    return is_colleague(w) || w == Writer::OwnerOfGroupWritableFiles || w == Writer::SuperuserOverGroupWritableFiles;
}

// Takes the writer's identity, in the process that runs; the project's files
// were given to it before.
void become(Writer w) {
    using testing_support::kOrdinaryUser;
    if (is_colleague(w)) testing_support::take_identity({kOrdinaryUser.uid, kOrdinaryUser.gid, {4242}});
    if (w == Writer::OwnerOfAClosedFolder && ::geteuid() == 0) testing_support::take_identity(kOrdinaryUser);
    // The owner of the files that share_with_colleague gives away.
    if (w == Writer::OwnerOfGroupWritableFiles) testing_support::take_identity({4243, 4242, {4242}});
}

struct PowerCutRow {
    const char* name;
    Shape shape;
    Writer writer;
    Step step;  // a set-up run, or a trial on the set-up's vector
    // The recorded run is the start of the run after a set-up that a kill
    // ended once its files were committed, before any of them changed: the
    // completion of the set-up is cut.
    bool completion = false;
    // Where above 0, that completion is first killed just before its sync of
    // a folder (the first, the second, ...), and the run after it, which
    // completes it in its turn, is recorded with it.
    int completion_killed_at_folder_sync = 0;
};

// Where the recorded run's commit record stands: in the working folder, or
// where that takes no new file, in the parameter file's; none for a trial
// renamed into place, which needs none.
std::string record_of(const PowerCutRow& row) {
    if (row.writer == Writer::Owner && row.step != kSetUp) return "";
    return row.writer == Writer::ColleagueInAClosedWorkingFolder ? "basin/.dds_vldr_commit" : "dds/.dds_vldr_commit";
}

// The crash-test file system keeps what each run syncs; a sync of the real
// disk adds nothing to that.  Each run of a row (the recorded one and the
// two on each state, some three thousand syncs in all with 120 land
// classes) syncs nothing on the disk, so that a row takes the same time
// however busy the disk is with other work.
int no_sync(int) { return 0; }

int g_folder_syncs_before_the_kill = 0;

int kill_at_folder_sync(int folder) {
    if (--g_folder_syncs_before_the_kill == 0) ::raise(SIGKILL);
    return no_sync(folder);
}

void PrintTo(const PowerCutRow& row, std::ostream* os) { *os << row.name; }

const char* const kGroup[] = {kReplaced[0], kReplaced[1], kReplaced[2], kPreEmption};
const std::set<std::string> kReports = {"dds_init_value.txt", "summary_header.txt", "dds_vldr_info.txt"};

// The group's files as they stand in a project folder.
std::vector<std::string> group_in(const std::string& root) {
    std::vector<std::string> g;
    for (const char* f : kGroup) {
        const std::string path = root + "/" + f;
        g.push_back(fs::exists(path) ? read_file(path) : "(none)");
    }
    return g;
}

// Why a run did not end clean; empty where it did.
std::string unclean(const RunResult& r) {
    const std::string end = " ********************************************************\n \n";
    if (r.status != 0 || !r.err.empty()) return "status " + std::to_string(r.status) + ": " + r.err;
    if (r.out.find("\n veldarin par file rewritten\n") == std::string::npos ||
        r.out.size() < end.size() || r.out.substr(r.out.size() - end.size()) != end)
        return "no closing lines: " + r.out.substr(r.out.size() - std::min<std::size_t>(r.out.size(), 300));
    return {};
}

// What a run left beside the project's files (names beginning with a dot).
std::string left_beside(const std::string& root) {
    std::string left;
    for (const char* folder : {"basin", "dds", "event"})
        for (const auto& e : fs::directory_iterator(root + "/" + folder))
            if (e.path().filename().string().front() == '.') left += " " + e.path().filename().string();
    return left;
}

// Why the next run on a state fails, run as `before` makes it in a process
// of its own; empty where it does not.
std::string next_run_fails(const std::string& root, const std::function<void()>& before,
                           const std::vector<std::string>& old_group, const std::vector<std::string>& new_group) {
    reset_model_state();
    const RunResult start =
        testing_support::run_captured_in_child(before, complete_interrupted_rewrites, "", root + "/dds");
    const std::vector<std::string> group = group_in(root);
    std::string why;
    if (start.status != 0) why += "its start stops: " + start.out + start.err + "; ";
    for (std::size_t i = 0; i < group.size(); ++i)
        if (group[i] != old_group[i] && group[i] != new_group[i]) why += std::string(kGroup[i]) + " is torn; ";
    if (group != old_group && group != new_group) why += "a mixed group; ";
    if (start.out.find("not committed") != std::string::npos && group != old_group)
        why += "says \"not committed\" of new files; ";
    if (!why.empty()) return why;
    reset_model_state();
    connector_workers = kRealWorkers;
    const RunResult run = testing_support::run_captured_in_child(before, CONNECTOR_DDS_VELDARIN, "", root + "/dds");
    if (const std::string u = unclean(run); !u.empty()) why += "the next run does not end clean: " + u + "; ";
    if (const std::string left = left_beside(root); !left.empty()) why += "left beside the files:" + left;
    return why;
}

// Removes a materialized state, its folders opened to their owner first.
void remove_state(const std::string& root) {
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add);
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_directory()) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root);
}

void play_power_cuts(const PowerCutRow& row) {
    if (is_shared(row.writer) && ::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can make files of other users";
    const bool closed_working_folder = row.writer == Writer::ColleagueInAClosedWorkingFolder;
    const Project p(row.shape, nullptr);
    p.dir.write("dds/variables_in.txt", "-999.9\r\n");
    if (closed_working_folder) {
        // Where no new file may be made, the reports stand there beforehand;
        // and the set-up has no pre-emption file, which it could not delete.
        for (const std::string& report : kReports) p.dir.write("dds/" + report, "");
    } else {
        p.dir.write(kPreEmption, "pre-emption\r\n");
    }
    if (row.step != kSetUp) {
        // A trial on a perturbed vector of the set-up's file.
        ASSERT_EQ(unclean(run_in_process(p, kSetUp)), "");
        p.dir.write("dds/variables_in.txt", vector_file(perturbed(read_back(p))));
    }
    if (is_shared(row.writer)) share_with_colleague(p);
    // The colleague may write the working folder's files, not make new ones.
    if (closed_working_folder) ::chmod(p.path("dds").c_str(), 0755);
    // The superuser's files would be renamed in any folder.
    if (row.writer == Writer::OwnerOfAClosedFolder) testing_support::give_to_ordinary_user(p.dir.path());
    const auto as_writer = [&] {
        become(row.writer);
        rt::set_file_sync_call(no_sync);
        rt::set_folder_sync_call(no_sync);
    };
    struct Reopened {
        const Project& p;
        ~Reopened() { ::chmod(p.path("basin").c_str(), 0755); }
    } reopened{p};
    if (row.writer == Writer::OwnerOfAClosedFolder) ::chmod(p.path("basin").c_str(), 0555);
    if (row.completion) {
        reset_model_state();
        connector_workers = kRealWorkers;
        const int w = testing_support::wait_status_of_cut_run({SIGKILL, rt::ReplacementStep::PutInPlace, "example.par"},
                                                              CONNECTOR_DDS_VELDARIN, p.path("dds"), as_writer);
        ASSERT_TRUE(WIFSIGNALED(w) && WTERMSIG(w) == SIGKILL) << w;
        ASSERT_TRUE(p.dir.exists(record_of(row)));
    }

    const std::vector<std::string> old_group = group_in(p.dir.path());
    const crash::Recording recording(p.dir.path());
    reset_model_state();
    connector_workers = kRealWorkers;
    if (row.completion_killed_at_folder_sync > 0) {
        g_folder_syncs_before_the_kill = row.completion_killed_at_folder_sync;
        const int w = testing_support::wait_status_of_cut_run(
            {0, rt::ReplacementStep::Record, "no file"}, complete_interrupted_rewrites, p.path("dds"),
            [&] {
                as_writer();
                recording.start();
                rt::set_folder_sync_call(kill_at_folder_sync);
            });
        ASSERT_TRUE(WIFSIGNALED(w) && WTERMSIG(w) == SIGKILL) << w;
    }
    const RunResult r = testing_support::run_captured_in_child(
        [&] {
            as_writer();
            recording.start();
        },
        row.completion ? complete_interrupted_rewrites : CONNECTOR_DDS_VELDARIN, "", p.path("dds"));
    if (row.completion) ASSERT_EQ(r.out, kSetUpCompleted) << r.err;
    else ASSERT_EQ(unclean(r), "");
    const std::vector<std::string> new_group = group_in(p.dir.path());
    ASSERT_TRUE(new_group != old_group) << "the recorded run changes its files";

    const std::vector<crash::State> states = recording.states(kReports);
    std::cout << "[ power cut ] " << states.size() << " distinct states\n";
    for (const char* record : {"dds/.dds_vldr_commit", "basin/.dds_vldr_commit"})
        EXPECT_EQ(std::any_of(states.begin(), states.end(),
                              [&](const crash::State& s) { return s.files.count(record) > 0; }),
                  record == record_of(row))
            << "a state with the commit record " << record;
    const TempDir scratch;
    // The writer finds its way to every state.
    ::chmod(scratch.path().c_str(), 0755);
    int failed = 0;
    std::string shown;
    for (std::size_t i = 0; i < states.size(); ++i) {
        const std::string root = scratch.file("state" + std::to_string(i));
        const crash::Identities ids = recording.materialize(states[i], root);
        const std::string why = next_run_fails(
            root,
            [&] {
                as_writer();
                crash::Recording::count_as_recorded(ids);
            },
            old_group, new_group);
        if (!why.empty() && ++failed <= 3) shown += "\n" + states[i].how + ": " + why;
        remove_state(root);
    }
    reset_model_state();
    EXPECT_EQ(failed, 0) << "of " << states.size() << " states:" << shown;
}

class PowerCut : public ::testing::TestWithParam<PowerCutRow> {};

TEST_P(PowerCut, EveryStateLeavesEachFileAndTheGroupAllOldOrAllNewAndTheNextRunEndsClean) {
    play_power_cuts(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PowerCut,
    ::testing::Values(
        PowerCutRow{"a colleague s set-up in place, 120 land classes", {120, 2}, Writer::Colleague, kSetUp},
        PowerCutRow{"a colleague s trial in place, 120 land classes", {120, 2}, Writer::Colleague, kSetUpVector},
        PowerCutRow{"the owner s set-up renamed", {}, Writer::Owner, kSetUp},
        PowerCutRow{"the owner s trial renamed", {}, Writer::Owner, kSetUpVector},
        PowerCutRow{"a set-up in a folder that takes no new file", {}, Writer::OwnerOfAClosedFolder, kSetUp},
        PowerCutRow{"a colleague s set-up in place, the working folder closed to new files, 120 land classes",
                    {120, 2},
                    Writer::ColleagueInAClosedWorkingFolder,
                    kSetUp},
        PowerCutRow{"a colleague s trial in place, the working folder closed to new files, 120 land classes",
                    {120, 2},
                    Writer::ColleagueInAClosedWorkingFolder,
                    kSetUpVector},
        PowerCutRow{"a colleague s set-up completed by the next run, 120 land classes", {120, 2}, Writer::Colleague,
                    kSetUp, true},
        PowerCutRow{"the owner s set-up completed by the next run", {}, Writer::Owner, kSetUp, true},
        PowerCutRow{"the owner s set-up completed by the run after a completion killed once the parameter file "
                    "was renamed",
                    {},
                    Writer::Owner,
                    kSetUp,
                    true,
                    1},
        PowerCutRow{"the owner s set-up over group-writable files", {}, Writer::OwnerOfGroupWritableFiles, kSetUp},
        PowerCutRow{"the superuser s set-up over the owner s group-writable files",
                    {},
                    Writer::SuperuserOverGroupWritableFiles,
                    kSetUp},
        PowerCutRow{"the owner s set-up over group-writable files completed by the next run",
                    {},
                    Writer::OwnerOfGroupWritableFiles,
                    kSetUp,
                    true},
        PowerCutRow{"the superuser s set-up over the owner s group-writable files completed by the next run",
                    {},
                    Writer::SuperuserOverGroupWritableFiles,
                    kSetUp,
                    true},
        PowerCutRow{"the superuser s set-up over the owner s group-writable files completed by the run after a "
                    "completion killed once the parameter file was renamed",
                    {},
                    Writer::SuperuserOverGroupWritableFiles,
                    kSetUp,
                    true,
                    1}),
    [](const auto& info) {
        std::string name;
        for (const char c : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// What a killed run of the same working folder left beside the project's
// files goes with the next run, whichever file it rewrites: the journals of
// the parameter file (beside it and in the working folder), of
// "DDS_init.txt" and of "variables_in.txt".  Only regular files under the
// temporary name of those very files, with the working folder's mark, go; a
// folder or a link of such a name stays, and so does what the link names.
// So do another working folder's (another project's journals, which its own
// run completes) and names without a mark (the previous builds' form, which
// cannot say whose they are).
TEST(LeftoverJournals, TheNextTrialRemovesEveryJournalOfTheProjectsFilesAndNothingElse) {
    using testing_support::temp_name_in;
    const Project p({}, nullptr);
    p.dir.write("dds/variables_in.txt", "-999.9\r\n");
    ASSERT_EQ(unclean(run_in_process(p, kSetUp)), "");
    const TempDir outside;
    outside.write("notes.txt", "mine\r\n");
    const std::string dds = p.path("dds"), other = outside.path();
    const std::string gone[] = {"basin/" + temp_name_in("example.par", dds, "AbC123"),
                                "dds/" + temp_name_in("example.par", dds, "x0Y9zz"),
                                "dds/" + temp_name_in("DDS_init.txt", dds, "QQQQQQ"),
                                "dds/" + temp_name_in("variables_in.txt", dds, "a1b2c3")};
    std::string upper_mark = temp_name_in("DDS_init.txt", dds, "QQQQQQ");
    for (char& c : upper_mark)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    const std::string kept[] = {"basin/" + temp_name_in("example.par", dds, "AbC12"),
                                "basin/" + temp_name_in("example.par", dds, "AbC123").replace(13, 4, "old-"),
                                "dds/" + temp_name_in("DDS_init.txt", dds, "QQQ-QQ"),
                                "dds/" + upper_mark,
                                "dds/" + temp_name_in("dds_init_value.txt", dds, "QQQQQQ"),
                                "event/" + temp_name_in("event.evt", dds, "QQQQQQ"),
                                "basin/" + temp_name_in("example.par", other, "AbC123"),
                                "dds/" + temp_name_in("DDS_init.txt", other, "QQQQQQ"),
                                "basin/.example.par.new-AbC123",
                                "dds/.example.par.new-x0Y9zz",
                                "dds/.DDS_init.txt.new-QQQQQQ",
                                "dds/.variables_in.txt.new-a1b2c3"};
    for (const std::string& f : gone) p.dir.write(f, "left\r\n");
    for (const std::string& f : kept) p.dir.write(f, "kept\r\n");
    const std::string folder = "dds/" + temp_name_in("variables_in.txt", dds, "FOLDER");
    const std::string link = "dds/" + temp_name_in("DDS_init.txt", dds, "LINKED");
    p.dir.mkdir(folder);
    fs::create_symlink(outside.file("notes.txt"), p.path(link));
    ASSERT_EQ(unclean(run_in_process(p, kSetUpVector)), "");
    for (const std::string& f : gone) EXPECT_FALSE(p.dir.exists(f)) << f;
    for (const std::string& f : kept) EXPECT_EQ(p.dir.read(f), "kept\r\n") << f;
    EXPECT_TRUE(fs::is_directory(p.path(folder)));
    EXPECT_TRUE(fs::is_symlink(p.path(link)));
    EXPECT_EQ(outside.read("notes.txt"), "mine\r\n");
}
#endif

}  // namespace
