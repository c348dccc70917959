#pragma once

// The x87 unit's way of computing extended.h's operations: long double is the format
// itself, and each operation one instruction, so they are defined here, inline.
// Reading decimals and the 18 digits are in extended_x87.cpp.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

static_assert(std::numeric_limits<long double>::digits == 64
                  && std::numeric_limits<long double>::max_exponent == 16384,
              "ORVANE_EXTENDED=x87 computes with the x87 unit: long double must be the 80-bit "
              "format (g++ or clang on x86 or x86-64); choose ORVANE_EXTENDED=mpfr elsewhere");

inline namespace ORVANE_EXTENDED_NAMESPACE {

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

inline double ToDouble(Extended value)
{
    return static_cast<double>(value.LongDouble());
}

} // inline namespace ORVANE_EXTENDED_NAMESPACE
