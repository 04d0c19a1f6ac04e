/*
 * Parses the keyword lines of table-file headers and of their column-metadata records. A header
 * parser tries its own keyword table first, then the common part and then the coordinate part, and
 * stops at the first nonzero answer. A column parser looks the key up in the kind's table of
 * ColumnKeyword entries. Each entry yields a pointer to one list as a ColumnList variant, and
 * fill_column_list copies the value into COLUMNLINE, counts its words, creates or keeps the list,
 * sets colCount and reads the words into entries 1 to n. COLUMNLINE is module storage that every
 * call overwrites, so the column parsers are not re-entrant.
 */
#include "ef/ef_table.h"

#include <span>
#include <variant>

#include "ef/ef_keywords.h"
#include "ef/ef_parse_utilities.h"
#include "runtime/items.h"
#include "runtime/list_io.h"

using ef::key_part;
using ef::KeywordField;
using ef::member;
using ef::parse_with_table;

// ---------------------------------------------------------------------------
// Table headers

namespace {

// Consulted by parse_extending before the line is handed to PARSETB0PARAM.
const KeywordField<FlowParam> kFlowKeywords[] = {
    {":routingdeltat", member<&FlowParam::routingDeltaT>},
    {":fillflag", member<&FlowParam::fillFlag>},
};

// ":name" here fills TB0Param::name, the 30-character field.
const KeywordField<TB0Param> kTableKeywords[] = {
    {":deltat", member<&TB0Param::deltaT>},
    {":unitconversion", member<&TB0Param::unitConversion>},
    {":name", member<&TB0Param::name>},
};

}  // namespace

// The common and coordinate defaults come first and the table's own fields after; name is never
// assigned here.
void INITTB0PARAM(TB0Param& header) {
    INITENSIMPARAM(header);
    INITCOORDSYSPARAM(header);
    header.deltaT = 0;
    header.unitConversion = 0.0f;
}

// INITTB0PARAM runs first so the inherited fields get their defaults before the two streamflow
// fields are set.
void INITFLOWPARAM(FlowParam& header) {
    INITTB0PARAM(header);
    header.routingDeltaT = 0;
    header.fillFlag = "n";
}

// These kinds add no fields, so the table-header defaults are all they need.
void INITTEMP2PARAM(Temp2Param& header) { INITTB0PARAM(header); }
void INITCOURSEPARAM(CourseParam& header) { INITTB0PARAM(header); }
void INITRAGPARAM(RagParam& header) { INITTB0PARAM(header); }
void INITRESVPARAM(ResvParam& header) { INITTB0PARAM(header); }
void INITLVLPARAM(LvlParam& header) { INITTB0PARAM(header); }
void INITDIVPARAM(DivParam& header) { INITTB0PARAM(header); }
void INITRESVINPARAM(ResvInParam& header) { INITTB0PARAM(header); }

// FileKind::TB0 is what makes the common ":filetype" keyword expect a table file.
int PARSEENSIMPARAMTB0(TB0Param& header, std::string_view keyword, int keyLen, std::string_view value) {
    return ef::parse_ensim_part(header, keyword, keyLen, value, ef::FileKind::TB0);
}

int PARSECOORDSYSPARAMTB0(TB0Param& header, std::string_view keyword, int keyLen, std::string_view value) {
    return ef::parse_coordsys_part(header, keyword, keyLen, value);
}

// Both 1 and -1 end the search, so a refused value is never offered to a later part; only 0 falls
// through to the next parser.
int PARSETB0PARAM(TB0Param& header, std::string_view keyword, int keyLen, std::string_view value) {
    if (const int r = parse_with_table<TB0Param>(kTableKeywords, header, key_part(keyword, keyLen), value); r != 0)
        return r;
    if (const int r = PARSEENSIMPARAMTB0(header, keyword, keyLen, value); r != 0) return r;
    return PARSECOORDSYSPARAMTB0(header, keyword, keyLen, value);
}

// A FlowParam is passed on as its TB0Param base, so a keyword that is not the flow header's own
// gets the full table-header search.
int PARSEFLOWPARAM(FlowParam& header, std::string_view keyword, int keyLen, std::string_view value) {
    return ef::parse_extending<FlowParam>(kFlowKeywords, header, keyword, keyLen, value, PARSETB0PARAM);
}

// These kinds have no keywords of their own and forward every line unchanged.
int PARSETEMP2PARAM(Temp2Param& header, std::string_view keyword, int keyLen, std::string_view value) {
    return PARSETB0PARAM(header, keyword, keyLen, value);
}
int PARSERAGPARAM(RagParam& header, std::string_view keyword, int keyLen, std::string_view value) {
    return PARSETB0PARAM(header, keyword, keyLen, value);
}
int PARSERESVPARAM(ResvParam& header, std::string_view keyword, int keyLen, std::string_view value) {
    return PARSETB0PARAM(header, keyword, keyLen, value);
}
int PARSERESVINPARAM(ResvInParam& header, std::string_view keyword, int keyLen, std::string_view value) {
    return PARSETB0PARAM(header, keyword, keyLen, value);
}
int PARSEDIVPARAM(DivParam& header, std::string_view keyword, int keyLen, std::string_view value) {
    return PARSETB0PARAM(header, keyword, keyLen, value);
}
int PARSECOURSEPARAM(CourseParam& header, std::string_view keyword, int keyLen, std::string_view value) {
    return PARSETB0PARAM(header, keyword, keyLen, value);
}
int PARSELVLPARAM(LvlParam& header, std::string_view keyword, int keyLen, std::string_view value) {
    return PARSETB0PARAM(header, keyword, keyLen, value);
}

// ---------------------------------------------------------------------------
// Column metadata

namespace {

// The value of a column line, cut to 32768 characters.
constinit rt::Text<32768> COLUMNLINE;

// One list of a column-metadata record, of any of the element types.
using ColumnList = std::variant<state::Table<float>*, state::Table<double>*, state::Table<rt::Text<64>>*,
                                state::Table<rt::Text<16>>*, state::Table<rt::Text<8>>*>;

// What an accepted line does to its list.
enum class ListRule {
    Replace,       // a new list of the line's word count
    KeepExisting,  // created by the first line only; later lines overwrite its first entries
    UnitsLine,     // Replace, then ELEVATION replaced by one -999.0 per unit
};

// One row of a kind's column table: the keyword to match, the function that finds the target list
// in a record, and the rule, which defaults to Replace.
template <class Rec>
struct ColumnKeyword {
    std::string_view keyword;
    ColumnList (*list)(Rec&);
    ListRule rule = ListRule::Replace;
};

// The member's element type decides which ColumnList alternative is returned, so Member must name
// a state::Table of one of the five types.
template <auto Member, class Rec>
ColumnList list(Rec& r) {
    return &(r.*Member);
}

// Elevation of a column whose header gives none.
constexpr float kNoElevation = -999.0f;

// Fills the list from the line's words: 1, or -1 (nothing changed) for a line
// without a word or for more values than a list that is kept can hold.
int fill_column_list(TB0ColumnMetaData& meta, ColumnList target, ListRule rule, std::string_view value) {
    // The cut copy is taken first, so the counting and reading below never see more than 32768
    // characters.
    COLUMNLINE = value;
    const std::int32_t n = COUNTWORDS(COLUMNLINE);
    // A blank value returns -1 before any list or colCount is touched.
    if (n == 0) return -1;
    const bool refused = std::visit(
        [&](auto* t) {
            // For a kept list of 5 entries, a 3-word line is accepted and overwrites entries 1 to
            // 3 while 4 and 5 stay, but a 6-word line is refused. Every other case recreates the
            // list with exactly n entries.
            if (rule == ListRule::KeepExisting && t->exists()) return t->extent() < n;
            t->create(n);
            return false;
        },
        target);
    if (refused) return -1;
    // colCount changes only once the list has been accepted, so a refused line leaves it as it
    // was.
    meta.colCount = n;
    rt::InternalUnit line(COLUMNLINE.view());
    // The read fills the 1-based slice 1 to n, which matches the word count taken above.
    std::visit([&](auto* t) { rt::free_format_read(line, {rt::Item(t->slice(1, n))}); }, target);
    // ELEVATION is rebuilt after the units are read, so an ":elevation" line read before
    // ":columnunits" is lost, while one read after it survives.
    if (rule == ListRule::UnitsLine) {
        meta.ELEVATION.create(n);
        for (float& e : meta.ELEVATION.all()) e = kNoElevation;
    }
    return 1;
}

// The result of the table's keyword on this line, or 0 when the key is none
// of the table's.
template <class Rec>
int parse_columns(std::span<const ColumnKeyword<Rec>> table, Rec& meta, std::string_view keyword, int keyLen,
                  std::string_view value) {
    const std::string_view key = key_part(keyword, keyLen);
    for (const ColumnKeyword<Rec>& k : table) {
        // The first matching entry decides, and its 1 or -1 is returned without trying the common
        // table.
        if (rt::text_equal(key, k.keyword)) return fill_column_list(meta, k.list(meta), k.rule, value);
    }
    return 0;
}

using Tb0 = TB0ColumnMetaData;
// The shared lists of every table kind; only ":columnunits" uses the UnitsLine rule.
const ColumnKeyword<Tb0> kCommonColumns[] = {
    {":columnlocationx", list<&Tb0::COLLOCX>},
    {":columnlocationy", list<&Tb0::COLLOCY>},
    {":columnlocationx1", list<&Tb0::COLLOCX1>},
    {":columnlocationy1", list<&Tb0::COLLOCY1>},
    {":columnname", list<&Tb0::COLNAME>},
    {":columclasscount", list<&Tb0::COLTYPE>},
    {":columnunits", list<&Tb0::COLUNITS>, ListRule::UnitsLine},
    {":elevation", list<&Tb0::ELEVATION>},
};

using Flow = FlowColumnMetaData;
const ColumnKeyword<Flow> kFlowColumns[] = {
    {":coeff1", list<&Flow::COLCOEFF1>}, {":coeff2", list<&Flow::COLCOEFF2>}, {":coeff3", list<&Flow::COLCOEFF3>},
    {":coeff4", list<&Flow::COLCOEFF4>}, {":value1", list<&Flow::COLVALUE1>},
};

using Resv = ResvColumnMetaData;
// COLCOEFF1 to COLCOEFF5 hold doubles and COLCOEFF6 and COLCOEFF7 floats; only the first two keep
// an existing list.
const ColumnKeyword<Resv> kResvColumns[] = {
    {":coeff1", list<&Resv::COLCOEFF1>, ListRule::KeepExisting},
    {":coeff2", list<&Resv::COLCOEFF2>, ListRule::KeepExisting},
    {":coeff3", list<&Resv::COLCOEFF3>},
    {":coeff4", list<&Resv::COLCOEFF4>},
    {":coeff5", list<&Resv::COLCOEFF5>},
    {":coeff6", list<&Resv::COLCOEFF6>},
    {":coeff7", list<&Resv::COLCOEFF7>},
};

const ColumnKeyword<DivColumnMetaData> kDivColumns[] = {{":value1", list<&DivColumnMetaData::COLVALUE1>}};

const ColumnKeyword<ResvInColumnMetaData> kResvInColumns[] = {{":value1", list<&ResvInColumnMetaData::COLVALUE1>}};

}  // namespace

// Lists are left as they are, so a kept reservoir coefficient list from an earlier read still
// exists afterwards and keeps its length.
void INITTB0COLUMNMETADATA(TB0ColumnMetaData& meta) { meta.colCount = 0; }
void INITFLOWCOLUMNMETADATA(FlowColumnMetaData& meta) { INITTB0COLUMNMETADATA(meta); }
void INITRAGCOLUMNMETADATA(RagColumnMetaData& meta) { INITTB0COLUMNMETADATA(meta); }
void INITRESVCOLUMNMETADATA(ResvColumnMetaData& meta) { INITTB0COLUMNMETADATA(meta); }
void INITLVLCOLUMNMETADATA(LvlColumnMetaData& meta) { INITTB0COLUMNMETADATA(meta); }
void INITDIVCOLUMNMETADATA(DivColumnMetaData& meta) { INITTB0COLUMNMETADATA(meta); }
void INITRESVINCOLUMNMETADATA(ResvInColumnMetaData& meta) { INITTB0COLUMNMETADATA(meta); }
void INITCOURSECOLUMNMETADATA(CourseColumnMetaData& meta) { INITTB0COLUMNMETADATA(meta); }

int PARSETB0COLUMNMETADATA(TB0ColumnMetaData& meta, std::string_view keyword, int keyLen, std::string_view value) {
    return parse_columns<Tb0>(kCommonColumns, meta, keyword, keyLen, value);
}

// The kind's own table is tried before the common one, and 0 comes back only when neither table
// holds the key.
int PARSEFLOWCOLUMNMETADATA(FlowColumnMetaData& meta, std::string_view keyword, int keyLen, std::string_view value) {
    if (const int r = parse_columns<Flow>(kFlowColumns, meta, keyword, keyLen, value); r != 0) return r;
    return PARSETB0COLUMNMETADATA(meta, keyword, keyLen, value);
}

int PARSERESVCOLUMNMETADATA(ResvColumnMetaData& meta, std::string_view keyword, int keyLen, std::string_view value) {
    if (const int r = parse_columns<Resv>(kResvColumns, meta, keyword, keyLen, value); r != 0) return r;
    return PARSETB0COLUMNMETADATA(meta, keyword, keyLen, value);
}

int PARSEDIVCOLUMNMETADATA(DivColumnMetaData& meta, std::string_view keyword, int keyLen, std::string_view value) {
    if (const int r = parse_columns<DivColumnMetaData>(kDivColumns, meta, keyword, keyLen, value); r != 0) return r;
    return PARSETB0COLUMNMETADATA(meta, keyword, keyLen, value);
}

int PARSERESVINCOLUMNMETADATA(ResvInColumnMetaData& meta, std::string_view keyword, int keyLen,
                              std::string_view value) {
    if (const int r = parse_columns<ResvInColumnMetaData>(kResvInColumns, meta, keyword, keyLen, value); r != 0)
        return r;
    return PARSETB0COLUMNMETADATA(meta, keyword, keyLen, value);
}

// Rain gauges, snow courses and lake levels have no column keywords of their own.
int PARSERAGCOLUMNMETADATA(RagColumnMetaData& meta, std::string_view keyword, int keyLen, std::string_view value) {
    return PARSETB0COLUMNMETADATA(meta, keyword, keyLen, value);
}

int PARSECOURSECOLUMNMETADATA(CourseColumnMetaData& meta, std::string_view keyword, int keyLen,
                              std::string_view value) {
    return PARSETB0COLUMNMETADATA(meta, keyword, keyLen, value);
}

int PARSELVLCOLUMNMETADATA(LvlColumnMetaData& meta, std::string_view keyword, int keyLen, std::string_view value) {
    return PARSETB0COLUMNMETADATA(meta, keyword, keyLen, value);
}
