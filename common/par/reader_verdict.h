// What the parameter file reader's value checks make of a value the file
// holds, asked without a word and without a change: the check before the
// rewrite asks it of the values as they will be written, so that the next
// run takes them as they are.
#pragma once

#include <cstdint>
#include <string>

#include "par/par_sections.h"

namespace par {

struct Verdict {
    enum class Kind : std::uint8_t {
        Takes,     // the reader goes on with the value (a notice or a pause that goes on may come with it)
        Stops,     // the reader ends the run
        Replaces,  // the reader puts another value in its place
        Asks,      // the reader puts another value in its place and waits for a line from the keyboard
    };
    Kind kind = Kind::Takes;
    float becomes = 0.0f;  // Replaces, Asks: the value put in its place
    std::string stop;      // Stops: the reader's stop text
    std::string accepts;   // what the check takes, such as "above 0" or "not above 1"

    // The next run would not go on with `held`, the value this run holds:
    // it stops, asks, or puts another value in its place.
    bool changes(float held) const {
        return kind == Kind::Stops || kind == Kind::Asks || (kind == Kind::Replaces && !(becomes == held));
    }
};

// The verdict of the checks on element `cls` (from 1; 1 for a scalar) of the
// target, a land- or river-class table or a global scalar, when it holds `v`
// and every other value is as the model state holds it: the value checks,
// the monthly stage's and the latitude stage's.
Verdict reader_verdict(const Target& t, std::int32_t cls, float v);

// The latitude stage's verdict on a latitude, with the method switch flgevp2
// and the watershed's grid: flgevp2 2 needs a latitude other than 0, and so
// does 4 on a grid in metres; what it takes is said of the latitude.
Verdict latitude_verdict(float flgevp2, float lat);

// The reader withdraws a melt-factor adjustment above 0 when either
// melt-factor bound is 0, and asks at the keyboard; a bound that is not a
// number counts as set.
bool fmadjust_withdrawn(float fmadjust, float fmalow, float fmahigh);
// The same as a verdict, said of fmadjust.
Verdict fmadjust_verdict(float fmadjust, float fmalow, float fmahigh);

}  // namespace par
