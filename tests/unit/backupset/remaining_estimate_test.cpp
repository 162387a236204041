// The remaining time of the backup and restore runs (the wizard's pages and
// kvbackup's progress line), estimated from the speed measured since the run
// (or its last wait for the user) began.
#include "backupset/remaining_estimate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

using namespace std::chrono_literals;

TEST(RemainingEstimateTest, EstimatesFromTheSpeedSinceTheRestart)
{
    struct Row {
        const char* name;
        std::uint64_t restartBytes;
        std::int64_t elapsedMs;
        std::uint64_t done;
        std::uint64_t total;
        std::int64_t seconds;  // -1: no estimate
    };
    const Row rows[] = {
        {"still measuring", 0, 2999, 300, 1000, -1},
        {"measured for 3 s", 0, 3000, 300, 1000, 7},
        {"nothing moved", 500, 10000, 500, 1000, -1},
        // 400 bytes in 4 s since the restart at 400: 100 bytes a second, not 200.
        {"speed from the restart", 400, 4000, 800, 2000, 12},
        {"rounded to the nearest second", 0, 4000, 3000, 4000, 1},
        {"large set", 0, 60000, 600000000, 6000000000, 540},
        {"all done", 0, 5000, 1000, 1000, 0},
        {"done past the total", 0, 5000, 1001, 1000, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CRemainingTime::Clock::time_point start = CRemainingTime::Clock::time_point{} + 1h;
        CRemainingTime remaining;
        remaining.Restart(row.restartBytes, start);
        const auto estimate = remaining.Estimate(row.done, row.total, start + std::chrono::milliseconds(row.elapsedMs));
        EXPECT_EQ(estimate ? std::int64_t(estimate->count()) : std::int64_t(-1), row.seconds);
    }
}
