/*
 * Turns six coordinate texts into the unit vector between two points, as a line to display. The
 * coordinates go into the caller's WorkingValues as doubles; their differences, divided by the
 * distance, give the components.
 */
#include "recalculation.h"

#include "numberrules.h"

#include <cmath>

OutputLines Recalculate(const std::array<std::string_view, 6> &fieldTexts, char32_t separator,
                        WorkingValues &values)
{
    double *const coordinates[6] = {&values.fromX, &values.fromY, &values.fromZ,
                                    &values.toX,   &values.toY,   &values.toZ};
    // A text that cannot be read throws here, after the coordinates before it are stored.
    for (std::size_t i = 0; i < 6; ++i)
        *coordinates[i] = StoreDouble(ReadCoordinate(fieldTexts[i], separator));

    // All intermediates are extended; only the coordinates and the distance are doubles.
    const auto difference = [](double to, double from) {
        return static_cast<long double>(to) - static_cast<long double>(from);
    };
    const long double dx = difference(values.toX, values.fromX);
    const long double dy = difference(values.toY, values.fromY);
    const long double dz = difference(values.toZ, values.fromZ);
    values.distance = StoreDouble(std::sqrt((dx * dx + dy * dy) + dz * dz));

    // Leaves before the division by zero; the component texts keep their earlier values.
    if (values.distance == 0)
        return {std::string(kSamePointLine), std::string(kBlankNote)};

    // From 0,0,0 to 3,4,0 the distance is 5, giving 0.60, 0.80 and 0.00.
    const long double distance = values.distance;
    values.xText = FormatComponent(difference(values.toX, values.fromX) / distance, separator);
    values.yText = FormatComponent(difference(values.toY, values.fromY) / distance, separator);
    values.zText = FormatComponent(difference(values.toZ, values.fromZ) / distance, separator);

    return {"VECTOR = (" + values.xText + "/" + values.yText + "/" + values.zText + ")",
            std::string(kRoundedNote)};
}
