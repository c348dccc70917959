#pragma once

// The recalculation of the unit vector from the six coordinate texts, independent of any
// window: the window's Calculate hands it the field texts and shows the two lines it
// returns.

#include "extended.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

inline namespace ORVANE_EXTENDED_NAMESPACE {

// A component as FormatComponent writes it, held in place: a sign, one digit, the
// separator (up to four bytes of UTF-8) and two decimals.
class ComponentText
{
public:
    static constexpr std::size_t kCapacity = 8;

    // Throws std::length_error for a text beyond kCapacity bytes.
    ComponentText &operator=(std::string_view text);
    std::string_view View() const { return {m_bytes.data(), m_size}; }

private:
    std::array<char, kCapacity> m_bytes{};
    std::size_t m_size = 0;
};

// The working values of one recalculation. Each run overwrites them in order, so after a
// failure the coordinates read before it stay stored. Plain data: the window's module keeps
// them for the whole run without a constructor or a destructor running.
struct WorkingValues
{
    double fromX = 0, fromY = 0, fromZ = 0;
    double toX = 0, toY = 0, toZ = 0;
    double distance = 0;
    ComponentText xText, yText, zText;
};

struct OutputLines
{
    std::string result;
    std::string note;
};

inline constexpr std::string_view kSamePointLine = "NO VECTOR - SAME POINT";
inline constexpr std::string_view kBlankNote = " ";
inline constexpr std::string_view kRoundedNote = "Rounded To 2 Decimal Places";

// Reads the texts of from X, Y, Z and to X, Y, Z (in that order) and returns the result
// and note lines:
//   0 0 0 -> 3 4 0    "VECTOR = (0.60/0.80/0.00)", "Rounded To 2 Decimal Places"
//   1 2 3 -> 1 2 3    "NO VECTOR - SAME POINT", " "
// Throws ConversionError for the first unreadable text and OverflowError for a
// coordinate or a distance beyond the double range; the lines are then not produced.
OutputLines Recalculate(const std::array<std::string_view, 6> &fieldTexts, char32_t separator, WorkingValues &values);

} // namespace ORVANE_EXTENDED_NAMESPACE
