// The remaining time of a long run, estimated from the speed measured since
// the run (or its last wait for the user) began: the wizard's run pages and
// kvbackup's progress line give the same estimate.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

class CRemainingTime {
public:
    using Clock = std::chrono::steady_clock;
    // How long a speed is measured before an estimate is given.
    static constexpr std::chrono::seconds kMeasuringTime{3};

    // The run starts (or goes on after waiting for the user) with done bytes
    // of total finished; time spent before does not count towards the speed.
    void Restart(std::uint64_t done, Clock::time_point now);
    // The estimate once the speed has been measured long enough and bytes
    // have moved; nothing before, or when done has passed total.
    std::optional<std::chrono::seconds> Estimate(std::uint64_t done, std::uint64_t total, Clock::time_point now) const;

private:
    std::uint64_t m_nStartBytes = 0;
    Clock::time_point m_start{};
};
