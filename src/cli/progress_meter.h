// The progress of a create, verify or extract run on its progress line:
// "42% 120.5 MiB of 286.9 MiB, 31.2 MiB/s, about 5 s left, BKUP_002.KVA:
// Music\a.wma". Without a known total the bytes done are shown alone, with
// neither percent nor remaining time. The line changes at most every
// kInterval; updates in between cost a clock reading.
#pragma once

#include "backupset/remaining_estimate.h"
#include "cli/progress_line.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace cli {

class ProgressMeter {
public:
    static constexpr std::chrono::milliseconds kInterval{100};

    explicit ProgressMeter(ProgressMode mode);

    // The bytes the run will have done at its end, when known; the speed is
    // measured from now.
    void Start(std::optional<std::uint64_t> total);
    // done bytes so far, within volume (a path; its name is shown) and file.
    void Update(std::uint64_t done, const std::string& volume, const std::string& file);
    // Takes the line away before a message.
    void Clear() { m_line.Clear(); }

private:
    std::string Text(std::uint64_t done, const std::string& volume, const std::string& file,
                     CRemainingTime::Clock::time_point now) const;

    ProgressLine m_line;
    std::optional<std::uint64_t> m_total;
    CRemainingTime m_remaining;
    CRemainingTime::Clock::time_point m_start{};
    std::optional<CRemainingTime::Clock::time_point> m_lastShown;
};

// "512 B", "1.5 KiB", "120.5 MiB", "2.0 GiB".
std::string ByteCount(std::uint64_t bytes);
// "5 s", "3 min", "1 h 20 min": seconds under a minute, else whole minutes
// rounded up, as the wizard's label gives them.
std::string Duration(std::chrono::seconds remaining);

}  // namespace cli
