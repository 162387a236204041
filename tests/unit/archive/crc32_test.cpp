/*
 * Holds CRC-32 routines to zlib's results, to known check values and to each other, then tests the
 * folding constants and the run-time choice of a routine. The parameterized suite runs the same
 * cases on each entry of one table and skips an entry whose function pointer is null. Input comes
 * from generators with fixed seeds, so a failure repeats on the next run. The constants are worked
 * out again by plain polynomial division, so an error in the library's own derivation cannot hide.
 * The dispatch tests compare the name of the chosen routine with what the CPU offers, using child
 * processes where an environment variable has to be set first.
 */
#include "archive/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "archive/crc32_fold_constants.h"

namespace
{

using crc32_impl::Function;

// One row of the parameterized suite. A null function means that this CPU cannot run the routine.
// The name becomes part of the test name, so it has to be unique and made of characters GoogleTest
// accepts there.
struct Implementation {
    const char* name;
    Function function;
};

std::vector<Implementation> AllImplementations()
{
    // The first two entries are plain function addresses. The other two are calls that return a
    // pointer, null where the CPU lacks the instructions, so the table always has four rows and
    // the fixture does the skipping.
    return {{"UpdateCrc32", &UpdateCrc32}, {"Slicing8", &crc32_impl::Slicing8}, {"Pclmul", crc32_impl::Pclmul()},
        {"Vpclmul", crc32_impl::Vpclmul()}};
}

std::vector<unsigned char> RandomBytes(std::size_t size, std::uint32_t seed)
{
    // The C++ standard fixes the output sequence of mt19937, so a seed gives the same bytes on
    // every platform; only the low byte of each 32-bit output is kept.
    std::mt19937 generator(seed);
    std::vector<unsigned char> bytes(size);
    for (unsigned char& byte : bytes)
        byte = static_cast<unsigned char>(generator());
    return bytes;
}

std::uint32_t ZlibCrc(std::uint32_t crc, const unsigned char* data, std::size_t length)
{
    // zlib takes a 32-bit length. The longest input here is 600000 bytes or (1 << 20) + 3, so the
    // cast loses nothing.
    return static_cast<std::uint32_t>(crc32(crc, data, static_cast<uInt>(length)));
}

// A copy of `bytes` starting `offset` bytes into its own allocation and ending
// exactly at the allocation's end, so that any read past the input is caught
// by the address sanitizer and every alignment of the start is met.
class PlacedInput
{
public:
    PlacedInput(const unsigned char* bytes, std::size_t length, std::size_t offset)
        : storage_(offset + length)
        , offset_(offset)
    {
        // With length 0 and offset 0 the storage is empty and data() may be null, so a routine
        // must accept that together with a zero length.
        std::copy(bytes, bytes + length, storage_.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    const unsigned char* data() const { return storage_.data() + offset_; }

private:
    std::vector<unsigned char> storage_;
    std::size_t offset_;
};

class Crc32ImplementationTest : public testing::TestWithParam<Implementation>
{
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so Crc never calls through a null
        // pointer.
        if (GetParam().function == nullptr) {
            GTEST_SKIP() << GetParam().name << " needs instructions this CPU lacks";
        }
    }
    std::uint32_t Crc(std::uint32_t crc, const void* data, std::size_t length) const
    {
        return GetParam().function(crc, data, length);
    }
};

TEST_P(Crc32ImplementationTest, GivesTheKnownCheckValues)
{
    // The empty text also shows that no input gives back the starting value, 0.
    const struct {
        std::string_view text;
        std::uint32_t crc;
    } cases[] = {
        {"", 0x00000000u},
        {"abc", 0x352441C2u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Crc(0, c.text.data(), c.text.size()), c.crc) << '"' << c.text << '"';
    }
}

TEST_P(Crc32ImplementationTest, MatchesZlibForEveryLengthUpTo1024AtEveryStartOffset)
{
    const std::vector<unsigned char> source = RandomBytes(1024, 1);
    for (std::size_t length = 0; length <= source.size(); ++length) {
        // The offset moves the bytes but does not change them, so one zlib result per length
        // serves all sixteen placements.
        const std::uint32_t expected = ZlibCrc(0, source.data(), length);
        for (std::size_t offset = 0; offset < 16; ++offset) {
            const PlacedInput input(source.data(), length, offset);
            ASSERT_EQ(Crc(0, input.data(), length), expected) << "length " << length << ", offset " << offset;
        }
    }
}

TEST_P(Crc32ImplementationTest, MatchesZlibAroundBlockSizesAtEveryStartOffset)
{
    // Lengths one below, at and one above a block size catch a loop that runs once too often or
    // drops its tail. The largest, 1048579, leaves 3 bytes after the last whole 64-byte block.
    const std::size_t lengths[] = {63, 64, 65, 127, 128, 129, 255, 256, 257, 319, 320, 321, 511, 512, 513, 4095, 4096,
        65536, 65537, (1u << 20) + 3};
    const std::vector<unsigned char> source = RandomBytes((1u << 20) + 3, 2);
    for (const std::size_t length : lengths) {
        const std::uint32_t expected = ZlibCrc(0, source.data(), length);
        for (std::size_t offset = 0; offset < 16; ++offset) {
            const PlacedInput input(source.data(), length, offset);
            ASSERT_EQ(Crc(0, input.data(), length), expected) << "length " << length << ", offset " << offset;
        }
    }
}

TEST_P(Crc32ImplementationTest, ContinuingOverRandomPiecesEqualsOnePass)
{
    const std::vector<unsigned char> source = RandomBytes(600000, 3);
    std::mt19937 generator(4);
    // Mostly short pieces, some long enough for the wide folding loops.
    std::uniform_int_distribution<std::size_t> short_piece(0, 300);
    std::uniform_int_distribution<std::size_t> long_piece(0, 20000);
    // Both values are carried from piece to piece, so a wrong intermediate state shows at the
    // piece that caused it.
    std::uint32_t crc = 0;
    std::uint32_t expected = 0;
    std::size_t position = 0;
    while (position < source.size()) {
        // About one draw in four is long. A draw of 0 is allowed: the position then stays put and
        // the CRC must come back unchanged.
        const std::size_t wanted = generator() % 4 == 0 ? long_piece(generator) : short_piece(generator);
        // Trims the last piece so that the walk ends exactly at the end of the source.
        const std::size_t length = std::min(wanted, source.size() - position);
        crc = Crc(crc, source.data() + position, length);
        expected = ZlibCrc(expected, source.data() + position, length);
        ASSERT_EQ(crc, expected) << "piece of " << length << " at " << position;
        position += length;
    }
    EXPECT_EQ(crc, ZlibCrc(0, source.data(), source.size()));
}

TEST_P(Crc32ImplementationTest, ContinuesWhatAnotherImplementationStarted)
{
    const std::vector<unsigned char> source = RandomBytes(10000, 5);
    const std::size_t splits[] = {1, 15, 64, 255, 4099};
    for (const std::size_t split : splits) {
        // The returned CRC must be the whole state between calls. Each split is therefore run both
        // ways: Slicing8 begins and this routine finishes, then the reverse.
        const std::uint32_t head = crc32_impl::Slicing8(0, source.data(), split);
        const std::uint32_t whole = Crc(head, source.data() + split, source.size() - split);
        EXPECT_EQ(whole, ZlibCrc(0, source.data(), source.size())) << "split at " << split;
        const std::uint32_t started_here = Crc(0, source.data(), split);
        EXPECT_EQ(crc32_impl::Slicing8(started_here, source.data() + split, source.size() - split), whole)
            << "split at " << split;
    }
}

INSTANTIATE_TEST_SUITE_P(All, Crc32ImplementationTest, testing::ValuesIn(AllImplementations()),
    [](const testing::TestParamInfo<Implementation>& param) { return std::string(param.param.name); });

// x^n mod P worked out in the polynomial's natural bit order, independently of
// the reflected shift register behind FoldConstant.
std::uint32_t NaturalPowerOfXModP(unsigned n)
{
    // Bit i stands for x^i, so this is x^0. Each step multiplies by x, and the XOR with the 33-bit
    // polynomial clears bit 32 again, which keeps the remainder below 2^32. For n = 32 the loop
    // ends with 0x04C11DB7.
    std::uint64_t remainder = 1;
    for (unsigned i = 0; i < n; ++i) {
        remainder <<= 1;
        if (remainder & (std::uint64_t{1} << 32))
            remainder ^= 0x104C11DB7u;
    }
    return static_cast<std::uint32_t>(remainder);
}

std::uint32_t Reflect32(std::uint32_t value)
{
    // Bit 0 goes to bit 31, bit 1 to bit 30 and so on: 0x04C11DB7 becomes 0xEDB88320.
    std::uint32_t reflected = 0;
    for (int bit = 0; bit < 32; ++bit) {
        if ((value >> bit) & 1u)
            reflected |= 1u << (31 - bit);
    }
    return reflected;
}

TEST(Crc32FoldConstantsTest, AreReflectedPowersOfXModuloThePolynomial)
{
    for (const unsigned n : {32u, 64u, 96u, 160u, 224u, 288u, 352u, 416u, 480u, 544u, 2016u, 2080u}) {
        // Widening before the shift keeps the top bit, as the constants are 33 bits wide. For n =
        // 32 the expected value is 0xEDB88320 << 1 = 0x1DB710640.
        EXPECT_EQ(crc32_impl::FoldConstant(n), std::uint64_t{Reflect32(NaturalPowerOfXModP(n))} << 1) << "x^" << n;
    }
}

TEST(Crc32FoldConstantsTest, MatchThePublishedPclmulqdqConstants)
{
    // The reflected CRC-32 constants of Intel's PCLMULQDQ CRC paper.
    EXPECT_EQ(crc32_impl::FoldBy(512).low, 0x154442BD4u);
    EXPECT_EQ(crc32_impl::FoldBy(512).high, 0x1C6E41596u);
    EXPECT_EQ(crc32_impl::FoldBy(128).low, 0x1751997D0u);
    EXPECT_EQ(crc32_impl::FoldBy(128).high, 0x0CCAA009Eu);
    EXPECT_EQ(crc32_impl::FoldConstant(64), 0x163CD6124u);
    EXPECT_EQ(crc32_impl::BarrettQuotient(), 0x1F7011641u);
    // In reflected order the added low bit is the x^32 term, which the usual 32-bit form
    // 0xEDB88320 leaves out.
    EXPECT_EQ(crc32_impl::kReflectedPolynomial, (std::uint64_t{0xEDB88320u} << 1) | 1u);
}

TEST(Crc32DispatchTest, UpdateCrc32UsesTheWidestFoldingThisCpuHas)
{
    // With the variable set, the choice need not be the widest routine, so the expectation below
    // would not apply.
    if (std::getenv("KV_CRC32_IMPL") != nullptr)
        GTEST_SKIP() << "KV_CRC32_IMPL forces a choice";
    const char* expected = crc32_impl::Vpclmul() != nullptr ? "vpclmul"
        : crc32_impl::Pclmul() != nullptr                   ? "pclmul"
                                                            : "slicing8";
    EXPECT_STREQ(crc32_impl::Selected(), expected);
}

// The choice is made once per process, so each case runs in a fresh one.
TEST(Crc32DispatchDeathTest, EnvironmentForcesAnImplementationTheCpuHas)
{
    // This style runs the test binary again for the child. A plain fork would inherit a choice the
    // parent process had already made.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string fastest = crc32_impl::Vpclmul() != nullptr ? "vpclmul"
        : crc32_impl::Pclmul() != nullptr                        ? "pclmul"
                                                                 : "slicing8";
    // A routine the CPU lacks and a name that is not known both fall back to the fastest one
    // available.
    const struct {
        const char* forced;
        // A std::string, so that the comparison with Selected() in the child compares text and not
        // pointers.
        std::string expected;
    } cases[] = {
        {"slicing8", "slicing8"},
        {"pclmul", crc32_impl::Pclmul() != nullptr ? "pclmul" : fastest},
        {"vpclmul", crc32_impl::Vpclmul() != nullptr ? "vpclmul" : fastest},
        {"fastest-please", fastest},
    };
    for (const auto& c : cases) {
        // The child sets the variable before its first CRC call and exits with 0 only if both the
        // chosen name and the check value are right. The parent's environment stays as it was.
        EXPECT_EXIT(
            {
                setenv("KV_CRC32_IMPL", c.forced, 1);
                const bool chosen = c.expected == crc32_impl::Selected();
                const bool correct = UpdateCrc32(0, "123456789", 9) == 0xCBF43926u;
                std::exit(chosen && correct ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << "KV_CRC32_IMPL=" << c.forced;
    }
}

} // namespace
