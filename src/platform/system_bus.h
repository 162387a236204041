// The sd-bus calls of the platform layer, from libsystemd loaded the first
// time one is needed: the wizard's inhibitor, and the disk service when a
// medium is mounted or released. A run that never asks for the bus (a
// kvbackup run on fixed drives) does not load libsystemd and the libraries
// it needs at start.
#pragma once

#include <systemd/sd-bus.h>

namespace platform {

struct SdBusCalls {
    decltype(&::sd_bus_message_new_method_call) messageNewMethodCall;
    decltype(&::sd_bus_message_append) messageAppend;
    decltype(&::sd_bus_message_read) messageRead;
    decltype(&::sd_bus_message_unref) messageUnref;
    // A connection driven by its owner (system_bus_connection.h).
    decltype(&::sd_bus_new) newBus;
    decltype(&::sd_bus_set_address) setAddress;
    decltype(&::sd_bus_set_bus_client) setBusClient;
    decltype(&::sd_bus_start) start;
    decltype(&::sd_bus_close_unref) closeUnref;
    decltype(&::sd_bus_call_async) callAsync;
    decltype(&::sd_bus_slot_unref) slotUnref;
    decltype(&::sd_bus_process) process;
    decltype(&::sd_bus_get_fd) getFd;
    decltype(&::sd_bus_get_events) getEvents;
    decltype(&::sd_bus_get_timeout) getTimeout;
    decltype(&::sd_bus_message_is_method_error) messageIsMethodError;
};

// The calls, or nullptr where libsystemd cannot be loaded: there is no bus.
const SdBusCalls* SdBus();

}  // namespace platform
