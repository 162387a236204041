/*
 * Limits a block device's transfer rate by writing to cgroup control files. The constructor checks
 * for root and a block device, then chooses v2 if both io and memory are offered there, else v1 if
 * its throttle file exists. Each way records what it changed in m_ownGroup or m_rootThrottled, and
 * the destructor goes by these, so a setup that failed halfway is undone too.
 */
#include "support/throttled_device.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

const fs::path kV2Root = "/sys/fs/cgroup";
const fs::path kV1Blkio = "/sys/fs/cgroup/blkio";

// Writes text into a control file in one write, as the kernel takes it.
bool WriteControl(const fs::path& file, const std::string& text, std::string& why)
{
    std::ofstream out(file);
    // The stream buffers the text, so the kernel's refusal shows only at the flush; without it the
    // failure would surface in the destructor, where nobody looks.
    if (out << text && out.flush())
        return true;
    why = "writing \"" + text + "\" to " + file.string() + ": " + std::strerror(errno);
    return false;
}

std::string ReadControl(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool HasWord(const std::string& text, const std::string& word)
{
    std::stringstream words(text);
    // Compares whole words, so a controller whose name merely contains "io" does not count.
    for (std::string found; words >> found;)
        if (found == word)
            return true;
    return false;
}

// The v2 group of this process, from its "0::/path" line.
fs::path OwnV2Group()
{
    std::ifstream in("/proc/self/cgroup");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("0::"))
            return kV2Root / fs::path(line.substr(3)).relative_path();
    return {};
}

}  // namespace

ThrottledDevice::ThrottledDevice(const std::string& device, std::uint64_t writeBytesPerSecond,
                                 std::uint64_t readBytesPerSecond)
{
    struct stat st;
    if (::geteuid() != 0) {
        Refuse("not root");
        return;
    }
    if (::stat(device.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) {
        Refuse(device + " is not a block device");
        return;
    }
    // st_rdev is the device the node stands for; st_dev would be the file system that holds the
    // node.
    m_numbers = std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    const std::string v2Controllers = ReadControl(kV2Root / "cgroup.controllers");
    if (HasWord(v2Controllers, "io") && HasWord(v2Controllers, "memory"))
        m_ready = ThrottleInOwnGroup(writeBytesPerSecond, readBytesPerSecond);
    else if (fs::exists(kV1Blkio / "blkio.throttle.write_bps_device"))
        m_ready = ThrottleRootGroup(writeBytesPerSecond, readBytesPerSecond);
    else
        Refuse("no block I/O controller: neither io in " + (kV2Root / "cgroup.controllers").string() + " nor " +
               (kV1Blkio / "blkio.throttle.write_bps_device").string());
}

ThrottledDevice::~ThrottledDevice()
{
    std::string ignored;
    if (m_rootThrottled) {
        // A rate of 0 removes the device's rule in v1.
        WriteControl(kV1Blkio / "blkio.throttle.write_bps_device", m_numbers + " 0", ignored);
        WriteControl(kV1Blkio / "blkio.throttle.read_bps_device", m_numbers + " 0", ignored);
    }
    if (!m_ownGroup.empty()) {
        // The process has to leave first, since the kernel refuses to remove a group that still
        // has members.
        WriteControl(m_formerGroup / "cgroup.procs", std::to_string(::getpid()), ignored);
        ::rmdir(m_ownGroup.c_str());
    }
}

bool ThrottledDevice::Refuse(const std::string& why)
{
    m_whyNot = why;
    return false;
}

bool ThrottledDevice::ThrottleInOwnGroup(std::uint64_t writeBytesPerSecond, std::uint64_t readBytesPerSecond)
{
    std::string why;
    m_formerGroup = OwnV2Group();
    if (m_formerGroup.empty())
        return Refuse("no cgroup v2 group in /proc/self/cgroup");
    // A child group gets its io and memory files only when the parent enables those controllers
    // for its children, so this comes before the limit is written.
    if (!WriteControl(kV2Root / "cgroup.subtree_control", "+io +memory", why))
        return Refuse(why);
    const fs::path group = kV2Root / ("kvtest-throttle-" + std::to_string(::getpid()));
    if (::mkdir(group.c_str(), 0755) != 0)
        return Refuse("mkdir " + group.string() + ": " + std::strerror(errno));
    // Stored before the limits are tried, so the destructor removes the group even if they are
    // refused.
    m_ownGroup = group;
    // For example "7:3 wbps=1000000 rbps=2000000".
    const std::string limit =
        m_numbers + " wbps=" + std::to_string(writeBytesPerSecond) + " rbps=" + std::to_string(readBytesPerSecond);
    // The limit is in place before the process joins, so nothing it writes in the group goes
    // unthrottled.
    if (!WriteControl(group / "io.max", limit, why) ||
        !WriteControl(group / "cgroup.procs", std::to_string(::getpid()), why))
        return Refuse(why);
    return true;
}

bool ThrottledDevice::ThrottleRootGroup(std::uint64_t writeBytesPerSecond, std::uint64_t readBytesPerSecond)
{
    std::string why;
    // Set before the writes: if the second fails, the destructor still lifts the first.
    m_rootThrottled = true;
    if (!WriteControl(kV1Blkio / "blkio.throttle.write_bps_device",
                      m_numbers + " " + std::to_string(writeBytesPerSecond), why) ||
        !WriteControl(kV1Blkio / "blkio.throttle.read_bps_device", m_numbers + " " + std::to_string(readBytesPerSecond),
                      why))
        return Refuse(why);
    return true;
}

}  // namespace testsupport
