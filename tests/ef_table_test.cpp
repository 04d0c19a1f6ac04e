/*
 * Tests the keyword parsers for table file headers and for column metadata, across the streamflow,
 * reservoir, inflow, diversion, level, course, rag and temperature kinds. Each parser takes a
 * record, a keyword, the number of keyword characters that count, and the value text. It returns 1
 * when it stored something, 0 when the keyword is not one of its own, and -1 when the value is
 * refused. The describe helpers render every header field, or every column list, as a string, so
 * that "nothing changed" and "same result as the plain table parser" can be checked by comparing
 * strings. fresh builds each record with its initialiser, and run_captured wraps calls that print
 * output or end the run with a status.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ef/ef_table.h"
#include "runtime/units.h"
#include "test_support.h"

using testing_support::run_captured;

namespace {

// Every field of a streamflow table header, so that "unchanged" can be
// checked whole.
std::string describe(const TB0Param& h) {
    // The common EnSimParam::name and the table's own name are listed separately, because the
    // tests show they are distinct fields.
    std::ostringstream s;
    s << "attCount=" << h.attCount << " dataFormat=" << h.dataFormat << "\nfileType=" << h.fileType.view()
      << "\napplication=" << h.application.view() << "\nwrittenBy=" << h.writtenBy.view()
      << "\ncreationDate=" << h.creationDate.view() << "\ndataType=" << h.dataType.view()
      << "\nversion=" << h.version.view() << "\ncommon name=" << h.EnSimParam::name.view()
      << "\nprojection=" << h.projection.view() << "\nellipsoid=" << h.ellipsoid.view() << "\nzone=" << h.zone
      << "\nunitConversion=" << h.unitConversion << " deltaT=" << h.deltaT << "\nname=" << h.name.view();
    // Attributes are listed from 1 to attCount, capped at kMaxAttributes so that a large attCount
    // never indexes beyond the list.
    for (int i = 1; i <= h.attCount && i <= kMaxAttributes; ++i)
        s << "\nattribute " << i << ": " << h.ATTLIST(i).attributeNumber << " " << h.ATTLIST(i).attributeName.view();
    return s.str();
}

std::string describe(const FlowParam& h) {
    // A streamflow header is a plain table header plus routingDeltaT and fillFlag, so its
    // description appends only those two fields.
    return describe(static_cast<const TB0Param&>(h)) + "\nroutingDeltaT=" + std::to_string(h.routingDeltaT) +
           " fillFlag=" + h.fillFlag.str();
}

template <class Rec>
std::unique_ptr<Rec> fresh(void (*init)(Rec&)) {
    // Allocates a record and runs the given initialiser on it, so every case starts from the
    // initialised state.
    auto h = std::make_unique<Rec>();
    init(*h);
    return h;
}

int parse_flow(FlowParam& h, std::string_view keyword, std::string_view value) {
    // The key length passed is the trimmed length of the keyword, and the parsers compare only
    // that many characters.
    return PARSEFLOWPARAM(h, keyword, static_cast<int>(rt::len_trim(keyword)), value);
}

}  // namespace

// ---------------------------------------------------------------------------
// Table headers

TEST(TableHeaders, Initialisers) {
    auto h = std::make_unique<FlowParam>();
    h->name = "kept";
    h->routingDeltaT = 5;
    h->unitConversion = 3.0f;
    // Fields are set before initialising to show which ones the initialiser resets. The table name
    // is kept, while unitConversion and routingDeltaT go back to 0.
    INITFLOWPARAM(*h);
    EXPECT_EQ(h->unitConversion, 0.0f);
    EXPECT_EQ(h->deltaT, 0);
    EXPECT_EQ(h->routingDeltaT, 0);
    // fillFlag holds two characters and starts as "n" followed by a blank.
    EXPECT_EQ(h->fillFlag.view(), "n ");
    EXPECT_EQ(h->name.trimmed(), "kept");
    EXPECT_EQ(h->fileType.trimmed(), "Unknown");
    EXPECT_EQ(h->EnSimParam::name.trimmed(), "Unknown");
    EXPECT_EQ(h->projection.trimmed(), "Cartesian");
    EXPECT_EQ(h->attCount, 0);
    // A fresh table name is blank.
    EXPECT_EQ(std::make_unique<TB0Param>()->name.view(), std::string(30, ' '));

    // The other kinds are table headers and nothing more.
    auto check = [](auto init, auto& rec) {
        rec.unitConversion = 2.0f;
        rec.deltaT = 4;
        rec.fileType = "x";
        init(rec);
        EXPECT_EQ(rec.unitConversion, 0.0f);
        EXPECT_EQ(rec.deltaT, 0);
        EXPECT_EQ(rec.fileType.trimmed(), "Unknown");
    };
    check(INITTB0PARAM, *std::make_unique<TB0Param>());
    check(INITTEMP2PARAM, *std::make_unique<Temp2Param>());
    check(INITCOURSEPARAM, *std::make_unique<CourseParam>());
    check(INITRAGPARAM, *std::make_unique<RagParam>());
    check(INITRESVPARAM, *std::make_unique<ResvParam>());
    check(INITLVLPARAM, *std::make_unique<LvlParam>());
    check(INITDIVPARAM, *std::make_unique<DivParam>());
    check(INITRESVINPARAM, *std::make_unique<ResvInParam>());
}

namespace {

// A keyword, a value for it, and a predicate that checks the field the keyword should set.
struct HeaderCase {
    std::string_view keyword, value;
    std::function<bool(const FlowParam&)> stored;
};

// Every keyword a streamflow table header takes, with a value and the field
// it sets.
const std::vector<HeaderCase>& flow_keywords() {
    static const std::vector<HeaderCase> cases = {
        {":routingdeltat", "6", [](auto& h) { return h.routingDeltaT == 6; }},
        {":fillflag", "y", [](auto& h) { return h.fillFlag.view() == "y "; }},
        {":deltat", "24", [](auto& h) { return h.deltaT == 24; }},
        {":unitconversion", "0.0283", [](auto& h) { return h.unitConversion == 0.0283f; }},
        {":name", "Bow_River", [](auto& h) { return h.name == "Bow_River" && h.EnSimParam::name == "Unknown"; }},
        {":filetype", "tb0 ascii", [](auto& h) { return h.fileType == "tb0" && h.dataFormat == 0; }},
        {":application", "EnSimHydrologic", [](auto& h) { return h.application == "EnSimHydrologic"; }},
        {":writtenby", "tester", [](auto& h) { return h.writtenBy == "tester"; }},
        {":creationdate", "2024-01-01", [](auto& h) { return h.creationDate == "2024-01-01"; }},
        {":datatype", "Time_Series", [](auto& h) { return h.dataType == "Time_Series"; }},
        {":version", "1.0", [](auto& h) { return h.version == "1.0"; }},
        {":attributename", "1 flow",
         [](auto& h) { return h.attCount == 1 && h.ATTLIST(1).attributeName == "flow"; }},
        {":projection", "LatLong", [](auto& h) { return h.projection == "LatLong"; }},
        {":ellipsoid", "WGS84", [](auto& h) { return h.ellipsoid == "WGS84"; }},
        {":zone", "11", [](auto& h) { return h.zone == 11; }},
    };
    return cases;
}

}  // namespace

TEST(TableHeaderKeywords, EveryKeywordStoresItsFirstWord) {
    for (const auto& c : flow_keywords()) {
        auto h = fresh(INITFLOWPARAM);
        // dataFormat starts at 7 so that ":filetype" visibly sets it to 0, and so the description
        // changes for that keyword as well.
        h->dataFormat = 7;
        const std::string before = describe(*h);
        // Leading blanks and trailing extra words are added. Only the first value word is stored
        // (the number and the name for ":attributename"), and "999 extra" is ignored.
        const std::string value = "  " + std::string(c.value) + "   999 extra";
        EXPECT_EQ(parse_flow(*h, c.keyword, value), 1) << c.keyword;
        EXPECT_TRUE(c.stored(*h)) << c.keyword << "\n" << describe(*h);
        // Every keyword must change the description, which also confirms that describe covers the
        // field each keyword sets.
        EXPECT_NE(describe(*h), before) << c.keyword;
    }
}

TEST(TableHeaderKeywords, EmptyValueIsRefusedAndChangesNothing) {
    for (const auto& c : flow_keywords()) {
        for (std::string_view value : {"", "  \t "}) {
            auto h = fresh(INITFLOWPARAM);
            const std::string before = describe(*h);
            // An empty or blank value is refused with -1, prints nothing and changes no field.
            const auto r = run_captured([&] { EXPECT_EQ(parse_flow(*h, c.keyword, value), -1) << c.keyword; });
            EXPECT_EQ(r.out, "") << c.keyword;
            EXPECT_EQ(describe(*h), before) << c.keyword;
        }
    }
}

TEST(TableHeaderKeywords, KeywordsOfNoPartOfTheHeader) {
    // Matching is exact and case-sensitive. ":DeltaT" and ":deltats" return 0, as do column
    // keywords and the empty keyword.
    for (std::string_view keyword : {":endheader", ":DeltaT", ":deltats", ":xcount", ":columnname", ":frame", "",
                                     ":classcount", ":attributeunits"}) {
        auto h = fresh(INITFLOWPARAM);
        const std::string before = describe(*h);
        EXPECT_EQ(parse_flow(*h, keyword, "12"), 0) << keyword;
        EXPECT_EQ(describe(*h), before) << keyword;
    }
    // The streamflow keywords are not those of a plain table header.
    auto t = fresh(INITTB0PARAM);
    const std::string before = describe(*t);
    // The plain table-header parser does not know the streamflow-only keywords, so each returns 0
    // and leaves the record unchanged.
    EXPECT_EQ(PARSETB0PARAM(*t, ":routingdeltat", 14, "6"), 0);
    EXPECT_EQ(PARSETB0PARAM(*t, ":fillflag", 9, "y"), 0);
    EXPECT_EQ(describe(*t), before);
}

TEST(TableHeaderKeywords, ValueWordsAndKeyLength) {
    auto h = fresh(INITFLOWPARAM);
    EXPECT_EQ(parse_flow(*h, ":fillflag", "abc"), 1);
    // fillFlag holds two characters, so "abc" becomes "ab". A quoted value is not kept whole here:
    // only "Bow" is stored.
    EXPECT_EQ(h->fillFlag.view(), "ab");
    EXPECT_EQ(parse_flow(*h, ":name", "\"Bow at Banff\" gauge"), 1);
    EXPECT_EQ(h->name.trimmed(), "Bow");
    EXPECT_EQ(parse_flow(*h, ":name", std::string(40, 'n')), 1);
    // A 40-character name is cut to the 30 characters the table name holds.
    EXPECT_EQ(h->name.view(), std::string(30, 'n'));
    EXPECT_EQ(h->EnSimParam::name.trimmed(), "Unknown");
    // The comma ends the number, so "24,12" gives deltaT 24. A blank value after that is refused
    // and deltaT stays 24.
    EXPECT_EQ(parse_flow(*h, ":deltat", "24,12"), 1);
    EXPECT_EQ(h->deltaT, 24);
    EXPECT_EQ(parse_flow(*h, ":deltat", " "), -1);
    EXPECT_EQ(h->deltaT, 24);

    // With a key length of 7, only ":deltat" of ":deltatZ" is compared, so it matches. A length of
    // 0 or 3 matches nothing and returns 0.
    EXPECT_EQ(PARSEFLOWPARAM(*h, ":deltatZ", 7, "3"), 1);
    EXPECT_EQ(h->deltaT, 3);
    EXPECT_EQ(PARSEFLOWPARAM(*h, ":deltat", 0, "4"), 0);
    EXPECT_EQ(PARSEFLOWPARAM(*h, ":deltat", 3, "4"), 0);
    EXPECT_EQ(h->deltaT, 3);
}

TEST(TableHeaderKeywords, CommonRefusalsPassThrough) {
    auto h = fresh(INITTB0PARAM);
    auto r = run_captured([&] { EXPECT_EQ(PARSETB0PARAM(*h, ":filetype", 9, "r2c ascii"), -1); });
    // A wrong file type prints an error and returns -1, but fileType already holds "r2c". The
    // found value is printed with its padding, "r2c" plus 125 blanks, 128 characters in all.
    EXPECT_EQ(r.out, "ERROR in file: \nExpected: TB0 Found: r2c" + std::string(125, ' ') + "\n");
    EXPECT_EQ(h->fileType.trimmed(), "r2c");
    // An attribute number that is not numeric prints a message and returns -1 instead of ending
    // the run.
    r = run_captured([&] { EXPECT_EQ(PARSETB0PARAM(*h, ":attributename", 14, "x flow"), -1); });
    EXPECT_EQ(r.out, "Read 'x' but expected a number\n");
    // "binary" as the second word of the file type sets dataFormat to 1.
    EXPECT_EQ(PARSETB0PARAM(*h, ":filetype", 9, "tb0 binary"), 1);
    EXPECT_EQ(h->dataFormat, 1);
}

TEST(TableHeaderKeywords, ValueOfTheWrongTypeEndsTheRun) {
    for (std::string_view keyword : {":deltat", ":routingdeltat", ":unitconversion", ":zone"}) {
        auto h = fresh(INITFLOWPARAM);
        const auto r = run_captured([&] { parse_flow(*h, keyword, "abc"); });
        // A non-numeric value for a numeric field is not refused with -1. The read fails and the
        // run ends with the syntax status, which run_captured records.
        EXPECT_EQ(r.status, rt::kErrSyntax) << keyword;
    }
}

TEST(TableHeaderKeywords, OtherKindsOnlyForward) {
    struct Line {
        std::string_view keyword, value;
    } lines[] = {{":deltat", "1"},         {":name", "Lake"},           {":unitconversion", "2.5"},
                 {":projection", "UTM"},   {":attributename", "3 lvl"}, {":fillflag", "y"},
                 {":routingdeltat", "2"},  {":filetype", "r2c ascii"}, {":version", ""},
                 {":endheader", ""}};
    auto tb0 = fresh(INITTB0PARAM);
    auto temp = fresh(INITTEMP2PARAM);
    auto rag = fresh(INITRAGPARAM);
    auto resv = fresh(INITRESVPARAM);
    auto resvin = fresh(INITRESVINPARAM);
    auto div = fresh(INITDIVPARAM);
    auto course = fresh(INITCOURSEPARAM);
    auto lvl = fresh(INITLVLPARAM);
    // Every other kind must return exactly what the plain table parser returns for each line: 0
    // for streamflow-only keywords and ":endheader", and -1 for the r2c file type and the empty
    // version. Output is captured because the file-type refusal prints.
    run_captured([&] {
        for (const auto& l : lines) {
            const int k = static_cast<int>(l.keyword.size());
            const int expected = PARSETB0PARAM(*tb0, l.keyword, k, l.value);
            EXPECT_EQ(PARSETEMP2PARAM(*temp, l.keyword, k, l.value), expected) << l.keyword;
            EXPECT_EQ(PARSERAGPARAM(*rag, l.keyword, k, l.value), expected) << l.keyword;
            EXPECT_EQ(PARSERESVPARAM(*resv, l.keyword, k, l.value), expected) << l.keyword;
            EXPECT_EQ(PARSERESVINPARAM(*resvin, l.keyword, k, l.value), expected) << l.keyword;
            EXPECT_EQ(PARSEDIVPARAM(*div, l.keyword, k, l.value), expected) << l.keyword;
            EXPECT_EQ(PARSECOURSEPARAM(*course, l.keyword, k, l.value), expected) << l.keyword;
            EXPECT_EQ(PARSELVLPARAM(*lvl, l.keyword, k, l.value), expected) << l.keyword;
        }
    });
    const std::string expected = describe(*tb0);
    // Confirms that the lines did change the plain header, so the comparisons below do not merely
    // match two fresh records.
    EXPECT_NE(expected, describe(*fresh(INITTB0PARAM)));
    // Casting to the plain header type selects the TB0Param overload of describe, which covers
    // only the shared fields.
    for (const TB0Param* r : {static_cast<const TB0Param*>(temp.get()), static_cast<const TB0Param*>(rag.get()),
                              static_cast<const TB0Param*>(resv.get()), static_cast<const TB0Param*>(resvin.get()),
                              static_cast<const TB0Param*>(div.get()), static_cast<const TB0Param*>(course.get()),
                              static_cast<const TB0Param*>(lvl.get())})
        EXPECT_EQ(describe(*r), expected);
}

// ---------------------------------------------------------------------------
// Column metadata

namespace {

template <class T>
std::vector<T> entries(const state::Table<T>& t) {
    // Copies a list's entries so they can be compared as a whole against a vector.
    return std::vector<T>(t.all().begin(), t.all().end());
}

template <std::size_t N>
std::vector<std::string> entries(const state::Table<rt::Text<N>>& t) {
    std::vector<std::string> v;
    for (const auto& e : t.all()) v.emplace_back(e.trimmed());
    return v;
}

// The common lists of a record: which exist and what they hold.
std::string describe(const TB0ColumnMetaData& m) {
    std::ostringstream s;
    s << "colCount=" << m.colCount;
    auto texts = [&](const char* name, const auto& t) {
        // A list that was never created prints "absent", which tells it apart from a list that
        // exists with no entries.
        s << "\n" << name << (t.exists() ? ":" : " absent");
        for (const auto& e : entries(t)) s << " [" << e << "]";
    };
    auto reals = [&](const char* name, const auto& t) {
        s << "\n" << name << (t.exists() ? ":" : " absent");
        for (auto e : entries(t)) s << " " << e;
    };
    texts("COLNAME", m.COLNAME);
    texts("COLUNITS", m.COLUNITS);
    texts("COLTYPE", m.COLTYPE);
    reals("COLLOCX", m.COLLOCX);
    reals("COLLOCY", m.COLLOCY);
    reals("COLLOCX1", m.COLLOCX1);
    reals("COLLOCY1", m.COLLOCY1);
    reals("ELEVATION", m.ELEVATION);
    return s.str();
}

int parse_columns(TB0ColumnMetaData& m, std::string_view keyword, std::string_view value) {
    return PARSETB0COLUMNMETADATA(m, keyword, static_cast<int>(rt::len_trim(keyword)), value);
}

using Reals = std::vector<float>;
using Names = std::vector<std::string>;

}  // namespace

TEST(ColumnMetadata, EveryCommonKeywordFillsItsList) {
    struct Case {
        std::string_view keyword;
        std::string value;
        std::function<bool(const TB0ColumnMetaData&)> filled;
    } cases[] = {
        {":columnlocationx", "1.5 -2 3e2", [](auto& m) { return entries(m.COLLOCX) == Reals{1.5f, -2, 300}; }},
        {":columnlocationy", "4 5 6", [](auto& m) { return entries(m.COLLOCY) == Reals{4, 5, 6}; }},
        {":columnlocationx1", "7 8 9", [](auto& m) { return entries(m.COLLOCX1) == Reals{7, 8, 9}; }},
        {":columnlocationy1", "1 2 3", [](auto& m) { return entries(m.COLLOCY1) == Reals{1, 2, 3}; }},
        {":columnname", "Bow Elbow " + std::string(70, 'k'),
         [](auto& m) { return entries(m.COLNAME) == Names{"Bow", "Elbow", std::string(64, 'k')}; }},
        {":columclasscount", "gauge lakelevel x",
         [](auto& m) { return entries(m.COLTYPE) == Names{"gauge", "lakeleve", "x"}; }},
        {":columnunits", "cms mm " + std::string(20, 'u'),
         [](auto& m) {
             // A units line also creates ELEVATION with -999 for each column.
             return entries(m.COLUNITS) == Names{"cms", "mm", std::string(16, 'u')} &&
                    entries(m.ELEVATION) == Reals{-999, -999, -999};
         }},
        {":elevation", "1000\t1100  1200.5", [](auto& m) { return entries(m.ELEVATION) == Reals{1000, 1100, 1200.5f}; }},
    };
    for (const auto& c : cases) {
        TB0ColumnMetaData m;
        INITTB0COLUMNMETADATA(m);
        EXPECT_EQ(parse_columns(m, c.keyword, c.value), 1) << c.keyword;
        // colCount is the number of value words on the line, here 3 for every case.
        EXPECT_EQ(m.colCount, 3) << c.keyword;
        EXPECT_TRUE(c.filled(m)) << c.keyword << "\n" << describe(m);

        // An empty value is refused and changes nothing.
        const std::string before = describe(m);
        EXPECT_EQ(parse_columns(m, c.keyword, " \t "), -1) << c.keyword;
        EXPECT_EQ(describe(m), before) << c.keyword;
    }
}

TEST(ColumnMetadata, ListsFollowTheirLastLine) {
    TB0ColumnMetaData m;
    EXPECT_EQ(parse_columns(m, ":columnname", "a b c"), 1);
    EXPECT_EQ(parse_columns(m, ":columnlocationx", "1 2"), 1);
    // colCount follows the most recent line, not the longest list: three names followed by two
    // x-locations gives 2.
    EXPECT_EQ(m.colCount, 2);
    EXPECT_EQ(entries(m.COLNAME), (Names{"a", "b", "c"}));
    EXPECT_EQ(entries(m.COLLOCX), (Reals{1, 2}));
    // A list that no line has named is never created.
    EXPECT_FALSE(m.COLLOCY.exists());

    // A second line replaces the list whole, also when shorter.
    EXPECT_EQ(parse_columns(m, ":columnname", "z"), 1);
    EXPECT_EQ(entries(m.COLNAME), (Names{"z"}));
    EXPECT_EQ(m.colCount, 1);

    // Elevations stand after their line, and fall back to -999 after a units line.
    EXPECT_EQ(parse_columns(m, ":columnunits", "m m"), 1);
    EXPECT_EQ(parse_columns(m, ":elevation", "10 20 30"), 1);
    EXPECT_EQ(entries(m.ELEVATION), (Reals{10, 20, 30}));
    EXPECT_EQ(parse_columns(m, ":columnunits", "m m m m"), 1);
    EXPECT_EQ(entries(m.ELEVATION), (Reals{-999, -999, -999, -999}));
    EXPECT_EQ(m.colCount, 4);

    // Values joined by commas are one word: only the first is read.
    EXPECT_EQ(parse_columns(m, ":columnlocationy", "1,2,3"), 1);
    EXPECT_EQ(m.colCount, 1);
    EXPECT_EQ(entries(m.COLLOCY), (Reals{1}));

    // A slash ends the read: the entries after it are 0 (blank for texts).
    EXPECT_EQ(parse_columns(m, ":columnlocationy1", "5 / 7"), 1);
    // "5 / 7" is three words, so the list gets three entries. Reading stops at the slash, leaving
    // 0 for the last two.
    EXPECT_EQ(entries(m.COLLOCY1), (Reals{5, 0, 0}));
    EXPECT_EQ(parse_columns(m, ":columnname", "p,,r"), 1);  // one word, read as one value
    EXPECT_EQ(entries(m.COLNAME), (Names{"p"}));

    // The initialiser keeps every list.
    const std::string lists = describe(m).substr(describe(m).find('\n'));
    INITTB0COLUMNMETADATA(m);
    EXPECT_EQ(m.colCount, 0);
    EXPECT_EQ(describe(m), "colCount=0" + lists);
}

TEST(ColumnMetadata, KeywordsOfOtherRecords) {
    struct Case {
        std::string_view keyword;
        std::function<int(std::string_view)> parse;
    };
    TB0ColumnMetaData tb0;
    ResvColumnMetaData resv;
    FlowColumnMetaData flow;
    const Case cases[] = {
        {":coeff1", [&](auto k) { return parse_columns(tb0, k, "1"); }},
        {":value1", [&](auto k) { return parse_columns(tb0, k, "1"); }},
        {":columnclasscount", [&](auto k) { return parse_columns(tb0, k, "1"); }},  // spelled in full
        {":ColumnName", [&](auto k) { return parse_columns(tb0, k, "1"); }},
        {":columnlocation", [&](auto k) { return parse_columns(tb0, k, "1"); }},
        {":deltat", [&](auto k) { return parse_columns(tb0, k, "1"); }},
        {":value1", [&](auto k) { return PARSERESVCOLUMNMETADATA(resv, k, 7, "1"); }},
        {":coeff5", [&](auto k) { return PARSEFLOWCOLUMNMETADATA(flow, k, 7, "1"); }},
    };
    for (const auto& c : cases) EXPECT_EQ(c.parse(c.keyword), 0) << c.keyword;
    // Comparing with a default-built record shows that no list was created by any of the refused
    // keywords.
    EXPECT_EQ(describe(tb0), describe(TB0ColumnMetaData{}));
    EXPECT_EQ(resv.colCount, 0);
    EXPECT_EQ(flow.colCount, 0);

    // Only keyLen characters take part.
    EXPECT_EQ(PARSETB0COLUMNMETADATA(tb0, ":elevationZ", 10, "5"), 1);
    EXPECT_EQ(entries(tb0.ELEVATION), (Reals{5}));
    // A key length of 0 matches nothing, even for a real keyword.
    EXPECT_EQ(PARSETB0COLUMNMETADATA(tb0, ":elevation", 0, "5"), 0);
}

TEST(ColumnMetadata, StreamflowDiversionAndInflowLists) {
    FlowColumnMetaData flow;
    INITFLOWCOLUMNMETADATA(flow);
    const struct {
        std::string_view keyword;
        const state::Table<float>& list;
    } flow_lists[] = {{":coeff1", flow.COLCOEFF1}, {":coeff2", flow.COLCOEFF2}, {":coeff3", flow.COLCOEFF3},
                      {":coeff4", flow.COLCOEFF4}, {":value1", flow.COLVALUE1}};
    float v = 1;
    for (const auto& l : flow_lists) {
        // v steps 1, 3, 5, 7, 9, so each list gets distinct whole values. std::to_string writes
        // them as "1.000000", which reads back exactly.
        const std::string value = std::to_string(v) + " " + std::to_string(v + 1);
        EXPECT_EQ(PARSEFLOWCOLUMNMETADATA(flow, l.keyword, 7, value), 1) << l.keyword;
        EXPECT_EQ(entries(l.list), (Reals{v, v + 1})) << l.keyword;
        // Replaced by a shorter line.
        EXPECT_EQ(PARSEFLOWCOLUMNMETADATA(flow, l.keyword, 7, "9"), 1) << l.keyword;
        EXPECT_EQ(entries(l.list), (Reals{9})) << l.keyword;
        v += 2;
    }
    EXPECT_EQ(PARSEFLOWCOLUMNMETADATA(flow, ":columnname", 11, "a b"), 1);
    EXPECT_EQ(entries(flow.COLNAME), (Names{"a", "b"}));
    // An empty value is refused, and colCount stays at 2 from the column-name line.
    EXPECT_EQ(PARSEFLOWCOLUMNMETADATA(flow, ":coeff1", 7, ""), -1);
    EXPECT_EQ(flow.colCount, 2);

    DivColumnMetaData div;
    ResvInColumnMetaData resvin;
    INITDIVCOLUMNMETADATA(div);
    INITRESVINCOLUMNMETADATA(resvin);
    EXPECT_EQ(PARSEDIVCOLUMNMETADATA(div, ":value1", 7, "0.5 0.25"), 1);
    EXPECT_EQ(entries(div.COLVALUE1), (Reals{0.5f, 0.25f}));
    EXPECT_EQ(PARSERESVINCOLUMNMETADATA(resvin, ":value1", 7, "3"), 1);
    EXPECT_EQ(entries(resvin.COLVALUE1), (Reals{3}));
    // A diversion record does not take ":coeff1" and returns 0. The inflow units line creates
    // ELEVATION with -999, just as for the plain table.
    EXPECT_EQ(PARSEDIVCOLUMNMETADATA(div, ":coeff1", 7, "3"), 0);
    EXPECT_EQ(PARSERESVINCOLUMNMETADATA(resvin, ":columnunits", 12, "m"), 1);
    EXPECT_EQ(entries(resvin.ELEVATION), (Reals{-999}));
}

TEST(ColumnMetadata, ReservoirCoefficients) {
    ResvColumnMetaData resv;
    INITRESVCOLUMNMETADATA(resv);
    // Coefficients 1 to 5 are double precision.
    EXPECT_EQ(PARSERESVCOLUMNMETADATA(resv, ":coeff5", 7, "0.1 1d-300"), 1);
    EXPECT_EQ(entries(resv.COLCOEFF5), (std::vector<double>{0.1, 1e-300}));
    EXPECT_EQ(PARSERESVCOLUMNMETADATA(resv, ":coeff6", 7, "0.1"), 1);
    EXPECT_EQ(entries(resv.COLCOEFF6), (Reals{0.1f}));
    EXPECT_EQ(PARSERESVCOLUMNMETADATA(resv, ":coeff7", 7, "7 7"), 1);
    EXPECT_EQ(entries(resv.COLCOEFF7), (Reals{7, 7}));

    // Coefficients 3 to 7 are replaced by each line ...
    EXPECT_EQ(PARSERESVCOLUMNMETADATA(resv, ":coeff3", 7, "1 2 3"), 1);
    EXPECT_EQ(PARSERESVCOLUMNMETADATA(resv, ":coeff3", 7, "4 5"), 1);
    EXPECT_EQ(entries(resv.COLCOEFF3), (std::vector<double>{4, 5}));

    // ... coefficients 1 and 2 keep the length of their first line.
    for (auto [keyword, list] : {std::pair{":coeff1", &resv.COLCOEFF1}, std::pair{":coeff2", &resv.COLCOEFF2}}) {
        EXPECT_EQ(PARSERESVCOLUMNMETADATA(resv, keyword, 7, "1 2 3"), 1) << keyword;
        EXPECT_EQ(PARSERESVCOLUMNMETADATA(resv, keyword, 7, "4 5"), 1) << keyword;
        EXPECT_EQ(entries(*list), (std::vector<double>{4, 5, 3})) << keyword;
        EXPECT_EQ(resv.colCount, 2) << keyword;
        EXPECT_EQ(PARSERESVCOLUMNMETADATA(resv, keyword, 7, "6 7 8"), 1) << keyword;
        EXPECT_EQ(entries(*list), (std::vector<double>{6, 7, 8})) << keyword;
        // More values than the list holds: refused, nothing changed.
        resv.colCount = 11;
        EXPECT_EQ(PARSERESVCOLUMNMETADATA(resv, keyword, 7, "1 2 3 4"), -1) << keyword;
        EXPECT_EQ(entries(*list), (std::vector<double>{6, 7, 8})) << keyword;
        EXPECT_EQ(resv.colCount, 11) << keyword;
    }
}

TEST(ColumnMetadata, OtherKindsOnlyForward) {
    RagColumnMetaData rag;
    CourseColumnMetaData course;
    LvlColumnMetaData lvl;
    TB0ColumnMetaData tb0;
    INITRAGCOLUMNMETADATA(rag);
    INITCOURSECOLUMNMETADATA(course);
    INITLVLCOLUMNMETADATA(lvl);
    struct Line {
        std::string_view keyword, value;
    } lines[] = {{":columnname", "a b"}, {":columnunits", "mm mm mm"}, {":elevation", "1"},
                 {":coeff1", "2"},       {":columnlocationx", " "},     {":value1", "5"}};
    for (const auto& l : lines) {
        const int k = static_cast<int>(l.keyword.size());
        const int expected = PARSETB0COLUMNMETADATA(tb0, l.keyword, k, l.value);
        EXPECT_EQ(PARSERAGCOLUMNMETADATA(rag, l.keyword, k, l.value), expected) << l.keyword;
        EXPECT_EQ(PARSECOURSECOLUMNMETADATA(course, l.keyword, k, l.value), expected) << l.keyword;
        EXPECT_EQ(PARSELVLCOLUMNMETADATA(lvl, l.keyword, k, l.value), expected) << l.keyword;
    }
    EXPECT_EQ(describe(rag), describe(tb0));
    EXPECT_EQ(describe(course), describe(tb0));
    EXPECT_EQ(describe(lvl), describe(tb0));
    // The last line accepted is ":elevation" "1", so colCount ends at 1.
    EXPECT_EQ(tb0.colCount, 1);
}

TEST(ColumnMetadata, ValuesThatDoNotReadEndTheRun) {
    struct Case {
        std::string_view keyword, value;
        int status;
    } cases[] = {
        {":columnlocationx", "1 x 3", rt::kErrSyntax},
        {":elevation", "high", rt::kErrSyntax},
        // Two words, one quoted value: the read runs out of values.
        {":columnname", "\"Bow River\"", rt::kErrEndOfFile},
    };
    for (const auto& c : cases) {
        TB0ColumnMetaData m;
        const auto r = run_captured([&] { parse_columns(m, c.keyword, c.value); });
        // r.err is printed with a failing case to show what the read reported.
        EXPECT_EQ(r.status, c.status) << c.keyword << " " << c.value << "\n" << r.err;
    }
    ResvColumnMetaData resv;
    // A non-numeric reservoir coefficient also ends the run with the syntax status instead of
    // returning -1.
    const auto r = run_captured([&] { PARSERESVCOLUMNMETADATA(resv, ":coeff2", 7, "1 b"); });
    EXPECT_EQ(r.status, rt::kErrSyntax);
}

TEST(ColumnMetadata, ListThatCannotBeCreatedEndsTheRun) {
    TB0ColumnMetaData m;
    // A countdown of 1 makes the next list creation fail. It is set back to -1 straight after, so
    // that later tests create lists normally.
    state::fail_creation_countdown = 1;
    const auto r = run_captured([&] { parse_columns(m, ":columnname", "a b"); });
    state::fail_creation_countdown = -1;
    EXPECT_NE(r.status, 0);
    // A failed creation ends the run with a non-zero status and leaves COLNAME absent.
    EXPECT_FALSE(m.COLNAME.exists());
}
