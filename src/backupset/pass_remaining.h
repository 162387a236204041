// The remaining time of a backup, which writes each volume to its medium and
// then reads it back: the bytes left to write at the speed measured while
// writing, those left to read back at the speed measured while reading back,
// since a medium seldom reads as slowly as it writes. Until the reading has
// been measured, it is estimated at the writing speed.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

class CPassRemainingTime {
public:
    using Clock = std::chrono::steady_clock;
    enum class Pass { Write = 0, ReadBack = 1 };
    // How long a pass's speed is measured before it is used.
    static constexpr std::chrono::seconds kMeasuringTime{3};

    // The run goes on after a wait (for the user, for the next medium): the
    // time since the last report counts towards no speed.
    void Restart(Clock::time_point now);
    // bytes more of pass are done; the time since the last report (or
    // Restart) was spent on them.
    void Advanced(Pass pass, std::uint64_t bytes, Clock::time_point now);
    // Nothing until the writing speed has been measured long enough.
    std::optional<std::chrono::seconds> Estimate(std::uint64_t toWrite, std::uint64_t toReadBack) const;

private:
    struct Measured {
        std::uint64_t bytes = 0;
        Clock::duration time{};
        bool Known() const { return time >= kMeasuringTime && bytes > 0; }
        double BytesPerSecond() const { return double(bytes) / std::chrono::duration<double>(time).count(); }
    };

    std::array<Measured, 2> m_passes{};
    Clock::time_point m_last{};
};
