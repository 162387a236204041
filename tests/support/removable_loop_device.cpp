/*
 * Builds a disk image, attaches it with losetup and makes the kernel report the loop device as
 * removable. The constructor runs Attach, which goes from the private namespace to the image, the
 * loop device, its partitions in sysfs and last the covering mount. A step that fails goes through
 * Refuse and leaves Ready() false. The destructor undoes just the steps whose results were stored
 * in m_name and m_removable.
 */
#include "support/removable_loop_device.h"

#include "platform/drive_map.h"

#include "support/child_process.h"
#include "support/test_dir.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/mount.h>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

constexpr std::uint32_t kSectorBytes = 512;
constexpr std::uint32_t kSectors = 65536;
constexpr std::uint32_t kFirstSector = 2048;

void PutLittleEndian(std::array<char, kSectorBytes>& sector, std::size_t at, std::uint32_t value)
{
    // Lowest byte first: 2048 (0x800) is stored as 00 08 00 00.
    for (int i = 0; i < 4; ++i)
        sector[at + std::size_t(i)] = char((value >> (8 * i)) & 0xFF);
}

// A sparse image with a DOS partition table of Linux partitions.
bool WriteImage(const fs::path& image, int partitions)
{
    std::array<char, kSectorBytes> table{};
    // The partitions share the 63488 sectors after the first 2048: two get 31744 each and start at
    // sectors 2048 and 33792.
    const std::uint32_t each = partitions > 0 ? (kSectors - kFirstSector) / std::uint32_t(partitions) : 0;
    for (int i = 0; i < partitions; ++i) {
        // The 16-byte entries begin at 446 and the signature sits at 510, so partitions must not
        // be more than four.
        const std::size_t entry = 446 + 16 * std::size_t(i);
        table[entry + 4] = char(0x83);
        PutLittleEndian(table, entry + 8, kFirstSector + std::uint32_t(i) * each);
        PutLittleEndian(table, entry + 12, each);
    }
    if (partitions > 0) {
        table[510] = char(0x55);
        table[511] = char(0xAA);
    }
    std::ofstream out(image, std::ios::binary | std::ios::trunc);
    out.write(table.data(), table.size());
    out.close();
    std::error_code error;
    // Growing the file by its length leaves the rest a hole that reads as zeros, so the 32 MiB
    // take almost no disk space.
    fs::resize_file(image, std::uintmax_t(kSectors) * kSectorBytes, error);
    return out && !error;
}

}  // namespace

bool EnterPrivateMountNamespace()
{
    // A new namespace inherits shared propagation, so without the recursive MS_PRIVATE the mounts
    // made here could still reach the host. The static runs both calls once and keeps the result.
    static const bool entered =
        ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return entered;
}

RemovableLoopDevice::RemovableLoopDevice(const fs::path& folder, int partitions)
{
    m_ready = Attach(folder, partitions);
}

RemovableLoopDevice::~RemovableLoopDevice()
{
    if (!m_removable.empty())
        ::umount2(m_removable.c_str(), MNT_DETACH);
    // m_name is set as soon as losetup succeeds, so the loop device is detached even when a later
    // step of Attach refused.
    if (!m_name.empty()) {
        std::string output;
        RunProgram({"losetup", "-d", Device()}, EnvironmentWith("LC_ALL", "C"), output);
    }
}

std::string RemovableLoopDevice::Name(int partition) const
{
    return partition == 0 ? m_name : m_name + "p" + std::to_string(partition);
}

char RemovableLoopDevice::Letter() const
{
    for (const platform::DriveSpec& drive : *platform::Drives())
        if (drive.device == Device())
            return drive.letter;
    return 0;
}

bool RemovableLoopDevice::Refuse(const std::string& why)
{
    m_whyNot = why;
    return false;
}

bool RemovableLoopDevice::Attach(const fs::path& folder, int partitions)
{
    if (!EnterPrivateMountNamespace())
        return Refuse("no mount namespace of the process's own (not root)");
    const fs::path image = folder / "removable.img";
    if (!WriteImage(image, partitions))
        return Refuse("cannot write " + image.string());
    std::string output;
    if (!RunProgram({"losetup", "--find", "--show", "--partscan", image.string()}, EnvironmentWith("LC_ALL", "C"),
                    output))
        return Refuse("losetup: " + output);
    // "/dev/loop7\n".
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    m_name = fs::path(output).filename().string();
    const fs::path sysfs = fs::path("/sys/block") / m_name;
    // Kernels without the DOS table parser are told the partitions.
    if (partitions > 0 && !fs::exists(sysfs / Name(1)) &&
        !RunProgram({"partx", "--add", Device()}, EnvironmentWith("LC_ALL", "C"), output))
        return Refuse("partx: " + output);
    // Partition entries may appear some time after the scan; the five seconds are one limit for
    // all partitions together, not for each.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (int number = 1; number <= partitions; ++number) {
        while (!fs::exists(sysfs / Name(number))) {
            if (std::chrono::steady_clock::now() > deadline)
                return Refuse("the partitions of " + Device() + " do not show");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // The attribute in sysfs cannot be written, so a file is bound over it. m_removable is set
    // only once that mount stands, which keeps the destructor from unmounting something else.
    const fs::path one = folder / "removable";
    TestDir::WriteFile(one, "1\n");
    if (::mount(one.c_str(), (sysfs / "removable").c_str(), nullptr, MS_BIND, nullptr) != 0)
        return Refuse("cannot mount over " + (sysfs / "removable").string());
    m_removable = sysfs / "removable";
    return true;
}

}  // namespace testsupport
