#include "numberrules.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

static_assert(std::numeric_limits<long double>::digits == 64
                  && std::numeric_limits<long double>::max_exponent == 16384,
              "Orvane computes in the x87 80-bit extended format: long double must be that "
              "format (g++ or clang on x86 or x86-64)");

namespace {

char32_t g_decimalSeparator = U'.';

std::string Utf8(char32_t c)
{
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | ((c >> 18) & 0x07));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Significant digits handed to the decimal-to-binary conversion. Every value halfway
// between two extended numbers has fewer significant digits than this, so cutting a
// longer mantissa here and marking the cut with a trailing 1 keeps the rounding right
// while the cost of reading stays linear in the text.
constexpr std::size_t kMaxSignificantDigits = 12000;

// Decimal exponents (of the leading digit) beyond which the value is certainly outside
// the extended range: above 1.19e4932 it overflows, below 3.65e-4951 it is zero.
constexpr long long kOverflowExponent = 4934;
constexpr long long kUnderflowExponent = -4952;

// Converts digits x 10^scale to extended; false when the result is out of range (above
// or below), in which case value is left as it was.
bool Convert(const std::string &digits, long long scale, long double &value)
{
    const std::string text = digits + 'e' + std::to_string(scale);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range)
        return false;
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        throw std::logic_error("Convert: normalised digits were not read");
    return true;
}

// Powers of ten an extended holds exactly: 10^27 = 2^27 x 5^27 and 5^27 < 2^64.
constexpr long double kExactPowersOfTen[] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
    1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
    1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

constexpr std::uint64_t PowerOf(std::uint64_t base, int n)
{
    std::uint64_t result = 1;
    while (n-- > 0)
        result *= base;
    return result;
}

// The 18 significant digits of a magnitude in [2^-10, 2^53), nearest with ties to even:
// magnitude ~ digits x 10^(e - 18) with 10^17 <= digits < 10^18. Exact: the magnitude
// is significand x 2^(exp2 - 64), so magnitude x 10^k = significand x 5^k x 2^(exp2 - 64 + k)
// with k <= 21, a product below 2^113.
__extension__ using Uint128 = unsigned __int128; // g++ and clang on x86-64

void EighteenDigits(long double magnitude, std::uint64_t &digits, int &e)
{
    constexpr std::uint64_t kTenTo17 = PowerOf(10, 17);
    constexpr std::uint64_t kTenTo18 = PowerOf(10, 18);
    int exp2 = 0;
    const auto significand = static_cast<std::uint64_t>(std::ldexp(std::frexp(magnitude, &exp2), 64));
    // The estimate is right or one too small.
    e = static_cast<int>(std::floor((exp2 - 1) * 0.30102999566398120)) + 1;
    for (;;) {
        const int k = 18 - e;
        const Uint128 product = static_cast<Uint128>(significand) * PowerOf(5, k);
        const int shift = 64 - exp2 - k; // between 9 and 52 in this range
        const Uint128 whole = product >> shift;
        if (whole >= kTenTo18) {
            ++e;
            continue;
        }
        const Uint128 rest = product - (whole << shift);
        const Uint128 half = static_cast<Uint128>(1) << (shift - 1);
        digits = static_cast<std::uint64_t>(whole);
        if (rest > half || (rest == half && (digits & 1) != 0))
            ++digits;
        if (digits == kTenTo18) {
            digits = kTenTo17;
            ++e;
        }
        return;
    }
}

} // namespace

ConversionError::ConversionError(std::string_view text)
    : std::runtime_error("'" + std::string(text) + "' is not a valid floating point value")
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

long double ReadCoordinate(std::string_view text, char32_t separator)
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
        return negative ? -0.0L : 0.0L;
    const std::size_t lastNonZero = digits.find_last_not_of('0');
    scale += static_cast<long long>(digits.size() - lastNonZero - 1);
    digits.resize(lastNonZero + 1);

    const long long leadingExponent = scale + static_cast<long long>(digits.size());
    if (leadingExponent > kOverflowExponent)
        throw ConversionError(text);
    if (leadingExponent < kUnderflowExponent)
        return negative ? -0.0L : 0.0L;

    // Up to 19 digits are an exact 64-bit integer; with an exact power of ten, one
    // rounded multiplication or division gives the correctly rounded value.
    if (digits.size() <= 19 && scale >= -27 && scale <= 27) {
        std::uint64_t mantissa = 0;
        for (char c : digits)
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
        const long double power = kExactPowersOfTen[scale < 0 ? -scale : scale];
        const long double value = scale < 0 ? mantissa / power : mantissa * power;
        return negative ? -value : value;
    }

    if (digits.size() > kMaxSignificantDigits) {
        const std::size_t dropped = digits.size() - kMaxSignificantDigits;
        digits.resize(kMaxSignificantDigits);
        digits += '1'; // the dropped digits end in a non-zero digit
        scale += static_cast<long long>(dropped) - 1;
    }

    long double value = 0;
    if (!Convert(digits, scale, value)) {
        // from_chars reports both ends of the range as out of range; only overflow is an
        // error. Below the normal range the value is read 10^40 larger and scaled down,
        // which may be off in the last place of an extended subnormal.
        if (leadingExponent > 0)
            throw ConversionError(text);
        value = Convert(digits, scale + 40, value) ? value * 1e-40L : 0.0L;
    }
    return negative ? -value : value;
}

long double ReadCoordinate(std::string_view utf8Text)
{
    return ReadCoordinate(utf8Text, g_decimalSeparator);
}

std::string FormatComponent(long double value, char32_t separator)
{
    if (!std::isfinite(value))
        throw std::domain_error("FormatComponent: value is not finite");

    const std::string sep = Utf8(separator);
    const std::string zero = "0" + sep + "00";
    if (value == 0)
        return zero;

    // Below 2^-10 even the 18-digit rounding stays under 0.001.
    const long double magnitude = std::fabs(value);
    if (magnitude < 0x1p-10L)
        return zero;
    if (magnitude < 0x1p53L) {
        std::uint64_t digits = 0;
        int e = 0;
        EighteenDigits(magnitude, digits, e);
        if (e + 2 < 0)
            return zero;
        // Keep the digits down to the hundredths; a first dropped digit of 5 or more
        // rounds up. e <= 16 here, so unit >= 1.
        const std::uint64_t unit = PowerOf(10, 16 - e);
        const std::uint64_t hundredths = (digits + unit / 2) / unit;
        char text[32];
        char *out = text;
        if (value < 0)
            *out++ = '-';
        out = std::to_chars(out, text + sizeof text, hundredths / 100).ptr;
        const std::string fraction = {static_cast<char>('0' + hundredths / 10 % 10),
                                      static_cast<char>('0' + hundredths % 10)};
        return std::string(text, out) + sep + fraction;
    }

    // 18 significant digits, nearest with ties to even: d.ddddddddddddddddde±x.
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                         std::chars_format::scientific, 17);
    if (ec != std::errc())
        throw std::domain_error("FormatComponent: value cannot be written");
    std::string digits(1, buffer[0]);
    digits.append(buffer + 2, 17);
    // The exponent is what to_chars wrote after the 'e' (from_chars takes no '+').
    long long e = 0;
    std::from_chars(buffer + 20 + (buffer[20] == '+'), end, e);
    ++e; // magnitude = 0.digits x 10^e

    if (e + 2 < 0)
        return zero; // below 0.001: counts as zero, and not negative

    std::size_t keep = static_cast<std::size_t>(e + 2); // down to the hundredths
    if (digits.size() < keep + 1)
        digits.append(keep + 1 - digits.size(), '0');
    const bool roundUp = digits[keep] >= '5';
    digits.resize(keep);
    if (roundUp) {
        std::size_t j = keep;
        while (j > 0 && digits[j - 1] == '9')
            digits[--j] = '0';
        if (j > 0) {
            ++digits[j - 1];
        } else {
            digits.insert(digits.begin(), '1');
            ++e;
        }
    }

    // digits now hold the places 10^(e-1) down to 10^-2.
    if (e < 0)
        digits.insert(0, static_cast<std::size_t>(-e), '0');
    std::string out;
    if (value < 0)
        out += '-';
    if (e > 0)
        out.append(digits, 0, static_cast<std::size_t>(e));
    else
        out += '0';
    out += sep;
    out.append(digits, digits.size() - 2, 2);
    return out;
}

std::string FormatComponent(long double value)
{
    return FormatComponent(value, g_decimalSeparator);
}

double StoreDouble(long double value)
{
    // The midpoint between the largest double and 2^1024 rounds (to even) up to 2^1024.
    constexpr long double kFirstOverflowing = 0x1.fffffffffffff8p+1023L;
    if (std::fabs(value) >= kFirstOverflowing)
        throw OverflowError();
    return static_cast<double>(value);
}
