/*
 * Builds a pretend disk from ordinary files and links on tmpfs mounts laid over the block folders
 * of sysfs. The constructor needs the private mount namespace first, then covers the folders, then
 * has Build() fill them; m_ready turns true only when the whole chain succeeded. What was mounted
 * is kept in m_covered, so that the destructor takes down just that, after a failure halfway too.
 */
#include "support/fake_removable_device.h"

#include "platform/drive_map.h"

#include "support/test_dir.h"

#include <filesystem>

#include <sched.h>
#include <sys/mount.h>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// The block major of devices numbered by the kernel on demand, with minors
// no real device of a test machine has.
constexpr int kMajor = 259;
constexpr int kFirstMinor = 4000;
constexpr int kSectors = 65536;

const char* const kCoveredFolders[] = {"/sys/block", "/sys/class/block", "/sys/devices/virtual/block"};

void WriteDevice(const fs::path& folder, const std::string& name, int minor, const std::string& type)
{
    TestDir::WriteFile(folder / "dev", std::to_string(kMajor) + ":" + std::to_string(minor) + "\n");
    TestDir::WriteFile(folder / "size", std::to_string(kSectors) + "\n");
    TestDir::WriteFile(folder / "uevent", "MAJOR=" + std::to_string(kMajor) + "\nMINOR=" + std::to_string(minor) +
                                              "\nDEVNAME=" + name + "\nDEVTYPE=" + type + "\n");
}

bool Link(const std::string& target, const fs::path& link)
{
    std::error_code error;
    fs::create_directory_symlink(target, link, error);
    return !error;
}

}  // namespace

bool EnterPrivateMountNamespace()
{
    // The static runs both calls once per process. A new namespace starts with copies that can
    // still share mount events with the originals, so without MS_PRIVATE on the whole tree the
    // covers could reach the host.
    static const bool entered =
        ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return entered;
}

FakeRemovableDevice::FakeRemovableDevice(const std::string& name, int partitions) : m_name(name)
{
    if (!EnterPrivateMountNamespace())
        return;
    for (const char* folder : kCoveredFolders) {
        if (::mount("tmpfs", folder, "tmpfs", 0, "size=1m") != 0)
            return;
        m_covered.emplace_back(folder);
    }
    m_ready = Build(partitions);
}

FakeRemovableDevice::~FakeRemovableDevice()
{
    // The last mounted goes first; MNT_DETACH lets a folder go even while a file in it is still
    // open.
    for (auto folder = m_covered.rbegin(); folder != m_covered.rend(); ++folder)
        ::umount2(folder->c_str(), MNT_DETACH);
}

bool FakeRemovableDevice::Build(int partitions) const
{
    const fs::path disk = fs::path("/sys/devices/virtual/block") / m_name;
    WriteDevice(disk, m_name, kFirstMinor, "disk");
    TestDir::WriteFile(disk / "removable", "1\n");
    // Link targets count from the folder that holds the link: one step up from /sys/block, two
    // from /sys/class/block.
    if (!Link("../devices/virtual/block/" + m_name, fs::path("/sys/block") / m_name) ||
        !Link("../../devices/virtual/block/" + m_name, fs::path("/sys/class/block") / m_name))
        return false;
    for (int number = 1; number <= partitions; ++number) {
        const std::string partition = m_name + std::to_string(number);
        // Partition 2 gets minor 4002, beside 4000 for the disk.
        WriteDevice(disk / partition, partition, kFirstMinor + number, "partition");
        TestDir::WriteFile(disk / partition / "partition", std::to_string(number) + "\n");
        if (!Link("../../devices/virtual/block/" + m_name + "/" + partition, fs::path("/sys/class/block") / partition))
            return false;
    }
    return true;
}

char FakeRemovableDevice::Letter() const
{
    for (const platform::DriveSpec& drive : *platform::Drives())
        if (drive.device == Device())
            return drive.letter;
    return 0;
}

}  // namespace testsupport
