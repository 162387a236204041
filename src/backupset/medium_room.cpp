/*
 * Asks the platform for a medium's free space and capacity, tests by a probe file whether it can
 * be written, and deletes volume files.
 */
#include "backupset/medium_room.h"

#include "archive/volume_set.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/volume_info.h"

FreeSpace MeasureFreeSpace(const std::string& path)
{
    std::uint64_t available = 0;
    if (!platform::GetDiskFreeSpaceEx(path, &available, nullptr, nullptr))
        return std::nullopt;
    return available;
}

MediumSize MeasureMediumSize(const std::string& root)
{
    std::uint64_t capacity = 0;
    if (!platform::GetDiskFreeSpaceEx(root, nullptr, &capacity, nullptr))
        return std::nullopt;
    return capacity;
}

bool CanWriteVolumes(const std::string& root)
{
    const std::string probe = VolumePath(root, 0);
    {
        // The inner block ends the file object's life before the delete, as Windows can refuse to
        // delete an open file.
        platform::File file;
        if (!file.Open(probe, platform::File::Mode::OpenOrCreateWrite))
            return false;
    }
    platform::DeleteFile(probe);
    return true;
}

bool DeleteVolumeFile(const std::string& path)
{
    const DWORD attributes = platform::GetFileAttributes(path);
    // INVALID_FILE_ATTRIBUTES has every bit set, so it is ruled out before the read-only bit is
    // tested; Windows does not delete a file with that bit.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        platform::SetFileAttributes(path, attributes & ~FILE_ATTRIBUTE_READONLY);
    return platform::DeleteFile(path);
}
