/*
 * Keeps a byte count and a time total for each pass; a report charges the time since the previous
 * one to the pass it names, so Restart must come before the first report and after a wait.
 */
#include "backupset/pass_remaining.h"

#include <cmath>

void CPassRemainingTime::Restart(Clock::time_point now)
{
    m_last = now;
}

void CPassRemainingTime::Advanced(Pass pass, std::uint64_t bytes, Clock::time_point now)
{
    Measured& measured = m_passes[std::size_t(pass)];
    measured.bytes += bytes;
    measured.time += now - m_last;
    m_last = now;
}

std::optional<std::chrono::seconds> CPassRemainingTime::Estimate(std::uint64_t toWrite, std::uint64_t toReadBack) const
{
    const Measured& writing = m_passes[std::size_t(Pass::Write)];
    const Measured& reading = m_passes[std::size_t(Pass::ReadBack)];
    if (!writing.Known())
        return std::nullopt;
    // With 100 MB to write at 10 MB/s and 100 MB to read back at 20 MB/s, the result is 10 + 5 =
    // 15 seconds.
    const double readSpeed = reading.Known() ? reading.BytesPerSecond() : writing.BytesPerSecond();
    const double seconds = double(toWrite) / writing.BytesPerSecond() + double(toReadBack) / readSpeed;
    return std::chrono::seconds(std::llround(seconds));
}
