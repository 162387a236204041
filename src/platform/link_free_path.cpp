/*
 * Checks places on the host by what stat reports about them. Both functions resolve their paths
 * first and give false when that fails.
 */
#include "platform/link_free_path.h"

#include "platform/drive_path.h"

#include <cerrno>

#include <sys/stat.h>

namespace platform {

namespace {

std::string HostFolderOf(const std::string& hostPath)
{
    return hostPath.substr(0, hostPath.rfind('/'));
}

}  // namespace

bool IsRegularFileOrNothing(const std::string& path, bool* exists)
{
    DrivePath resolved;
    if (!ResolvePath(path, resolved))
        return false;
    struct stat st;
    const bool found = ::lstat(resolved.hostPath.c_str(), &st) == 0;
    if (exists)
        *exists = found;
    // Only ENOENT proves that nothing is there. Another error, such as a folder that may not be
    // searched, gives false and keeps its errno, with *exists false as well.
    if (!found)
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
    // Device and inode together identify a folder, so different spellings match. Unlike lstat
    // above, stat follows a link that leads to the folder.
    return ::stat(HostFolderOf(first.hostPath).c_str(), &firstFolder) == 0 &&
           ::stat(HostFolderOf(second.hostPath).c_str(), &secondFolder) == 0 &&
           firstFolder.st_dev == secondFolder.st_dev && firstFolder.st_ino == secondFolder.st_ino;
}

}  // namespace platform
