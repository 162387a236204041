/*
 * Turns mounts and removable devices into a drive map with stable letters. DefaultDrives collects
 * the file systems mounted below the media roots, adds the devices no mount accounts for, hands
 * out letters and sorts the result behind C:. DeviceKey and RemovableDevices name a disk the same
 * way, which lets a mounted partition and its disk meet under one key. LetterMemory carries the
 * letters from one call to the next and is both read and rewritten, so calls that share one must
 * not overlap.
 */
#include "platform/default_drives.h"

#include "platform/host_path.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace platform {

namespace {

namespace fs = std::filesystem;

std::string RealPath(const std::string& path)
{
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) ? std::string(real) : std::string();
}

std::string ReadFirstLine(const fs::path& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// "sdb1" -> "sdb": a partition's sysfs folder lies in its disk's.
std::string DiskOf(const std::string& name)
{
    std::error_code error;
    const fs::path block = fs::path("/sys/class/block") / name;
    // A whole disk has no "partition" entry and keeps its name, as does a name sysfs doesn't know.
    // The folder under /sys/class/block is a link, so it has to be resolved before its parent is
    // the disk.
    if (!fs::exists(block / "partition", error))
        return name;
    return fs::canonical(block, error).parent_path().filename().string();
}

std::string ByPathName(const std::string& devPath)
{
    std::error_code error;
    for (const fs::directory_entry& link : fs::directory_iterator("/dev/disk/by-path", error)) {
        // Where several links lead to one device, the first one listed names it. Without a match,
        // or without the by-path folder, the /dev path itself is the key.
        if (RealPath(link.path().string()) == devPath)
            return link.path().string();
    }
    return devPath;
}

struct Medium {
    std::string key;
    std::string target;  // the mount point; empty while the medium is out
    std::optional<DriveType> type;
    std::string device;  // of a removable device without its medium
};

void AddDrive(std::vector<DriveSpec>& drives, const Medium& medium, char letter)
{
    DriveSpec drive;
    drive.letter = letter;
    drive.target = medium.target;
    drive.type = medium.type;
    drive.mountPoint = true;
    drive.mediumIn = !medium.target.empty();
    drive.device = medium.device;
    drives.push_back(std::move(drive));
}

}  // namespace

std::string DeviceKey(const std::string& mountSource)
{
    if (!mountSource.starts_with("/dev/"))
        return mountSource;
    const std::string real = RealPath(mountSource);
    if (real.empty())
        return mountSource;
    // A mounted /dev/sdb1 gets the key of sdb, the same one RemovableDevices builds for that disk.
    return ByPathName("/dev/" + DiskOf(fs::path(real).filename().string()));
}

std::vector<RemovableDevice> RemovableDevices()
{
    std::vector<RemovableDevice> devices;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/sys/block", error)) {
        const std::string name = entry.path().filename().string();
        if (ReadFirstLine(entry.path() / "removable") != "1")
            continue;
        // SCSI peripheral type 5: a CD/DVD drive.
        const bool optical = name.starts_with("sr") || ReadFirstLine(entry.path() / "device" / "type") == "5";
        devices.push_back({ByPathName("/dev/" + name), optical ? DRIVE_CDROM : DRIVE_REMOVABLE, "/dev/" + name});
    }
    // Directory order is unspecified, and devices without a remembered letter are served in list
    // order; sorting keeps the outcome repeatable.
    std::sort(devices.begin(), devices.end(),
              [](const RemovableDevice& a, const RemovableDevice& b) { return a.key < b.key; });
    return devices;
}

std::vector<DriveSpec> DefaultDrives(const std::vector<MountEntry>& mounts, const std::vector<RemovableDevice>& devices,
                                     const std::vector<std::string>& mediaRoots, LetterMemory& memory)
{
    std::vector<Medium> media;
    for (const MountEntry& mount : mounts) {
        const std::string point = NormalizeHostPath(mount.mountPoint);
        const bool isMedium = std::any_of(mediaRoots.begin(), mediaRoots.end(), [&](const std::string& root) {
            // A file system mounted on the media root itself is no medium: with root /media,
            // /media/usb counts and /media doesn't.
            return point != root && HostPathHolds(root, point);
        });
        if (isMedium)
            media.push_back({DeviceKey(mount.device), point, std::nullopt, ""});
    }
    // unique drops only neighbours, so equal mount points must first be brought together. The
    // order also decides which medium is served first below.
    std::sort(media.begin(), media.end(), [](const Medium& a, const Medium& b) { return a.target < b.target; });
    media.erase(
        std::unique(media.begin(), media.end(), [](const Medium& a, const Medium& b) { return a.target == b.target; }),
        media.end());
    // Two media of one device (two partitions, or sources of one name) are
    // told apart by where they are mounted.
    std::set<std::string> keys;
    for (Medium& medium : media) {
        // Two partitions with key K at /media/a and /media/b end up as K and K#/media/b.
        if (!keys.insert(medium.key).second)
            medium.key += "#" + medium.target;
    }
    for (const RemovableDevice& device : devices) {
        // A key already present means the device has a medium mounted, so it gets no second, empty
        // drive.
        if (keys.insert(device.key).second)
            media.push_back({device.key, "", device.type, device.device});
    }

    // Drives that are there keep their letters; then devices that come back
    // get theirs where free; the others the lowest free letter.
    std::vector<char> letters(media.size(), '\0');
    std::set<char> taken{'C'};
    for (const bool stayed : {true, false}) {
        for (std::size_t i = 0; i < media.size(); ++i) {
            const auto remembered = memory.letters.find(media[i].key);
            // The insert stands last because it claims the letter. If X left with D and Y then
            // took D, X's return finds Y served in the first pass; X's own insert fails and it
            // gets a free letter, which replaces D in the memory.
            if (letters[i] == '\0' && remembered != memory.letters.end() &&
                memory.present.contains(media[i].key) == stayed && taken.insert(remembered->second).second)
                letters[i] = remembered->second;
        }
    }
    char next = 'D';
    // Cleared only now, since both passes above ask which keys were present last time.
    memory.present.clear();
    for (std::size_t i = 0; i < media.size(); ++i) {
        // next never moves back, so the search ends after Z. Media left over get no drive and
        // aren't remembered as present.
        while (letters[i] == '\0' && next <= 'Z') {
            if (taken.insert(next).second)
                letters[i] = next;
            ++next;
        }
        if (letters[i] != '\0') {
            memory.letters[media[i].key] = letters[i];
            memory.present.insert(media[i].key);
        }
    }

    std::vector<DriveSpec> drives(1);
    drives[0].letter = 'C';
    drives[0].target = "/";
    for (std::size_t i = 0; i < media.size(); ++i) {
        if (letters[i] != '\0')
            AddDrive(drives, media[i], letters[i]);
    }
    std::sort(drives.begin(), drives.end(), [](const DriveSpec& a, const DriveSpec& b) { return a.letter < b.letter; });
    return drives;
}

}  // namespace platform
