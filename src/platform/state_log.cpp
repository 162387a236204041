/*
 * Appends timestamped one-line entries to text logs in the state folder. Each append builds the
 * whole line in memory, then opens, writes and closes the file, so no descriptor is kept between
 * calls.
 */
#include "platform/state_log.h"

#include "platform/config.h"
#include "platform/eintr.h"

#include <algorithm>
#include <ctime>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

std::string StateLogPath(const std::string& fileName)
{
    return StateDir() + "/" + fileName;
}

bool AppendStateLog(const std::string& fileName, const std::string& text)
{
    std::error_code ec;
    std::filesystem::create_directories(StateDir(), ec);
    if (ec)
        return false;

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char stamp[32];
    if (!localtime_r(&now, &local) || std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local) == 0)
        return false;
    std::string line = stamp + text;
    // Breaks are replaced before the final one is added, so "a\nb" is logged as the single line "a
    // b".
    std::replace(line.begin(), line.end(), '\n', ' ');
    line += '\n';

    const int fd = open(StateLogPath(fileName).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // One write keeps the line whole when two runs log at once.
    const ssize_t written = RetryOnInterrupt([&] { return write(fd, line.data(), line.size()); });
    const bool closed = close(fd) == 0;
    // A short write counts as a failure, though its part stays in the log.
    return written == ssize_t(line.size()) && closed;
}

}  // namespace platform
