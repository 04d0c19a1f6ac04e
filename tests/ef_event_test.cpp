/*
 * Tests the event-file record EventParam: its initialiser INITEVENTPARAM and the keyword parser
 * PARSEEVENTPARAM, which stores the first value word of a keyword line in the field that keyword
 * names. Tables pairing each keyword with a pointer to member drive every test. dump prints all
 * fields through them so that whole records compare as text, and marked_event fills each field
 * with a value no test stores. every_keyword turns the tables into one case per keyword, each with
 * the change that keyword should make. A test parses into a marked record and compares its dump
 * with a copy given the expected effect, so any stray change shows; calls that end the run go
 * through run_captured.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ef/ef_event.h"
#include "runtime/units.h"
#include "test_support.h"

using testing_support::run_captured;

namespace {

using E = EventParam;

// Integer keywords and the field each sets; dump, marked_event and every_keyword all walk this
// table, so an entry added here is printed, marked and tested with no other change.
const std::pair<std::string_view, std::int32_t E::*> kIntegers[] = {
    {":year", &E::year},
    {":month", &E::month},
    {":day", &E::day},
    {":hour", &E::hour},
    {":deltat_report", &E::deltat_report},
    {":spinupevents", &E::spinupevents},
    {":noeventstofollow", &E::noeventstofollow},
};

// Real keywords; the marker -7.5 and the test value 2.5 are both exact in float, so their printed
// forms in dump compare reliably.
const std::pair<std::string_view, float E::*> kReals[] = {
    {":intsoilmoisture", &E::intsoilmoisture},
    {":rainconvfactor", &E::rainconvfactor},
    {":eventprecipscalefactor", &E::eventprecipscalefactor},
    {":precipscalefactor", &E::precipscalefactor},
    {":eventsnowscalefactor", &E::eventsnowscalefactor},
    {":snowscalefactor", &E::snowscalefactor},
    {":eventtempscalefactor", &E::eventtempscalefactor},
    {":tempscalefactor", &E::tempscalefactor},
    {":disaggregate", &E::disaggregate},
    {":hoursraindata", &E::hoursraindata},
    {":hoursflowdata", &E::hoursflowdata},
};

// ":kenueflg" is among them; it also sets ensimflg (tested apart).
const std::pair<std::string_view, rt::Text<1> E::*> kFlags[] = {
    {":snwflg", &E::snwflg},       {":sedflg", &E::sedflg},         {":vapflg", &E::vapflg},
    {":smrflg", &E::smrflg},       {":resinflg", &E::resinflg},     {":tbcflg", &E::tbcflg},
    {":resumflg", &E::resumflg},   {":contflg", &E::contflg},       {":routeflg", &E::routeflg},
    {":crseflg", &E::crseflg},     {":ensimflg", &E::ensimflg},     {":kenueflg", &E::kenueflg},
    {":picflg", &E::picflg},       {":wetflg", &E::wetflg},         {":modelflg", &E::modelflg},
    {":shdflg", &E::shdflg},       {":trcflg", &E::trcflg},         {":frcflg", &E::frcflg},
    {":initflg", &E::initflg},     {":grdflg", &E::grdflg},         {":ntrlflg", &E::ntrlflg},
    {":nudgeflg", &E::nudgeflg},   {":resetflg", &E::resetflg},     {":hdrflg", &E::hdrflg},
    {":divertflg", &E::divertflg}, {":pafflg", &E::pafflg},         {":fliflg", &E::fliflg},
    {":lakeflg", &E::lakeflg},     {":iceflg", &E::iceflg},         {":icerivflg", &E::icerivflg},
    {":icelakeflg", &E::icelakeflg}, {":tb0flg", &E::tb0flg},       {":xmlflg", &E::xmlflg},
    {":nbsflg", &E::nbsflg},
};

// File keywords and the 1-based fileName slot each fills. The numbers have gaps, and dump prints
// every slot up to kEventFileSlots, so a write into the wrong slot shows as a changed line.
const std::pair<std::string_view, int> kFiles[] = {
    {":basinfilename", 1},           {":parfilename", 2},          {":pointdatalocations", 3},
    {":pointprecip", 5},             {":streamflowdatafile", 6},   {":reservoirreleasefile", 7},
    {":reservoirinflowfile", 8},     {":radarfile", 9},            {":griddedrainfile", 10},
    {":rawradarfile", 11},           {":clutterfile", 12},         {":snowcoverdepletioncurve", 13},
    {":pointtemps", 14},             {":griddedtemperaturefile", 15}, {":griddednetradiation", 19},
    {":pointnetradiation", 20},      {":griddedhumidity", 21},     {":griddedlongwave", 23},
    {":griddedshortwave", 24},       {":griddedatmpressure", 25},  {":pointhumidity", 26},
    {":pointlongwave", 28},          {":pointshortwave", 29},      {":pointatmpressure", 30},
    {":griddedrunoff", 31},          {":griddedrecharge", 32},     {":griddedleakage", 33},
    {":griddedsnowfile", 34},        {":snowcoursefile", 35},      {":griddedinitsnowweq", 36},
    {":griddedinitsoilmoisture", 37}, {":griddedinitlzs", 38},     {":pointsoilmoisture", 39},
    {":waterqualitydatafile", 40},   {":channelparfile", 41},      {":pointsnow", 44},
    {":pointdrain", 45},             {":pointdsnow", 46},          {":griddedsnow", 47},
    {":griddeddrain", 48},           {":griddeddsnow", 49},        {":initlakelevel", 50},
    {":griddedevaporation", 51},     {":diversionflowfile", 52},   {":observedlakelevel", 53},
    {":observedswe", 54},            {":flowinit", 55},            {":pointwindspd", 56},
    {":pointwinddir", 57},           {":griddedwindspd", 58},      {":griddedwinddir", 59},
    {":climatenormalsdiff", 60},     {":griddeddailydifference", 62}, {":pointhourlyprecip", 63},
    {":pointdailyprecip", 64},       {":griddedhourlyprecip", 65}, {":griddeddailyprecip", 68},
};

// Keywords the parser takes (result 1) but stores nowhere: their cases have an empty effect, so
// the dump must come back unchanged.
const std::string_view kDiscarded[] = {":griddedwind", ":pointwind"};

// Every field of the record, one per line.
std::string dump(const EventParam& e) {
    // Numbers print with the stream's default format; flags and file slots go between brackets so
    // the blanks that pad these fixed-width texts stay visible in a failing comparison.
    std::ostringstream s;
    for (const auto& [k, f] : kIntegers) s << k << "=" << e.*f << "\n";
    for (const auto& [k, f] : kReals) s << k << "=" << e.*f << "\n";
    for (const auto& [k, f] : kFlags) s << k << "=[" << (e.*f).view() << "]\n";
    for (int i = 1; i <= kEventFileSlots; ++i) s << "slot " << i << "=[" << e.fileName(i).view() << "]\n";
    return s.str();
}

// A record whose fields all differ from what the tests store.
EventParam marked_event() {
    // Every kind of field gets a marker (-7, -7.5, "-", "old<slot>") that is not what
    // INITEVENTPARAM or any keyword stores, so a field the parse left alone is told apart from one
    // it set.
    EventParam e;
    for (const auto& [k, f] : kIntegers) e.*f = -7;
    for (const auto& [k, f] : kReals) e.*f = -7.5f;
    for (const auto& [k, f] : kFlags) e.*f = "-";
    // A distinct marker per slot, e.g. slot 12 holds "old12", so a write into a neighbouring slot
    // is caught.
    for (int i = 1; i <= kEventFileSlots; ++i) e.fileName(i) = std::string("old").append(std::to_string(i));
    return e;
}

int parse(EventParam& e, std::string_view keyword, std::string_view value) {
    // keyLen is the keyword's length without trailing blanks; LaterLinesAndTheTwoProjectFlags
    // passes other lengths directly.
    return PARSEEVENTPARAM(e, keyword, static_cast<int>(rt::len_trim(keyword)), value);
}

struct KeywordCase {
    std::string keyword, value;
    std::function<void(EventParam&)> effect;  // what the line does to the record
};

// One line for every event keyword and its effect.
std::vector<KeywordCase> every_keyword() {
    std::vector<KeywordCase> cases;
    // Each test value ("17", "2.5", "yes", a file name) is later sent padded and followed by
    // further words, and the effect records only that first word.
    for (const auto& [k, f] : kIntegers) cases.push_back({std::string(k), "17", [f = f](E& e) { e.*f = 17; }});
    for (const auto& [k, f] : kReals) cases.push_back({std::string(k), "2.5", [f = f](E& e) { e.*f = 2.5f; }});
    for (const auto& [k, f] : kFlags) {
        const bool kenue = k == ":kenueflg";
        cases.push_back({std::string(k), "yes", [f = f, kenue](E& e) {
                             // A flag is a one-character text, so the word "yes" stores only "y".
                             e.*f = "y";
                             // :kenueflg also sets ensimflg to the same letter; the other flags
                             // touch only their own field.
                             if (kenue) e.ensimflg = "y";
                         }});
    }
    for (const auto& [k, slot] : kFiles) {
        // Slot 5, for instance, expects "file5.r2c"; the name has no folder part, so it is stored
        // whole.
        const std::string name = "file" + std::to_string(slot) + ".r2c";
        cases.push_back({std::string(k), name, [slot = slot, name](E& e) { e.fileName(slot) = name; }});
    }
    for (std::string_view k : kDiscarded) cases.push_back({std::string(k), "whatever", [](E&) {}});
    // 7 integers, 11 reals, 34 flags, 57 files and 2 discarded keywords make the 111 cases the
    // next test asserts.
    return cases;
}

}  // namespace

// Only year, month, day and hour (to 0), deltat_report (to 1) and spinupevents (to 0) are reset;
// every other field keeps its marker, which the whole-record comparison proves.
TEST(EventRecord, InitialiserSetsTheDateAndTheReportStepOnly) {
    EventParam e = marked_event();
    EventParam expected = e;
    expected.year = expected.month = expected.day = expected.hour = 0;
    expected.deltat_report = 1;
    expected.spinupevents = 0;
    INITEVENTPARAM(e);
    EXPECT_EQ(dump(e), dump(expected));

    // What no keyword has set yet is zero or blank.
    const EventParam fresh;
    EXPECT_EQ(fresh.noeventstofollow, 0);
    EXPECT_EQ(fresh.rainconvfactor, 0.0f);
    EXPECT_EQ(fresh.snwflg.view(), " ");
    // An unset file slot is 60 blanks, the slot's width; longer names are cut to 60 characters
    // (see ValueWords).
    EXPECT_EQ(fresh.fileName(68).view(), std::string(60, ' '));
}

TEST(EventKeywords, EveryKeywordStoresItsFirstWordInItsOwnField) {
    const std::vector<KeywordCase> cases = every_keyword();
    // Guards the tables: an entry added or lost changes this count.
    ASSERT_EQ(cases.size(), 111u);
    for (const auto& c : cases) {
        EventParam e = marked_event();
        EventParam expected = e;
        c.effect(expected);
        // Leading blanks before the word are skipped and the words after it ignored; a result of 1
        // means the keyword was taken.
        EXPECT_EQ(parse(e, c.keyword, "   " + c.value + "  further words"), 1) << c.keyword;
        EXPECT_EQ(dump(e), dump(expected)) << c.keyword;
    }
}

// For every keyword, the discarded ones included, an empty or all-blank value returns -1 and
// leaves the record exactly as it was.
TEST(EventKeywords, BlankValueIsRefusedAndChangesNothing) {
    for (const auto& c : every_keyword()) {
        for (std::string_view value : {"", " \t  "}) {
            EventParam e = marked_event();
            const std::string before = dump(e);
            EXPECT_EQ(parse(e, c.keyword, value), -1) << c.keyword;
            EXPECT_EQ(dump(e), before) << c.keyword;
        }
    }
}

// How the first word is cut: "2018 12 31" gives year 2018; a 70-character name keeps 60; a
// backslash path is kept whole, while a slash ends the word ("data/rain.tb0" stores "data");
// quotes do not join words ("my rain.tb0" stores "my"); a lone "," or "/" is taken but stores
// nothing. For :basinfilename and :parfilename a forward-slash path keeps only its last part
// ("bow.shd"), and a value with no name left ("/", "///", an empty quoted name) is refused with
// -1.
TEST(EventKeywords, ValueWords) {
    struct Case {
        std::string keyword, value;
        int result;
        std::function<void(EventParam&)> effect;
    } cases[] = {
        {":year", "2018 12 31", 1, [](E& e) { e.year = 2018; }},
        {":snwflg", "N", 1, [](E& e) { e.snwflg = "N"; }},
        {":pointprecip", std::string(70, 'p'), 1, [](E& e) { e.fileName(5) = std::string(60, 'p'); }},
        {":pointprecip", "..\\data\\rain.tb0", 1, [](E& e) { e.fileName(5) = "..\\data\\rain.tb0"; }},
        {":pointprecip", "data/rain.tb0", 1, [](E& e) { e.fileName(5) = "data"; }},
        {":pointprecip", "\"my rain.tb0\"", 1, [](E& e) { e.fileName(5) = "my"; }},
        {":pointprecip", ",", 1, [](E&) {}},
        {":pointprecip", "/", 1, [](E&) {}},
        {":rainconvfactor", ",", 1, [](E&) {}},
        {":basinfilename", "../basin/bow.shd", 1, [](E& e) { e.fileName(1) = "bow.shd"; }},
        {":basinfilename", "..\\basin\\bow.shd", 1, [](E& e) { e.fileName(1) = "..\\basin\\bow.shd"; }},
        {":parfilename", "basin/" + std::string(70, 'q'), 1, [](E& e) { e.fileName(2) = std::string(60, 'q'); }},
        {":parfilename", "bow.par", 1, [](E& e) { e.fileName(2) = "bow.par"; }},
        {":basinfilename", "/", -1, [](E&) {}},
        {":parfilename", "///", -1, [](E&) {}},
        {":basinfilename", "\"\"", -1, [](E&) {}},
        {":griddedwind", "1", 1, [](E&) {}},
    };
    for (const auto& c : cases) {
        EventParam e = marked_event();
        EventParam expected = e;
        c.effect(expected);
        EXPECT_EQ(parse(e, c.keyword, c.value), c.result) << c.keyword << " " << c.value;
        EXPECT_EQ(dump(e), dump(expected)) << c.keyword << " " << c.value;
    }
}

// Every :kenueflg line copies its letter into ensimflg, even after an explicit :ensimflg line: the
// "y" set by :ensimflg becomes "n" at the second :kenueflg. A repeated keyword simply overwrites,
// so :hour 6 then 18 leaves 18.
TEST(EventKeywords, LaterLinesAndTheTwoProjectFlags) {
    EventParam e;
    EXPECT_EQ(parse(e, ":kenueflg", "n"), 1);
    EXPECT_EQ(parse(e, ":ensimflg", "y"), 1);
    EXPECT_EQ(e.kenueflg.view(), "n");
    EXPECT_EQ(e.ensimflg.view(), "y");
    EXPECT_EQ(parse(e, ":kenueflg", "n"), 1);
    EXPECT_EQ(e.ensimflg.view(), "n");

    EXPECT_EQ(parse(e, ":hour", "6"), 1);
    EXPECT_EQ(parse(e, ":hour", "18"), 1);
    EXPECT_EQ(e.hour, 18);

    // The keyword's trailing blanks counted in keyLen, and keyLen beyond it.
    EXPECT_EQ(PARSEEVENTPARAM(e, ":year   ", 8, "1999"), 1);
    EXPECT_EQ(e.year, 1999);
    // Only the first keyLen characters are compared: with 5, ":yearX" matches as ":year".
    EXPECT_EQ(PARSEEVENTPARAM(e, ":yearX", 5, "2000"), 1);
    EXPECT_EQ(e.year, 2000);
    // A keyLen longer than the keyword still matches it as a whole.
    EXPECT_EQ(PARSEEVENTPARAM(e, ":year", 99, "2001"), 1);
    EXPECT_EQ(e.year, 2001);
}

namespace {

// The expected console text for an unknown keyword: a line with one blank, the keyword shown after
// one blank, then each fixed line after one blank, the last of them empty.
std::string notice(std::string_view key) {
    std::string s = std::string(" \n ").append(key).append("\n");
    for (std::string_view line :
         {"This key word is not recognized", "Please update this program", "to the latest version", "",
          "If this exec is an older version & you would", "like to use it on a newer event file that has",
          "keywords that have been added since this exec", "was built, please edit the event files to",
          "delete these unrecognized lines", "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!", ""})
        s.append(" ").append(line).append("\n");
    return s;
}

}  // namespace

// The keyword is shown cut to keyLen characters (":yea" with 3 shows ":ye", keyLen 0 shows
// nothing). Matching is case-sensitive, so ":YEAR" is unknown, and ":endheader" is no event
// keyword. The run ends with status 0, the notice on standard output, one line on standard error
// and the record unchanged.
TEST(EventKeywords, UnknownKeywordEndsTheRunWithANotice) {
    struct Case {
        std::string_view keyword;
        int keyLen;
        std::string_view shown;
    } cases[] = {
        {":YEAR", 5, ":YEAR"},
        {":newkeyword", 11, ":newkeyword"},
        {":yea", 3, ":ye"},
        {":year", 0, ""},
        {":endheader", 10, ":endheader"},
    };
    for (const auto& c : cases) {
        EventParam e = marked_event();
        const std::string before = dump(e);
        const auto r = run_captured([&] { PARSEEVENTPARAM(e, c.keyword, c.keyLen, "1"); });
        EXPECT_EQ(r.status, 0) << c.keyword;
        EXPECT_EQ(r.out, notice(c.shown)) << c.keyword;
        EXPECT_EQ(r.err, "Program aborted in EF_module @ 2763\n") << c.keyword;
        EXPECT_EQ(dump(e), before) << c.keyword;
    }
}

// A word that is no number, for an integer or a real field, ends the run with the syntax status;
// an empty quoted file name gives the end-of-file status instead.
TEST(EventKeywords, ValueOfTheWrongTypeEndsTheRun) {
    struct Case {
        std::string_view keyword, value;
        int status;
    } cases[] = {
        {":year", "twenty", rt::kErrSyntax},
        {":rainconvfactor", "x1", rt::kErrSyntax},
        {":pointprecip", "\"\"", rt::kErrEndOfFile},  // an empty quoted name holds no value
    };
    for (const auto& c : cases) {
        EventParam e;
        const auto r = run_captured([&] { parse(e, c.keyword, c.value); });
        EXPECT_EQ(r.status, c.status) << c.keyword << "\n" << r.err;
    }
}
