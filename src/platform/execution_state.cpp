#include "platform/execution_state.h"

#include "platform/system_bus.h"

#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr DWORD kRequirements = ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED;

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

// The descriptor of a new inhibitor lock, -1 when there is no lock to have.
int TakeInhibitor()
{
    const SdBusCalls* sd = SdBus();
    sd_bus* bus = nullptr;
    if (!sd || sd->openSystem(&bus) < 0)
        return -1;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int fd = -1;
    if (sd->callMethod(bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                       "Inhibit", &error, &reply, "ssss", "sleep:idle", "コルヴェール・バックアップウィザード",
                       "バックアップまたは復元の実行中", "block") >= 0) {
        int received = -1;
        // The reply owns the descriptor it carries.
        if (sd->messageRead(reply, "h", &received) >= 0)
            fd = fcntl(received, F_DUPFD_CLOEXEC, 3);
    }
    sd->messageUnref(reply);
    sd->errorFree(&error);
    sd->flushCloseUnref(bus);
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
