#include "pages/medium_capacity.h"

#include "backupset/volume_rules.h"
#include "platform/volume_info.h"

#include <algorithm>
#include <limits>

bool DriveCanHoldPiece(const std::string& root, DWORD freeMargin, std::uint64_t neededBytes)
{
    std::uint64_t capacity = 0;
    if (!platform::GetDiskFreeSpaceEx(root, nullptr, &capacity, nullptr))
        return true;
    return MediumCanHoldPiece(capacity, freeMargin, neededBytes);
}

MessageText TooSmallMessage(DWORD freeMargin, std::uint64_t neededBytes)
{
    const std::uint64_t megabytes = MegabytesToHoldPiece(freeMargin, neededBytes);
    return Message(240, int(std::min<std::uint64_t>(megabytes, std::numeric_limits<int>::max())));
}
