#include "pages/remaining_time.h"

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
    if (elapsed < kMeasuringTime || done <= m_nStartBytes || done > total)
        return std::nullopt;
    const double bytesPerSecond = double(done - m_nStartBytes) / elapsed.count();
    return std::chrono::seconds(std::llround(double(total - done) / bytesPerSecond));
}

// Whole minutes, rounded up: an estimate that says "about 1 minute" for 61
// seconds left would be too hopeful.
std::string CRemainingTime::Text(std::chrono::seconds remaining)
{
    if (remaining.count() < 60)
        return "残り時間 ： 1 分未満";
    const long long minutes = (remaining.count() + 59) / 60;
    if (minutes < 60)
        return "残り時間 ： 約 " + std::to_string(minutes) + " 分";
    const std::string hours = "残り時間 ： 約 " + std::to_string(minutes / 60) + " 時間";
    return minutes % 60 == 0 ? hours : hours + " " + std::to_string(minutes % 60) + " 分";
}
