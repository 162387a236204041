// System calls that a signal may interrupt before they have done anything.
#pragma once

#include <cerrno>

namespace platform {

// Calls call() again for as long as it fails with EINTR; its last result.
template <typename Call>
auto RetryOnInterrupt(Call&& call)
{
    for (;;) {
        const auto result = call();
        if (!(result < 0 && errno == EINTR))
            return result;
    }
}

}  // namespace platform
