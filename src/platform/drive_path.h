// A Windows-style path resolved onto the drive map, for the operations of
// the platform layer.
#pragma once

#include "platform/drive_map.h"

#include <memory>
#include <string>
#include <string_view>

namespace platform {

struct DrivePath {
    std::shared_ptr<const DriveSpec> drive;  // holds the snapshot of the map it was resolved on
    std::string hostPath;  // normalised; the drive's target, then the components below the root

    bool IsRoot() const { return hostPath.size() == drive->target.size(); }
    // The last component, or "" for the root.
    std::string_view Name() const
    {
        return IsRoot() ? std::string_view() : std::string_view(hostPath).substr(hostPath.rfind('/') + 1);
    }
};

// Fails (errno ENOENT) when the path does not begin with a mapped letter and
// a colon, and (errno ENOMEDIUM) on a mount-point drive without its medium.
bool ResolvePath(const std::string& winPath, DrivePath& resolved);

// ResolvePath for an operation that changes the medium: also fails (errno
// EROFS) on a read-only drive.
bool ResolvePathForChange(const std::string& winPath, DrivePath& resolved);

// Whether the drive's medium is in: mounted where the drive needs that, and
// its target a folder.
bool DriveRootExists(const DriveSpec& drive);

}  // namespace platform
