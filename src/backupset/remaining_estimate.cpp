/*
 * Divides the bytes left by the average speed since the last Restart, which sets both the byte
 * count and the time that speed is measured from.
 */
#include "backupset/remaining_estimate.h"

#include <cmath>

void CRemainingTime::Restart(std::uint64_t done, Clock::time_point now)
{
    m_nStartBytes = done;
    m_start = now;
}

std::optional<std::chrono::seconds> CRemainingTime::Estimate(std::uint64_t done, std::uint64_t total,
                                                             Clock::time_point now) const
{
    const auto elapsed = std::chrono::duration<double>(now - m_start);
    // No bytes moved would make the speed zero and the division below meaningless; done past total
    // would wrap the unsigned subtraction.
    if (elapsed < kMeasuringTime || done <= m_nStartBytes || done > total)
        return std::nullopt;
    const double bytesPerSecond = double(done - m_nStartBytes) / elapsed.count();
    return std::chrono::seconds(std::llround(double(total - done) / bytesPerSecond));
}
