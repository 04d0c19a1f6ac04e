// EF_MODULE: the EnSim header records of gridded (r2c) files, their
// initialisers and keyword parsers, and the helpers that work on a file around
// and after its header (loading the attribute data block, telling a file's
// kind from its name, passing over a header).  The module's other parts have
// headers of their own: table headers and column metadata (ef_table.h),
// frames and time stamps (ef_frames.h) and event files (ef_event.h).
//
// Header records are plain structures; a derived record holds its base
// records as parts, in order (R2CParam = EnSimParam, CoordSysParam, then the
// grid fields; ShedParam = R2CParam, then the watershed fields), so every
// field is reached directly (header.xCount, header.attCount, header.projection).
//
// Keyword parsers all have the form PARSE...(header, keyword, keyLen, value)
// and answer 1 (the keyword is this header's and its value was stored), -1
// (the keyword is this header's and its value was refused) or 0 (the keyword
// belongs to no part of this header; nothing changed).  The caller lower-cases
// the keyword and passes its trimmed length; only the first keyLen characters
// take part in the exact comparison.  A value word that does not read as its
// field's integer or real ends the run with a run-time error stop.
//
// The routines keep their working texts in storage of the module's own: they
// are not re-entrant, and the whole program runs on one thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/text.h"
#include "state/table.h"

// ---------------------------------------------------------------------------
// Header records

// Entries of an attribute list; a 1001st ":attributename" line is refused.
constexpr std::int32_t kMaxAttributes = 1000;

// One attribute of a grid.
struct Attribute {
    rt::Text<64> attributeName;   // name given after the number on its ":attributename" line
    rt::Text<16> units;           // no parser fills it
    std::int32_t attributeNumber = 0;
    std::int32_t spareInt = 0;    // no parser fills it
    // The attribute's values, one per raster cell: VAL((i-1)*xCount + j) is row
    // i, column j of the data block.  Absent until LOADATTRIBUTEDATA creates it;
    // the owner frees it with `VAL = {}`.
    state::Table<float> VAL;
};

// The attribute list ATTLIST(1..kMaxAttributes), indexed from 1.
struct AttributeList {
    std::array<Attribute, kMaxAttributes> entries;
    Attribute& operator()(std::int32_t i) { return entries[static_cast<std::size_t>(i - 1)]; }
    const Attribute& operator()(std::int32_t i) const { return entries[static_cast<std::size_t>(i - 1)]; }
};

// The part common to every EnSim header.
struct EnSimParam {
    AttributeList ATTLIST;          // entries 1..attCount in use, in the order of their lines
    std::int32_t attCount = 0;      // ":attributename" lines accepted so far
    std::int32_t dataFormat = 0;    // 0 ascii, 1 binary (second word of ":filetype")
    rt::Text<8> fileType;           // first word of ":filetype"
    rt::Text<32> application;
    rt::Text<32> writtenBy;
    rt::Text<32> creationDate;
    rt::Text<32> dataType;
    rt::Text<16> version;
    rt::Text<64> name;
};

// Coordinate system.
struct CoordSysParam {
    rt::Text<12> projection;
    rt::Text<12> ellipsoid;
    std::int32_t zone = 0;
};

// Gridded header.
struct R2CParam : EnSimParam, CoordSysParam {
    std::int32_t xCount = 0;  // grid columns
    std::int32_t yCount = 0;  // grid rows
    float xDelta = 0.0f;
    float yDelta = 0.0f;
    float xOrigin = 0.0f;
    float yOrigin = 0.0f;
    float angle = 0.0f;
    float unitConversion = 0.0f;
    std::int32_t spareInt = 0;  // no parser fills it
    rt::Text<32> surveyDate;
    rt::Text<32> surveyTime;
};

// Watershed header.
struct ShedParam : R2CParam {
    ShedParam();  // a fresh record: sourceFileName holds zero bytes until a line sets it

    float nominalGridSize_AL = 0.0f;
    float contourInterval = 0.0f;
    float elevConversion = 0.0f;
    std::int32_t classCount = 0;       // land-cover classes
    std::int32_t numRiverClasses = 0;  // river classes
    std::int32_t totalNumOfGrids = 0;  // numbered grid cells
    std::int32_t numGridsInBasin = 0;  // grid cells inside the basin
    std::int32_t debugGridNo = 0;      // the cell to report on
    rt::Text<128> sourceFileName;      // not reset by INITSHEDPARAM
};

// Rain grid header: its own name, distinct from the common header's name.
struct RainParam : R2CParam {
    rt::Text<64> name;             // not set by INITRAINPARAM
    rt::Text<32> attributeUnits;   // not set by INITRAINPARAM
    std::int32_t spareInt1 = 0;
    std::int32_t spareInt2 = 0;
};

// Temperature grid header: the gridded header's fields only.
struct TempParam : R2CParam {};

// Soil-water (GSM) grid header: the gridded header's fields only.
struct GSMParam : R2CParam {};

// Snow water equivalent grid header.
struct SWEParam : R2CParam {
    float initHeatDeficit = 0.0f;
};

// ---------------------------------------------------------------------------
// Initialisers: defaults of every field they own.  Attribute entries,
// dataFormat and sourceFileName keep what they hold; existing VAL arrays are
// not freed (a caller that reuses a record frees them first).

void INITENSIMPARAM(EnSimParam& header);        // seven texts "Unknown", attCount 0
void INITCOORDSYSPARAM(CoordSysParam& header);  // "Cartesian", "Unknown", zone 0
void INITATTRIBUTE(Attribute& attribute);       // name and units "Unknown", numbers 0; VAL untouched
void INITR2CPARAM(R2CParam& header);
void INITSHEDPARAM(ShedParam& header);
void INITRAINPARAM(RainParam& header);
void INITTEMPPARAM(TempParam& header);
void INITGSMPARAM(GSMParam& header);
void INITSWEPARAM(SWEParam& header);

// ---------------------------------------------------------------------------
// Keyword parsers.  `value` is the rest of the keyword line after the keyword;
// it is read, never changed.

// Watershed keywords (":sourcefilename", ":nominalgridsize_al",
// ":contourinterval", ":classcount", ":elevconversion", ":numriverclasses",
// ":totalnumofgrids", ":numgridsinbasin", ":debuggridno"), then PARSER2CPARAM.
int PARSESHEDPARAM(ShedParam& header, std::string_view keyword, int keyLen, std::string_view value);
// Grid keywords (":xcount" ... ":surveytime"), then PARSEENSIMPARAM, then
// PARSECOORDSYSPARAM.
int PARSER2CPARAM(R2CParam& header, std::string_view keyword, int keyLen, std::string_view value);
// Common keywords (":filetype", ":application", ":writtenby", ":creationdate",
// ":datatype", ":version", ":name", ":attributename"); 0 for any other.
int PARSEENSIMPARAM(R2CParam& header, std::string_view keyword, int keyLen, std::string_view value);
// Coordinate keywords (":projection", ":ellipsoid", ":zone"); 0 for any other.
int PARSECOORDSYSPARAM(R2CParam& header, std::string_view keyword, int keyLen, std::string_view value);
// ":name" and ":attributeunits" of the rain header, then PARSER2CPARAM.
int PARSERAINPARAM(RainParam& header, std::string_view keyword, int keyLen, std::string_view value);
int PARSETEMPPARAM(TempParam& header, std::string_view keyword, int keyLen, std::string_view value);
int PARSEGSMPARAM(GSMParam& header, std::string_view keyword, int keyLen, std::string_view value);
// ":initheatdeficit", then PARSER2CPARAM.
int PARSESWEPARAM(SWEParam& header, std::string_view keyword, int keyLen, std::string_view value);

// True when the projection names latitude-longitude coordinates: "latlong"
// in any case, nothing before or after it.
bool ISLATLONG(std::string_view projection);

namespace ef {

// The file kind a header's ":filetype" line must name.
enum class FileKind { R2C, TB0 };

// The engines behind the common and coordinate parsers, on the parts of any
// header record that holds them (gridded and table headers alike).
int parse_ensim_part(EnSimParam& part, std::string_view keyword, int keyLen, std::string_view value,
                     FileKind expected);
int parse_coordsys_part(CoordSysParam& part, std::string_view keyword, int keyLen, std::string_view value);

}  // namespace ef

// ---------------------------------------------------------------------------
// Data-section helpers

// Reads the ascii data block that follows a gridded header from the unit's
// current position into VAL of entries 1..attCount: for each attribute an
// optional comment line (when the first data line begins with "#"), then
// `rows` rows of `columns` values.  Shows the first data line's first 12
// columns on the console.  A row whose read fails or meets the end of the
// file ends early and silently; values no row reached are 0.0.  An end of
// file where a line must be read (the first data line, a comment line) ends
// the run with a run-time error stop, and so do values that memory cannot
// hold and an entry that already owns values: a caller that reuses a record
// frees them first (VAL = {}).
void LOADATTRIBUTEDATA(R2CParam& header, std::int32_t columns, std::int32_t rows, int unit);

// True when the last three non-blank characters of the path, lower-cased, are
// "r2c" (respectively "tb0"); the file is not looked at.
bool ISFILETYPER2C(std::string_view path);
bool ISFILETYPETB0(std::string_view path);

// True when the text's first character, lower-cased, is "y" or "t".
bool GETBOOLEAN(std::string_view text);

// Leaves the unit after the header's ":endheader" line, or after the first
// data line when a data line comes first; returns at the end of the file.
void GOTOSTARTOFDATA(int unit);

// Number of data lines (not blank, not "#") after the header; the unit is
// left at the end of the file.
std::int32_t COUNTDATALINESAFTERHEADER(int unit);
