#include "pages/medium_capacity.h"

#include "platform/volume_info.h"

#include <algorithm>
#include <limits>

MediumSize MeasureMediumSize(const std::string& root)
{
    std::uint64_t capacity = 0;
    if (!platform::GetDiskFreeSpaceEx(root, nullptr, &capacity, nullptr))
        return std::nullopt;
    return capacity;
}

MessageText TooSmallMessage(DWORD freeMargin, std::uint64_t neededBytes)
{
    const std::uint64_t megabytes = MegabytesToHoldPiece(freeMargin, neededBytes);
    return Message(240, int(std::min<std::uint64_t>(megabytes, std::numeric_limits<int>::max())));
}
