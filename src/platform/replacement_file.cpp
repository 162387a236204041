#include "platform/replacement_file.h"

#include "platform/drive_path.h"
#include "platform/file_system.h"
#include "platform/folder_flush.h"
#include "platform/quota.h"
#include "platform/test_hooks.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string_view>

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::string_view kPrefix = ".~";
constexpr std::string_view kSuffix = ".kvtmp";
// "." and 16 hexadecimal digits: the token of the run and the temporary's count.
constexpr std::size_t kTokenSize = 17;
// Longest file name the file systems we write to take (NAME_MAX).
constexpr std::size_t kLongestName = 255;

std::uint32_t RunToken()
{
    static const std::uint32_t run = [] {
        std::uint32_t value = 0;
        if (::getrandom(&value, sizeof value, 0) != sizeof value)
            value = std::uint32_t(::getpid()) ^ std::uint32_t(std::time(nullptr));
        return value;
    }();
    return run;
}

std::string NextToken()
{
    static std::atomic<std::uint32_t> count{0};
    char token[kTokenSize + 1];
    std::snprintf(token, sizeof token, ".%08x%08x", RunToken(), count.fetch_add(1, std::memory_order_relaxed));
    return token;
}

bool IsLowerHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

}  // namespace

ReplacementFile::~ReplacementFile()
{
    Abandon();
}

std::string ReplacementFile::NewTemporaryPath(const std::string& target)
{
    const std::size_t cut = target.find_last_of("\\/") + 1;
    const std::string name = target.substr(cut);
    const std::string token = NextToken();
    std::string temporary = std::string(kPrefix) + name + token + std::string(kSuffix);
    if (temporary.size() > kLongestName) {
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016zx", std::hash<std::string>{}(name));
        temporary = std::string(kPrefix) + hash + token + std::string(kSuffix);
    }
    return target.substr(0, cut) + temporary;
}

bool ReplacementFile::IsTemporaryName(const std::string& name)
{
    if (name.size() <= kPrefix.size() + kTokenSize + kSuffix.size() || !name.starts_with(kPrefix) ||
        !name.ends_with(kSuffix))
        return false;
    const std::string_view token(name.data() + name.size() - kSuffix.size() - kTokenSize, kTokenSize);
    return token[0] == '.' && std::all_of(token.begin() + 1, token.end(), IsLowerHex);
}

void ReplacementFile::RemoveLeftovers(const std::string& folder, std::string_view name)
{
    char own[10];
    std::snprintf(own, sizeof own, ".%08x", RunToken());
    const std::string prefix = std::string(kPrefix) + std::string(name) + (name.empty() ? "" : ".");
    for (const FileInfo& info : FindFiles(folder + std::string(kPrefix) + "*" + std::string(kSuffix))) {
        const std::string_view token(info.name.data() + info.name.size() - kSuffix.size() - kTokenSize, kTokenSize);
        if (!IsTemporaryName(info.name) || !info.name.starts_with(prefix) || token.starts_with(own))
            continue;
        DrivePath leftover;
        if (ResolvePathForChange(folder + info.name, leftover))
            quota::Unlink(leftover);
    }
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
    const std::string temporary = NewTemporaryPath(target);
    // Always a new file: nothing in its place (a link) is written through,
    // and a file that is there is never ours.
    const File::Mode newOnly = mode == File::Mode::CreatePrivate ? mode : File::Mode::CreateNew;
    int openError = 0;
    if (!m_file.Open(temporary, newOnly, &openError)) {
        if (error)
            *error = openError;
        errno = openError;
        return false;
    }
    m_file.NameInErrors(target);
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
    const std::string temporary = NewTemporaryPath(m_target);
    if (!m_file.LinkAs(temporary))
        return false;
    m_file.NameInErrors(m_target);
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
