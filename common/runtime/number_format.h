// Numbers written into fixed-width fields: the integer, fixed-point,
// exponent and general fields of the field layouts, and the integer and real
// fields of free-format writing.
//
// Every routine fills exactly `w` characters at `out`, right-justified, with a
// "-" before a negative value; a number that does not fit its field becomes
// `w` asterisks.  Rounding is exact decimal rounding of the binary value, a
// value exactly half-way between two outputs going to the even one; a
// negative value that rounds to zero keeps its minus sign ("-0.00").  A value
// that is not a number is written "NaN", an infinite one "Inf" or "-Inf".
#pragma once

#include <cstdint>

namespace rt {

// Limits of the numeric fields; a field beyond them is written as asterisks.
constexpr int kMaxNumberWidth = 100;  // w of Iw, Fw.d, Ew.d, Gw.d
constexpr int kMaxDecimals = 48;      // d of Fw.d
constexpr int kMaxSignificant = 17;   // d of Ew.d and Gw.d

// Iw: the integer right-justified.
void format_integer(char* out, int w, std::int64_t value);

// Fw.d: rounded to d decimals; a 0 before the point when the magnitude is
// below 1 and the field has room for it (always when d is 0).
void format_fixed(char* out, int w, int d, float value);
void format_fixed(char* out, int w, int d, double value);

// Ew.d: [-]0.ddd...E+ee with d digits after the point (d >= 1); a 0 before
// the point when the field has room; an exponent of three digits is written
// +eee without the letter E.
void format_exponent(char* out, int w, int d, float value);
void format_exponent(char* out, int w, int d, double value);

// Gw.d (d >= 1): the value rounded to d significant digits; when its
// magnitude then lies from 0.1 up to below 10^d, fixed form in the first w - 4
// columns with d - k decimals (k digits before the point) and 4 blanks;
// zero in fixed form with d - 1 decimals and 4 blanks; every other value as
// Ew.d.
void format_general(char* out, int w, int d, float value);
void format_general(char* out, int w, int d, double value);

// Free-format fields.
constexpr int kFreeIntegerWidth = 12;
constexpr int kFreeRealWidth = 15;
constexpr int kFreeDoubleWidth = 24;

// A real in 15 columns: magnitudes that round (to 7 significant digits) from
// 0.1 up to below 10^7 in fixed form in 11 columns with 7 - k decimals and 4
// blanks; every other value, zero included, as d.ddddddddE+ee (one digit
// before the point, 7 after).
void format_free_real(char* out, float value);
// A double-precision real in 24 columns: the same with 15 significant digits
// (fixed form in 19 columns and 5 blanks; exponent form with 15 digits after
// the point and a three-digit exponent, E+eee).
void format_free_double(char* out, double value);

}  // namespace rt
