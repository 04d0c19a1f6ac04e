// Free-format writing: one statement, one or more records of at most 80
// columns, each beginning with a blank; integers in 12 columns, reals in 15,
// double-precision reals in 24, texts as they are.
#include <cstddef>
#include <string_view>

#include "runtime/list_io.h"
#include "runtime/number_format.h"
#include "runtime/record_buffer.h"

namespace rt {

namespace {

constexpr std::size_t kRecordWidth = kFreeRecordWidth;

class FreeFormatWriter {
  public:
    FreeFormatWriter(Unit& u, RecordBuffer& rec) : u_(u), rec_(rec) { start(); }

    // Room for a number field of w columns: a number that would end beyond
    // the last column starts a new record.
    char* number_field(std::size_t w, int& status) {
        if (rec_.size() + w > kRecordWidth) status = next_record();
        return rec_.extend(w);
    }

    // A text goes on where the record stands and continues on the following
    // records when the rest of the record is too short for it.
    int text(const char* s, std::size_t n) {
        int status = 0;
        while (n > 0) {
            if (rec_.size() == kRecordWidth && (status = next_record()) != 0) return status;
            std::size_t take = kRecordWidth - rec_.size();
            if (take > n) take = n;
            rec_.append({s, take});
            s += take;
            n -= take;
        }
        return status;
    }

    int finish() { return u_.write_record(rec_.view()); }

  private:
    void start() {
        rec_.clear();
        rec_.append(' ', 1);
    }
    int next_record() {
        const int status = u_.write_record(rec_.view());
        start();
        return status;
    }

    Unit& u_;
    RecordBuffer& rec_;
};

}  // namespace

int free_format_write_status(Unit& u, Items items) {
    static RecordBuffer rec;
    FreeFormatWriter out(u, rec);
    int status = 0;
    for (const Item& item : items) {
        for (std::size_t k = 0; k < item.count && status == 0; ++k) {
            switch (item.kind) {
                case Item::Kind::Int:
                    format_integer(out.number_field(kFreeIntegerWidth, status), kFreeIntegerWidth, item.int_at(k));
                    break;
                case Item::Kind::Real:
                    format_free_real(out.number_field(kFreeRealWidth, status), item.real_at(k));
                    break;
                case Item::Kind::Double:
                    format_free_double(out.number_field(kFreeDoubleWidth, status), item.double_at(k));
                    break;
                case Item::Kind::Text:
                    status = out.text(item.text_at(k), item.len);
                    break;
            }
        }
        if (status != 0) return status;
    }
    return out.finish();
}

void free_format_write(Unit& u, Items items) { check_status(free_format_write_status(u, items), u); }

void free_format_words(Unit& u, std::string_view text) {
    constexpr std::size_t room = kRecordWidth - 1;  // after the record's blank
    std::string_view rest = text;
    while (rest.size() > room) {
        // The last blank that leaves the record's words within it; a word
        // longer than the record goes on as the record writes it.
        std::size_t cut = rest.substr(0, room + 1).rfind(' ');
        if (cut == std::string_view::npos || cut == 0) cut = room;
        free_format_write(u, {rest.substr(0, cut)});
        rest = rest.substr(cut);
        if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
    free_format_write(u, {rest});
}

}  // namespace rt
