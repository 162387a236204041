#include "platform/link_free_path.h"

#include "platform/drive_path.h"
#include "platform/file_system.h"

#include <cerrno>

#include <sys/stat.h>

namespace platform {

namespace {

std::string HostFolderOf(const std::string& hostPath)
{
    return hostPath.substr(0, hostPath.rfind('/'));
}

}  // namespace

bool MakeFoldersWithoutLinks(const std::string& trustedFolder, const std::string& path)
{
    if (!MakeSureDirectoryPathExists(trustedFolder))
        return false;
    DrivePath trusted;
    DrivePath target;
    if (!ResolvePath(trustedFolder, trusted) || !ResolvePath(path, target))
        return false;
    const std::string folder = HostFolderOf(target.hostPath);
    const std::string& base = trusted.hostPath;
    if (folder.compare(0, base.size(), base) != 0 || (folder.size() > base.size() && folder[base.size()] != '/')) {
        errno = EINVAL;
        return false;
    }
    for (std::size_t end = base.size(); end < folder.size();) {
        end = std::min(folder.find('/', end + 1), folder.size());
        const std::string step = folder.substr(0, end);
        struct stat st;
        if (::lstat(step.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                continue;
            errno = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
            return false;
        }
        if (errno != ENOENT)
            return false;
        if (target.drive->readOnly) {
            errno = EROFS;
            return false;
        }
        if (::mkdir(step.c_str(), 0777) != 0)
            return false;
    }
    return true;
}

bool IsRegularFileOrNothing(const std::string& path)
{
    DrivePath resolved;
    if (!ResolvePath(path, resolved))
        return false;
    struct stat st;
    if (::lstat(resolved.hostPath.c_str(), &st) != 0)
        return errno == ENOENT;
    if (S_ISREG(st.st_mode))
        return true;
    errno = S_ISLNK(st.st_mode) ? ELOOP : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return false;
}

bool InSameFolder(const std::string& a, const std::string& b)
{
    DrivePath first;
    DrivePath second;
    if (!ResolvePath(a, first) || !ResolvePath(b, second))
        return false;
    struct stat firstFolder;
    struct stat secondFolder;
    return ::stat(HostFolderOf(first.hostPath).c_str(), &firstFolder) == 0 &&
           ::stat(HostFolderOf(second.hostPath).c_str(), &secondFolder) == 0 &&
           firstFolder.st_dev == secondFolder.st_dev && firstFolder.st_ino == secondFolder.st_ino;
}

}  // namespace platform
