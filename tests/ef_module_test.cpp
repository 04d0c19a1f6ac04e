/*
 * Tests the header records of the gridded file kinds and their helpers: the initialisers,
 * PARSESHEDPARAM and the other keyword parsers, the file-kind, projection and boolean checks, and
 * the readers of a file's data section. describe renders a watershed header as text, so one
 * comparison shows whether a parse changed anything. Keyword tests start from fresh_shed_header,
 * and calls that may print or end the run go through captured, which keeps the parser's result
 * beside the run's status and console text. Data tests write a file into a TempDir, give that
 * folder's path to run_captured and open the file by its bare name on unit kUnit.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ef/ef_module.h"
#include "runtime/layout.h"
#include "runtime/stops.h"
#include "runtime/units.h"
#include "test_support.h"

using testing_support::run_captured;
using testing_support::TempDir;

namespace {

// Every field of a watershed header but the attribute values, one per line,
// so that "the record is unchanged" can be checked whole.
std::string describe(const ShedParam& h) {
    // Leaves out the attribute values (VAL) but lists the numbers and names of the first attCount
    // entries.
    std::ostringstream s;
    s << "attCount=" << h.attCount << " dataFormat=" << h.dataFormat << "\nfileType=" << h.fileType.view()
      << "\napplication=" << h.application.view() << "\nwrittenBy=" << h.writtenBy.view()
      << "\ncreationDate=" << h.creationDate.view() << "\ndataType=" << h.dataType.view()
      << "\nversion=" << h.version.view() << "\nname=" << h.name.view() << "\nprojection=" << h.projection.view()
      << "\nellipsoid=" << h.ellipsoid.view() << "\nzone=" << h.zone << "\nxCount=" << h.xCount
      << " yCount=" << h.yCount << " xDelta=" << h.xDelta << " yDelta=" << h.yDelta << " xOrigin=" << h.xOrigin
      << " yOrigin=" << h.yOrigin << " angle=" << h.angle << " unitConversion=" << h.unitConversion
      << " spareInt=" << h.R2CParam::spareInt << "\nsurveyDate=" << h.surveyDate.view()
      << "\nsurveyTime=" << h.surveyTime.view() << "\nnominalGridSize_AL=" << h.nominalGridSize_AL
      << " contourInterval=" << h.contourInterval << " elevConversion=" << h.elevConversion
      << " classCount=" << h.classCount << " numRiverClasses=" << h.numRiverClasses
      << " totalNumOfGrids=" << h.totalNumOfGrids << " numGridsInBasin=" << h.numGridsInBasin
      << " debugGridNo=" << h.debugGridNo << "\nsourceFileName=" << h.sourceFileName.view();
    // The bound by kMaxAttributes keeps an attCount above the list size from reading past its end.
    for (int i = 1; i <= h.attCount && i <= kMaxAttributes; ++i)
        s << "\nattribute " << i << ": " << h.ATTLIST(i).attributeNumber << " " << h.ATTLIST(i).attributeName.view();
    return s.str();
}

// Every keyword test starts from this initialised header.
std::unique_ptr<ShedParam> fresh_shed_header() {
    auto h = std::make_unique<ShedParam>();
    INITSHEDPARAM(*h);
    return h;
}

// One keyword line through PARSESHEDPARAM, the keyword passed with its
// trimmed length as the watershed reader passes it.
int parse_shed(ShedParam& h, std::string_view keyword, std::string_view value) {
    // The same trimmed length the event tests use; OnlyKeyLenCharactersAreCompared passes other
    // lengths directly.
    return PARSESHEDPARAM(h, keyword, static_cast<int>(rt::len_trim(keyword)), value);
}

struct Captured {
    int result = 0;
    testing_support::RunResult run;
};

// Runs a parser call as a whole program, with its console captured.
Captured captured(const std::function<int()>& call) {
    Captured c;
    // The call's return value is kept beside the exit status and the captured output.
    c.run = run_captured([&] { c.result = call(); });
    return c;
}

}  // namespace

// ---------------------------------------------------------------------------
// Records and initialisers

TEST(HeaderRecords, WatershedDefaults) {
    // INITSHEDPARAM zeroes counts, sets both conversions to 1, projection to "Cartesian" and the
    // texts to "Unknown"; it leaves sourceFileName and dataFormat alone, which the all-NUL name of
    // a fresh record shows.
    auto h = std::make_unique<ShedParam>();
    INITSHEDPARAM(*h);
    EXPECT_EQ(h->xCount, 0);
    EXPECT_EQ(h->yCount, 0);
    EXPECT_EQ(h->unitConversion, 1.0f);
    EXPECT_EQ(h->elevConversion, 1.0f);
    EXPECT_EQ(h->projection.trimmed(), "Cartesian");
    EXPECT_EQ(h->ellipsoid.trimmed(), "Unknown");
    for (std::string_view t : {h->fileType.view(), h->application.view(), h->writtenBy.view(),
                               h->creationDate.view(), h->dataType.view(), h->version.view(), h->name.view(),
                               h->surveyDate.view(), h->surveyTime.view()})
        EXPECT_EQ(rt::trim(t), "Unknown");
    EXPECT_EQ(h->attCount, 0);
    EXPECT_EQ(h->classCount, 0);
    EXPECT_EQ(h->debugGridNo, 0);
    // A fresh record's source file name is not touched by the initialiser.
    EXPECT_EQ(h->sourceFileName.view(), std::string(128, '\0'));
    EXPECT_EQ(h->dataFormat, 0);
}

// Re-initialising resets attCount and the grid fields, but entry 1 of the list keeps its name and
// its allocated values, and dataFormat and sourceFileName stay too.
TEST(HeaderRecords, ReinitialisingKeepsEntriesValuesAndUntouchedFields) {
    auto h = fresh_shed_header();
    h->attCount = 2;
    h->ATTLIST(1).attributeName = "rank";
    h->ATTLIST(1).VAL.create(4);
    h->dataFormat = 1;
    h->sourceFileName = "x.map";
    h->xCount = 9;
    INITSHEDPARAM(*h);
    EXPECT_EQ(h->attCount, 0);
    EXPECT_EQ(h->xCount, 0);
    EXPECT_EQ(h->ATTLIST(1).attributeName.trimmed(), "rank");
    EXPECT_TRUE(h->ATTLIST(1).VAL.exists());
    EXPECT_EQ(h->dataFormat, 1);
    EXPECT_EQ(h->sourceFileName.trimmed(), "x.map");
}

// RainParam has its own name that hides EnSimParam::name: INITRAINPARAM leaves the own name, sets
// the inherited one to "Unknown" and zeroes the spare numbers. INITATTRIBUTE resets an entry's
// texts and numbers but keeps its values, still two of them.
TEST(HeaderRecords, OtherGriddedKindsAndAttribute) {
    auto rain = std::make_unique<RainParam>();
    rain->name = "keep";
    rain->spareInt1 = rain->spareInt2 = 5;
    INITRAINPARAM(*rain);
    EXPECT_EQ(rain->name.trimmed(), "keep");
    EXPECT_EQ(rain->spareInt1, 0);
    EXPECT_EQ(rain->spareInt2, 0);
    EXPECT_EQ(rain->EnSimParam::name.trimmed(), "Unknown");
    EXPECT_EQ(rain->unitConversion, 1.0f);

    auto swe = std::make_unique<SWEParam>();
    swe->initHeatDeficit = 3.0f;
    INITSWEPARAM(*swe);
    EXPECT_EQ(swe->initHeatDeficit, 0.0f);
    EXPECT_EQ(swe->projection.trimmed(), "Cartesian");

    auto temp = std::make_unique<TempParam>();
    auto gsm = std::make_unique<GSMParam>();
    INITTEMPPARAM(*temp);
    INITGSMPARAM(*gsm);
    EXPECT_EQ(temp->unitConversion, 1.0f);
    EXPECT_EQ(gsm->fileType.trimmed(), "Unknown");

    Attribute a;
    a.attributeNumber = a.spareInt = 3;
    a.VAL.create(2);
    INITATTRIBUTE(a);
    EXPECT_EQ(a.attributeName.trimmed(), "Unknown");
    EXPECT_EQ(a.units.trimmed(), "Unknown");
    EXPECT_EQ(a.attributeNumber, 0);
    EXPECT_EQ(a.spareInt, 0);
    EXPECT_EQ(a.VAL.extent(), 2);
}

// ---------------------------------------------------------------------------
// Keyword parsers

namespace {

struct KeywordCase {
    std::string_view keyword, value;
    std::function<bool(const ShedParam&)> stored;
};

// Every keyword a watershed header takes, with a value and the field it sets.
const std::vector<KeywordCase>& watershed_keywords() {
    // One case per watershed keyword, built once and shared by the tests below. The values try
    // number forms: an exponent ("1.5e3"), a bare fraction (".5"), a "d" exponent ("45.5d0"), a
    // negative count. ":surveydate" keeps only "2001" because a slash ends the word, and
    // ":filetype" must also set dataFormat to 0 for ascii.
    static const std::vector<KeywordCase> cases = {
        {":sourcefilename", "basin.map", [](auto& h) { return h.sourceFileName == "basin.map"; }},
        {":nominalgridsize_al", "1000.0", [](auto& h) { return h.nominalGridSize_AL == 1000.0f; }},
        {":contourinterval", "2.5", [](auto& h) { return h.contourInterval == 2.5f; }},
        {":classcount", "8", [](auto& h) { return h.classCount == 8; }},
        {":elevconversion", "0.3048", [](auto& h) { return h.elevConversion == 0.3048f; }},
        {":numriverclasses", "3", [](auto& h) { return h.numRiverClasses == 3; }},
        {":totalnumofgrids", "120", [](auto& h) { return h.totalNumOfGrids == 120; }},
        {":numgridsinbasin", "110", [](auto& h) { return h.numGridsInBasin == 110; }},
        {":debuggridno", "17", [](auto& h) { return h.debugGridNo == 17; }},
        {":xcount", "12", [](auto& h) { return h.xCount == 12; }},
        {":ycount", "-4", [](auto& h) { return h.yCount == -4; }},
        {":xdelta", "1.5e3", [](auto& h) { return h.xDelta == 1500.0f; }},
        {":ydelta", "250", [](auto& h) { return h.yDelta == 250.0f; }},
        {":xorigin", "-75.25", [](auto& h) { return h.xOrigin == -75.25f; }},
        {":yorigin", "45.5d0", [](auto& h) { return h.yOrigin == 45.5f; }},
        {":angle", ".5", [](auto& h) { return h.angle == 0.5f; }},
        {":unitconversion", "2", [](auto& h) { return h.unitConversion == 2.0f; }},
        {":surveydate", "2001/01/02", [](auto& h) { return h.surveyDate == "2001"; }},
        {":surveytime", "12:00", [](auto& h) { return h.surveyTime == "12:00"; }},
        {":filetype", "r2c ascii", [](auto& h) { return h.fileType == "r2c" && h.dataFormat == 0; }},
        {":application", "EnSimHydrologic", [](auto& h) { return h.application == "EnSimHydrologic"; }},
        {":writtenby", "tester", [](auto& h) { return h.writtenBy == "tester"; }},
        {":creationdate", "2024-01-01", [](auto& h) { return h.creationDate == "2024-01-01"; }},
        {":datatype", "2D", [](auto& h) { return h.dataType == "2D"; }},
        {":version", "2.1.23", [](auto& h) { return h.version == "2.1.23"; }},
        {":name", "Basin", [](auto& h) { return h.name == "Basin"; }},
        {":attributename", "1 Rank",
         [](auto& h) { return h.attCount == 1 && h.ATTLIST(1).attributeNumber == 1 && h.ATTLIST(1).attributeName == "Rank"; }},
        {":projection", "UTM", [](auto& h) { return h.projection == "UTM"; }},
        {":ellipsoid", "GRS80", [](auto& h) { return h.ellipsoid == "GRS80"; }},
        {":zone", "17", [](auto& h) { return h.zone == 17; }},
    };
    return cases;
}

}  // namespace

TEST(ShedKeywords, EveryKeywordStoresItsFirstWord) {
    // Guards the table: a keyword added or lost changes this count.
    ASSERT_EQ(watershed_keywords().size(), 30u);
    for (const auto& c : watershed_keywords()) {
        auto h = fresh_shed_header();
        const std::string before = describe(*h);
        // A second word, when there is one, is ignored.
        const std::string value = std::string(c.value) + "  999 extra";
        EXPECT_EQ(parse_shed(*h, c.keyword, value), 1) << c.keyword;
        EXPECT_TRUE(c.stored(*h)) << c.keyword << "\n" << describe(*h);
        // Each test value differs from the initialised default, so the check fails if the parse
        // stored nothing.
        EXPECT_NE(describe(*h), before) << c.keyword;
    }
}

// A blank value returns -1 silently for every keyword; dataFormat is set to 7 first so a refused
// :filetype line is seen not to touch it.
TEST(ShedKeywords, EmptyValueIsRefusedAndChangesNothing) {
    for (const auto& c : watershed_keywords()) {
        for (std::string_view value : {"", "   ", "\t \t"}) {
            auto h = fresh_shed_header();
            h->dataFormat = 7;
            const std::string before = describe(*h);
            const Captured r = captured([&] { return parse_shed(*h, c.keyword, value); });
            EXPECT_EQ(r.result, -1) << c.keyword;
            EXPECT_EQ(r.run.out, "") << c.keyword;
            EXPECT_EQ(describe(*h), before) << c.keyword;
        }
    }
}

TEST(ShedKeywords, OtherKeywordsAreNotTheHeaders) {
    // Anything that is not a watershed keyword returns 0 and changes nothing: another case
    // (":XCount"), a longer or shorter name, no colon, the empty string, and keywords of other
    // header kinds.
    for (std::string_view keyword : {":endheader", ":XCount", ":xcounts", "xcount", ":x", ":", "", ":frametime",
                                     ":attributeunits", ":initheatdeficit"}) {
        auto h = fresh_shed_header();
        const std::string before = describe(*h);
        EXPECT_EQ(parse_shed(*h, keyword, "12"), 0) << keyword;
        EXPECT_EQ(describe(*h), before) << keyword;
    }
}

// Only keyLen characters are compared: 7 of ":xcountZ" match ":xcount", while 0 or 4 characters
// match nothing.
TEST(ShedKeywords, OnlyKeyLenCharactersAreCompared) {
    auto h = fresh_shed_header();
    EXPECT_EQ(PARSESHEDPARAM(*h, ":xcountZ", 7, "5"), 1);
    EXPECT_EQ(h->xCount, 5);
    EXPECT_EQ(PARSESHEDPARAM(*h, ":xcount", 0, "6"), 0);
    EXPECT_EQ(PARSESHEDPARAM(*h, ":xcount", 4, "6"), 0);
    EXPECT_EQ(PARSESHEDPARAM(*h, ":xcount", 99, "6"), 1);  // beyond the keyword: the whole keyword
    EXPECT_EQ(h->xCount, 6);
}

// Text fields keep the first word cut to their width: a blank or comma ends the word, quotes do
// not join words, projection keeps 12 characters and version 16. For a number, "4,5" stores 4.
TEST(ShedKeywords, ValueWordsAreReadByTheirFieldsRules) {
    struct Case {
        std::string_view keyword, value, expected;  // expected: the text field's content
    } texts[] = {
        {":name", "My Basin", "My"},
        {":name", "a,b", "a"},
        {":sourcefilename", "\"my file.map\" x", "my"},
        {":projection", "Transverse_Me", "Transverse_M"},  // cut to 12
        {":version", "1234567890123456789", "1234567890123456"},
    };
    for (const auto& c : texts) {
        auto h = fresh_shed_header();
        EXPECT_EQ(parse_shed(*h, c.keyword, c.value), 1) << c.keyword;
        std::string_view got = c.keyword == ":name"             ? h->name.trimmed()
                               : c.keyword == ":sourcefilename" ? h->sourceFileName.trimmed()
                               : c.keyword == ":projection"     ? h->projection.trimmed()
                                                                : h->version.trimmed();
        EXPECT_EQ(got, c.expected) << c.keyword << " " << c.value;
    }
    // A later line overwrites an earlier one.
    auto h = fresh_shed_header();
    EXPECT_EQ(parse_shed(*h, ":xcount", "3"), 1);
    EXPECT_EQ(parse_shed(*h, ":xcount", "4,5"), 1);
    EXPECT_EQ(h->xCount, 4);
}

// A word that does not read as the field's type ends the run with the syntax status, for integers
// and reals alike.
TEST(ShedKeywords, ValueOfTheWrongTypeEndsTheRun) {
    struct Case {
        std::string_view keyword, value;
    } cases[] = {{":xcount", "abc"}, {":classcount", "1.5"}, {":xdelta", "one"}, {":zone", "seventeen"}};
    for (const auto& c : cases) {
        auto h = fresh_shed_header();
        const Captured r = captured([&] { return parse_shed(*h, c.keyword, c.value); });
        EXPECT_EQ(r.run.status, rt::kErrSyntax) << c.keyword;
        EXPECT_NE(r.run.err.find("59"), std::string::npos) << r.run.err;
    }
}

// The first word must equal the expected kind exactly, case included, and is stored cut to 8
// characters ("r2cfile_"). A mismatch prints the expected and found words and returns -1. The
// second word chooses dataFormat: "ascii" in any case gives 0, "binary" 1; another word prints
// "Stopped: invalid file format", and a missing one returns -1 silently. dataFormat changes only
// when the line is taken.
TEST(FileTypeKeyword, KindAndFormat) {
    // The found word is padded with blanks to 128 characters: 3 letters plus 125 blanks here, 12
    // plus 116 for "r2cfile_long".
    const std::string found_r2c = "Expected: r2c Found: R2C" + std::string(125, ' ');
    struct Case {
        std::string_view value;
        int result;
        std::string_view fileType;
        int dataFormat;
        std::string out;
    } cases[] = {
        {"r2c ascii", 1, "r2c", 0, ""},
        {"r2c   ASCII", 1, "r2c", 0, ""},
        {"r2c binary extra", 1, "r2c", 1, ""},
        {"R2C ascii", -1, "R2C", 7, "ERROR in file: \n" + found_r2c + "\n"},
        {"r2cfile_long ascii", -1, "r2cfile_", 7,
         "ERROR in file: \nExpected: r2c Found: r2cfile_long" + std::string(116, ' ') + "\n"},
        {"r2c text", -1, "r2c", 7, " Stopped: invalid file format\n"},
        {"r2c", -1, "r2c", 7, ""},
        {"  ", -1, "Unknown", 7, ""},
    };
    for (const auto& c : cases) {
        auto h = fresh_shed_header();
        h->dataFormat = 7;
        const Captured r = captured([&] { return parse_shed(*h, ":filetype", c.value); });
        EXPECT_EQ(r.result, c.result) << c.value;
        EXPECT_EQ(h->fileType.trimmed(), c.fileType) << c.value;
        EXPECT_EQ(h->dataFormat, c.dataFormat) << c.value;
        EXPECT_EQ(r.run.out, c.out) << c.value;
    }
}

TEST(FileTypeKeyword, TableFilesExpectTb0) {
    auto h = fresh_shed_header();
    // The file kind passed to parse_ensim_part sets the expected word: "tb0" for FileKind::TB0,
    // shown as "TB0" in the message.
    const Captured r = captured([&] { return ef::parse_ensim_part(*h, ":filetype", 9, "r2c ascii", ef::FileKind::TB0); });
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.run.out, "ERROR in file: \nExpected: TB0 Found: r2c" + std::string(125, ' ') + "\n");
    const Captured ok = captured([&] { return ef::parse_ensim_part(*h, ":filetype", 9, "tb0 ascii", ef::FileKind::TB0); });
    EXPECT_EQ(ok.result, 1);
    EXPECT_EQ(h->fileType.trimmed(), "tb0");
}

// Each line appends the next entry and raises attCount; the number is kept as read (17 for the
// third entry) and the name is the first word, cut to 64 characters.
TEST(AttributeNameKeyword, EntriesInFileOrder) {
    auto h = fresh_shed_header();
    EXPECT_EQ(parse_shed(*h, ":attributename", "1 rank"), 1);
    EXPECT_EQ(parse_shed(*h, ":attributename", "2  \"Next cell\" x"), 1);
    EXPECT_EQ(parse_shed(*h, ":attributename", "17 " + std::string(70, 'n')), 1);
    EXPECT_EQ(h->attCount, 3);
    EXPECT_EQ(h->ATTLIST(1).attributeNumber, 1);
    EXPECT_EQ(h->ATTLIST(1).attributeName.trimmed(), "rank");
    EXPECT_EQ(h->ATTLIST(2).attributeName.trimmed(), "Next");
    EXPECT_EQ(h->ATTLIST(3).attributeNumber, 17);
    EXPECT_EQ(h->ATTLIST(3).attributeName.view(), std::string(64, 'n'));
}

TEST(AttributeNameKeyword, RefusedLines) {
    // First word no number: a console line, nothing stored.
    auto h = fresh_shed_header();
    Captured r = captured([&] { return parse_shed(*h, ":attributename", "x rank"); });
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.run.out, "Read 'x' but expected a number\n");
    EXPECT_EQ(h->attCount, 0);

    // No name: refused with the entry already taken.
    h->ATTLIST(1).attributeName = "earlier";
    r = captured([&] { return parse_shed(*h, ":attributename", "4"); });
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.run.out, "");
    // The refused line still takes an entry: attCount becomes 1 with number 4, and the name
    // already there stays.
    EXPECT_EQ(h->attCount, 1);
    EXPECT_EQ(h->ATTLIST(1).attributeNumber, 4);
    EXPECT_EQ(h->ATTLIST(1).attributeName.trimmed(), "earlier");

    // A number-like word that is no integer ends the run.
    r = captured([&] { return parse_shed(*h, ":attributename", "1-2 rank"); });
    EXPECT_EQ(r.run.status, rt::kErrSyntax);
}

// The list holds kMaxAttributes entries; one more line returns -1 while the run goes on (status 0)
// and nothing changes.
TEST(AttributeNameKeyword, ListHoldsAThousandEntries) {
    auto h = fresh_shed_header();
    for (int i = 1; i <= kMaxAttributes; ++i) ASSERT_EQ(parse_shed(*h, ":attributename", std::to_string(i) + " a"), 1);
    const std::string before = describe(*h);
    const Captured r = captured([&] { return parse_shed(*h, ":attributename", "1001 one_too_many"); });
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.run.status, 0);
    EXPECT_EQ(h->attCount, kMaxAttributes);
    EXPECT_EQ(describe(*h), before);
}

// A rain header's :name sets its own name, not the inherited one; :attributeunits is a rain
// keyword, refused when blank, and :classcount is not, so it returns 0. The snow header adds
// :initheatdeficit to the grid keywords.
TEST(GriddedKinds, RainTempGsmAndSnowHeaders) {
    auto rain = std::make_unique<RainParam>();
    INITRAINPARAM(*rain);
    EXPECT_EQ(PARSERAINPARAM(*rain, ":name", 5, "Storm  x"), 1);
    EXPECT_EQ(rain->name.trimmed(), "Storm");
    EXPECT_EQ(rain->EnSimParam::name.trimmed(), "Unknown");
    EXPECT_EQ(PARSERAINPARAM(*rain, ":attributeunits", 15, "mm"), 1);
    EXPECT_EQ(rain->attributeUnits.trimmed(), "mm");
    EXPECT_EQ(PARSERAINPARAM(*rain, ":attributeunits", 15, " "), -1);
    EXPECT_EQ(PARSERAINPARAM(*rain, ":xcount", 7, "4"), 1);
    EXPECT_EQ(rain->xCount, 4);
    EXPECT_EQ(PARSERAINPARAM(*rain, ":classcount", 11, "4"), 0);

    auto swe = std::make_unique<SWEParam>();
    INITSWEPARAM(*swe);
    EXPECT_EQ(PARSESWEPARAM(*swe, ":initheatdeficit", 16, "12.5"), 1);
    EXPECT_EQ(swe->initHeatDeficit, 12.5f);
    EXPECT_EQ(PARSESWEPARAM(*swe, ":xcount", 7, "3"), 1);
    EXPECT_EQ(swe->xCount, 3);

    // The temperature and soil-water headers only forward: the same results
    // and fields as the gridded parser on its own.
    struct Line {
        std::string_view keyword, value;
    } lines[] = {{":xcount", "8"},     {":projection", "LatLong"}, {":name", "t"}, {":classcount", "3"},
                 {":ydelta", " "},     {":attributename", "2 temp"}, {":endheader", ""}};
    auto grid = std::make_unique<R2CParam>();
    auto temp = std::make_unique<TempParam>();
    auto gsm = std::make_unique<GSMParam>();
    INITR2CPARAM(*grid);
    INITTEMPPARAM(*temp);
    INITGSMPARAM(*gsm);
    // Each line goes through the plain grid parser and both forwarding parsers, whose results must
    // match: 0 for :classcount and :endheader, -1 for the blank :ydelta.
    for (const auto& l : lines) {
        const int k = static_cast<int>(l.keyword.size());
        const int expected = PARSER2CPARAM(*grid, l.keyword, k, l.value);
        EXPECT_EQ(PARSETEMPPARAM(*temp, l.keyword, k, l.value), expected) << l.keyword;
        EXPECT_EQ(PARSEGSMPARAM(*gsm, l.keyword, k, l.value), expected) << l.keyword;
    }
    for (const R2CParam* r : {static_cast<const R2CParam*>(temp.get()), static_cast<const R2CParam*>(gsm.get())}) {
        EXPECT_EQ(r->xCount, 8);
        EXPECT_EQ(r->projection.trimmed(), "LatLong");
        EXPECT_EQ(r->name.trimmed(), "t");
        EXPECT_EQ(r->attCount, 1);
        EXPECT_EQ(r->ATTLIST(1).attributeName.trimmed(), "temp");
    }
}

// Case is ignored and only the first 12 characters count; a leading blank, a blank inside or a
// shorter or longer word fails.
TEST(LatLong, ProjectionTest) {
    for (std::string_view yes : {"latlong", "LATLONG", "LatLong     ", "latlong     x"})  // only 12 characters count
        EXPECT_TRUE(ISLATLONG(yes)) << yes;
    for (std::string_view no : {" latlong", "lat long", "latlongs", "latlon", "", "Cartesian", "UTM"})
        EXPECT_FALSE(ISLATLONG(no)) << no;
}

TEST(FileKindTests, NameEndingsAndBooleans) {
    struct Case {
        std::string_view path;
        bool r2c, tb0;
    } cases[] = {
        {"..\\basin\\grid_SHD.R2C", true, false},
        {"..\\basin\\grid.r2c      ", true, false},
        {"..\\basin\\grid.tb0", false, true},
        {"gridr2c", true, false},
        {"x.r2c.txt", false, false},
        {"r2c", true, false},
        {"2c", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        // A name counts as r2c or tb0 when, trailing blanks aside, it ends in those letters in
        // either case, with no dot needed: "gridr2c" and "r2c" pass, "x.r2c.txt" does not.
        EXPECT_EQ(ISFILETYPER2C(c.path), c.r2c) << c.path;
        EXPECT_EQ(ISFILETYPETB0(c.path), c.tb0) << c.path;
    }
    // Leading blanks count towards the limit: 250 blanks plus "a.r2c" is 255 characters, still
    // whole.
    EXPECT_TRUE(ISFILETYPER2C(std::string(250, ' ') + "a.r2c"));
    EXPECT_FALSE(ISFILETYPER2C(std::string(260, 'x') + ".r2c"));  // beyond 256 characters: cut

    // True only for text starting with y or t in either case; a leading blank, a digit or any
    // other letter gives false.
    for (std::string_view yes : {"Yes", "true", "T", "y"}) EXPECT_TRUE(GETBOOLEAN(yes)) << yes;
    for (std::string_view no : {"no", " yes", "1", "", "false"}) EXPECT_FALSE(GETBOOLEAN(no)) << no;
}

// ---------------------------------------------------------------------------
// Data-section helpers on files

namespace {

// The unit every data test opens its file on; the table-exists message names it.
constexpr int kUnit = 31;

// A header with the given attribute names, then the data block as written.
std::string r2c_file(std::initializer_list<std::string_view> names, std::string_view data) {
    // Lines end in CR LF, and the attribute lines are numbered from 1 in the order given.
    std::string s = "#########\r\n:FileType r2c  ASCII  EnSim 1.0\r\n";
    int i = 0;
    for (auto n : names) s += ":AttributeName " + std::to_string(++i) + " " + std::string(n) + "\r\n";
    s += ":EndHeader\r\n";
    s += data;
    return s;
}

struct Loaded {
    testing_support::RunResult run;
    std::vector<std::vector<float>> values;  // one per attribute
};

// Writes the file, passes its header and loads its data block.
Loaded load(std::string_view file, int attributes, int columns, int rows, bool second_load = false) {
    TempDir dir;
    dir.write("grid.r2c", file);
    auto h = fresh_shed_header();
    h->attCount = attributes;
    Loaded l;
    l.run = run_captured(
        [&] {
            rt::open_file(kUnit, "grid.r2c", rt::OpenStatus::Old, rt::kSmallFileLimit);
            GOTOSTARTOFDATA(kUnit);
            LOADATTRIBUTEDATA(*h, columns, rows, kUnit);
            if (second_load) {
                // Rewinding makes the second load start again at the file's first line, the header
                // included.
                rt::rewind_unit(kUnit);
                LOADATTRIBUTEDATA(*h, columns, rows, kUnit);
            }
        },
        {}, dir.path());
    for (int i = 1; i <= attributes; ++i) {
        const auto& v = h->ATTLIST(i).VAL;
        l.values.emplace_back(v.all().begin(), v.all().end());
    }
    return l;
}

using Values = std::vector<std::vector<float>>;

}  // namespace

// Each attribute takes columns×rows values, row by row. A row continues on later lines until it is
// full, and the rest of its last line is dropped: with 4 columns, "1 2 3" and "4" make row 1,
// "5,6,7,8" row 2, and "9 10" is lost. A bad word ends its row with zeros, missing rows stay zero,
// "2*1.5" repeats a value, and zero or negative extents load nothing.
TEST(LoadAttributeData, RowsOfEveryAttribute) {
    struct Case {
        const char* what;
        std::string data;
        int attributes, columns, rows;
        Values values;
        std::string first12;
    } cases[] = {
        {"one line per row", "0 0\r\n1 1\r\n2 2\r\n3 3\r\n", 2, 2, 2, {{0, 0, 1, 1}, {2, 2, 3, 3}}, "0 0         "},
        {"comment before every attribute", "# rank\r\n1 2\r\n3 4\r\n\r\n# elev\r\n5.5 6\r\n7 -8e1\r\n", 2, 2, 2,
         {{1, 2, 3, 4}, {5.5f, 6, 7, -80}}, "# rank      "},
        {"row over two lines", "1 2 3\r\n4\r\n5,6,7,8 9 10\r\n", 1, 4, 2, {{1, 2, 3, 4, 5, 6, 7, 8}}, "1 2 3       "},
        {"bad value ends its row", "1 x 3\r\n4 5 6\r\n", 1, 3, 2, {{1, 0, 0, 4, 5, 6}}, "1 x 3       "},
        {"short block leaves zeros", "1 2\r\n", 2, 2, 2, {{1, 2, 0, 0}, {0, 0, 0, 0}}, "1 2         "},
        {"repeat counts", "2*1.5 3\r\n", 1, 3, 1, {{1.5f, 1.5f, 3}}, "2*1.5 3     "},
        {"no rows", "1 2\r\n", 1, 2, 0, {{}}, "1 2         "},
        {"negative extents", "1 2\r\n", 1, -2, -3, {{}}, "1 2         "},
    };
    for (const auto& c : cases) {
        const Loaded l = load(r2c_file({"a", "b"}, c.data), c.attributes, c.columns, c.rows);
        EXPECT_EQ(l.run.status, 0) << c.what << l.run.err;
        EXPECT_EQ(l.values, c.values) << c.what;
        // The console shows 12 blanks and "1", then the first 12 characters of the first data
        // line, padded with blanks.
        EXPECT_EQ(l.run.out, "            1" + c.first12 + "\n") << c.what;
    }
}

TEST(LoadAttributeData, EndOfFileWhereALineMustBeRead) {
    // No data line at all.
    Loaded l = load(r2c_file({"a"}, ""), 1, 2, 2);
    // Nothing is printed, so the run ends before the line the successful cases show.
    EXPECT_EQ(l.run.status, rt::kErrEndOfFile);
    EXPECT_EQ(l.run.out, "");
    // The comment line of the second attribute is missing.
    l = load(r2c_file({"a", "b"}, "# a\r\n1 2\r\n"), 2, 2, 1);
    EXPECT_EQ(l.run.status, rt::kErrEndOfFile);
}

TEST(LoadAttributeData, ValuesAlreadyLoadedEndTheRun) {
    const Loaded l = load(r2c_file({"a"}, "1 2\r\n"), 1, 2, 1, /*second_load=*/true);
    // Loading into an attribute whose values already exist ends the run with the table-exists
    // status, the message naming unit and file.
    EXPECT_EQ(l.run.status, rt::kErrTableExists);
    EXPECT_EQ(l.run.err, "Run-time error 65: table already exists (unit 31, file \"grid.r2c\")\n");
    // The second call, from the rewound file, shows its first line; the
    // values of the first call stay.
    EXPECT_EQ(l.run.out, "            11 2         \n            1#########   \n");
    EXPECT_EQ(l.values, (Values{{1, 2}}));
}

namespace {

// The line that follows GOTOSTARTOFDATA, or "<end>" at the end of the file,
// and how many data lines COUNTDATALINESAFTERHEADER finds in the same file.
struct AfterHeader {
    std::string next;
    int count = -1;
    int status = -1;
};

// Reads the line after the header into a 40-character text, then rewinds and counts; the count
// must leave the unit at its end of file.
AfterHeader after_header(std::string_view file) {
    TempDir dir;
    dir.write("f.r2c", file);
    AfterHeader a;
    a.status = run_captured(
                   [&] {
                       rt::open_file(kUnit, "f.r2c", rt::OpenStatus::Old, rt::kSmallFileLimit);
                       GOTOSTARTOFDATA(kUnit);
                       rt::Text<40> line;
                       a.next = rt::read_line_status(rt::unit(kUnit), line) == 0 ? std::string(line.trimmed())
                                                                                  : "<end>";
                       rt::rewind_unit(kUnit);
                       a.count = COUNTDATALINESAFTERHEADER(kUnit);
                       EXPECT_TRUE(rt::at_end_of_file(kUnit));
                   },
                   {}, dir.path())
                   .status;
    return a;
}

}  // namespace

// The header ends at the line that is ":EndHeader" in any case, blanks around it allowed; with no
// such line the first line is consumed all the same. The count then takes every later line but
// blank and "#" lines, keyword lines included: the first case counts "1 2", "3 4" and "5 6". A
// file ending inside the header gives no next line and a count of 0 without ending the run.
TEST(HeaderEnd, GoToStartOfDataAndCountDataLines) {
    struct Case {
        const char* what;
        std::string file;
        std::string next;
        int count;
    } cases[] = {
        {"after :EndHeader", "# c\r\n\t:Name x\r\n\r\n  :EndHeader  \r\n1 2\r\n\r\n# note\r\n3 4\r\n5 6\r\n", "1 2", 3},
        {"no header: the first data line is consumed", "1 2\r\n3 4\r\n", "3 4", 1},
        {"keyword lines after the header count", ":endheader\r\n:x 1\r\n2\r\n", ":x 1", 2},
        {"end of file inside the header", "# c\r\n:xcount 3\r\n", "<end>", 0},
        {"empty file", "", "<end>", 0},
        {"only a header end", ":endheader", "<end>", 0},
    };
    for (const auto& c : cases) {
        const AfterHeader a = after_header(c.file);
        EXPECT_EQ(a.status, 0) << c.what;
        EXPECT_EQ(a.next, c.next) << c.what;
        EXPECT_EQ(a.count, c.count) << c.what;
    }
}
