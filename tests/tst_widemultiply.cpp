/*
 * Checks 64 by 64 bit multiplication against known 128-bit products, each split into a high and a
 * low word. The data function fills a table of operands and expected words, and Qt Test then runs
 * the check once per row. Rows written out by hand are there on every compiler; the thousands of
 * computed ones need a compiler with a 128-bit integer.
 */
#include "widemultiply.h"

#include <QTest>

#include <cstdint>
#include <random>

class tst_WideMultiply : public QObject
{
    Q_OBJECT

private slots:
    void multiply_data();
    void multiply();
};

void tst_WideMultiply::multiply_data()
{
    QTest::addColumn<std::uint64_t>("a");
    QTest::addColumn<std::uint64_t>("b");
    QTest::addColumn<std::uint64_t>("high");
    QTest::addColumn<std::uint64_t>("low");

    constexpr std::uint64_t kOnes = ~std::uint64_t{0};
    constexpr std::uint64_t kTwoTo32 = std::uint64_t{1} << 32;
    constexpr std::uint64_t kTwoTo62 = std::uint64_t{1} << 62;
    constexpr std::uint64_t kTwoTo63 = std::uint64_t{1} << 63;
    // Values are streamed in the order the columns were added.
    const auto row = [](const char *name, std::uint64_t a, std::uint64_t b, std::uint64_t high, std::uint64_t low) {
        QTest::newRow(name) << a << b << high << low;
    };
    row("zero", 0, kOnes, 0, 0);
    row("one", 1, kOnes, 0, kOnes);
    row("all ones squared: every carry", kOnes, kOnes, 0xFFFFFFFFFFFFFFFE, 1);
    row("all ones by two", kOnes, 2, 1, 0xFFFFFFFFFFFFFFFE);
    row("low half by all ones", 0xFFFFFFFF, kOnes, 0xFFFFFFFE, 0xFFFFFFFF00000001);
    // In 32-bit halves the middle column is 0xFFFFFFFE + 0xFFFFFFFF + 0xFFFFFFFF = 0x2FFFFFFFC: it
    // keeps 0xFFFFFFFC and carries 2 into 1 * 1, giving 3.
    row("middle carries two", 0x1FFFFFFFF, 0x1FFFFFFFF, 3, 0xFFFFFFFC00000001);
    row("2^32 x 2^32", kTwoTo32, kTwoTo32, 1, 0);
    row("2^63 x 2^63", kTwoTo63, kTwoTo63, kTwoTo62, 0);
    row("significand by 5^21", 0x123456789ABCDEF0, 476837158203125, 0x1ED6EB565788, 0xE371309001F07BB0);

#if defined(__SIZEOF_INT128__)
    // Against the compiler's own 128-bit product: every pair of powers of two and their
    // neighbours, and random pairs from a fixed stream of random widths.
    __extension__ using Uint128 = unsigned __int128;
    const auto againstCompiler = [](const char *kind, int number, std::uint64_t a, std::uint64_t b) {
        // Widened before multiplying, or the high word would be lost.
        const Uint128 product = static_cast<Uint128>(a) * b;
        QTest::addRow("%s %d", kind, number)
            << a << b << static_cast<std::uint64_t>(product >> 64) << static_cast<std::uint64_t>(product);
    };
    int number = 0;
    for (int i = 0; i < 64; ++i) {
        // Starting at i skips mirrored pairs, as the check swaps the operands itself: 2080 pairs,
        // three rows each.
        for (int j = i; j < 64; ++j, ++number) {
            const std::uint64_t a = std::uint64_t{1} << i;
            const std::uint64_t b = std::uint64_t{1} << j;
            againstCompiler("powers of two", number, a, b);
            againstCompiler("powers of two less one", number, a - 1, b - 1);
            againstCompiler("powers of two plus one", number, a + 1, b + 1);
        }
    }
    std::mt19937_64 random(20261216);
    for (number = 0; number < 2000; ++number) {
        // The shift stays within 0 to 63; shifting by 64 would be undefined.
        const std::uint64_t a = random() >> (random() % 64);
        const std::uint64_t b = random() >> (random() % 64);
        againstCompiler("random", number, a, b);
    }
#endif
}

void tst_WideMultiply::multiply()
{
    QFETCH(std::uint64_t, a);
    QFETCH(std::uint64_t, b);
    QFETCH(std::uint64_t, high);
    QFETCH(std::uint64_t, low);

    // A failed comparison returns at once, leaving the row's later products unchecked.
    for (const WideProduct product : {MultiplyByHalves(a, b), MultiplyByHalves(b, a), MultiplyWide(a, b)}) {
        QCOMPARE(product.high, high);
        QCOMPARE(product.low, low);
    }
}

QTEST_APPLESS_MAIN(tst_WideMultiply)
#include "tst_widemultiply.moc"
