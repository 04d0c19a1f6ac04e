// The keyword engine that the header parsers of EF_MODULE share: a keyword
// line's keyword is compared with the literals of a table, and the first word
// of its value goes to the field that the matching literal names.  Used by the
// module's own files only.
#pragma once

#include <span>
#include <string_view>

#include "runtime/items.h"
#include "runtime/text.h"

namespace ef {

// The module's working texts for a keyword's value: its first word and what
// follows it.  Overwritten by every parser call.
extern rt::Text<128> FIRSTWORD;
extern rt::Text<32768> RESTOFVALUE;

// The first keyLen characters of the keyword (keyLen kept within it).
inline std::string_view key_part(std::string_view keyword, int keyLen) {
    if (keyLen <= 0) return {};
    return keyword.substr(0, static_cast<std::size_t>(keyLen));
}

// Splits the value into FIRSTWORD and RESTOFVALUE; false when it holds no
// word.
bool split_value(std::string_view value);

// Splits RESTOFVALUE again into FIRSTWORD and RESTOFVALUE: the next word of
// a value already split; false when none is left.
bool next_word();

// Reads the item from a word by a free-format read (an integer, a real, or a
// text cut to the field's width); a word that is not of the item's type ends
// the run with a run-time error stop.
void read_word(std::string_view word, const rt::Item& field);

// Reads the field from the first word of the value alone: 1, or -1 when the
// value holds no word (the field keeps its value).
int store_first_word(const rt::Item& field, std::string_view value);

// One own keyword of a header and the field its value goes to.
template <class Rec>
struct KeywordField {
    std::string_view keyword;
    rt::Item (*field)(Rec&);
};

// The field a member names, as an item: `member<&Rec::field>`.
template <auto Member, class Rec>
rt::Item member(Rec& r) {
    return r.*Member;
}

// The result of the table's keyword on this line, or 0 when the key is none
// of the table's.  The first literal that equals the key decides.
template <class Rec>
int parse_with_table(std::span<const KeywordField<Rec>> table, Rec& header, std::string_view key,
                     std::string_view value) {
    for (const KeywordField<Rec>& k : table) {
        if (rt::text_equal(key, k.keyword)) return store_first_word(k.field(header), value);
    }
    return 0;
}

// A header that extends another: its own keywords first, then the parser of
// the header it extends.
template <class Rec, class Base>
int parse_extending(std::span<const KeywordField<Rec>> own, Rec& header, std::string_view keyword, int keyLen,
                    std::string_view value, int (*base)(Base&, std::string_view, int, std::string_view)) {
    if (const int r = parse_with_table<Rec>(own, header, key_part(keyword, keyLen), value); r != 0) return r;
    return base(header, keyword, keyLen, value);
}

}  // namespace ef
