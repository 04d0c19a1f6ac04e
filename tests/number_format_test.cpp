/*
 * Tests the runtime's fixed-width number formatting: integer, fixed, exponent, general and
 * free-format fields. Hand-picked cases pin the exact text, including overflow asterisks, rounding
 * ties and negative zero. A second half builds expected text from snprintf's correctly rounded %e
 * and %f conversions and compares it over random floats and doubles. Each helper writes into a
 * buffer pre-filled with '?', so any column a formatter leaves unwritten shows up in the
 * comparison.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <type_traits>

#include "runtime/number_format.h"

namespace {

enum class Form { I, F, E, G };

template <class Real>
std::string field(Form form, int w, int d, Real v) {
    // The '?' fill makes a formatter that writes fewer than w columns fail visibly instead of
    // matching leftover blanks.
    std::string s(static_cast<std::size_t>(w), '?');
    // Any integral Real goes to format_integer whatever the form, and d is ignored.
    if constexpr (std::is_integral_v<Real>) {
        rt::format_integer(s.data(), w, v);
    } else {
        switch (form) {
            case Form::I: break;
            case Form::F: rt::format_fixed(s.data(), w, d, v); break;
            case Form::E: rt::format_exponent(s.data(), w, d, v); break;
            case Form::G: rt::format_general(s.data(), w, d, v); break;
        }
    }
    return s;
}

std::string free_real(float v) {
    // The expectations below are 15 columns wide for reals, so a width mismatch surfaces as '?' or
    // as a length difference.
    std::string s(rt::kFreeRealWidth, '?');
    rt::format_free_real(s.data(), v);
    return s;
}

std::string free_double(double v) {
    std::string s(rt::kFreeDoubleWidth, '?');
    rt::format_free_double(s.data(), v);
    return s;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

struct Case {
    Form form;
    int w, d;
    float value;
    const char* expected;
};

// Each failure names the case index and its w, d and value, so the failing table row can be found.
void check(const Case* cases, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(field(c.form, c.w, c.d, c.value), c.expected)
            << "case " << i << ": w=" << c.w << " d=" << c.d << " value=" << c.value;
    }
}

}  // namespace

TEST(NumberFormat, IntegerFields) {
    // 123456 needs six columns, so width 5 overflows to all asterisks; -1234 fits exactly because
    // the sign takes the fifth column.
    EXPECT_EQ(field(Form::I, 5, 0, 123456), "*****");
    EXPECT_EQ(field(Form::I, 5, 0, -1234), "-1234");
    EXPECT_EQ(field(Form::I, 4, 0, -1234), "****");
    EXPECT_EQ(field(Form::I, 12, 0, 0), "           0");
    EXPECT_EQ(field(Form::I, 1, 0, 7), "7");
    std::string s(11, '?');
    // The most negative int32 has no positive counterpart and fills exactly 11 columns with its
    // sign.
    rt::format_integer(s.data(), 11, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(s, "-2147483648");
}

TEST(NumberFormat, FixedFields) {
    const Case cases[] = {
        {Form::F, 10, 3, 12345678.0f, "**********"},
        {Form::F, 10, 2, 10.1f, "     10.10"},  // the parameter file's version field
        {Form::F, 12, 1, 123.5f, "       123.5"},
        {Form::F, 9, 2, 10.25f, "    10.25"},
        {Form::F, 7, 0, 245.0f, "   245."},
        {Form::F, 7, 0, 1000000.0f, "*******"},
        // A 0 before the point only when the field has room for it.
        {Form::F, 5, 3, 0.5f, "0.500"},
        {Form::F, 4, 3, 0.5f, ".500"},
        {Form::F, 6, 3, -0.5f, "-0.500"},
        {Form::F, 5, 3, -0.5f, "-.500"},
        {Form::F, 4, 3, -0.5f, "****"},
        {Form::F, 5, 3, 0.0f, "0.000"},
        {Form::F, 5, 0, 0.4f, "   0."},
        {Form::F, 5, 0, 12.6f, "  13."},
        {Form::F, 2, 0, -0.4f, "**"},
        // Exact decimal rounding of the binary value; exact ties go to even.
        {Form::F, 10, 3, 1.0005f, "     1.000"},  // 1.0005f is 1.000499963...
        {Form::F, 8, 3, 0.0005f, "   0.001"},    // 0.0005f is 0.000500000024...
        {Form::F, 6, 1, 0.25f, "   0.2"},
        {Form::F, 6, 1, 0.75f, "   0.8"},
        {Form::F, 4, 0, 2.5f, "  2."},
        {Form::F, 4, 0, 3.5f, "  4."},
        {Form::F, 10, 2, 99.995f, "    100.00"},  // 99.995f is 99.9950027...
        // A negative value that rounds to zero keeps its sign.
        {Form::F, 8, 3, -0.0001f, "  -0.000"},
        {Form::F, 8, 3, -0.0f, "  -0.000"},
        {Form::F, 6, 2, kNaN, "   NaN"},
        {Form::F, 6, 2, -kInf, "  -Inf"},
        {Form::F, 2, 2, kInf, "**"},
    };
    check(cases, std::size(cases));
}

TEST(NumberFormat, ExponentFields) {
    const Case cases[] = {
        {Form::E, 12, 4, 1234.5f, "  0.1234E+04"},  // exact tie, to even
        {Form::E, 12, 4, 1234.51f, "  0.1235E+04"},
        {Form::E, 10, 3, -0.0012f, "-0.120E-02"},
        {Form::E, 9, 3, -0.0012f, "-.120E-02"},
        {Form::E, 8, 3, -0.0012f, "********"},
        {Form::E, 12, 4, 0.0f, "  0.0000E+00"},
        {Form::E, 12, 3, 999.6f, "   0.100E+04"},
        {Form::E, 12, 3, 3.4028235e38f, "   0.340E+39"},
        {Form::E, 12, 3, 1.4e-45f, "   0.140E-44"},
    };
    check(cases, std::size(cases));
    // Doubles reach three-digit exponents, written without the letter E.
    EXPECT_EQ(field(Form::E, 12, 4, 1e-300), "  0.1000-299");
    EXPECT_EQ(field(Form::E, 10, 3, 1.5e200), " 0.150+201");
    EXPECT_EQ(field(Form::E, 12, 4, 1.5e99), "  0.1500+100");
    // 1.5e98 is 0.15 times 10^99, still two exponent digits, so the E stays.
    EXPECT_EQ(field(Form::E, 12, 4, 1.5e98), "  0.1500E+99");
}

TEST(NumberFormat, GeneralFields) {
    // A value whose decimal exponent k after rounding lies in 0..d is written in fixed form with
    // d-k decimals in the first w-4 columns, then four blanks; otherwise exponent form is used.
    // For example, 1.5 with d=3 has k=1, giving "1.50", while 999.6 rounds to 0.100E+04 with k=4,
    // above 3.
    const Case cases[] = {
        {Form::G, 12, 3, 1.5f, "    1.50    "},
        {Form::G, 12, 3, 123.4f, "    123.    "},
        {Form::G, 12, 3, 999.6f, "   0.100E+04"},
        {Form::G, 12, 3, 0.05f, "   0.500E-01"},
        {Form::G, 12, 3, 0.0f, "    0.00    "},
        {Form::G, 12, 3, 0.25f, "   0.250    "},
        {Form::G, 12, 3, 2.5f, "    2.50    "},
        {Form::G, 12, 3, 25.0f, "    25.0    "},
        {Form::G, 12, 3, 250.0f, "    250.    "},
        {Form::G, 12, 3, 2500.0f, "   0.250E+04"},
        {Form::G, 12, 3, 0.025f, "   0.250E-01"},
        // The form is chosen after rounding to d significant digits.
        {Form::G, 12, 3, 9.996f, "    10.0    "},
        {Form::G, 12, 3, 0.09996f, "   0.100    "},
        {Form::G, 12, 3, 0.09994f, "   0.999E-01"},
        {Form::G, 12, 3, 999.4f, "    999.    "},
        {Form::G, 12, 3, -1.5f, "   -1.50    "},
        {Form::G, 12, 3, -0.0f, "   -0.00    "},
        {Form::G, 12, 3, -2500.0f, "  -0.250E+04"},
        {Form::G, 10, 3, 1e10f, " 0.100E+11"},
        {Form::G, 14, 5, 273.15f, "    273.15    "},
        {Form::G, 12, 1, 0.0f, "      0.    "},
        {Form::G, 5, 3, 123.4f, "*****"},  // no room in the first w - 4 columns
        {Form::G, 12, 3, kNaN, "         NaN"},
    };
    check(cases, std::size(cases));
    EXPECT_EQ(field(Form::G, 12, 3, 1.5), "    1.50    ");
    EXPECT_EQ(field(Form::G, 12, 3, 1e-300), "   0.100-299");
}

TEST(NumberFormat, FreeFormatReals) {
    struct {
        float value;
        const char* expected;
    } const cases[] = {
        {1.0f, "   1.000000    "},
        {123.456f, "   123.4560    "},
        {-123.456f, "  -123.4560    "},
        {0.1f, "  0.1000000    "},
        {0.5f, "  0.5000000    "},
        {-0.5f, " -0.5000000    "},
        {9999999.0f, "   9999999.    "},
        {0.0f, "  0.0000000E+00"},
        {-0.0f, " -0.0000000E+00"},
        {1.0e10f, "  1.0000000E+10"},
        {1.0e7f, "  1.0000000E+07"},
        {-1.5e-20f, " -1.5000000E-20"},
        {0.05f, "  5.0000001E-02"},   // 0.05f is 0.0500000007...
        {0.099999994f, "  9.9999994E-02"},  // the float below 0.1 stays below at 7 digits
        {3.4028235e38f, "  3.4028235E+38"},
        {kNaN, "            NaN"},
        {-kInf, "           -Inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(free_real(c.value), c.expected) << c.value;
}

TEST(NumberFormat, FreeFormatDoubles) {
    EXPECT_EQ(free_double(1.0), "   1.00000000000000     ");
    EXPECT_EQ(free_double(-0.25), " -0.250000000000000     ");
    EXPECT_EQ(free_double(1e10), "   10000000000.0000     ");
    EXPECT_EQ(free_double(1e15), "  1.000000000000000E+015");
    EXPECT_EQ(free_double(-1e-300), " -1.000000000000000E-300");
    EXPECT_EQ(free_double(0.0), "  0.000000000000000E+000");
    EXPECT_EQ(free_double(0.1), "  0.100000000000000     ");
}

// ---------------------------------------------------------------------------
// Cross-check against the C library's correctly rounded conversions over
// random values of every magnitude.

namespace {

// Digits and decimal exponent k (value = 0.ddd * 10^k) from printf's %e.
void printf_significant(double v, int nsig, std::string& digits, int& k) {
    char buf[64];
    // %.*e with nsig-1 decimals yields nsig significant digits, and the decimal point is skipped
    // when collecting them.
    std::snprintf(buf, sizeof buf, "%.*e", nsig - 1, std::fabs(v));
    digits.clear();
    const char* p = buf;
    for (; *p != 'e'; ++p)
        if (*p != '.') digits += *p;
    // printf writes d.ddd times 10^e and the formatter uses 0.ddd times 10^k, so k = e+1. For
    // example, 1234.5 with nsig 4 gives "1.234e+03" (tie to even), so digits "1234" and k=4.
    k = std::atoi(p + 1) + 1;
}

std::string right(std::string s, int w) {
    // Text wider than the field becomes w asterisks, as the formatters do on overflow.
    if (static_cast<int>(s.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
    return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

// Fixed form from digits * 10^-nfrac, the 0 before the point only with room.
std::string point_form(bool neg, const std::string& digits, int nfrac, int w) {
    std::string d = digits;
    while (static_cast<int>(d.size()) < nfrac + 1) d.insert(d.begin(), '0');
    std::string ip = d.substr(0, d.size() - static_cast<std::size_t>(nfrac));
    while (ip.size() > 1 && ip[0] == '0') ip.erase(0, 1);
    std::string s = ip + "." + d.substr(d.size() - static_cast<std::size_t>(nfrac));
    if (neg) s = "-" + s;
    // The 0 before the point is removed only when the text is too wide: "-0.500" in 5 columns
    // becomes "-.500".
    if (ip == "0" && nfrac > 0 && static_cast<int>(s.size()) > w) s.erase(neg ? 1 : 0, 1);
    return s;
}

std::string expected_fixed(double v, int w, int d) {
    char buf[600];
    // %f of the largest double has 309 integer digits, and d is at most 8 here, so 600 bytes hold
    // it.
    std::snprintf(buf, sizeof buf, "%.*f", d, std::fabs(v));
    std::string digits;
    for (const char* p = buf; *p; ++p)
        if (*p != '.') digits += *p;
    return right(point_form(std::signbit(v), digits, d, w), w);
}

std::string exponent_text(int k, bool three_with_letter) {
    char buf[16];
    // The three-digit form with the letter serves the free-format double (E+015); the others
    // follow the field rule of E with two digits up to 99, and a sign with three digits beyond.
    if (three_with_letter)
        std::snprintf(buf, sizeof buf, "E%c%03d", k < 0 ? '-' : '+', std::abs(k));
    else if (std::abs(k) <= 99)
        std::snprintf(buf, sizeof buf, "E%c%02d", k < 0 ? '-' : '+', std::abs(k));
    else
        std::snprintf(buf, sizeof buf, "%c%03d", k < 0 ? '-' : '+', std::abs(k));
    return buf;
}

std::string expected_exponent(double v, int w, int d) {
    std::string digits;
    int k = 0;
    printf_significant(v, d, digits, k);
    // printf gives zero an exponent of e+00, so k would be 1, but the field writes E+00.
    if (v == 0) k = 0;
    std::string s = "0." + digits + exponent_text(k, false);
    if (std::signbit(v)) s = "-" + s;
    // As in point_form, the leading 0 is dropped only when the text would not fit.
    if (static_cast<int>(s.size()) > w) s.erase(std::signbit(v) ? 1 : 0, 1);
    return right(s, w);
}

std::string expected_general(double v, int w, int d) {
    std::string digits;
    int k = 0;
    printf_significant(v, d, digits, k);
    // Zero takes the fixed form with d-1 decimals: d=3 gives "0.00", and d=1 gives "0.".
    if (v == 0 || (k >= 0 && k <= d)) {
        const std::string f = v == 0 ? point_form(std::signbit(v), "", d - 1, w - 4)
                                     : point_form(std::signbit(v), digits, d - k, w - 4);
        // Overflow of the fixed part fills all w columns with asterisks, not just w-4.
        if (static_cast<int>(f.size()) > w - 4) return std::string(static_cast<std::size_t>(w), '*');
        return right(f, w - 4) + "    ";
    }
    return expected_exponent(v, w, d);
}

std::string expected_free(double v, int nsig, int fixed_w, int w, bool three) {
    std::string digits;
    int k = 0;
    printf_significant(v, nsig, digits, k);
    // The fixed form applies when k lies in 0..nsig, with nsig-k decimals: 9999999 with nsig 7 has
    // k=7, so it prints "9999999.".
    if (v != 0 && k >= 0 && k <= nsig)
        return right(point_form(std::signbit(v), digits, nsig - k, fixed_w), fixed_w) +
               std::string(static_cast<std::size_t>(w - fixed_w), ' ');
    // The exponent form shows one digit before the point and nsig after, so it is re-rounded to
    // nsig+1 digits: 0.05f has k=-1 and becomes "5.0000001E-02".
    printf_significant(v, nsig + 1, digits, k);
    // With k forced to 1 for zero, the exponent k-1 prints as zero.
    if (v == 0) k = 1;
    std::string s = digits.substr(0, 1) + "." + digits.substr(1) + exponent_text(k - 1, three);
    if (std::signbit(v)) s = "-" + s;
    return right(s, w);
}

template <class Real>
Real random_value(std::mt19937_64& gen) {
    Real v;
    do {
        // About a third of the draws are short decimals: an integer up to 200000 divided by 10^0
        // to 10^8, negated half the time.
        if (gen() % 3 == 0) {  // short decimals, where ties and carries live
            v = static_cast<Real>(static_cast<double>(gen() % 200001) / std::pow(10.0, static_cast<int>(gen() % 9)));
            if (gen() & 1) v = -v;
        } else {  // any bit pattern
            using Bits = std::conditional_t<sizeof(Real) == 4, std::uint32_t, std::uint64_t>;
            // Raw bit patterns reach every magnitude, subnormals included; the loop discards NaN
            // and infinities.
            v = std::bit_cast<Real>(static_cast<Bits>(gen()));
        }
    } while (!std::isfinite(v));
    return v;
}

template <class Real>
void cross_check(int rounds, int max_sig) {
    // A fixed seed keeps every run drawing the same values.
    std::mt19937_64 gen(20240307);
    int failures = 0;
    // The loop stops after ten failures so that a broken formatter does not flood the output.
    for (int i = 0; i < rounds && failures < 10; ++i) {
        const Real v = random_value<Real>(gen);
        // Widening float to double is exact, so the reference rounds the very binary value the
        // field formats.
        const double x = static_cast<double>(v);
        // d is 0..8 decimals for the fixed form, s is 1..max_sig significant digits, and w is
        // 8..37 columns.
        const int d = static_cast<int>(gen() % 9);
        const int s = 1 + static_cast<int>(gen() % static_cast<std::uint64_t>(max_sig));
        const int w = 8 + static_cast<int>(gen() % 30);
        const std::string checks[][2] = {
            {field(Form::F, w, d, v), expected_fixed(x, w, d)},
            {field(Form::E, w, s, v), expected_exponent(x, w, s)},
            {field(Form::G, w, s, v), expected_general(x, w, s)},
        };
        for (const auto& c : checks) {
            if (c[0] != c[1]) {
                ADD_FAILURE() << "value " << x << " w=" << w << " d=" << d << " s=" << s << ": got '" << c[0]
                              << "', expected '" << c[1] << "'";
                ++failures;
            }
        }
    }
}

}  // namespace

TEST(NumberFormat, FieldsAgreeWithCorrectlyRoundedConversion) {
    // 9 and 17 digits are enough to distinguish any float and any double respectively, so the
    // digit counts tested run up to full precision.
    cross_check<float>(100000, 9);
    cross_check<double>(100000, 17);
}

TEST(NumberFormat, FreeFormatAgreesWithCorrectlyRoundedConversion) {
    std::mt19937_64 gen(7);
    int failures = 0;
    for (int i = 0; i < 100000 && failures < 10; ++i) {
        const float f = random_value<float>(gen);
        const double d = random_value<double>(gen);
        // Reals use 7 significant digits in an 11-column fixed part of a 15-column field with a
        // two-digit exponent; doubles use 15 digits, 19 and 24 columns, and a three-digit exponent
        // with its letter.
        const std::string want_f = expected_free(f, 7, 11, 15, false);
        const std::string want_d = expected_free(d, 15, 19, 24, true);
        if (free_real(f) != want_f) {
            ADD_FAILURE() << f << ": '" << free_real(f) << "' expected '" << want_f << "'";
            ++failures;
        }
        if (free_double(d) != want_d) {
            ADD_FAILURE() << d << ": '" << free_double(d) << "' expected '" << want_d << "'";
            ++failures;
        }
    }
}
