/*
 * Drives an sd-bus connection by hand, so that connecting, sending and waiting all share one
 * deadline and one cancel token. The constructor only starts the connection. Call queues a message
 * with OnReply as its callback, and WaitFor alternates between processing the bus and polling
 * until OnReply has filled the Answer on Call's stack or the wait ends. A null m_bus stands for a
 * connection that could not be started.
 */
#include "platform/system_bus_connection.h"

#include "platform/eintr.h"
#include "platform/system_bus.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include <poll.h>

namespace platform {

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr const char* kSystemBusAddress = "unix:path=/run/dbus/system_bus_socket";

// Without a descriptor the token is looked at this often.
constexpr milliseconds kCancelLook{50};

// Milliseconds for poll, rounded up so that the wait does not end early.
int PollTimeout(steady_clock::duration left)
{
    // 1500 microseconds become (1500 + 999) / 1000 = 2 ms. Rounded down, a rest below 1 ms would
    // become 0 and the wait would spin.
    const auto micro = std::chrono::duration_cast<microseconds>(left).count();
    return micro <= 0 ? 0 : int(std::min<long long>((micro + 999) / 1000, INT_MAX));
}

}  // namespace

SystemBusConnection::SystemBusConnection(Deadline deadline, const CancelToken& cancel)
    : m_sd(SdBus()), m_deadline(deadline), m_cancel(cancel)
{
    if (!m_sd || cancel.IsCancelled() || m_sd->newBus(&m_bus) < 0)
        return;
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    // closeUnref returns null, so a failed start leaves m_bus as if it had never been made.
    if (m_sd->setAddress(m_bus, address && *address ? address : kSystemBusAddress) < 0 ||
        m_sd->setBusClient(m_bus, 1) < 0 || m_sd->start(m_bus) < 0)
        m_bus = m_sd->closeUnref(m_bus);
}

SystemBusConnection::~SystemBusConnection()
{
    // Not flushed: sd_bus_flush waits for a connection that may never come.
    if (m_bus)
        m_sd->closeUnref(m_bus);
}

BusCallResult SystemBusConnection::Call(const BusMethod& method, const BusArguments& arguments, const BusReply& reply)
{
    // Asked before m_bus: a token set before construction also leaves m_bus null, and that must be
    // told as Cancelled, not NoBus.
    if (m_cancel.IsCancelled())
        return BusCallResult::Cancelled;
    if (!m_bus)
        return BusCallResult::NoBus;
    // Calls on one connection share the deadline: what an earlier call used up is missing here.
    const auto left = std::chrono::duration_cast<microseconds>(m_deadline - steady_clock::now()).count();
    if (left <= 0)
        return BusCallResult::TimedOut;
    sd_bus_message* call = nullptr;
    // When the message cannot be made, call is still null, which sd_bus_message_unref accepts.
    if (m_sd->messageNewMethodCall(m_bus, &call, method.service, method.object.c_str(), method.interface,
                                   method.member) < 0 ||
        arguments(*m_sd, call) < 0) {
        m_sd->messageUnref(call);
        return BusCallResult::Refused;
    }
    Answer answer{reply};
    sd_bus_slot* slot = nullptr;
    const int sent = m_sd->callAsync(m_bus, &slot, call, &SystemBusConnection::OnReply, &answer, std::uint64_t(left));
    // The bus holds its own reference to a queued message, so ours can go at once.
    m_sd->messageUnref(call);
    if (sent < 0)
        return BusCallResult::NoBus;
    const BusCallResult result = WaitFor(answer);
    // The slot goes before answer does: no reply reaches it afterwards.
    m_sd->slotUnref(slot);
    return result;
}

int SystemBusConnection::OnReply(sd_bus_message* reply, void* answer, sd_bus_error*)
{
    // Runs inside process, on the thread that waits in Call, so the Answer needs no lock.
    auto* received = static_cast<Answer*>(answer);
    received->received = true;
    received->error = SdBus()->messageIsMethodError(reply, nullptr) > 0;
    if (!received->error && received->read)
        received->read(*SdBus(), reply);
    return 0;
}

BusCallResult SystemBusConnection::WaitFor(const Answer& answer)
{
    for (;;) {
        const int processed = m_sd->process(m_bus, nullptr);
        // Looked at before the error, the token and the deadline: an answer that has arrived
        // counts even if one of them ends the wait in the same round.
        if (answer.received)
            return answer.error ? BusCallResult::Refused : BusCallResult::Replied;
        if (processed < 0)
            return BusCallResult::NoBus;
        if (m_cancel.IsCancelled())
            return BusCallResult::Cancelled;
        const steady_clock::time_point now = steady_clock::now();
        if (now >= m_deadline)
            return BusCallResult::TimedOut;
        // More may be waiting to be processed before the descriptor is asked.
        if (processed > 0)
            continue;
        steady_clock::time_point until = m_deadline;
        std::uint64_t busTimeout = 0;
        // The bus gives an absolute time, and UINT64_MAX for none. A time already past makes the
        // poll timeout 0, so the bus is processed again at once.
        if (m_sd->getTimeout(m_bus, &busTimeout) >= 0 && busTimeout != UINT64_MAX)
            until = std::min(until, steady_clock::time_point(microseconds(busTimeout)));
        int timeout = PollTimeout(until - now);
        if (m_cancel.Fd() < 0)
            timeout = std::min(timeout, int(kCancelLook.count()));
        const int fd = m_sd->getFd(m_bus);
        const int events = m_sd->getEvents(m_bus);
        if (fd < 0 || events < 0)
            return BusCallResult::NoBus;
        // poll skips a negative descriptor, so a token without one needs no case of its own. The
        // results are not read, because the next round processes the bus and asks the token
        // anyway.
        pollfd fds[] = {{fd, short(events), 0}, {m_cancel.Fd(), POLLIN, 0}};
        if (RetryOnInterrupt([&] { return ::poll(fds, 2, timeout); }) < 0)
            return BusCallResult::NoBus;
    }
}

}  // namespace platform
