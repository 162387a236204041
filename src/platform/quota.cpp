#include "platform/quota.h"

#include "platform/ascii_case.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace platform::quota {

// The running count of one letter. The folder and capacity it was measured
// for change only while the lock is held exclusively, by a measurement; a
// Change holds it shared and moves the count atomically.
struct Counter {
    std::shared_mutex lock;
    std::string target;
    std::uint64_t capacity = 0;
    // Of the MeasureAgain calls when measured; 0 before the first.
    unsigned round = 0;
    std::atomic<std::uint64_t> used{0};
};

namespace {

// Starts at 1 so that a counter never measured is out of date.
std::atomic<unsigned> g_round{1};

Counter& CounterOf(char letter)
{
    static Counter counters['Z' - 'A' + 1];
    return counters[AsciiUpper(letter) - 'A'];
}

bool IsCurrent(const Counter& counter, const DriveSpec& drive)
{
    return counter.round == g_round.load() && counter.target == drive.target &&
           counter.capacity == drive.capacity.value_or(0);
}

// The counter of the drive, measured for its folder and capacity now, held shared.
std::shared_lock<std::shared_mutex> HoldCurrent(Counter& counter, const DriveSpec& drive)
{
    for (;;) {
        std::shared_lock hold(counter.lock);
        if (IsCurrent(counter, drive))
            return hold;
        hold.unlock();
        const std::unique_lock measuring(counter.lock);
        if (IsCurrent(counter, drive))
            continue;
        const unsigned round = g_round.load();
        counter.used = MeasureUsedBytes(drive.target);
        counter.target = drive.target;
        counter.capacity = drive.capacity.value_or(0);
        counter.round = round;
    }
}

}  // namespace

std::uint64_t MeasureUsedBytes(const std::string& target)
{
    namespace fs = std::filesystem;
    std::uint64_t used = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(target, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code entryError;
        if (it->symlink_status(entryError).type() == fs::file_type::regular) {
            const std::uintmax_t size = it->file_size(entryError);
            if (!entryError)
                used += size;
        }
    }
    return used;
}

void MeasureAgain()
{
    ++g_round;
}

std::uint64_t UsedBytes(const DriveSpec& drive)
{
    return Change(drive).Used();
}

std::uint64_t BytesAt(const std::string& hostPath)
{
    struct stat st;
    return ::lstat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? std::uint64_t(st.st_size) : 0;
}

Change::Change(const DriveSpec& drive) : m_counter(CounterOf(drive.letter)), m_hold(HoldCurrent(m_counter, drive))
{}

bool Change::Reserve(std::uint64_t growth)
{
    if (growth == 0)
        return true;
    const std::uint64_t capacity = m_counter.capacity;
    std::uint64_t used = m_counter.used;
    do {
        if (used > capacity || growth > capacity - used)
            return false;
    } while (!m_counter.used.compare_exchange_weak(used, used + growth));
    return true;
}

void Change::Release(std::uint64_t bytes)
{
    std::uint64_t used = m_counter.used;
    while (!m_counter.used.compare_exchange_weak(used, used > bytes ? used - bytes : 0)) {
    }
}

std::uint64_t Change::Used() const
{
    return m_counter.used;
}

bool Unlink(const DrivePath& path)
{
    if (!path.drive->capacity)
        return ::unlink(path.hostPath.c_str()) == 0;
    Change change(*path.drive);
    const std::uint64_t bytes = BytesAt(path.hostPath);
    if (::unlink(path.hostPath.c_str()) != 0)
        return false;
    change.Release(bytes);
    return true;
}

// Hard links to one file are counted as often as the walk finds them, as
// each name is; a rename onto another name of the same file changes nothing.
bool Rename(const DrivePath& from, const DrivePath& to)
{
    if (!to.drive->capacity)
        return ::rename(from.hostPath.c_str(), to.hostPath.c_str()) == 0;
    Change change(*to.drive);
    struct stat source;
    struct stat target;
    const bool sameFile = ::lstat(from.hostPath.c_str(), &source) == 0 && ::lstat(to.hostPath.c_str(), &target) == 0 &&
                          source.st_dev == target.st_dev && source.st_ino == target.st_ino;
    const std::uint64_t bytes = sameFile ? 0 : BytesAt(to.hostPath);
    if (::rename(from.hostPath.c_str(), to.hostPath.c_str()) != 0)
        return false;
    change.Release(bytes);
    return true;
}

}  // namespace platform::quota
