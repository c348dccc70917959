#pragma once

// The x87 unit's way of computing extended.h's operations: long double is the format
// itself, and each operation one instruction, so they are defined here, inline.
// Reading long decimals and the 18 digits are in extended_x87.cpp.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

static_assert(std::numeric_limits<long double>::digits == 64 && std::numeric_limits<long double>::max_exponent == 16384,
              "ORVANE_EXTENDED=x87 computes with the x87 unit: long double must be the 80-bit "
              "format (g++ or clang on x86 or x86-64); choose ORVANE_EXTENDED=mpfr elsewhere");

inline namespace ORVANE_EXTENDED_NAMESPACE {

inline long double Extended::LongDouble() const
{
    return m_value;
}

// In memory the format is the significand's 8 bytes, then the sign and exponent
// (little-endian), then padding.
inline Extended Extended::FromBits(std::uint16_t signAndExponent, std::uint64_t significand)
{
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &significand, 8);
    std::memcpy(bytes + 8, &signAndExponent, 2);
    Extended result;
    std::memcpy(&result.m_value, bytes, sizeof result.m_value);
    return result;
}

inline std::uint16_t Extended::SignAndExponent() const
{
    std::uint16_t signAndExponent;
    std::memcpy(&signAndExponent, reinterpret_cast<const unsigned char *>(&m_value) + 8, 2);
    return signAndExponent;
}

inline std::uint64_t Extended::Significand() const
{
    std::uint64_t significand;
    std::memcpy(&significand, &m_value, 8);
    return significand;
}

inline bool Extended::IsNegative() const
{
    return std::signbit(m_value);
}

inline bool Extended::IsFinite() const
{
    return std::isfinite(m_value);
}

inline bool Extended::IsInfinite() const
{
    return std::isinf(m_value);
}

inline bool Extended::IsZero() const
{
    return m_value == 0;
}

inline Extended Extended::Negated() const
{
    return -m_value;
}

inline Extended::Extended(long double value)
    : m_value(value)
{
}

inline Extended operator+(Extended a, Extended b)
{
    return a.LongDouble() + b.LongDouble();
}

inline Extended operator-(Extended a, Extended b)
{
    return a.LongDouble() - b.LongDouble();
}

inline Extended operator*(Extended a, Extended b)
{
    return a.LongDouble() * b.LongDouble();
}

inline Extended operator/(Extended a, Extended b)
{
    return a.LongDouble() / b.LongDouble();
}

inline Extended Sqrt(Extended a)
{
    return std::sqrt(a.LongDouble());
}

namespace x87 {

// Powers of ten an extended holds exactly: 10^27 = 2^27 x 5^27 and 5^27 < 2^64.
inline constexpr long double kExactPowersOfTen[] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
    1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

Extended FromLongDecimal(std::string_view digits, long long scale);

} // namespace x87

inline Extended FromDecimal(std::string_view digits, long long scale)
{
    // Up to 19 digits are an exact 64-bit integer; with an exact power of ten, one
    // rounded multiplication or division gives the correctly rounded value.
    if (digits.size() <= 19 && scale >= -27 && scale <= 27) {
        std::uint64_t mantissa = 0;
        for (char c : digits)
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
        const long double power = x87::kExactPowersOfTen[scale < 0 ? -scale : scale];
        const auto whole = static_cast<long double>(mantissa);
        return scale < 0 ? whole / power : whole * power;
    }
    return x87::FromLongDecimal(digits, scale);
}

inline double ToDouble(Extended value)
{
#if FLT_EVAL_METHOD == 0
    return static_cast<double>(value.LongDouble());
#else
    // On 32-bit x86 doubles are computed in x87 registers, which keep the extended
    // format's 64 bits, and the compiler may leave a converted value there unrounded
    // (GCC does with -funsafe-math-optimizations). Its 8 bytes in memory are the double
    // itself: the store rounds once, to nearest with ties to even, subnormals included.
    const volatile double stored = static_cast<double>(value.LongDouble());
    return stored;
#endif
}

} // namespace ORVANE_EXTENDED_NAMESPACE
