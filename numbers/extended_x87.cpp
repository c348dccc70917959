#include "extended.h"
#include "widemultiply.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

constexpr std::uint64_t PowerOf(std::uint64_t base, int n)
{
    std::uint64_t result = 1;
    while (n-- > 0)
        result *= base;
    return result;
}

// The 18 significant digits of a magnitude in [2^-10, 2^53), exactly: the magnitude is
// significand x 2^(exp2 - 64), so magnitude x 10^k = significand x 5^k x 2^(exp2 - 64 + k)
// with k <= 21, a product below 2^113.
Decimal18 EighteenDigits(long double magnitude)
{
    constexpr std::uint64_t kTenTo17 = PowerOf(10, 17);
    constexpr std::uint64_t kTenTo18 = PowerOf(10, 18);
    int exp2 = 0;
    const auto significand = static_cast<std::uint64_t>(std::ldexp(std::frexp(magnitude, &exp2), 64));
    // The estimate is right or one too small, so that magnitude x 10^k stays below 10^19
    // and its whole part fits 64 bits.
    int e = static_cast<int>(std::floor((exp2 - 1) * 0.30102999566398120)) + 1;
    for (;;) {
        const int k = 18 - e;
        const WideProduct product = MultiplyWide(significand, PowerOf(5, k));
        const int shift = 64 - exp2 - k; // between 9 and 52 in this range
        const std::uint64_t whole = product.high << (64 - shift) | product.low >> shift;
        if (whole >= kTenTo18) {
            ++e;
            continue;
        }
        const std::uint64_t rest = product.low & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        auto digits = whole;
        if (rest > half || (rest == half && (digits & 1) != 0))
            ++digits;
        if (digits == kTenTo18) {
            digits = kTenTo17;
            ++e;
        }
        return {digits, e};
    }
}

} // namespace

inline namespace ORVANE_EXTENDED_NAMESPACE {

namespace x87 {

Extended FromLongDecimal(std::string_view digits, long long scale)
{
    // The C library's strtold rounds once, subnormals included (std::from_chars only
    // reports them out of range); the "C" locale keeps the user's settings out.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    std::string text(digits);
    text += 'e';
    text += std::to_string(scale);
    return Extended(strtold_l(text.c_str(), nullptr, cLocale));
}

} // namespace x87

Decimal18 NearestDecimal18(Extended value)
{
    const long double magnitude = std::fabs(value.LongDouble());
    if (magnitude >= 0x1p-10L && magnitude < 0x1p53L)
        return EighteenDigits(magnitude);

    // d.ddddddddddddddddde±x, nearest with ties to even.
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 17);
    if (ec != std::errc())
        throw std::domain_error("NearestDecimal18: value cannot be written");
    Decimal18 result;
    std::from_chars(buffer, buffer + 1, result.digits);
    std::uint64_t rest = 0;
    std::from_chars(buffer + 2, buffer + 19, rest);
    result.digits = result.digits * PowerOf(10, 17) + rest;
    // from_chars takes no '+'.
    std::from_chars(buffer + 20 + (buffer[20] == '+'), end, result.exponent);
    ++result.exponent;
    return result;
}

} // namespace ORVANE_EXTENDED_NAMESPACE
