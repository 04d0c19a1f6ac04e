#include "ef/ef_frames.h"

#include "ef/ef_keywords.h"
#include "ef/ef_parse_utilities.h"

namespace {

// PARSETIMESTAMP's working text and the copy of the part it reads.
rt::Text<32768> STAMPTEXT;
rt::Text<128> STAMPPART;

// The rest of the time stamp still to read: a run of STAMPTEXT without
// leading or trailing blanks.  Cutting it narrows the view; the text itself
// is not moved.
class StampRest {
  public:
    explicit StampRest(std::string_view s) : rest_(s) { skip_blanks(); }

    bool empty() const { return rest_.empty(); }
    // Position (from 1) of the character, 0 when it is not there.
    std::size_t find(char c) const { return rt::index_of(rest_, {&c, 1}); }
    // Characters i to j (from 1).
    std::string_view sub(std::size_t i, std::size_t j) const {
        return j < i ? std::string_view() : rest_.substr(i - 1, j - i + 1);
    }
    std::size_t size() const { return rest_.size(); }
    // Keeps the characters after position p, without their leading blanks.
    void keep_after(std::size_t p) {
        rest_.remove_prefix(p);
        skip_blanks();
    }
    // Keeps the first n characters.
    void keep_first(std::size_t n) { rest_ = rest_.substr(0, n); }

  private:
    void skip_blanks() {
        while (!rest_.empty() && rest_.front() == ' ') rest_.remove_prefix(1);
    }
    std::string_view rest_;
};

// Reads the field from a part of the time stamp, cut to 128 characters.  An
// empty part holds no value: the read meets the end of the text and ends the
// run.
void read_part(std::int32_t& field, std::string_view part) {
    STAMPPART = part;
    ef::read_word(STAMPPART.view(), field);
}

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
    std::size_t p = rest.find('/');
    if (p > 0) {
        read_part(stamp.year, rest.sub(1, p - 1));
        rest.keep_after(p);
        p = rest.find('/');
        if (p == 0) return 0;
        read_part(stamp.month, rest.sub(1, p - 1));
        rest.keep_after(p);
        p = rest.find(' ');
        if (p == 0) return 0;
        read_part(stamp.day, rest.sub(1, p - 1));
        rest.keep_after(p);
    }

    // The time: hour, then minute and seconds when they are given.
    p = rest.find(':');
    if (p == 0) return 0;
    read_part(stamp.hour, rest.sub(1, p - 1));
    rest.keep_after(p);
    if (!rest.empty()) {
        p = rest.find(':');
        if (p > 0) {
            read_part(stamp.minute, rest.sub(1, p - 1));
            rest.keep_after(p);
        } else {
            read_part(stamp.minute, rest.sub(1, rest.size()));
            rest.keep_after(rest.size());
        }
    }
    if (!rest.empty()) {
        p = rest.find('.');
        if (p > 0) {
            read_part(stamp.fraction, rest.sub(p + 1, rest.size()));
            rest.keep_first(p - 1);
        }
        read_part(stamp.second, rest.sub(1, rest.size()));
    }
    return 1;
}

std::int32_t TIMESPANHOURS(const TimeStamp& /*first*/, const TimeStamp& /*second*/) { return 0; }
