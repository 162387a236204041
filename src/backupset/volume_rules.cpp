/*
 * Compares byte counts to decide whether a piece, a volume or a backup fits. The sums are formed
 * in 128 bits, so that no comparison sees a wrapped value. The rules differ at equality: room for
 * a next volume must exceed the margin and the piece, while a backup or a restore passes with
 * exactly enough.
 */
#include "backupset/volume_rules.h"

namespace {

// Wide enough for every sum of 64-bit counts made here.
using Sum = unsigned __int128;

constexpr std::uint64_t kMegabyte = 1048576;

Sum Add(std::uint64_t a, std::uint64_t b)
{
    // One operand is widened before the addition; widening the result would come after the wrap.
    return Sum(a) + b;
}

}  // namespace

VolumeSizing SizingForDriveType(DriveType type)
{
    if (type == DRIVE_REMOVABLE)
        return {kRemovableFreeMargin, kRemovableMaxVolumeSize};
    return {kOtherDriveFreeMargin, kOtherDriveMaxVolumeSize};
}

bool IsMediumFull(FreeSpace freeBytes, DWORD freeMargin, std::uint64_t pieceBytes)
{
    // The slack is added on the left, since taking it from a smaller sum on the right would wrap.
    // With a margin of 5 MiB and a piece of 2 MiB, 6 MiB free is not yet full, and one byte less
    // is.
    return freeBytes && Add(*freeBytes, kFullSlack) < Add(freeMargin, pieceBytes);
}

bool ReachesSizeLimit(std::uint64_t volumeBytes, std::uint64_t pieceBytes, std::uint64_t maxVolumeSize)
{
    return Add(volumeBytes, pieceBytes) > maxVolumeSize;
}

bool HasRoomForNextVolume(std::uint64_t freeBytes, DWORD freeMargin, std::uint64_t neededBytes)
{
    return freeBytes > Add(freeMargin, neededBytes);
}

// Fewer than 2^64 counts below 2^64 each: the sum stays below 2^128.
bool HasRoomOnceCleared(std::uint64_t freeBytes, std::span<const std::uint64_t> heldBytes, DWORD freeMargin,
                        std::uint64_t neededBytes)
{
    Sum room = freeBytes;
    for (const std::uint64_t held : heldBytes)
        room += held;
    return room > Add(freeMargin, neededBytes);
}

bool MediumCanHoldPiece(MediumSize capacity, DWORD freeMargin, std::uint64_t neededBytes)
{
    return !capacity || HasRoomForNextVolume(*capacity, freeMargin, neededBytes);
}

std::uint64_t MegabytesToHoldPiece(DWORD freeMargin, std::uint64_t neededBytes)
{
    // The added 1 serves both the rounding up and the strict comparison: a 5 MiB margin and a 2
    // MiB piece give 8, since exactly 7 MiB would be refused.
    return std::uint64_t(Add(freeMargin, neededBytes) / kMegabyte) + 1;
}

bool HasRoomForBackup(FreeSpace freeBytes, DWORD requiredSize, DWORD freeMargin)
{
    return freeBytes && *freeBytes >= Add(requiredSize, freeMargin);
}

bool HoldsPiece(std::uint64_t freeBytes, DWORD freeMargin, std::uint64_t pieceBytes)
{
    return freeBytes >= Add(freeMargin, pieceBytes);
}

RestoreRoom RoomToRestore(FreeSpace freeBytes, DWORD freeMargin, std::uint64_t pieceBytes)
{
    if (!freeBytes)
        return RestoreRoom::Unmeasured;
    return HoldsPiece(*freeBytes, freeMargin, pieceBytes) ? RestoreRoom::Enough : RestoreRoom::TooLittle;
}
