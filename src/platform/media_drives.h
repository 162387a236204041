// The media of the drive map: each medium mounted below the media roots, and
// each removable disk given without a mounted medium (the default map's),
// gets a letter that a user can follow, beside the drives that drives.ini
// declares (without it, C: as the host's root directory).
//
// Letters: a drive keeps its letter for as long as it is there, whatever
// comes or goes meanwhile. A mount is there while the kernel keeps it (the
// same mount, not another one on the same folder); a removable disk without
// a mounted medium (a card reader's slot, an optical drive) is a drive of its
// own until a medium in it is mounted, and that medium takes its letter. A
// medium that comes back, or another one in the same port and partition,
// gets its earlier letter again when that is free; anything else the lowest
// free letter from D: that no declared drive has. A mount on the folder of a
// declared drive is that drive, not a medium of its own.
#pragma once

#include "platform/block_device.h"
#include "platform/drive_map.h"
#include "platform/mount_table.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform {

// What a mounted medium comes from, for its letter when it comes back.
struct MediumOrigin {
    // The port of its disk (BlockDeviceOrigin), or for a file system that no
    // block device holds, its mount source.
    std::string port;
    unsigned partition = 0;
};

// Through udev for a block device (an encrypted medium is the partition
// under it), else the mount source.
MediumOrigin OriginOfMount(const MountEntry& mount);

using MediumOriginOf = std::function<MediumOrigin(const MountEntry&)>;

// The letters given in this run.
struct LetterMemory {
    std::map<std::string, char> held;        // each drive of the last map and its letter
    std::map<std::string, char> remembered;  // the last letter of each medium's name
};

// The map of the declared drives and the media of these mounts and removable
// disks, sorted by letter. Media are the file systems mounted below one of
// mediaRoots that no later mount hides; their letters follow the rule above
// and are remembered in memory.
std::vector<DriveSpec> MapWithMedia(std::vector<DriveSpec> declared, const std::vector<MountEntry>& mounts,
                                    const std::vector<RemovableDevice>& devices,
                                    const std::vector<std::string>& mediaRoots, LetterMemory& memory,
                                    const MediumOriginOf& originOf = OriginOfMount);

}  // namespace platform
