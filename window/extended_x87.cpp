#include "extended.h"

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

// The 128-bit product of two 64-bit numbers, as its high and low halves.
struct Wide
{
    std::uint64_t high = 0;
    std::uint64_t low = 0;
};

Wide Multiply(std::uint64_t a, std::uint64_t b)
{
#if defined(__SIZEOF_INT128__)
    // g++ and clang on x86-64: one instruction.
    __extension__ using Uint128 = unsigned __int128;
    const Uint128 product = static_cast<Uint128>(a) * b;
    return {static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
#else
    // 32-bit x86 has no 128-bit integer: four products of 32-bit halves.
    constexpr std::uint64_t kLow32 = 0xFFFFFFFF;
    const std::uint64_t lowLow = (a & kLow32) * (b & kLow32);
    const std::uint64_t lowHigh = (a & kLow32) * (b >> 32);
    const std::uint64_t highLow = (a >> 32) * (b & kLow32);
    const std::uint64_t highHigh = (a >> 32) * (b >> 32);
    const std::uint64_t middle = (lowLow >> 32) + (lowHigh & kLow32) + (highLow & kLow32);
    return {highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32), (middle << 32) | (lowLow & kLow32)};
#endif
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
        const Wide product = Multiply(significand, PowerOf(5, k));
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
