// EF_MODULE, tabular (tb0) files: the header records of the nine table
// kinds, the column-metadata records that hold a table's per-column lists,
// their initialisers and their keyword parsers.
//
// Every parser has the form PARSE...(record, keyword, keyLen, value) of the
// gridded header parsers (ef_module.h): the caller lower-cases the keyword
// and passes its trimmed length; the answer is 1 (the keyword is the
// record's and its value was stored), -1 (the keyword is the record's and its
// value was refused) or 0 (the keyword belongs to no part of the record;
// nothing changed).  A parser hands a keyword that is not its own to the
// parser of the record it extends.  A value that does not read as its
// field's type ends the run with a run-time error stop.
#pragma once

#include <cstdint>
#include <string_view>

#include "ef/ef_module.h"
#include "runtime/text.h"
#include "state/table.h"

// ---------------------------------------------------------------------------
// Table headers

// The header of every table file.  Its own ":name" fills `name`, never the
// common header's 64-character name.
struct TB0Param : EnSimParam, CoordSysParam {
    float unitConversion = 0.0f;  // 0.0 by default, unlike a gridded header's 1.0
    std::int32_t deltaT = 0;
    rt::Text<30> name;            // not set by INITTB0PARAM
};

// Streamflow table header.
struct FlowParam : TB0Param {
    std::int32_t routingDeltaT = 0;
    rt::Text<2> fillFlag;
};

// The other table kinds hold the fields of TB0Param and nothing more.
struct Temp2Param : TB0Param {};   // point temperatures
struct CourseParam : TB0Param {};  // snow courses
struct RagParam : TB0Param {};     // rain gauges
struct ResvParam : TB0Param {};    // reservoir releases
struct LvlParam : TB0Param {};     // lake levels
struct DivParam : TB0Param {};     // diversions
struct ResvInParam : TB0Param {};  // reservoir inflows

// Common and coordinate defaults, deltaT 0, unitConversion 0.0; name kept.
void INITTB0PARAM(TB0Param& header);
// INITTB0PARAM, then routingDeltaT 0 and fillFlag "n".
void INITFLOWPARAM(FlowParam& header);
void INITTEMP2PARAM(Temp2Param& header);
void INITCOURSEPARAM(CourseParam& header);
void INITRAGPARAM(RagParam& header);
void INITRESVPARAM(ResvParam& header);
void INITLVLPARAM(LvlParam& header);
void INITDIVPARAM(DivParam& header);
void INITRESVINPARAM(ResvInParam& header);

// The common keywords of a table header (":filetype" must name "tb0"); 0 for
// any other.
int PARSEENSIMPARAMTB0(TB0Param& header, std::string_view keyword, int keyLen, std::string_view value);
// The coordinate keywords of a table header; 0 for any other.
int PARSECOORDSYSPARAMTB0(TB0Param& header, std::string_view keyword, int keyLen, std::string_view value);
// ":deltat", ":unitconversion", ":name", then PARSEENSIMPARAMTB0, then
// PARSECOORDSYSPARAMTB0.
int PARSETB0PARAM(TB0Param& header, std::string_view keyword, int keyLen, std::string_view value);
// ":routingdeltat", ":fillflag", then PARSETB0PARAM.
int PARSEFLOWPARAM(FlowParam& header, std::string_view keyword, int keyLen, std::string_view value);
// These only forward to PARSETB0PARAM.
int PARSETEMP2PARAM(Temp2Param& header, std::string_view keyword, int keyLen, std::string_view value);
int PARSERAGPARAM(RagParam& header, std::string_view keyword, int keyLen, std::string_view value);
int PARSERESVPARAM(ResvParam& header, std::string_view keyword, int keyLen, std::string_view value);
int PARSERESVINPARAM(ResvInParam& header, std::string_view keyword, int keyLen, std::string_view value);
int PARSEDIVPARAM(DivParam& header, std::string_view keyword, int keyLen, std::string_view value);
int PARSECOURSEPARAM(CourseParam& header, std::string_view keyword, int keyLen, std::string_view value);
int PARSELVLPARAM(LvlParam& header, std::string_view keyword, int keyLen, std::string_view value);

// ---------------------------------------------------------------------------
// Column metadata
//
// A column-metadata line carries one value per column, separated by blanks:
// the line's word count is the number of values read (quotes and commas
// neither separate nor join words).  Each accepted line sets colCount to its
// word count and replaces its list by a new one of exactly that many entries;
// the lists need not agree in length with each other or with colCount.  A
// list is absent until its first line; entries a line leaves unread (a slash
// or a null value among its values) are 0.0 or blank.  ":columnunits" also
// replaces ELEVATION by one entry of -999.0 per unit.  The keyword of the
// column types is spelled ":columclasscount".

struct TB0ColumnMetaData {
    std::int32_t colCount = 0;                 // word count of the accepted line read last
    state::Table<rt::Text<64>> COLNAME;        // ":columnname"
    state::Table<rt::Text<16>> COLUNITS;       // ":columnunits"
    state::Table<rt::Text<8>> COLTYPE;         // ":columclasscount"
    state::Table<float> COLLOCX;               // ":columnlocationx"
    state::Table<float> COLLOCY;               // ":columnlocationy"
    state::Table<float> COLLOCX1;              // ":columnlocationx1"
    state::Table<float> COLLOCY1;              // ":columnlocationy1"
    state::Table<float> ELEVATION;             // ":elevation"; -999.0 after ":columnunits"
};

// Streamflow: ":coeff1" to ":coeff4", ":value1".
struct FlowColumnMetaData : TB0ColumnMetaData {
    state::Table<float> COLCOEFF1, COLCOEFF2, COLCOEFF3, COLCOEFF4, COLVALUE1;
};

// Reservoir releases: ":coeff1" to ":coeff7".  COLCOEFF1 and COLCOEFF2 are
// created once, by their first line, and then keep their length: a later
// line overwrites their first entries and keeps the others, and a later line
// with more values than the list holds is refused (-1, nothing changed).
struct ResvColumnMetaData : TB0ColumnMetaData {
    state::Table<double> COLCOEFF1, COLCOEFF2, COLCOEFF3, COLCOEFF4, COLCOEFF5;
    state::Table<float> COLCOEFF6, COLCOEFF7;
};

// Diversions and reservoir inflows: ":value1".
struct DivColumnMetaData : TB0ColumnMetaData {
    state::Table<float> COLVALUE1;
};
struct ResvInColumnMetaData : TB0ColumnMetaData {
    state::Table<float> COLVALUE1;
};

// Rain gauges, snow courses, lake levels: the common lists only.
struct RagColumnMetaData : TB0ColumnMetaData {};
struct CourseColumnMetaData : TB0ColumnMetaData {};
struct LvlColumnMetaData : TB0ColumnMetaData {};

// colCount 0; no list is created, emptied or dropped.
void INITTB0COLUMNMETADATA(TB0ColumnMetaData& meta);
void INITFLOWCOLUMNMETADATA(FlowColumnMetaData& meta);
void INITRAGCOLUMNMETADATA(RagColumnMetaData& meta);
void INITRESVCOLUMNMETADATA(ResvColumnMetaData& meta);
void INITLVLCOLUMNMETADATA(LvlColumnMetaData& meta);
void INITDIVCOLUMNMETADATA(DivColumnMetaData& meta);
void INITRESVINCOLUMNMETADATA(ResvInColumnMetaData& meta);
void INITCOURSECOLUMNMETADATA(CourseColumnMetaData& meta);

// The eight common column keywords; 0 for any other.  -1 for a line without
// a value.
int PARSETB0COLUMNMETADATA(TB0ColumnMetaData& meta, std::string_view keyword, int keyLen, std::string_view value);
// Own keywords of the kind, then PARSETB0COLUMNMETADATA.
int PARSEFLOWCOLUMNMETADATA(FlowColumnMetaData& meta, std::string_view keyword, int keyLen, std::string_view value);
int PARSERESVCOLUMNMETADATA(ResvColumnMetaData& meta, std::string_view keyword, int keyLen, std::string_view value);
int PARSEDIVCOLUMNMETADATA(DivColumnMetaData& meta, std::string_view keyword, int keyLen, std::string_view value);
int PARSERESVINCOLUMNMETADATA(ResvInColumnMetaData& meta, std::string_view keyword, int keyLen,
                              std::string_view value);
// These only forward to PARSETB0COLUMNMETADATA.
int PARSERAGCOLUMNMETADATA(RagColumnMetaData& meta, std::string_view keyword, int keyLen, std::string_view value);
int PARSECOURSECOLUMNMETADATA(CourseColumnMetaData& meta, std::string_view keyword, int keyLen,
                              std::string_view value);
int PARSELVLCOLUMNMETADATA(LvlColumnMetaData& meta, std::string_view keyword, int keyLen, std::string_view value);
