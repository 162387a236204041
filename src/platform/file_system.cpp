/*
 * Carries out file and folder operations on drive paths: each path is resolved to a host path, and
 * the POSIX calls work on that. Lookups resolve with ResolvePath, while operations that delete,
 * move or change an entry use ResolvePathForChange. The listing functions share ForEachEntry, and
 * both makers of folder chains share MakeHostFolders, which tests the drive's readOnly itself.
 * Deleting and renaming go through quota rather than straight to the system. Several refusals set
 * errno by hand to tell the caller the reason.
 */
#include "platform/file_system.h"

#include "platform/ascii_case.h"
#include "platform/dos_attributes.h"
#include "platform/drive_path.h"
#include "platform/file.h"
#include "platform/file_info.h"
#include "platform/host_path.h"
#include "platform/quota.h"
#include "platform/test_hooks.h"
#include "platform/wildcard.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool IsFolder(const std::string& hostPath)
{
    struct stat st;
    return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes the missing folders of the host folder folder on drive, those after
// its first from characters; followLinks false: a link among them is ELOOP.
bool MakeHostFolders(const DriveSpec& drive, const std::string& folder, std::size_t from, bool followLinks)
{
    // Works from the top down, since mkdir needs the parent. With folder "/m/c/a/b" and from 4,
    // end becomes 6 and then 8, so "/m/c/a" is dealt with before "/m/c/a/b". The min turns npos at
    // the last component into the full length.
    for (std::size_t end = from; end < folder.size();) {
        end = std::min(folder.find('/', end + 1), folder.size());
        const std::string step = folder.substr(0, end);
        struct stat st;
        if ((followLinks ? ::stat(step.c_str(), &st) : ::lstat(step.c_str(), &st)) == 0) {
            if (S_ISDIR(st.st_mode))
                continue;
            // stat never reports a link, so ELOOP arises here only when followLinks is false.
            errno = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
            return false;
        }
        // Reached only for a missing folder: a chain that already exists succeeds on a read-only
        // drive too.
        if (drive.readOnly) {
            errno = EROFS;
            return false;
        }
        // Another process may have made the folder since the lookup. That is accepted only when
        // links may be followed, because IsFolder uses stat and would also accept a link to a
        // folder.
        if (::mkdir(step.c_str(), 0777) != 0 && !(followLinks && errno == EEXIST && IsFolder(step)))
            return false;
    }
    return true;
}

// Calls visit(host folder, name, type) for each entry of the drive folder
// folder but "." and "..", in the order the file system returns them, with
// the type the listing gives (DT_UNKNOWN where the file system gives none);
// none when the folder cannot be read.
template <typename Visit>
void ForEachEntry(const std::string& folder, Visit&& visit)
{
    DrivePath resolved;
    if (folder.empty() || !ResolvePath(folder, resolved))
        return;
    DIR* dir = ::opendir(resolved.hostPath.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string entryName = entry->d_name;
        if (entryName != "." && entryName != "..")
            visit(resolved.hostPath, entryName, entry->d_type);
    }
    ::closedir(dir);
}

}  // namespace

bool FindSpelling(const std::string& path, std::string& spelt)
{
    // At least a drive letter, a colon and one more character are needed, as the first three
    // characters are taken over unchanged.
    if (path.size() < 3 || path[1] != ':')
        return false;
    std::vector<std::string> names;
    // Reduces the path to plain names: "C:\a\..\b" leaves only "b". A ".." with nothing before it
    // is dropped, so the path cannot climb above the root.
    for (std::size_t start = 3; start < path.size();) {
        const std::size_t end = std::min(path.find_first_of("\\/", start), path.size());
        std::string name = path.substr(start, end - start);
        start = end + 1;
        if (name == ".." && !names.empty())
            names.pop_back();
        else if (!name.empty() && name != "." && name != "..")
            names.push_back(std::move(name));
    }
    spelt = path.substr(0, 3);
    // Each round lists the folder spelt so far, so the names must be settled from left to right. A
    // path without names, such as "C:\", is returned without a lookup.
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string found;
        ForEachEntry(spelt, [&](const std::string&, const std::string& entry, unsigned char) {
            // An exact match wins over one that differs in case: for "read", an entry "READ" is
            // taken first, then replaced by "read", after which nothing replaces it.
            if (found != names[i] && EqualsNoCase(entry, names[i]))
                found = entry;
        });
        if (found.empty())
            return false;
        spelt += found;
        if (i + 1 < names.size())
            spelt += '\\';
    }
    return true;
}

bool GetFileInfo(const std::string& path, FileInfo& info)
{
    DrivePath resolved;
    if (!ResolvePath(path, resolved) || !ReadFileInfo(resolved.hostPath, info))
        return false;
    info.name = resolved.Name();
    return true;
}

bool LookUpFile(const std::string& path, FileInfo& info)
{
    DrivePath resolved;
    return ResolvePath(path, resolved) && ReadFileInfo(resolved.hostPath, info, false);
}

DWORD GetFileAttributes(const std::string& path)
{
    DrivePath resolved;
    struct stat st;
    if (!ResolvePath(path, resolved) || ::stat(resolved.hostPath.c_str(), &st) != 0)
        return INVALID_FILE_ATTRIBUTES;
    return DosAttributes(resolved.hostPath, st.st_mode);
}

// A folder keeps its write bits: without them nothing could be created in
// it, which Windows' read-only attribute of a folder does not prevent.
bool SetFileAttributes(const std::string& path, DWORD attributes)
{
    DrivePath resolved;
    struct stat st;
    if (!ResolvePathForChange(path, resolved) || ::stat(resolved.hostPath.c_str(), &st) != 0)
        return false;
    const char* host = resolved.hostPath.c_str();
    const mode_t mode = st.st_mode & 07777;
    const bool readOnly = attributes & FILE_ATTRIBUTE_READONLY;
    mode_t wanted = mode;
    // Setting read-only turns 0644 into 0444; clearing it turns 0444 into 0644, giving only the
    // owner write access. A file that is already writable keeps its mode when read-only is not
    // asked for.
    if (!S_ISDIR(st.st_mode))
        wanted = readOnly ? mode & ~mode_t{0222} : (IsWindowsReadOnly(mode) ? mode | S_IWUSR : mode);
    // Extended attributes need write access, so the write bit is given first
    // and taken last.
    if (!readOnly && wanted != mode && ::chmod(host, wanted) != 0)
        return false;
    if (!StoreDosAttributes(resolved.hostPath, attributes))
        return false;
    return !(readOnly && wanted != mode && ::chmod(host, wanted) != 0);
}

std::vector<FileInfo> FindFiles(const std::string& pattern)
{
    std::string folder;
    std::string name;
    const auto separator = pattern.find_last_of("\\/");
    // The separator stays with the folder: "C:\x\*.txt" gives "C:\x\" and "*.txt", and "C:*.txt"
    // gives "C:" and "*.txt". A pattern with neither separator nor drive leaves folder empty, and
    // ForEachEntry then finds nothing.
    if (separator != std::string::npos) {
        folder = pattern.substr(0, separator + 1);
        name = pattern.substr(separator + 1);
    } else if (pattern.size() >= 2 && pattern[1] == ':') {
        folder = pattern.substr(0, 2);
        name = pattern.substr(2);
    }
    std::vector<FileInfo> found;
    ForEachEntry(folder, [&](const std::string& hostFolder, const std::string& entryName, unsigned char) {
        // The name is tested first, so only matching entries cost a lookup.
        if (!MatchesWildcard(name, entryName))
            return;
        FileInfo info;
        // ReadFileInfo follows links, so a link to a folder is left out as well, and so is an
        // entry that can no longer be looked up.
        if (!ReadFileInfo(JoinHostPath(hostFolder, entryName), info) || (info.attributes & FILE_ATTRIBUTE_DIRECTORY))
            return;
        info.name = entryName;
        found.push_back(std::move(info));
    });
    return found;
}

std::vector<std::string> FindFolders(const std::string& folder)
{
    std::vector<std::string> found;
    // The listing's type spares a lookup per entry; a link is never a folder.
    ForEachEntry(folder, [&](const std::string& hostFolder, const std::string& entryName, unsigned char type) {
        struct stat st;
        if (type == DT_DIR || (type == DT_UNKNOWN && ::lstat(JoinHostPath(hostFolder, entryName).c_str(), &st) == 0 &&
                               S_ISDIR(st.st_mode)))
            found.push_back(entryName);
    });
    return found;
}

bool DeleteFile(const std::string& path)
{
    DrivePath resolved;
    struct stat st;
    // lstat looks at the link itself, so a link whose target is gone can still be deleted.
    if (!ResolvePathForChange(path, resolved) || ::lstat(resolved.hostPath.c_str(), &st) != 0)
        return false;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    // The read-only test concerns files only; a link is deleted whatever its mode says.
    if (!S_ISLNK(st.st_mode) && IsWindowsReadOnly(st.st_mode)) {
        errno = EACCES;
        return false;
    }
    return quota::Unlink(resolved);
}

bool DeleteOwnFile(const std::string& path, const FileIdentity& identity)
{
    DrivePath resolved;
    struct stat st;
    if (!ResolvePathForChange(path, resolved) || ::lstat(resolved.hostPath.c_str(), &st) != 0)
        return false;
    // Device and inode together identify the file. As lstat does not follow links, a link at path
    // that points to the identified file does not pass for it.
    if (FileIdentity{st.st_dev, st.st_ino} != identity) {
        errno = ESTALE;
        return false;
    }
    return quota::Unlink(resolved);
}

bool MoveFileReplacing(const std::string& from, const std::string& to)
{
    DrivePath source;
    DrivePath target;
    if (!ResolvePathForChange(from, source) || !ResolvePathForChange(to, target))
        return false;
    // Checked by letter, so two drives count as different even where their targets share one file
    // system.
    if (source.drive->letter != target.drive->letter) {
        errno = EXDEV;
        return false;
    }
    struct stat st;
    // A target that cannot be looked up counts as free here, and the rename has the last word. A
    // link at the target is not refused, whatever it points to.
    if (::lstat(target.hostPath.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) &&
        (S_ISDIR(st.st_mode) || IsWindowsReadOnly(st.st_mode))) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
        return false;
    }
    if (!quota::Rename(source, target))
        return false;
    test_hooks::Placed(target.hostPath);
    return true;
}

bool CreateDirectory(const std::string& path)
{
    DrivePath resolved;
    return ResolvePathForChange(path, resolved) && ::mkdir(resolved.hostPath.c_str(), 0777) == 0;
}

bool RemoveDirectory(const std::string& path)
{
    DrivePath resolved;
    if (!ResolvePathForChange(path, resolved))
        return false;
    if (resolved.IsRoot()) {
        errno = EBUSY;  // the drive root stands for the medium itself
        return false;
    }
    return ::rmdir(resolved.hostPath.c_str()) == 0;
}

bool MakeSureDirectoryPathExists(const std::string& path)
{
    const auto separator = path.find_last_of("\\/");
    // Without a separator the path names no folder, so there is nothing to make.
    if (separator == std::string::npos)
        return true;
    DrivePath resolved;
    // The last component is not made: "C:\a\b" asks for "C:\a", while "C:\a\b\" asks for "C:\a\b".
    if (!ResolvePath(path.substr(0, separator), resolved))
        return false;
    const DriveSpec& drive = *resolved.drive;
    // The drive's own target folder is never created here; when it is absent, the caller gets
    // ENOMEDIUM instead of an error from mkdir.
    if (!IsFolder(drive.target)) {
        errno = ENOMEDIUM;
        return false;
    }
    if (IsFolder(resolved.hostPath))
        return true;
    return MakeHostFolders(drive, resolved.hostPath, drive.target.size(), true);
}

bool MakeFoldersWithoutLinks(const std::string& trustedFolder, const std::string& path)
{
    if (!MakeSureDirectoryPathExists(trustedFolder))
        return false;
    DrivePath trusted;
    DrivePath target;
    if (!ResolvePath(trustedFolder, trusted) || !ResolvePath(path, target))
        return false;
    const std::string folder = target.hostPath.substr(0, target.hostPath.rfind('/'));
    const std::string& base = trusted.hostPath;
    // MakeHostFolders starts at base.size() within folder, which is a component boundary only when
    // folder lies in base. This test must therefore come before that call.
    if (!HostPathHolds(base, folder)) {
        errno = EINVAL;
        return false;
    }
    // Links within base were followed when it was made above; from here on, each step is looked up
    // with lstat.
    return MakeHostFolders(*target.drive, folder, base.size(), false);
}

}  // namespace platform
