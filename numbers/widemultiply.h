#pragma once

// The 128-bit product of two 64-bit numbers, for the exact decimal digits of the x87
// backend. Where the compiler has a 128-bit integer it is one instruction; elsewhere (32-bit
// x86) it is put together from 32-bit halves. Every build compiles both, so that the tests
// of every build check the halves.

#include <cstdint>

struct WideProduct
{
    std::uint64_t high = 0;
    std::uint64_t low = 0;
};

// Four products of 32-bit halves, each below 2^64, added up with their carries.
constexpr WideProduct MultiplyByHalves(std::uint64_t a, std::uint64_t b)
{
    constexpr std::uint64_t kLow32 = 0xFFFFFFFF;
    const std::uint64_t lowLow = (a & kLow32) * (b & kLow32);
    const std::uint64_t lowHigh = (a & kLow32) * (b >> 32);
    const std::uint64_t highLow = (a >> 32) * (b & kLow32);
    const std::uint64_t highHigh = (a >> 32) * (b >> 32);
    // Bits 32 to 63 of the product, and what they carry into the high half: up to 2.
    const std::uint64_t middle = (lowLow >> 32) + (lowHigh & kLow32) + (highLow & kLow32);
    return {highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32), (middle << 32) | (lowLow & kLow32)};
}

constexpr WideProduct MultiplyWide(std::uint64_t a, std::uint64_t b)
{
#if defined(__SIZEOF_INT128__)
    __extension__ using Uint128 = unsigned __int128;
    const Uint128 product = static_cast<Uint128>(a) * b;
    return {static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
#else
    return MultiplyByHalves(a, b);
#endif
}
