#include "platform/mount_table.h"

#include "platform/eintr.h"
#include "platform/host_path.h"

#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace platform {

namespace {

// The table writes blanks and backslashes in names as octal escapes ("\040").
std::string Unescape(const std::string& field)
{
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            text += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

}  // namespace

std::vector<MountEntry> ReadMountTable()
{
    std::vector<MountEntry> mounts;
    std::ifstream in("/proc/self/mounts");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        MountEntry entry;
        if (fields >> entry.device >> entry.mountPoint >> entry.fsType) {
            entry.device = Unescape(entry.device);
            entry.mountPoint = Unescape(entry.mountPoint);
            mounts.push_back(std::move(entry));
        }
    }
    return mounts;
}

const MountEntry* MountHolding(const std::vector<MountEntry>& mounts, const std::string& path)
{
    const MountEntry* best = nullptr;
    for (const MountEntry& entry : mounts) {
        if (HostPathHolds(entry.mountPoint, path) && (!best || entry.mountPoint.size() >= best->mountPoint.size()))
            best = &entry;
    }
    return best;
}

bool IsMountedOn(const std::vector<MountEntry>& mounts, const std::string& path)
{
    for (const MountEntry& entry : mounts) {
        if (entry.mountPoint == path)
            return true;
    }
    return false;
}

MountTableWatch::MountTableWatch() : m_fd(::open("/proc/self/mounts", O_RDONLY | O_CLOEXEC))
{}

MountTableWatch::~MountTableWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool MountTableWatch::Changed()
{
    if (m_fd < 0)
        return true;
    pollfd watched{m_fd, POLLPRI, 0};
    const int ready = RetryOnInterrupt([&] { return ::poll(&watched, 1, 0); });
    const bool first = !m_asked;
    m_asked = true;
    return first || ready != 0 || (watched.revents & (POLLPRI | POLLERR)) != 0;
}

}  // namespace platform
