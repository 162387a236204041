// Multipliers of the carry-less multiplication CRC-32 (bit-reflected, for the
// polynomial P = 0x104C11DB7, reflected 0xEDB88320), derived at compile time.
#pragma once

#include <cstdint>

namespace crc32_impl
{

// x^n mod P, bit-reflected (bit 31 holds the coefficient of x^0) and shifted
// left by one. The shift makes up for the product of two reflected 64-bit
// operands landing one bit low in the 128-bit result of PCLMULQDQ.
constexpr std::uint64_t FoldConstant(unsigned n)
{
    std::uint32_t remainder = 0x80000000u; // x^0
    for (unsigned i = 0; i < n; ++i) {
        remainder = (remainder >> 1) ^ ((remainder & 1u) ? 0xEDB88320u : 0u);
    }
    return std::uint64_t{remainder} << 1;
}

// Multipliers that move 128 bits of data `bits` further along the message: the
// low (earlier) 64 bits are multiplied by x^(bits+32), the high by x^(bits-32).
struct FoldPair {
    std::uint64_t low;
    std::uint64_t high;
};

constexpr FoldPair FoldBy(unsigned bits)
{
    return {FoldConstant(bits + 32), FoldConstant(bits - 32)};
}

// P as 33 bits, bit-reflected.
inline constexpr std::uint64_t kReflectedPolynomial = 0x1DB710641u;

// floor(x^64 / P), 33 bits, bit-reflected: the quotient of Barrett reduction.
constexpr std::uint64_t BarrettQuotient()
{
    constexpr std::uint64_t kPolynomial = 0x104C11DB7u;
    // Long division of x^64 by P; the first step (quotient term x^32) leaves the
    // low 64 bits of P * x^32 as the running remainder.
    std::uint64_t quotient = std::uint64_t{1} << 32;
    std::uint64_t remainder = kPolynomial << 32;
    for (int shift = 31; shift >= 0; --shift) {
        if ((remainder >> (shift + 32)) & 1u) {
            quotient |= std::uint64_t{1} << shift;
            remainder ^= kPolynomial << shift;
        }
    }
    std::uint64_t reflected = 0;
    for (int bit = 0; bit < 33; ++bit) {
        if ((quotient >> bit) & 1u)
            reflected |= std::uint64_t{1} << (32 - bit);
    }
    return reflected;
}

} // namespace crc32_impl
