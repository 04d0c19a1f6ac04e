#include "ef/ef_frames.h"

#include "ef/ef_keywords.h"
#include "ef/ef_parse_utilities.h"

namespace {

// PARSETIMESTAMP's working text and the copy of the part it reads.
constinit rt::Text<32768> STAMPTEXT;
constinit rt::Text<128> STAMPPART;

// Reads the field from a part of the time stamp, cut to 128 characters.  An
// empty part holds no value: the read meets the end of the text and ends the
// run.
void read_part(std::int32_t& field, std::string_view part) {
    STAMPPART = part;
    ef::read_word(STAMPPART.view(), field);
}

// The rest of the time stamp still to read: a run of STAMPTEXT without
// leading or trailing blanks.  Cutting it narrows the view; the text itself
// is not moved.
class StampRest {
  public:
    explicit StampRest(std::string_view s) : rest_(s) { skip_blanks(); }

    bool empty() const { return rest_.empty(); }
    bool holds(char c) const { return rest_.find(c) != std::string_view::npos; }

    // Reads the field from the part before the separator and keeps what
    // follows the separator, without its leading blanks; false, with nothing
    // read, when the separator is not there.
    bool read_up_to(char separator, std::int32_t& field) {
        const std::size_t p = rest_.find(separator);
        if (p == std::string_view::npos) return false;
        read_part(field, rest_.substr(0, p));
        rest_.remove_prefix(p + 1);
        skip_blanks();
        return true;
    }
    // Reads the field from the whole rest, which is then used up.
    void read_all(std::int32_t& field) {
        read_part(field, rest_);
        rest_ = {};
    }
    // The seconds: the digits after a point, when there is one, go to the
    // fraction, and the part before it to the whole seconds.
    void read_seconds(std::int32_t& second, std::int32_t& fraction) {
        const std::size_t p = rest_.find('.');
        if (p != std::string_view::npos) {
            read_part(fraction, rest_.substr(p + 1));
            rest_ = rest_.substr(0, p);
        }
        read_all(second);
    }

  private:
    void skip_blanks() {
        while (!rest_.empty() && rest_.front() == ' ') rest_.remove_prefix(1);
    }
    std::string_view rest_;
};

}  // namespace

void INITTIMESTAMP(TimeStamp& stamp) { stamp = TimeStamp{}; }

void INITFRAMERECORD(FrameRecord& frame) {
    INITTIMESTAMP(frame.timeStamp);
    frame.spareInt1 = 0;
    frame.spareInt2 = 0;
    frame.spareText = "";
}

int PARSEFRAMELINE(FrameRecord& frame, std::string_view keyword, int keyLen, std::string_view value) {
    if (!rt::text_equal(ef::key_part(keyword, keyLen), ":frame")) return 0;
    if (!ef::split_value(value)) return -1;
    ef::read_word(ef::FIRSTWORD.view(), frame.frameNumber);
    if (!ef::next_word()) return -1;
    ef::read_word(ef::FIRSTWORD.view(), frame.stepNumber);
    if (!ef::next_word()) return -1;
    return PARSETIMESTAMP(frame.timeStamp, ef::FIRSTWORD.view()) == 1 ? 1 : -1;
}

int PARSETIMESTAMP(TimeStamp& stamp, std::string_view text) {
    STAMPTEXT = text;
    DETAB(STAMPTEXT);
    StampRest rest(STAMPTEXT.trimmed());

    // The date, when there is one: year/month/day, then a blank.
    if (rest.holds('/')) {
        rest.read_up_to('/', stamp.year);
        if (!rest.read_up_to('/', stamp.month)) return 0;
        if (!rest.read_up_to(' ', stamp.day)) return 0;
    }

    // The time: hour, then minute and seconds when they are given.
    if (!rest.read_up_to(':', stamp.hour)) return 0;
    if (!rest.empty() && !rest.read_up_to(':', stamp.minute)) rest.read_all(stamp.minute);
    if (!rest.empty()) rest.read_seconds(stamp.second, stamp.fraction);
    return 1;
}

std::int32_t TIMESPANHOURS(const TimeStamp& /*first*/, const TimeStamp& /*second*/) { return 0; }
