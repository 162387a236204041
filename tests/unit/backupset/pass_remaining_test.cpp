// The remaining time of a backup that writes each volume and reads it back:
// each pass at the speed measured while it ran.
#include "backupset/pass_remaining.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

using namespace std::chrono_literals;
using Pass = CPassRemainingTime::Pass;

TEST(PassRemainingTest, EstimatesEachPassAtItsOwnSpeed)
{
    struct Step {
        Pass pass;
        std::uint64_t bytes;
        std::int64_t ms;  // spent on them
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
        std::uint64_t toWrite;
        std::uint64_t toReadBack;
        std::int64_t seconds;  // -1: no estimate
    };
    const Row rows[] = {
        {"writing measured too briefly", {{Pass::Write, 2000, 2999}}, 1000, 3000, -1},
        // 1000 bytes/s writing; reading not yet measured: at the writing speed.
        {"reading estimated at the writing speed", {{Pass::Write, 3000, 3000}}, 1000, 4000, 5},
        {"reading measured too briefly", {{Pass::Write, 3000, 3000}, {Pass::ReadBack, 8000, 2000}}, 0, 4000, 4},
        // Reading at 4000 bytes/s: the 4000 bytes left take 1 s, not 4.
        {"reading at its own speed", {{Pass::Write, 3000, 3000}, {Pass::ReadBack, 12000, 3000}}, 0, 4000, 1},
        // A second volume: 1000 bytes left to write at 1000/s, 5000 to read at 4000/s.
        {"both passes left",
         {{Pass::Write, 3000, 3000}, {Pass::ReadBack, 12000, 3000}, {Pass::Write, 1000, 1000}},
         1000,
         5000,
         2},
        {"all done", {{Pass::Write, 3000, 3000}}, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CPassRemainingTime::Clock::time_point now = CPassRemainingTime::Clock::time_point{} + 1h;
        CPassRemainingTime remaining;
        remaining.Restart(now);
        for (const Step& step : row.steps) {
            now += std::chrono::milliseconds(step.ms);
            remaining.Advanced(step.pass, step.bytes, now);
        }
        const auto estimate = remaining.Estimate(row.toWrite, row.toReadBack);
        EXPECT_EQ(estimate ? std::int64_t(estimate->count()) : std::int64_t(-1), row.seconds);
    }
}

// The time the user takes to answer, or a wait for the next medium, belongs
// to neither pass.
TEST(PassRemainingTest, LeavesOutTheTimeBeforeARestart)
{
    CPassRemainingTime::Clock::time_point now = CPassRemainingTime::Clock::time_point{} + 1h;
    CPassRemainingTime remaining;
    remaining.Restart(now);
    remaining.Advanced(Pass::Write, 3000, now += 3s);
    remaining.Restart(now += 60s);
    remaining.Advanced(Pass::Write, 1000, now += 1s);
    // 4000 bytes in 4 s of writing, not in 64 s.
    EXPECT_EQ(remaining.Estimate(8000, 0), std::optional<std::chrono::seconds>(8s));
}
