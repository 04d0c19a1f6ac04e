// Free-format reading: the items of a statement take their values, in order,
// from the records of a unit.  Values stand apart by blanks, tabs, a comma
// (with or without blanks around it) or a record end; an empty place between
// two commas is a null value that leaves its item alone; a slash ends the
// statement; r*c stands for r copies of c and r* for r null values.
//
// The reader works inside the record the unit hands it: nothing is copied
// except a delimited text that continues over a record end or holds a
// doubled delimiter.  A number is checked and converted in one pass over its
// characters; reals with few digits are converted exactly by one IEEE
// operation, all others by std::from_chars (correctly rounded, locale-free).
//
// A run of numeric elements (a row of a grid, say) takes its plain values
// through a faster lane: the separators of 64 characters of the record at a
// time are found at once (as bit masks), so that each value's start and end
// are known before it is parsed, and the values of a block do not wait for one
// another.  Anything else goes back to the value-by-value walk at exactly the
// point where it stands.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "runtime/list_io.h"
#include "runtime/text.h"

namespace rt {

namespace {

// Longest text value the reader accepts.
constexpr std::size_t kMaxTextValue = 2048;

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }
inline bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }
// Characters that end an undelimited value.
inline bool ends_value(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/'; }

// ---------------------------------------------------------------------------
// Numbers.  Each parser reads the longest number that starts at p and returns
// where it stopped, or nullptr when the characters at p are not a number its
// type can take (bad syntax, or a value beyond the type's range).  The caller
// decides whether the character at the stop may end the value.

// An integer: optional sign and decimal digits; 32-bit, never wrapped.
const char* parse_integer(const char* p, const char* e, std::int32_t& out) {
    bool negative = false;
    if (p < e && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p == e || !is_digit(*p)) return nullptr;
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 31;  // magnitude of the most negative value
    std::uint64_t acc = 0;
    for (; p < e && is_digit(*p); ++p) {
        acc = acc * 10 + static_cast<unsigned>(*p - '0');
        if (acc > kLimit) return nullptr;
    }
    if (!negative && acc == kLimit) return nullptr;
    out = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(acc)) : static_cast<std::int32_t>(acc);
    return p;
}

constexpr std::uint64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// Eight characters loaded as one little-endian word, each digit turned into
// its value 0..9: the value of the first n of them (1 <= n <= 8) as a
// decimal number.  They go to the top bytes with zeros below, which makes an
// eight-digit number with leading zeros; three multiplies combine its digits.
// (Any other n gives some value without undefined behaviour.)
[[gnu::always_inline]] inline std::uint64_t leading_digits_value(std::uint64_t x, unsigned n) {
    std::uint64_t v = x << ((64 - 8 * n) & 63);
    v = (v * 10) + (v >> 8);
    return (((v & 0x000000FF000000FFu) * 0x000F424000000064u) +
            (((v >> 16) & 0x000000FF000000FFu) * 0x0000271000000001u)) >>
           32;
}

// Decimal digits from p on: m becomes m * 10^n + their value (while the
// digits counted so far are at most 19, so that m stays exact); `count`
// grows by their number n.  Eight characters at a time where the record
// has them, which keeps the branches per number few.
[[gnu::always_inline]] inline const char* take_digits(const char* p, const char* const e, std::uint64_t& m, int& count) {
    if constexpr (std::endian::native == std::endian::little) {
        while (e - p >= 8) {
            std::uint64_t x;
            std::memcpy(&x, p, 8);
            x ^= 0x3030303030303030u;  // a digit becomes its value 0..9
            // High bit of each byte that is not a digit (a carry out of such a
            // byte reaches only the bytes after it, which are not looked at).
            const std::uint64_t non_digit = ((x + 0x7676767676767676u) | x) & 0x8080808080808080u;
            const int n = non_digit ? std::countr_zero(non_digit) >> 3 : 8;
            if (n == 0) return p;
            if (count + n <= 19) m = m * kPow10[n] + leading_digits_value(x, static_cast<unsigned>(n));
            count += n;
            p += n;
            if (n < 8) return p;
        }
    }
    for (; p < e && is_digit(*p); ++p) {
        if (count < 19) m = m * 10 + static_cast<unsigned>(*p - '0');
        ++count;
    }
    return p;
}

// Powers of ten that are exact in F, and the largest integer mantissa that
// is: m * 10^k or m / 10^k is then one correctly rounded IEEE operation,
// the value std::from_chars gives too.
template <class F>
struct ExactPowers;
template <>
struct ExactPowers<float> {
    static constexpr std::uint64_t kMaxMantissa = std::uint64_t{1} << 24;
    static constexpr int kMaxPower = 10;  // 10^10 = 2^10 * 5^10 and 5^10 < 2^24
    static constexpr float kPow[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
};
template <>
struct ExactPowers<double> {
    static constexpr std::uint64_t kMaxMantissa = std::uint64_t{1} << 53;
    static constexpr int kMaxPower = 22;  // 5^22 < 2^53
    static constexpr double kPow[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
};

// 10^-k rounded to double, for the float conversion of parse_real.
constexpr double kInversePow10[] = {1e0,  1e-1, 1e-2, 1e-3, 1e-4, 1e-5,
                                    1e-6, 1e-7, 1e-8, 1e-9, 1e-10};

// The general case of parse_real: std::from_chars on the checked number.
// It takes a '-' but neither a '+' nor the letter D: those go through a copy.
// Kept out of line so that the common case stays small.
template <class F>
[[gnu::noinline]] const char* convert_general(const char* begin, const char* mantissa, const char* mantissa_end,
                                              const char* stop, int leading, long x, bool d_letter, F& out) {
    const bool negative = *begin == '-';
    const char* from = begin;
    F value{};
    std::from_chars_result r{};
    if (d_letter || *begin == '+') {
        if (*begin == '+') ++from;
        const std::size_t n = static_cast<std::size_t>(stop - from);
        char local[128];
        std::string big;
        char* buf = local;
        if (n > sizeof local) {
            big.assign(from, n);
            buf = big.data();
        } else {
            std::memcpy(buf, from, n);
        }
        if (d_letter) buf[mantissa_end - from] = 'e';
        r = std::from_chars(buf, buf + n, value, std::chars_format::general);
        if (r.ec == std::errc() && r.ptr != buf + n) return nullptr;
    } else {
        r = std::from_chars(from, stop, value, std::chars_format::general);
        if (r.ec == std::errc() && r.ptr != stop) return nullptr;
    }
    if (r.ec == std::errc::result_out_of_range) {
        // Decimal exponent of the first significant digit: far above zero
        // for an overflow, far below for an underflow.
        long zeros = 0;
        for (const char* q = mantissa; q < mantissa_end && (*q == '0' || *q == '.'); ++q)
            if (*q == '0') ++zeros;
        if (leading - 1 - zeros + x >= 0) return nullptr;
        value = negative ? -F(0) : F(0);
    } else if (r.ec != std::errc()) {
        return nullptr;
    }
    out = value;
    return stop;
}

// A real: optional sign; digits with an optional point, at least one digit,
// the point may stand first; optional exponent: E or D in either case, an
// optional sign and digits.  Rounded to the nearest value of F; a value too
// large for F is refused, one too small becomes a zero of its sign.  The
// caller guarantees begin < e.
template <class F>
[[gnu::always_inline]] inline const char* parse_real(const char* const begin, const char* const e, F& out) {
    using Exact = ExactPowers<F>;
    // The sign, without a branch: half the values of a file may be negative.
    const bool negative = *begin == '-';
    const char* p = begin + (negative || *begin == '+');

    const char* const mantissa = p;
    std::uint64_t m = 0;  // the mantissa's digits as an integer, exact while count <= 19
    int count = 0;
    p = take_digits(p, e, m, count);
    const int leading = count;  // digits before the point
    if (p < e && *p == '.') p = take_digits(p + 1, e, m, count);
    if (count == 0) return nullptr;
    const int fraction = count - leading;
    const char* const mantissa_end = p;

    long x = 0;  // the exponent, clamped far beyond any type's range
    bool d_letter = false;
    if (p < e && (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D')) {
        d_letter = *p == 'd' || *p == 'D';
        ++p;
        bool x_negative = false;
        if (p < e && (*p == '+' || *p == '-')) x_negative = *p++ == '-';
        if (p == e || !is_digit(*p)) return nullptr;
        for (; p < e && is_digit(*p); ++p)
            if (x < 100000) x = x * 10 + (*p - '0');
        if (x_negative) x = -x;
    }
    const char* const stop = p;

    if (count <= 19) {
        if (m == 0) {
            out = negative ? -F(0) : F(0);
            return stop;
        }
        const long e10 = x - fraction;
        if (m <= Exact::kMaxMantissa && e10 >= -Exact::kMaxPower && e10 <= Exact::kMaxPower) {
            const F v = static_cast<F>(m);
            F r;
            if (e10 >= 0) {
                r = v * Exact::kPow[e10];
            } else if constexpr (std::is_same_v<F, float>) {
                // m / 10^k as m times 10^-k in double precision, then rounded to
                // float: the double result lies within 2^-52 of the quotient,
                // which stands at least 2^-48 from any half-way point between
                // floats, so the rounding is the correct one (and a multiply
                // costs far less than a divide).
                r = static_cast<float>(static_cast<double>(m) * kInversePow10[-e10]);
            } else {
                r = v / Exact::kPow[-e10];
            }
            out = negative ? -r : r;
            return stop;
        }
    }

    return convert_general(begin, mantissa, mantissa_end, stop, leading, x, d_letter, out);
}

// The parsers as function objects, so that every call is a direct one.
struct IntegerParser {
    const char* operator()(const char* p, const char* e, std::int32_t& out) const { return parse_integer(p, e, out); }
};
template <class F>
struct RealParser {
    const char* operator()(const char* p, const char* e, F& out) const { return parse_real(p, e, out); }
};

// ---------------------------------------------------------------------------
// The plain lane of a run of numbers.  A block is 64 characters of the
// record; kPad characters more are readable behind it, so that a value that
// ends in the block can be loaded in whole words.

constexpr std::size_t kBlock = 64;
constexpr std::size_t kPad = 16;
// The lane reads characters as little-endian words.
constexpr bool kPlainLane = std::endian::native == std::endian::little;

// The characters of a block by class: bit i of each mask stands for
// character i.  `sep`: a character that ends an undelimited value (blank,
// tab, comma, slash); `special`: a comma or a slash; `point` and `sign`
// (plus or minus); `other`: none of these and no digit.
struct BlockMasks {
    std::uint64_t sep;
    std::uint64_t special;
    std::uint64_t point;
    std::uint64_t sign;
    std::uint64_t other;
};

inline BlockMasks block_masks(const char* p) {
    BlockMasks m{0, 0, 0, 0, 0};
    std::uint64_t digit = 0;
#ifdef __SSE2__
    const auto set = [](char c) { return _mm_set1_epi8(c); };
    const auto bits = [](__m128i x) { return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(x))}; };
    for (std::size_t i = 0; i < kBlock; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i special = _mm_or_si128(_mm_cmpeq_epi8(x, set(',')), _mm_cmpeq_epi8(x, set('/')));
        const __m128i sep = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, set(' ')), _mm_cmpeq_epi8(x, set('\t'))), special);
        const __m128i d = _mm_sub_epi8(x, set('0'));  // a digit becomes 0..9, all else lies above 9
        const __m128i sign = _mm_or_si128(_mm_cmpeq_epi8(x, set('-')), _mm_cmpeq_epi8(x, set('+')));
        m.sep |= bits(sep) << i;
        m.special |= bits(special) << i;
        m.point |= bits(_mm_cmpeq_epi8(x, set('.'))) << i;
        m.sign |= bits(sign) << i;
        digit |= bits(_mm_cmpeq_epi8(_mm_min_epu8(d, set(9)), d)) << i;
    }
#else
    for (std::size_t i = 0; i < kBlock; ++i) {
        const char c = p[i];
        m.sep |= std::uint64_t{ends_value(c)} << i;
        m.special |= std::uint64_t{c == ',' || c == '/'} << i;
        m.point |= std::uint64_t{c == '.'} << i;
        m.sign |= std::uint64_t{c == '-' || c == '+'} << i;
        digit |= std::uint64_t{is_digit(c)} << i;
    }
#endif
    m.other = ~(m.sep | m.point | m.sign | digit);
    return m;
}

// Index of the lowest set bit of x, which is not 0.
inline unsigned low_bit(std::uint64_t x) {
#if defined(__GNUC__)
    if (x == 0) __builtin_unreachable();
#endif
    return static_cast<unsigned>(std::countr_zero(x));
}

// One block of the plain lane: its characters, their classes, and where
// they lie in the record.
struct Block {
    const char* src;  // the characters (in the record, or a padded copy)
    const char* at;   // their place in the record
    const char* e;    // the record's end
    BlockMasks m;
    std::uint64_t starts;  // first characters of the values
    std::uint64_t bad;     // characters that cannot stand in a short plain decimal at their place
};

// The next value of a block: characters s to t - 1, `first` and `stop` the
// bits of s and t.
struct Token {
    std::uint64_t first;
    std::uint64_t stop;
    unsigned s;
    unsigned t;
};

inline Token next_token(std::uint64_t starts, std::uint64_t ends) {
    return {starts & (0 - starts), ends & (0 - ends), low_bit(starts), low_bit(ends)};
}

// Whether the commas and slashes `before` a value (bits of the block at
// src) make a plain separator: no slash, and one comma at most, only after a
// value (a comma without a value before it is a null value).
inline bool plain_separator(std::uint64_t before, const char* src, bool after_value) {
    return after_value && (before & (before - 1)) == 0 && src[low_bit(before)] == ',';
}

// The shape of a value as a short plain decimal: an optional sign, then
// digits with at most one point among them, at least one digit and at most
// 8, nothing else (`ok`).
struct ShortShape {
    unsigned has_sign;
    unsigned whole;     // digits before the point
    unsigned fraction;  // digits after it
    unsigned digits;
    bool has_point;
    bool ok;
};

[[gnu::always_inline]] inline ShortShape short_shape(const Block& b, const Token& k) {
    const std::uint64_t all = k.stop - k.first;  // bits s to t - 1
    const std::uint64_t points = b.m.point & all;
    const unsigned at_point = low_bit(points | k.stop);  // t without a point
    ShortShape h;
    h.has_sign = (b.m.sign & k.first) != 0;
    h.has_point = at_point != k.t;
    h.whole = at_point - k.s - h.has_sign;
    h.fraction = k.t - at_point - h.has_point;
    h.digits = h.whole + h.fraction;
    h.ok = ((b.bad & all) == 0) & ((points & (points - 1)) == 0) & (h.digits - 1 < 8);
    return h;
}

// Powers of ten with a sign, for the short plain decimals: [k][1] is
// negative.  Negating a product or quotient is exact, so m * -10^-k rounds
// to the negative of m * 10^-k (and 0 gives -0).
constexpr double kSignedInversePow10[16][2] = {
    {1e0, -1e0},     {1e-1, -1e-1},   {1e-2, -1e-2},   {1e-3, -1e-3},   {1e-4, -1e-4},   {1e-5, -1e-5},
    {1e-6, -1e-6},   {1e-7, -1e-7},   {1e-8, -1e-8},   {1e-9, -1e-9},   {1e-10, -1e-10}, {1e-11, -1e-11},
    {1e-12, -1e-12}, {1e-13, -1e-13}, {1e-14, -1e-14}, {1e-15, -1e-15}};
constexpr double kSignedPow10[16][2] = {
    {1e0, -1e0},   {1e1, -1e1},   {1e2, -1e2},   {1e3, -1e3},   {1e4, -1e4},   {1e5, -1e5},
    {1e6, -1e6},   {1e7, -1e7},   {1e8, -1e8},   {1e9, -1e9},   {1e10, -1e10}, {1e11, -1e11},
    {1e12, -1e12}, {1e13, -1e13}, {1e14, -1e14}, {1e15, -1e15}};

// The bytes of a word from byte w on (none from 8 on).
constexpr std::uint64_t kBytesFrom[16] = {~std::uint64_t{0}, ~std::uint64_t{0} << 8, ~std::uint64_t{0} << 16,
                                          ~std::uint64_t{0} << 24, ~std::uint64_t{0} << 32, ~std::uint64_t{0} << 40,
                                          ~std::uint64_t{0} << 48, ~std::uint64_t{0} << 56};

// The value of a short plain decimal into a numeric item, converted as
// parse_integer and parse_real do; false for any other value, which the
// parser then decides.  Without a branch on the characters, so that the
// values of a block are converted side by side.
template <class T>
[[gnu::always_inline]] inline bool short_value(const Block& b, const Token& k, T& out) {
    const ShortShape h = short_shape(b, k);
    const char* const body = b.src + k.s + h.has_sign;  // the first digit or the point
    const unsigned negative = b.src[k.s] == '-';
    std::uint64_t lo;
    std::memcpy(&lo, body, 8);
    if constexpr (std::is_same_v<T, std::int32_t>) {
        const auto m = static_cast<std::int32_t>(leading_digits_value(lo ^ 0x3030303030303030u, h.digits));
        const std::int32_t minus = -static_cast<std::int32_t>(negative);
        out = (m ^ minus) - minus;
        return h.ok & !h.has_point;
    } else {
        // The digits as one word: those before the point from the
        // characters after the sign, those after it from one character
        // further on.
        std::uint64_t hi;
        std::memcpy(&hi, body + 1, 8);
        const std::uint64_t after = kBytesFrom[h.whole & 15];
        const std::uint64_t m = leading_digits_value((lo ^ ((lo ^ hi) & after)) ^ 0x3030303030303030u, h.digits);
        const unsigned fraction = h.fraction & 15;  // within the tables (it counts only when ok)
        if constexpr (std::is_same_v<T, float>) {
            // parse_real's conversion of m / 10^k, with the sign in the power.
            out = static_cast<float>(static_cast<double>(static_cast<std::int64_t>(m)) *
                                     kSignedInversePow10[fraction][negative]);
            return h.ok & (m <= ExactPowers<float>::kMaxMantissa);
        } else {  // m < 10^8, exact in a double
            out = static_cast<double>(static_cast<std::int64_t>(m)) / kSignedPow10[fraction][negative];
            return h.ok;
        }
    }
}

// Values in a row that the plain lane gives to the parser before it leaves
// such a stretch of the record to the value-by-value walk (which then takes
// kWalkStint values): there the lane saves nothing and costs its scan.
constexpr int kParsedInARow = 2;
constexpr std::size_t kWalkStint = 32;

// Where the values of a block stopped: the next element to fill, the ends
// of the block's values not taken, and whether the lane stopped because
// the values need the parser.
template <class T>
struct BlockStop {
    T* o;
    std::uint64_t ends;
    bool parser_bound = false;
};

// The values of a block that end in it (`ends`), in order, into o up to
// o_end: each a short plain decimal or else what `parse` reads, which must
// end exactly at the value's end; they stand apart by blanks and tabs and,
// when `Commas`, by at most one comma, and only after a value.  Stops at
// anything else.
template <bool Commas, class T, class Parse>
[[gnu::always_inline]] inline BlockStop<T> block_values(const Block& b, std::uint64_t ends, T* o, T* const o_end,
                                                        bool value_before, Parse parse) {
    std::uint64_t starts = b.starts;
    std::uint64_t special = b.m.special;
    T* const o_begin = o;
    // Whether the separator before the value at `first` is a plain one
    // (then its commas are taken).
    const auto plain_gap = [&](std::uint64_t first) {
        if constexpr (Commas) {
            const std::uint64_t before = special & (first - 1);
            if (before == 0) return true;
            if (!plain_separator(before, b.src, value_before || o != o_begin)) return false;
            special ^= before;
        }
        return true;
    };
    for (;;) {
        // Short plain decimals: no call in this loop, so that its state
        // stays in registers.
        Token k;
        for (;;) {
            if (ends == 0) return {o, ends};
            k = next_token(starts, ends);
            if (!plain_gap(k.first)) return {o, ends};
            T v;
            if (!short_value(b, k, v)) break;
            *o++ = v;
            starts ^= k.first;
            ends ^= k.stop;
            if (o == o_end) return {o, ends};
        }
        // Other values through the parser, as long as they come.
        for (int parsed = 1;; ++parsed) {
            T v;
            if (parse(b.at + k.s, b.e, v) != b.at + k.t) return {o, ends};
            *o++ = v;
            starts ^= k.first;
            ends ^= k.stop;
            if (o == o_end || ends == 0) return {o, ends};
            if (parsed == kParsedInARow) return {o, ends, true};
            k = next_token(starts, ends);
            if (short_shape(b, k).ok) break;  // back to the short ones, which look at the separator first
            if (!plain_gap(k.first)) return {o, ends};
        }
    }
}

// ---------------------------------------------------------------------------
// The walk over the records of one statement.

enum class Next {
    Value,  // the item has its value
    Null,   // a null value: the item keeps its own
    Slash,  // the statement ends here
    Stop,   // end of file, a failed record read or a bad value: status()
};

class ListReader {
  public:
    explicit ListReader(Unit& u) : unit_(u) {}

    // Takes the statement's first record.
    int start() { return unit_.read_record(rec_); }
    int status() const { return status_; }

    // The next value into a numeric item: parsed in place in the record,
    // the common case.
    template <class T, class Parse>
    Next number(T& out, Parse parse) {
        if (repeat_left_ > 0) return repeated(out, parse);
        if (const Next g = seek(); g != Next::Value) return g;
        const char* const b = rec_.data() + pos_;
        const char* const e = rec_.data() + rec_.size();
        T v;
        const char* stop = parse(b, e, v);
        if (stop && (stop == e || ends_value(*stop))) {
            out = v;
            pos_ = static_cast<std::size_t>(stop - rec_.data());
            return Next::Value;
        }
        if (stop && *stop == '*') {  // a repeat count, or something malformed
            if (const Next g = take(false); g != Next::Value) return g;
            return convert(out, parse);
        }
        return fail(kErrSyntax);
    }

    // The elements of a numeric item, in order: Slash or Stop when the
    // statement ends within them, Value otherwise.
    template <class T, class Parse>
    Next number_run(T* out, std::size_t count, Parse parse) {
        std::size_t k = 0;
        std::size_t walk = 0;  // values left to the walk before the plain lane is tried again
        while (k < count) {
            if (kPlainLane && walk == 0 && repeat_left_ == 0 && count - k > 1) {
                const PlainRun r = plain_numbers(out + k, count - k, parse);
                k += r.taken;
                if (k == count) break;
                if (r.parser_bound) walk = kWalkStint;
            }
            const Next g = number(out[k], parse);
            if (g == Next::Slash || g == Next::Stop) return g;
            ++k;
            if (walk > 0) --walk;
        }
        return Next::Value;
    }

    // The next value into a text item of `len` characters.
    Next text(char* dst, std::size_t len) {
        Next g;
        if (repeat_left_ > 0) {
            --repeat_left_;
            g = repeat_null_ ? Next::Null : Next::Value;
        } else {
            g = seek();
            if (g == Next::Value) g = take(true);
        }
        if (g != Next::Value) return g;
        if (value_.size() > kMaxTextValue) return fail(kErrSyntax);
        assign_text(dst, len, value_);
        return Next::Value;
    }

  private:
    // What the plain lane took: values, and whether it stopped at a stretch
    // of values that need the parser.
    struct PlainRun {
        std::size_t taken;
        bool parser_bound;
    };

    // The plain values of a run, from pos_ on within the current record: a
    // number of the item's type, then a blank, a tab or the record end, the
    // values apart by blanks and tabs and at most one comma.  Takes up to
    // `count` of them and leaves the reader as number() would have after as
    // many values.  It stops before anything else (a null value, a slash, a
    // repeat count, a value that is no number of the type, the record end,
    // a value or a gap longer than a block), which number() then reads; and
    // after kParsedInARow values that were no short plain decimals.
    template <class T, class Parse>
    [[gnu::noinline]] PlainRun plain_numbers(T* const out, const std::size_t count, Parse parse) {
        const char* const rec = rec_.data();
        Block b;
        b.e = rec + rec_.size();
        b.at = rec + pos_;  // the block's start: where the last value taken ends
        T* o = out;
        T* const o_end = out + count;
        bool parser_bound = false;
        while (o != o_end && b.at < b.e) {
            // The block's characters: in the record where kPad more follow
            // them, else a copy with blanks after the record's end.
            char tail[kBlock + kPad];
            b.src = b.at;
            if (static_cast<std::size_t>(b.e - b.at) < kBlock + kPad) {
                std::memset(tail, ' ', sizeof tail);
                std::memcpy(tail, b.at, std::min(static_cast<std::size_t>(b.e - b.at), kBlock));
                b.src = tail;
            }
            b.m = block_masks(b.src);
            // A value starts at a non-separator after a separator or at the
            // block's start, and ends at the next separator: the starts and
            // ends alternate, so each value's place is known without parsing
            // the ones before it.
            b.starts = ~b.m.sep & ((b.m.sep << 1) | 1);
            b.bad = b.m.other | (b.m.sign & ~b.starts);
            const std::uint64_t block_ends = b.m.sep & (~b.m.sep << 1);
            const bool value_before = after_value_ || o != out;
            const BlockStop<T> r = b.m.special != 0 ? block_values<true>(b, block_ends, o, o_end, value_before, parse)
                                                    : block_values<false>(b, block_ends, o, o_end, value_before, parse);
            o = r.o;
            const std::uint64_t taken = block_ends ^ r.ends;  // the ends of the values taken
            if (taken == 0) break;
            b.at += 63 - std::countl_zero(taken);
            if (r.ends != 0) {  // stopped before a value of the block
                parser_bound = r.parser_bound;
                break;
            }
        }
        const std::size_t k = static_cast<std::size_t>(o - out);
        if (k > 0) {
            pos_ = static_cast<std::size_t>(b.at - rec);
            after_value_ = true;
        }
        return {k, parser_bound};
    }

    Next fail(int status) {
        status_ = status;
        return Next::Stop;
    }

    bool next_record() {
        const int s = unit_.read_record(rec_);
        pos_ = 0;
        if (s != 0) {
            rec_ = {};
            status_ = s;
            return false;
        }
        return true;
    }

    // Moves to the first character of the next value, over blanks, record
    // ends and the comma that ends the value before.  Gives Null for a
    // comma with no value before it, Slash at a slash.
    Next seek() {
        for (;;) {
            const std::size_t n = rec_.size();
            while (pos_ < n && is_blank(rec_[pos_])) ++pos_;
            if (pos_ == n) {
                if (!next_record()) return Next::Stop;
                continue;
            }
            const char c = rec_[pos_];
            if (c == ',') {
                ++pos_;
                if (after_value_) {
                    after_value_ = false;
                    continue;
                }
                return Next::Null;
            }
            if (c == '/') return Next::Slash;
            after_value_ = true;
            return Next::Value;
        }
    }

    // Takes the value that starts at pos_ into value_, with its repeat count
    // when it has one.  Delimited texts are taken as such only for a text
    // item; for a number they are simply not a number.
    Next take(bool text_item) {
        const std::size_t n = rec_.size();
        std::size_t p = pos_;
        while (p < n && is_digit(rec_[p])) ++p;
        if (p > pos_ && p < n && rec_[p] == '*') {
            std::int32_t count = 0;
            const char* const b = rec_.data() + pos_;
            if (parse_integer(b, rec_.data() + p, count) != rec_.data() + p || count == 0) return fail(kErrSyntax);
            pos_ = p + 1;
            repeat_left_ = static_cast<std::uint32_t>(count) - 1;
            repeat_null_ = pos_ == n || ends_value(rec_[pos_]);
            if (repeat_null_) return Next::Null;
            p = pos_;
        }
        quoted_ = false;
        const char c = rec_[pos_];
        if (text_item && (c == '\'' || c == '"')) return take_delimited(c);
        while (p < n && !ends_value(rec_[p])) ++p;
        value_ = rec_.substr(pos_, p - pos_);
        pos_ = p;
        return Next::Value;
    }

    // A text between delimiters: a doubled delimiter stands for one, and a
    // record end inside it adds nothing.
    Next take_delimited(char delim) {
        quoted_ = true;
        ++pos_;
        bool copied = false;
        buf_.clear();
        for (;;) {
            const std::size_t n = rec_.size();
            const char* const base = rec_.data();
            const void* hit = pos_ < n ? std::memchr(base + pos_, delim, n - pos_) : nullptr;
            if (!hit) {
                buf_.append(base + pos_, n - pos_);
                copied = true;
                if (buf_.size() > kMaxTextValue) return fail(kErrSyntax);
                if (!next_record()) return Next::Stop;
                continue;
            }
            const std::size_t q = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
            if (q + 1 < n && base[q + 1] == delim) {
                buf_.append(base + pos_, q + 1 - pos_);
                copied = true;
                pos_ = q + 2;
                if (buf_.size() > kMaxTextValue) return fail(kErrSyntax);
                continue;
            }
            if (copied) {
                buf_.append(base + pos_, q - pos_);
                value_ = buf_;
            } else {
                value_ = rec_.substr(pos_, q - pos_);
            }
            pos_ = q + 1;
            return Next::Value;
        }
    }

    // value_ (a repeated value) into a numeric item.
    template <class T, class Parse>
    Next convert(T& out, Parse parse) {
        const char* const b = value_.data();
        const char* const e = b + value_.size();
        T v;
        if (quoted_ || b == e || parse(b, e, v) != e) return fail(kErrSyntax);
        out = v;
        return Next::Value;
    }

    template <class T, class Parse>
    Next repeated(T& out, Parse parse) {
        --repeat_left_;
        return repeat_null_ ? Next::Null : convert(out, parse);
    }

    Unit& unit_;
    std::string_view rec_;
    std::size_t pos_ = 0;
    bool after_value_ = false;       // a value was read since the last comma
    std::uint32_t repeat_left_ = 0;  // copies of the current repeat still to give
    bool repeat_null_ = false;       // the repeat is r* (null values)
    bool quoted_ = false;            // value_ was a delimited text
    std::string_view value_;
    std::string buf_;
    int status_ = 0;
};

// Reads the elements of one item; returns Value or Null when all were read,
// Slash or Stop when the statement ends with this item.
template <class Step>
Next read_run(std::size_t count, Step step) {
    for (std::size_t k = 0; k < count; ++k) {
        const Next g = step(k);
        if (g == Next::Slash || g == Next::Stop) return g;
    }
    return Next::Value;
}

}  // namespace

int free_format_read_status(Unit& u, Items items) {
    ListReader reader(u);
    if (const int s = reader.start(); s != 0) return s;
    for (const Item& item : items) {
        Next g = Next::Value;
        switch (item.kind) {
            case Item::Kind::Int:
                g = reader.number_run(static_cast<std::int32_t*>(item.ptr), item.count, IntegerParser{});
                break;
            case Item::Kind::Real:
                g = reader.number_run(static_cast<float*>(item.ptr), item.count, RealParser<float>{});
                break;
            case Item::Kind::Double:
                g = reader.number_run(static_cast<double*>(item.ptr), item.count, RealParser<double>{});
                break;
            case Item::Kind::Text:
                g = read_run(item.count, [&](std::size_t k) { return reader.text(item.text_at(k), item.len); });
                break;
        }
        if (g == Next::Slash) return 0;
        if (g == Next::Stop) return reader.status();
    }
    return 0;
}

void free_format_read(Unit& u, Items items) { check_status(free_format_read_status(u, items), u); }

}  // namespace rt
