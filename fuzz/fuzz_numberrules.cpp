// libFuzzer target for the number rules and the recalculation.
//
// Input: the first byte picks the decimal separator ('.', ',' or U+066B), the rest is a
// field's text. Each run checks:
// - reading: the text is accepted exactly when it has the accepted shape and its value
//   fits the extended range; an accepted text gives the decimal value rounded once to
//   extended, subnormals included (compared with the C library's strtold in the "C"
//   locale); a rejected text throws ConversionError with the whole text in its message;
// - writing: the read value, and the first ten bytes taken as an extended value when
//   that is finite, are written as -?[0-9]+<sep>[0-9][0-9], with the digits the rule
//   gives (18 significant digits first, then hundredths with halves away from zero);
// - the recalculation of six texts split at line breaks: either one of the two result
//   lines, or the failure of the first field that cannot be read or stored, or an
//   overflow of the distance.
// Any other exception, a sanitizer report or a failed check aborts the run.
//
// The references are the C library's long double conversions, so the fuzzer runs where
// long double is the x87 format, with either way of computing the extended arithmetic.

#include "characters.h"
#include "numberrules.h"
#include "recalculation.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr char32_t kSeparators[] = {U'.', U',', U'\u066B'};

[[noreturn]] void Fail(const char *what, std::string_view text)
{
    std::fprintf(stderr, "FAILED: %s\n  text: '%.*s'\n", what, static_cast<int>(text.size()), text.data());
    std::abort();
}

static_assert(std::numeric_limits<long double>::digits == 64 && std::numeric_limits<long double>::max_exponent == 16384,
              "the references need long double in the x87 format");

long double LongDouble(Extended value)
{
    unsigned char bytes[sizeof(long double)] = {};
    const std::uint64_t significand = value.Significand();
    const std::uint16_t signAndExponent = value.SignAndExponent();
    std::memcpy(bytes, &significand, 8);
    std::memcpy(bytes + 8, &signAndExponent, 2);
    long double result;
    std::memcpy(&result, bytes, sizeof result);
    return result;
}

std::string Message(std::string_view text)
{
    return "'" + std::string(text) + "' is not a valid floating point value";
}

// The accepted shape, walked independently of the code under test. Returns the text as
// the C library reads it ("-12.5e3"), or nothing when the shape is wrong.
std::optional<std::string> Normalise(std::string_view text, const std::string &sep)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto digits = [&] {
        const std::size_t begin = i;
        while (i < n && IsDigit(text[i]))
            ++i;
        return text.substr(begin, i - begin);
    };

    while (i < n && text[i] == ' ')
        ++i;
    std::string out;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        out += text[i++];
    const std::size_t mantissa = i;
    out += '0';
    out += digits();
    if (text.substr(i, sep.size()) == sep) {
        i += sep.size();
        out += '.';
        out += digits();
    }
    if (i == mantissa)
        return std::nullopt;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        out += 'e';
        if (i < n && (text[i] == '+' || text[i] == '-'))
            out += text[i++];
        int exponent = 0;
        while (i < n && IsDigit(text[i]) && exponent < 500)
            exponent = exponent * 10 + (text[i++] - '0');
        out += std::to_string(exponent);
    }
    while (i < n && text[i] == ' ')
        ++i;
    if (i != n)
        return std::nullopt;
    return out;
}

long double ReferenceValue(const std::string &normalised, bool &overflows)
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    errno = 0;
    const long double value = strtold_l(normalised.c_str(), nullptr, c);
    overflows = std::isinf(value);
    return value;
}

bool IsReadValue(Extended value, long double expected)
{
    return value == Extended(expected) && value.IsNegative() == static_cast<bool>(std::signbit(expected));
}

// The writing rule on the C library's 18 digits; checked where the 18 digits still reach
// the hundredths (magnitudes below 1e16).
std::optional<std::string> ReferenceText(long double value, const std::string &sep)
{
    if (value == 0)
        return "0" + sep + "00";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17Le", std::fabs(value)); // d.ddd...e±x, "C" locale
    std::uint64_t digits = static_cast<std::uint64_t>(buffer[0] - '0');
    for (int k = 2; k < 19; ++k)
        digits = digits * 10 + static_cast<std::uint64_t>(buffer[k] - '0');
    const int e = std::atoi(buffer + 20) + 1; // magnitude = 0.<18 digits> x 10^e
    if (e + 2 < 0)
        return "0" + sep + "00";
    if (e > 16)
        return std::nullopt;
    std::uint64_t divisor = 1;
    for (int k = 0; k < 16 - e; ++k)
        divisor *= 10;
    const std::uint64_t hundredths = (digits + divisor / 2) / divisor; // halves away from zero
    char fraction[3];
    std::snprintf(fraction, sizeof fraction, "%02u", static_cast<unsigned>(hundredths % 100));
    return (value < 0 ? "-" : "") + std::to_string(hundredths / 100) + sep + fraction;
}

// -?[0-9]+<sep>[0-9][0-9]
bool HasComponentShape(std::string_view text, const std::string &sep)
{
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-')
        ++i;
    const std::size_t integerBegin = i;
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    if (i == integerBegin || text.substr(i, sep.size()) != sep)
        return false;
    i += sep.size();
    return text.size() == i + 2 && IsDigit(text[i]) && IsDigit(text[i + 1]);
}

void CheckWrite(Extended extended, char32_t separator)
{
    const std::string sep = Utf8(separator);
    const std::string text = FormatComponent(extended, separator);
    if (!HasComponentShape(text, sep))
        Fail("written component has the wrong shape", text);
    const long double value = LongDouble(extended);
    const std::optional<std::string> expected = ReferenceText(value, sep);
    if (expected && text != *expected) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.21Lg", value);
        std::fprintf(stderr, "value %s: expected '%s'\n", buffer, expected->c_str());
        Fail("written component differs from the rule", text);
    }
}

void CheckRead(std::string_view text, char32_t separator)
{
    const std::optional<std::string> normalised = Normalise(text, Utf8(separator));
    bool overflows = false;
    const long double expected = normalised ? ReferenceValue(*normalised, overflows) : 0;
    const bool accept = normalised && !overflows;

    Extended value;
    try {
        value = ReadCoordinate(text, separator);
    } catch (const ConversionError &e) {
        if (accept)
            Fail("text with a readable value was rejected", text);
        // what() ends at the first NUL of a text that holds one, so compare as C strings.
        if (std::strcmp(e.what(), Message(text).c_str()) != 0)
            Fail("conversion failure has the wrong message", e.what());
        return;
    }
    if (!accept)
        Fail("text was accepted", text);
    if (!value.IsFinite())
        Fail("accepted text gave a value that is not finite", text);
    if (!IsReadValue(value, expected))
        Fail("accepted text gave another value than the decimal rounded to extended", text);
    CheckWrite(value, separator);
}

void CheckRawValue(std::string_view bytes, char32_t separator)
{
    if (bytes.size() < 10)
        return;
    std::uint64_t significand;
    std::uint16_t signAndExponent;
    std::memcpy(&significand, bytes.data(), 8);
    std::memcpy(&signAndExponent, bytes.data() + 8, 2);
    const Extended value = Extended::FromBits(signAndExponent, significand);
    // Only the format's own encodings: the integer bit is set exactly when the exponent is
    // not zero (the x87 unit's other patterns are no numbers the arithmetic produces).
    const bool integerBit = (significand >> 63) != 0;
    if (value.IsFinite() && integerBit == (value.BiasedExponent() != 0))
        CheckWrite(value, separator);
}

// The outcome the recalculation must have, field by field: the first text that cannot
// be read or stored decides the failure.
void CheckRecalculate(std::string_view input, char32_t separator)
{
    std::array<std::string_view, 6> fields;
    std::size_t count = 0;
    while (count < 5) {
        const std::size_t lineBreak = input.find('\n');
        if (lineBreak == std::string_view::npos)
            break;
        fields[count++] = input.substr(0, lineBreak);
        input.remove_prefix(lineBreak + 1);
    }
    fields[count++] = input;
    for (std::size_t k = count; k < 6; ++k)
        fields[k] = fields[k % count]; // fewer lines are repeated

    std::string expectedFailure;
    for (std::string_view field : fields) {
        try {
            StoreDouble(ReadCoordinate(field, separator));
        } catch (const std::exception &e) {
            expectedFailure = e.what();
            break;
        }
    }

    WorkingValues values;
    OutputLines lines;
    try {
        lines = Recalculate(fields, separator, values);
    } catch (const ConversionError &e) {
        if (e.what() != expectedFailure)
            Fail("recalculation failed on another field than the first bad one", e.what());
        return;
    } catch (const OverflowError &e) {
        if (!expectedFailure.empty()) {
            if (e.what() != expectedFailure)
                Fail("overflow of the distance before a bad field", e.what());
            return;
        }
        // Every coordinate was stored: the distance itself must be beyond the double range.
        const Extended dx = Extended(values.toX) - Extended(values.fromX);
        const Extended dy = Extended(values.toY) - Extended(values.fromY);
        const Extended dz = Extended(values.toZ) - Extended(values.fromZ);
        if (!std::isinf(ToDouble(Sqrt((dx * dx + dy * dy) + dz * dz))))
            Fail("overflow failure for a distance that fits a double", e.what());
        return;
    }
    if (!expectedFailure.empty())
        Fail("recalculation succeeded past a bad field", expectedFailure);

    const bool samePoint = values.fromX == values.toX && values.fromY == values.toY && values.fromZ == values.toZ;
    if (samePoint) {
        if (lines.result != kSamePointLine || lines.note != kBlankNote)
            Fail("same point not reported", lines.result);
        return;
    }
    const std::string xText(values.xText.View()), yText(values.yText.View()), zText(values.zText.View());
    if (lines.result != "VECTOR = (" + xText + "/" + yText + "/" + zText + ")" || lines.note != kRoundedNote)
        Fail("result line is not the three components", lines.result);
    const std::string sep = Utf8(separator);
    for (const std::string *component : {&xText, &yText, &zText}) {
        if (!HasComponentShape(*component, sep))
            Fail("component has the wrong shape", *component);
        // A unit vector's component never exceeds 1 in magnitude once rounded.
        const std::string_view magnitude = std::string_view(*component).substr(component->front() == '-');
        if (magnitude != "1" + sep + "00" && !magnitude.starts_with("0" + sep))
            Fail("component beyond 1", *component);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const char32_t separator = kSeparators[data[0] % std::size(kSeparators)];
    const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);

    CheckRead(text, separator);
    CheckRawValue(text, separator);
    CheckRecalculate(text, separator);
    return 0;
}
