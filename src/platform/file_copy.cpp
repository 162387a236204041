#include "platform/file_system.h"

#include "platform/dos_attributes.h"
#include "platform/drive_path.h"
#include "platform/eintr.h"
#include "platform/folder_flush.h"
#include "platform/quota.h"
#include "platform/replacement_file.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return m_fd; }
    bool Close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool CopyByReadWrite(int in, int out)
{
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = RetryOnInterrupt([&] { return ::read(in, buffer.data(), buffer.size()); });
        if (n <= 0)
            return n == 0;
        for (ssize_t done = 0; done < n;) {
            const ssize_t written =
                RetryOnInterrupt([&] { return ::write(out, buffer.data() + done, std::size_t(n - done)); });
            if (written < 0)
                return false;
            if (written == 0) {
                errno = ENOSPC;
                return false;
            }
            done += written;
        }
    }
}

// copy_file_range lets the file system share or copy the data itself; where
// it cannot (another file system, an old kernel), the data goes through us.
bool CopyData(int in, int out)
{
    for (;;) {
        const ssize_t n = RetryOnInterrupt([&] { return ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0); });
        if (n > 0)
            continue;
        if (n == 0)
            return true;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)
            return CopyByReadWrite(in, out);
        return false;
    }
}

// Everything after the data: attributes, times, then the mode, since a
// read-only mode is copied too.
bool CopyMetadata(int in, int out, const struct stat& source)
{
    const timespec times[2] = {source.st_atim, source.st_mtim};
    return CopyDosAttributes(in, out) && ::futimens(out, times) == 0 && ::fchmod(out, source.st_mode & 0777) == 0;
}

// Why an existing target cannot be overwritten, or 0.
int OverwriteError(const struct stat& source, const struct stat& target, bool failIfExists)
{
    if (failIfExists)
        return EEXIST;
    if (S_ISDIR(target.st_mode))
        return EISDIR;
    if (target.st_dev == source.st_dev && target.st_ino == source.st_ino)
        return EBUSY;
    if (IsWindowsReadOnly(target.st_mode))
        return EACCES;
    return 0;
}

// Copies the source into a new file at hostPath, put on the medium when flush
// is set; the file is removed when anything fails.
bool WriteNewCopy(int in, const struct stat& source, const std::string& hostPath, bool flush)
{
    Descriptor out(::open(hostPath.c_str(), O_WRONLY | O_CLOEXEC | O_CREAT | O_EXCL, 0666));
    if (out.Get() < 0)
        return false;
    if (CopyData(in, out.Get()) && CopyMetadata(in, out.Get(), source) && (!flush || ::fsync(out.Get()) == 0) &&
        out.Close())
        return true;
    const int error = errno;
    if (out.Get() >= 0)
        out.Close();
    ::unlink(hostPath.c_str());
    errno = error;
    return false;
}

// Replaces the target whole: the copy is written under the target's
// temporary name, put on the medium and renamed over it, and the folder's
// entry flushed, so that a failure at any point leaves the old target as it
// was.
bool ReplaceWithCopy(int in, const struct stat& source, const std::string& to, const DrivePath& target)
{
    DrivePath temporary;
    if (!ResolvePathForChange(ReplacementFile::TemporaryPath(to), temporary))
        return false;
    // A temporary left by a killed run, read-only perhaps, is ours to reuse.
    ::unlink(temporary.hostPath.c_str());
    if (!WriteNewCopy(in, source, temporary.hostPath, true))
        return false;
    if (::rename(temporary.hostPath.c_str(), target.hostPath.c_str()) == 0)
        return FlushFolderOf(target.hostPath);
    const int error = errno;
    ::unlink(temporary.hostPath.c_str());
    errno = error;
    return false;
}

}  // namespace

// An existing target is replaced whole (its hard links then keep the old
// data). On a drive with a declared capacity the copy must fit in it beside
// the target it replaces.
bool CopyFile(const std::string& from, const std::string& to, bool failIfExists)
{
    DrivePath source;
    DrivePath target;
    if (!ResolvePath(from, source) || !ResolvePathForChange(to, target))
        return false;
    Descriptor in(::open(source.hostPath.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat sourceStat;
    if (in.Get() < 0 || ::fstat(in.Get(), &sourceStat) != 0)
        return false;
    if (S_ISDIR(sourceStat.st_mode)) {
        errno = EISDIR;
        return false;
    }

    struct stat targetStat;
    const bool exists = ::stat(target.hostPath.c_str(), &targetStat) == 0;
    if (exists) {
        if (const int error = OverwriteError(sourceStat, targetStat, failIfExists)) {
            errno = error;
            return false;
        }
    }

    const DriveSpec& drive = *target.drive;
    if (drive.capacity) {
        quota::StartCounting(drive);
        if (!quota::Reserve(drive.letter, std::uint64_t(sourceStat.st_size))) {
            errno = ENOSPC;
            return false;
        }
    }
    const bool copied = exists ? ReplaceWithCopy(in.Get(), sourceStat, to, target)
                               : WriteNewCopy(in.Get(), sourceStat, target.hostPath, false);
    // The counter is measured again: a replaced target's bytes are freed, a
    // failed copy's reservation is given back.
    if (drive.capacity && (exists || !copied)) {
        const int error = errno;
        quota::StartCounting(drive);
        errno = error;
    }
    return copied;
}

}  // namespace platform
