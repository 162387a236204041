// The volume decisions of a backup run as the wizard's backup page and
// kvbackup create make them: where a volume ends, when the next volume needs
// another medium, which medium is too small ever to take the next piece, and
// when an older set's volumes are worth deleting. Each table runs the
// policy through the calls a run makes, in the order it makes them.
#include "backupset/volume_policy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

constexpr std::uint64_t kMiB = 1048576;
constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();
// A full piece of 10 MiB of data with its 304-byte record.
constexpr std::uint64_t kPiece = 10 * kMiB + 304;
constexpr std::uint64_t kDefaultVolumeSize = 524288000;
constexpr FreeSpace kUnmeasured = std::nullopt;
// Free space enough for any margin and piece of these tables.
constexpr std::uint64_t kPlenty = 4 * kDefaultVolumeSize;

// A policy whose current volume holds the pieces written.
VolumePolicy VolumeHolding(const std::vector<std::uint64_t>& written)
{
    VolumePolicy policy;
    policy.BeginVolume();
    for (const std::uint64_t piece : written)
        policy.PieceWritten(piece);
    return policy;
}

// A policy whose volume ended before piece, on a medium with free bytes left.
VolumePolicy VolumeEndedBefore(std::uint64_t piece, FreeSpace free)
{
    VolumePolicy policy = VolumeHolding({});
    policy.EndsBefore(piece, free, kRemovableFreeMargin, kRemovableMaxVolumeSize);
    return policy;
}

}  // namespace

// The wizard: the volume ends before a piece when the medium is full or the
// volume would pass its size limit; a medium whose free space cannot be
// measured leaves only the limit.
TEST(VolumePolicyTest, WizardVolumeEndsWhenTheMediumIsFullOrTheLimitReached)
{
    constexpr std::uint64_t kLimit = kOtherDriveMaxVolumeSize;
    const struct {
        const char* what;
        std::vector<std::uint64_t> written;
        std::uint64_t piece;
        FreeSpace free;
        DriveType drive;
        bool ends;
    } cases[] = {
        {"room and below the limit", {kPiece}, kPiece, kPlenty, DRIVE_FIXED, false},
        {"margin + piece - 1 MiB left", {kPiece}, kPiece, kRemovableFreeMargin + kPiece - kMiB, DRIVE_REMOVABLE, false},
        {"one byte less", {kPiece}, kPiece, kRemovableFreeMargin + kPiece - kMiB - 1, DRIVE_REMOVABLE, true},
        {"medium full on an empty volume", {}, kPiece, 0, DRIVE_FIXED, true},
        {"volume exactly at the limit", {kLimit - 2 * kPiece, kPiece}, kPiece, kPlenty, DRIVE_FIXED, false},
        {"one byte past the limit", {kLimit - 2 * kPiece + 1, kPiece}, kPiece, kPlenty, DRIVE_FIXED, true},
        {"free space not measured, below the limit", {kPiece}, kPiece, kUnmeasured, DRIVE_FIXED, false},
        {"free space not measured, past the limit", {kLimit}, 304, kUnmeasured, DRIVE_FIXED, true},
        {"piece near 2^64 on a medium near 2^64", {kPiece}, kMax64 - kPiece + 1, kMax64, DRIVE_FIXED, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const VolumeSizing sizing = SizingForDriveType(c.drive);
        VolumePolicy policy = VolumeHolding(c.written);
        EXPECT_EQ(policy.EndsBefore(c.piece, c.free, sizing.dwFreeMargin, sizing.dwMaxVolumeSize), c.ends);
    }
}

// kvbackup create, and the wizard where the limit alone decides: the size
// limit alone, any 64-bit limit, sums exact (a 64-bit sum of volume and piece
// would wrap to a small number and keep the volume going).
TEST(VolumePolicyTest, KvbackupVolumeEndsPastItsSizeLimit)
{
    const struct {
        const char* what;
        std::vector<std::uint64_t> written;
        std::uint64_t piece;
        std::uint64_t volumeSize;
        bool ends;
    } cases[] = {
        {"empty volume, piece within the limit", {}, kPiece, kDefaultVolumeSize, false},
        {"exactly the limit", {kDefaultVolumeSize - kPiece}, kPiece, kDefaultVolumeSize, false},
        {"one byte past the limit", {kDefaultVolumeSize - kPiece + 1}, kPiece, kDefaultVolumeSize, true},
        {"smallest volume size, second piece", {kPiece}, 304, kPiece, true},
        {"limit past 4 GiB, exactly", {0x100000000, kPiece}, kPiece, 0x100000000 + 2 * kPiece, false},
        {"limit 2^64 - 1, sum exactly the limit", {kPiece}, kMax64 - kPiece, kMax64, false},
        {"limit 2^64 - 1, sum exactly 2^64", {kPiece}, kMax64 - kPiece + 1, kMax64, true},
        {"limit 2^64 - 1, piece 2^64 - 1", {kPiece, kPiece}, kMax64, kMax64, true},
        {"default limit, piece near 2^64", {kPiece}, kMax64 - kPiece + 1, kDefaultVolumeSize, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VolumePolicy policy = VolumeHolding(c.written);
        EXPECT_EQ(policy.SizeLimitEndsBefore(c.piece, c.volumeSize), c.ends);
        EXPECT_EQ(policy.EndsBefore(c.piece, c.volumeSize), c.ends);
        EXPECT_EQ(policy.NeededBytes(), c.piece);
    }
}

// A new volume counts only its own pieces.
TEST(VolumePolicyTest, EachVolumeStartsEmpty)
{
    VolumePolicy policy = VolumeHolding({kDefaultVolumeSize - kPiece, kPiece});
    ASSERT_TRUE(policy.EndsBefore(kPiece, kDefaultVolumeSize));
    policy.BeginVolume();
    EXPECT_EQ(policy.VolumeBytes(), 0u);
    EXPECT_FALSE(policy.EndsBefore(kPiece, kDefaultVolumeSize));
    policy.PieceWritten(kPiece);
    EXPECT_EQ(policy.VolumeBytes(), kPiece);
}

// Between volumes: the next volume stays on the drive while the free space
// measured last has more than the margin and the piece that did not fit. A
// measurement that failed keeps the one before it.
TEST(VolumePolicyTest, NextMediumIsAskedForWithoutRoomForMarginAndPiece)
{
    const struct {
        const char* what;
        FreeSpace freeBefore;
        FreeSpace freeAtLastPiece;
        DWORD margin;
        bool asked;
    } cases[] = {
        {"one byte more than margin + piece", kPlenty, kRemovableFreeMargin + kPiece + 1, kRemovableFreeMargin, false},
        {"exactly margin + piece", kPlenty, kRemovableFreeMargin + kPiece, kRemovableFreeMargin, true},
        {"room for the removable margin, not for the fixed one", kPlenty, kRemovableFreeMargin + kPiece + 1,
         kOtherDriveFreeMargin, true},
        {"last measurement failed, the one before had room", kPlenty, kUnmeasured, kRemovableFreeMargin, false},
        {"last measurement failed, the one before had none", kRemovableFreeMargin, kUnmeasured, kRemovableFreeMargin,
         true},
        {"never measured", kUnmeasured, kUnmeasured, kRemovableFreeMargin, true},
        {"free space near 2^64", kPlenty, kMax64, kOtherDriveFreeMargin, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VolumePolicy policy = VolumeHolding({});
        policy.EndsBefore(kMiB, c.freeBefore, kRemovableFreeMargin, kRemovableMaxVolumeSize);
        policy.PieceWritten(kMiB);
        policy.EndsBefore(kPiece, c.freeAtLastPiece, kRemovableFreeMargin, kRemovableMaxVolumeSize);
        EXPECT_EQ(policy.NeedsAnotherMedium(c.margin), c.asked);
    }
}

// A medium offered in the change of media replaces the one judged before; a
// medium the user gave up on, or one whose free space cannot be measured,
// has no room and the next is asked for.
TEST(VolumePolicyTest, OfferedMediumIsJudgedByItsFreeSpace)
{
    enum class Step { Offer, Refuse };
    const struct {
        const char* what;
        FreeSpace freeBefore;
        Step step;
        FreeSpace offered;
        bool asked;
    } cases[] = {
        {"full medium, then one with room", 0, Step::Offer, kRemovableFreeMargin + kPiece + 1, false},
        {"full medium, then one with exactly margin + piece", 0, Step::Offer, kRemovableFreeMargin + kPiece, true},
        {"medium with room, then one with exactly margin + piece", kPlenty, Step::Offer, kRemovableFreeMargin + kPiece,
         true},
        {"medium with room, then one not measured", kPlenty, Step::Offer, kUnmeasured, true},
        {"full medium, then one near 2^64", 0, Step::Offer, kMax64, false},
        {"medium with room, then one given up on", kPlenty, Step::Refuse, kUnmeasured, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VolumePolicy policy = VolumeEndedBefore(kPiece, c.freeBefore);
        if (c.step == Step::Offer)
            policy.JudgeMedium(c.offered);
        else
            policy.RefuseMedium();
        EXPECT_EQ(policy.NeedsAnotherMedium(kRemovableFreeMargin), c.asked);
    }
}

// A drive whose media are too small for the margin and the piece that did not
// fit is refused at once; a drive of unknown size may be tried.
TEST(VolumePolicyTest, MediumTooSmallForTheNextPieceIsRefused)
{
    const struct {
        const char* what;
        std::uint64_t piece;
        MediumSize capacity;
        DWORD margin;
        bool holds;
    } cases[] = {
        {"one byte more than margin + piece", kPiece, kRemovableFreeMargin + kPiece + 1, kRemovableFreeMargin, true},
        {"exactly margin + piece", kPiece, kRemovableFreeMargin + kPiece, kRemovableFreeMargin, false},
        {"small medium, small piece", 3 * kMiB, 9 * kMiB, kRemovableFreeMargin, true},
        {"small medium, full piece", kPiece, 9 * kMiB, kRemovableFreeMargin, false},
        {"room for the removable margin, not for the fixed one", kPiece, kRemovableFreeMargin + kPiece + 1,
         kOtherDriveFreeMargin, false},
        {"size not measured", kPiece, std::nullopt, kOtherDriveFreeMargin, true},
        {"piece near 2^64", kMax64, kMax64, kRemovableFreeMargin, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const VolumePolicy policy = VolumeEndedBefore(c.piece, 0);
        EXPECT_EQ(policy.CanEverHoldNextPiece(c.capacity, c.margin), c.holds);
    }
}

// A new medium holding an older set: the user is asked to delete its volumes
// only when the room they hold, with the free space, is more than the margin
// and the piece that did not fit.
TEST(VolumePolicyTest, OlderSetIsWorthClearingWhenItsRoomIsEnough)
{
    const struct {
        const char* what;
        FreeSpace free;
        std::vector<std::uint64_t> older;
        bool room;
    } cases[] = {
        {"older volumes clear one byte more than needed", kMiB, {kRemovableFreeMargin + kPiece - kMiB + 1}, true},
        {"older volumes clear exactly margin + piece", kMiB, {kRemovableFreeMargin + kPiece - kMiB}, false},
        {"several older volumes together clear enough", 0, {kRemovableFreeMargin, kPiece / 2, kPiece / 2 + 1}, true},
        {"several older volumes together clear too little", 0, {kRemovableFreeMargin, kPiece / 2, kPiece / 2}, false},
        {"medium with room already", kRemovableFreeMargin + kPiece + 1, {kMiB}, true},
        {"free space not measured counts as none", kUnmeasured, {kRemovableFreeMargin + kPiece}, false},
        {"free space not measured, older volumes enough", kUnmeasured, {kRemovableFreeMargin + kPiece + 1}, true},
        {"older volumes whose sizes sum past 2^64", 0, {kMax64, 2 * kMiB}, true},
        {"free space and older volumes near 2^64", kMax64, {kMax64}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const VolumePolicy policy = VolumeEndedBefore(kPiece, 0);
        EXPECT_EQ(policy.RoomOnceOlderSetCleared(c.free, c.older, kRemovableFreeMargin), c.room);
    }
}
