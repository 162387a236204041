// Boundary tables of the volume rules: equality, sums that cross 4 GiB (two
// 32-bit sizes, or a 32-bit margin and a piece) and counts near 2^64, where a
// sum that wrapped round would turn "no room" into "room" or the reverse, and
// free space that cannot be measured.
#include "backupset/volume_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

constexpr std::uint64_t kMiB = 1048576;
// 2^32, one more than a DWORD can hold, so a size that passes through 32 bits on the way loses it
// entirely: k4GiB itself would become 0.
constexpr std::uint64_t k4GiB = 0x100000000;
constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();
// Largest DWORD, equal to k4GiB - 1. Used as a margin, limit or required size, it makes a 32-bit
// addition wrap as soon as one byte is added.
constexpr DWORD kMax32 = std::numeric_limits<DWORD>::max();
// A piece of 10 MiB of data with its 304-byte record.
constexpr std::uint64_t kPiece = 10 * kMiB + 304;
// An empty optional, which is not the same as 0 bytes free. The rules answer it differently:
// IsMediumFull says not full, HasRoomForBackup says no room, and RoomToRestore has a result of its
// own for it.
constexpr FreeSpace kUnmeasured = std::nullopt;

}  // namespace

// Only DRIVE_REMOVABLE gets a small margin and a large limit; the six other types share one pair.
// The expected values are literals, not the header's constants, so a changed size shows up here,
// whereas the tables below are mostly built from the constants and move with them.
TEST(VolumeRulesTest, SizingFollowsTheDriveType)
{
    // In round numbers, removable drives keep 5 MiB free and allow volumes of one byte under 2
    // GiB; the others keep 50 MiB free and allow 500 MiB.
    const struct {
        DriveType type;
        DWORD margin;
        DWORD maxVolume;
    } cases[] = {
        {DRIVE_REMOVABLE, 0x500000, 0x7FFFFFFF},    {DRIVE_FIXED, 0x3200000, 0x1F400000},
        {DRIVE_REMOTE, 0x3200000, 0x1F400000},      {DRIVE_CDROM, 0x3200000, 0x1F400000},
        {DRIVE_RAMDISK, 0x3200000, 0x1F400000},     {DRIVE_UNKNOWN, 0x3200000, 0x1F400000},
        {DRIVE_NO_ROOT_DIR, 0x3200000, 0x1F400000},
    };
    for (const auto& c : cases) {
        // These rows carry no description, so the drive type's number identifies the failing row,
        // for example 2 for DRIVE_REMOVABLE.
        SCOPED_TRACE(c.type);
        const VolumeSizing sizing = SizingForDriveType(c.type);
        EXPECT_EQ(sizing.dwFreeMargin, c.margin);
        EXPECT_EQ(sizing.dwMaxVolumeSize, c.maxVolume);
    }
    // The restore margin is a constant apart from the drive sizing, so the loop does not cover it.
    // It is the same 50 MiB that drives other than removable ones keep.
    EXPECT_EQ(kRestoreFreeMargin, 0x3200000u);
}

// Full when free + 1 MiB < margin + piece.
TEST(VolumeRulesTest, MediumIsFullBelowMarginAndPieceLessTheSlack)
{
    // With the 5 MiB margin and a piece of 10 MiB + 304, the medium counts as full below 14 MiB +
    // 304 bytes free, since 1 MiB of slack is granted. Both sides of the comparison can pass 2^64:
    // kMax64 - kMiB + 1 free plus the slack is exactly 2^64, which would wrap to 0 and make an
    // almost endless medium look full.
    const struct {
        const char* what;
        // Without a measurement the answer is "not full" even for the largest margin and piece, so
        // a volume on such a medium can end only through its size limit.
        FreeSpace free;
        DWORD margin;
        std::uint64_t piece;
        bool full;
    } cases[] = {
        {"exactly margin + piece - 1 MiB left", kRemovableFreeMargin + kPiece - kMiB, kRemovableFreeMargin, kPiece,
         false},
        {"one byte less", kRemovableFreeMargin + kPiece - kMiB - 1, kRemovableFreeMargin, kPiece, true},
        {"fixed disk margin, one byte less", kOtherDriveFreeMargin + kPiece - kMiB - 1, kOtherDriveFreeMargin, kPiece,
         true},
        {"nothing free, nothing asked", 0, 0, 0, false},
        {"nothing free, less than the slack asked", 0, 0, kMiB, false},
        {"nothing free, one byte more than the slack asked", 0, 0, kMiB + 1, true},
        {"margin + piece past 4 GiB, exactly enough", kOtherDriveFreeMargin + (k4GiB - 1) - kMiB, kOtherDriveFreeMargin,
         k4GiB - 1, false},
        {"margin + piece past 4 GiB, one byte less", kOtherDriveFreeMargin + (k4GiB - 1) - kMiB - 1,
         kOtherDriveFreeMargin, k4GiB - 1, true},
        {"free + slack past 2^64", kMax64, kOtherDriveFreeMargin, kPiece, false},
        {"free + slack exactly 2^64", kMax64 - kMiB + 1, kOtherDriveFreeMargin, kPiece, false},
        {"margin + piece past 2^64", kMax64, kRemovableFreeMargin, kMax64, true},
        {"free space not measured", kUnmeasured, kRemovableFreeMargin, kPiece, false},
        {"free space not measured, huge piece", kUnmeasured, kMax32, kMax64, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsMediumFull(c.free, c.margin, c.piece), c.full);
    }
}

// Reached when volume + piece > the limit.
TEST(VolumeRulesTest, SizeLimitIsReachedPastTheMaximum)
{
    // For the 524288000-byte limit and a piece of 10486064 bytes, a volume of 513801936 bytes may
    // still take the piece, because the sum equals the limit; one byte more in the volume and it
    // may not.
    const struct {
        const char* what;
        std::uint64_t volume;
        std::uint64_t piece;
        // A 64-bit limit, although the drive sizing supplies DWORDs. With a limit of 2^64 - 1 no
        // 64-bit sum can be greater, so the overflow itself has to count as reached: kPiece +
        // (kMax64 - kPiece + 1) is 2^64 and would wrap to 0, below the limit.
        std::uint64_t maxVolume;
        bool reached;
    } cases[] = {
        {"fixed disk, exactly the limit", kOtherDriveMaxVolumeSize - kPiece, kPiece, kOtherDriveMaxVolumeSize, false},
        {"fixed disk, one byte past", kOtherDriveMaxVolumeSize - kPiece + 1, kPiece, kOtherDriveMaxVolumeSize, true},
        {"removable, exactly the limit", kRemovableMaxVolumeSize - 304, 304, kRemovableMaxVolumeSize, false},
        {"removable, one byte past", kRemovableMaxVolumeSize - 304, 305, kRemovableMaxVolumeSize, true},
        {"empty volume, empty piece, no room", 0, 0, 0, false},
        {"sum exactly 4 GiB", kMax32, 1, kMax32, true},
        {"sum exactly the 32-bit maximum", kMax32 - kPiece, kPiece, kMax32, false},
        {"sum past 2^64", kMax64, 1, kMax32, true},
        {"piece near 2^64", kPiece, kMax64 - kPiece + 1, kMax32, true},
        {"limit 2^64 - 1, sum exactly the limit", kPiece, kMax64 - kPiece, kMax64, false},
        {"limit 2^64 - 1, sum exactly 2^64", kPiece, kMax64 - kPiece + 1, kMax64, true},
        {"limit 2^64 - 1, sum past 2^64", kMax64, kMax64, kMax64, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReachesSizeLimit(c.volume, c.piece, c.maxVolume), c.reached);
    }
}

// Room when free > margin + needed: equality asks for another medium.
TEST(VolumeRulesTest, NextVolumeStaysOnTheDriveWithMoreThanMarginAndPiece)
{
    // This is stricter than IsMediumFull, which has the 1 MiB of slack. With 15 MiB + 304 bytes
    // free, a 5 MiB margin and a full piece, the current volume could go on, yet a next volume has
    // no room.
    const struct {
        const char* what;
        // A plain number, not a FreeSpace: a caller without a measurement has to pass some count,
        // and 0 gives no room even when nothing is needed.
        std::uint64_t free;
        DWORD margin;
        // When this is kMax64, adding the 5 MiB margin would wrap to 5 MiB - 1, which the free
        // space exceeds, and "no room" would turn into "room".
        std::uint64_t needed;
        bool room;
    } cases[] = {
        {"exactly margin + piece", kRemovableFreeMargin + kPiece, kRemovableFreeMargin, kPiece, false},
        {"one byte more", kRemovableFreeMargin + kPiece + 1, kRemovableFreeMargin, kPiece, true},
        {"nothing free or measured, nothing needed", 0, 0, 0, false},
        {"margin + piece past 4 GiB, exactly", kOtherDriveFreeMargin + k4GiB, kOtherDriveFreeMargin, k4GiB, false},
        {"margin + piece past 4 GiB, one more", kOtherDriveFreeMargin + k4GiB + 1, kOtherDriveFreeMargin, k4GiB, true},
        {"free near 2^64", kMax64, kMax32, kPiece, true},
        {"margin + piece past 2^64", kMax64, kRemovableFreeMargin, kMax64, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HasRoomForNextVolume(c.free, c.margin, c.needed), c.room);
    }
}

// Room on a new medium counts the bytes of another set's volumes on it.
TEST(VolumeRulesTest, NewMediumCountsTheVolumesOfAnotherSetAsRoom)
{
    // Margin and piece are the same for each row, the removable margin and kPiece, so the total of
    // free and held bytes has to exceed 15 MiB + 304. In the second row 1 MiB free and 14 MiB +
    // 304 held make exactly that, which is not enough.
    const struct {
        const char* what;
        std::uint64_t free;
        // The sizes are added to the free space, and the total may pass 2^64. Held volumes of
        // kMax64 and 2 MiB would wrap to 2 MiB - 1, far below the 15 MiB + 304 needed, though the
        // real total is ample.
        std::vector<std::uint64_t> held;
        bool room;
    } cases[] = {
        {"nothing free, old volumes hold more than margin + piece", 0, {kRemovableFreeMargin + kPiece + 1}, true},
        {"free and old volumes exactly margin + piece", kMiB, {kRemovableFreeMargin + kPiece - kMiB}, false},
        {"no old volumes, one byte more than margin + piece", kRemovableFreeMargin + kPiece + 1, {}, true},
        {"no old volumes, exactly margin + piece", kRemovableFreeMargin + kPiece, {}, false},
        {"three old volumes, one byte more together", 0, {kRemovableFreeMargin, kPiece, 1}, true},
        {"three old volumes, exactly margin + piece together", 0, {kRemovableFreeMargin, kPiece - 1, 1}, false},
        {"sum past 2^64", kMax64, {kMax64}, true},
        {"old volumes whose sum passes 2^64", 0, {kMax64, 2 * kMiB}, true},
        {"old volumes whose sum passes 2^64 twice", kMax64, {kMax64, kMax64, 2}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HasRoomOnceCleared(c.free, c.held, kRemovableFreeMargin, kPiece), c.room);
    }
}

// A medium of some capacity, empty, takes a first piece when the capacity
// exceeds margin + piece, and one of a capacity that cannot be measured may;
// the size named to the user is the smallest whole MiB count that does.
TEST(VolumeRulesTest, MediumCapacityHoldsMarginAndFirstPiece)
{
    const struct {
        const char* what;
        // An unmeasured capacity counts as able to hold the piece, the opposite of
        // HasRoomForBackup, where an unmeasured drive is turned down.
        MediumSize capacity;
        DWORD margin;
        std::uint64_t piece;
        bool holds;
        // Depends on margin and piece alone, not on the capacity. As the capacity must exceed
        // their sum, the count is the sum's whole MiB plus one: 5 MiB + 3 MiB is exactly 8 and
        // gives 9, while 5 MiB + 4 MiB - 1 byte has 8 whole MiB and also gives 9.
        std::uint64_t megabytes;
    } cases[] = {
        {"6 MiB medium, 5 MiB margin, 3 MiB piece", 6 * kMiB, kRemovableFreeMargin, 3 * kMiB + 304, false, 9},
        {"exactly margin + piece", 8 * kMiB, kRemovableFreeMargin, 3 * kMiB, false, 9},
        {"one byte more", 8 * kMiB + 1, kRemovableFreeMargin, 3 * kMiB, true, 9},
        {"whole MiB less one byte needed", 9 * kMiB, kRemovableFreeMargin, 4 * kMiB - 1, true, 9},
        {"fixed disk margin, largest piece", 61 * kMiB, kOtherDriveFreeMargin, kPiece, true, 61},
        {"fixed disk margin, largest piece, 60 MiB", 60 * kMiB, kOtherDriveFreeMargin, kPiece, false, 61},
        {"margin and piece past 4 GiB", k4GiB, kMax32, kPiece, false, 4107},
        {"capacity near 2^64", kMax64, kMax32, k4GiB, true, 8192},
        {"capacity not measured", std::nullopt, kRemovableFreeMargin, kPiece, true, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MediumCanHoldPiece(c.capacity, c.margin, c.piece), c.holds);
        EXPECT_EQ(MegabytesToHoldPiece(c.margin, c.piece), c.megabytes);
        // Ties the two functions together: a medium of exactly the size named to the user must
        // pass the capacity check. Multiplying by the 64-bit kMiB matters, since 4107 MiB does not
        // fit in 32 bits.
        EXPECT_TRUE(MediumCanHoldPiece(MegabytesToHoldPiece(c.margin, c.piece) * kMiB, c.margin, c.piece));
    }
}

// Room when free >= required + margin.
TEST(VolumeRulesTest, BackupDriveHoldsRequiredSizeAndMargin)
{
    // Equality is enough here, unlike in HasRoomForNextVolume: 1 MiB required with the 50 MiB
    // margin passes at exactly 51 MiB free.
    const struct {
        const char* what;
        FreeSpace free;
        // Required size and margin are both DWORDs, so their sum must be formed in 64 bits. kMax32
        // plus 50 MiB would otherwise wrap to 50 MiB - 1; one row offers exactly that much free
        // space and expects a refusal.
        DWORD required;
        DWORD margin;
        bool room;
    } cases[] = {
        {"exactly required + margin", 0x100000 + kOtherDriveFreeMargin, 0x100000, kOtherDriveFreeMargin, true},
        {"one byte less", 0x100000 + kOtherDriveFreeMargin - 1, 0x100000, kOtherDriveFreeMargin, false},
        {"removable margin, one byte less", 0x100000 + kRemovableFreeMargin - 1, 0x100000, kRemovableFreeMargin, false},
        {"nothing required, nothing free", 0, 0, 0, true},
        {"sum past 4 GiB, exactly", std::uint64_t(kMax32) + kOtherDriveFreeMargin, kMax32, kOtherDriveFreeMargin, true},
        {"sum past 4 GiB, what a 32-bit sum would leave", DWORD(kMax32 + kOtherDriveFreeMargin), kMax32,
         kOtherDriveFreeMargin, false},
        {"free near 2^64", kMax64, kMax32, kMax32, true},
        {"free space not measured", kUnmeasured, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HasRoomForBackup(c.free, c.required, c.margin), c.room);
    }
}

// Enough when free >= margin + piece (HoldsPiece); an unmeasured disk is told
// apart from a full one, since only the full one is reported to the user.
TEST(VolumeRulesTest, RestoreNeedsMarginAndPieceOnTheDataDisk)
{
    // The fixed margin and a full piece need 60 MiB + 304 bytes; exactly that is Enough and one
    // byte less is TooLittle. A missing measurement gives Unmeasured even when margin and piece
    // are 0, so it is decided before any comparison of sizes.
    const struct {
        const char* what;
        FreeSpace free;
        DWORD margin;
        std::uint64_t piece;
        RestoreRoom room;
    } cases[] = {
        {"exactly margin + piece", kRestoreFreeMargin + kPiece, kRestoreFreeMargin, kPiece, RestoreRoom::Enough},
        {"one byte less", kRestoreFreeMargin + kPiece - 1, kRestoreFreeMargin, kPiece, RestoreRoom::TooLittle},
        {"removable margin left by the change-media dialog", kRemovableFreeMargin + kPiece, kRemovableFreeMargin,
         kPiece, RestoreRoom::Enough},
        {"empty file, nothing free, no margin", 0, 0, 0, RestoreRoom::Enough},
        {"margin + piece past 4 GiB, one byte less", kRestoreFreeMargin + k4GiB - 1, kRestoreFreeMargin, k4GiB,
         RestoreRoom::TooLittle},
        {"margin + piece past 2^64", kMax64, kRestoreFreeMargin, kMax64, RestoreRoom::TooLittle},
        {"free near 2^64", kMax64, kRestoreFreeMargin, kPiece, RestoreRoom::Enough},
        {"free space not measured", kUnmeasured, kRestoreFreeMargin, kPiece, RestoreRoom::Unmeasured},
        {"free space not measured, nothing asked", kUnmeasured, 0, 0, RestoreRoom::Unmeasured},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RoomToRestore(c.free, c.margin, c.piece), c.room);
        // HoldsPiece takes a plain byte count, and dereferencing an empty optional is undefined,
        // so unmeasured rows skip this check. For measured rows it must agree with RoomToRestore:
        // true for Enough, false for TooLittle.
        if (c.free) {
            EXPECT_EQ(HoldsPiece(*c.free, c.margin, c.piece), c.room == RestoreRoom::Enough);
        }
    }
}
