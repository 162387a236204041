#include "platform/quota.h"

#include "platform/ascii_case.h"

#include <atomic>
#include <filesystem>

namespace platform::quota {

namespace {

struct DriveUsage {
    std::atomic<std::uint64_t> used{0};
    std::atomic<std::uint64_t> capacity{0};
};

DriveUsage& UsageOf(char letter)
{
    static DriveUsage usage['Z' - 'A' + 1];
    return usage[AsciiUpper(letter) - 'A'];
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

void StartCounting(const DriveSpec& drive)
{
    DriveUsage& usage = UsageOf(drive.letter);
    usage.capacity = drive.capacity.value_or(0);
    usage.used = MeasureUsedBytes(drive.target);
}

bool Reserve(char letter, std::uint64_t growth)
{
    if (growth == 0)
        return true;
    DriveUsage& usage = UsageOf(letter);
    const std::uint64_t capacity = usage.capacity;
    std::uint64_t used = usage.used;
    do {
        if (used > capacity || growth > capacity - used)
            return false;
    } while (!usage.used.compare_exchange_weak(used, used + growth));
    return true;
}

void Release(char letter, std::uint64_t bytes)
{
    DriveUsage& usage = UsageOf(letter);
    std::uint64_t used = usage.used;
    while (!usage.used.compare_exchange_weak(used, used > bytes ? used - bytes : 0)) {
    }
}

}  // namespace platform::quota
