/*
 * Answers questions about disks by querying libudev and sysfs anew on each call, so nothing is
 * cached and a result describes the host at that moment. The public functions open a udev context,
 * look up or enumerate devices through it, and copy what they need into plain strings and numbers
 * before the handles are released; MediumSequence reads a sysfs file instead. Handles sit in
 * unique_ptrs declared after their context, so they go first on each way out. OriginOfBlockDevice
 * and RemovableDevices both take the port from PortOf, so their port strings can be compared with
 * each other.
 */
#include "platform/block_device.h"

#include <libudev.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <utility>

#include <sys/stat.h>

namespace platform {

namespace {

namespace fs = std::filesystem;

using Udev = std::unique_ptr<udev, decltype(&udev_unref)>;
using Device = std::unique_ptr<udev_device, decltype(&udev_device_unref)>;
using Enumeration = std::unique_ptr<udev_enumerate, decltype(&udev_enumerate_unref)>;

// libudev answers null for a property or attribute a device lacks, and a string_view must not be
// built from null. With an empty view instead, a missing "removable" simply compares unequal to
// "1". The view borrows the device's own string, so it must not outlive the device.
std::string_view OrEmpty(const char* text)
{
    return text ? std::string_view(text) : std::string_view();
}

// The one device a device-mapper device stands on, else the device itself;
// a few levels for a volume on an encrypted partition.
Device BelowMapper(udev* context, Device device)
{
    // Example: dm-1 on dm-0 on sdb1 takes two rounds and ends at sdb1, whose name no longer starts
    // with "dm-". The bound of four ends the walk even if a mapper device is still in hand.
    for (int level = 0; level < 4 && device && OrEmpty(udev_device_get_sysname(device.get())).starts_with("dm-");
         ++level) {
        std::error_code error;
        // The kernel lists here, as symbolic links, the devices a mapper device is built from.
        const fs::path slaves = fs::path(OrEmpty(udev_device_get_syspath(device.get()))) / "slaves";
        fs::path only;
        int count = 0;
        for (const fs::directory_entry& slave : fs::directory_iterator(slaves, error)) {
            only = slave.path();
            ++count;
        }
        // With several devices below, no single one is the origin, so the mapper device itself is
        // the answer. A folder that cannot be read counts zero and ends the same way.
        if (count != 1)
            break;
        // The link is resolved to the device's real folder in sysfs, whose path names the device
        // to udev.
        const fs::path real = fs::canonical(only, error);
        if (error)
            break;
        Device under(udev_device_new_from_syspath(context, real.c_str()), udev_device_unref);
        if (!under)
            break;
        // Replaces the upper device only once the lower one is open, so a failure above leaves the
        // last good device to return.
        device = std::move(under);
    }
    return device;
}

std::string PortOf(udev_device* disk)
{
    // ID_PATH describes the connection, not the medium. A disk without it falls back to its node
    // name, which is not tied to a port.
    const std::string_view byPath = OrEmpty(udev_device_get_property_value(disk, "ID_PATH"));
    if (!byPath.empty())
        return "/dev/disk/by-path/" + std::string(byPath);
    return std::string(OrEmpty(udev_device_get_devnode(disk)));
}

// Any one of three signs is enough: the kernel name, udev's own probe, or the type the SCSI device
// reports.
bool IsOptical(udev_device* disk)
{
    // SCSI peripheral type 5: a CD/DVD drive.
    return OrEmpty(udev_device_get_sysname(disk)).starts_with("sr") ||
           OrEmpty(udev_device_get_property_value(disk, "ID_CDROM")) == "1" ||
           OrEmpty(udev_device_get_sysattr_value(disk, "device/type")) == "5";
}

}  // namespace

std::optional<BlockDeviceOrigin> OriginOfBlockDevice(dev_t number)
{
    const Udev context(udev_new(), udev_unref);
    if (!context)
        return std::nullopt;
    // A number udev has no block device for, such as that of a file system without a real device,
    // gives null here and nullopt below.
    const Device device =
        BelowMapper(context.get(), Device(udev_device_new_from_devnum(context.get(), 'b', number), udev_device_unref));
    if (!device)
        return std::nullopt;
    BlockDeviceOrigin origin;
    udev_device* disk = device.get();
    // For /dev/sdb1 this sets partition to 1 and moves on to sdb, because port, node and
    // "removable" are read from the whole disk. A device that is not a partition keeps partition
    // 0.
    if (OrEmpty(udev_device_get_devtype(disk)) == "partition") {
        const std::string partition(OrEmpty(udev_device_get_sysattr_value(disk, "partition")));
        origin.partition = unsigned(std::strtoul(partition.c_str(), nullptr, 10));
        // The parent belongs to the child device and is not released separately; it stays valid
        // because device lives until the return.
        disk = udev_device_get_parent_with_subsystem_devtype(disk, "block", "disk");
        if (!disk)
            return std::nullopt;
    }
    origin.port = PortOf(disk);
    origin.disk = std::string(OrEmpty(udev_device_get_devnode(disk)));
    origin.removable = OrEmpty(udev_device_get_sysattr_value(disk, "removable")) == "1";
    return origin;
}

std::optional<DiskContents> ContentsOfDisk(const std::string& disk)
{
    struct stat st;
    if (::stat(disk.c_str(), &st) != 0 || !S_ISBLK(st.st_mode))
        return std::nullopt;
    const Udev context(udev_new(), udev_unref);
    // Looked up by device number rather than by name, so a symbolic link to the node works too. A
    // null context gives a null device, which the next check turns away.
    const Device device(context ? udev_device_new_from_devnum(context.get(), 'b', st.st_rdev) : nullptr,
                        udev_device_unref);
    // Partitions are block devices as well, but only a whole disk has contents here.
    if (!device || OrEmpty(udev_device_get_devtype(device.get())) != "disk")
        return std::nullopt;
    DiskContents contents;
    const std::string sectors(OrEmpty(udev_device_get_sysattr_value(device.get(), "size")));
    // The kernel counts a disk's size in 512-byte sectors, whatever the medium's own.
    contents.bytes = std::strtoull(sectors.c_str(), nullptr, 10) * 512;
    const Enumeration children(udev_enumerate_new(context.get()), udev_enumerate_unref);
    // The parent match takes in the disk itself along with what is below it; the DEVTYPE match
    // leaves just the partitions. If the listing fails, the size already found is still returned,
    // with no partitions.
    if (!children || udev_enumerate_add_match_parent(children.get(), device.get()) < 0 ||
        udev_enumerate_add_match_property(children.get(), "DEVTYPE", "partition") < 0 ||
        udev_enumerate_scan_devices(children.get()) < 0)
        return contents;
    std::vector<std::pair<unsigned long, std::string>> numbered;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(children.get()))
    {
        const Device partition(udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)),
                               udev_device_unref);
        // A partition can vanish between the scan and this lookup, for instance when the medium is
        // pulled; it is then left out.
        if (!partition || !udev_device_get_devnode(partition.get()))
            continue;
        const std::string number(OrEmpty(udev_device_get_sysattr_value(partition.get(), "partition")));
        numbered.emplace_back(std::strtoul(number.c_str(), nullptr, 10), udev_device_get_devnode(partition.get()));
    }
    // Sorts by number, since by name sdb10 would come before sdb2.
    std::sort(numbered.begin(), numbered.end());
    for (auto& [number, node] : numbered)
        contents.partitions.push_back(std::move(node));
    return contents;
}

std::string MediumSequence(const std::string& disk)
{
    // "/dev/sdb" becomes "sdb", the name sysfs files the disk under. If the diskseq file cannot be
    // opened, getline leaves the string empty, and that is the answer.
    const std::string name = std::filesystem::path(disk).filename();
    std::ifstream file("/sys/class/block/" + name + "/diskseq");
    std::string sequence;
    std::getline(file, sequence);
    return sequence;
}

std::vector<RemovableDevice> RemovableDevices()
{
    std::vector<RemovableDevice> devices;
    const Udev context(udev_new(), udev_unref);
    const Enumeration disks(context ? udev_enumerate_new(context.get()) : nullptr, udev_enumerate_unref);
    // A device must pass all three filters. Any failure up to the scan yields an empty list, which
    // callers cannot tell from a host without removable disks.
    if (!disks || udev_enumerate_add_match_subsystem(disks.get(), "block") < 0 ||
        udev_enumerate_add_match_property(disks.get(), "DEVTYPE", "disk") < 0 ||
        udev_enumerate_add_match_sysattr(disks.get(), "removable", "1") < 0 ||
        udev_enumerate_scan_devices(disks.get()) < 0)
        return devices;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(disks.get()))
    {
        const Device disk(udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)),
                          udev_device_unref);
        if (!disk || !udev_device_get_devnode(disk.get()))
            continue;
        devices.push_back({PortOf(disk.get()), IsOptical(disk.get()) ? DRIVE_CDROM : DRIVE_REMOVABLE,
                           udev_device_get_devnode(disk.get())});
    }
    std::sort(devices.begin(), devices.end(),
              [](const RemovableDevice& a, const RemovableDevice& b) { return a.port < b.port; });
    return devices;
}

}  // namespace platform
