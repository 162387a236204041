// Throughput of each CRC-32 implementation on a 256 MiB buffer, against zlib's
// crc32 as the baseline.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "archive/crc32.h"

namespace
{

constexpr std::size_t kBufferSize = std::size_t{256} << 20;
constexpr int kRuns = 5;
// Least speed-up over zlib aimed for; it is printed beside the result and does not affect the exit
// code.
constexpr double kGoal = 3.0;

std::vector<unsigned char> PseudoRandomBytes(std::size_t size)
{
    std::vector<unsigned char> bytes(size);
    // The xorshift steps below would turn a zero state into zero for ever, so the seed must not be
    // zero.
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    for (unsigned char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = static_cast<unsigned char>(state >> 24);
    }
    return bytes;
}

// Gives zlib the signature of crc32_impl::Function, so that it can be timed through the same
// pointer type as the others.
std::uint32_t ZlibCrc32(std::uint32_t crc, const void* data, std::size_t length)
{
    return static_cast<std::uint32_t>(crc32_z(crc, static_cast<const Bytef*>(data), static_cast<z_size_t>(length)));
}

struct Measurement {
    double seconds;
    std::uint32_t crc;
};

Measurement Measure(crc32_impl::Function function, const std::vector<unsigned char>& buffer)
{
    // Larger than any real time, so the first run replaces it.
    Measurement best{1e300, 0};
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const std::uint32_t crc = function(0, buffer.data(), buffer.size());
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best.seconds = std::min(best.seconds, elapsed.count());
        // Comes from the last run, while seconds is that of the fastest one.
        best.crc = crc;
    }
    return best;
}

} // namespace

int main()
{
    const std::vector<unsigned char> buffer = PseudoRandomBytes(kBufferSize);
    // Pclmul and Vpclmul are called here and return the function to time, or null where it is not
    // available; the other entries are the functions themselves.
    const struct {
        const char* name;
        crc32_impl::Function function;
    } candidates[] = {
        {"zlib crc32", &ZlibCrc32},
        {"Slicing8", &crc32_impl::Slicing8},
        {"Pclmul", crc32_impl::Pclmul()},
        {"Vpclmul", crc32_impl::Vpclmul()},
        {"UpdateCrc32", &UpdateCrc32},
    };

    std::printf("CRC-32 over %zu MiB, best of %d runs; UpdateCrc32 uses %s\n", kBufferSize >> 20, kRuns,
        crc32_impl::Selected());
    const Measurement baseline = Measure(&ZlibCrc32, buffer);
    double update_seconds = 0;
    bool all_agree = true;
    for (const auto& candidate : candidates) {
        if (candidate.function == nullptr) {
            std::printf("  %-12s not available on this CPU\n", candidate.name);
            continue;
        }
        // The baseline is not timed again, so the zlib row shows the very numbers that the others
        // are compared with.
        const Measurement m = candidate.function == &ZlibCrc32 ? baseline : Measure(candidate.function, buffer);
        const bool agrees = m.crc == baseline.crc;
        // A mismatch does not stop the run: the remaining candidates are still timed, and main
        // returns 1 at the end.
        all_agree = all_agree && agrees;
        // GB here is 10^9 bytes: 268,435,456 bytes in 0.1 s print as 2.68 GB/s.
        std::printf("  %-12s %7.2f GB/s  crc %08X%s\n", candidate.name,
            static_cast<double>(kBufferSize) / m.seconds / 1e9, m.crc, agrees ? "" : "  MISMATCH with zlib crc32");
        if (candidate.function == &UpdateCrc32)
            update_seconds = m.seconds;
    }

    // Baseline time over own time, so higher is better: 0.3 s against 0.1 s gives 3.0x.
    const double ratio = baseline.seconds / update_seconds;
    std::printf("UpdateCrc32 vs zlib crc32: %.1fx (goal >= %.1fx)\n", ratio, kGoal);
    return all_agree ? 0 : 1;
}
