#include "runtime/number_format.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace rt {

namespace {

__extension__ typedef unsigned __int128 u128;

// A real taken apart: |value| = m * 2^e.
struct Binary {
    enum Class : std::uint8_t { Finite, Zero, Infinite, NotANumber };
    std::uint64_t m;
    int e;
    bool neg;
    Class cls;
};

Binary decompose(float v) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    const bool neg = (bits >> 31) != 0;
    const std::uint32_t biased = (bits >> 23) & 0xffu;
    const std::uint32_t frac = bits & 0x7fffffu;
    if (biased == 0xffu) return {0, 0, neg, frac ? Binary::NotANumber : Binary::Infinite};
    if (biased == 0) return frac == 0 ? Binary{0, 0, neg, Binary::Zero} : Binary{frac, -149, neg, Binary::Finite};
    return {frac | 0x800000u, static_cast<int>(biased) - 150, neg, Binary::Finite};
}

Binary decompose(double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    const bool neg = (bits >> 63) != 0;
    const std::uint64_t biased = (bits >> 52) & 0x7ffu;
    const std::uint64_t frac = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0x7ffu) return {0, 0, neg, frac ? Binary::NotANumber : Binary::Infinite};
    if (biased == 0) return frac == 0 ? Binary{0, 0, neg, Binary::Zero} : Binary{frac, -1074, neg, Binary::Finite};
    return {frac | (std::uint64_t{1} << 52), static_cast<int>(biased) - 1075, neg, Binary::Finite};
}

double magnitude(const Binary& b) { return std::ldexp(static_cast<double>(b.m), b.e); }  // exact

constexpr int kMaxPow10 = 38;

struct Pow10Table {
    u128 value[kMaxPow10 + 1];
    int bits[kMaxPow10 + 1];
    constexpr Pow10Table() : value{}, bits{} {
        u128 p = 1;
        for (int i = 0; i <= kMaxPow10; ++i) {
            value[i] = p;
            int n = 0;
            for (u128 x = p; x != 0; x >>= 1) ++n;
            bits[i] = n;
            p *= 10;
        }
    }
};
constexpr Pow10Table kPow10;

int bit_width128(u128 x) {
    const auto hi = static_cast<std::uint64_t>(x >> 64);
    return hi ? 64 + std::bit_width(hi) : std::bit_width(static_cast<std::uint64_t>(x));
}

// floor(x * log10(2)) for |x| up to about 1600.
int floor_log10_pow2(int x) { return (x * 78913) >> 18; }

// q = m * 2^e * 10^p rounded to an integer, half-way cases to even, in exact
// integer arithmetic.  False when the numbers involved exceed 128 bits; the
// caller then takes the slow road.
bool round_scaled(std::uint64_t m, int e, int p, u128& q) {
    if (p > kMaxPow10 || p < -kMaxPow10) return false;
    const int mbits = std::bit_width(m);
    if (p >= 0) {
        if (mbits + kPow10.bits[p] > 128) return false;
        const u128 n = static_cast<u128>(m) * kPow10.value[p];
        if (e >= 0) {
            if (bit_width128(n) + e > 128) return false;
            q = n << e;
            return true;
        }
        const int s = -e;
        if (s >= 128) return false;
        if (s < 64 && (n >> 64) == 0) {  // the common case, in 64 bits
            const auto n64 = static_cast<std::uint64_t>(n);
            std::uint64_t q64 = n64 >> s;
            const std::uint64_t rem = n64 - (q64 << s);
            const std::uint64_t half = std::uint64_t{1} << (s - 1);
            if (rem > half || (rem == half && (q64 & 1u))) ++q64;
            q = q64;
            return true;
        }
        q = n >> s;
        const u128 rem = n - (q << s);
        const u128 half = static_cast<u128>(1) << (s - 1);
        if (rem > half || (rem == half && (q & 1u))) ++q;
        return true;
    }
    // Division by 10^-p (times 2^-e); the divisor stays below 2^127 so that
    // twice the remainder cannot overflow.
    const u128 d10 = kPow10.value[-p];
    u128 num, den;
    if (e >= 0) {
        if (mbits + e > 128) return false;
        num = static_cast<u128>(m) << e;
        den = d10;
    } else {
        const int s = -e;
        if (kPow10.bits[-p] + s > 127) return false;
        num = m;
        den = d10 << s;
    }
    u128 rem;
    if ((num >> 64) == 0 && (den >> 64) == 0) {
        const auto a = static_cast<std::uint64_t>(num), b = static_cast<std::uint64_t>(den);
        q = a / b;
        rem = a % b;
    } else {
        q = num / den;
        rem = num - q * den;
    }
    const u128 twice = rem << 1;
    if (twice > den || (twice == den && (q & 1u))) ++q;
    return true;
}

constexpr char kTwoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal digits of x backwards, ending just before `end`, and
// returns the first one.  Nothing is written for 0.
inline char* digits_backwards(std::uint64_t x, char* end) {
    while (x >= 100) {
        const auto r = static_cast<unsigned>(x % 100);
        x /= 100;
        end -= 2;
        std::memcpy(end, kTwoDigits + 2 * r, 2);
    }
    if (x >= 10) {
        end -= 2;
        std::memcpy(end, kTwoDigits + 2 * x, 2);
    } else if (x > 0) {
        *--end = static_cast<char>('0' + x);
    }
    return end;
}

// The decimal digits of a rounded value, most significant first, held at the
// end of a buffer; none for 0.
struct Digits {
    static constexpr int kRoom = 160;  // fixed form of w <= 100 and d <= 48
    char buf[kRoom];
    const char* first = buf + kRoom;
    int n = 0;

    void set(u128 q) {
        char* p = buf + kRoom;
        constexpr std::uint64_t k19 = 10000000000000000000ull;
        while ((q >> 64) != 0) {
            const auto r = static_cast<std::uint64_t>(q % k19);
            q /= k19;
            char* stop = p - 19;
            p = digits_backwards(r, p);
            while (p > stop) *--p = '0';
        }
        p = digits_backwards(static_cast<std::uint64_t>(q), p);
        first = p;
        n = static_cast<int>(buf + kRoom - p);
    }
    void set_zeros(int count) {
        char* p = buf + kRoom;
        for (int i = 0; i < count; ++i) *--p = '0';
        first = p;
        n = count;
    }
};

// The value rounded to nsig significant digits (1 to 17): exactly nsig
// digits, the first not 0, and k such that the rounded value is 0.ddd * 10^k.
void significant_digits(const Binary& b, int nsig, Digits& digits, int& k) {
    const int top = std::bit_width(b.m) + b.e;  // 2^(top-1) <= value < 2^top
    k = floor_log10_pow2(top - 1) + 1;           // exact or one too low
    for (int attempt = 0; attempt < 4; ++attempt) {
        u128 q;
        if (!round_scaled(b.m, b.e, nsig - k, q)) break;
        if (q >= kPow10.value[nsig]) {
            if (q != kPow10.value[nsig]) {
                ++k;
                continue;
            }
            q = kPow10.value[nsig - 1];  // rounded up to the next power of ten
            ++k;
        } else if (q < kPow10.value[nsig - 1]) {
            --k;
            continue;
        }
        digits.set(q);
        return;
    }
    // Values beyond the reach of 128-bit arithmetic (extreme double exponents).
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, magnitude(b), std::chars_format::scientific, nsig - 1);
    char* p = digits.buf + Digits::kRoom - nsig;
    digits.first = p;
    digits.n = nsig;
    const char* s = buf;
    for (; *s != 'e'; ++s)
        if (*s != '.') *p++ = *s;
    int exp10 = 0;
    ++s;
    std::from_chars(*s == '+' ? s + 1 : s, r.ptr, exp10);
    k = exp10 + 1;
}

// |value| * 10^d rounded to an integer.  The caller has made sure that
// |value| < 2 * 10^w with w and d within their limits, so the digits fit.
void fixed_digits(const Binary& b, int d, Digits& digits) {
    if (b.cls == Binary::Zero) return digits.set(0);
    u128 q;
    if (round_scaled(b.m, b.e, d, q)) return digits.set(q);
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, magnitude(b), std::chars_format::fixed, d);
    const char* s = buf;
    while (s < r.ptr && (*s == '0' || *s == '.')) ++s;  // no leading zeros
    int n = 0;
    for (const char* t = s; t < r.ptr; ++t) n += *t != '.';
    char* p = digits.buf + Digits::kRoom - n;
    digits.first = p;
    digits.n = n;
    for (; s < r.ptr; ++s)
        if (*s != '.') *p++ = *s;
}

// A field's text, built from its last character backwards.  `emit` puts it
// right-justified into the w columns of the field, or w asterisks when it is
// longer.
class FieldText {
  public:
    void put(char c) { *--p_ = c; }
    void put(const char* s, int n) {
        p_ -= n;
        std::memcpy(p_, s, static_cast<std::size_t>(n));
    }
    void put_zeros(int n) {
        for (int i = 0; i < n; ++i) *--p_ = '0';
    }
    // An exponent of x: optionally the letter E, the sign, exactly `ndigits`
    // digits.
    void put_exponent(int x, int ndigits, bool letter) {
        unsigned a = static_cast<unsigned>(x < 0 ? -x : x);
        for (int i = 0; i < ndigits; ++i) {
            put(static_cast<char>('0' + a % 10));
            a /= 10;
        }
        put(x < 0 ? '-' : '+');
        if (letter) put('E');
    }
    int length() const { return static_cast<int>(end() - p_); }

    void emit(char* out, int w) const {
        const int n = length();
        if (n > w) return asterisks(out, w);
        std::memset(out, ' ', static_cast<std::size_t>(w - n));
        std::memcpy(out + (w - n), p_, static_cast<std::size_t>(n));
    }
    static void asterisks(char* out, int w) {
        if (w > 0) std::memset(out, '*', static_cast<std::size_t>(w));
    }

  private:
    const char* end() const { return buf_ + sizeof buf_; }
    char buf_[Digits::kRoom + 16];
    char* p_ = buf_ + sizeof buf_;
};

// NaN and the infinities; true when the value was one of them.
bool put_special(FieldText& t, const Binary& b) {
    if (b.cls == Binary::NotANumber) {
        t.put("NaN", 3);
    } else if (b.cls == Binary::Infinite) {
        t.put("Inf", 3);
        if (b.neg) t.put('-');
    } else {
        return false;
    }
    return true;
}

// The number digits * 10^-nfrac in fixed form for a field of w columns (the
// digits may be fewer than nfrac: zeros follow the point).  A 0 stands before
// the point when no other digit does and the field has room for it, and
// always when there are no decimals.
void put_point_form(FieldText& t, int w, bool neg, const Digits& digits, int nfrac) {
    const int have = digits.n < nfrac ? digits.n : nfrac;  // digits after the point
    const int nint = digits.n - have;
    t.put(digits.first + nint, have);
    t.put_zeros(nfrac - have);
    t.put('.');
    if (nint > 0)
        t.put(digits.first, nint);
    else if (t.length() + (neg ? 1 : 0) < w || nfrac == 0)
        t.put('0');
    if (neg) t.put('-');
}

// [-]0.ddd followed by the exponent of 0.ddd * 10^k: E+ee, or +eee without
// the letter when three digits are needed; the 0 before the point only when
// the field has room for it.
void put_exponent_form(FieldText& t, int w, bool neg, const Digits& digits, int k) {
    const int ak = k < 0 ? -k : k;
    if (ak <= 99)
        t.put_exponent(k, 2, true);
    else
        t.put_exponent(k, 3, false);
    t.put(digits.first, digits.n);
    t.put('.');
    if (t.length() + (neg ? 1 : 0) < w) t.put('0');
    if (neg) t.put('-');
}

void fixed_field(char* out, int w, int d, const Binary& b) {
    if (w < 1 || w > kMaxNumberWidth || d < 0 || d > kMaxDecimals) return FieldText::asterisks(out, w);
    FieldText t;
    if (!put_special(t, b)) {
        if (b.cls == Binary::Finite && floor_log10_pow2(std::bit_width(b.m) + b.e - 1) >= w)
            return FieldText::asterisks(out, w);  // w + 1 digits or more before the point
        Digits digits;
        fixed_digits(b, d, digits);
        put_point_form(t, w, b.neg, digits, d);
    }
    t.emit(out, w);
}

// Ew.d, and with `general` Gw.d.
void significant_field(char* out, int w, int d, const Binary& b, bool general) {
    if (w < 1 || w > kMaxNumberWidth || d < 1 || d > kMaxSignificant) return FieldText::asterisks(out, w);
    FieldText t;
    if (put_special(t, b)) return t.emit(out, w);
    Digits digits;
    int k = 0;
    if (b.cls == Binary::Finite) significant_digits(b, d, digits, k);
    if (general && (b.cls == Binary::Zero || (k >= 0 && k <= d))) {
        // Fixed form in the first w - 4 columns; zero with d - 1 decimals.
        if (w <= 4) return FieldText::asterisks(out, w);
        put_point_form(t, w - 4, b.neg, digits, b.cls == Binary::Zero ? d - 1 : d - k);
        if (t.length() > w - 4) return FieldText::asterisks(out, w);
        t.emit(out, w - 4);
        std::memset(out + (w - 4), ' ', 4);
        return;
    }
    if (b.cls == Binary::Zero) digits.set_zeros(d);
    put_exponent_form(t, w, b.neg, digits, k);
    t.emit(out, w);
}

// The free-format real layout of w columns: fixed form in the first fixed_w
// columns, then blanks, when the value rounds (to nsig digits) from 0.1 up to
// below 10^nsig; every other value, zero included, as d.ddd...E+ee with nsig
// digits after the point and `exp_digits` digits in the exponent.
void free_field(char* out, int w, int fixed_w, int nsig, int exp_digits, const Binary& b) {
    FieldText t;
    if (!put_special(t, b)) {
        Digits digits;
        int k = 1;
        if (b.cls == Binary::Finite) {
            significant_digits(b, nsig, digits, k);
            if (k >= 0 && k <= nsig) {
                put_point_form(t, fixed_w, b.neg, digits, nsig - k);
                t.emit(out, fixed_w);
                std::memset(out + fixed_w, ' ', static_cast<std::size_t>(w - fixed_w));
                return;
            }
            significant_digits(b, nsig + 1, digits, k);
        } else {
            digits.set_zeros(nsig + 1);
        }
        t.put_exponent(k - 1, exp_digits, true);
        t.put(digits.first + 1, nsig);
        t.put('.');
        t.put(digits.first[0]);
        if (b.neg) t.put('-');
    }
    t.emit(out, w);
}

}  // namespace

void format_integer(char* out, int w, std::int64_t value) {
    if (w < 1) return;
    FieldText t;
    const std::uint64_t mag =
        value < 0 ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
    Digits digits;
    digits.set(mag);
    if (mag == 0)
        t.put('0');
    else
        t.put(digits.first, digits.n);
    if (value < 0) t.put('-');
    t.emit(out, w);
}

void format_fixed(char* out, int w, int d, float value) { fixed_field(out, w, d, decompose(value)); }
void format_fixed(char* out, int w, int d, double value) { fixed_field(out, w, d, decompose(value)); }
void format_exponent(char* out, int w, int d, float value) {
    significant_field(out, w, d, decompose(value), false);
}
void format_exponent(char* out, int w, int d, double value) {
    significant_field(out, w, d, decompose(value), false);
}
void format_general(char* out, int w, int d, float value) { significant_field(out, w, d, decompose(value), true); }
void format_general(char* out, int w, int d, double value) { significant_field(out, w, d, decompose(value), true); }

void format_free_real(char* out, float value) { free_field(out, kFreeRealWidth, 11, 7, 2, decompose(value)); }
void format_free_double(char* out, double value) {
    free_field(out, kFreeDoubleWidth, 19, 15, 3, decompose(value));
}

}  // namespace rt
