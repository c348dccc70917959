/*
 * Reads six texts into stored doubles, takes the differences and their length in extended
 * arithmetic, then divides each difference by the length as rounded to double. Results go into the
 * caller's WorkingValues step by step, and the result line is built from the component texts kept
 * there. A zero length returns fixed lines instead and leaves those texts as they were.
 */
#include "recalculation.h"

#include "numberrules.h"

#include <stdexcept>
#include <utility>

inline namespace ORVANE_EXTENDED_NAMESPACE {

ComponentText &ComponentText::operator=(std::string_view text)
{
    // Checked before copying, so a rejected text leaves the old one intact.
    if (text.size() > kCapacity)
        throw std::length_error("component text of " + std::to_string(text.size()) + " bytes");
    text.copy(m_bytes.data(), text.size());
    m_size = text.size();
    return *this;
}

OutputLines Recalculate(const std::array<std::string_view, 6> &fieldTexts, char32_t separator, WorkingValues &values)
{
    double *const coordinates[6] = {&values.fromX, &values.fromY, &values.fromZ, &values.toX, &values.toY, &values.toZ};
    for (std::size_t i = 0; i < 6; ++i)
        *coordinates[i] = StoreDouble(ReadCoordinate(fieldTexts[i], separator));

    // All intermediates are extended; only the coordinates and the distance are doubles.
    const Extended dx = Extended(values.toX) - Extended(values.fromX);
    const Extended dy = Extended(values.toY) - Extended(values.fromY);
    const Extended dz = Extended(values.toZ) - Extended(values.fromZ);
    values.distance = StoreDouble(Sqrt((dx * dx + dy * dy) + dz * dz));

    // Zero only for equal points: distinct doubles differ by at least 2^-1074, and its square,
    // 2^-2148, is still non-zero in extended.
    if (values.distance == 0)
        return {std::string(kSamePointLine), std::string(kBlankNote)};

    // The quotients divide by the distance as stored, rounded to double.
    const Extended distance(values.distance);
    values.xText = FormatComponent(dx / distance, separator);
    values.yText = FormatComponent(dy / distance, separator);
    values.zText = FormatComponent(dz / distance, separator);

    std::string result = "VECTOR = (";
    result.append(values.xText.View()).append("/").append(values.yText.View());
    result.append("/").append(values.zText.View()).append(")");
    return {std::move(result), std::string(kRoundedNote)};
}

} // namespace ORVANE_EXTENDED_NAMESPACE
