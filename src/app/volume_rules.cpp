/*
 * Compares byte counts to decide whether pieces, volumes and whole backups fit on a drive. Sums
 * are made in 128 bits, so a huge count cannot wrap to a small one. Free space that could not be
 * measured counts as not full in IsMediumFull but as no room in HasRoomForBackup.
 */
#include "app/volume_rules.h"

namespace {

// Wide enough for the sum of two 64-bit counts.
using Sum = unsigned __int128;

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
    // Filling the limit exactly is still allowed: with a limit of 1000, 600 + 400 gives false and
    // 600 + 401 gives true.
    return Add(volumeBytes, pieceBytes) > maxVolumeSize;
}

bool HasRoomForNextVolume(std::uint64_t freeBytes, DWORD freeMargin, std::uint64_t neededBytes)
{
    return freeBytes > Add(freeMargin, neededBytes);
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
