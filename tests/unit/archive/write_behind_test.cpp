// The write-behind of a volume file: which ranges it starts and waits for
// as the file grows, recorded instead of made, so that how much of the file
// may still wait in the page cache can be told after every step; and, on a
// medium simulated at a given speed on a clock of the test's own, how long
// what is being written would take.
#include "archive/write_behind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

using Step = platform::File::WriteBackStep;

constexpr std::uint64_t MiB = 1048576;
constexpr std::uint64_t kBlock = WriteBehind::kBlock;

struct Range {
    std::uint64_t offset;
    std::uint64_t length;
    Step step;
};

// A file's write-back calls, kept in order; the file system refuses from
// the call numbered refuseFrom on (0: never).
struct RecordedFile {
    std::vector<Range> calls;
    std::size_t refuseFrom = 0;

    WriteBehind::Call Call()
    {
        return [this](std::uint64_t offset, std::uint64_t length, Step step) {
            calls.push_back({offset, length, step});
            return refuseFrom == 0 || calls.size() < refuseFrom;
        };
    }
    // The end of the bytes started or waited for: each range must follow
    // the one before it, and a wait must lie in what was started.
    std::uint64_t End(Step step) const
    {
        std::uint64_t end = 0;
        std::uint64_t started = 0;
        for (const Range& range : calls) {
            if (range.step == Step::Start)
                started = range.offset + range.length;
            if (range.step != step)
                continue;
            EXPECT_EQ(range.offset, end) << "ranges follow each other";
            EXPECT_GT(range.length, 0u);
            EXPECT_LE(range.offset + range.length, started) << "only what was started is waited for";
            EXPECT_LE(range.length, WriteBehind::kStep);
            EXPECT_LE(range.length, WriteBehind::kBlock);
            end = range.offset + range.length;
        }
        return end;
    }
};

// A clock on which the write-back takes no time: every block measures the
// medium as fast as can be.
WriteBehind::Clock::time_point Instant()
{
    return WriteBehind::Clock::time_point{};
}

// A medium that writes what was started in order, at bytesPerSecond, on
// the test's clock; a wait lasts until its range is written.
struct SimulatedMedium {
    double bytesPerSecond;
    double now = 0;        // seconds
    double busyUntil = 0;  // when what was started is written
    std::uint64_t started = 0;
    std::map<std::uint64_t, double> writtenAt;  // end of a start -> when written
    double longestDrain = 0;                    // the longest time what was started needed to be written

    WriteBehind::Call Call()
    {
        return [this](std::uint64_t offset, std::uint64_t length, Step step) {
            if (step == Step::Start) {
                busyUntil = std::max(busyUntil, now) + double(length) / bytesPerSecond;
                started = offset + length;
                writtenAt[started] = busyUntil;
            } else {
                // The start that holds the range's end is written at its
                // speed up to its own end.
                const auto holding = writtenAt.lower_bound(offset + length);
                now = std::max(now, holding->second - double(holding->first - offset - length) / bytesPerSecond);
            }
            longestDrain = std::max(longestDrain, busyUntil - now);
            return true;
        };
    }
    WriteBehind::Now Clock()
    {
        return [this] {
            return WriteBehind::Clock::time_point{} +
                   std::chrono::duration_cast<WriteBehind::Clock::duration>(std::chrono::duration<double>(now));
        };
    }
};

}  // namespace

TEST(WriteBehind, AtMostTwoBlocksWaitWhileTheFileGrowsAndNoneOnceItIsFinished)
{
    struct Case {
        const char* name;
        std::vector<std::uint64_t> ends;  // the file's length after each write
        std::uint64_t finished;           // and once it is complete
    };
    std::vector<std::uint64_t> mebibytes;
    for (std::uint64_t end = MiB; end <= 40 * MiB; end += MiB)
        mebibytes.push_back(end + 536);
    const Case cases[] = {
        {"less than a block", {3 * MiB, 7 * MiB}, 7 * MiB + 10},
        {"a mebibyte at a time", mebibytes, 40 * MiB + 536},
        {"five blocks in one write", {5 * kBlock}, 5 * kBlock},
        {"a block and a half, then two more at once", {kBlock + kBlock / 2, 3 * kBlock + kBlock / 2}, 4 * kBlock - 1},
    };
    for (const Case& c : cases) {
        RecordedFile file;
        std::vector<std::uint64_t> reported;
        const WriteBehind::Report report = [&](std::uint64_t onMedium) {
            reported.push_back(onMedium);
            return true;
        };
        WriteBehind behind(file.Call(), Instant);
        for (const std::uint64_t end : c.ends) {
            ASSERT_TRUE(behind.Written(end, report)) << c.name;
            const std::uint64_t started = file.End(Step::Start);
            const std::uint64_t waited = file.End(Step::Wait);
            EXPECT_LE(started, end) << c.name;
            EXPECT_LT(end - started, behind.Block()) << c.name << ": every whole block is started, at " << end;
            EXPECT_LT(end - waited, 2 * kBlock) << c.name << ": at most two blocks wait, at " << end;
            EXPECT_EQ(reported.empty() ? 0 : reported.back(), waited) << c.name;
        }
        // Measured as fast as can be, blocks grow to the largest.
        EXPECT_EQ(behind.Block(), kBlock) << c.name;
        ASSERT_TRUE(behind.Finish(c.finished, report)) << c.name;
        EXPECT_EQ(file.End(Step::Start), c.finished) << c.name;
        EXPECT_EQ(file.End(Step::Wait), c.finished) << c.name;
        // Every step is reported, each with all that is on the medium.
        std::vector<std::uint64_t> steps;
        for (const Range& range : file.calls)
            if (range.step == Step::Wait)
                steps.push_back(range.offset + range.length);
        EXPECT_EQ(reported, steps) << c.name;
    }
}

// A slow stick or a fast disk, the volume written from a source that reads
// 50 MiB/s: what has been started but is not yet on the medium, which a
// Cancel's deletion of the volume waits for, never takes the medium more
// than about twice the block time; and each step of a wait, after which a
// Cancel is seen, at most one block time.
TEST(WriteBehind, WhatWaitsTakesTheMediumAboutASecondAtItsOwnSpeed)
{
    constexpr double kSourceBytesPerSecond = 50.0 * MiB;
    constexpr double kBound = 1.2;  // seconds: twice the block time and the measurement's lag
    for (const double mebibytesPerSecond : {0.6, 1.0, 4.0, 30.0, 400.0}) {
        SCOPED_TRACE(mebibytesPerSecond);
        SimulatedMedium medium{mebibytesPerSecond * MiB};
        double longestStep = 0;
        double stepStart = 0;
        const WriteBehind::Report report = [&](std::uint64_t) {
            longestStep = std::max(longestStep, medium.now - stepStart);
            stepStart = medium.now;
            return true;
        };
        WriteBehind behind(medium.Call(), medium.Clock());
        constexpr std::uint64_t kWrite = 64 * 1024;
        for (std::uint64_t end = kWrite; end <= 60 * MiB; end += kWrite) {
            medium.now += double(kWrite) / kSourceBytesPerSecond;
            stepStart = medium.now;
            ASSERT_TRUE(behind.Written(end, report));
        }
        EXPECT_LE(medium.longestDrain, std::max(kBound, 2.0 * double(kBlock) / (mebibytesPerSecond * MiB)));
        EXPECT_LE(longestStep, kBound / 2);
        ASSERT_TRUE(behind.Finish(60 * MiB + 10, report));
    }
}

TEST(WriteBehind, AFileSystemThatRefusesIsNotAskedAgainAndNothingIsReported)
{
    // Written at 3 blocks with the medium as fast as can be: calls 1 and 2
    // start the first two small blocks, 3 waits for the first, 4-11 start a
    // full block, 12 waits for the second small one, 13-20 start another
    // full block and 21-28 wait for the first.
    struct Case {
        const char* name;
        std::size_t refuseFrom;
        std::size_t calls;     // made in all
        std::uint64_t waited;  // reported last
    };
    const std::uint64_t small = WriteBehind::kMinBlock;
    const Case cases[] = {
        {"the first start", 1, 1, 0},
        {"a start within the first full block", 6, 6, small},
        {"the first wait", 3, 3, 0},
        {"a wait within the first full block", 23, 23, 2 * small + 2 * MiB},
    };
    for (const Case& c : cases) {
        RecordedFile file;
        file.refuseFrom = c.refuseFrom;
        std::vector<std::uint64_t> reported;
        const WriteBehind::Report report = [&](std::uint64_t onMedium) {
            reported.push_back(onMedium);
            return true;
        };
        WriteBehind behind(file.Call(), Instant);
        EXPECT_TRUE(behind.Written(3 * kBlock, report)) << c.name;
        EXPECT_TRUE(behind.Written(5 * kBlock, report)) << c.name;
        EXPECT_TRUE(behind.Finish(5 * kBlock + 7, report)) << c.name;
        EXPECT_EQ(file.calls.size(), c.calls) << c.name;
        EXPECT_EQ(reported.empty() ? 0 : reported.back(), c.waited) << c.name;
    }
}

TEST(WriteBehind, AReportThatSaysStopEndsTheWaitAtOnce)
{
    RecordedFile file;
    int reports = 0;
    const WriteBehind::Report stopAtThird = [&](std::uint64_t) { return ++reports < 3; };
    WriteBehind behind(file.Call(), Instant);
    EXPECT_FALSE(behind.Written(3 * kBlock, stopAtThird));
    EXPECT_EQ(reports, 3);
    // The two small blocks, then the first step of the full one.
    EXPECT_EQ(file.End(Step::Wait), 2 * WriteBehind::kMinBlock + MiB);
    EXPECT_FALSE(behind.Finish(3 * kBlock, stopAtThird));
    EXPECT_EQ(reports, 4);
}
