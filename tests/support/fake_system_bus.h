// A system bus that is not one, for the waits of the disk service: the
// address DBUS_SYSTEM_BUS_ADDRESS names for the life of the object is a Unix
// socket in a folder of the test that nobody listens on, that closes every
// connection at once, or that accepts connections and never says a word (as
// a hung bus daemon does: the client's authentication is never answered).
#pragma once

#include "support/system_bus_address.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class FakeSystemBus {
public:
    enum class Behaviour {
        Absent,   // no socket at the address
        HangsUp,  // each connection accepted and closed at once
        Silent,   // each connection accepted and held open without a word
    };

    FakeSystemBus(const std::filesystem::path& folder, Behaviour behaviour);
    ~FakeSystemBus();
    FakeSystemBus(const FakeSystemBus&) = delete;
    FakeSystemBus& operator=(const FakeSystemBus&) = delete;

    // False where the socket could not be made.
    bool Ready() const { return m_ready; }
    // How many connections it has accepted.
    int Connections() const { return m_connections.load(); }

    static const char* Name(Behaviour behaviour);

private:
    void Serve();

    Behaviour m_behaviour;
    std::string m_path;
    SystemBusAddress m_address;
    int m_listener = -1;
    int m_stop = -1;  // eventfd that ends Serve
    bool m_ready = false;
    std::atomic<int> m_connections{0};
    std::vector<int> m_held;  // Serve's own
    std::thread m_thread;
};

}  // namespace testsupport
