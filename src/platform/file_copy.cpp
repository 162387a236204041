#include "platform/file_system.h"

#include "platform/dos_attributes.h"
#include "platform/drive_path.h"
#include "platform/eintr.h"
#include "platform/folder_flush.h"
#include "platform/quota.h"
#include "platform/replacement_file.h"
#include "platform/test_hooks.h"

#include <cerrno>
#include <optional>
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

// Copies the source into a new file at hostPath and puts it on the medium;
// the file is removed when anything fails. Faults are those of the copy's
// source and target.
bool WriteNewCopy(int in, const struct stat& source, const std::string& sourceHost, const std::string& hostPath,
                  const std::string& targetHost)
{
    Descriptor out(::open(hostPath.c_str(), O_WRONLY | O_CLOEXEC | O_CREAT | O_EXCL, 0666));
    if (out.Get() < 0)
        return false;
    int fault = test_hooks::FaultFor(test_hooks::Operation::Read, sourceHost);
    fault = fault ? fault : test_hooks::FaultFor(test_hooks::Operation::Write, targetHost);
    bool written = !fault && CopyData(in, out.Get()) && CopyMetadata(in, out.Get(), source);
    if (written && (fault = test_hooks::FaultFor(test_hooks::Operation::Flush, targetHost)))
        written = false;
    if (written && ::fsync(out.Get()) == 0 && out.Close())
        return true;
    const int error = fault ? fault : errno;
    if (out.Get() >= 0)
        out.Close();
    ::unlink(hostPath.c_str());
    errno = error;
    return false;
}

// Gives the complete copy at temporary the target's name: over the old
// target where one was there, else only where nothing has come meanwhile
// when failIfExists is set.
bool NameCopy(const std::string& temporary, const std::string& target, bool existed, bool failIfExists)
{
    if (existed)
        return ::rename(temporary.c_str(), target.c_str()) == 0;
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // A file system that cannot tell: a link is refused where a file is.
    if (errno == EINVAL && failIfExists)
        return ::link(temporary.c_str(), target.c_str()) == 0 && ::unlink(temporary.c_str()) == 0;
    if (errno == EINVAL || (errno == EEXIST && !failIfExists))
        return ::rename(temporary.c_str(), target.c_str()) == 0;
    return false;
}

// The copy is written under the target's temporary name, put on the medium
// and renamed to the target, and the folder's entry flushed, so that a
// failure or a power cut at any point leaves the old target as it was or no
// file at all where there was none.
Placement PlaceCopy(int in, const struct stat& source, const std::string& sourceHost, const std::string& to,
                    const DrivePath& target, bool existed, bool failIfExists)
{
    DrivePath temporary;
    if (!ResolvePathForChange(ReplacementFile::NewTemporaryPath(to), temporary))
        return Placement::NotPlaced;
    if (!WriteNewCopy(in, source, sourceHost, temporary.hostPath, target.hostPath))
        return Placement::NotPlaced;
    if (!NameCopy(temporary.hostPath, target.hostPath, existed, failIfExists)) {
        const int error = errno;
        ::unlink(temporary.hostPath.c_str());
        errno = error;
        return Placement::NotPlaced;
    }
    test_hooks::Placed(target.hostPath);
    return FlushFolderOf(target.hostPath) ? Placement::Placed : Placement::PlacedNotFlushed;
}

}  // namespace

// An existing target is replaced whole (its hard links then keep the old
// data). On a drive with a declared capacity the copy must fit in it beside
// the target it replaces.
Placement CopyFilePlacing(const std::string& from, const std::string& to, bool failIfExists)
{
    const auto fail = [](int error) {
        errno = error;
        return Placement::NotPlaced;
    };
    DrivePath source;
    DrivePath target;
    if (!ResolvePath(from, source) || !ResolvePathForChange(to, target))
        return Placement::NotPlaced;
    Descriptor in(::open(source.hostPath.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat sourceStat;
    if (in.Get() < 0 || ::fstat(in.Get(), &sourceStat) != 0)
        return Placement::NotPlaced;
    if (S_ISDIR(sourceStat.st_mode))
        return fail(EISDIR);

    struct stat targetStat;
    const bool exists = ::stat(target.hostPath.c_str(), &targetStat) == 0;
    if (exists) {
        if (const int error = OverwriteError(sourceStat, targetStat, failIfExists))
            return fail(error);
    }

    // Before the count is held: removing them counts by itself.
    const std::size_t cut = to.find_last_of("\\/") + 1;
    ReplacementFile::RemoveLeftovers(to.substr(0, cut), std::string_view(to).substr(cut));
    std::optional<quota::Change> count;
    const std::uint64_t copyBytes = std::uint64_t(sourceStat.st_size);
    std::uint64_t replacedBytes = 0;
    if (target.drive->capacity) {
        count.emplace(*target.drive);
        if (!count->Reserve(copyBytes))
            return fail(ENOSPC);
        replacedBytes = quota::BytesAt(target.hostPath);
    }
    const Placement placement = PlaceCopy(in.Get(), sourceStat, source.hostPath, to, target, exists, failIfExists);
    // A replaced target's bytes are free again, a failed copy's reservation
    // is given back.
    if (count)
        count->Release(placement == Placement::NotPlaced ? copyBytes : replacedBytes);
    return placement;
}

bool CopyFile(const std::string& from, const std::string& to, bool failIfExists)
{
    return CopyFilePlacing(from, to, failIfExists) == Placement::Placed;
}

}  // namespace platform
