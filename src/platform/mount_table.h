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

// Whether a file system is mounted exactly on the normalised absolute path.
bool IsMountedOn(const std::vector<MountEntry>& mounts, const std::string& path);

// Tells whether the mount table has changed since the last question, without
// reading it: the kernel flags the open table (POLLPRI) at every mount and
// unmount, so a question costs one poll that does not wait.
class MountTableWatch {
public:
    MountTableWatch();
    ~MountTableWatch();
    MountTableWatch(const MountTableWatch&) = delete;
    MountTableWatch& operator=(const MountTableWatch&) = delete;

    // True at the first question, after a change, and always where the
    // table cannot be watched.
    bool Changed();

private:
    int m_fd = -1;
    bool m_asked = false;
};

}  // namespace platform
