#include "platform/safe_removal.h"

#include "platform/block_device.h"
#include "platform/drive_map.h"
#include "platform/mount_table.h"
#include "platform/system_bus.h"
#include "platform/system_bus_connection.h"
#include "platform/volume_info.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <sys/stat.h>

namespace platform {

namespace {

namespace fs = std::filesystem;

std::shared_ptr<const DriveSpec> DriveOfRoot(const std::string& root)
{
    return root.size() >= 2 && root[1] == ':' ? FindDrive(root[0]) : nullptr;
}

// Whether the folder at hostPath lies on the file system of device: on it,
// or in a file system mounted below one of its folders. The folders above
// it are asked from the nearest upwards; one that does not exist is passed.
bool LiesOnDevice(const std::string& hostPath, dev_t device)
{
    std::error_code error;
    fs::path folder = fs::weakly_canonical(hostPath, error);
    if (error)
        folder = hostPath;
    for (;;) {
        struct stat st;
        if (::stat(folder.c_str(), &st) == 0 && st.st_dev == device)
            return true;
        if (folder == folder.parent_path())
            return false;
        folder = folder.parent_path();
    }
}

// Filesystem.Mount or Filesystem.Unmount of the device's object, with the
// one option that keeps the service from asking the user for a password.
BusCallResult CallFilesystem(SystemBusConnection& bus, const std::string& device, const char* method)
{
    return bus.Call(
        {"org.freedesktop.UDisks2", DiskServiceObject(device), "org.freedesktop.UDisks2.Filesystem", method},
        [](const SdBusCalls& sd, sd_bus_message* call) {
            return sd.messageAppend(call, "a{sv}", 1u, "auth.no_user_interaction", "b", 1);
        });
}

SystemBusConnection::Deadline DiskServiceDeadline()
{
    return std::chrono::steady_clock::now() + kDiskServiceWait;
}

// The block devices of the medium nothing has mounted in root's removable
// device: its partitions, then the whole medium. None for any other drive.
std::vector<std::string> MountCandidates(const std::string& root)
{
    const auto drive = DriveOfRoot(root);
    if (!drive || drive->mediumIn || drive->device.empty())
        return {};
    const std::optional<DiskContents> contents = ContentsOfDisk(drive->device);
    if (!contents || contents->bytes == 0)
        return {};
    std::vector<std::string> candidates = contents->partitions;
    candidates.push_back(drive->device);
    return candidates;
}

}  // namespace

std::string DiskServiceObject(const std::string& device)
{
    const std::size_t slash = device.rfind('/');
    const std::string name = slash == std::string::npos ? device : device.substr(slash + 1);
    std::string object = "/org/freedesktop/UDisks2/block_devices/";
    for (const char letter : name) {
        const auto c = static_cast<unsigned char>(letter);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            object += char(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "_%02x", c);
            object += escaped;
        }
    }
    return object;
}

bool ReleaseMedium(const std::string& root, const std::string& keep, const CancelToken& cancel)
{
    const auto drive = DriveOfRoot(root);
    if (!drive || !drive->mountPoint || !drive->mediumIn || GetDriveType(root) != DRIVE_REMOVABLE)
        return false;
    const std::string point = RealPathOf(drive->target);
    struct stat medium;
    if (::stat(point.c_str(), &medium) != 0)
        return false;
    std::string keepHost;
    if (ToHostPath(keep, keepHost) && LiesOnDevice(keepHost, medium.st_dev))
        return false;
    const std::vector<MountEntry> mounts = ReadMountTable();
    const MountEntry* mount = MountHolding(mounts, point);
    if (!mount || mount->mountPoint != point || !mount->device.starts_with("/dev/"))
        return false;
    SystemBusConnection bus(DiskServiceDeadline(), cancel);
    return CallFilesystem(bus, RealPathOf(mount->device), "Unmount") == BusCallResult::Replied;
}

bool HasMediumToMount(const std::string& root)
{
    return !MountCandidates(root).empty();
}

bool MountInsertedMedium(const std::string& root, const CancelToken& cancel)
{
    const std::vector<std::string> candidates = MountCandidates(root);
    if (candidates.empty())
        return false;
    SystemBusConnection bus(DiskServiceDeadline(), cancel);
    for (const std::string& device : candidates) {
        // A refused candidate (no file system on it) passes to the next one;
        // any other end of the wait ends them all.
        const BusCallResult result = CallFilesystem(bus, device, "Mount");
        if (result != BusCallResult::Refused)
            return result == BusCallResult::Replied;
    }
    return false;
}

}  // namespace platform
