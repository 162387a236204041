// Block devices as udev knows them: which disk and port a file system's
// device is on, and the removable disks of the host.
#pragma once

#include "platform/win_types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace platform {

// Where a block device lies. A device-mapper device on one other device (an
// encrypted medium) is taken as that device.
struct BlockDeviceOrigin {
    // The disk's port (its /dev/disk/by-path name), else its /dev node:
    // another medium in the same port has the same one.
    std::string port;
    std::string disk;        // "/dev/sdb"
    unsigned partition = 0;  // its number on the disk; 0 for the whole disk
    bool removable = false;  // the disk takes media that come and go
};

std::optional<BlockDeviceOrigin> OriginOfBlockDevice(dev_t device);

// What is in a disk: the medium's size (0 without one) and the /dev nodes
// of its partitions in the order of their numbers.
struct DiskContents {
    std::uint64_t bytes = 0;
    std::vector<std::string> partitions;
};

// Of the disk whose /dev node is disk ("/dev/sdb"); nullopt when it is none.
std::optional<DiskContents> ContentsOfDisk(const std::string& disk);

// The kernel's sequence number of the medium now in the disk whose /dev node
// is disk (its diskseq), new for every medium put in, also into the same
// device; "" where the kernel keeps none.
std::string MediumSequence(const std::string& disk);

// A removable disk, with or without a medium.
struct RemovableDevice {
    std::string port;  // as in BlockDeviceOrigin
    DriveType type = DRIVE_REMOVABLE;
    std::string device;  // "/dev/sdb"
};

// Sorted by port.
std::vector<RemovableDevice> RemovableDevices();

}  // namespace platform
