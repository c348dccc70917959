#include "numberrules.h"

#include "characters.h"

#include <cstdint>
#include <limits>
#include <string>

inline namespace ORVANE_EXTENDED_NAMESPACE {

namespace {

char32_t g_decimalSeparator = U'.';

// Significant digits handed to the decimal-to-binary conversion. Every value halfway
// between two extended numbers has fewer significant digits than this (the longest, among
// the subnormals, about 11,500), so cutting a longer mantissa here and marking the cut
// with a trailing 1 keeps the rounding right while the cost of reading stays linear in
// the text.
constexpr std::size_t kMaxSignificantDigits = 12000;

// Decimal exponents (of the leading digit) beyond which the value is certainly outside
// the extended range: above 1.19e4932 it overflows, below 3.65e-4951 it is zero.
constexpr long long kOverflowExponent = 4934;
constexpr long long kUnderflowExponent = -4952;

} // namespace

ConversionError::ConversionError(std::string_view text)
    : std::runtime_error(std::string(1, '\'').append(text).append("' is not a valid floating point value"))
{
}

OverflowError::OverflowError()
    : std::runtime_error("Floating point overflow")
{
}

char32_t DecimalSeparator()
{
    return g_decimalSeparator;
}

void SetDecimalSeparator(char32_t separator)
{
    g_decimalSeparator = separator;
}

Extended ReadCoordinate(std::string_view text, char32_t separator)
{
    const std::string sep = Utf8(separator);
    const std::size_t n = text.size();
    std::size_t i = 0;

    while (i < n && text[i] == ' ')
        ++i;

    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    const std::size_t mantissaBegin = i;
    const std::size_t intBegin = i;
    while (i < n && IsDigit(text[i]))
        ++i;
    const std::string_view intDigits = text.substr(intBegin, i - intBegin);

    std::string_view fracDigits;
    if (text.substr(i).starts_with(sep)) {
        i += sep.size();
        const std::size_t fracBegin = i;
        while (i < n && IsDigit(text[i]))
            ++i;
        fracDigits = text.substr(fracBegin, i - fracBegin);
    }
    if (i == mantissaBegin)
        throw ConversionError(text);

    long long exponent = 0;
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool exponentNegative = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            exponentNegative = text[i] == '-';
            ++i;
        }
        // A digit is taken only while the exponent so far is below 500; the digit that
        // reaches 500 is the last, and any digit after it is left as unread text.
        while (i < n && IsDigit(text[i]) && exponent < 500) {
            exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
        if (exponentNegative)
            exponent = -exponent;
    }

    while (i < n && text[i] == ' ')
        ++i;
    if (i != n)
        throw ConversionError(text);

    // The value is digits x 10^scale, where digits are all mantissa digits without their
    // leading and trailing zeros.
    std::string digits;
    digits.reserve(intDigits.size() + fracDigits.size());
    for (std::string_view run : {intDigits, fracDigits})
        for (char c : run)
            if (!digits.empty() || c != '0')
                digits += c;
    long long scale = exponent - static_cast<long long>(fracDigits.size());
    if (digits.empty())
        return negative ? -Extended() : Extended();
    const std::size_t lastNonZero = digits.find_last_not_of('0');
    scale += static_cast<long long>(digits.size() - lastNonZero - 1);
    digits.resize(lastNonZero + 1);

    const long long leadingExponent = scale + static_cast<long long>(digits.size());
    if (leadingExponent > kOverflowExponent)
        throw ConversionError(text);
    if (leadingExponent < kUnderflowExponent)
        return negative ? -Extended() : Extended();

    if (digits.size() > kMaxSignificantDigits) {
        const std::size_t dropped = digits.size() - kMaxSignificantDigits;
        digits.resize(kMaxSignificantDigits);
        digits += '1'; // the dropped digits end in a non-zero digit
        scale += static_cast<long long>(dropped) - 1;
    }

    const Extended value = FromDecimal(digits, scale);
    if (value.IsInfinite())
        throw ConversionError(text);
    return negative ? -value : value;
}

Extended ReadCoordinate(std::string_view utf8Text)
{
    return ReadCoordinate(utf8Text, g_decimalSeparator);
}

std::string FormatComponent(Extended value, char32_t separator)
{
    if (!value.IsFinite())
        throw std::domain_error("FormatComponent: value is not finite");

    const std::string sep = Utf8(separator);
    // Below 2^-10 even the 18-digit rounding stays under 0.001.
    if (value.IsZero() || value.BiasedExponent() < Extended::kExponentBias - 10)
        return "0" + sep + "00";

    const Decimal18 decimal = NearestDecimal18(value);
    if (decimal.exponent + 2 < 0)
        return "0" + sep + "00"; // below 0.001: counts as zero, and not negative

    // The magnitude in hundredths. Up to 10^16 the 18 digits reach below the hundredths,
    // and a first dropped digit of 5 or more rounds up (halves away from zero); above,
    // nothing is dropped and the places below the 18 digits are zeros.
    std::string hundredths;
    if (decimal.exponent <= 16) {
        std::uint64_t unit = 1;
        for (int k = decimal.exponent; k < 16; ++k)
            unit *= 10;
        hundredths = std::to_string((decimal.digits + unit / 2) / unit);
    } else {
        hundredths = std::to_string(decimal.digits);
        hundredths.append(static_cast<std::size_t>(decimal.exponent - 16), '0');
    }
    if (hundredths.size() < 3)
        hundredths.insert(0, 3 - hundredths.size(), '0');

    std::string out;
    if (value.IsNegative())
        out += '-';
    out.append(hundredths, 0, hundredths.size() - 2);
    out += sep;
    out.append(hundredths, hundredths.size() - 2, 2);
    return out;
}

std::string FormatComponent(Extended value)
{
    return FormatComponent(value, g_decimalSeparator);
}

double StoreDouble(Extended value)
{
    // Rounding to nearest takes the midpoint between the largest double and 2^1024 (and
    // anything beyond) to infinity.
    const double stored = ToDouble(value);
    if (stored == std::numeric_limits<double>::infinity() || stored == -std::numeric_limits<double>::infinity())
        throw OverflowError();
    return stored;
}

} // namespace ORVANE_EXTENDED_NAMESPACE
