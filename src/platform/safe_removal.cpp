#include "platform/safe_removal.h"

#include "platform/drive_map.h"
#include "platform/host_path.h"
#include "platform/mount_table.h"
#include "platform/system_bus.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace platform {

namespace {

constexpr std::uint64_t kServiceTimeoutUsec = 10'000'000;

std::string RealPath(const std::string& path)
{
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) ? std::string(real) : path;
}

// Filesystem.Mount or Filesystem.Unmount of the object, without options (the
// service asks for authorisation as it sees fit).
bool CallFilesystem(const std::string& object, const char* method)
{
    const SdBusCalls* sd = SdBus();
    sd_bus* bus = nullptr;
    if (!sd || sd->openSystem(&bus) < 0)
        return false;
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const bool done = sd->messageNewMethodCall(bus, &call, "org.freedesktop.UDisks2", object.c_str(),
                                               "org.freedesktop.UDisks2.Filesystem", method) >= 0 &&
                      sd->messageAppend(call, "a{sv}", 0) >= 0 &&
                      sd->call(bus, call, kServiceTimeoutUsec, &error, &reply) >= 0;
    sd->messageUnref(reply);
    sd->messageUnref(call);
    sd->errorFree(&error);
    sd->flushCloseUnref(bus);
    return done;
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

bool ReleaseMedium(const std::string& root, const std::string& keep)
{
    const auto drive = root.size() >= 2 && root[1] == ':' ? FindDrive(root[0]) : nullptr;
    if (!drive || !drive->mountPoint || !drive->mediumIn)
        return false;
    const std::string point = RealPath(drive->target);
    std::string keepHost;
    if (ToHostPath(keep, keepHost) && HostPathHolds(point, NormalizeHostPath(RealPath(keepHost))))
        return false;
    const std::vector<MountEntry> mounts = ReadMountTable();
    const MountEntry* mount = MountHolding(mounts, point);
    if (!mount || mount->mountPoint != point || !mount->device.starts_with("/dev/"))
        return false;
    return CallFilesystem(DiskServiceObject(RealPath(mount->device)), "Unmount");
}

bool MountInsertedMedium(const std::string& root)
{
    const auto drive = root.size() >= 2 && root[1] == ':' ? FindDrive(root[0]) : nullptr;
    if (!drive || drive->mediumIn || drive->device.empty())
        return false;
    namespace fs = std::filesystem;
    const fs::path block = fs::path("/sys/class/block") / fs::path(drive->device).filename();
    std::ifstream size(block / "size");
    std::uint64_t sectors = 0;
    if (!(size >> sectors) || sectors == 0)
        return false;
    // The file systems of the partitions, else of the whole medium.
    std::vector<std::string> candidates;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(block, error)) {
        if (fs::exists(entry.path() / "partition", error))
            candidates.push_back("/dev/" + entry.path().filename().string());
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.push_back(drive->device);
    for (const std::string& device : candidates) {
        if (CallFilesystem(DiskServiceObject(device), "Mount"))
            return true;
    }
    return false;
}

}  // namespace platform
