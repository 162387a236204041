// Drive-level questions: type, free space, whether a medium is present.
#pragma once

#include "platform/win_types.h"

#include <cstdint>
#include <string>

namespace platform {

// Type of the drive of a root such as "E:\": the declared type of the drive
// map, else from the file system that holds the target (iso9660/udf CD-ROM;
// nfs, cifs, smb3, fuse.sshfs remote; tmpfs, ramfs RAM disk; a removable block
// device removable; otherwise fixed). DRIVE_NO_ROOT_DIR for an unmapped letter
// or a bad root; DRIVE_UNKNOWN for a folder drive without a medium whose type
// is not declared (there is no file system to ask); DRIVE_REMOVABLE for such
// a mount-point drive.
DriveType GetDriveType(const std::string& root);

// Free space of the drive that holds path, as GetDiskFreeSpaceExA gives it.
// Any of the outputs may be null. A declared capacity limits all three.
bool GetDiskFreeSpaceEx(const std::string& path, std::uint64_t* freeToCaller,
                        std::uint64_t* totalBytes, std::uint64_t* totalFree);

// Whether the drive of root holds a readable medium (GetVolumeInformationA
// asking for nothing succeeds): on a mount-point drive, something mounted
// there now. Asks no service: a medium put into a removable device and not
// yet mounted is absent until MountInsertedMedium (safe_removal.h) has
// mounted it, as Windows takes notice of it when asked.
bool IsMediumPresent(const std::string& root);

}  // namespace platform
