// The mounted file systems of this process, as libmount reads them from
// /proc/self/mountinfo, and its monitor of changes to them.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

struct libmnt_monitor;

namespace platform {

struct MountEntry {
    std::string device;  // the mount source
    std::string mountPoint;
    std::string fsType;
    int id = 0;        // the kernel's number of the mount, unique while it is mounted
    int parentId = 0;  // of the mount it lies on
    dev_t deviceNumber = 0;
    std::string root = "/";  // the folder of the file system seen here: not "/" for a bind mount
};

// In mount order; empty when the table cannot be read.
std::vector<MountEntry> ReadMountTable();

// The entry whose mount point holds the normalised absolute path most
// closely (the last mounted among equals, since it hides the others), or
// nullptr.
const MountEntry* MountHolding(const std::vector<MountEntry>& mounts, const std::string& path);

// The path of folder with its symbolic links resolved, as the mount table
// names it; folder itself where it cannot be resolved.
std::string RealPathOf(const std::string& folder);

// Whether a file system is mounted exactly on the normalised absolute path.
bool IsMountedOn(const std::vector<MountEntry>& mounts, const std::string& path);

// Tells whether the mount table has changed since the last question, without
// reading it: the kernel flags the open table at every mount and unmount, so
// a question costs one poll that does not wait.
class MountTableWatch {
public:
    MountTableWatch();
    ~MountTableWatch();
    MountTableWatch(const MountTableWatch&) = delete;
    MountTableWatch& operator=(const MountTableWatch&) = delete;

    // True at the first question, after a change, and always where the
    // table cannot be watched.
    bool Changed();
    // Readable while a change waits to be asked about (for an event loop);
    // -1 where the table cannot be watched.
    int Descriptor() const { return m_fd; }

private:
    libmnt_monitor* m_monitor = nullptr;
    int m_fd = -1;
    bool m_asked = false;
};

}  // namespace platform
