/*
 * Walks /dev twice: Snapshot records the mode and owner of what it finds by path, and Restore
 * compares a second walk with that record and undoes the differences. Both go through
 * ForEachEntry, so they look at the same selection of entries, with a symlink seen as itself and
 * not as its target. Restore uses the snapshot up, so another Restore does nothing until Snapshot
 * has run again.
 */
#include "support/device_nodes.h"

#include <algorithm>
#include <functional>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// Calls visit with every entry of /dev on the file system of /dev itself.
void ForEachEntry(const std::function<void(const fs::path&, const struct stat&)>& visit)
{
    struct stat top {};
    if (::lstat("/dev", &top) != 0)
        return;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator("/dev", fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        struct stat entry {};
        if (::lstat(it->path().c_str(), &entry) != 0)
            continue;
        // A mount point reports the device number of the file system mounted on it, so /dev/pts is
        // neither visited nor entered.
        if (entry.st_dev != top.st_dev) {
            it.disable_recursion_pending();
            continue;
        }
        visit(it->path(), entry);
    }
}

}  // namespace

void DeviceNodes::Snapshot()
{
    m_nodes.clear();
    ForEachEntry([&](const fs::path& path, const struct stat& entry) {
        m_nodes[path] = {entry.st_mode, entry.st_uid, entry.st_gid};
    });
}

std::vector<std::string> DeviceNodes::Restore()
{
    // Without a snapshot every link of /dev would count as new.
    if (m_nodes.empty())
        return {};
    // Collected here and removed after the walk, so that no entry disappears under the iterator.
    std::vector<fs::path> newLinks, newFolders;
    ForEachEntry([&](const fs::path& path, const struct stat& entry) {
        const auto before = m_nodes.find(path);
        if (before == m_nodes.end()) {
            if (S_ISLNK(entry.st_mode))
                newLinks.push_back(path);
            else if (S_ISDIR(entry.st_mode))
                newFolders.push_back(path);
            return;
        }
        if (!S_ISCHR(entry.st_mode) && !S_ISBLK(entry.st_mode))
            return;
        const Node& was = before->second;
        if (entry.st_uid != was.uid || entry.st_gid != was.gid)
            ::lchown(path.c_str(), was.uid, was.gid);
        if ((entry.st_mode & 07777) != (was.mode & 07777))
            ::chmod(path.c_str(), was.mode & 07777);
    });
    std::vector<std::string> left;
    std::error_code error;
    for (const fs::path& link : newLinks)
        fs::remove(link, error);
    // Deeper folders sort after the folders that hold them.
    std::sort(newFolders.rbegin(), newFolders.rend());
    for (const fs::path& folder : newFolders) {
        // remove takes a folder only when it is empty; one that still holds a new device node
        // stays and is reported.
        if (!fs::remove(folder, error))
            left.push_back(folder.string() + ": " + error.message());
    }
    m_nodes.clear();
    return left;
}

}  // namespace testsupport
