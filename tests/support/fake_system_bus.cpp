/*
 * Listens on a Unix socket and fails its callers in a chosen way, on a thread of its own. The
 * constructor makes the listener and an eventfd before it starts Serve(), which polls both; the
 * destructor writes to the eventfd, joins the thread and then closes the descriptors. Absent skips
 * all this and is ready with the address alone.
 */
#include "support/fake_system_bus.h"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testsupport {

FakeSystemBus::FakeSystemBus(const std::filesystem::path& folder, Behaviour behaviour)
    : m_behaviour(behaviour), m_path((folder / "system_bus_socket").string()), m_address("unix:path=" + m_path)
{
    if (behaviour == Behaviour::Absent) {
        m_ready = true;
        return;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The ending NUL has to fit too: of the 108 bytes Linux gives sun_path, 107 can be path.
    if (m_path.size() >= sizeof address.sun_path)
        return;
    std::memcpy(address.sun_path, m_path.c_str(), m_path.size() + 1);
    m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    m_stop = eventfd(0, EFD_CLOEXEC);
    if (m_listener < 0 || m_stop < 0 ||
        bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listener, 16) != 0)
        return;
    m_ready = true;
    m_thread = std::thread([this] { Serve(); });
}

FakeSystemBus::~FakeSystemBus()
{
    if (m_thread.joinable()) {
        eventfd_write(m_stop, 1);
        m_thread.join();
    }
    // Serve() fills m_held without a lock, so this has to come after the join.
    for (const int fd : m_held)
        close(fd);
    for (const int fd : {m_listener, m_stop})
        if (fd >= 0)
            close(fd);
}

const char* FakeSystemBus::Name(Behaviour behaviour)
{
    switch (behaviour) {
    case Behaviour::Absent:
        return "no bus";
    case Behaviour::HangsUp:
        return "a bus that hangs up";
    case Behaviour::Silent:
        return "a silent bus";
    }
    return "";
}

void FakeSystemBus::Serve()
{
    for (;;) {
        pollfd fds[] = {{m_listener, POLLIN, 0}, {m_stop, POLLIN, 0}};
        const int ready = poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        // Looked at before accepting, so that waiting connections cannot put off the end.
        if (ready < 0 || (fds[1].revents & POLLIN))
            return;
        const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        // Counted before the close, so that a client that sees the hang-up is already in
        // Connections().
        ++m_connections;
        if (m_behaviour == Behaviour::Silent)
            m_held.push_back(connection);
        else
            close(connection);
    }
}

}  // namespace testsupport
