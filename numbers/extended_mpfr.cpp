#include "extended.h"

#include <bit>
#include <cstdint>
#include <string>

#include <gmp.h>
#include <mpfr.h>

namespace {

constexpr mpfr_prec_t kPrecision = 64;
// MPFR writes a number as 0.1bbb... x 2^e. The largest finite extended value lies just
// below 2^16384, and the smallest subnormal is 2^-16445 = 0.1 x 2^-16444.
constexpr mpfr_exp_t kMaxExponent = 16384;
constexpr mpfr_exp_t kMinExponent = -16444;
constexpr int kLimbs = (kPrecision + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS;
static_assert(mpfr_prec_t{kLimbs} * GMP_NUMB_BITS == kPrecision, "64 bits fill whole limbs");

constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;

// The extended format's exponent range for the lifetime of one operation, so that MPFR
// overflows and underflows where the format does; the caller's range comes back after.
class FormatRange
{
public:
    FormatRange()
        : m_min(mpfr_get_emin())
        , m_max(mpfr_get_emax())
    {
        mpfr_set_emin(kMinExponent);
        mpfr_set_emax(kMaxExponent);
    }
    ~FormatRange()
    {
        mpfr_set_emin(m_min);
        mpfr_set_emax(m_max);
    }
    FormatRange(const FormatRange &) = delete;
    FormatRange &operator=(const FormatRange &) = delete;

private:
    mpfr_exp_t m_min;
    mpfr_exp_t m_max;
};

// A 64-bit MPFR number whose significand lives inside the object: no allocation.
class Number
{
public:
    Number()
    {
        mpfr_custom_init(m_limbs, kPrecision);
        mpfr_custom_init_set(m_value, MPFR_ZERO_KIND, 0, kPrecision, m_limbs);
    }

    explicit Number(Extended value)
    {
        mpfr_custom_init(m_limbs, kPrecision);
        const int sign = value.IsNegative() ? -1 : 1;
        std::uint64_t significand = value.Significand();
        if (!value.IsFinite()) {
            const int kind = value.IsInfinite() ? MPFR_INF_KIND : MPFR_NAN_KIND;
            mpfr_custom_init_set(m_value, sign * kind, 0, kPrecision, m_limbs);
            return;
        }
        if (significand == 0) {
            mpfr_custom_init_set(m_value, sign * MPFR_ZERO_KIND, 0, kPrecision, m_limbs);
            return;
        }
        // Subnormals share the exponent of the smallest normal numbers.
        const int biased = value.BiasedExponent() == 0 ? 1 : value.BiasedExponent();
        const int shift = std::countl_zero(significand);
        significand <<= shift;
        StoreSignificand(significand);
        const mpfr_exp_t exponent = biased - Extended::kExponentBias + 1 - shift;
        mpfr_custom_init_set(m_value, sign * MPFR_REGULAR_KIND, exponent, kPrecision, m_limbs);
    }

    Number(const Number &) = delete;
    Number &operator=(const Number &) = delete;

    mpfr_ptr get() { return m_value; }
    mpfr_srcptr get() const { return m_value; }

    // Exact: the value has 64 bits at most and lies in the format's range, subnormals
    // already rounded to their precision.
    Extended ToExtended() const
    {
        const std::uint16_t sign = mpfr_signbit(m_value) ? Extended::kSignBit : std::uint16_t{0};
        if (mpfr_nan_p(m_value))
            return Extended::FromBits(sign | Extended::kExponentMask, kIntegerBit | kIntegerBit >> 1);
        if (mpfr_inf_p(m_value))
            return Extended::FromBits(sign | Extended::kExponentMask, kIntegerBit);
        if (mpfr_zero_p(m_value))
            return Extended::FromBits(sign, 0);
        std::uint64_t significand = 0;
        for (int i = kLimbs - 1; i >= 0; --i)
            significand = (significand << (GMP_NUMB_BITS % 64)) | m_limbs[i];
        const long biased = mpfr_get_exp(m_value) + Extended::kExponentBias - 1;
        if (biased >= 1)
            return Extended::FromBits(static_cast<std::uint16_t>(sign | biased), significand);
        return Extended::FromBits(sign, significand >> (1 - biased));
    }

private:
    void StoreSignificand(std::uint64_t significand)
    {
        for (int i = 0; i < kLimbs; ++i) {
            m_limbs[i] = static_cast<mp_limb_t>(significand);
            significand >>= GMP_NUMB_BITS % 64;
        }
    }

    mp_limb_t m_limbs[kLimbs];
    mpfr_t m_value;
};

// Runs one MPFR operation into a fresh number and rounds its result once more onto the
// format's subnormals; MPFR's ternary value keeps that second step from rounding twice.
template <typename Operation> Extended Rounded(Operation operation)
{
    const FormatRange range;
    Number result;
    const int ternary = operation(result.get());
    mpfr_subnormalize(result.get(), ternary, MPFR_RNDN);
    return result.ToExtended();
}

} // namespace

inline namespace ORVANE_EXTENDED_NAMESPACE {

Extended::Extended(long double value)
    : Extended(Rounded([value](mpfr_ptr out) { return mpfr_set_ld(out, value, MPFR_RNDN); }))
{
}

Extended operator+(Extended a, Extended b)
{
    const Number x(a), y(b);
    return Rounded([&](mpfr_ptr out) { return mpfr_add(out, x.get(), y.get(), MPFR_RNDN); });
}

Extended operator-(Extended a, Extended b)
{
    const Number x(a), y(b);
    return Rounded([&](mpfr_ptr out) { return mpfr_sub(out, x.get(), y.get(), MPFR_RNDN); });
}

Extended operator*(Extended a, Extended b)
{
    const Number x(a), y(b);
    return Rounded([&](mpfr_ptr out) { return mpfr_mul(out, x.get(), y.get(), MPFR_RNDN); });
}

Extended operator/(Extended a, Extended b)
{
    const Number x(a), y(b);
    return Rounded([&](mpfr_ptr out) { return mpfr_div(out, x.get(), y.get(), MPFR_RNDN); });
}

Extended Sqrt(Extended a)
{
    const Number x(a);
    return Rounded([&](mpfr_ptr out) { return mpfr_sqrt(out, x.get(), MPFR_RNDN); });
}

Extended FromDecimal(std::string_view digits, long long scale)
{
    std::string text(digits);
    text += 'e';
    text += std::to_string(scale);
    return Rounded([&](mpfr_ptr out) { return mpfr_strtofr(out, text.c_str(), nullptr, 10, MPFR_RNDN); });
}

double ToDouble(Extended value)
{
    const Number x(value);
    return mpfr_get_d(x.get(), MPFR_RNDN);
}

Decimal18 NearestDecimal18(Extended value)
{
    const Number x(value.Abs());
    // mpfr_get_str needs room for the digits, a sign and the terminating NUL.
    char buffer[32];
    mpfr_exp_t exponent = 0;
    mpfr_get_str(buffer, &exponent, 10, 18, x.get(), MPFR_RNDN);
    Decimal18 result;
    for (int i = 0; i < 18; ++i)
        result.digits = result.digits * 10 + static_cast<std::uint64_t>(buffer[i] - '0');
    result.exponent = static_cast<int>(exponent);
    return result;
}

} // namespace ORVANE_EXTENDED_NAMESPACE
