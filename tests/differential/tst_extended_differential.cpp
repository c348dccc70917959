// The two ways of computing the extended arithmetic, the x87 unit and MPFR, must agree bit
// for bit: reading texts (random, near the midpoints between extended numbers, subnormal,
// at the edge of overflow, with long mantissas), each arithmetic step, storing as double,
// the 18 digits and the written component, and the whole recalculation of six texts.
//
// The suite runs a short pass. ORVANE_DIFFERENTIAL_INPUTS=<n> in the environment sets
// the number of inputs of each kind (1000000 in all for the long pass: n=100000), and
// ORVANE_DIFFERENTIAL_STREAM=<k> picks another random stream.

#include "extended_side.h"

#include <QTest>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include <gmp.h>
#include <mpfr.h>

namespace {

std::uint64_t EnvironmentNumber(const char *name, std::uint64_t fallback)
{
    const char *text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

const std::uint64_t kInputsPerKind = EnvironmentNumber("ORVANE_DIFFERENTIAL_INPUTS", 3000);
const std::uint64_t kStream = EnvironmentNumber("ORVANE_DIFFERENTIAL_STREAM", 1);

constexpr int kBias = 16383;
constexpr int kMaxBiased = 0x7FFE;
constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;

// The same sign, another exponent, and a significand with its integer bit as the
// format's normal numbers have it.
Bits80 WithExponent(Bits80 bits, int biased)
{
    return {static_cast<std::uint16_t>((bits.signAndExponent & 0x8000) | biased), bits.significand | kIntegerBit};
}

QByteArray Show(Bits80 bits)
{
    return QByteArray::number(bits.signAndExponent, 16) + ":"
           + QByteArray::number(static_cast<qulonglong>(bits.significand), 16);
}

// An MPFR number wide enough to hold an extended value and its neighbours' midpoint.
class Wide
{
public:
    Wide() { mpfr_init2(m_value, 80); }
    ~Wide() { mpfr_clear(m_value); }
    Wide(const Wide &) = delete;
    Wide &operator=(const Wide &) = delete;
    mpfr_ptr get() { return m_value; }

private:
    mpfr_t m_value;
};

class Generator
{
public:
    explicit Generator(std::uint64_t salt)
        : m_random(kStream * 0x9E3779B97F4A7C15u + salt)
    {
    }

    std::uint64_t Below(std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(m_random); }
    int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    bool Chance(int percent) { return Below(100) < static_cast<std::uint64_t>(percent); }

    // A significand with its integer bit, random or with long runs of equal bits, which
    // sit next to rounding boundaries.
    std::uint64_t Significand()
    {
        switch (Below(4)) {
        case 0:
            return kIntegerBit | (~std::uint64_t{0} >> Between(1, 63));
        case 1:
            return kIntegerBit | Below(4);
        default:
            return kIntegerBit | m_random();
        }
    }

    // A finite non-zero value: near one, anywhere, subnormal, or at the ends of the range.
    Bits80 Finite()
    {
        const std::uint16_t sign = Chance(50) ? 0x8000 : 0;
        int biased = 0;
        switch (Below(6)) {
        case 0:
        case 1:
            biased = kBias + Between(-70, 70);
            break;
        case 2:
            biased = Between(1, kMaxBiased);
            break;
        case 3:
            return {sign, m_random() >> Between(1, 63) | 1};
        case 4:
            biased = Between(1, 80);
            break;
        default:
            biased = kMaxBiased - Between(0, 80);
            break;
        }
        return {static_cast<std::uint16_t>(sign | biased), Significand()};
    }

    // A second operand whose exponent is near the first one's (64, 65 and 66 apart among
    // them), or anywhere.
    Bits80 Near(Bits80 a)
    {
        if (Chance(25))
            return Finite();
        const int biased = std::clamp((a.signAndExponent & 0x7FFF) + Between(-70, 70), 0, kMaxBiased);
        const std::uint16_t sign = Chance(50) ? 0x8000 : 0;
        return {static_cast<std::uint16_t>(sign | biased), biased == 0 ? m_random() >> 1 : Significand()};
    }

    std::string Digits(std::uint64_t count)
    {
        std::string digits;
        digits += static_cast<char>('1' + Below(9));
        while (digits.size() < count)
            digits += static_cast<char>('0' + Below(10));
        return digits;
    }

    // A text of the accepted shape: blanks, sign, separator somewhere, exponent.
    std::string DecimalText(std::string digits, int exponent)
    {
        std::string text;
        if (Chance(10))
            text += "  ";
        if (Chance(50))
            text += '-';
        else if (Chance(10))
            text += '+';
        const auto point = static_cast<std::size_t>(Below(std::min<std::size_t>(digits.size(), 30) + 1));
        text.append(digits, 0, point).append(".").append(digits, point);
        text.append(Chance(50) ? "e" : "E").append(std::to_string(exponent));
        return text;
    }

    // The decimal text of an MPFR number with the given significant digits, rounded as
    // asked; with digits 0, exactly (the value has at most 80 bits).
    std::string Written(mpfr_ptr value, std::size_t digits, mpfr_rnd_t rounding)
    {
        mpfr_exp_t exponent = 0;
        if (digits == 0) {
            // An 80-bit value times 2^e has at most about |e| + 25 significant digits.
            digits = static_cast<std::size_t>(std::abs(mpfr_get_exp(value))) + 100;
            rounding = MPFR_RNDN;
        }
        char *written = mpfr_get_str(nullptr, &exponent, 10, digits, value, rounding);
        std::string mantissa = written[0] == '-' ? written + 1 : written;
        mpfr_free_str(written);
        const std::size_t last = mantissa.find_last_not_of('0');
        mantissa.resize(last + 1);
        std::string text = mpfr_signbit(value) ? "-0." : "0.";
        return text.append(mantissa).append("e").append(std::to_string(exponent));
    }

private:
    std::mt19937_64 m_random;
};

// A midpoint needs an exact offset of half a unit, which a double holds only down to
// 2^-1074: below, the midpoint is built in MPFR from the value's own bits.
void SetMidpoint(mpfr_ptr out, Bits80 bits)
{
    const int biased = std::max(bits.signAndExponent & 0x7FFF, 1);
    const long scale = biased - kBias - 63;
    // uj: unsigned long has 32 bits on 32-bit processors.
    mpfr_set_uj_2exp(out, bits.significand, scale, MPFR_RNDN);
    mpfr_t half;
    mpfr_init2(half, 8);
    mpfr_set_ui_2exp(half, 1, scale - 1, MPFR_RNDN);
    mpfr_add(out, out, half, MPFR_RNDN);
    mpfr_clear(half);
    if (bits.signAndExponent & 0x8000)
        mpfr_neg(out, out, MPFR_RNDN);
}

} // namespace

class tst_ExtendedDifferential : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void reading();
    void arithmetic();
    void storingAndWriting();
    void recalculation();

private:
    const ExtendedSide &x87 = X87Side();
    const ExtendedSide &mpfr = MpfrSide();
    std::uint64_t m_compared = 0;
};

void tst_ExtendedDifferential::initTestCase()
{
    qInfo("%llu inputs of each kind, stream %llu", static_cast<unsigned long long>(kInputsPerKind),
          static_cast<unsigned long long>(kStream));
}

void tst_ExtendedDifferential::reading()
{
    Generator generator(1);
    std::uint64_t counts[5] = {};
    auto compare = [&](const std::string &text, int kind) {
        std::string failureX87, failureMpfr;
        const Bits80 a = x87.read(text, failureX87);
        const Bits80 b = mpfr.read(text, failureMpfr);
        ++counts[kind];
        if (a == b && failureX87 == failureMpfr)
            return true;
        qWarning("text %s\n  x87 %s %s\n  mpfr %s %s", text.substr(0, 200).c_str(), Show(a).constData(),
                 failureX87.c_str(), Show(b).constData(), failureMpfr.c_str());
        return false;
    };

    Wide value;
    for (std::uint64_t i = 0; i < kInputsPerKind; ++i) {
        // Random decimals across the whole range and beyond both ends.
        const int exponent = generator.Chance(50) ? generator.Between(-30, 30) : generator.Between(-4990, 4960);
        QVERIFY(compare(generator.DecimalText(generator.Digits(1 + generator.Below(25)), exponent), 0));

        // Near the midpoints of normal and subnormal numbers. Exact subnormal midpoints
        // have about 11,500 digits, so fewer of them.
        Bits80 bits = generator.Finite();
        const int biased = bits.signAndExponent & 0x7FFF;
        if ((biased > 200 && biased < kMaxBiased - 200 && generator.Chance(50)) || (biased <= 1 && i % 20 != 0))
            bits = WithExponent(bits, kBias + generator.Between(-900, 900));
        SetMidpoint(value.get(), bits);
        const int length = generator.Chance(30) ? 0 : generator.Between(17, 45);
        QVERIFY(compare(generator.Written(value.get(), static_cast<std::size_t>(length),
                                          generator.Chance(50) ? MPFR_RNDD : MPFR_RNDU),
                        1));

        // Subnormals, rounded to a few digits in either direction.
        const Bits80 subnormal = {static_cast<std::uint16_t>(generator.Chance(50) ? 0x8000 : 0),
                                  generator.Below(4) == 0
                                      ? generator.Below(8) + 1
                                      : (~std::uint64_t{0} >> generator.Between(1, 63)) & generator.Significand()};
        if (subnormal.significand != 0) {
            SetMidpoint(value.get(), subnormal);
            QVERIFY(compare(generator.Written(value.get(), static_cast<std::size_t>(generator.Between(1, 40)),
                                              generator.Chance(50) ? MPFR_RNDD : MPFR_RNDU),
                            2));
        }

        // The edge of overflow: the midpoint between the largest extended value and 2^16384.
        SetMidpoint(value.get(), {0x7FFE, ~std::uint64_t{0}});
        QVERIFY(compare(generator.Written(value.get(), static_cast<std::size_t>(generator.Between(1, 60)),
                                          generator.Chance(50) ? MPFR_RNDD : MPFR_RNDU),
                        3));

        // Long mantissas, a few of them past the digits handed to the conversion.
        if (i % 10 == 0) {
            const std::uint64_t size = i % 100 == 0 ? 11990 + generator.Below(30) : 30 + generator.Below(600);
            QVERIFY(compare(generator.DecimalText(generator.Digits(size), generator.Between(-5000, 4940)), 4));
        }
    }
    const char *const kinds[] = {"random", "near midpoints", "subnormal", "overflow edge", "long"};
    for (int k = 0; k < 5; ++k) {
        qInfo("reading, %s: %llu texts", kinds[k], static_cast<unsigned long long>(counts[k]));
        m_compared += counts[k];
    }
}

void tst_ExtendedDifferential::arithmetic()
{
    Generator generator(2);
    std::uint64_t count = 0;
    for (std::uint64_t i = 0; i < kInputsPerKind; ++i) {
        const Bits80 a = generator.Finite();
        const Bits80 b = generator.Near(a);
        struct Step
        {
            const char *name;
            Bits80 x87, mpfr;
        };
        const Step steps[] = {
            {"+", x87.add(a, b), mpfr.add(a, b)},
            {"-", x87.subtract(a, b), mpfr.subtract(a, b)},
            {"*", x87.multiply(a, b), mpfr.multiply(a, b)},
            {"/", x87.divide(a, b), mpfr.divide(a, b)},
            {"sqrt", x87.sqrt({static_cast<std::uint16_t>(a.signAndExponent & 0x7FFF), a.significand}),
             mpfr.sqrt({static_cast<std::uint16_t>(a.signAndExponent & 0x7FFF), a.significand})},
        };
        for (const Step &step : steps) {
            ++count;
            QVERIFY2(step.x87 == step.mpfr, Show(a) + " " + step.name + " " + Show(b) + ": x87 " + Show(step.x87)
                                                + ", mpfr " + Show(step.mpfr));
        }
    }
    qInfo("arithmetic: %llu steps", static_cast<unsigned long long>(count));
    m_compared += count;
}

void tst_ExtendedDifferential::storingAndWriting()
{
    Generator generator(3);
    std::uint64_t count = 0;
    for (std::uint64_t i = 0; i < kInputsPerKind; ++i) {
        Bits80 a = generator.Finite();
        // Values around the double range's ends and the component's usual magnitudes.
        switch (generator.Below(4)) {
        case 0:
            a = WithExponent(a, kBias + 1023 + generator.Between(-1, 1));
            break;
        case 1:
            a = WithExponent(a, kBias - 1074 + generator.Between(-12, 60));
            break;
        case 2:
            a = WithExponent(a, kBias + generator.Between(-12, 70));
            break;
        default:
            break;
        }
        std::string failureX87, failureMpfr;
        const std::uint64_t storedX87 = x87.store(a, failureX87);
        const std::uint64_t storedMpfr = mpfr.store(a, failureMpfr);
        QVERIFY2(storedX87 == storedMpfr && failureX87 == failureMpfr, "storing " + Show(a));
        const Bits80 reloadedX87 = x87.storeAndReload(a), reloadedMpfr = mpfr.storeAndReload(a);
        QVERIFY2(reloadedX87 == reloadedMpfr,
                 "storing and reloading " + Show(a) + ": x87 " + Show(reloadedX87) + ", mpfr " + Show(reloadedMpfr));
        const std::string decimalX87 = x87.decimal18(a), decimalMpfr = mpfr.decimal18(a);
        QVERIFY2(decimalX87 == decimalMpfr, "18 digits of " + Show(a) + ": x87 " + QByteArray::fromStdString(decimalX87)
                                                + ", mpfr " + QByteArray::fromStdString(decimalMpfr));
        const std::string textX87 = x87.format(a), textMpfr = mpfr.format(a);
        QVERIFY2(textX87 == textMpfr, "writing " + Show(a) + ": x87 " + QByteArray::fromStdString(textX87) + ", mpfr "
                                          + QByteArray::fromStdString(textMpfr));
        count += 4;
    }
    qInfo("storing, reloading, 18 digits, writing: %llu values", static_cast<unsigned long long>(count));
    m_compared += count;
}

void tst_ExtendedDifferential::recalculation()
{
    Generator generator(4);
    std::uint64_t count = 0;
    auto coordinate = [&]() -> std::string {
        switch (generator.Below(8)) {
        case 0:
            return std::to_string(generator.Between(-5, 5));
        case 1:
            return generator.DecimalText(generator.Digits(1 + generator.Below(20)), generator.Between(-330, 310));
        case 2: {
            Wide midpoint;
            SetMidpoint(midpoint.get(), generator.Finite());
            return generator.Written(midpoint.get(), static_cast<std::size_t>(generator.Between(17, 25)),
                                     generator.Chance(50) ? MPFR_RNDD : MPFR_RNDU);
        }
        case 3:
            return generator.Chance(50) ? "x" : "";
        default:
            return generator.DecimalText(generator.Digits(1 + generator.Below(20)), generator.Between(-3, 3));
        }
    };
    for (std::uint64_t i = 0; i < kInputsPerKind; ++i) {
        std::array<std::string, 6> texts;
        for (std::string &text : texts)
            text = coordinate();
        // Often the same point, or points that differ in one coordinate only.
        if (generator.Chance(20))
            for (std::size_t k = 0; k < 3; ++k)
                if (generator.Chance(80))
                    texts[k + 3] = texts[k];
        const std::array<std::string_view, 6> views = {texts[0], texts[1], texts[2], texts[3], texts[4], texts[5]};
        const std::string a = x87.recalculate(views);
        const std::string b = mpfr.recalculate(views);
        ++count;
        if (a != b) {
            std::string all;
            for (const std::string &text : texts)
                all.append(1, '\'').append(text).append("' ");
            QFAIL(qPrintable(QString::fromStdString(all + "\n  x87 " + a + "\n  mpfr " + b)));
        }
    }
    qInfo("recalculation: %llu sets of six texts", static_cast<unsigned long long>(count));
    m_compared += count;
    qInfo("compared in all: %llu", static_cast<unsigned long long>(m_compared));
}

QTEST_APPLESS_MAIN(tst_ExtendedDifferential)
#include "tst_extended_differential.moc"
