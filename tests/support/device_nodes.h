// /dev as it was, to be set back after a udev daemon of a test ran: the
// links and folders it made go, and the device nodes whose owner or mode
// its rules changed get theirs back. Device nodes the kernel made meanwhile
// (a loop device's partitions) stay. Other file systems mounted below /dev
// (/dev/pts, /dev/shm) are left out.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

class DeviceNodes {
public:
    // Notes /dev as it is now.
    void Snapshot();
    // Sets /dev back to the snapshot; returns what could not be removed.
    std::vector<std::string> Restore();

private:
    struct Node {
        mode_t mode = 0;
        uid_t uid = 0;
        gid_t gid = 0;
    };

    std::map<std::filesystem::path, Node> m_nodes;
};

}  // namespace testsupport
