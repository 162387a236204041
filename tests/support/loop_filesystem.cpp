#include "support/loop_filesystem.h"

#include "support/child_process.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace testsupport {

std::vector<std::string> CutRunEnvironment(long cutAfter)
{
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable)
        if (!std::string(*variable).starts_with("KV_TEST_"))
            environment.emplace_back(*variable);
    if (cutAfter)
        environment.push_back("KV_TEST_CUT_AFTER_PLACED=" + std::to_string(cutAfter));
    return environment;
}

namespace {

// Runs a tool found on PATH; output gets what it wrote to stdout and stderr.
// True when it ran and exited with 0.
bool RunTool(const std::vector<std::string>& args, std::string& output)
{
    return RunProgram(args, EnvironmentWith("LC_ALL", "C"), output);
}

// Waits until no mount of the block device is left anywhere: until it can be
// opened exclusively. False, with errno set, when wait is over before.
bool Released(const std::string& device, std::chrono::seconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const int fd = ::open(device.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        if (errno != EBUSY || std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

}  // namespace

std::uint64_t LoopFilesystem::SmallestBytes(Type type)
{
    return type == Type::Xfs ? 300ull << 20 : 64ull << 20;
}

const char* LoopFilesystem::Name(Type type)
{
    switch (type) {
    case Type::Xfs:
        return "xfs";
    case Type::Ext4:
        return "ext4";
    case Type::Exfat:
        return "exfat";
    }
    return "";
}

LoopFilesystem::LoopFilesystem(const fs::path& workFolder, const std::string& name, Type type, std::uint64_t bytes,
                               const std::string& mountOptions)
    : m_type(type), m_options(mountOptions), m_image(workFolder / (name + ".img")), m_mountPoint(workFolder / name)
{
    if (::geteuid() != 0) {
        Refuse("not root: loop devices and mounts need it");
        return;
    }
    std::error_code error;
    fs::create_directories(m_mountPoint, error);
    if (error) {
        Refuse("cannot create " + m_mountPoint.string() + ": " + error.message());
        return;
    }
    {
        const int fd = ::open(m_image.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const bool sized = fd >= 0 && ::ftruncate(fd, off_t(bytes)) == 0;
        const int sizeError = errno;
        if (fd >= 0)
            ::close(fd);
        if (!sized) {
            Refuse("cannot make the image " + m_image.string() + ": " + std::strerror(sizeError));
            return;
        }
    }
    std::string output;
    if (!RunTool({"losetup", "--find", "--show", m_image.string()}, output)) {
        Refuse("no loop device: " + Trimmed(output));
        return;
    }
    m_device = Trimmed(output);
    const std::vector<std::string> mkfs =
        type == Type::Xfs     ? std::vector<std::string>{"mkfs.xfs", "-q", "-f", m_device}
        : type == Type::Exfat ? std::vector<std::string>{"mkfs.exfat", m_device}
                              // Everything initialized now: no writer of its own in the background.
                              : std::vector<std::string>{
                                    "mkfs.ext4", "-q", "-F", "-E", "lazy_itable_init=0,lazy_journal_init=0", m_device};
    if (!RunTool(mkfs, output)) {
        Refuse(mkfs[0] + " failed: " + Trimmed(output));
        return;
    }
    Mount();
}

LoopFilesystem::~LoopFilesystem()
{
    if (m_mounted && !Unmount())
        ::umount2(m_mountPoint.c_str(), MNT_DETACH);
    std::string output;
    if (!m_device.empty())
        RunTool({"losetup", "--detach", m_device}, output);
    std::error_code ignored;
    fs::remove(m_image, ignored);
    fs::remove(m_mountPoint, ignored);
}

bool LoopFilesystem::Refuse(const std::string& why)
{
    m_whyNot = why;
    return false;
}

bool LoopFilesystem::Mount()
{
    if (m_type == Type::Exfat) {
        std::vector<std::string> mount{"mount.exfat-fuse"};
        if (!m_options.empty())
            mount.insert(mount.end(), {"-o", m_options});
        mount.insert(mount.end(), {m_device, m_mountPoint.string()});
        std::string output;
        if (!RunTool(mount, output))
            return Refuse("mount.exfat-fuse refused: " + Trimmed(output));
        m_mounted = true;
        return true;
    }
    // Options of every file system are flags of the call; the rest are the
    // file system's own.
    unsigned long flags = 0;
    std::string own;
    std::stringstream options(m_options);
    for (std::string option; std::getline(options, option, ',');) {
        if (option == "dirsync")
            flags |= MS_DIRSYNC;
        else if (option == "sync")
            flags |= MS_SYNCHRONOUS;
        else
            own += (own.empty() ? "" : ",") + option;
    }
    if (::mount(m_device.c_str(), m_mountPoint.c_str(), Name(m_type), flags, own.c_str()) != 0)
        return Refuse(std::string("mount ") + Name(m_type) + " -o \"" + m_options +
                      "\" refused: " + std::strerror(errno));
    m_mounted = true;
    return true;
}

bool LoopFilesystem::Unmount()
{
    // A process killed a moment ago may still hold a file of it for a while.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::umount2(m_mountPoint.c_str(), 0) != 0) {
        if (errno != EBUSY || std::chrono::steady_clock::now() > deadline)
            return Refuse("umount " + m_mountPoint.string() + ": " + std::strerror(errno));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    m_mounted = false;
    // A program that made a mount namespace of its own while the file system
    // was mounted (another test, of the disk service, running beside this
    // one) holds a copy of the mount until it ends, and the file system with
    // it: mounted again meanwhile, the device would give that file system
    // back as it is, shut down by a cut, instead of replaying its log.
    if (!Released(m_device, std::chrono::seconds(120)))
        return Refuse(m_device + " still holds the file system after umount " + m_mountPoint.string() +
                      " (mounted in another mount namespace): " + std::strerror(errno));
    return true;
}

bool LoopFilesystem::Sync()
{
    const int fd = ::open(m_mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::syncfs(fd) == 0;
    if (!synced)
        Refuse("syncfs " + m_mountPoint.string() + ": " + std::strerror(errno));
    if (fd >= 0)
        ::close(fd);
    return synced;
}

bool LoopFilesystem::Remount()
{
    return (!m_mounted || Unmount()) && Mount();
}

bool LoopFilesystem::Remount(const std::string& mountOptions)
{
    m_options = mountOptions;
    return Remount();
}

}  // namespace testsupport
