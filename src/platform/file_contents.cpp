/*
 * Reads a regular file into a string in one go, and replaces a file's contents through a
 * ReplacementFile. Failure comes back as false, and a FileException from the write is turned into
 * false too.
 */
#include "platform/file_contents.h"

#include "platform/drive_path.h"
#include "platform/eintr.h"
#include "platform/replacement_file.h"

#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool ReadWholeFile(const std::string& path, std::size_t maxBytes, std::string& bytes)
{
    DrivePath resolved;
    if (!ResolvePath(path, resolved))
        return false;
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before fstat could refuse it.
    const int fd =
        RetryOnInterrupt([&] { return ::open(resolved.hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); });
    if (fd < 0)
        return false;
    struct stat st {};
    // The size is checked before the resize, so maxBytes also bounds the memory taken.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::uint64_t(st.st_size) <= maxBytes;
    if (ok) {
        bytes.resize(std::size_t(st.st_size));
        std::size_t done = 0;
        while (ok && done < bytes.size()) {
            const ssize_t n = RetryOnInterrupt([&] { return ::read(fd, bytes.data() + done, bytes.size() - done); });
            // Zero means the file shrank after fstat; that fails like a read error.
            if (n <= 0)
                ok = false;
            else
                done += std::size_t(n);
        }
        // A file that grew meanwhile is not the one measured.
        char extra;
        ok = ok && RetryOnInterrupt([&] { return ::read(fd, &extra, 1); }) == 0;
    }
    ::close(fd);
    return ok;
}

bool ReplaceFileContents(const std::string& path, std::string_view bytes)
{
    // The cast below would cut a larger size to its low 32 bits.
    if (bytes.size() > UINT32_MAX)
        return false;
    ReplacementFile file;
    if (!file.Open(path, nullptr, File::Mode::CreatePrivate))
        return false;
    try {
        file.Data().Write(bytes.data(), std::uint32_t(bytes.size()));
    } catch (const FileException&) {
        return false;
    }
    return file.Commit(nullptr, nullptr, INVALID_FILE_ATTRIBUTES) == Placement::Placed;
}

}  // namespace platform
