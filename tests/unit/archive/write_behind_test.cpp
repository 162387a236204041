// The write-behind of a volume file: which ranges it starts and waits for
// as the file grows, recorded instead of made, so that how much of the file
// may still wait in the page cache can be told after every step.
#include "archive/write_behind.h"

#include <gtest/gtest.h>

#include <cstdint>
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
            end = range.offset + range.length;
        }
        return end;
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
        WriteBehind behind(file.Call());
        for (const std::uint64_t end : c.ends) {
            ASSERT_TRUE(behind.Written(end, report)) << c.name;
            const std::uint64_t started = end / kBlock * kBlock;
            EXPECT_EQ(file.End(Step::Start), started) << c.name << " at " << end;
            const std::uint64_t waited = file.End(Step::Wait);
            EXPECT_EQ(waited, started >= kBlock ? started - kBlock : 0) << c.name << " at " << end;
            EXPECT_LT(end - waited, 2 * kBlock) << c.name << ": at most two blocks wait, at " << end;
            EXPECT_EQ(reported.empty() ? 0 : reported.back(), waited) << c.name;
        }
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

TEST(WriteBehind, AFileSystemThatRefusesIsNotAskedAgainAndNothingIsReported)
{
    struct Case {
        const char* name;
        std::size_t refuseFrom;
        std::size_t calls;     // made in all
        std::uint64_t waited;  // reported last
    };
    // Written at 3 blocks, a MiB a call: calls 1-16 start blocks 0 and 1,
    // 17-24 wait for block 0, 25-32 start block 2, 33-40 wait for block 1.
    const Case cases[] = {
        {"the first start", 1, 1, 0},
        {"a start within the second block", 12, 12, 0},
        {"the first wait", 17, 17, 0},
        {"a wait within the second block", 35, 35, kBlock + 2 * MiB},
    };
    for (const Case& c : cases) {
        RecordedFile file;
        file.refuseFrom = c.refuseFrom;
        std::vector<std::uint64_t> reported;
        const WriteBehind::Report report = [&](std::uint64_t onMedium) {
            reported.push_back(onMedium);
            return true;
        };
        WriteBehind behind(file.Call());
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
    WriteBehind behind(file.Call());
    EXPECT_FALSE(behind.Written(3 * kBlock, stopAtThird));
    EXPECT_EQ(reports, 3);
    EXPECT_EQ(file.End(Step::Wait), 3 * MiB);
    EXPECT_FALSE(behind.Finish(3 * kBlock, stopAtThird));
    EXPECT_EQ(reports, 4);
}
