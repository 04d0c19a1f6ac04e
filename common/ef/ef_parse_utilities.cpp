#include "ef/ef_parse_utilities.h"

#include <cstring>

namespace {

// Working copies of the module, overwritten by every call.
constinit rt::Text<kSplitLineLength> LOCALLINE;
constinit rt::Text<kFileRootLength> LOCALVALUE;

// A part of a text with its leading blanks dropped.
std::string_view left_adjusted(std::string_view s) {
    std::size_t k = 0;
    while (k < s.size() && s[k] == ' ') ++k;
    return s.substr(k);
}

// Replaces every character for which `hit` holds by `by`, from position 1 to
// the trimmed length taken at the start; true when one was replaced.
template <class Hit, class By>
bool replace_up_to_trim(rt::TextRef t, Hit hit, By by) {
    const std::size_t n = rt::len_trim(std::string_view(t.ptr, t.len));
    bool changed = false;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = t.ptr[i];
        if (hit(c)) {
            t.ptr[i] = by(c);
            changed = true;
        }
    }
    return changed;
}

}  // namespace

int SPLITLINE(std::string_view line, rt::TextRef first, rt::TextRef rest) {
    LOCALLINE = line;
    DETAB(LOCALLINE);
    LOCALLINE.adjust_left();
    const std::size_t n = LOCALLINE.trimmed_length();
    if (n == 0) return 0;
    char* s = LOCALLINE.data();

    // First blank of the line, taken before any quote is removed.
    const void* blank = std::memchr(s, ' ', n);
    const std::size_t p = blank ? static_cast<std::size_t>(static_cast<const char*>(blank) - s) + 1 : 0;

    if (s[0] == '"') {
        s[0] = ' ';
        const void* close = n > 1 ? std::memchr(s + 1, '"', n - 1) : nullptr;
        if (close) {
            const std::size_t c = static_cast<std::size_t>(static_cast<const char*>(close) - s) + 1;
            s[c - 1] = ' ';
            rt::assign_text(first.ptr, first.len, LOCALLINE.sub(2, c - 1));
            if (c == n) {
                rt::assign_text(rest.ptr, rest.len, {});
                return 1;
            }
            rt::assign_text(rest.ptr, rest.len, left_adjusted(LOCALLINE.sub(c + 1, n)));
            return 2;
        }
        // No closing quote: the first part begins with the blank that took the
        // quote's place.
    }
    if (p > 0) {
        rt::assign_text(first.ptr, first.len, LOCALLINE.sub(1, p));
        rt::assign_text(rest.ptr, rest.len, left_adjusted(LOCALLINE.sub(p + 1, n)));
        return 2;
    }
    rt::assign_text(first.ptr, first.len, LOCALLINE.sub(1, n));
    rt::assign_text(rest.ptr, rest.len, {});
    return 1;
}

std::int32_t COUNTWORDS(std::string_view line) {
    // The runs of non-blank characters of the line's first 32768 characters,
    // tabs counting as blanks.
    if (line.size() > kSplitLineLength) line = line.substr(0, kSplitLineLength);
    std::int32_t words = 0;
    bool in_word = false;
    for (const char c : line) {
        const bool blank = c == ' ' || c == '\t';
        if (!blank && !in_word) ++words;
        in_word = !blank;
    }
    return words;
}

bool DETAB(rt::TextRef line) {
    return replace_up_to_trim(line, [](char c) { return c == '\t'; }, [](char) { return ' '; });
}

bool DESLASH(rt::TextRef line) {
    return replace_up_to_trim(line, [](char c) { return c == '/' || c == '\x1c'; }, [](char) { return ' '; });
}

bool TOLOWERCASE(rt::TextRef text) {
    return replace_up_to_trim(
        text, [](char c) { return c >= 'A' && c <= 'Z'; }, [](char c) { return static_cast<char>(c + 32); });
}

bool ISNUMBER(std::string_view text) {
    for (const char c : rt::trim(text)) {
        if ((c < '0' || c > '9') && c != '.' && c != '-' && c != '+') return false;
    }
    return true;
}

std::int32_t EXTRACTFILENAMEROOT(std::string_view path, rt::TextRef root) {
    LOCALVALUE = path;
    DESLASH(LOCALVALUE);
    LOCALVALUE.adjust_left();
    const std::size_t n = LOCALVALUE.trimmed_length();
    if (n == 0) return 0;
    const std::size_t l = rt::index_of(LOCALVALUE.sub(1, n), " ", true);
    rt::assign_text(root.ptr, root.len, l > 0 ? left_adjusted(LOCALVALUE.sub(l + 1, n)) : LOCALVALUE.sub(1, n));
    return 1;
}

// The conversions run in 64 bits, so that no argument, however far outside
// the calendar, makes the arithmetic undefined; every division truncates
// toward zero as the formulas require.
std::int32_t JDATE(std::int32_t year, std::int32_t month, std::int32_t day) {
    const std::int64_t y = year, m = month, d = day;
    const std::int64_t a = (m - 14) / 12;
    const std::int64_t jd = d - 32075 + 1461 * (y + 4800 + a) / 4 + 367 * (m - 2 - 12 * a) / 12 -
                            3 * ((y + 4900 + a) / 100) / 4;
    return static_cast<std::int32_t>(jd);
}

void GDATE(std::int32_t julianDay, std::int32_t& year, std::int32_t& month, std::int32_t& day) {
    std::int64_t l = static_cast<std::int64_t>(julianDay) + 68569;
    const std::int64_t n = 4 * l / 146097;
    l = l - (146097 * n + 3) / 4;
    std::int64_t i = 4000 * (l + 1) / 1461001;
    l = l - 1461 * i / 4 + 31;
    std::int64_t j = 80 * l / 2447;
    const std::int64_t k = l - 2447 * j / 80;
    l = j / 11;
    j = j + 2 - 12 * l;
    i = 100 * (n - 49) + i + l;
    year = static_cast<std::int32_t>(i);
    month = static_cast<std::int32_t>(j);
    day = static_cast<std::int32_t>(k);
}
