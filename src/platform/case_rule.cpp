/*
 * Decides from the drive's declaration, the file system's type or the folder's flags, in that
 * order, whether names are compared without case. The path is turned into a host path and opened,
 * and the open descriptor is then asked for type and flags. Whatever cannot be determined counts
 * as case-sensitive.
 */
#include "platform/case_rule.h"

#include "platform/ascii_case.h"
#include "platform/drive_map.h"
#include "platform/mount_table.h"

#include <algorithm>
#include <array>
#include <string_view>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr long kMsdosMagic = 0x4d44;
constexpr long kExfatMagic = 0x2011BAB0;
constexpr long kNtfsMagic = 0x5346544e;
constexpr long kNtfs3Magic = 0x7366746e;
constexpr long kCifsMagic = 0xFF534D42;
constexpr long kSmb2Magic = 0xFE534D42;
constexpr long kFuseMagic = 0x65735546;
constexpr unsigned kCasefoldFlag = 0x40000000;  // FS_CASEFOLD_FL

// FUSE drivers of the file systems that ignore case. A block device's FUSE
// mount ("fuseblk") is NTFS or exFAT.
bool FuseTypeIgnoresCase(std::string_view type)
{
    constexpr std::array<std::string_view, 6> kIgnoring = {"fuse.exfat",   "fuse.exfat-fuse", "fuse.fusefat",
                                                           "fuse.ntfs-3g", "fuse.lowntfs-3g", "fuse.ntfs"};
    return type.starts_with("fuseblk") || std::find(kIgnoring.begin(), kIgnoring.end(), type) != kIgnoring.end();
}

// The type the mount table gives the FUSE mount that holds hostPath.
bool FuseMountIgnoresCase(const std::string& hostPath)
{
    // statfs reports the same type for all FUSE mounts, so only the mount table tells an NTFS
    // driver from, say, sshfs.
    const std::vector<MountEntry> mounts = ReadMountTable();
    const MountEntry* mount = MountHolding(mounts, RealPathOf(hostPath));
    return mount && FuseTypeIgnoresCase(mount->fsType);
}

}  // namespace

bool FileSystemIgnoresCase(const std::string& path)
{
    // A declared rule wins without the file system being touched; a drive without one goes on to
    // the checks below.
    if (path.size() >= 2 && path[1] == ':') {
        const auto drive = FindDrive(path[0]);
        if (drive && drive->ignoreCase)
            return *drive->ignoreCase;
    }
    std::string host;
    if (!ToHostPath(path, host))
        return false;
    int fd = -1;
    // Climbs until something opens: for a new "/mnt/usb/a/b" it tries "/mnt/usb/a", then
    // "/mnt/usb", and at last "/". Afterwards host names what was really opened, which the FUSE
    // lookup relies on. O_NONBLOCK keeps a FIFO without a writer from blocking the open.
    while (true) {
        fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0 || host.size() <= 1)
            break;
        const std::size_t slash = host.find_last_of('/');
        host = slash == 0 || slash == std::string::npos ? "/" : host.substr(0, slash);
    }
    if (fd < 0)
        return false;
    bool ignores = false;
    struct statfs fs;
    if (::fstatfs(fd, &fs) == 0) {
        const long type = long(fs.f_type);
        ignores = type == kMsdosMagic || type == kExfatMagic || type == kNtfsMagic || type == kNtfs3Magic ||
                  type == kCifsMagic || type == kSmb2Magic || (type == kFuseMagic && FuseMountIgnoresCase(host));
    }
    unsigned flags = 0;
    // Case folding is set folder by folder, so the type alone cannot tell. A file system that does
    // not support this request leaves the answer false.
    if (!ignores && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0)
        ignores = (flags & kCasefoldFlag) != 0;
    ::close(fd);
    return ignores;
}

std::string UpperAscii(std::string text)
{
    for (char& c : text)
        c = AsciiUpper(c);
    return text;
}

}  // namespace platform
