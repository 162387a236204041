#include "platform/drive_type.h"

#include "platform/mount_table.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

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
    char real[PATH_MAX];
    if (!::realpath(folder.c_str(), real))
        return std::nullopt;
    const std::vector<MountEntry> mounts = ReadMountTable();
    const MountEntry* mount = MountHolding(mounts, real);
    return mount ? TypeOfFsName(mount->fsType) : std::nullopt;
}

bool ReadsOne(const std::string& path)
{
    std::ifstream in(path);
    char c = 0;
    return in.get(c) && c == '1';
}

// A partition asks the disk it belongs to.
bool OnRemovableDevice(dev_t device)
{
    const std::string sysDevice =
        "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    struct stat st;
    if (::stat((sysDevice + "/partition").c_str(), &st) == 0)
        return ReadsOne(sysDevice + "/../removable");
    return ReadsOne(sysDevice + "/removable");
}

}  // namespace

DriveType DriveTypeOfFolder(const std::string& folder)
{
    struct stat st;
    struct statfs fs;
    if (::stat(folder.c_str(), &st) != 0 || ::statfs(folder.c_str(), &fs) != 0)
        return DRIVE_UNKNOWN;
    if (const auto type = TypeOfMagic(static_cast<unsigned long>(fs.f_type)))
        return *type;
    if (const auto type = TypeOfMount(folder))
        return *type;
    return OnRemovableDevice(st.st_dev) ? DRIVE_REMOVABLE : DRIVE_FIXED;
}

}  // namespace platform
