#include "platform/replacement_file.h"

#include "platform/dos_attributes.h"
#include "platform/drive_path.h"
#include "platform/file_system.h"
#include "platform/quota.h"

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::string_view kPrefix = ".~";
constexpr std::string_view kSuffix = ".kvtmp";
// Longest file name the file systems we write to take (NAME_MAX).
constexpr std::size_t kLongestName = 255;

bool FlushFolderOf(const std::string& hostPath)
{
    const std::size_t slash = hostPath.rfind('/');
    const std::string folder = slash == 0 || slash == std::string::npos ? "/" : hostPath.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // EINVAL: the file system cannot sync a folder; its entries are then safe.
    const bool flushed = ::fsync(fd) == 0 || errno == EINVAL;
    const int error = errno;
    ::close(fd);
    errno = error;
    return flushed;
}

}  // namespace

ReplacementFile::~ReplacementFile()
{
    Abandon();
}

std::string ReplacementFile::TemporaryPath(const std::string& target)
{
    const std::size_t cut = target.rfind('\\') + 1;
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

bool ReplacementFile::Open(const std::string& target, int* error)
{
    Abandon();
    const std::string temporary = TemporaryPath(target);
    // A temporary left by a killed run may be read-only: it is ours to reuse.
    DrivePath resolved;
    if (ResolvePathForChange(temporary, resolved))
        ::unlink(resolved.hostPath.c_str());
    if (!m_file.Open(temporary, File::Mode::CreateWrite, error))
        return false;
    m_target = target;
    m_temporary = temporary;
    return true;
}

bool ReplacementFile::Commit(const FILETIME* lastAccess, const FILETIME* lastWrite, DWORD attributes, Flush flush)
{
    DrivePath target;
    DrivePath temporary;
    if (!m_file.IsOpen()) {
        errno = EBADF;
        return false;
    }
    const auto fail = [this](int error) {
        Abandon();
        errno = error;
        return false;
    };
    if (!ResolvePathForChange(m_target, target) || !ResolvePathForChange(m_temporary, temporary))
        return fail(errno);
    if ((lastAccess || lastWrite) && !m_file.SetFileTime(nullptr, lastAccess, lastWrite))
        return fail(errno);
    if (attributes != INVALID_FILE_ATTRIBUTES && !SetFileAttributes(m_temporary, attributes))
        return fail(errno);
    try {
        if (flush == Flush::Now)
            m_file.Flush();
        m_file.Close();
    } catch (const FileException& e) {
        return fail(e.Error());
    }

    struct stat old;
    const bool replacing = ::lstat(target.hostPath.c_str(), &old) == 0;
    if (replacing && S_ISDIR(old.st_mode))
        return fail(EISDIR);
    if (replacing && S_ISREG(old.st_mode) && IsWindowsReadOnly(old.st_mode))
        return fail(EACCES);
    if (::rename(temporary.hostPath.c_str(), target.hostPath.c_str()) != 0)
        return fail(errno);
    m_temporary.clear();
    if (replacing && S_ISREG(old.st_mode) && target.drive->capacity)
        quota::Release(target.drive->letter, std::uint64_t(old.st_size));
    return flush == Flush::Deferred || FlushFolderOf(target.hostPath);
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
        DrivePath resolved;
        if (ResolvePathForChange(m_temporary, resolved))
            ::unlink(resolved.hostPath.c_str());
        m_temporary.clear();
    }
    errno = error;
}

}  // namespace platform
