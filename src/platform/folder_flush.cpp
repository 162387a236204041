/*
 * Opens the folder above a path just long enough to fsync it, with errno telling the caller why it
 * failed.
 */
#include "platform/folder_flush.h"

#include "platform/eintr.h"
#include "platform/test_hooks.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool FlushFolderOf(const std::string& hostPath)
{
    const std::size_t slash = hostPath.rfind('/');
    // The slash of "/a" is at 0, where substr would give an empty name instead of the root.
    const std::string folder = slash == 0 || slash == std::string::npos ? "/" : hostPath.substr(0, slash);
    if (const int fault = test_hooks::FaultFor(test_hooks::Operation::Flush, folder)) {
        errno = fault;
        return false;
    }
    const int fd = RetryOnInterrupt([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        return false;
    const bool flushed = ::fsync(fd) == 0 || errno == EINVAL;
    // close may overwrite errno, so the result of fsync is carried across it.
    const int error = errno;
    ::close(fd);
    errno = error;
    return flushed;
}

}  // namespace platform
