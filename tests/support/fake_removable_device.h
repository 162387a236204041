// A removable block device without hardware, holding a medium that nothing
// has mounted: the block folders of sysfs (/sys/block, /sys/class/block,
// /sys/devices/virtual/block) are covered with a tmpfs that lists this one
// disk and its partitions as the kernel lists them (dev, removable, size,
// uevent; a partition's folder inside its disk's, with its number in
// "partition"). The host's own block devices are hidden meanwhile.
//
// The covering mounts are made in the mount namespace of the process's own
// (EnterPrivateMountNamespace), never on the host. Where the process may not
// have one or may not mount (not root), Ready() is false.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Gives the process a mount namespace of its own whose mounts reach nobody
// else, once: later calls tell how the first went. A test program calls it
// first thing, before the drive map is first asked (the map watches the
// mount table of the namespace it was first asked in), and from the thread
// whose later threads run the test.
bool EnterPrivateMountNamespace();

class FakeRemovableDevice {
public:
    // "/dev/<name>" with partitions "/dev/<name>1" .. "/dev/<name><partitions>".
    FakeRemovableDevice(const std::string& name, int partitions);
    ~FakeRemovableDevice();
    FakeRemovableDevice(const FakeRemovableDevice&) = delete;
    FakeRemovableDevice& operator=(const FakeRemovableDevice&) = delete;

    bool Ready() const { return m_ready; }
    // "/dev/<name>".
    std::string Device() const { return "/dev/" + m_name; }
    // The letter of its drive in the drive map in force, 0 without one.
    char Letter() const;

private:
    bool Build(int partitions) const;

    std::string m_name;
    std::vector<std::string> m_covered;
    bool m_ready = false;
};

}  // namespace testsupport
