#include "platform/file_system.h"

#include "platform/dos_attributes.h"
#include "platform/drive_path.h"
#include "platform/eintr.h"
#include "platform/quota.h"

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

}  // namespace

// The target is written in place, as Windows overwrites it: its links and
// owner stay. On a drive with a declared capacity the copy must fit in it.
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
        const std::uint64_t before = exists ? std::uint64_t(targetStat.st_size) : 0;
        const std::uint64_t after = std::uint64_t(sourceStat.st_size);
        if (!quota::Reserve(drive.letter, after > before ? after - before : 0)) {
            errno = ENOSPC;
            return false;
        }
    }

    const int flags = O_WRONLY | O_CLOEXEC | O_CREAT | (exists ? O_TRUNC : O_EXCL);
    Descriptor out(::open(target.hostPath.c_str(), flags, 0666));
    const bool created = out.Get() >= 0 && !exists;
    if (out.Get() >= 0 && CopyData(in.Get(), out.Get()) && CopyMetadata(in.Get(), out.Get(), sourceStat) &&
        out.Close())
        return true;

    const int error = errno;
    if (out.Get() >= 0)
        out.Close();
    if (created)
        ::unlink(target.hostPath.c_str());
    if (drive.capacity)
        quota::StartCounting(drive);
    errno = error;
    return false;
}

}  // namespace platform
