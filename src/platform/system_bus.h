// The sd-bus calls of the platform layer, from libsystemd loaded the first
// time one is needed. Only the wizard talks to the system bus (the session's
// inhibitor, the disk service); a kvbackup run that never does so does not
// pay for loading libsystemd and the libraries it needs at start.
#pragma once

#include <systemd/sd-bus.h>

namespace platform {

struct SdBusCalls {
    decltype(&::sd_bus_open_system) openSystem;
    decltype(&::sd_bus_flush_close_unref) flushCloseUnref;
    decltype(&::sd_bus_call) call;
    decltype(&::sd_bus_call_method) callMethod;
    decltype(&::sd_bus_message_new_method_call) messageNewMethodCall;
    decltype(&::sd_bus_message_append) messageAppend;
    decltype(&::sd_bus_message_read) messageRead;
    decltype(&::sd_bus_message_unref) messageUnref;
    decltype(&::sd_bus_error_free) errorFree;
};

// The calls, or nullptr where libsystemd cannot be loaded: there is no bus.
const SdBusCalls* SdBus();

}  // namespace platform
