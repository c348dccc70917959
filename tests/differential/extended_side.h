#pragma once

// One way of computing the extended arithmetic, seen through plain types, so that a
// program can hold both (extended_side.cpp is compiled once for each) and compare them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct Bits80
{
    std::uint16_t signAndExponent = 0;
    std::uint64_t significand = 0;
    friend bool operator==(const Bits80 &, const Bits80 &) = default;
};

struct ExtendedSide
{
    const char *name;
    // ReadCoordinate with the separator '.'; the failure's message when it throws.
    Bits80 (*read)(std::string_view text, std::string &failure);
    Bits80 (*add)(Bits80 a, Bits80 b);
    Bits80 (*subtract)(Bits80 a, Bits80 b);
    Bits80 (*multiply)(Bits80 a, Bits80 b);
    Bits80 (*divide)(Bits80 a, Bits80 b);
    Bits80 (*sqrt)(Bits80 a);
    // StoreDouble: the double's bits, or the failure's message.
    std::uint64_t (*store)(Bits80 a, std::string &failure);
    // StoreDouble's result taken back into the extended format, as the recalculation
    // divides by the stored distance: on 32-bit x86 a double handed back in an x87
    // register shows here whether it was rounded to 53 bits.
    Bits80 (*storeAndReload)(Bits80 a);
    // NearestDecimal18 as "digits e exponent", and FormatComponent with '.'.
    std::string (*decimal18)(Bits80 a);
    std::string (*format)(Bits80 a);
    // Recalculate with '.': the two lines, or the failure's message.
    std::string (*recalculate)(const std::array<std::string_view, 6> &texts);
};

const ExtendedSide &X87Side();
const ExtendedSide &MpfrSide();
