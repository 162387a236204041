#include "platform/replacement_file.h"

#include "platform/drive_path.h"
#include "platform/file_system.h"
#include "platform/folder_flush.h"
#include "platform/quota.h"
#include "platform/test_hooks.h"

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::string_view kPrefix = ".~";
constexpr std::string_view kSuffix = ".kvtmp";
// Longest file name the file systems we write to take (NAME_MAX).
constexpr std::size_t kLongestName = 255;

}  // namespace

ReplacementFile::~ReplacementFile()
{
    Abandon();
}

std::string ReplacementFile::TemporaryPath(const std::string& target)
{
    const std::size_t cut = target.find_last_of("\\/") + 1;
    const std::string name = target.substr(cut);
    std::string temporary = std::string(kPrefix) + name + std::string(kSuffix);
    if (temporary.size() > kLongestName) {
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016zx", std::hash<std::string>{}(name));
        temporary = std::string(kPrefix) + hash + std::string(kSuffix);
    }
    return target.substr(0, cut) + temporary;
}

bool ReplacementFile::IsTemporaryName(const std::string& name)
{
    return name.size() > kPrefix.size() + kSuffix.size() && name.starts_with(kPrefix) && name.ends_with(kSuffix);
}

bool ReplacementFile::Open(const std::string& target, int* error, File::Mode mode)
{
    Abandon();
    // Where the file system can, the new file has no name until Commit: a
    // run killed meanwhile leaves nothing, and placing it costs one link
    // instead of a name made, then renamed.
    if (mode != File::Mode::CreatePrivate && m_file.Open(target, File::Mode::CreateUnnamed)) {
        m_target = target;
        return true;
    }
    const std::string temporary = TemporaryPath(target);
    // Always a new file: nothing in its place (a link) is written through.
    const File::Mode newOnly = mode == File::Mode::CreatePrivate ? mode : File::Mode::CreateNew;
    int openError = 0;
    if (!m_file.Open(temporary, newOnly, &openError)) {
        // A temporary left by a killed run may be read-only: it is ours to reuse.
        DrivePath resolved;
        if (openError == EEXIST && ResolvePathForChange(temporary, resolved))
            quota::Unlink(resolved);
        if (openError != EEXIST || !m_file.Open(temporary, newOnly, &openError)) {
            if (error)
                *error = openError;
            errno = openError;
            return false;
        }
    }
    m_target = target;
    m_temporary = temporary;
    m_temporaryIdentity = m_file.Identity();
    return true;
}

bool ReplacementFile::Fail(int error)
{
    Abandon();
    errno = error;
    return false;
}

bool ReplacementFile::Seal(const FILETIME* lastAccess, const FILETIME* lastWrite, DWORD attributes)
{
    if (!m_file.IsOpen())
        return Fail(EBADF);
    if ((lastAccess || lastWrite) && !m_file.SetFileTime(nullptr, lastAccess, lastWrite))
        return Fail(errno);
    // A file just made reads as archive alone already. Attributes are set
    // through a name.
    const bool asMade = m_file.WasCreated() && attributes == FILE_ATTRIBUTE_ARCHIVE;
    const bool setAttributes = attributes != INVALID_FILE_ATTRIBUTES && !asMade;
    if (setAttributes && m_temporary.empty() && !NameTemporary())
        return Fail(errno);
    if (setAttributes && !SetFileAttributes(m_temporary, attributes))
        return Fail(errno);
    return true;
}

Placement ReplacementFile::Commit(const FILETIME* lastAccess, const FILETIME* lastWrite, DWORD attributes,
                                  ReadOnlyTarget readOnly)
{
    if (!Seal(lastAccess, lastWrite, attributes))
        return Placement::NotPlaced;
    try {
        m_file.FlushData();
    } catch (const FileException& e) {
        Fail(e.Error());
        return Placement::NotPlaced;
    }
    DrivePath target;
    if (!ResolvePathForChange(m_target, target)) {
        Fail(errno);
        return Placement::NotPlaced;
    }
    if (!PlaceFlushed(readOnly))
        return Placement::NotPlaced;
    return FlushFolderOf(target.hostPath) ? Placement::Placed : Placement::PlacedNotFlushed;
}

bool ReplacementFile::PlaceFlushed(ReadOnlyTarget readOnly)
{
    if (!m_file.IsOpen())
        return Fail(EBADF);
    DrivePath target;
    if (!ResolvePathForChange(m_target, target))
        return Fail(errno);
    bool placed = false;
    if (m_temporary.empty()) {
        // Unnamed: where nothing is at the target, one link puts it there;
        // else it takes the temporary's name and replaces the target below.
        placed = m_file.LinkAs(m_target);
        if (!placed && (errno != EEXIST || !NameTemporary()))
            return Fail(errno);
    }
    try {
        m_file.Close();
    } catch (const FileException& e) {
        if (placed)
            ::unlink(target.hostPath.c_str());
        return Fail(e.Error());
    }
    if (!placed) {
        // Where nothing is at the target yet, one call puts the file there
        // and finds out; else (or where the file system cannot tell) the
        // target is checked and replaced.
        DrivePath temporary;
        if (!ResolvePathForChange(m_temporary, temporary))
            return Fail(errno);
        placed =
            ::renameat2(AT_FDCWD, temporary.hostPath.c_str(), AT_FDCWD, target.hostPath.c_str(), RENAME_NOREPLACE) == 0;
        if (!placed && readOnly == ReadOnlyTarget::Replaced)
            placed = quota::Rename(temporary, target);
        // MoveFileReplacing tells the test hooks itself.
        const bool moved = !placed && readOnly == ReadOnlyTarget::Refused && MoveFileReplacing(m_temporary, m_target);
        if (!placed && !moved)
            return Fail(errno);
        if (placed)
            test_hooks::Placed(target.hostPath);
        m_temporary.clear();
    } else {
        test_hooks::Placed(target.hostPath);
    }
    return true;
}

bool ReplacementFile::NameTemporary()
{
    const std::string temporary = TemporaryPath(m_target);
    if (!m_file.LinkAs(temporary)) {
        // A temporary left by a killed run is ours to replace.
        DrivePath resolved;
        if (errno != EEXIST || !ResolvePathForChange(temporary, resolved) || ::unlink(resolved.hostPath.c_str()) != 0 ||
            !m_file.LinkAs(temporary))
            return false;
    }
    m_temporary = temporary;
    m_temporaryIdentity = m_file.Identity();
    return true;
}

void ReplacementFile::Abandon()
{
    const int error = errno;
    if (m_file.IsOpen()) {
        try {
            m_file.Close();
        } catch (const FileException&) {
        }
    }
    if (!m_temporary.empty()) {
        DeleteOwnFile(m_temporary, m_temporaryIdentity);
        m_temporary.clear();
    }
    errno = error;
}

}  // namespace platform
