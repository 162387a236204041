/*
 * Builds the message about too small media, capping the megabyte count at the largest int.
 */
#include "pages/medium_capacity.h"

#include <algorithm>
#include <limits>

MessageText TooSmallMessage(DWORD freeMargin, std::uint64_t neededBytes)
{
    const std::uint64_t megabytes = MegabytesToHoldPiece(freeMargin, neededBytes);
    return Message(240, int(std::min<std::uint64_t>(megabytes, std::numeric_limits<int>::max())));
}
