// EF_MODULE, frames of a multi-frame gridded file: the time stamp and frame
// records, their initialisers, the parser of a ":frame" line and the parser
// of a time stamp.
//
// A frame line is ":frame" followed by the frame number, the step number and
// a time stamp; the time stamp is one word only when it has no blank or
// stands in double quotes.  A time stamp is "yyyy/mm/dd hh:mm:ss.f" with any
// number of digits in each part, the time shortened to "hh:mm:ss", "hh:mm"
// or "hh:", or a time alone; blanks may stand around each separator.  The
// fields hold what the text gives: nothing is checked against a calendar or
// a clock, and the digits after the point of the seconds are kept as an
// integer, unscaled.
//
// A number or part of a time stamp that does not read as an integer ends the
// run with a run-time error stop.  The routines keep their working texts in
// storage of the module's own: they are not re-entrant.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/text.h"

struct TimeStamp {
    std::int32_t year = 0;  // as written: no century is added
    std::int32_t month = 0;
    std::int32_t day = 0;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;    // whole seconds
    std::int32_t fraction = 0;  // the digits after the point of the seconds, unscaled
};

struct FrameRecord {
    TimeStamp timeStamp;           // third word of the frame line
    std::int32_t frameNumber = 0;  // first word; not set by INITFRAMERECORD
    std::int32_t stepNumber = 0;   // second word; not set by INITFRAMERECORD
    std::int32_t spareInt1 = 0;
    std::int32_t spareInt2 = 0;
    rt::Text<5> spareText;
};

// The seven fields 0.
void INITTIMESTAMP(TimeStamp& stamp);
// The time stamp zeroed, the spare fields 0 and blank; frame and step
// numbers kept.
void INITFRAMERECORD(FrameRecord& frame);

// A ":frame" line: 1 when its three parts were stored, -1 when a part is
// missing or the time stamp was refused (the parts before it stay stored), 0
// when the keyword is not ":frame" (nothing changed).  `value` is the rest of
// the line after the keyword.
int PARSEFRAMELINE(FrameRecord& frame, std::string_view keyword, int keyLen, std::string_view value);

// Reads a time stamp field by field: 1 when the time part was reached and
// read, 0 when a separator its form needs is missing (a date without its
// second "/" or without the blank after the day, or no ":").  Fields the text
// does not reach keep their values, also when the result is 0.
int PARSETIMESTAMP(TimeStamp& stamp, std::string_view text);

// The span of hours between two time stamps is not computed here: always 0.
std::int32_t TIMESPANHOURS(const TimeStamp& first, const TimeStamp& second);
