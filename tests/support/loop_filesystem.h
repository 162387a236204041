// A file system of its own for a test: an image file in a work folder, put on
// a loop device, formatted and mounted on a folder for the life of the
// object; exFAT through its FUSE driver (exfat-fuse), as a stick that
// ignores letter case is mounted without the kernel's driver. A test can cut it as a power cut does (FS_IOC_SHUTDOWN)
// and then Remount() it, which replays its log as the next boot would. Where the machine refuses (not root, no losetup
// or mkfs, no free loop device, the mount refused), Ready() is false and WhyNot() says why, so that the test can say it
// was skipped. The destructor unmounts, detaches the loop device and removes the image, whatever state the test left it
// in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// This process's environment without the test hooks' settings, and with
// KV_TEST_CUT_AFTER_PLACED=cutAfter unless cutAfter is 0: the environment of
// a child run that a test cuts as a power cut does.
std::vector<std::string> CutRunEnvironment(long cutAfter);

class LoopFilesystem {
public:
    enum class Type { Xfs, Ext4, Exfat };

    // The smallest image mkfs takes for the type (XFS refuses less than
    // 300 MB).
    static std::uint64_t SmallestBytes(Type type);
    static const char* Name(Type type);

    // Makes workFolder/<name>.img of bytes bytes and mounts it on
    // workFolder/<name> with mountOptions, as mount -o takes them: "dirsync"
    // and "sync", and the file system's own ("noauto_da_alloc" for ext4;
    // for exFAT those of its FUSE driver).
    LoopFilesystem(const std::filesystem::path& workFolder, const std::string& name, Type type, std::uint64_t bytes,
                   const std::string& mountOptions = "");
    ~LoopFilesystem();
    LoopFilesystem(const LoopFilesystem&) = delete;
    LoopFilesystem& operator=(const LoopFilesystem&) = delete;

    bool Ready() const { return m_mounted; }
    const std::string& WhyNot() const { return m_whyNot; }
    const std::filesystem::path& MountPoint() const { return m_mountPoint; }
    // The loop device, "/dev/loop3"; empty when none was attached.
    const std::string& Device() const { return m_device; }

    // Puts everything written so far on the image.
    bool Sync();
    // Unmounts and mounts again: what a reboot after a power cut makes of
    // the file system. False (WhyNot() says why) when either step fails. It
    // waits (2 minutes at most) while a mount namespace made by another
    // program still holds a copy of the mount.
    bool Remount();
    // The same with other mount options, from now on.
    bool Remount(const std::string& mountOptions);

private:
    bool Refuse(const std::string& why);
    bool Mount();
    bool Unmount();

    Type m_type;
    std::string m_options;
    std::filesystem::path m_image;
    std::filesystem::path m_mountPoint;
    std::string m_device;
    bool m_mounted = false;
    std::string m_whyNot;
};

}  // namespace testsupport
