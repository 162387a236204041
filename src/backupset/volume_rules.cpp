#include "backupset/volume_rules.h"

namespace {

// Wide enough for the sum of two 64-bit counts.
using Sum = unsigned __int128;

constexpr std::uint64_t kMegabyte = 1048576;

Sum Add(std::uint64_t a, std::uint64_t b)
{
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
    return freeBytes && Add(*freeBytes, kFullSlack) < Add(freeMargin, pieceBytes);
}

bool ReachesSizeLimit(std::uint64_t volumeBytes, std::uint64_t pieceBytes, DWORD maxVolumeSize)
{
    return Add(volumeBytes, pieceBytes) > maxVolumeSize;
}

bool HasRoomForNextVolume(std::uint64_t freeBytes, DWORD freeMargin, std::uint64_t neededBytes)
{
    return freeBytes > Add(freeMargin, neededBytes);
}

bool HasRoomOnceCleared(std::uint64_t freeBytes, std::uint64_t heldBytes, DWORD freeMargin, std::uint64_t neededBytes)
{
    return Add(freeBytes, heldBytes) > Add(freeMargin, neededBytes);
}

bool MediumCanHoldPiece(std::uint64_t capacity, DWORD freeMargin, std::uint64_t neededBytes)
{
    return HasRoomForNextVolume(capacity, freeMargin, neededBytes);
}

std::uint64_t MegabytesToHoldPiece(DWORD freeMargin, std::uint64_t neededBytes)
{
    return std::uint64_t(Add(freeMargin, neededBytes) / kMegabyte) + 1;
}

bool HasRoomForBackup(FreeSpace freeBytes, DWORD requiredSize, DWORD freeMargin)
{
    return freeBytes && *freeBytes >= Add(requiredSize, freeMargin);
}

RestoreRoom RoomToRestore(FreeSpace freeBytes, DWORD freeMargin, std::uint64_t pieceBytes)
{
    if (!freeBytes)
        return RestoreRoom::Unmeasured;
    return *freeBytes >= Add(freeMargin, pieceBytes) ? RestoreRoom::Enough : RestoreRoom::TooLittle;
}
