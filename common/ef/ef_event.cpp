/*
 * Parses one keyword line of an event file into an EventParam: INITEVENTPARAM sets the few
 * defaults first, then PARSEEVENTPARAM is called once per line. Each keyword is found in the table
 * kEventKeywords, whose rows pair it with an accessor for the field it fills and a rule for its
 * value word. A value is read from the word that a successful ef::split_value leaves in
 * ef::FIRSTWORD; name-only keywords pass it through the shared FILEROOT first. A keyword missing
 * from the table stops the run.
 */
#include "ef/ef_event.h"

#include "ef/ef_keywords.h"
#include "ef/ef_parse_utilities.h"
#include "runtime/items.h"
#include "runtime/list_io.h"
#include "runtime/stops.h"

namespace {

// What an event keyword does with its value word.
enum class EventRule {
    Store,     // the word goes to the field
    NameOnly,  // the name after the word's last forward slash goes to the field
    Kenue,     // the flag goes to kenueflg, then is copied to ensimflg
    Discard,   // the word is required and stored nowhere
};

// One row of the keyword table; `field` yields an rt::Item for that field of the EventParam passed
// in, so that ef::read_word can write the value into it.
struct EventKeyword {
    std::string_view keyword;
    rt::Item (*field)(EventParam&);  // none for Discard
    // Store is the default, so rows for plain fields give only the keyword and the accessor.
    EventRule rule = EventRule::Store;
};

using ef::member;
using E = EventParam;

// Turns each file-name slot into a plain function that fits `field`, so a file keyword's row can
// name its slot by number.
template <std::int32_t Slot>
rt::Item slot(EventParam& e) {
    // A slot number outside 1..kEventFileSlots in the table fails the build instead of reaching
    // fileName at run time.
    static_assert(Slot >= 1 && Slot <= kEventFileSlots);
    return e.fileName(Slot);
}

// Scanned in order, and keys are compared whole, so ":precipscalefactor" never matches
// ":eventprecipscalefactor". Slot numbers that no row names (for example 4 and 16 to 18) are set
// by no keyword here. Only the Discard rows have a null accessor, and the Discard case never calls
// it.
const EventKeyword kEventKeywords[] = {
    // Integers
    {":year", member<&E::year>},
    {":month", member<&E::month>},
    {":day", member<&E::day>},
    {":hour", member<&E::hour>},
    {":deltat_report", member<&E::deltat_report>},
    {":spinupevents", member<&E::spinupevents>},
    {":noeventstofollow", member<&E::noeventstofollow>},
    // Reals
    {":intsoilmoisture", member<&E::intsoilmoisture>},
    {":rainconvfactor", member<&E::rainconvfactor>},
    {":eventprecipscalefactor", member<&E::eventprecipscalefactor>},
    {":precipscalefactor", member<&E::precipscalefactor>},
    {":eventsnowscalefactor", member<&E::eventsnowscalefactor>},
    {":snowscalefactor", member<&E::snowscalefactor>},
    {":eventtempscalefactor", member<&E::eventtempscalefactor>},
    {":tempscalefactor", member<&E::tempscalefactor>},
    {":disaggregate", member<&E::disaggregate>},
    {":hoursraindata", member<&E::hoursraindata>},
    {":hoursflowdata", member<&E::hoursflowdata>},
    // Switches
    {":snwflg", member<&E::snwflg>},
    {":sedflg", member<&E::sedflg>},
    {":vapflg", member<&E::vapflg>},
    {":smrflg", member<&E::smrflg>},
    {":resinflg", member<&E::resinflg>},
    {":tbcflg", member<&E::tbcflg>},
    {":resumflg", member<&E::resumflg>},
    {":contflg", member<&E::contflg>},
    {":routeflg", member<&E::routeflg>},
    {":crseflg", member<&E::crseflg>},
    {":ensimflg", member<&E::ensimflg>},
    {":kenueflg", member<&E::kenueflg>, EventRule::Kenue},
    {":picflg", member<&E::picflg>},
    {":wetflg", member<&E::wetflg>},
    {":modelflg", member<&E::modelflg>},
    {":shdflg", member<&E::shdflg>},
    {":trcflg", member<&E::trcflg>},
    {":frcflg", member<&E::frcflg>},
    {":initflg", member<&E::initflg>},
    {":grdflg", member<&E::grdflg>},
    {":ntrlflg", member<&E::ntrlflg>},
    {":nudgeflg", member<&E::nudgeflg>},
    {":resetflg", member<&E::resetflg>},
    {":hdrflg", member<&E::hdrflg>},
    {":divertflg", member<&E::divertflg>},
    {":pafflg", member<&E::pafflg>},
    {":fliflg", member<&E::fliflg>},
    {":lakeflg", member<&E::lakeflg>},
    {":iceflg", member<&E::iceflg>},
    {":icerivflg", member<&E::icerivflg>},
    {":icelakeflg", member<&E::icelakeflg>},
    {":tb0flg", member<&E::tb0flg>},
    {":xmlflg", member<&E::xmlflg>},
    {":nbsflg", member<&E::nbsflg>},
    // File names
    {":basinfilename", slot<1>, EventRule::NameOnly},
    {":parfilename", slot<2>, EventRule::NameOnly},
    {":pointdatalocations", slot<3>},
    {":pointprecip", slot<5>},
    {":streamflowdatafile", slot<6>},
    {":reservoirreleasefile", slot<7>},
    {":reservoirinflowfile", slot<8>},
    {":radarfile", slot<9>},
    {":griddedrainfile", slot<10>},
    {":rawradarfile", slot<11>},
    {":clutterfile", slot<12>},
    {":snowcoverdepletioncurve", slot<13>},
    {":pointtemps", slot<14>},
    {":griddedtemperaturefile", slot<15>},
    {":griddednetradiation", slot<19>},
    {":pointnetradiation", slot<20>},
    {":griddedhumidity", slot<21>},
    {":griddedlongwave", slot<23>},
    {":griddedshortwave", slot<24>},
    {":griddedatmpressure", slot<25>},
    {":pointhumidity", slot<26>},
    {":pointlongwave", slot<28>},
    {":pointshortwave", slot<29>},
    {":pointatmpressure", slot<30>},
    {":griddedrunoff", slot<31>},
    {":griddedrecharge", slot<32>},
    {":griddedleakage", slot<33>},
    {":griddedsnowfile", slot<34>},
    {":snowcoursefile", slot<35>},
    {":griddedinitsnowweq", slot<36>},
    {":griddedinitsoilmoisture", slot<37>},
    {":griddedinitlzs", slot<38>},
    {":pointsoilmoisture", slot<39>},
    {":waterqualitydatafile", slot<40>},
    {":channelparfile", slot<41>},
    {":pointsnow", slot<44>},
    {":pointdrain", slot<45>},
    {":pointdsnow", slot<46>},
    {":griddedsnow", slot<47>},
    {":griddeddrain", slot<48>},
    {":griddeddsnow", slot<49>},
    {":initlakelevel", slot<50>},
    {":griddedevaporation", slot<51>},
    {":diversionflowfile", slot<52>},
    {":observedlakelevel", slot<53>},
    {":observedswe", slot<54>},
    {":flowinit", slot<55>},
    {":pointwindspd", slot<56>},
    {":pointwinddir", slot<57>},
    {":griddedwindspd", slot<58>},
    {":griddedwinddir", slot<59>},
    {":climatenormalsdiff", slot<60>},
    {":griddeddailydifference", slot<62>},
    {":pointhourlyprecip", slot<63>},
    {":pointdailyprecip", slot<64>},
    {":griddedhourlyprecip", slot<65>},
    {":griddeddailyprecip", slot<68>},
    // Known, and their values are not kept
    {":griddedwind", nullptr, EventRule::Discard},
    {":pointwind", nullptr, EventRule::Discard},
};

// The name after the last forward slash of a file keyword's word.
constinit rt::Text<128> FILEROOT;

// The notice for a keyword that no table holds, then the stop.
[[noreturn]] void unknown_event_keyword(std::string_view key) {
    rt::console_line({});
    rt::console_line({key});
    for (std::string_view line : {"This key word is not recognized", "Please update this program",
                                  "to the latest version"})
        rt::console_line({line});
    rt::console_line({});
    for (std::string_view line :
         {"If this exec is an older version & you would", "like to use it on a newer event file that has",
          "keywords that have been added since this exec", "was built, please edit the event files to",
          "delete these unrecognized lines", "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!"})
        rt::console_line({line});
    rt::console_line({});
    rt::stop_with_message("Program aborted in EF_module @ 2763");
}

}  // namespace

// Sets only the date, the hour, the report step and the spin-up count; every other field keeps
// what it held. The report step starts at 1, not 0.
void INITEVENTPARAM(EventParam& event) {
    event.year = 0;
    event.month = 0;
    event.hour = 0;
    event.day = 0;
    event.deltat_report = 1;
    event.spinupevents = 0;
}

// Returns 1 once a table keyword's value has been taken, and -1 when its value has no word or no
// file-name root. For an unknown keyword it does not return.
int PARSEEVENTPARAM(EventParam& event, std::string_view keyword, int keyLen, std::string_view value) {
    // Only the key part of `keyword` that ef::key_part takes, given keyLen, is compared with the
    // table's keywords.
    const std::string_view key = ef::key_part(keyword, keyLen);
    for (const EventKeyword& k : kEventKeywords) {
        if (!rt::text_equal(key, k.keyword)) continue;
        // Discard keywords also need a word here, so a bare ":pointwind" line returns -1.
        if (!ef::split_value(value)) return -1;
        switch (k.rule) {
            case EventRule::Store:
                ef::read_word(ef::FIRSTWORD.view(), k.field(event));
                break;
            case EventRule::NameOnly:
                // The word is cut to the name after its last forward slash, so
                // "../basin/x_shd.r2c" becomes "x_shd.r2c". A zero result from EXTRACTFILENAMEROOT
                // counts as failure.
                if (EXTRACTFILENAMEROOT(ef::FIRSTWORD.view(), FILEROOT) == 0) return -1;
                ef::read_word(FILEROOT.view(), k.field(event));
                break;
            case EventRule::Kenue:
                ef::read_word(ef::FIRSTWORD.view(), k.field(event));
                // A ":kenueflg" line overwrites ensimflg with its own value. A later ":ensimflg"
                // line changes it again, so the order of the two lines decides which value stands.
                event.ensimflg = event.kenueflg;
                break;
            case EventRule::Discard:
                break;
        }
        // The first matching row ends the scan, and no later row is looked at.
        return 1;
    }
    // An unknown keyword stops the run here with its notice, so no return is needed after the
    // loop.
    unknown_event_keyword(key);
}
