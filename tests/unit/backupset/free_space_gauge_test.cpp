// The free space a run judges its pieces by: measured before the first
// piece, then the last measurement less what was written, measured again
// once a MiB is written, when that estimate leaves too little room, after
// Forget and after a measurement that failed. Each drive here spends whole
// blocks on what is written, as the gauge counts it, so every answer can be
// held against what a measurement would have said.
#include "backupset/free_space_gauge.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace {

constexpr std::uint64_t kMiB = 1048576;
constexpr std::uint64_t kBlock = FreeSpaceGauge::kBlockBytes;
constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kPlenty = 1000 * kMiB;
constexpr DWORD kMargin = kRestoreFreeMargin;

// A drive that counts its measurements; a measurement fails while its free
// space is none.
class ScriptedDrive {
public:
    explicit ScriptedDrive(FreeSpace freeBytes) : m_free(freeBytes) {}

    FreeSpaceGauge Gauge()
    {
        return FreeSpaceGauge([this] {
            ++m_nMeasurements;
            return m_free;
        });
    }
    // What a measurement would say now.
    FreeSpace Free() const { return m_free; }
    int Measurements() const { return m_nMeasurements; }
    void Fail() { m_free.reset(); }
    void Set(std::uint64_t freeBytes) { m_free = freeBytes; }

    // Whole blocks; a drive that had fewer has none left.
    void Spend(std::uint64_t bytes)
    {
        const std::uint64_t blocks = bytes / kBlock + (bytes % kBlock != 0);
        if (m_free)
            *m_free = blocks > *m_free / kBlock ? 0 : *m_free - blocks * kBlock;
    }

private:
    FreeSpace m_free;
    int m_nMeasurements = 0;
};

// Runs pieces of pieceBytes through the gauge while they fit (fits judges
// the answer), writing each on the drive, and checks every answer against
// the drive. The pieces written.
int RunPieces(ScriptedDrive& drive, FreeSpaceGauge& gauge, std::uint64_t pieceBytes, int count,
              const std::function<bool(FreeSpace)>& fits)
{
    for (int i = 0; i < count; ++i) {
        const FreeSpace answer = gauge.Before(pieceBytes, kMargin);
        EXPECT_EQ(answer, drive.Free()) << "piece " << i;
        if (!fits(answer))
            return i;
        drive.Spend(pieceBytes);
        gauge.Written(pieceBytes);
    }
    return count;
}

bool FitsToRestore(FreeSpace answer, std::uint64_t pieceBytes)
{
    return RoomToRestore(answer, kMargin, pieceBytes) == RestoreRoom::Enough;
}

}  // namespace

// A run of small pieces is measured once for each MiB it writes, a piece
// counting its whole blocks; pieces of a MiB or more are each measured.
TEST(FreeSpaceGaugeTest, RunOfSmallPiecesIsMeasuredOncePerMebibyteWritten)
{
    const struct {
        const char* what;
        std::uint64_t piece;
        int count;
        int measurements;
    } cases[] = {
        {"400-byte pieces, 256 to a MiB", 400, 100000, 391},
        {"pieces of one block", kBlock, 1000, 4},
        {"a byte over a block, 128 to a MiB", kBlock + 1, 1000, 8},
        {"empty pieces", 0, 1000, 1},
        {"pieces of a MiB less a block", kMiB - kBlock, 20, 10},
        {"pieces of a MiB", kMiB, 20, 20},
        {"full pieces", 10 * kMiB + 304, 20, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDrive drive(kPlenty);
        FreeSpaceGauge gauge = drive.Gauge();
        const auto fits = [&c](FreeSpace answer) { return FitsToRestore(answer, c.piece); };
        EXPECT_EQ(RunPieces(drive, gauge, c.piece, c.count, fits), c.count);
        EXPECT_EQ(drive.Measurements(), c.measurements);
    }
}

// After the first measurement, whether the next piece is judged by the
// estimate or by a new measurement: the estimate must leave room for the
// margin and the piece and be younger than a MiB written.
TEST(FreeSpaceGaugeTest, MeasuresAfreshWhenTheEstimateIsTooOldOrTooSmall)
{
    const struct {
        const char* what;
        std::uint64_t free;
        std::vector<std::uint64_t> written;
        bool forget;
        std::uint64_t piece;
        bool measuredAgain;
    } cases[] = {
        {"nothing written", kPlenty, {}, false, kBlock, false},
        {"a MiB less a block written", kPlenty, {kMiB - kBlock}, false, kBlock, false},
        {"a byte less than a MiB written, whole blocks", kPlenty, {kMiB - 1}, false, kBlock, true},
        {"a MiB written", kPlenty, {kMiB}, false, kBlock, true},
        {"a MiB written in blocks", kPlenty, std::vector<std::uint64_t>(256, kBlock), false, kBlock, true},
        {"2^64 - 1 written", kPlenty, {kMax64}, false, kBlock, true},
        {"2^63 written twice", kPlenty, {kMax64 / 2 + 1, kMax64 / 2 + 1}, false, kBlock, true},
        {"estimate exactly margin + piece", kMargin + 2 * kBlock, {kBlock}, false, kBlock, false},
        {"estimate a byte short of margin + piece", kMargin + 2 * kBlock, {kBlock}, false, kBlock + 1, true},
        {"more written than was free", 2 * kBlock, {3 * kBlock}, false, 0, true},
        {"free space near 2^64, piece near 2^64", kMax64, {kBlock}, false, kMax64 - kBlock, true},
        {"forgotten", kPlenty, {}, true, kBlock, true},
        {"forgotten after writing", kPlenty, {kBlock}, true, kBlock, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDrive drive(c.free);
        FreeSpaceGauge gauge = drive.Gauge();
        ASSERT_EQ(gauge.Before(0, kMargin), c.free);
        for (const std::uint64_t bytes : c.written) {
            drive.Spend(bytes);
            gauge.Written(bytes);
        }
        if (c.forget)
            gauge.Forget();
        EXPECT_EQ(gauge.Before(c.piece, kMargin), drive.Free());
        EXPECT_EQ(drive.Measurements(), c.measuredAgain ? 2 : 1);
    }
}

// A drive filling up piece by piece stops the run at the piece a
// measurement before every piece would stop it at, found by a measurement,
// and keeps being measured while it has too little room; room made by
// others is then found at the next piece.
TEST(FreeSpaceGaugeTest, FullDriveIsFoundByAMeasurement)
{
    const struct {
        const char* what;
        std::uint64_t piece;
        std::function<bool(FreeSpace, std::uint64_t)> fits;
    } rules[] = {
        {"restore, 400-byte pieces", 400, FitsToRestore},
        {"restore, 5000-byte pieces", 5000, FitsToRestore},
        {"backup, 400-byte pieces", 400,
         [](FreeSpace answer, std::uint64_t piece) { return !IsMediumFull(answer, kMargin, piece); }},
    };
    constexpr std::uint64_t kStart = kMargin + 300 * kBlock;
    for (const auto& rule : rules) {
        SCOPED_TRACE(rule.what);
        const auto fits = [&rule](FreeSpace answer) { return rule.fits(answer, rule.piece); };
        ScriptedDrive everyPiece(kStart);
        int expected = 0;
        while (fits(everyPiece.Free())) {
            everyPiece.Spend(rule.piece);
            ++expected;
        }

        ScriptedDrive drive(kStart);
        FreeSpaceGauge gauge = drive.Gauge();
        EXPECT_EQ(RunPieces(drive, gauge, rule.piece, expected + 1, fits), expected);
        const int measurements = drive.Measurements();
        EXPECT_FALSE(fits(gauge.Before(rule.piece, kMargin)));
        EXPECT_EQ(drive.Measurements(), measurements + 1);

        drive.Set(kPlenty);
        EXPECT_EQ(gauge.Before(rule.piece, kMargin), kPlenty);
    }
}

// A measurement that failed is not kept: the next piece measures again, and
// does not fall back on the measurement before it.
TEST(FreeSpaceGaugeTest, FailedMeasurementIsNotKept)
{
    ScriptedDrive drive(kPlenty);
    FreeSpaceGauge gauge = drive.Gauge();
    ASSERT_EQ(gauge.Before(kBlock, kMargin), kPlenty);
    gauge.Written(kMiB);
    drive.Fail();
    EXPECT_EQ(gauge.Before(kBlock, kMargin), std::nullopt);
    EXPECT_EQ(gauge.Before(kBlock, kMargin), std::nullopt);
    EXPECT_EQ(drive.Measurements(), 3);

    drive.Set(kPlenty - kMiB);
    EXPECT_EQ(gauge.Before(kBlock, kMargin), kPlenty - kMiB);
    gauge.Written(kBlock);
    EXPECT_EQ(gauge.Before(kBlock, kMargin), kPlenty - kMiB - kBlock);
    EXPECT_EQ(drive.Measurements(), 4);
}
