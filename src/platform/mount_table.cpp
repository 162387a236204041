#include "platform/mount_table.h"

#include "platform/host_path.h"

#include <fstream>
#include <sstream>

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

}  // namespace platform
