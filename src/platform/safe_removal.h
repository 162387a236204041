// Safe removal of a medium before the user pulls it: its file system is
// unmounted through the desktop's disk service (udisks2 on the system bus),
// as the file manager's eject does; and a medium put in is mounted the same
// way where nothing else does.
#pragma once

#include <string>

namespace platform {

// Unmounts the medium in the drive of root ("E:\"), unless the folder keep
// (the user data directory) lies on it. Only media mounted from a block
// device on a mount-point drive are unmounted. False, and nothing changed,
// where there is nothing to unmount, no system bus or disk service, or the
// service refuses (a file still open, no permission): the caller goes on as
// before.
bool ReleaseMedium(const std::string& root, const std::string& keep);

// Mounts, through the same service, the medium just put into the removable
// device of root when nothing has mounted it by itself (no desktop session
// mounts media here). False where the device holds no medium, or there is
// no service, or it refuses.
bool MountInsertedMedium(const std::string& root);

// The disk service's object of a block device ("/dev/sdb1" ->
// "/org/freedesktop/UDisks2/block_devices/sdb1"), bytes other than letters
// and digits escaped as "_" and two hexadecimal digits.
std::string DiskServiceObject(const std::string& device);

}  // namespace platform
