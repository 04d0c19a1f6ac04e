// EF_MODULE, event files: the event record, its initialiser and the parser
// of one event-file keyword line.
//
// An event file describes one event of the model: its date and hour, a
// report step, counts of events, scale factors, one-character switches and
// the names of the input files the event uses.  A keyword line is a keyword,
// which begins with a colon, and its value text; only the first word of the
// value text is the value.  A reader gives a record its defaults with
// INITEVENTPARAM and hands every keyword line to PARSEEVENTPARAM, the keyword
// cut from the line with SPLITLINE and lowered with TOLOWERCASE.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/text.h"

// Slots of the event's file-name table.
constexpr std::int32_t kEventFileSlots = 68;

// The file names of an event, slots 1 to kEventFileSlots; each file keyword
// fills one fixed slot, and slots 4, 16, 17, 18, 22, 27, 42, 43, 61, 66 and
// 67 belong to no keyword.
struct EventFileNames {
    std::array<rt::Text<60>, kEventFileSlots> slots;
    rt::Text<60>& operator()(std::int32_t i) { return slots[static_cast<std::size_t>(i - 1)]; }
    const rt::Text<60>& operator()(std::int32_t i) const { return slots[static_cast<std::size_t>(i - 1)]; }
};

// Every field bears the name of the keyword that fills it.  Fields that
// INITEVENTPARAM does not set are 0 or blank until their keyword comes.
struct EventParam {
    float intsoilmoisture = 0.0f;
    float rainconvfactor = 0.0f;
    float eventprecipscalefactor = 0.0f;
    float precipscalefactor = 0.0f;
    float eventsnowscalefactor = 0.0f;
    float eventtempscalefactor = 0.0f;
    float snowscalefactor = 0.0f;
    float hoursraindata = 0.0f;
    float hoursflowdata = 0.0f;
    float tempscalefactor = 0.0f;
    float disaggregate = 0.0f;

    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    std::int32_t hour = 0;
    std::int32_t deltat_report = 0;
    std::int32_t noeventstofollow = 0;
    std::int32_t spinupevents = 0;

    // One-character switches, each the first character of its value word as
    // written (no case is changed); the record gives them no meaning.
    rt::Text<1> snwflg, sedflg, vapflg, smrflg, resinflg, tbcflg, resumflg, contflg, routeflg, crseflg, ensimflg,
        kenueflg, picflg, wetflg, modelflg, shdflg, trcflg, hdrflg, frcflg, initflg, grdflg, ntrlflg, nudgeflg,
        resetflg, lakeflg, iceflg, icerivflg, icelakeflg, divertflg, pafflg, fliflg, tb0flg, xmlflg, nbsflg;

    EventFileNames fileName;
};

// year, month, day and hour 0, deltat_report 1, spinupevents 0; nothing else.
void INITEVENTPARAM(EventParam& event);

// Stores the first word of `value` in the field of the keyword: 1 when a
// value word was present, -1 when the value text holds no word or, for
// ":basinfilename" and ":parfilename" (which keep only the name after the
// last forward slash), no name remains; the record is then unchanged.  The
// answer is never 0: a keyword that is not an event keyword is reported on
// the console and ends the run with "Program aborted in EF_module @ 2763".
// ":kenueflg" sets ensimflg as well; ":griddedwind" and ":pointwind" are
// known and store nothing.  A value word that does not read as its field's
// type ends the run with a run-time error stop.
int PARSEEVENTPARAM(EventParam& event, std::string_view keyword, int keyLen, std::string_view value);
