/*
 * Answers questions about mapped drives: their type, their free space and whether a medium is
 * there. Type and medium are asked of a drive root, which DriveOfRoot looks up, while free space
 * is asked of a path that ResolvePath resolves. A type declared for the drive replaces what the
 * file system would tell, and a declared capacity limits it.
 */
#include "platform/volume_info.h"

#include "platform/drive_map.h"
#include "platform/drive_path.h"
#include "platform/drive_type.h"
#include "platform/quota.h"

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <sys/statvfs.h>

namespace platform {

namespace {

// "E:\", "E:/" or "E:" of a mapped drive, else nullptr.
std::shared_ptr<const DriveSpec> DriveOfRoot(const std::string& root)
{
    // The length is tested first, so an empty or one-letter root is never read past its end.
    const bool isRoot = (root.size() == 2 || (root.size() == 3 && (root[2] == '\\' || root[2] == '/'))) &&
                        root[1] == ':';
    std::shared_ptr<const DriveSpec> drive = isRoot ? FindDrive(root[0]) : nullptr;
    if (!drive)
        errno = ENOENT;
    return drive;
}

}  // namespace

DriveType GetDriveType(const std::string& root)
{
    const auto drive = DriveOfRoot(root);
    if (!drive)
        return DRIVE_NO_ROOT_DIR;
    if (drive->type)
        return *drive->type;
    // The type belongs to the drive: a mount point waiting for its medium is
    // a removable drive.
    return drive->mediumIn ? DriveTypeOfFolder(drive->target) : DRIVE_REMOVABLE;
}

bool GetDiskFreeSpaceEx(const std::string& path, std::uint64_t* freeToCaller, std::uint64_t* totalBytes,
                        std::uint64_t* totalFree)
{
    DrivePath resolved;
    struct statvfs vfs;
    if (!ResolvePath(path, resolved) || ::statvfs(resolved.hostPath.c_str(), &vfs) != 0)
        return false;
    // f_bavail leaves out the blocks reserved for privileged users, f_bfree counts them. Both are
    // in units of f_frsize, and the cast makes the product 64 bits wide.
    std::uint64_t available = std::uint64_t(vfs.f_bavail) * vfs.f_frsize;
    std::uint64_t total = std::uint64_t(vfs.f_blocks) * vfs.f_frsize;
    std::uint64_t free = std::uint64_t(vfs.f_bfree) * vfs.f_frsize;
    if (const auto capacity = resolved.drive->capacity) {
        // The total alone needs no count of what the files use.
        const std::uint64_t used = freeToCaller || totalFree ? quota::UsedBytes(*resolved.drive) : 0;
        // The files may already exceed the capacity; without the comparison the unsigned
        // difference would wrap. 120 bytes used of 100 leave 0.
        const std::uint64_t left = used < *capacity ? *capacity - used : 0;
        // The file system below may have less room than the capacity leaves, so the smaller figure
        // counts.
        available = std::min(available, left);
        free = std::min(free, left);
        total = *capacity;
    }
    if (freeToCaller)
        *freeToCaller = available;
    if (totalBytes)
        *totalBytes = total;
    if (totalFree)
        *totalFree = free;
    return true;
}

bool IsMediumPresent(const std::string& root)
{
    const auto drive = DriveOfRoot(root);
    if (!drive || !drive->mediumIn)
        return false;
    // The drive map's word is not enough: the target must also open as a folder.
    DIR* dir = ::opendir(drive->target.c_str());
    if (!dir)
        return false;
    ::closedir(dir);
    return true;
}

}  // namespace platform
