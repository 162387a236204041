// The sd-bus calls of the platform layer, from libsystemd loaded the first
// time one is needed. Only the wizard talks to the system bus (the session's
// inhibitor, the disk service); a kvbackup run that never does so does not
// pay for loading libsystemd and the libraries it needs at start.
#pragma once

#include <systemd/sd-bus.h>

namespace platform {

struct SdBusCalls {
    decltype(&::sd_bus_open_system) open_system;
    decltype(&::sd_bus_flush_close_unref) flush_close_unref;
    decltype(&::sd_bus_call) call;
    decltype(&::sd_bus_call_method) call_method;
    decltype(&::sd_bus_message_new_method_call) message_new_method_call;
    decltype(&::sd_bus_message_append) message_append;
    decltype(&::sd_bus_message_read) message_read;
    decltype(&::sd_bus_message_unref) message_unref;
    decltype(&::sd_bus_error_free) error_free;
};

// The calls, or nullptr where libsystemd cannot be loaded: there is no bus.
const SdBusCalls* SdBus();

}  // namespace platform
