#include "platform/file_contents.h"

#include "platform/drive_path.h"
#include "platform/eintr.h"
#include "platform/file.h"
#include "platform/file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A new file named path + "." + six random letters or digits.
bool CreateBeside(const std::string& path, File& file, std::string& created)
{
    static constexpr char kCharacters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kCharacters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        created = path + '.';
        for (int i = 0; i < 6; ++i)
            created += kCharacters[pick(random)];
        int error = 0;
        if (file.Open(created, File::Mode::CreatePrivate, &error))
            return true;
        if (error != EEXIST)
            return false;
    }
    return false;
}

bool WriteToMedium(File& file, std::string_view bytes)
{
    if (bytes.size() > UINT32_MAX)
        return false;
    try {
        file.Write(bytes.data(), std::uint32_t(bytes.size()));
        file.Flush();
        file.Close();
        return true;
    } catch (const FileException&) {
        return false;
    }
}

// The renamed entry must reach the medium too.
void FlushFolderOf(const std::string& path)
{
    DrivePath resolved;
    if (!ResolvePath(path, resolved))
        return;
    const std::string& host = resolved.hostPath;
    const std::string folder = host.substr(0, std::max<std::size_t>(1, host.rfind('/')));
    const int fd = RetryOnInterrupt([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::size_t maxBytes, std::string& bytes)
{
    DrivePath resolved;
    if (!ResolvePath(path, resolved))
        return false;
    const int fd =
        RetryOnInterrupt([&] { return ::open(resolved.hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); });
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::uint64_t(st.st_size) <= maxBytes;
    if (ok) {
        bytes.resize(std::size_t(st.st_size));
        std::size_t done = 0;
        while (ok && done < bytes.size()) {
            const ssize_t n = RetryOnInterrupt([&] { return ::read(fd, bytes.data() + done, bytes.size() - done); });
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
    std::string temporary;
    bool ok;
    {
        File file;
        if (!CreateBeside(path, file, temporary))
            return false;
        ok = WriteToMedium(file, bytes);
    }
    if (!ok || !MoveFileReplacing(temporary, path)) {
        DeleteFile(temporary);
        return false;
    }
    FlushFolderOf(path);
    return true;
}

}  // namespace platform
