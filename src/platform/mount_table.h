// The mounted file systems as /proc/self/mounts lists them.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct MountEntry {
    std::string device;
    std::string mountPoint;
    std::string fsType;
};

// In mount order; empty when the table cannot be read.
std::vector<MountEntry> ReadMountTable();

// The entry whose mount point holds the normalised absolute path most
// closely (the last mounted among equals, since it hides the others), or
// nullptr.
const MountEntry* MountHolding(const std::vector<MountEntry>& mounts, const std::string& path);

}  // namespace platform
