/*
 * Computes CRC-32 by table lookup, eight bytes per step, and sends UpdateCrc32 to an
 * implementation picked on first use. The tables are built at compile time. The pick is kept in
 * one function-local static that UpdateCrc32 and Selected share, so the name reported belongs to
 * the function that runs.
 */
#include "archive/crc32.h"

#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace crc32_impl
{
namespace
{

using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

// tables[0] is the byte-at-a-time table; tables[k][b] is the CRC of byte b
// followed by k zero bytes, so eight bytes are looked up independently.
constexpr Tables MakeTables()
{
    Tables tables{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1u) ? 0xEDB88320u : 0u);
        tables[0][byte] = crc;
    }
    // Appending one more zero byte is one byte-at-a-time step with input 0, so each table comes
    // from the one before it, and tables[0] must be complete first.
    for (std::size_t k = 1; k < tables.size(); ++k) {
        for (std::size_t byte = 0; byte < 256; ++byte) {
            const std::uint32_t previous = tables[k - 1][byte];
            tables[k][byte] = (previous >> 8) ^ tables[0][previous & 0xFFu];
        }
    }
    return tables;
}

constexpr Tables kTables = MakeTables();

std::uint64_t LoadLittleEndian64(const unsigned char* bytes)
{
    std::uint64_t value;
    std::memcpy(&value, bytes, sizeof value);
    if constexpr (std::endian::native == std::endian::big)
        value = __builtin_bswap64(value);
    return value;
}

struct Implementation {
    const char* name;
    Function function;
};

// The fastest implementation this CPU has, unless KV_CRC32_IMPL names another
// one that it has.
Implementation Choose()
{
    // Ordered by preference: the first non-null entry becomes the default. Slicing8 is never null,
    // so fastest is set by the end of the loop.
    const Implementation candidates[] = {
        {"vpclmul", Vpclmul()},
        {"pclmul", Pclmul()},
        {"slicing8", &Slicing8},
    };
    const char* forced = std::getenv("KV_CRC32_IMPL");
    const Implementation* fastest = nullptr;
    for (const Implementation& candidate : candidates) {
        if (candidate.function == nullptr)
            continue;
        if (fastest == nullptr)
            fastest = &candidate;
        // Reached only for a non-null function: a name this CPU cannot run, or an unknown one,
        // falls back to the fastest.
        if (forced != nullptr && std::string_view(forced) == candidate.name)
            return candidate;
    }
    return *fastest;
}

const Implementation& Chosen()
{
    static const Implementation chosen = Choose();
    return chosen;
}

} // namespace

std::uint32_t Slicing8(std::uint32_t crc, const void* data, std::size_t length)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Undoes the complement that ended the previous call, so that blocks chain; with length 0, crc
    // comes back unchanged.
    std::uint32_t state = ~crc;
    for (; length >= 8; bytes += 8, length -= 8) {
        // The state joins the four earliest bytes. The earliest byte has seven after it in the
        // word, hence table 7; the last has none, hence table 0.
        const std::uint64_t word = LoadLittleEndian64(bytes) ^ state;
        state = kTables[7][word & 0xFFu] ^ kTables[6][(word >> 8) & 0xFFu] ^ kTables[5][(word >> 16) & 0xFFu]
            ^ kTables[4][(word >> 24) & 0xFFu] ^ kTables[3][(word >> 32) & 0xFFu] ^ kTables[2][(word >> 40) & 0xFFu]
            ^ kTables[1][(word >> 48) & 0xFFu] ^ kTables[0][word >> 56];
    }
    for (; length > 0; ++bytes, --length) {
        state = (state >> 8) ^ kTables[0][(state ^ *bytes) & 0xFFu];
    }
    return ~state;
}

const char* Selected()
{
    return Chosen().name;
}

} // namespace crc32_impl

std::uint32_t UpdateCrc32(std::uint32_t crc, const void* data, std::size_t length)
{
    return crc32_impl::Chosen().function(crc, data, length);
}
