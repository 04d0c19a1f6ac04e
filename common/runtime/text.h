// Blank-padded texts: every text of the system has a fixed length; assignment
// cuts or pads with blanks, comparison ignores trailing blanks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace rt {

// Position of the last character that is not a blank (byte 32); 0 when none.
inline std::size_t len_trim(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return n;
}

inline std::string_view trim(std::string_view s) { return s.substr(0, len_trim(s)); }

// Three-way comparison with the shorter operand taken as blank-padded to the
// longer one; bytes compare as unsigned values.
inline int text_compare(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    if (n > 0) {
        const int c = std::memcmp(a.data(), b.data(), n);
        if (c != 0) return c < 0 ? -1 : 1;
    }
    const std::string_view rest = a.size() > n ? a.substr(n) : b.substr(n);
    const int sign = a.size() > n ? 1 : -1;
    for (unsigned char ch : rest) {
        if (ch != ' ') return ch < ' ' ? -sign : sign;
    }
    return 0;
}

inline bool text_equal(std::string_view a, std::string_view b) { return text_compare(a, b) == 0; }

// Blank-padded assignment into a buffer of n characters.  Safe when the source
// overlaps the target.
inline void assign_text(char* dst, std::size_t n, std::string_view src) {
    const std::size_t m = src.size() < n ? src.size() : n;
    if (m > 0) std::memmove(dst, src.data(), m);
    if (n > m) std::memset(dst + m, ' ', n - m);
}

// Leading blanks removed and the same number appended; the length stays.
inline void adjustl(char* s, std::size_t n) {
    std::size_t k = 0;
    while (k < n && s[k] == ' ') ++k;
    if (k == 0 || k == n) return;
    std::memmove(s, s + k, n - k);
    std::memset(s + n - k, ' ', k);
}

inline std::string adjustl(std::string_view s) {
    std::string r(s);
    adjustl(r.data(), r.size());
    return r;
}

// Position (from 1) of the first occurrence of `sub` in `s`, or of the last
// one when `back` is set; 0 when there is none.  An empty `sub` is found at 1
// (forward) or at len(s) + 1 (backward).
inline std::size_t index_of(std::string_view s, std::string_view sub, bool back = false) {
    const std::size_t p = back ? s.rfind(sub) : s.find(sub);
    return p == std::string_view::npos ? 0 : p + 1;
}

// Concatenation keeps the trailing blanks of both operands.
inline std::string concat(std::string_view a, std::string_view b) {
    std::string r;
    r.reserve(a.size() + b.size());
    r.append(a);
    r.append(b);
    return r;
}

// A text of fixed length N, blank at construction.  A text of namespace
// scope is blank from the program's start (constinit), before any object
// that another file makes at static start can reach it.
template <std::size_t N>
class Text {
  public:
    static constexpr std::size_t length = N;

    constexpr Text() { std::fill_n(c_, N, ' '); }
    Text(std::string_view s) { assign_text(c_, N, s); }  // NOLINT: texts convert freely
    Text(const char* s) : Text(std::string_view(s)) {}   // NOLINT
    template <std::size_t M>
    Text(const Text<M>& o) {  // NOLINT
        assign_text(c_, N, o.view());
    }

    Text& operator=(std::string_view s) {
        assign_text(c_, N, s);
        return *this;
    }
    Text& operator=(const char* s) { return *this = std::string_view(s); }
    template <std::size_t M>
    Text& operator=(const Text<M>& o) {
        return *this = o.view();
    }

    std::string_view view() const { return {c_, N}; }
    operator std::string_view() const { return view(); }  // NOLINT
    std::string str() const { return std::string(c_, N); }

    char* data() { return c_; }
    const char* data() const { return c_; }
    static constexpr std::size_t size() { return N; }

    // Character i, counted from 1.
    char& at1(std::size_t i) { return c_[i - 1]; }
    char at1(std::size_t i) const { return c_[i - 1]; }

    // Characters i to j, counted from 1 (empty when j < i).
    std::string_view sub(std::size_t i, std::size_t j) const {
        return j < i ? std::string_view() : std::string_view(c_ + i - 1, j - i + 1);
    }

    std::size_t trimmed_length() const { return len_trim(view()); }
    std::string_view trimmed() const { return trim(view()); }
    void adjust_left() { adjustl(c_, N); }

  private:
    char c_[N > 0 ? N : 1];
};

template <std::size_t N>
bool operator==(const Text<N>& a, std::string_view b) {
    return text_equal(a.view(), b);
}
template <std::size_t N>
bool operator!=(const Text<N>& a, std::string_view b) {
    return !text_equal(a.view(), b);
}

// A name or a text as the console shows it: control characters, which
// could move the cursor, retitle or clear a terminal, are written out, C0
// ones and DEL in caret notation ("^[", "^M", "^?"), C1 ones as "\u0085",
// and bytes that are no well-formed UTF-8 as "\xHH": letters cut short,
// overlong forms (C0 9B, E0 80 9B), surrogates (ED A0 80) and code points
// beyond U+10FFFF (F4 90 80 80), which a terminal may take for a control
// character or a letter they are not.  Printable ASCII and letters beyond
// ASCII stay as they are, so a text shown once is shown again unchanged.
std::string shown(std::string_view name);
// The same for each line of a text of several lines: its line feeds stay.
std::string shown_lines(std::string_view text);

}  // namespace rt
