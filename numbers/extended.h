#pragma once

// The 80-bit extended format (sign, 15-bit exponent, 64-bit significand with its integer
// bit) in which the recalculation carries every intermediate result, and the operations it
// needs. Each operation is correctly rounded to nearest, ties to even, with subnormals as
// the format has them, whichever way the build computes it:
//   x87   the x87 unit's long double (g++ or clang on x86 and x86-64);
//   mpfr  MPFR at 64 bits of precision in the format's exponent range, on any processor.
// The CMake option ORVANE_EXTENDED chooses. Each way keeps all its names in its own inline
// namespace, so that one program can link both and compare them.

#include <cstdint>
#include <string_view>

#if defined(ORVANE_EXTENDED_MPFR)
#define ORVANE_EXTENDED_NAMESPACE extended_mpfr
#elif defined(ORVANE_EXTENDED_X87)
#define ORVANE_EXTENDED_NAMESPACE extended_x87
#else
#error "Define ORVANE_EXTENDED_X87 or ORVANE_EXTENDED_MPFR (window/CMakeLists.txt does)"
#endif

inline namespace ORVANE_EXTENDED_NAMESPACE {

class Extended
{
public:
    static constexpr std::uint16_t kExponentBias = 16383;
    static constexpr std::uint16_t kExponentMask = 0x7FFF;
    static constexpr std::uint16_t kSignBit = 0x8000;

    // Positive zero.
    constexpr Extended() = default;

    // The nearest extended value; exact for every double, and for every long double where
    // long double is this format or wider (x86, arm64).
    Extended(long double value);

    // The format's bits: the sign and biased exponent (0 for zero and subnormals, 0x7FFF
    // for infinities and NaNs), and the significand, whose top bit is the integer bit.
    static Extended FromBits(std::uint16_t signAndExponent, std::uint64_t significand);
    std::uint16_t SignAndExponent() const;
    std::uint64_t Significand() const;

    bool IsNegative() const;
    bool IsFinite() const;
    bool IsInfinite() const;
    bool IsZero() const;
    bool IsNaN() const { return !IsFinite() && !IsInfinite(); }
    int BiasedExponent() const { return SignAndExponent() & kExponentMask; }

    Extended Abs() const { return IsNegative() ? -*this : *this; }

    // Exact: only the sign changes.
    friend Extended operator-(Extended a) { return a.Negated(); }

    // Equal values: +0 equals -0, and a NaN equals nothing.
    friend bool operator==(Extended a, Extended b)
    {
        if (a.IsNaN() || b.IsNaN())
            return false;
        if (a.IsZero() && b.IsZero())
            return true;
        return a.SignAndExponent() == b.SignAndExponent() && a.Significand() == b.Significand();
    }

#if defined(ORVANE_EXTENDED_X87)
    // Only for the x87 way of computing (extended_x87.h): the value is the unit's own
    // long double.
    long double LongDouble() const;
#endif

private:
    Extended Negated() const;

#if defined(ORVANE_EXTENDED_X87)
    long double m_value = 0;
#else
    std::uint64_t m_significand = 0;
    std::uint16_t m_signAndExponent = 0;
#endif
};

#if !defined(ORVANE_EXTENDED_X87)
inline Extended Extended::FromBits(std::uint16_t signAndExponent, std::uint64_t significand)
{
    Extended value;
    value.m_signAndExponent = signAndExponent;
    value.m_significand = significand;
    return value;
}

inline std::uint16_t Extended::SignAndExponent() const
{
    return m_signAndExponent;
}

inline std::uint64_t Extended::Significand() const
{
    return m_significand;
}

inline bool Extended::IsNegative() const
{
    return (m_signAndExponent & kSignBit) != 0;
}

inline bool Extended::IsFinite() const
{
    return BiasedExponent() != kExponentMask;
}

inline bool Extended::IsInfinite() const
{
    return !IsFinite() && m_significand == std::uint64_t{1} << 63;
}

inline bool Extended::IsZero() const
{
    return BiasedExponent() == 0 && m_significand == 0;
}

inline Extended Extended::Negated() const
{
    return FromBits(m_signAndExponent ^ kSignBit, m_significand);
}
#endif

Extended operator+(Extended a, Extended b);
Extended operator-(Extended a, Extended b);
Extended operator*(Extended a, Extended b);
Extended operator/(Extended a, Extended b);
Extended Sqrt(Extended a);

// digits x 10^scale rounded once to the nearest extended value: infinity beyond the
// format's range, zero below half its smallest subnormal. digits are ASCII decimal digits,
// at least one, the first not '0'.
Extended FromDecimal(std::string_view digits, long long scale);

// The nearest double, ties to even, subnormal or zero below the double range; infinity
// when that nearest value is beyond the largest finite double.
double ToDouble(Extended value);

// A finite, non-zero magnitude to 18 significant digits, nearest with ties to even:
// |value| ~ 0.d1d2...d18 x 10^exponent, with digits = d1d2...d18 and d1 not zero.
struct Decimal18
{
    std::uint64_t digits = 0;
    int exponent = 0;
};
Decimal18 NearestDecimal18(Extended value);

} // namespace ORVANE_EXTENDED_NAMESPACE

#if defined(ORVANE_EXTENDED_X87)
#include "extended_x87.h"
#endif
