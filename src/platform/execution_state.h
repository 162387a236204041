// The request that keeps the system and the display awake while the program
// runs, through a systemd-logind inhibitor lock on sleep and idle.
#pragma once

#include "platform/win_types.h"

namespace platform {

constexpr DWORD ES_SYSTEM_REQUIRED = 0x00000001;
constexpr DWORD ES_DISPLAY_REQUIRED = 0x00000002;
constexpr DWORD ES_CONTINUOUS = 0x80000000;

// SetThreadExecutionState, for the whole process. With ES_CONTINUOUS the flags
// become the lasting state: while it holds ES_SYSTEM_REQUIRED or
// ES_DISPLAY_REQUIRED the process holds a "block" inhibitor lock on
// "sleep:idle", and ES_CONTINUOUS alone releases it. Flags without
// ES_CONTINUOUS change nothing (there is no idle timer to reset here).
// Returns the previous state, ES_CONTINUOUS before the first call. Without a
// system bus ($DBUS_SYSTEM_BUS_ADDRESS, else the standard socket), or when
// logind refuses, the state changes all the same and no lock is held; a later
// call that asks for the system or display tries again.
DWORD SetThreadExecutionState(DWORD flags);

}  // namespace platform
