#pragma once

// The two number rules of Orvane: how a field's text is read as a coordinate and how a
// component of the unit vector is written. Standard library only (and MPFR where the
// build computes with it, see extended.h), and independent of the C locale: the decimal
// separator is always given explicitly or taken from the shared setting below.
//
// Texts are UTF-8. The separator is one Unicode character and may be non-ASCII.
//
// Values are carried in the 80-bit extended format (extended.h), on every processor.

#include "extended.h"

#include <stdexcept>
#include <string>
#include <string_view>

inline namespace ORVANE_EXTENDED_NAMESPACE {

// A field's text that is not a number: "'<text>' is not a valid floating point value",
// with the text unchanged, blanks included.
class ConversionError : public std::runtime_error
{
public:
    explicit ConversionError(std::string_view text);
};

// A value that does not fit a double: "Floating point overflow".
class OverflowError : public std::runtime_error
{
public:
    OverflowError();
};

// The shared decimal separator setting: the first character of the user's regional
// decimal symbol, '.' until the application sets it.
char32_t DecimalSeparator();
void SetDecimalSeparator(char32_t separator);

// Reads one field's text as a coordinate. Accepted shape, left to right:
//   ' '*  [+-]?  digits* (sep digits*)?  ([Ee] [+-]? digits*)?  ' '*
// The mantissa must use at least one character; tabs are not blanks; digits are ASCII.
// Exponent digits are taken while the exponent so far is below 500, so "1e5000" leaves
// a digit unread and is rejected, while "1e4999" is read (and then overflows).
// The value is the decimal value rounded once to extended precision, subnormals
// included; one beyond the extended range is rejected, one below it reads as zero.
//   "1.5" -> 1.5    "  -.5e1 " -> -5    "." -> 0    "1e" -> 1    "1e-5000" -> 0
//   "", "-", "+ 1", "\t1", "1,5" (sep '.'), "1e4933", "1e5000"  -> ConversionError
Extended ReadCoordinate(std::string_view utf8Text, char32_t separator);
Extended ReadCoordinate(std::string_view utf8Text);

// Writes a finite value with the pattern "0.00": the value is first taken to 18
// significant digits (nearest, ties to even), then rounded to hundredths with halves
// away from zero; magnitudes below 0.001 count as zero and lose their sign.
//   0.125 -> "0.13"   0.996 -> "1.00"   -0.004 -> "-0.00"   -0.0004 -> "0.00"
//   -0.25 (sep ',') -> "-0,25"   1234.5 -> "1234.50"   1000000000000000.125 -> "1000000000000000.12"
// A value that is not finite throws std::domain_error.
std::string FormatComponent(Extended value, char32_t separator);
std::string FormatComponent(Extended value);

// Rounds an extended value to the double it is stored as; a value whose rounding
// exceeds the largest finite double throws OverflowError. Values too small for a
// double round to the nearest subnormal or zero without failure.
double StoreDouble(Extended value);

} // namespace ORVANE_EXTENDED_NAMESPACE
