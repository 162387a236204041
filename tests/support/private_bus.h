// A bus daemon of the test's own (dbus-daemon), on which stand-ins for system
// services take their names: anyone may own any name and call anything. Its
// messages go to bus.log in the folder. Stopped when the object goes.
#pragma once

#include <filesystem>
#include <string>

#include <sys/types.h>

namespace testsupport {

class PrivateBus {
public:
    explicit PrivateBus(const std::filesystem::path& folder) : m_folder(folder) {}
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Starts the daemon and returns once it listens; false when it cannot be
    // had.
    bool Start();
    // Its address, once started.
    const std::string& Address() const { return m_address; }

private:
    std::filesystem::path m_folder;
    pid_t m_daemon = -1;
    std::string m_address;
};

}  // namespace testsupport
