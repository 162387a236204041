#include "platform/file.h"

#include "platform/dos_attributes.h"
#include "platform/drive_path.h"
#include "platform/eintr.h"
#include "platform/file_times.h"
#include "platform/folder_flush.h"
#include "platform/quota.h"
#include "platform/test_hooks.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

namespace {

// Non-blocking, so that a FIFO or a device in a file's place is refused at
// once instead of waiting for a peer; File::Open clears it again.
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Files smaller than this are read whole before the default read-ahead ends.
constexpr off_t kSequentialHintSize = 131072;

// Opens for writing with Windows' rules: a file without any write bit, or a
// folder, is refused even where the caller could write it (root). truncated:
// the bytes an existing file had that the open emptied.
int OpenForWriting(const std::string& hostPath, File::Mode mode, bool& created, std::uint64_t& truncated)
{
    constexpr int kFlags = O_WRONLY | kOpenFlags;
    created = false;
    truncated = 0;
    if (mode == File::Mode::CreateUnnamed) {
        // LinkAs names the file through /proc where the kernel cannot link
        // the descriptor itself.
        static const bool canLink = ::access("/proc/self/fd", X_OK) == 0;
        if (!canLink) {
            errno = EOPNOTSUPP;
            return -1;
        }
        const std::size_t cut = hostPath.find_last_of('/');
        const std::string folder = cut == 0 ? "/" : hostPath.substr(0, cut);
        const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        // Kernels and file systems without unnamed files answer one of these.
        if (fd < 0 && (errno == EISDIR || errno == EINVAL))
            errno = EOPNOTSUPP;
        created = fd >= 0;
        return fd;
    }
    if (mode != File::Mode::OpenWrite) {
        const bool newOnly = mode == File::Mode::CreatePrivate || mode == File::Mode::CreateNew;
        // A new file is a regular one: nothing in its place waits for a peer.
        const int fd = ::open(hostPath.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_CREAT | O_EXCL,
                              mode == File::Mode::CreatePrivate ? 0600 : 0666);
        if (fd >= 0 || errno != EEXIST || newOnly) {
            created = fd >= 0;
            return fd;
        }
    }
    struct stat st;
    if (::stat(hostPath.c_str(), &st) != 0)
        return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    if (IsWindowsReadOnly(st.st_mode)) {
        errno = EACCES;
        return -1;
    }
    const bool truncating = mode == File::Mode::CreateWrite;
    const int fd = ::open(hostPath.c_str(), kFlags | (truncating ? O_TRUNC : 0));
    if (fd >= 0 && truncating)
        truncated = std::uint64_t(st.st_size);
    return fd;
}

std::uint64_t Growth(std::uint64_t from, std::uint64_t to)
{
    return to > from ? to - from : 0;
}

}  // namespace

FileException::FileException(int error, std::string path, const std::string& what)
    : std::runtime_error(what), m_error(error), m_path(std::move(path))
{
}

void ReadAhead(const std::string& winPath)
{
    DrivePath resolved;
    struct stat st;
    // A device node is neither opened nor read: its size says nothing of it.
    if (!ResolvePath(winPath, resolved) || ::stat(resolved.hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    const int fd = ::open(resolved.hostPath.c_str(), O_RDONLY | kOpenFlags);
    if (fd < 0)
        return;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
    ::close(fd);
}

File::~File()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool File::Open(const std::string& winPath, Mode mode, int* error)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path.clear();
    m_errorName.clear();
    m_hostPath.clear();
    m_created = false;
    m_quotaDrive.reset();
    m_quotaExtent.reset();
    const auto fail = [&](int code) {
        if (error)
            *error = code;
        errno = code;
        return false;
    };
    const bool writing = mode != Mode::Read;
    DrivePath resolved;
    if (!(writing ? ResolvePathForChange(winPath, resolved) : ResolvePath(winPath, resolved)))
        return fail(errno);

    // A declared capacity counts the files under the drive's folder, which an
    // unnamed file is not until it is linked.
    if (mode == Mode::CreateUnnamed && resolved.drive->capacity)
        return fail(EOPNOTSUPP);
    std::optional<quota::Change> change;
    if (writing && resolved.drive->capacity)
        change.emplace(*resolved.drive);
    bool created = false;
    std::uint64_t truncated = 0;
    const int fd = writing ? OpenForWriting(resolved.hostPath, mode, created, truncated)
                           : RetryOnInterrupt([&] { return ::open(resolved.hostPath.c_str(), O_RDONLY | kOpenFlags); });
    if (change)
        change->Release(truncated);
    if (fd < 0) {
        const int code = errno;
        return fail(code == ENOENT && !DriveRootExists(*resolved.drive) ? ENOMEDIUM : code);
    }
    // A file this call made is known to be a regular one, opened blocking.
    if (!created) {
        struct stat st;
        int openError = ::fstat(fd, &st) == 0 ? 0 : errno;
        if (!openError && !S_ISREG(st.st_mode))
            openError = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        // A regular file's reads and writes do not look at O_NONBLOCK: only
        // a file opened for writing has it cleared, for the file systems
        // that pass it on.
        const int flags = openError || !writing ? 0 : ::fcntl(fd, F_GETFL);
        if (!openError && writing && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0))
            openError = errno;
        if (openError) {
            ::close(fd);
            return fail(openError);
        }
        // Our files are streamed: read ahead further, as cp does.
        if (!writing && st.st_size > kSequentialHintSize)
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    m_fd = fd;
    m_unstartedBytes = 0;
    m_writeBackByCaller = false;
    m_path = winPath;
    m_hostPath = std::move(resolved.hostPath);
    m_created = created;
    m_mediumRoot.clear();
    if (resolved.drive->mountPoint) {
        if (const std::optional<MountStamp> stamp = StampOfMount(resolved.drive->target)) {
            m_mediumRoot = resolved.drive->target;
            m_mediumMount = *stamp;
        }
    }
    if (change) {
        m_quotaDrive = resolved.drive;
        if (created || mode == Mode::CreateWrite)
            m_quotaExtent = Extent{};
    }
    return true;
}

// A medium mounted again, even from the same device, is another mount.
std::optional<File::MountStamp> File::StampOfMount(const std::string& folder)
{
    // Linux 6.8 numbers mounts without ever using a number again
    // (STATX_MNT_ID_UNIQUE); older kernels answer with the reusable number.
    constexpr unsigned kUniqueMountId = 0x4000;
    struct statx stx;
    if (::statx(AT_FDCWD, folder.c_str(), 0, STATX_MNT_ID | kUniqueMountId, &stx) != 0)
        return std::nullopt;
    return MountStamp{makedev(stx.stx_dev_major, stx.stx_dev_minor),
                      (stx.stx_mask & (STATX_MNT_ID | kUniqueMountId)) ? stx.stx_mnt_id : 0};
}

void File::CheckMediumStillIn() const
{
    if (m_mediumRoot.empty())
        return;
    if (StampOfMount(m_mediumRoot) != m_mediumMount)
        Throw(ENOMEDIUM, "medium removed");
}

std::uint32_t File::Read(void* buffer, std::uint32_t count)
{
    CheckMediumStillIn();
    if (const int fault = test_hooks::FaultFor(test_hooks::Operation::Read, m_hostPath))
        Throw(fault, "cannot read");
    char* out = static_cast<char*>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
        const ssize_t n = RetryOnInterrupt([&] { return ::read(m_fd, out + done, count - done); });
        if (n == 0)
            break;
        if (n < 0)
            Throw(errno, "cannot read");
        done += std::uint32_t(n);
    }
    test_hooks::PaceMedium(test_hooks::MediumStep::Read, m_hostPath, done);
    return done;
}

// On a drive with a declared capacity, a write that would pass it writes
// nothing and fails as on a full medium.
void File::Write(const void* buffer, std::uint32_t count)
{
    if (m_fd < 0)
        Throw(EBADF, "cannot write");
    CheckMediumStillIn();
    if (const int fault = test_hooks::FaultFor(test_hooks::Operation::Write, m_hostPath))
        Throw(fault, "cannot write");
    std::optional<quota::Change> change;
    Extent before;
    std::uint64_t reserved = 0;
    if (m_quotaDrive) {
        change.emplace(*m_quotaDrive);
        before = m_quotaExtent ? *m_quotaExtent : Extent{GetPosition(), GetLength()};
        reserved = Growth(before.length, before.position + count);
        if (!change->Reserve(reserved))
            Throw(ENOSPC, "cannot write");
    }
    // Unknown again should the write fail half-way.
    m_quotaExtent.reset();
    const char* in = static_cast<const char*>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
        const ssize_t n = RetryOnInterrupt([&] { return ::write(m_fd, in + done, count - done); });
        if (n > 0) {
            done += std::uint32_t(n);
            continue;
        }
        const int code = n < 0 ? errno : ENOSPC;
        if (reserved) {
            struct stat st;
            const std::uint64_t grown = ::fstat(m_fd, &st) == 0 ? Growth(before.length, std::uint64_t(st.st_size)) : 0;
            change->Release(reserved - std::min(reserved, grown));
        }
        Throw(code, "cannot write");
    }
    if (m_quotaDrive)
        m_quotaExtent = Extent{before.position + count, std::max(before.length, before.position + count)};
    // Start writing back early so that the data is mostly on the medium by
    // the time it is flushed, instead of all of it waiting for the flush.
    m_unstartedBytes += count;
    if (!m_writeBackByCaller && m_unstartedBytes >= kWriteBehindBytes) {
        ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        m_unstartedBytes = 0;
    }
}

std::uint64_t File::Seek(std::int64_t offset, From from)
{
    const int whence = from == From::Begin ? SEEK_SET : from == From::Current ? SEEK_CUR : SEEK_END;
    const off_t position = ::lseek(m_fd, off_t(offset), whence);
    if (position < 0)
        Throw(errno, "cannot seek in");
    if (m_quotaExtent)
        m_quotaExtent->position = std::uint64_t(position);
    return std::uint64_t(position);
}

std::uint64_t File::GetPosition() const
{
    const off_t position = ::lseek(m_fd, 0, SEEK_CUR);
    if (position < 0)
        Throw(errno, "cannot seek in");
    return std::uint64_t(position);
}

DWORD File::GetAttributes() const
{
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        Throw(errno, "cannot read the attributes of");
    return DosAttributesOf(m_fd, st.st_mode);
}

std::uint64_t File::GetLength() const
{
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        Throw(errno, "cannot read the length of");
    return std::uint64_t(st.st_size);
}

void File::SetLength(std::uint64_t length)
{
    if (length > std::uint64_t(INT64_MAX))
        Throw(EFBIG, "cannot set the length of");
    std::optional<quota::Change> change;
    std::uint64_t sizeBefore = 0;
    std::uint64_t reserved = 0;
    if (m_quotaDrive) {
        change.emplace(*m_quotaDrive);
        sizeBefore = m_quotaExtent ? m_quotaExtent->length : GetLength();
        reserved = Growth(sizeBefore, length);
        if (!change->Reserve(reserved))
            Throw(ENOSPC, "cannot set the length of");
    }
    if (::ftruncate(m_fd, off_t(length)) != 0) {
        const int code = errno;
        if (change)
            change->Release(reserved);
        m_quotaExtent.reset();
        Throw(code, "cannot set the length of");
    }
    if (change)
        change->Release(Growth(length, sizeBefore));
    if (m_quotaExtent)
        m_quotaExtent->length = length;
}

bool File::LinkAs(const std::string& winPath)
{
    DrivePath resolved;
    if (!ResolvePathForChange(winPath, resolved))
        return false;
    // The descriptor itself is linked where the kernel lets its opener do so
    // (Linux 6.10 on; before, only with a capability a user does not have),
    // else through /proc, a longer walk.
    static std::atomic<bool> emptyPathRefused = false;
    const bool tryEmptyPath = !emptyPathRefused.load(std::memory_order_relaxed);
    if (!tryEmptyPath || ::linkat(m_fd, "", AT_FDCWD, resolved.hostPath.c_str(), AT_EMPTY_PATH) != 0) {
        if (tryEmptyPath && errno != ENOENT && errno != EPERM)
            return false;
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, resolved.hostPath.c_str(), AT_SYMLINK_FOLLOW) != 0)
            return false;
        // The folder is there: it was the descriptor's link that was refused.
        if (tryEmptyPath)
            emptyPathRefused.store(true, std::memory_order_relaxed);
    }
    m_path = winPath;
    m_hostPath = std::move(resolved.hostPath);
    return true;
}

void File::Flush()
{
    FlushData();
    // The new directory entry must reach the medium too.
    if (m_created && !FlushFolderOf(m_hostPath))
        Throw(errno, "cannot flush the folder of");
}

void File::FlushData()
{
    if (const int fault = test_hooks::FaultFor(test_hooks::Operation::Flush, m_hostPath))
        Throw(fault, "cannot flush");
    if (::fsync(m_fd) != 0)
        Throw(errno, "cannot flush");
}

void File::FlushFileSystem()
{
    if (const int fault = test_hooks::FaultFor(test_hooks::Operation::Flush, m_hostPath))
        Throw(fault, "cannot flush the file system of");
    if (::syncfs(m_fd) != 0)
        Throw(errno, "cannot flush the file system of");
}

bool File::WriteBack(std::uint64_t offset, std::uint64_t length, WriteBackStep step)
{
    const unsigned flags = step == WriteBackStep::Start ? SYNC_FILE_RANGE_WRITE : SYNC_FILE_RANGE_WAIT_BEFORE;
    if (RetryOnInterrupt([&] { return ::sync_file_range(m_fd, off_t(offset), off_t(length), flags); }) == 0) {
        if (step == WriteBackStep::Wait)
            test_hooks::PaceMedium(test_hooks::MediumStep::WrittenBack, m_hostPath, length);
        return true;
    }
    if (errno == EINVAL || errno == ENOSYS || errno == ESPIPE)
        return false;
    // Raised at once: the wait has taken the failure from the file, and the
    // final fsync would not report it again.
    Throw(errno, "cannot write back");
}

FileIdentity File::Identity() const
{
    struct stat st;
    return ::fstat(m_fd, &st) == 0 ? FileIdentity{st.st_dev, st.st_ino} : FileIdentity{};
}

void File::DropCache(std::uint64_t offset, std::uint64_t length)
{
    if (const int code = ::posix_fadvise(m_fd, off_t(offset), off_t(length), POSIX_FADV_DONTNEED))
        Throw(code, "cannot drop the cached pages of");
}

void File::ReadAhead(std::uint64_t offset, std::uint64_t length)
{
    if (m_fd >= 0)
        ::posix_fadvise(m_fd, off_t(offset), off_t(length), POSIX_FADV_WILLNEED);
}

bool File::SetFileTime(const FILETIME*, const FILETIME* lastAccess, const FILETIME* lastWrite)
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    if (const auto drive = FindDrive(m_path[0]); drive && drive->readOnly) {
        errno = EROFS;
        return false;
    }
    const timespec times[2] = {ToUtimensTime(lastAccess), ToUtimensTime(lastWrite)};
    return ::futimens(m_fd, times) == 0;
}

void File::Close()
{
    if (m_fd < 0)
        return;
    const int fd = m_fd;
    m_fd = -1;
    m_created = false;
    m_quotaDrive.reset();
    m_quotaExtent.reset();
    if (::close(fd) != 0)
        Throw(errno, "cannot close");
}

void File::Throw(int error, const char* what) const
{
    const std::string& named = m_errorName.empty() ? m_path : m_errorName;
    throw FileException(error, named, std::string(what) + " " + named + ": " + std::generic_category().message(error));
}

}  // namespace platform
