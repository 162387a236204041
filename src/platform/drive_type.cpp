/*
 * Classifies a host folder by what it is stored on, in three steps: the magic number from statfs,
 * the type name in the mount table, then the removable flag of the block device. The first step
 * with an answer decides, so a tmpfs folder never causes a mount table lookup. An empty optional
 * passes the question on.
 */
#include "platform/drive_type.h"

#include "platform/block_device.h"
#include "platform/mount_table.h"

#include <climits>
#include <cstdlib>
#include <optional>
#include <string_view>

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>

namespace platform {

namespace {

std::optional<DriveType> TypeOfMagic(unsigned long magic)
{
    switch (magic) {
    case ISOFS_SUPER_MAGIC:
    case UDF_SUPER_MAGIC:
        return DRIVE_CDROM;
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
        return DRIVE_REMOTE;
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
        return DRIVE_RAMDISK;
    default:
        return std::nullopt;
    }
}

// Names tell apart what one magic number covers (every FUSE file system,
// nfs and nfs4).
std::optional<DriveType> TypeOfFsName(std::string_view name)
{
    if (name == "iso9660" || name == "udf")
        return DRIVE_CDROM;
    if (name == "nfs" || name == "nfs4" || name == "cifs" || name == "smb3" || name == "smbfs" ||
        name == "fuse.sshfs")
        return DRIVE_REMOTE;
    if (name == "tmpfs" || name == "ramfs")
        return DRIVE_RAMDISK;
    return std::nullopt;
}

std::optional<DriveType> TypeOfMount(const std::string& folder)
{
    // Symbolic links are resolved first, so that the mount looked up is the one holding the link's
    // target.
    char real[PATH_MAX];
    if (!::realpath(folder.c_str(), real))
        return std::nullopt;
    const std::vector<MountEntry> mounts = ReadMountTable();
    const MountEntry* mount = MountHolding(mounts, real);
    return mount ? TypeOfFsName(mount->fsType) : std::nullopt;
}

}  // namespace

DriveType DriveTypeOfFolder(const std::string& folder)
{
    struct stat st;
    struct statfs fs;
    // Any failure of either call gives DRIVE_UNKNOWN, not only a missing folder.
    if (::stat(folder.c_str(), &st) != 0 || ::statfs(folder.c_str(), &fs) != 0)
        return DRIVE_UNKNOWN;
    // Where f_type is a signed 32-bit word, the CIFS magic 0xFF534D42 reads as negative; the cast
    // restores the value the switch compares.
    if (const auto type = TypeOfMagic(static_cast<unsigned long>(fs.f_type)))
        return *type;
    if (const auto type = TypeOfMount(folder))
        return *type;
    // A partition, or an encrypted medium, is of the disk it is on.
    const std::optional<BlockDeviceOrigin> origin = OriginOfBlockDevice(st.st_dev);
    // A device whose origin is not found counts as fixed.
    return origin && origin->removable ? DRIVE_REMOVABLE : DRIVE_FIXED;
}

}  // namespace platform
