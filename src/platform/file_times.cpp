/*
 * Reads and sets file times as FILETIME values, which count ticks of 100 nanoseconds from 1601, on
 * a host that counts seconds and nanoseconds from 1970. The two conversions shift by the same
 * epoch difference, so one undoes the other down to a single tick.
 */
#include "platform/file_system.h"

#include "platform/drive_path.h"
#include "platform/file_info.h"
#include "platform/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

namespace {

constexpr std::int64_t kTicksPerSecond = 10'000'000;
// Seconds from 1 January 1601 to 1 January 1970.
constexpr std::int64_t kEpochDifference = 11'644'473'600;

}  // namespace

timespec ToUtimensTime(const FILETIME* time)
{
    if (!time)
        return {0, UTIME_OMIT};
    std::int64_t seconds = 0;
    long nanoseconds = 0;
    FileTimeToTimespec(*time, seconds, nanoseconds);
    return {time_t(seconds), nanoseconds};
}

// Times before 1601 have no FILETIME and give 0.
FILETIME TimespecToFileTime(std::int64_t seconds, long nanoseconds)
{
    const std::int64_t sinceEpoch = seconds + kEpochDifference;
    if (sinceEpoch < 0)
        return FILETIME{};
    // Second 0, the start of 1970, becomes 116444736000000000 ticks. Nanoseconds that do not fill
    // a tick are dropped, so 199 counts as one.
    return U64ToFileTime(std::uint64_t(sinceEpoch) * kTicksPerSecond + std::uint64_t(nanoseconds / 100));
}

void FileTimeToTimespec(const FILETIME& ft, std::int64_t& seconds, long& nanoseconds)
{
    const std::uint64_t ticks = FileTimeToU64(ft);
    // The epoch comes off after the unsigned division, so a time before 1970 gets negative seconds
    // while its nanoseconds stay between 0 and 999999900.
    seconds = std::int64_t(ticks / kTicksPerSecond) - kEpochDifference;
    nanoseconds = long(ticks % kTicksPerSecond) * 100;
}

bool GetFileTimes(const std::string& path, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite)
{
    DrivePath resolved;
    FileInfo info;
    if (!ResolvePath(path, resolved) || !ReadFileInfo(resolved.hostPath, info))
        return false;
    if (creation)
        *creation = info.creation;
    if (lastAccess)
        *lastAccess = info.lastAccess;
    if (lastWrite)
        *lastWrite = info.lastWrite;
    return true;
}

// The creation time is accepted but not used: utimensat sets only the two times below, access
// first.
bool SetFileTimes(const std::string& path, const FILETIME*, const FILETIME* lastAccess, const FILETIME* lastWrite)
{
    DrivePath resolved;
    if (!ResolvePathForChange(path, resolved))
        return false;
    const timespec times[2] = {ToUtimensTime(lastAccess), ToUtimensTime(lastWrite)};
    return ::utimensat(AT_FDCWD, resolved.hostPath.c_str(), times, 0) == 0;
}

}  // namespace platform
