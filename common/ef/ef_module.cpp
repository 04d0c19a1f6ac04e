#include "ef/ef_module.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace {
[[noreturn]] void not_yet(const char* what) { throw std::logic_error(std::string(what) + " is not yet available"); }
}  // namespace

ShedParam::ShedParam() { std::memset(sourceFileName.data(), 0, sourceFileName.size()); }

void INITENSIMPARAM(EnSimParam&) { not_yet("INITENSIMPARAM"); }
void INITCOORDSYSPARAM(CoordSysParam&) { not_yet("INITCOORDSYSPARAM"); }
void INITATTRIBUTE(Attribute&) { not_yet("INITATTRIBUTE"); }
void INITR2CPARAM(R2CParam&) { not_yet("INITR2CPARAM"); }
void INITSHEDPARAM(ShedParam&) { not_yet("INITSHEDPARAM"); }
void INITRAINPARAM(RainParam&) { not_yet("INITRAINPARAM"); }
void INITTEMPPARAM(TempParam&) { not_yet("INITTEMPPARAM"); }
void INITGSMPARAM(GSMParam&) { not_yet("INITGSMPARAM"); }
void INITSWEPARAM(SWEParam&) { not_yet("INITSWEPARAM"); }
int PARSESHEDPARAM(ShedParam&, std::string_view, int, std::string_view) { not_yet("PARSESHEDPARAM"); }
int PARSER2CPARAM(R2CParam&, std::string_view, int, std::string_view) { not_yet("PARSER2CPARAM"); }
int PARSEENSIMPARAM(R2CParam&, std::string_view, int, std::string_view) { not_yet("PARSEENSIMPARAM"); }
int PARSECOORDSYSPARAM(R2CParam&, std::string_view, int, std::string_view) { not_yet("PARSECOORDSYSPARAM"); }
int PARSERAINPARAM(RainParam&, std::string_view, int, std::string_view) { not_yet("PARSERAINPARAM"); }
int PARSETEMPPARAM(TempParam&, std::string_view, int, std::string_view) { not_yet("PARSETEMPPARAM"); }
int PARSEGSMPARAM(GSMParam&, std::string_view, int, std::string_view) { not_yet("PARSEGSMPARAM"); }
int PARSESWEPARAM(SWEParam&, std::string_view, int, std::string_view) { not_yet("PARSESWEPARAM"); }
bool ISLATLONG(std::string_view) { not_yet("ISLATLONG"); }
namespace ef {
int parse_ensim_part(EnSimParam&, std::string_view, int, std::string_view, FileKind) { not_yet("parse_ensim_part"); }
int parse_coordsys_part(CoordSysParam&, std::string_view, int, std::string_view) { not_yet("parse_coordsys_part"); }
}  // namespace ef
void LOADATTRIBUTEDATA(R2CParam&, std::int32_t, std::int32_t, int) { not_yet("LOADATTRIBUTEDATA"); }
bool ISFILETYPER2C(std::string_view) { not_yet("ISFILETYPER2C"); }
bool ISFILETYPETB0(std::string_view) { not_yet("ISFILETYPETB0"); }
bool GETBOOLEAN(std::string_view) { not_yet("GETBOOLEAN"); }
void GOTOSTARTOFDATA(int) { not_yet("GOTOSTARTOFDATA"); }
std::int32_t COUNTDATALINESAFTERHEADER(int) { not_yet("COUNTDATALINESAFTERHEADER"); }
