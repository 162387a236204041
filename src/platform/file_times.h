// FILETIME as the utimensat family takes it.
#pragma once

#include "platform/win_types.h"

#include <ctime>

namespace platform {

// The time to set, or UTIME_OMIT for null (the time is left alone).
timespec ToUtimensTime(const FILETIME* time);

}  // namespace platform
