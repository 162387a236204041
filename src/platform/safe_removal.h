// Safe removal of a medium before the user pulls it: its file system is
// unmounted through the desktop's disk service (udisks2 on the system bus),
// as the file manager's eject does; and a medium put in is mounted the same
// way where nothing else does.
//
// The service is never let have the desktop ask for a password
// (auth.no_user_interaction): a medium it would need authorisation for is
// refused at once. Every call, the connection to the bus included, ends
// within kDiskServiceWait or as soon as its cancel token is set, and then
// leaves the medium as it is. Since a call may wait that long, it belongs on
// a thread other than the user-interface thread.
#pragma once

#include "platform/cancel_token.h"

#include <chrono>
#include <string>

namespace platform {

// The longest the disk service is waited for in one call below.
inline constexpr std::chrono::seconds kDiskServiceWait{10};

// Unmounts the medium in the drive of root ("E:\"), unless the folder keep
// (the user data directory) lies on it: on its file system, or in one
// mounted below a folder of it. Only a removable medium mounted from a block
// device on a mount-point drive is unmounted. False, and nothing changed,
// where there is nothing to unmount, no system bus or disk service, the
// service refuses (a file still open, no permission without asking), or the
// wait ends first: the caller goes on as before.
bool ReleaseMedium(const std::string& root, const std::string& keep, const CancelToken& cancel);

// Whether the drive of root is a removable device holding a medium that
// nothing has mounted, which MountInsertedMedium would mount. Asks no
// service.
bool HasMediumToMount(const std::string& root);

// Mounts, through the same service, the medium just put into the removable
// device of root when nothing has mounted it by itself (no desktop session
// mounts media here): the first of its partitions that the service mounts,
// else the whole medium, all within one kDiskServiceWait. False where the
// device holds no medium, there is no service, it refuses every one, or the
// wait ends first.
bool MountInsertedMedium(const std::string& root, const CancelToken& cancel);

// The disk service's object of a block device ("/dev/sdb1" ->
// "/org/freedesktop/UDisks2/block_devices/sdb1"), bytes other than letters
// and digits escaped as "_" and two hexadecimal digits.
std::string DiskServiceObject(const std::string& device);

}  // namespace platform
