/*
 * Loads libsystemd at run time and hands out a table of its sd-bus functions. The first SdBus call
 * does the loading, and later calls get the same result, a failure included. The table is given
 * out only when each symbol was found, so a caller checks one pointer and not the single
 * functions.
 */
#include "platform/system_bus.h"

#include <dlfcn.h>

namespace platform {

namespace {

// Function is deduced from the table's field, so the symbol gets the signature that the sd-bus
// header declares.
template <typename Function>
bool Resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

const SdBusCalls* Load()
{
    // Kept loaded for the program's life.
    void* library = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return nullptr;
    // Static, since the pointer returned outlives this call.
    static SdBusCalls calls;
    const bool all =
        Resolve(library, "sd_bus_message_new_method_call", calls.messageNewMethodCall) &&
        Resolve(library, "sd_bus_message_append", calls.messageAppend) &&
        Resolve(library, "sd_bus_message_read", calls.messageRead) &&
        Resolve(library, "sd_bus_message_unref", calls.messageUnref) && Resolve(library, "sd_bus_new", calls.newBus) &&
        Resolve(library, "sd_bus_set_address", calls.setAddress) &&
        Resolve(library, "sd_bus_set_bus_client", calls.setBusClient) &&
        Resolve(library, "sd_bus_start", calls.start) && Resolve(library, "sd_bus_close_unref", calls.closeUnref) &&
        Resolve(library, "sd_bus_call_async", calls.callAsync) &&
        Resolve(library, "sd_bus_slot_unref", calls.slotUnref) && Resolve(library, "sd_bus_process", calls.process) &&
        Resolve(library, "sd_bus_get_fd", calls.getFd) && Resolve(library, "sd_bus_get_events", calls.getEvents) &&
        Resolve(library, "sd_bus_get_timeout", calls.getTimeout) &&
        Resolve(library, "sd_bus_message_is_method_error", calls.messageIsMethodError);
    return all ? &calls : nullptr;
}

}  // namespace

const SdBusCalls* SdBus()
{
    // Initialised once, also when several threads ask first at the same time.
    static const SdBusCalls* const calls = Load();
    return calls;
}

}  // namespace platform
