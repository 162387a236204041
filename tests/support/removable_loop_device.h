// A removable disk without hardware, holding a medium that nothing has
// mounted: a loop device on an image in a test folder (with partitions where
// asked), which reads as removable in the process's own mount namespace (a
// file holding "1" is mounted over its sysfs "removable"), as a USB stick's
// disk does. Elsewhere it is a fixed loop device that nobody lists.
//
// The covering mount is made in the mount namespace of the process's own
// (EnterPrivateMountNamespace), never on the host. Where the process may not
// have one, may not mount or has no loop devices (not root), Ready() is
// false and WhyNot() says why.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// Gives the process a mount namespace of its own whose mounts reach nobody
// else, once: later calls tell how the first went. A test program calls it
// first thing, before the drive map is first asked (the map watches the
// mount table of the namespace it was first asked in), and from the thread
// whose later threads run the test.
bool EnterPrivateMountNamespace();

class RemovableLoopDevice {
public:
    // With partitions > 0, that many partitions of equal size (no file
    // system on any of them).
    RemovableLoopDevice(const std::filesystem::path& folder, int partitions);
    ~RemovableLoopDevice();
    RemovableLoopDevice(const RemovableLoopDevice&) = delete;
    RemovableLoopDevice& operator=(const RemovableLoopDevice&) = delete;

    bool Ready() const { return m_ready; }
    const std::string& WhyNot() const { return m_whyNot; }
    // "/dev/loop7".
    std::string Device() const { return "/dev/" + m_name; }
    // The kernel's name of the disk ("loop7") or of one of its partitions
    // ("loop7p1").
    std::string Name(int partition = 0) const;
    // The letter of its drive in the drive map in force, 0 without one.
    char Letter() const;

private:
    bool Attach(const std::filesystem::path& folder, int partitions);
    bool Refuse(const std::string& why);

    std::string m_name;
    std::filesystem::path m_removable;  // the sysfs file covered
    bool m_ready = false;
    std::string m_whyNot;
};

}  // namespace testsupport
