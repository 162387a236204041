// A connection to the system bus on which nothing waits past one deadline,
// the connection itself (authentication and Hello) included, and on which a
// cancel ends the wait at once. sd_bus_open_system and sd_bus_call would wait
// as long as sd-bus allows (90 s for a bus that accepts and never speaks, the
// call's own timeout on top), so this connection is driven by its owner:
// sd_bus_process, and poll on the bus's descriptor beside the cancel token's.
#pragma once

#include "platform/cancel_token.h"

#include <chrono>
#include <functional>
#include <string>

#include <systemd/sd-bus.h>

namespace platform {

struct SdBusCalls;

enum class BusCallResult {
    Replied,    // the method returned
    Refused,    // it answered with an error: no such service or object, not authorised, busy
    NoBus,      // no libsystemd, nothing listening at the address, or the connection broke
    TimedOut,   // the deadline came first
    Cancelled,  // the token was set first
};

struct BusMethod {
    const char* service;
    std::string object;
    const char* interface;
    const char* member;
};

// Appends the method's arguments to the call: a negative errno on failure.
using BusArguments = std::function<int(const SdBusCalls& sd, sd_bus_message* call)>;
// Reads what the method returned; called only for a reply that is no error.
using BusReply = std::function<void(const SdBusCalls& sd, sd_bus_message* reply)>;

class SystemBusConnection {
public:
    // steady_clock counts CLOCK_MONOTONIC, as sd-bus's timeouts do.
    using Deadline = std::chrono::steady_clock::time_point;

    // Connects to $DBUS_SYSTEM_BUS_ADDRESS, else to the system bus's socket,
    // unless cancel is set already. The connection completes while the
    // first call waits.
    SystemBusConnection(Deadline deadline, const CancelToken& cancel);
    ~SystemBusConnection();
    SystemBusConnection(const SystemBusConnection&) = delete;
    SystemBusConnection& operator=(const SystemBusConnection&) = delete;

    // Calls the method and waits for its answer until the deadline or the
    // cancel. A call given up on may still be carried out by the service.
    BusCallResult Call(const BusMethod& method, const BusArguments& arguments, const BusReply& reply = {});

private:
    struct Answer {
        const BusReply& read;
        bool received = false;
        bool error = false;
    };

    static int OnReply(sd_bus_message* reply, void* answer, sd_bus_error* error);
    // Processes the connection until the answer is there or the wait ends.
    BusCallResult WaitFor(const Answer& answer);

    const SdBusCalls* m_sd;
    sd_bus* m_bus = nullptr;
    Deadline m_deadline;
    const CancelToken& m_cancel;
};

}  // namespace platform
