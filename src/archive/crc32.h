// CRC-32 of ISO-HDLC / IEEE 802.3 (zlib's crc32): reflected polynomial
// 0xEDB88320, preset and final complement. Chosen at run time: carry-less
// multiplication folding where the CPU has it, slicing-by-8 elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>

// Continues crc (0 to start) over length bytes; feeding a buffer in blocks
// gives the same result as one pass. "abc" -> 0x352441C2, nothing -> 0.
std::uint32_t UpdateCrc32(std::uint32_t crc, const void* data, std::size_t length);

namespace crc32_impl {

// The implementations behind UpdateCrc32, exposed so that tests and benchmarks
// can run each of them; all give UpdateCrc32's result.
std::uint32_t Slicing8(std::uint32_t crc, const void* data, std::size_t length);
// Null when this CPU lacks the instructions.
using Function = std::uint32_t (*)(std::uint32_t, const void*, std::size_t);
Function Pclmul();    // PCLMULQDQ + SSE4.1, 128-bit folding
Function Vpclmul();   // VPCLMULQDQ + AVX-512, 512-bit folding
// Name of the implementation UpdateCrc32 uses ("vpclmul", "pclmul", "slicing8").
const char* Selected();

}  // namespace crc32_impl
