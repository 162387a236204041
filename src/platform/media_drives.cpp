#include "platform/media_drives.h"

#include "platform/host_path.h"

#include <algorithm>
#include <set>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace platform {

namespace {

struct Medium {
    std::string held;  // names the drive while it is there
    std::string name;  // names the medium when it comes back
    std::string port;
    unsigned partition = 0;
    bool slot = false;  // a removable disk without a mounted medium
    std::string target;
    int mountId = 0;
    std::optional<DriveType> type;
    std::string device;  // of a slot
};

// Another mount on the same folder lies on it (the kernel names the mount
// below as its parent) and hides it.
bool IsHidden(const std::vector<MountEntry>& mounts, const MountEntry& mount)
{
    return std::any_of(mounts.begin(), mounts.end(), [&](const MountEntry& other) {
        return &other != &mount && other.parentId == mount.id && other.mountPoint == mount.mountPoint;
    });
}

Medium MediumOfMount(const MountEntry& mount, const std::string& point, const MediumOriginOf& originOf)
{
    const MediumOrigin origin = originOf(mount);
    Medium medium;
    medium.held = "mount " + std::to_string(mount.id) + " " + std::to_string(major(mount.deviceNumber)) + ":" +
                  std::to_string(minor(mount.deviceNumber)) + " " + mount.root + " " + point;
    medium.name = origin.port;
    if (origin.partition != 0)
        medium.name.append("#").append(std::to_string(origin.partition));
    if (mount.root != "/")
        medium.name += "#" + mount.root;
    medium.port = origin.port;
    medium.partition = origin.partition;
    medium.target = point;
    medium.mountId = mount.id;
    return medium;
}

// The folders of the declared drives as the mount table names them.
std::set<std::string> RealTargets(const std::vector<DriveSpec>& declared)
{
    std::set<std::string> targets;
    for (const DriveSpec& drive : declared)
        targets.insert(RealPathOf(drive.target));
    return targets;
}

std::vector<Medium> MediaOf(const std::vector<MountEntry>& mounts, const std::vector<RemovableDevice>& devices,
                            const std::vector<std::string>& mediaRoots, const std::set<std::string>& declaredTargets,
                            const MediumOriginOf& originOf)
{
    std::vector<Medium> media;
    for (const MountEntry& mount : mounts) {
        const std::string point = NormalizeHostPath(mount.mountPoint);
        const bool below = std::any_of(mediaRoots.begin(), mediaRoots.end(), [&](const std::string& root) {
            return point != root && HostPathHolds(root, point);
        });
        if (below && !IsHidden(mounts, mount))
            media.push_back(MediumOfMount(mount, point, originOf));
    }
    // A name mounted more than once (a medium mounted twice, two mounts of
    // one source) is numbered in the order of mounting.
    std::stable_sort(media.begin(), media.end(),
                     [](const Medium& a, const Medium& b) { return a.mountId < b.mountId; });
    std::map<std::string, int> mountsOfName;
    for (Medium& medium : media) {
        if (const int count = ++mountsOfName[medium.name]; count > 1)
            medium.name.append("#").append(std::to_string(count));
    }
    std::stable_sort(media.begin(), media.end(), [](const Medium& a, const Medium& b) { return a.target < b.target; });
    media.erase(
        std::unique(media.begin(), media.end(), [](const Medium& a, const Medium& b) { return a.target == b.target; }),
        media.end());

    std::set<std::string> mountedPorts;
    for (const Medium& medium : media)
        mountedPorts.insert(medium.port);
    std::erase_if(media, [&](const Medium& medium) { return declaredTargets.contains(medium.target); });
    for (const RemovableDevice& device : devices) {
        if (mountedPorts.insert(device.port).second)
            media.push_back(
                {"slot " + device.port, device.port, device.port, 0, true, "", 0, device.type, device.device});
    }
    return media;
}

}  // namespace

MediumOrigin OriginOfMount(const MountEntry& mount)
{
    dev_t number = mount.deviceNumber;
    struct stat st;
    // A file system that the kernel numbers anonymously (btrfs) names its device.
    if (major(number) == 0 && mount.device.starts_with("/dev/") && ::stat(mount.device.c_str(), &st) == 0 &&
        S_ISBLK(st.st_mode))
        number = st.st_rdev;
    if (major(number) != 0) {
        if (const std::optional<BlockDeviceOrigin> origin = OriginOfBlockDevice(number))
            return {origin->port, origin->partition};
    }
    return {mount.device, 0};
}

std::vector<DriveSpec> MapWithMedia(std::vector<DriveSpec> declared, const std::vector<MountEntry>& mounts,
                                    const std::vector<RemovableDevice>& devices,
                                    const std::vector<std::string>& mediaRoots, LetterMemory& memory,
                                    const MediumOriginOf& originOf)
{
    const std::vector<Medium> media = MediaOf(mounts, devices, mediaRoots, RealTargets(declared), originOf);

    // Drives that are there keep their letters, unless one is declared now.
    std::vector<char> letters(media.size(), '\0');
    std::set<char> taken{'C'};
    for (const DriveSpec& drive : declared)
        taken.insert(drive.letter);
    std::set<std::string> portsThere;
    for (std::size_t i = 0; i < media.size(); ++i) {
        if (const auto held = memory.held.find(media[i].held);
            held != memory.held.end() && taken.insert(held->second).second) {
            letters[i] = held->second;
            portsThere.insert(media[i].port);
        }
    }
    // The first medium mounted from a disk that was not there (lowest
    // partition) may take the letter of the disk's slot.
    std::map<std::string, std::size_t> heirs;
    for (std::size_t i = 0; i < media.size(); ++i) {
        if (letters[i] != '\0' || media[i].slot || portsThere.contains(media[i].port))
            continue;
        const auto [heir, first] = heirs.emplace(media[i].port, i);
        if (!first && media[i].partition < media[heir->second].partition)
            heir->second = i;
    }
    const auto isHeir = [&](std::size_t i) {
        const auto heir = heirs.find(media[i].port);
        return heir != heirs.end() && heir->second == i;
    };
    const auto take = [&](const std::map<std::string, char>& letterOf, const std::string& key) {
        const auto found = letterOf.find(key);
        return found != letterOf.end() && taken.insert(found->second).second ? found->second : '\0';
    };
    // A medium put into a slot takes the slot's letter; media that come back
    // get their letters where free; then the others the lowest free one.
    for (std::size_t i = 0; i < media.size(); ++i) {
        if (letters[i] == '\0' && isHeir(i))
            letters[i] = take(memory.held, "slot " + media[i].port);
        if (letters[i] == '\0')
            letters[i] = take(memory.remembered, media[i].name);
        if (letters[i] == '\0' && isHeir(i))
            letters[i] = take(memory.remembered, media[i].port);
    }
    char next = 'D';
    for (char& letter : letters) {
        while (letter == '\0' && next <= 'Z') {
            if (taken.insert(next).second)
                letter = next;
            ++next;
        }
    }

    memory.held.clear();
    std::vector<DriveSpec> drives = std::move(declared);
    for (std::size_t i = 0; i < media.size(); ++i) {
        if (letters[i] == '\0')
            continue;
        const Medium& medium = media[i];
        memory.held[medium.held] = letters[i];
        memory.remembered[medium.name] = letters[i];
        if (isHeir(i))
            memory.remembered[medium.port] = letters[i];
        DriveSpec drive;
        drive.letter = letters[i];
        drive.target = medium.target;
        drive.type = medium.type;
        drive.mountPoint = true;
        drive.mediumIn = !medium.slot;
        drive.device = medium.device;
        drives.push_back(std::move(drive));
    }
    std::sort(drives.begin(), drives.end(), [](const DriveSpec& a, const DriveSpec& b) { return a.letter < b.letter; });
    return drives;
}

}  // namespace platform
