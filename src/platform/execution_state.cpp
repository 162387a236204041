#include "platform/execution_state.h"

#include "platform/cancel_token.h"
#include "platform/system_bus.h"
#include "platform/system_bus_connection.h"

#include <chrono>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr DWORD kRequirements = ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED;
constexpr std::chrono::seconds kInhibitorWait{5};

struct ExecutionState {
    std::mutex mutex;
    DWORD flags = ES_CONTINUOUS;
    int inhibitorFd = -1;  // logind keeps the lock until this is closed
};

ExecutionState& State()
{
    static ExecutionState state;
    return state;
}

// The descriptor of a new inhibitor lock, -1 when there is no lock to have:
// also when logind has not answered within kInhibitorWait, since the wizard
// waits for it before its window shows.
int TakeInhibitor()
{
    const CancelToken never;
    SystemBusConnection bus(std::chrono::steady_clock::now() + kInhibitorWait, never);
    int fd = -1;
    bus.Call(
        {"org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit"},
        [](const SdBusCalls& sd, sd_bus_message* call) {
            return sd.messageAppend(call, "ssss", "sleep:idle", "コルヴェール・バックアップウィザード",
                                    "バックアップまたは復元の実行中", "block");
        },
        [&fd](const SdBusCalls& sd, sd_bus_message* reply) {
            int received = -1;
            // The reply owns the descriptor it carries.
            if (sd.messageRead(reply, "h", &received) >= 0)
                fd = fcntl(received, F_DUPFD_CLOEXEC, 3);
        });
    return fd;
}

}  // namespace

DWORD SetThreadExecutionState(DWORD flags)
{
    ExecutionState& state = State();
    std::lock_guard lock(state.mutex);
    const DWORD previous = state.flags;
    if (!(flags & ES_CONTINUOUS))
        return previous;
    state.flags = flags;
    if ((flags & kRequirements) && state.inhibitorFd < 0) {
        state.inhibitorFd = TakeInhibitor();
    } else if (!(flags & kRequirements) && state.inhibitorFd >= 0) {
        close(state.inhibitorFd);
        state.inhibitorFd = -1;
    }
    return previous;
}

}  // namespace platform
