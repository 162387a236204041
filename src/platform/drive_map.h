// Drive letters mapped onto host directories, the way Wine's dosdevices do.
//
// drives.ini in the configuration folder has one section per letter:
//
//   [E:]
//   Path=/srv/media/usb1      host directory that stands in for the drive root
//   Type=removable            fixed | removable | cdrom | remote | ramdisk
//                             (optional; else taken from the file system)
//   Capacity=1474560          (optional) the medium's size in bytes: free space
//                             is what the sizes of the files under Path leave
//                             of it, writes past it fail as on a full medium
//   ReadOnly=1                (optional) a write-protected medium
//   IgnoreCase=1              (optional) names compare without ASCII letter
//                             case, as on FAT or NTFS; 0: exactly. Else the
//                             file system decides
//   MountPoint=1              (optional) Path is where the medium is mounted:
//                             a medium is in only while a file system is
//                             mounted there, never the folder below it
//
// A drive whose Path does not exist is a drive without a medium. A relative
// Path is taken from the configuration folder; an unknown Type or a Capacity
// that is not a number is ignored.
// Beside the declared drives (without drives.ini, C: as the host's root
// directory, so the user's home is on it), every medium mounted under the
// media roots (config.h) gets a free letter from D: on (media_drives.h).
//
// The map is live: every question sees drives.ini and the mounts as they are
// now. A question hands out a snapshot that stays valid while it is held.
#pragma once

#include "platform/ini_file.h"
#include "platform/win_types.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct DriveSpec {
    char letter = 0;                     // 'A' .. 'Z'
    std::string target;                  // host directory of the drive root
    std::optional<DriveType> type;       // declared type, else from the file system
    std::optional<std::uint64_t> capacity;
    bool readOnly = false;
    std::optional<bool> ignoreCase;  // declared case rule, else from the file system
    bool mountPoint = false;         // the medium is what is mounted on target
    bool mediumIn = true;            // of a mount-point drive: something was mounted when the map was made
    std::string device;              // of a removable device without its medium: "/dev/sdb"
};

using DriveMap = std::vector<DriveSpec>;

// The drive map in force now, sorted by letter.
std::shared_ptr<const DriveMap> Drives();

// Why drives.ini, which exists, cannot be read ("PATH cannot be read:
// REASON"): the map is then empty. Empty when it was read or is not there.
std::string DriveMapFault();

// A frozen map is read again only after ReloadConfig, whatever is mounted or
// unmounted meanwhile (a baseline for measuring what the live map costs).
void FreezeDriveMap(bool frozen);

// The drives that a parsed drives.ini declares, sorted by letter, with the
// rules above; a relative Path is taken from configDir. Of two sections of
// one letter the first counts.
std::vector<DriveSpec> DeclaredDrives(const IniFile& ini, const std::string& configDir);

// The mapping of one letter (either case) in the map in force, or nullptr
// when it is not mapped. The pointer holds its snapshot of the map.
std::shared_ptr<const DriveSpec> FindDrive(char letter);

// "E:\dir\file" -> host path. Separators may be '\' or '/', repeated ones
// collapse, "." and ".." are resolved without climbing above the drive root.
// Fails (errno ENOENT) when the path does not begin with a mapped letter and
// a colon.
bool ToHostPath(const std::string& winPath, std::string& hostPath);

// Host path -> drive form, through the mapped target that holds it most
// closely. A directory gets no trailing backslash unless it is a drive root.
// Fails when no mapped drive holds the path.
bool ToDrivePath(const std::string& hostPath, std::string& winPath);

}  // namespace platform
