// The drive map without drives.ini: C: is the host's root directory, and each
// removable medium gets a letter that a user can follow.
//
// Letters: a drive keeps its letter while it is there (whatever comes or goes
// meanwhile); a removable device
// (a card reader's slot, an optical drive) is there also while its medium is
// out. A device that comes back, or another one in the same port (the same
// /dev/disk/by-path name), gets its earlier letter again when that is free;
// anything else the lowest free letter from D:.
#pragma once

#include "platform/drive_map.h"
#include "platform/mount_table.h"
#include "platform/win_types.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace platform {

// A removable block device, with or without a medium.
struct RemovableDevice {
    std::string key;  // DeviceKey of the device
    DriveType type = DRIVE_REMOVABLE;
    std::string device;  // "/dev/sdb"
};

// The letters given in this run.
struct LetterMemory {
    std::map<std::string, char> letters;  // the last letter of each device key
    std::set<std::string> present;        // the keys that had a letter in the last map
};

// What names a device across its comings and goings: for a block device (a
// partition stands for its disk) the /dev/disk/by-path name of the port it is
// in, else its /dev path; for any other mount source the source as mounted.
std::string DeviceKey(const std::string& mountSource);

// The removable block devices of the host, as /sys/block lists them.
std::vector<RemovableDevice> RemovableDevices();

// The default map for these mounts and devices. Media are the file systems
// mounted below one of mediaRoots; letters follow the rule above and are
// remembered in memory.
std::vector<DriveSpec> DefaultDrives(const std::vector<MountEntry>& mounts, const std::vector<RemovableDevice>& devices,
                                     const std::vector<std::string>& mediaRoots, LetterMemory& memory);

}  // namespace platform
