/*
 * Pins down how coordinates are read from text, narrowed to double and written with two decimals,
 * and how Recalculate combines these steps into the output line. The tables first test
 * ReadCoordinate, FormatComponent and StoreDouble alone, mostly at rounding ties and range limits,
 * and then whole recalculations from six field texts. Expected numbers are given as long double or
 * hexadecimal literals so that a difference in the last bit is seen. The separator is usually
 * passed in; sharedSeparator alone changes the shared setting and puts it back at the end. The
 * failure tables also fix which message wins and what WorkingValues holds afterwards.
 */
#include "numberrules.h"
#include "recalculation.h"

#include <QTest>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// Test tables carry their values as meta types, and this lets the expected numbers travel at full
// long double width instead of being narrowed to double on the way.
Q_DECLARE_METATYPE(long double)
Q_DECLARE_METATYPE(char32_t)

namespace {

// In UTF-8 this is the two bytes D9 AB, so the tables using it show that a separator need not be a
// single byte.
constexpr char32_t kArabicSeparator = U'\u066B';

// The value's bits, exact on every build, and its nearest double.
QByteArray Describe(Extended value)
{
    char buffer[96];
    // The significand is printed as a 64-bit integer, hence the 63 taken off the exponent: 1
    // appears as 0x8000000000000000p-63. A subnormal has biased exponent 0 but the scale of
    // exponent 1, which is what the max provides.
    std::snprintf(buffer, sizeof buffer, "%s0x%016llxp%d (~%.17g)", value.IsNegative() ? "-" : "",
                  static_cast<unsigned long long>(value.Significand()),
                  std::max(value.BiasedExponent(), 1) - Extended::kExponentBias - 63, ToDouble(value));
    return buffer;
}

bool SameValueAndSign(Extended got, Extended want)
{
    // Zeros of either sign can count as equal, so the sign is compared separately: "-." must read
    // as -0.0, and 0.0 would be wrong.
    return got == want && got.IsNegative() == want.IsNegative();
}

// The exact decimal text of multiplier x 2^-k ("0.000...", k places after the point):
// multiplier x 5^k, written with k decimals.
QByteArray ExactBinaryFraction(const QByteArray &multiplier, int k)
{
    constexpr std::uint32_t kBase = 1000000000; // nine decimal digits a limb, lowest first
    // The number as an integer in base 10^9, lowest limb first, so that carries can be appended at
    // the end.
    std::vector<std::uint32_t> limbs;
    // Cuts nine digits at a time from the right, leaving the top limb with what remains:
    // "18446744073709551617" becomes 709551617, 446744073 and 18.
    for (qsizetype end = multiplier.size(); end > 0; end -= 9) {
        const qsizetype begin = std::max<qsizetype>(0, end - 9);
        limbs.push_back(multiplier.mid(begin, end - begin).toUInt());
    }
    for (int done = 0; done < k;) {
        // Thirteen fives at a time keep the work small and still fit: a limb below 10^9 times 5^13
        // = 1,220,703,125, plus the carry, stays well within 64 bits.
        const int step = std::min(13, k - done); // 5^13 < 2^32
        std::uint64_t factor = 1;
        for (int i = 0; i < step; ++i)
            factor *= 5;
        std::uint64_t carry = 0;
        for (std::uint32_t &limb : limbs) {
            const std::uint64_t product = limb * factor + carry;
            limb = static_cast<std::uint32_t>(product % kBase);
            carry = product / kBase;
        }
        // A loop rather than a single push, because the carry can reach about 5^13, slightly more
        // than one limb holds, and then fills two.
        while (carry != 0) {
            limbs.push_back(static_cast<std::uint32_t>(carry % kBase));
            carry /= kBase;
        }
        done += step;
    }
    // The top limb is written without padding and the others with nine places, or their leading
    // zeros would be lost: limbs 5 and 1 stand for 1000000005, not 15.
    QByteArray digits = QByteArray::number(limbs.back());
    for (auto it = limbs.rbegin() + 1; it != limbs.rend(); ++it)
        digits += QByteArray::number(*it).rightJustified(9, '0');
    // Multiplying by 5^k and moving the point k places left equals dividing by 2^k. Zeros are
    // added until one digit stands before the point: for multiplier 1 and k = 3, "125" becomes
    // "0125" and then "0.125".
    const auto places = static_cast<qsizetype>(k);
    if (digits.size() <= places)
        digits = QByteArray(places + 1 - digits.size(), '0') + digits;
    return digits.left(digits.size() - places) + "." + digits.right(places);
}

QByteArray ConversionMessage(const QByteArray &text)
{
    // The text is quoted exactly as typed, including its blanks, so tests can compare the whole
    // message.
    return "'" + text + "' is not a valid floating point value";
}

// The six field texts as the recalculation takes them.
struct FieldTexts
{
    // Expects at least six texts. Each string is stored before its view is taken, because the view
    // points into the stored string and not into the temporary that toStdString returns.
    explicit FieldTexts(const QStringList &texts)
    {
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            utf8[i] = texts.at(static_cast<qsizetype>(i)).toStdString();
            views[i] = utf8[i];
        }
    }
    // A copy's views would still point into the strings of the object it was copied from and
    // dangle once that was gone.
    FieldTexts(const FieldTexts &) = delete;

    std::array<std::string, 6> utf8;
    std::array<std::string_view, 6> views;
};

// The exact midpoint between 1 and the next extended number, 1 + 2^-63.
const QByteArray kMidpointAfterOne = "1.0000000000000000000542101086242752217003726400434970855712890625";

} // namespace

// The long-text tables sit apart from the short ones because they build their inputs at run time,
// and the failure tables sit apart because they expect an exception instead of a value.
class tst_NumberRules : public QObject
{
    Q_OBJECT

private slots:
    void readCoordinate_data();
    void readCoordinate();
    void readCoordinateRejects_data();
    void readCoordinateRejects();
    void readCoordinateLongTexts_data();
    void readCoordinateLongTexts();
    void sharedSeparator();

    void formatComponent_data();
    void formatComponent();
    void formatComponentRejectsNonFinite();
    void formatComponentKeepsNoState();

    void storeDouble_data();
    void storeDouble();

    void recalculate_data();
    void recalculate();
    void recalculateFailures_data();
    void recalculateFailures();
    void storedDistance_data();
    void storedDistance();
};

void tst_NumberRules::readCoordinate_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<char32_t>("separator");
    QTest::addColumn<long double>("expected");

    QTest::newRow("integer") << QByteArray("3") << U'.' << 3.0L;
    QTest::newRow("fraction") << QByteArray("1.5") << U'.' << 1.5L;
    QTest::newRow("negative") << QByteArray("-123.456") << U'.' << -0xf6e978d4fdf3b646p-57L;
    QTest::newRow("plus sign") << QByteArray("+2") << U'.' << 2.0L;
    QTest::newRow("leading and trailing spaces") << QByteArray("   7.25   ") << U'.' << 7.25L;
    QTest::newRow("spaces, sign, no integer digits, exponent") << QByteArray("  -.5e1 ") << U'.' << -5.0L;
    // A separator with no digit on either side is accepted as zero, with or without a sign,
    // although a sign alone is rejected.
    QTest::newRow("lone separator is zero") << QByteArray(".") << U'.' << 0.0L;
    QTest::newRow("signed lone separator") << QByteArray("-.") << U'.' << -0.0L;
    QTest::newRow("ends in separator") << QByteArray("5.") << U'.' << 5.0L;
    // An exponent letter with no digits after it, even with a sign, counts as exponent 0 instead
    // of making the text invalid.
    QTest::newRow("E without digits") << QByteArray("1e") << U'.' << 1.0L;
    QTest::newRow("E and sign without digits") << QByteArray("2E-") << U'.' << 2.0L;
    QTest::newRow("separator then E") << QByteArray(".e") << U'.' << 0.0L;
    QTest::newRow("upper-case E with plus") << QByteArray("1.5E+3") << U'.' << 1500.0L;
    QTest::newRow("negative exponent") << QByteArray("25e-2") << U'.' << 0.25L;
    QTest::newRow("exponent leading zeros") << QByteArray("1e0000000002") << U'.' << 100.0L;
    QTest::newRow("three-digit exponent below cap") << QByteArray("1e499") << U'.' << 0xc7c265ea160544acp1594L;
    // Exponent digits are taken while the number so far is below 500. In "1e500" the last digit is
    // taken at 50; in "1e-4999" the fourth is taken at 499. A digit left over after that makes the
    // text invalid, as with "1e5000" and "1e49999" in the rejected table.
    QTest::newRow("exponent digit reaching 500 is taken") << QByteArray("1e500") << U'.' << 0xf9b2ff649b8695d7p1597L;
    QTest::newRow("four-digit exponent, first three below 500") << QByteArray("1e-4999") << U'.' << 0.0L;
    // The exponent as written is beyond the range, but the value is 1e4932 and fits, so the range
    // has to be judged after mantissa and exponent are combined.
    QTest::newRow("fraction digits shift exponent") << QByteArray("0.1e4933") << U'.' << 0xd72cb2a95c7ef6cdp16320L;
    QTest::newRow("beyond double, within extended") << QByteArray("1e309") << U'.' << 0xb201833b35d63f73p963L;
    QTest::newRow("below double, within extended") << QByteArray("1e-400") << U'.' << 0x95fe7e07c91efafap-1392L;
    QTest::newRow("extended subnormal") << QByteArray("1e-4940") << U'.' << 0x663278e62p-16445L;
    // Too small a value is no error: it becomes zero and keeps its sign.
    QTest::newRow("below extended range is zero") << QByteArray("-1e-4960") << U'.' << -0.0L;
    // Zero stays zero under any accepted exponent, so a large one must not be reported as an
    // overflow.
    QTest::newRow("zero with huge exponent") << QByteArray("0e4999") << U'.' << 0.0L;
    QTest::newRow("one tenth, extended rounding") << QByteArray("0.1") << U'.' << 0xcccccccccccccccdp-67L;
    // 20 digits: beyond a 64-bit integer once above 2^64.
    QTest::newRow("20-digit mantissa") << QByteArray("12345678901234567890") << U'.' << 12345678901234567890.0L;
    // Between 2^66 and 2^67 extended numbers lie 8 apart, hence the p3 in the expected value. A
    // mantissa gathered in a 64-bit integer would have wrapped round.
    QTest::newRow("20-digit mantissa above 2^64")
        << QByteArray("98765432109876543211") << U'.' << 0xab54a9a71ca4cfddp3L;
    QTest::newRow("scale 1e23") << QByteArray("1e23") << U'.' << 0x1.52d02c7e14af68p+76L;
    QTest::newRow("scale 1e-23") << QByteArray("1e-23") << U'.' << 0xc16d9a0095928a27p-140L;
    // Exactly halfway, so the neighbour with the even significand wins, and that is 1. The next
    // row adds one more digit, which breaks the tie upwards.
    QTest::newRow("midpoint ties to even") << kMidpointAfterOne << U'.' << 1.0L;
    QTest::newRow("just above midpoint rounds up") << kMidpointAfterOne + "1" << U'.' << 1.0L + std::ldexp(1.0L, -63);
    QTest::newRow("largest extended") << QByteArray("1.18973149535723176502e4932") << U'.' << 0xffffffffffffffffp16320L;
    QTest::newRow("comma separator") << QByteArray("0,5") << U',' << 0.5L;
    QTest::newRow("comma, lone separator") << QByteArray(",") << U',' << 0.0L;
    // The literal is split because a hexadecimal escape takes every hex digit that follows:
    // written in one piece, the 7 and 5 would become part of \xAB.
    QTest::newRow("non-ASCII separator") << QByteArray("-2\xD9\xAB"
                                                       "75")
                                         << kArabicSeparator << -2.75L;
}

void tst_NumberRules::readCoordinate()
{
    QFETCH(QByteArray, text);
    QFETCH(char32_t, separator);
    QFETCH(long double, expected);

    const Extended got = ReadCoordinate(text.toStdString(), separator);
    // The message shows exact bits, because values that differ in the last place can look the same
    // in decimal.
    QVERIFY2(SameValueAndSign(got, expected), "got " + Describe(got) + ", want " + Describe(expected));
}

void tst_NumberRules::readCoordinateRejects_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<char32_t>("separator");

    QTest::newRow("empty") << QByteArray("") << U'.';
    QTest::newRow("spaces only") << QByteArray("   ") << U'.';
    // Blanks may surround a number but not stand in for one; a sign without a digit or separator
    // after it is rejected as well.
    QTest::newRow("sign alone") << QByteArray("-") << U'.';
    QTest::newRow("sign then space") << QByteArray("+ 1") << U'.';
    QTest::newRow("two signs") << QByteArray("--1") << U'.';
    QTest::newRow("inner space") << QByteArray("1 2") << U'.';
    QTest::newRow("two separators") << QByteArray("1.2.3") << U'.';
    QTest::newRow("comma when separator is point") << QByteArray("1,5") << U'.';
    QTest::newRow("point when separator is comma") << QByteArray("0.5") << U',';
    QTest::newRow("thousands separator") << QByteArray("1,000.5") << U'.';
    // Spaces are the only blanks skipped around a number. Tabs, newlines and the no-break space
    // make the text invalid.
    QTest::newRow("tab before") << QByteArray("\t1") << U'.';
    QTest::newRow("tab after") << QByteArray("1\t") << U'.';
    QTest::newRow("newline after") << QByteArray("1\n") << U'.';
    QTest::newRow("exponent first three digits reach 500") << QByteArray("1e5000") << U'.';
    QTest::newRow("negative exponent first three reach 500") << QByteArray("1e-5000") << U'.';
    QTest::newRow("five-digit exponent") << QByteArray("1e49999") << U'.';
    // A number too large for the extended range is reported as a conversion failure, not as an
    // overflow. The overflow error belongs to the later step that stores a double.
    QTest::newRow("overflows extended") << QByteArray("1e4933") << U'.';
    QTest::newRow("overflows extended by exponent cap") << QByteArray("1e4999") << U'.';
    // The exponent alone would fit, but with five digits before it the value is about 1e4934.
    QTest::newRow("overflows by digits") << QByteArray("99999e4929") << U'.';
    QTest::newRow("exponent without mantissa") << QByteArray("e5") << U'.';
    QTest::newRow("two exponent signs") << QByteArray("1e+-2") << U'.';
    QTest::newRow("exponent then separator") << QByteArray("1e2.5") << U'.';
    QTest::newRow("sign at end") << QByteArray("1-") << U'.';
    QTest::newRow("letter") << QByteArray("1x") << U'.';
    QTest::newRow("hexadecimal") << QByteArray("0x10") << U'.';
    QTest::newRow("infinity") << QByteArray("inf") << U'.';
    QTest::newRow("nan") << QByteArray("nan") << U'.';
    QTest::newRow("markup") << QByteArray("<b>1</b>") << U'.';
    // Digits of other scripts are not converted, even though the separator itself may be
    // non-ASCII.
    QTest::newRow("Arabic-Indic digit") << QByteArray("\xD9\xA1") << U'.';
    QTest::newRow("fullwidth digit") << QByteArray("\xEF\xBC\x91") << U'.';
    QTest::newRow("non-ASCII separator when point") << QByteArray("1\xD9\xAB"
                                                                  "5")
                                                    << U'.';
    // U+0661 begins with the same UTF-8 byte as the separator U+066B.
    QTest::newRow("character sharing the separator's first byte") << QByteArray("1\xD9\xA1"
                                                                                "5")
                                                                  << kArabicSeparator;
    QTest::newRow("point when non-ASCII separator") << QByteArray("1.5") << kArabicSeparator;
    QTest::newRow("no-break space") << QByteArray("\xC2\xA0"
                                                  "1")
                                    << U'.';
}

void tst_NumberRules::readCoordinateRejects()
{
    QFETCH(QByteArray, text);
    QFETCH(char32_t, separator);

    try {
        const Extended got = ReadCoordinate(text.toStdString(), separator);
        // QFAIL records the failure and returns, so an accepted text never reaches the handler
        // below. An exception of another type is not caught here and fails the test too.
        QFAIL("text was accepted as " + Describe(got));
    } catch (const ConversionError &e) {
        QCOMPARE(QByteArray(e.what()), ConversionMessage(text));
    }
}

void tst_NumberRules::readCoordinateLongTexts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<long double>("expected");

    // 20,000 zeros put the deciding digit far beyond any digit that a 64-bit significand could
    // hold.
    const QByteArray zeros(20000, '0');
    const QByteArray megabyte(1 << 20, '7');
    QTest::newRow("megabyte of leading spaces") << QByteArray(1 << 20, ' ') + "4.5" << true << 4.5L;
    QTest::newRow("megabyte of trailing spaces") << "-4.5" + QByteArray(1 << 20, ' ') << true << -4.5L;
    QTest::newRow("megabyte of leading zeros") << QByteArray(1 << 20, '0') + "12" << true << 12.0L;
    QTest::newRow("megabyte of digits overflows") << megabyte << false << 0.0L;
    // Endless sevens after the point approach 7/9, which gives the repeating pattern c71c in the
    // expected bits.
    QTest::newRow("megabyte of fraction digits") << "0." + megabyte << true << 0xc71c71c71c71c71cp-64L;
    // The bad character comes last, so the whole text has to be checked even though its digits
    // alone already overflow.
    QTest::newRow("megabyte of digits, then a bad character") << megabyte + "x" << false << 0.0L;
    // The value is far below the smallest subnormal. The long run of zeros has to count towards
    // the exponent without the result wrapping round to something large.
    QTest::newRow("tiny beyond long zero fraction") << "0." + QByteArray(1 << 20, '0') + "1" << true << 0.0L;
    // Past the digits handed to the conversion, what follows still decides the rounding.
    QTest::newRow("midpoint, long zeros, then a digit")
        << kMidpointAfterOne + zeros + "1" << true << 1.0L + std::ldexp(1.0L, -63);
    QTest::newRow("midpoint, long zeros") << kMidpointAfterOne + zeros << true << 1.0L;

    // (1 + 2^-64) x 2^-250, halfway between 2^-250 and the next extended number, has 239
    // significant digits: only its last digit, or one after it, decides.
    const QByteArray deepMidpoint = ExactBinaryFraction("18446744073709551617", 314);
    const long double belowDeep = std::ldexp(1.0L, -250);
    // Just above 2^-250 extended numbers lie 2^-250 / 2^63 = 2^-313 apart, so this is the next one
    // up.
    const long double aboveDeep = belowDeep + std::ldexp(1.0L, -313);
    QTest::newRow("midpoint after 239 digits ties to even") << deepMidpoint << true << belowDeep;
    QTest::newRow("midpoint after 239 digits, then a 1") << deepMidpoint + "1" << true << aboveDeep;
    QByteArray belowDeepMidpoint = deepMidpoint;
    // The exact text ends in 5, since an odd number times a power of 5 does. Replacing that digit
    // by 4 and 300 nines gives a value below the midpoint by one unit in its last place, which
    // must round down.
    belowDeepMidpoint.chop(1); // ...5 becomes ...4999
    belowDeepMidpoint += "4" + QByteArray(300, '9');
    QTest::newRow("just below a midpoint after 239 digits") << belowDeepMidpoint << true << belowDeep;

    // Extended subnormals are read with one rounding: 2^-16446 is half the smallest.
    const long double smallest = std::ldexp(1.0L, -16445);
    const QByteArray halfSmallest = ExactBinaryFraction("1", 16446);
    QTest::newRow("half the smallest subnormal ties to zero") << halfSmallest << true << 0.0L;
    QTest::newRow("just above half the smallest subnormal") << halfSmallest + "1" << true << smallest;
    QTest::newRow("negative half the smallest subnormal") << "-" + halfSmallest << true << -0.0L;
    // In units of the smallest subnormal this is 7/2 = 3.5, a tie that goes to the even 4. The
    // next row is 2.5 and goes down to the even 2.
    QTest::newRow("subnormal midpoint ties to even") << ExactBinaryFraction("7", 16446) << true << 4 * smallest;
    QTest::newRow("subnormal midpoint ties to even, down") << ExactBinaryFraction("5", 16446) << true << 2 * smallest;
    // Slightly more than 2.5 units must give 3. Rounding first to 64 bits would drop the small
    // excess and leave an exact tie, and a second rounding would then give 2.
    QTest::newRow("above a subnormal midpoint") << ExactBinaryFraction("5", 16446) + "01" << true << 3 * smallest;
    // The multiplier is 2^64 - 2, so the value is (2^63 - 1) x 2^-16445: all 63 bits below the
    // leading one are set, one step short of the smallest normal number, 2^-16382.
    QTest::newRow("largest subnormal") << ExactBinaryFraction("18446744073709551614", 16446) << true
                                       << std::ldexp(1.0L, -16382) - smallest;
}

void tst_NumberRules::readCoordinateLongTexts()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, accepted);
    QFETCH(long double, expected);

    // Either outcome may be right here, so `accepted` is checked on both paths. `expected` plays
    // no part in the rows that must be rejected.
    try {
        const Extended got = ReadCoordinate(text.toStdString(), U'.');
        QVERIFY2(accepted, "text was accepted as " + Describe(got));
        QVERIFY2(SameValueAndSign(got, expected), "got " + Describe(got) + ", want " + Describe(expected));
    } catch (const ConversionError &e) {
        QVERIFY2(!accepted, "text was rejected");
        // The message repeats the whole text, even when it is a megabyte long.
        QVERIFY(QByteArray(e.what()) == ConversionMessage(text));
    }
}

void tst_NumberRules::sharedSeparator()
{
    // Calls without a separator argument use the shared one, which is expected to be a point until
    // it is set.
    QCOMPARE(DecimalSeparator(), U'.');
    QVERIFY(ReadCoordinate("0.5") == 0.5L);
    QCOMPARE(FormatComponent(0.5L), std::string("0.50"));

    SetDecimalSeparator(U',');
    QVERIFY(ReadCoordinate("0,5") == 0.5L);
    // Setting the comma replaces the point instead of allowing both, so the text read a moment ago
    // is now rejected.
    QVERIFY_THROWS_EXCEPTION(ConversionError, ReadCoordinate("0.5"));
    QCOMPARE(FormatComponent(0.5L), std::string("0,50"));
    // The setting outlives this test, so it is put back to the point that the first check expects.
    SetDecimalSeparator(U'.');
}

void tst_NumberRules::formatComponent_data()
{
    QTest::addColumn<long double>("value");
    QTest::addColumn<char32_t>("separator");
    QTest::addColumn<QByteArray>("expected");

    // The extended number next below 0.125, as spacing just under 2^-3 is 2^-67, about 7e-21.
    const long double belowEighth = 0.125L - std::ldexp(1.0L, -67);

    QTest::newRow("zero") << 0.0L << U'.' << QByteArray("0.00");
    // No minus sign for negative zero, although reading keeps that sign.
    QTest::newRow("negative zero") << -0.0L << U'.' << QByteArray("0.00");
    QTest::newRow("one") << 1.0L << U'.' << QByteArray("1.00");
    QTest::newRow("minus one") << -1.0L << U'.' << QByteArray("-1.00");
    QTest::newRow("one over root two") << 0.70710678118654752440L << U'.' << QByteArray("0.71");
    QTest::newRow("half away from zero") << 0.125L << U'.' << QByteArray("0.13");
    QTest::newRow("negative half away from zero") << -0.125L << U'.' << QByteArray("-0.13");
    // Writing rounds twice: first to 18 significant digits, then to two decimals with halves going
    // away from zero. The first step turns this value into 0.125 and the second gives 0.13. In the
    // next row 18 digits still hold 0.1249999999999999, so it gives 0.12.
    QTest::newRow("just below an eighth, lifted by 18 digits") << belowEighth << U'.' << QByteArray("0.13");
    QTest::newRow("below an eighth beyond 18 digits") << 0.1249999999999999L << U'.' << QByteArray("0.12");
    QTest::newRow("0.995 lifted to the half") << 0.995L << U'.' << QByteArray("1.00");
    QTest::newRow("carry to 1") << 0.996L << U'.' << QByteArray("1.00");
    QTest::newRow("carry across the point") << 9.999L << U'.' << QByteArray("10.00");
    QTest::newRow("half of a hundredth rounds up") << 0.005L << U'.' << QByteArray("0.01");
    QTest::newRow("below half a hundredth") << 0.0049L << U'.' << QByteArray("0.00");
    // A value that rounds to zero keeps its minus sign if its size is at least 0.001 after
    // rounding to 18 digits. So -0.004 and -0.001 give "-0.00", while -0.0004 and -0.000999 give
    // "0.00".
    QTest::newRow("rounds to -0.00") << -0.004L << U'.' << QByteArray("-0.00");
    QTest::newRow("one thousandth negative") << -0.001L << U'.' << QByteArray("-0.00");
    QTest::newRow("below 0.001") << -0.0004L << U'.' << QByteArray("0.00");
    QTest::newRow("just below 0.001, not lifted") << -0.000999L << U'.' << QByteArray("0.00");
    QTest::newRow("just below 0.001, lifted by 18 digits")
        << -0.00099999999999999999999L << U'.' << QByteArray("-0.00");
    QTest::newRow("tiny negative") << -1e-300L << U'.' << QByteArray("0.00");
    QTest::newRow("large, no thousands separator") << 1234567.891L << U'.' << QByteArray("1234567.89");
    // Digits after the 18th are replaced by zeros: 123456789012345678|901234.5 rounds up to ...679
    // followed by six zeros.
    QTest::newRow("beyond 18 digits") << 123456789012345678901234.5L << U'.'
                                      << QByteArray("123456789012345679000000.00");
    // Integers below 2^63 are exact in extended: the 19th digit is a true tie.
    QTest::newRow("18-digit tie to even, down")
        << 1000000000000000005.0L << U'.' << QByteArray("1000000000000000000.00");
    // The first rounding sends ties to the even digit: ...01|5 goes up to ...02, whereas ...00|5
    // in the row before goes down.
    QTest::newRow("18-digit tie to even, up") << 1000000000000000015.0L << U'.' << QByteArray("1000000000000000020.00");
    // With 16 digits before the point, the 18th digit is the hundredths. The tie at .125 is
    // settled by the first rounding and goes to the even .12, unlike plain 0.125, which reaches
    // the second rounding intact and gives 0.13.
    QTest::newRow("18-digit tie to even in the hundredths")
        << 1000000000000000.125L << U'.' << QByteArray("1000000000000000.12");
    QTest::newRow("18-digit tie to even in the hundredths, up")
        << 1000000000000000.375L << U'.' << QByteArray("1000000000000000.38");
    QTest::newRow("17 digits before the point") << -12345678901234567.0L << U'.' << QByteArray("-12345678901234567.00");
    QTest::newRow("comma") << -0.25L << U',' << QByteArray("-0,25");
    QTest::newRow("comma, zero") << 0.0L << U',' << QByteArray("0,00");
    QTest::newRow("non-ASCII separator") << 0.5L << kArabicSeparator
                                         << QByteArray("0\xD9\xAB"
                                                       "50");
}

void tst_NumberRules::formatComponent()
{
    QFETCH(long double, value);
    QFETCH(char32_t, separator);
    QFETCH(QByteArray, expected);

    QCOMPARE(QByteArray::fromStdString(FormatComponent(value, separator)), expected);
}

void tst_NumberRules::formatComponentRejectsNonFinite()
{
    // Infinity and NaN have no two-decimal form, so a std::domain_error is expected in place of
    // text such as "inf".
    QVERIFY_THROWS_EXCEPTION(std::domain_error, FormatComponent(std::numeric_limits<long double>::infinity(), U'.'));
    QVERIFY_THROWS_EXCEPTION(std::domain_error, FormatComponent(std::numeric_limits<long double>::quiet_NaN(), U'.'));
}

// Writing a value with a three-digit exponent and then one with a two-digit exponent must
// not let anything of the first call leak into the second.
void tst_NumberRules::formatComponentKeepsNoState()
{
    const long double values[] = {1e300L, 1e20L, -1e4000L, -123456789012345678901.0L, 0.5L};
    std::string alone[std::size(values)];
    for (std::size_t i = 0; i < std::size(values); ++i)
        alone[i] = FormatComponent(values[i], U'.');
    // Two results are compared with fixed texts, since a leak that recurred in every pass would
    // otherwise agree with itself. Both come right after a value with a longer exponent, where
    // leftovers would show.
    QCOMPARE(alone[1], std::string("100000000000000000000.00"));
    QCOMPARE(alone[3], std::string("-123456789012345679000.00"));
    // From the second round on, the first value also follows the last one, so each value is
    // written after a different neighbour than a single pass would give it.
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < std::size(values); ++i)
            QCOMPARE(FormatComponent(values[i], U'.'), alone[i]);
}

void tst_NumberRules::storeDouble_data()
{
    QTest::addColumn<long double>("value");
    QTest::addColumn<bool>("overflows");
    QTest::addColumn<double>("expected");

    // Halfway between DBL_MAX and 2^1024. The tie goes to the even side, 2^1024, which a double
    // cannot hold, so this is the smallest value that overflows. The constant below it is the
    // extended number just before, which still rounds down to DBL_MAX.
    const long double firstOverflowing = 0x1.fffffffffffff8p+1023L;
    const long double belowFirstOverflowing = 0x1.fffffffffffff7fep+1023L;
    const long double halfSmallest = std::ldexp(1.0L, -1075);

    QTest::newRow("ordinary") << 2.5L << false << 2.5;
    QTest::newRow("largest double") << static_cast<long double>(DBL_MAX) << false << DBL_MAX;
    QTest::newRow("rounds down to largest double") << belowFirstOverflowing << false << DBL_MAX;
    QTest::newRow("midpoint rounds up past range") << firstOverflowing << true << 0.0;
    QTest::newRow("negative beyond range") << -1e309L << true << 0.0;
    // Only values that are too large raise an error; those below the range become zero silently.
    QTest::newRow("below range is zero") << 1e-400L << false << 0.0;
    QTest::newRow("half the smallest subnormal ties to zero") << halfSmallest << false << 0.0;
    QTest::newRow("above half the smallest subnormal") << halfSmallest * 1.5L << false << 0x1p-1074;
    // In units of 2^-1074, the smallest double, this is 2.5 and ties to the even 2, or 0x1p-1073.
    // The slight excess in the next row makes it 3 units, or 0x1.8p-1073.
    QTest::newRow("double subnormal, ties to even") << 0x1.4p-1073L << false << 0x1p-1073;
    QTest::newRow("double subnormal, just above a tie") << 0x1.4000000000000002p-1073L << false << 0x1.8p-1073;
}

void tst_NumberRules::storeDouble()
{
    QFETCH(long double, value);
    QFETCH(bool, overflows);
    QFETCH(double, expected);

    try {
        // In overflow rows this call has to throw, and the 0.0 in their `expected` column is not
        // looked at.
        const double got = StoreDouble(value);
        QVERIFY2(!overflows, "no overflow for " + Describe(value));
        QVERIFY2(got == expected, "got " + Describe(got) + ", want " + Describe(expected));
    } catch (const OverflowError &e) {
        QVERIFY2(overflows, "unexpected overflow for " + Describe(value));
        // The text is expected without a full stop at this point.
        QCOMPARE(QByteArray(e.what()), QByteArray("Floating point overflow"));
    }
}

void tst_NumberRules::recalculate_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<char32_t>("separator");
    QTest::addColumn<QString>("result");

    struct Row
    {
        const char *name;
        QStringList texts;
        QString components; // empty: the points coincide
    };
    // Texts are written with a point, replaced later by the separator under test. In the row with
    // 7.9372539331937721, y is about the square root of 63, so the distance rounds to exactly 8 as
    // a double and 1/8 = 0.125 gives "0.13". Left unrounded, it would be slightly above 8 and the
    // component would come out as "0.12". The 1e300 rows need squares of 1e600, which fit in
    // extended but not in double.
    const Row rows[] = {
        {"origin to origin", {"0", "0", "0", "0", "0", "0"}, {}},
        {"same point away from origin", {"10", "10", "10", "10", "10", "10"}, {}},
        {"diagonal in a plane", {"0", "0", "0", "1", "1", "0"}, "0.71/0.71/0.00"},
        {"three-four-five", {"0", "0", "0", "3", "4", "0"}, "0.60/0.80/0.00"},
        {"three-four-five from elsewhere", {"1", "2", "3", "4", "6", "3"}, "0.60/0.80/0.00"},
        {"space diagonal", {"0", "0", "0", "1", "1", "1"}, "0.58/0.58/0.58"},
        {"negative space diagonal", {"0", "0", "0", "-1", "-1", "-1"}, "-0.58/-0.58/-0.58"},
        {"negative axis", {"0", "0", "0", "-1", "0", "0"}, "-1.00/0.00/0.00"},
        {"small negative rounds to -0.00", {"0", "0", "0", "-3", "1000", "0"}, "-0.00/1.00/0.00"},
        {"tiny negative loses its sign", {"0", "0", "0", "-0.5", "1000", "0"}, "0.00/1.00/0.00"},
        {"negative hundredth", {"0", "0", "0", "-7", "0", "1000"}, "-0.01/0.00/1.00"},
        {"positive below half a hundredth", {"0", "0", "0", "5", "0", "1000"}, "0.00/0.00/1.00"},
        {"squares beyond the double range", {"0", "0", "0", "1e300", "1e300", "1e300"}, "0.58/0.58/0.58"},
        {"opposite huge points", {"-1e300", "-1e300", "-1e300", "1e300", "1e300", "1e300"}, "0.58/0.58/0.58"},
        {"squares below the double range", {"0", "0", "0", "1e-320", "0", "0"}, "1.00/0.00/0.00"},
        {"coordinate below double range is zero", {"1e-400", "0", "0", "0", "0", "0"}, {}},
        {"fractions and exponents", {" .5", "+1e0", "2.", "1.5E0 ", "1", "2"}, "1.00/0.00/0.00"},
        {"distance rounded to double before dividing",
         {"0", "0", "0", "1", "7.9372539331937721", "0"},
         "0.13/0.99/0.00"},
        // 2^53 + 3 needs extended precision; as a double it would be 2^53 + 4.
        {"differences in extended", {"-3", "0", "0", "9007199254740992", "71492427711752984", "0"}, "0.12/0.99/0.00"},
    };
    const struct
    {
        const char *name;
        char32_t separator;
        QString text;
    } separators[] = {{"point", U'.', "."},
                      {"comma", U',', ","},
                      {"arabic", kArabicSeparator, "\u066B"},
                      // Four bytes of UTF-8: "-0" and two decimals around it fill a component.
                      {"four-byte", U'\U00010100', QString::fromUcs4(U"\U00010100")}};

    // Every row is run with every separator, so an error confined to longer separators shows up in
    // all the arithmetic cases too.
    for (const auto &sep : separators) {
        for (const Row &row : rows) {
            // Works on a copy, because the row is needed again with a point for the next
            // separator.
            QStringList texts = row.texts;
            for (QString &t : texts)
                t.replace(".", sep.text);
            QString components = row.components;
            components.replace(".", sep.text);
            // Built after the replacement, so the separator changes inside the components and the
            // fixed words around them stay untouched.
            const QString result = components.isEmpty() ? "NO VECTOR - SAME POINT" : "VECTOR = (" + components + ")";
            QTest::addRow("%s, %s", sep.name, row.name) << texts << sep.separator << result;
        }
    }
}

void tst_NumberRules::recalculate()
{
    QFETCH(QStringList, texts);
    QFETCH(char32_t, separator);
    QFETCH(QString, result);

    // `fields` owns the strings behind the views passed on, so it must stay alive during the call.
    const FieldTexts fields(texts);
    WorkingValues values;
    const OutputLines lines = Recalculate(fields.views, separator, values);
    QCOMPARE(QString::fromStdString(lines.result), result);
    const bool samePoint = result.startsWith("NO VECTOR");
    // For coinciding points the note is a single space, not an empty string.
    QCOMPARE(QString::fromStdString(lines.note), samePoint ? QString(" ") : QString("Rounded To 2 Decimal Places"));
    // The distance is zero exactly when the result line says that the points coincide, which also
    // covers very small differences such as 1e-320.
    QCOMPARE(values.distance == 0, samePoint);
    // The opening "VECTOR = (" is ten characters and the closing bracket one more, so taking size
    // - 11 characters from index 10 leaves "0.71/0.71/0.00" to be split at the slashes.
    if (!samePoint) {
        // The module keeps the three texts the line shows.
        const QStringList components = result.mid(10, result.size() - 11).split('/');
        QCOMPARE(QString::fromUtf8(values.xText.View()), components.at(0));
        QCOMPARE(QString::fromUtf8(values.yText.View()), components.at(1));
        QCOMPARE(QString::fromUtf8(values.zText.View()), components.at(2));
    }
}

void tst_NumberRules::recalculateFailures_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QByteArray>("message");
    // How many coordinates were stored before the failure.
    QTest::addColumn<int>("stored");

    const QByteArray overflow = "Floating point overflow";
    QTest::newRow("empty from X") << QStringList{"", "0", "0", "0", "0", "0"} << ConversionMessage("") << 0;
    // The message quotes the field with its blanks. Five coordinates were already stored when the
    // sixth failed.
    QTest::newRow("bad to Z keeps its blanks")
        << QStringList{"1", "2", "3", "4", "5", " 6 x "} << ConversionMessage(" 6 x ") << 5;
    QTest::newRow("first bad field in order wins")
        << QStringList{"0", "0", "abc", "0", "", "0"} << ConversionMessage("abc") << 2;
    // Fields are read and stored one after another. 1e309 can be read but not stored as a double,
    // so the second field fails before the "x" in the fourth is looked at, leaving one coordinate
    // stored.
    QTest::newRow("conversion before a later overflow")
        << QStringList{"0", "1e309", "0", "x", "0", "0"} << overflow << 1;
    QTest::newRow("overflow before a later conversion")
        << QStringList{"0", "0", "0", "0", "bad", "1e309"} << ConversionMessage("bad") << 4;
    QTest::newRow("coordinate beyond double") << QStringList{"0", "0", "0", "1e309", "0", "0"} << overflow << 3;
    // The value is 1e4932: valid as an extended number, so the failure comes from storing it and
    // not from its text. At 1e4933, in the next row, the text itself is refused.
    QTest::newRow("read within extended, stored beyond double")
        << QStringList{"0.1e4933", "0", "0", "0", "0", "0"} << overflow << 0;
    QTest::newRow("beyond extended is a conversion failure")
        << QStringList{"1e4933", "0", "0", "0", "0", "0"} << ConversionMessage("1e4933") << 0;
    // Both ends fit in a double, but their distance of 2e308 exceeds its largest value, about
    // 1.8e308. All six coordinates have been stored by then.
    QTest::newRow("distance beyond double") << QStringList{"-1e308", "0", "0", "1e308", "0", "0"} << overflow << 6;
    QTest::newRow("non-ASCII text repeated unchanged")
        << QStringList{"0", "0", "0", "0", "\u00BD", "0"} << ConversionMessage("\xC2\xBD") << 4;
}

void tst_NumberRules::recalculateFailures()
{
    QFETCH(QStringList, texts);
    QFETCH(QByteArray, message);
    QFETCH(int, stored);

    const FieldTexts fields(texts);
    // No row has 42 as a coordinate, so a field still holding it was not written.
    constexpr double kEarlier = 42;
    WorkingValues values;
    values.fromX = values.fromY = values.fromZ = values.toX = values.toY = values.toZ = kEarlier;
    values.distance = kEarlier;
    values.xText = "earlier";

    try {
        const OutputLines lines = Recalculate(fields.views, U'.', values);
        QFAIL("recalculation succeeded: " + QByteArray::fromStdString(lines.result));
    } catch (const std::exception &e) {
        // Catches the common base class, so the message tells whether conversion or storing
        // failed.
        QCOMPARE(QByteArray(e.what()), message);
    }

    // Listed in the order in which the fields are processed, so that `stored` splits the array
    // into new and untouched values.
    const double coordinates[6] = {values.fromX, values.fromY, values.fromZ, values.toX, values.toY, values.toZ};
    for (std::size_t i = 0; i < 6; ++i) {
        const QByteArray field = "field " + QByteArray::number(i + 1);
        // The expected value is made by the same two steps, reading and then storing, applied to
        // the field's own text.
        if (static_cast<int>(i) < stored)
            QVERIFY2(coordinates[i] == StoreDouble(ReadCoordinate(fields.utf8[i], U'.')), field);
        else
            QVERIFY2(coordinates[i] == kEarlier, field + " was overwritten");
    }
    // A component text from an earlier success must survive a failed recalculation, even when all
    // six coordinates were replaced.
    QCOMPARE(values.xText.View(), std::string_view("earlier"));
}

void tst_NumberRules::storedDistance_data()
{
    QTest::addColumn<QStringList>("texts");
    // The stored double with 17 significant digits, which tell every double apart.
    QTest::addColumn<QByteArray>("distance");

    QTest::newRow("same point") << QStringList{"1", "2", "3", "1", "2", "3"} << QByteArray("0");
    QTest::newRow("three-four-five") << QStringList{"0", "0", "0", "3", "4", "0"} << QByteArray("5");
    // Summed as dx² + (dy² + dz²), the root rounds to the next double.
    QTest::newRow("squares summed x and y first")
        << QStringList{"0", "0", "0", "16931511262.257416", "378463.30894973106", "-1057896358.996355"}
        << QByteArray("16964528241.998419");
}

void tst_NumberRules::storedDistance()
{
    QFETCH(QStringList, texts);
    QFETCH(QByteArray, distance);

    const FieldTexts fields(texts);
    WorkingValues values;
    // The output lines are ignored here: two decimals would hide a difference of one bit in the
    // distance.
    Recalculate(fields.views, U'.', values);
    QCOMPARE(QByteArray::number(values.distance, 'g', 17), distance);
}

// No application object is created, as these tests use strings and numbers but no fonts or events.
QTEST_APPLESS_MAIN(tst_NumberRules)
#include "tst_numberrules.moc"
