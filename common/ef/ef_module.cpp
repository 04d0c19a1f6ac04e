/*
 * Defines the module's shared keyword state and helpers, the keyword table of each header kind,
 * the initialisers, the keyword parsers and the helpers that read a file around its header. A
 * derived header's parser tries its own table first and then PARSER2CPARAM, which tries the grid
 * table, then the common keywords, then the coordinate ones; the first nonzero answer ends the
 * search. Every table lookup goes through split_value, so FIRSTWORD and RESTOFVALUE hold only the
 * latest line's words. The data helpers share the module's working texts, and LOADATTRIBUTEDATA
 * relies on attCount, which the ":attributename" lines must set before the data block is read.
 */
#include "ef/ef_module.h"

#include <cstring>
#include <initializer_list>
#include <new>
#include <span>
#include <string>

#include "ef/ef_keywords.h"
#include "ef/ef_parse_utilities.h"
#include "runtime/items.h"
#include "runtime/layout.h"
#include "runtime/list_io.h"
#include "runtime/stops.h"
#include "runtime/units.h"

namespace ef {

// split_value fills both texts and next_word consumes RESTOFVALUE one word at a time, so a parser
// must take every word it needs before another line is split.
constinit rt::Text<128> FIRSTWORD;
constinit rt::Text<32768> RESTOFVALUE;

// SPLITLINE's nonzero answer is taken to mean that a first word was found.
bool split_value(std::string_view value) { return SPLITLINE(value, FIRSTWORD, RESTOFVALUE) != 0; }

// Splits RESTOFVALUE into itself, so each call drops the word it hands out.
bool next_word() { return SPLITLINE(RESTOFVALUE, FIRSTWORD, RESTOFVALUE) != 0; }

void read_word(std::string_view word, const rt::Item& field) {
    rt::InternalUnit u(word);
    rt::free_format_read(u, {field});
}

// Only the first word is read; any words after it stay in RESTOFVALUE and are ignored. On -1 the
// field has not been touched.
int store_first_word(const rt::Item& field, std::string_view value) {
    if (!split_value(value)) return -1;
    read_word(FIRSTWORD.view(), field);
    return 1;
}

}  // namespace ef

namespace {

using ef::FIRSTWORD;
using ef::key_part;
using ef::member;
using ef::KeywordField;
using ef::parse_with_table;
using ef::split_value;

// ---------------------------------------------------------------------------
// Working texts of the module, kept between calls and overwritten by each.

constinit rt::Text<12> PROJECTION;      // ISLATLONG's lower-cased copy
constinit rt::Text<256> TMPSTRING;      // the file-type tests' and GETBOOLEAN's copy
// Only 12 characters are kept: enough for the "#" test and the console echo of the first data
// line.
constinit rt::Text<12> DATALINE;        // LOADATTRIBUTEDATA's first data line, and each comment line
constinit rt::Text<32768> HEADERLINE;   // GOTOSTARTOFDATA's line, keyword and value
constinit rt::Text<128> HEADERKEY;
constinit rt::Text<32768> HEADERVALUE;
constinit rt::Text<256> COUNTLINE;      // COUNTDATALINESAFTERHEADER's line

// One record on standard output made of the pieces as they are: no leading
// blank and nothing between them.
void console_record(std::initializer_list<std::string_view> pieces) {
    // The pieces are joined before writing so they come out as one record with nothing added
    // between them.
    std::string rec;
    for (std::string_view p : pieces) rec.append(p);
    rt::console_out().write_record(rec);
}

// ---------------------------------------------------------------------------
// Own keywords of each header kind, in the order of their tests.

const KeywordField<ShedParam> kShedKeywords[] = {
    {":sourcefilename", member<&ShedParam::sourceFileName>},
    {":nominalgridsize_al", member<&ShedParam::nominalGridSize_AL>},
    {":contourinterval", member<&ShedParam::contourInterval>},
    {":classcount", member<&ShedParam::classCount>},
    {":elevconversion", member<&ShedParam::elevConversion>},
    {":numriverclasses", member<&ShedParam::numRiverClasses>},
    {":totalnumofgrids", member<&ShedParam::totalNumOfGrids>},
    {":numgridsinbasin", member<&ShedParam::numGridsInBasin>},
    {":debuggridno", member<&ShedParam::debugGridNo>},
};

// In PARSER2CPARAM these are tested before the common and coordinate keywords.
const KeywordField<R2CParam> kGridKeywords[] = {
    {":xcount", member<&R2CParam::xCount>},
    {":ycount", member<&R2CParam::yCount>},
    {":xdelta", member<&R2CParam::xDelta>},
    {":ydelta", member<&R2CParam::yDelta>},
    {":xorigin", member<&R2CParam::xOrigin>},
    {":yorigin", member<&R2CParam::yOrigin>},
    {":angle", member<&R2CParam::angle>},
    {":unitconversion", member<&R2CParam::unitConversion>},
    {":surveydate", member<&R2CParam::surveyDate>},
    {":surveytime", member<&R2CParam::surveyTime>},
};

// The common keywords between ":filetype" (first) and ":attributename"
// (last), which have rules of their own.
const KeywordField<EnSimParam> kCommonKeywords[] = {
    {":application", member<&EnSimParam::application>},
    {":writtenby", member<&EnSimParam::writtenBy>},
    {":creationdate", member<&EnSimParam::creationDate>},
    {":datatype", member<&EnSimParam::dataType>},
    {":version", member<&EnSimParam::version>},
    {":name", member<&EnSimParam::name>},
};

const KeywordField<CoordSysParam> kCoordKeywords[] = {
    {":projection", member<&CoordSysParam::projection>},
    {":ellipsoid", member<&CoordSysParam::ellipsoid>},
    {":zone", member<&CoordSysParam::zone>},
};

// Because PARSERAINPARAM tries this table before PARSER2CPARAM, a rain header's ":name" line fills
// RainParam::name and never reaches the common name, which keeps "Unknown".
const KeywordField<RainParam> kRainKeywords[] = {
    {":name", member<&RainParam::name>},
    {":attributeunits", member<&RainParam::attributeUnits>},
};

const KeywordField<SWEParam> kSnowKeywords[] = {
    {":initheatdeficit", member<&SWEParam::initHeatDeficit>},
};

// ":filetype": the file kind as first word, "ascii" or "binary" as second.
int parse_file_type(EnSimParam& h, std::string_view value, ef::FileKind expected) {
    // fileType is stored before the kind is checked, so a refused or incomplete line still leaves
    // fileType overwritten.
    if (!split_value(value)) return -1;
    h.fileType = FIRSTWORD;
    const bool r2c = expected == ef::FileKind::R2C;
    if (!rt::text_equal(FIRSTWORD.view(), r2c ? "r2c" : "tb0")) {
        console_record({"ERROR in file: "});
        console_record({r2c ? "Expected: r2c" : "Expected: TB0", " Found: ", FIRSTWORD.view()});
        return -1;
    }
    // With no second word the answer is -1 and dataFormat keeps its value.
    if (!ef::next_word()) return -1;
    // The format word is lowered first, so "ASCII" and "Ascii" both give 0.
    TOLOWERCASE(FIRSTWORD);
    if (FIRSTWORD == "ascii") {
        h.dataFormat = 0;
    } else if (FIRSTWORD == "binary") {
        h.dataFormat = 1;
    } else {
        console_record({" Stopped: ", "invalid file format"});
        return -1;
    }
    return 1;
}

// ":attributename": the attribute's number, then its name, into the next
// entry of the attribute list.  A line that would take an entry beyond the
// list is refused.
int parse_attribute_name(EnSimParam& h, std::string_view value) {
    if (!split_value(value)) return -1;
    // The number test comes before the count changes, so a line whose first word is not a number
    // leaves the list untouched.
    if (!ISNUMBER(FIRSTWORD)) {
        console_record({"Read '", FIRSTWORD.trimmed(), "'", " but expected a number"});
        return -1;
    }
    // With 1000 entries in use, the next line is refused here without raising attCount.
    if (h.attCount < 0 || h.attCount >= kMaxAttributes) return -1;
    // The count is raised before the words are read, so a line that has a number but no name still
    // takes an entry, with its number stored and its name unchanged.
    h.attCount += 1;
    Attribute& entry = h.ATTLIST(h.attCount);
    ef::read_word(FIRSTWORD.view(), entry.attributeNumber);
    if (!ef::next_word()) return -1;
    ef::read_word(FIRSTWORD.view(), entry.attributeName);
    return 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Records and initialisers

ShedParam::ShedParam() { std::memset(sourceFileName.data(), 0, sourceFileName.size()); }

// Setting attCount to 0 makes the next ":attributename" reuse entry 1; if that entry still owns
// VAL, LOADATTRIBUTEDATA stops the run in create_values.
void INITENSIMPARAM(EnSimParam& header) {
    header.fileType = "Unknown";
    header.application = "Unknown";
    header.writtenBy = "Unknown";
    header.creationDate = "Unknown";
    header.dataType = "Unknown";
    header.version = "Unknown";
    header.name = "Unknown";
    header.attCount = 0;
}

void INITCOORDSYSPARAM(CoordSysParam& header) {
    header.projection = "Cartesian";
    header.ellipsoid = "Unknown";
    header.zone = 0;
}

void INITATTRIBUTE(Attribute& attribute) {
    attribute.attributeName = "Unknown";
    attribute.units = "Unknown";
    attribute.attributeNumber = 0;
    attribute.spareInt = 0;
}

// unitConversion becomes 1.0 here; a record that never passes through this initialiser keeps the
// structure's default of 0.
void INITR2CPARAM(R2CParam& header) {
    INITENSIMPARAM(header);
    INITCOORDSYSPARAM(header);
    header.xCount = 0;
    header.yCount = 0;
    header.xDelta = 0.0f;
    header.yDelta = 0.0f;
    header.xOrigin = 0.0f;
    header.yOrigin = 0.0f;
    header.angle = 0.0f;
    header.unitConversion = 1.0f;
    header.R2CParam::spareInt = 0;
    header.surveyDate = "Unknown";
    header.surveyTime = "Unknown";
}

// The gridded defaults are set first, then the watershed fields; elevConversion, like
// unitConversion, defaults to 1.0.
void INITSHEDPARAM(ShedParam& header) {
    INITR2CPARAM(header);
    header.nominalGridSize_AL = 0.0f;
    header.contourInterval = 0.0f;
    header.elevConversion = 1.0f;
    header.classCount = 0;
    header.numRiverClasses = 0;
    header.totalNumOfGrids = 0;
    header.numGridsInBasin = 0;
    header.debugGridNo = 0;
}

// Only the spare integers are reset here; name and attributeUnits keep whatever they held.
void INITRAINPARAM(RainParam& header) {
    INITR2CPARAM(header);
    header.spareInt1 = 0;
    header.spareInt2 = 0;
}

void INITTEMPPARAM(TempParam& header) { INITR2CPARAM(header); }

void INITGSMPARAM(GSMParam& header) { INITR2CPARAM(header); }

void INITSWEPARAM(SWEParam& header) {
    INITR2CPARAM(header);
    header.initHeatDeficit = 0.0f;
}

// ---------------------------------------------------------------------------
// Keyword parsers

namespace ef {

// ":filetype" is tested first, then the table, then ":attributename". The key is the first keyLen
// characters; for example, ":zone   " with keyLen 5 gives ":zone", and a keyLen of 0 or less gives
// an empty key that matches nothing.
int parse_ensim_part(EnSimParam& part, std::string_view keyword, int keyLen, std::string_view value,
                     FileKind expected) {
    const std::string_view key = key_part(keyword, keyLen);
    if (rt::text_equal(key, ":filetype")) return parse_file_type(part, value, expected);
    if (const int r = parse_with_table<EnSimParam>(kCommonKeywords, part, key, value); r != 0) return r;
    if (rt::text_equal(key, ":attributename")) return parse_attribute_name(part, value);
    return 0;
}

int parse_coordsys_part(CoordSysParam& part, std::string_view keyword, int keyLen, std::string_view value) {
    return parse_with_table<CoordSysParam>(kCoordKeywords, part, key_part(keyword, keyLen), value);
}

}  // namespace ef

// The expected kind is fixed to R2C here, so a gridded header's ":filetype tb0" line is refused
// with -1.
int PARSEENSIMPARAM(R2CParam& header, std::string_view keyword, int keyLen, std::string_view value) {
    return ef::parse_ensim_part(header, keyword, keyLen, value, ef::FileKind::R2C);
}

int PARSECOORDSYSPARAM(R2CParam& header, std::string_view keyword, int keyLen, std::string_view value) {
    return ef::parse_coordsys_part(header, keyword, keyLen, value);
}

// A -1 answer ends the chain just like 1, so a refused grid value is never offered to the common
// or coordinate parsers.
int PARSER2CPARAM(R2CParam& header, std::string_view keyword, int keyLen, std::string_view value) {
    if (const int r = parse_with_table<R2CParam>(kGridKeywords, header, key_part(keyword, keyLen), value); r != 0)
        return r;
    if (const int r = PARSEENSIMPARAM(header, keyword, keyLen, value); r != 0) return r;
    return PARSECOORDSYSPARAM(header, keyword, keyLen, value);
}

// For example, ":xcount 40" on a watershed header is 0 from kShedKeywords, then 1 from
// kGridKeywords, with xCount set to 40.
int PARSESHEDPARAM(ShedParam& header, std::string_view keyword, int keyLen, std::string_view value) {
    return ef::parse_extending<ShedParam>(kShedKeywords, header, keyword, keyLen, value, PARSER2CPARAM);
}

int PARSERAINPARAM(RainParam& header, std::string_view keyword, int keyLen, std::string_view value) {
    return ef::parse_extending<RainParam>(kRainKeywords, header, keyword, keyLen, value, PARSER2CPARAM);
}

int PARSETEMPPARAM(TempParam& header, std::string_view keyword, int keyLen, std::string_view value) {
    return PARSER2CPARAM(header, keyword, keyLen, value);
}

int PARSEGSMPARAM(GSMParam& header, std::string_view keyword, int keyLen, std::string_view value) {
    return PARSER2CPARAM(header, keyword, keyLen, value);
}

int PARSESWEPARAM(SWEParam& header, std::string_view keyword, int keyLen, std::string_view value) {
    return ef::parse_extending<SWEParam>(kSnowKeywords, header, keyword, keyLen, value, PARSER2CPARAM);
}

// For example, "LatLong" is lowered to "latlong", whose trimmed length is 7, so the answer is
// true; "latlongx" fails the length test.
bool ISLATLONG(std::string_view projection) {
    PROJECTION = projection;
    TOLOWERCASE(PROJECTION);
    return PROJECTION.trimmed_length() == 7 && PROJECTION.sub(1, 7) == "latlong";
}

// ---------------------------------------------------------------------------
// Data-section helpers

namespace {

// Creates the `n` values of an attribute.  An attribute that holds values
// already, or values that memory cannot hold, end the run as a failed
// statement on the unit whose data they were to take.
void create_values(Attribute& a, std::int64_t n, rt::Unit& u) {
    // The existence test comes before create, so an entry left over from an earlier load stops the
    // run rather than being replaced.
    if (a.VAL.exists()) rt::run_time_error_stop(rt::kErrTableExists, u);
    try {
        a.VAL.create(n);
    } catch (const std::bad_alloc&) {
        rt::run_time_error_stop(rt::kErrNoMemory, u);
    }
}

}  // namespace

void LOADATTRIBUTEDATA(R2CParam& header, std::int32_t columns, std::int32_t rows, int unit) {
    rt::Unit& u = rt::unit(unit);
    // The first data line is read only to decide whether comment lines are present and to echo it;
    // step_back then returns the unit to that line.
    rt::read_line(u, DATALINE);
    const std::int32_t first_record = 1;
    rt::free_format_write(rt::console_out(), {first_record, DATALINE});
    const bool comment_lines = DATALINE.at1(1) == '#';
    // Without this step back, the first data line would be lost from the first attribute's block.
    rt::step_back(unit);

    // Sizes in 64 bits; a grid with no columns or no rows has no values.
    const std::int64_t cols = columns;
    // For example, 40 columns and 30 rows give 1200 values. The product is taken in 64 bits so
    // that large column and row counts cannot overflow.
    const std::int64_t values = columns > 0 && rows > 0 ? cols * rows : 0;
    bool at_end = false;
    for (std::int32_t i = 1; i <= header.attCount; ++i) {
        Attribute& a = header.ATTLIST(i);
        create_values(a, values, u);
        // Whether comment lines are present is decided from the first data line alone, and then
        // one such line is read before every attribute's rows.
        if (comment_lines) rt::free_format_read(u, {DATALINE});
        // Once a row meets the end of the file every later row would too, so the
        // remaining rows are passed over.
        for (std::int64_t j = 1; j <= rows && !at_end; ++j) {
            // Row j fills values (j-1)*cols+1 to j*cols; for example, row 2 of a 40-column grid
            // fills values 41 to 80.
            const int status = rt::free_format_read_status(u, {a.VAL.slice((j - 1) * cols + 1, j * cols)});
            // Only the end status stops later rows, and at_end is never reset, so attributes after
            // the end get their values created but read no rows. A row read that fails in another
            // way is left behind and the next row is still read.
            at_end = status == rt::kStatusEnd;
        }
    }
}

namespace {

// The path's last three non-blank characters, lower-cased, equal `kind`.
bool name_ends_with(std::string_view path, std::string_view kind) {
    TMPSTRING = path;
    TOLOWERCASE(TMPSTRING);
    const std::size_t n = TMPSTRING.trimmed_length();
    // sub is 1-based and inclusive; for example, "Basin.R2C" lowers to a trimmed length of 9, and
    // sub(7, 9) is "r2c". The n >= 3 test keeps the start at 1 or above.
    return n >= 3 && TMPSTRING.sub(n - 2, n) == kind;
}

}  // namespace

bool ISFILETYPER2C(std::string_view path) { return name_ends_with(path, "r2c"); }

bool ISFILETYPETB0(std::string_view path) { return name_ends_with(path, "tb0"); }

bool GETBOOLEAN(std::string_view text) {
    TMPSTRING = text;
    TOLOWERCASE(TMPSTRING);
    // Only the first character counts: "yes", "True" and "t" all give true, and any other first
    // character gives false.
    return TMPSTRING.at1(1) == 'y' || TMPSTRING.at1(1) == 't';
}

void GOTOSTARTOFDATA(int unit) {
    rt::Unit& u = rt::unit(unit);
    // The "#" seed makes the first pass read a line instead of returning at once.
    HEADERLINE = "#";
    bool header_end = false;
    for (;;) {
        const char c = HEADERLINE.at1(1);
        // The end of the header is tested only on the next pass, so the unit stays just after the
        // ":endheader" line and the following data line is not read.
        if (header_end) return;
        if (c != '#' && c != ':' && HEADERLINE.trimmed_length() > 0) return;  // a data line
        const int status = rt::read_line_status(u, HEADERLINE);
        if (status == rt::kStatusEnd) return;  // the file ended first: the unit stays at its end
        if (status != 0) rt::run_time_error_stop(status, u);
        // Tabs become blanks and the line is moved left, so indented keywords and comment marks
        // are still recognised and blank lines fall through to the next read.
        DETAB(HEADERLINE);
        HEADERLINE.adjust_left();
        if (HEADERLINE.at1(1) == ':') {
            SPLITLINE(HEADERLINE, HEADERKEY, HEADERVALUE);
            TOLOWERCASE(HEADERKEY);
            // For example, ":EndHeader  x" splits into the key ":EndHeader", which is lowered to
            // ":endheader" and ends the header.
            header_end = HEADERKEY == ":endheader";
        }
    }
}

std::int32_t COUNTDATALINESAFTERHEADER(int unit) {
    // When a data line comes before any ":endheader", GOTOSTARTOFDATA has already read that line,
    // so it is not counted.
    GOTOSTARTOFDATA(unit);
    rt::Unit& u = rt::unit(unit);
    std::int32_t count = 0;
    while (!rt::at_end_of_file(unit)) {
        const int status = rt::read_line_status(u, COUNTLINE);
        if (status == rt::kStatusEnd) break;
        if (status != 0) rt::run_time_error_stop(status, u);
        DETAB(COUNTLINE);
        COUNTLINE.adjust_left();
        // A line that is blank after moving left, or that begins with "#", is not counted.
        if (COUNTLINE.trimmed_length() > 0 && COUNTLINE.at1(1) != '#') ++count;
    }
    return count;
}
