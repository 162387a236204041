// The desktop's disk service for a test, real and private: a system bus of
// its own (dbus-daemon), the udev daemon and udisks2 on that bus, and USB
// sticks made of ext4 images on loop devices that udisks attaches, mounts
// under /media/root and unmounts as it does for a user. Start() points
// DBUS_SYSTEM_BUS_ADDRESS at the private bus, so that the code under test
// finds the service there; Stop() sets it back.
//
// Only one udev daemon can run on a machine: kits take turns through a lock
// file, and a kit refuses to start beside a udev daemon it did not start.
// Where the machine refuses (not root, a program missing, the lock held too
// long, no loop devices, a mount refused), Start() is false and WhyNot()
// says why, so that a test can say it was skipped.
//
// Stop(), which the destructor calls, leaves the machine as the kit found
// it: the daemons ended (each by its process id), the sticks unmounted and
// detached, what the daemons made removed (/run/udev, /run/udisks2,
// /var/lib/udisks2, /run/mount, /media/root, the links udev made in /dev)
// where it was not there before, and the device nodes whose permissions udev
// changed set back. The daemons are also ended when the thread that started
// them dies.
#pragma once

#include "support/device_nodes.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class DiskServiceKit {
public:
    DiskServiceKit() = default;
    ~DiskServiceKit();
    DiskServiceKit(const DiskServiceKit&) = delete;
    DiskServiceKit& operator=(const DiskServiceKit&) = delete;

    // Starts the bus, udev and udisks and waits until udisks is on the bus.
    bool Start();
    // True when everything ended as asked and was removed; else WhyNot()
    // says what had to be forced or was left.
    bool Stop();
    const std::string& WhyNot() const { return m_whyNot; }
    // "unix:path=<the kit's folder>/system_bus_socket".
    const std::string& BusAddress() const { return m_busAddress; }

    // A stick of bytes bytes with an ext4 file system labelled label, or
    // with partitions > 0 that many partitions of equal size, each with one
    // (labelled label, label2, label3, ...), attached through udisks and not
    // mounted. A removable stick's device reads as removable in /sys/block,
    // as a USB stick's does; else it is a fixed disk. Returns when udisks
    // knows its file systems: the loop device ("/dev/loop3"), or "" with
    // WhyNot() saying why.
    std::string AttachStick(const std::string& label, std::uint64_t bytes, bool removable, int partitions = 0);
    // The stick of that label put in again after Detach(), as it was left.
    std::string Reattach(const std::string& label, bool removable);
    // The device of a partition of a stick's device: "/dev/loop3p1".
    static std::string Partition(const std::string& device, int number);

    // udisksctl mount: the mount point ("/media/root/LABEL"), or "".
    std::string Mount(const std::string& device);
    // udisksctl unmount.
    bool Unmount(const std::string& device);
    // Pulls an unmounted stick: udisksctl loop-delete. Its image stays for
    // Reattach().
    bool Detach(const std::string& device);

    // Stops and continues udisks (SIGSTOP, SIGCONT): a service that takes
    // calls and never answers them.
    bool Freeze();
    bool Thaw();
    // What udisks has written to its log so far.
    std::string ServiceLog() const;

    // Where device is mounted now, as /proc/self/mountinfo lists it; "" when
    // nowhere.
    static std::string MountPointOf(const std::string& device);
    // Whether a loop device has its image attached.
    static bool IsAttached(const std::string& device);

private:
    struct Image {
        std::filesystem::path file;
        int partitions = 0;
    };
    struct Stick {
        std::string device;
        std::string label;
        std::string removableFile;  // the sysfs file bound over; "" for a fixed disk
    };

    bool Refuse(const std::string& why);
    void Note(const std::string& what);
    bool TakeLock();
    void ReleaseLock();
    bool StartDaemons();
    bool MakeImage(const std::string& label, std::uint64_t bytes, int partitions);
    bool Insert(const std::string& label, bool removable);
    std::vector<std::string> FileSystemsOf(const std::string& device, int partitions) const;
    void RemoveStick(const Stick& stick);
    void EndDaemon(pid_t& pid, const char* name);
    void RemoveWhatDaemonsMade();
    bool RunTool(const std::vector<std::string>& args, std::string& output, const std::string& input = "") const;

    std::string m_whyNot;
    std::string m_left;  // what Stop() had to force or leave
    int m_lockFd = -1;
    std::filesystem::path m_work;
    std::string m_busAddress;
    std::optional<std::string> m_savedBusAddress;
    bool m_busAddressSet = false;
    pid_t m_bus = -1;
    pid_t m_udev = -1;
    pid_t m_udisks = -1;
    std::vector<std::filesystem::path> m_madeByDaemons;  // paths that were not there at Start()
    DeviceNodes m_devices;                               // /dev at Start()
    std::map<std::string, Image> m_images;
    std::vector<Stick> m_sticks;  // attached now
};

}  // namespace testsupport
