// Compiled once for each way of computing, with ORVANE_SIDE naming the function that
// hands it out (X87Side or MpfrSide).

#include "extended_side.h"

#include "numberrules.h"
#include "recalculation.h"

#include <cstring>
#include <exception>

namespace {

// Operands enter as plain bit fields and results leave the same way through To, so the shared
// table needs no Extended.
Extended From(Bits80 bits)
{
    return Extended::FromBits(bits.signAndExponent, bits.significand);
}

Bits80 To(Extended value)
{
    return {value.SignAndExponent(), value.Significand()};
}

// Writes failure only on a throw, so the caller passes it empty; the zero bits then returned look
// like a zero result without the message.
Bits80 Read(std::string_view text, std::string &failure)
{
    try {
        return To(ReadCoordinate(text, U'.'));
    } catch (const std::exception &e) {
        failure = e.what();
        return {};
    }
}

std::uint64_t Store(Bits80 a, std::string &failure)
{
    try {
        const double stored = StoreDouble(From(a));
        std::uint64_t bits;
        // Copying the bits keeps -0 and +0 distinct, which comparing doubles would not.
        std::memcpy(&bits, &stored, sizeof bits);
        return bits;
    } catch (const std::exception &e) {
        failure = e.what();
        return 0;
    }
}

// Overflow gives zero bits and no message; Store reports the message for the same input.
Bits80 StoreAndReload(Bits80 a)
{
    try {
        return To(Extended(StoreDouble(From(a))));
    } catch (const OverflowError &) {
        return {};
    }
}

// The value is digits x 10^(exponent - 18), so 0.5 gives "500000000000000000e0", not scientific
// notation.
std::string Decimal(Bits80 a)
{
    const Decimal18 decimal = NearestDecimal18(From(a));
    return std::to_string(decimal.digits) + "e" + std::to_string(decimal.exponent);
}

std::string Lines(const std::array<std::string_view, 6> &texts)
{
    WorkingValues values;
    try {
        const OutputLines lines = Recalculate(texts, U'.', values);
        return lines.result + "|" + lines.note;
    } catch (const std::exception &e) {
        // The prefix keeps a failure's message from passing for a pair of output lines.
        return std::string("failure: ") + e.what();
    }
}

} // namespace

const ExtendedSide &ORVANE_SIDE()
{
    // Lambdas without captures convert to the table's function pointers. Those for arithmetic and
    // format catch nothing, so format's std::domain_error for a non-finite value reaches the
    // caller.
    static const ExtendedSide side = {
        .name = ORVANE_SIDE_NAME,
        .read = Read,
        .add = [](Bits80 a, Bits80 b) { return To(From(a) + From(b)); },
        .subtract = [](Bits80 a, Bits80 b) { return To(From(a) - From(b)); },
        .multiply = [](Bits80 a, Bits80 b) { return To(From(a) * From(b)); },
        .divide = [](Bits80 a, Bits80 b) { return To(From(a) / From(b)); },
        .sqrt = [](Bits80 a) { return To(Sqrt(From(a))); },
        .store = Store,
        .storeAndReload = StoreAndReload,
        .decimal18 = Decimal,
        .format = [](Bits80 a) { return FormatComponent(From(a), U'.'); },
        .recalculate = Lines,
    };
    return side;
}
