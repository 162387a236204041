// CRC-32 by folding with carry-less multiplication (Intel, "Fast CRC
// Computation for Generic Polynomials Using PCLMULQDQ Instruction", reflected
// form). The message is kept as 128-bit pieces, each moved forward by
// multiplying with x^k mod P until only one is left; Barrett reduction turns
// that one into the CRC. Each function carries its own target attribute, so
// this file builds without -m flags and runs only where the CPU checks allow.
#include "archive/crc32.h"

#if defined(__x86_64__) || defined(__i386__)

// GCC 12's AVX-512 headers set their "undefined" placeholder registers from
// themselves, which -Wmaybe-uninitialized reports at each use (GCC bug 105593).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include "archive/crc32_fold_constants.h"

#define KV_TARGET_PCLMUL __attribute__((target("pclmul,sse4.1")))
#define KV_TARGET_VPCLMUL __attribute__((target("vpclmulqdq,avx512f,avx512vl,pclmul,sse4.1")))
// The 128-bit helpers serve both folds; inlined, they take the AVX-512 encoding
// inside the wide fold instead of running legacy SSE code after ZMM use.
#define KV_INLINE inline __attribute__((always_inline))

namespace crc32_impl
{
namespace
{

// Four accumulators of 128 bits take 64 bytes per step, so each moves 512
// bits; four of 512 bits take 256 bytes, moving 2048 bits.
constexpr FoldPair kFold2048 = FoldBy(2048);
constexpr FoldPair kFold512 = FoldBy(512);
constexpr FoldPair kFold384 = FoldBy(384);
constexpr FoldPair kFold256 = FoldBy(256);
constexpr FoldPair kFold128 = FoldBy(128);
constexpr std::uint64_t kFold64 = FoldConstant(64);

KV_TARGET_PCLMUL KV_INLINE __m128i Multipliers(FoldPair pair)
{
    return _mm_set_epi64x(static_cast<long long>(pair.high), static_cast<long long>(pair.low));
}

KV_TARGET_PCLMUL KV_INLINE __m128i Load128(const unsigned char* bytes)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// accumulator * x^distance + data, with the multipliers of that distance.
KV_TARGET_PCLMUL KV_INLINE __m128i Fold128(__m128i accumulator, __m128i multipliers, __m128i data)
{
    const __m128i low = _mm_clmulepi64_si128(accumulator, multipliers, 0x00);
    const __m128i high = _mm_clmulepi64_si128(accumulator, multipliers, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), data);
}

// The CRC register (uncomplemented) of the message whose last 128 bits,
// already folded, are `value`.
KV_TARGET_PCLMUL KV_INLINE std::uint32_t Reduce128(__m128i value)
{
    const __m128i low32_mask = _mm_setr_epi32(-1, 0, -1, 0);
    // 128 -> 96 bits: the low half times x^96 joins the high half.
    const __m128i fold128 = Multipliers(kFold128);
    __m128i product = _mm_clmulepi64_si128(value, fold128, 0x10);
    value = _mm_xor_si128(_mm_srli_si128(value, 8), product);
    // 96 -> 64 bits: the low 32 bits times x^64 join the rest.
    product = _mm_srli_si128(value, 4);
    value = _mm_clmulepi64_si128(
        _mm_and_si128(value, low32_mask), _mm_set_epi64x(0, static_cast<long long>(kFold64)), 0x00);
    value = _mm_xor_si128(value, product);
    // Barrett: q = floor(value / P) from the quotient of x^64 / P, then value - q * P.
    const __m128i barrett
        = _mm_set_epi64x(static_cast<long long>(BarrettQuotient()), static_cast<long long>(kReflectedPolynomial));
    product = _mm_clmulepi64_si128(_mm_and_si128(value, low32_mask), barrett, 0x10);
    product = _mm_clmulepi64_si128(_mm_and_si128(product, low32_mask), barrett, 0x00);
    value = _mm_xor_si128(value, product);
    return static_cast<std::uint32_t>(_mm_extract_epi32(value, 1));
}

// Folds the 16-byte blocks left after the wide loop into `value`, reduces it
// and leaves the last 0..15 bytes to Slicing8.
KV_TARGET_PCLMUL KV_INLINE std::uint32_t Finish(__m128i value, const unsigned char* bytes, std::size_t length)
{
    const __m128i fold128 = Multipliers(kFold128);
    for (; length >= 16; bytes += 16, length -= 16) {
        value = Fold128(value, fold128, Load128(bytes));
    }
    return Slicing8(~Reduce128(value), bytes, length);
}

KV_TARGET_PCLMUL std::uint32_t FoldSse(std::uint32_t crc, const void* data, std::size_t length)
{
    if (length < 64)
        return Slicing8(crc, data, length);
    const auto* bytes = static_cast<const unsigned char*>(data);
    __m128i x0 = _mm_xor_si128(Load128(bytes), _mm_cvtsi32_si128(static_cast<int>(~crc)));
    __m128i x1 = Load128(bytes + 16);
    __m128i x2 = Load128(bytes + 32);
    __m128i x3 = Load128(bytes + 48);
    bytes += 64;
    length -= 64;

    const __m128i fold512 = Multipliers(kFold512);
    for (; length >= 64; bytes += 64, length -= 64) {
        x0 = Fold128(x0, fold512, Load128(bytes));
        x1 = Fold128(x1, fold512, Load128(bytes + 16));
        x2 = Fold128(x2, fold512, Load128(bytes + 32));
        x3 = Fold128(x3, fold512, Load128(bytes + 48));
    }

    const __m128i fold128 = Multipliers(kFold128);
    __m128i value = Fold128(x0, fold128, x1);
    value = Fold128(value, fold128, x2);
    value = Fold128(value, fold128, x3);
    return Finish(value, bytes, length);
}

KV_TARGET_VPCLMUL KV_INLINE __m512i Load512(const unsigned char* bytes)
{
    return _mm512_loadu_si512(bytes);
}

KV_TARGET_VPCLMUL KV_INLINE __m512i Fold512(__m512i accumulator, __m512i multipliers, __m512i data)
{
    const __m512i low = _mm512_clmulepi64_epi128(accumulator, multipliers, 0x00);
    const __m512i high = _mm512_clmulepi64_epi128(accumulator, multipliers, 0x11);
    return _mm512_ternarylogic_epi64(low, high, data, 0x96); // three-way xor
}

KV_TARGET_VPCLMUL KV_INLINE __m512i Multipliers512(FoldPair pair)
{
    return _mm512_broadcast_i32x4(Multipliers(pair));
}

// The four 128-bit lanes of `value` folded into one: lane 0 moves 384 bits,
// lane 1 256 and lane 2 128 to meet lane 3.
KV_TARGET_VPCLMUL KV_INLINE __m128i Reduce512(__m512i value)
{
    const auto as_int = [](std::uint64_t constant) { return static_cast<long long>(constant); };
    const __m512i multipliers = _mm512_set_epi64(0, 0, as_int(kFold128.high), as_int(kFold128.low),
        as_int(kFold256.high), as_int(kFold256.low), as_int(kFold384.high), as_int(kFold384.low));
    const __m512i low = _mm512_clmulepi64_epi128(value, multipliers, 0x00);
    const __m512i high = _mm512_clmulepi64_epi128(value, multipliers, 0x11);
    const __m512i moved = _mm512_xor_si512(low, high);
    const __m256i halves = _mm256_xor_si256(_mm512_castsi512_si256(moved), _mm512_extracti64x4_epi64(moved, 1));
    const __m128i lanes = _mm_xor_si128(_mm256_castsi256_si128(halves), _mm256_extracti128_si256(halves, 1));
    return _mm_xor_si128(lanes, _mm512_extracti32x4_epi32(value, 3));
}

KV_TARGET_VPCLMUL std::uint32_t FoldAvx512(std::uint32_t crc, const void* data, std::size_t length)
{
    if (length < 256)
        return FoldSse(crc, data, length);
    const auto* bytes = static_cast<const unsigned char*>(data);
    const __m512i initial = _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(~crc)));
    __m512i z0 = _mm512_xor_si512(Load512(bytes), initial);
    __m512i z1 = Load512(bytes + 64);
    __m512i z2 = Load512(bytes + 128);
    __m512i z3 = Load512(bytes + 192);
    bytes += 256;
    length -= 256;

    const __m512i fold2048 = Multipliers512(kFold2048);
    for (; length >= 256; bytes += 256, length -= 256) {
        z0 = Fold512(z0, fold2048, Load512(bytes));
        z1 = Fold512(z1, fold2048, Load512(bytes + 64));
        z2 = Fold512(z2, fold2048, Load512(bytes + 128));
        z3 = Fold512(z3, fold2048, Load512(bytes + 192));
    }

    const __m512i fold512 = Multipliers512(kFold512);
    __m512i value = Fold512(z0, fold512, z1);
    value = Fold512(value, fold512, z2);
    value = Fold512(value, fold512, z3);
    for (; length >= 64; bytes += 64, length -= 64) {
        value = Fold512(value, fold512, Load512(bytes));
    }
    return Finish(Reduce512(value), bytes, length);
}

} // namespace

Function Pclmul()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1"))
        return &FoldSse;
    return nullptr;
}

Function Vpclmul()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl")
        && __builtin_cpu_supports("pclmul")) {
        return &FoldAvx512;
    }
    return nullptr;
}

} // namespace crc32_impl

#else

namespace crc32_impl
{

Function Pclmul()
{
    return nullptr;
}
Function Vpclmul()
{
    return nullptr;
}

} // namespace crc32_impl

#endif
