// The drive type a host folder has from the file system that holds it.
#pragma once

#include "platform/win_types.h"

#include <string>

namespace platform {

// iso9660/udf: CD-ROM; nfs, cifs, smb3, fuse.sshfs: remote; tmpfs, ramfs:
// RAM disk; on a block device the kernel calls removable: removable; else
// fixed. DRIVE_UNKNOWN when the folder does not exist.
DriveType DriveTypeOfFolder(const std::string& folder);

}  // namespace platform
