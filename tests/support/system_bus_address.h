// Points DBUS_SYSTEM_BUS_ADDRESS, where the program looks for the system
// bus, at a bus of the test for the life of the object; what it was before
// is put back.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {

class SystemBusAddress {
public:
    explicit SystemBusAddress(const std::string& address)
    {
        if (const char* value = std::getenv(kVariable))
            m_saved = value;
        setenv(kVariable, address.c_str(), 1);
    }
    ~SystemBusAddress()
    {
        if (m_saved)
            setenv(kVariable, m_saved->c_str(), 1);
        else
            unsetenv(kVariable);
    }
    SystemBusAddress(const SystemBusAddress&) = delete;
    SystemBusAddress& operator=(const SystemBusAddress&) = delete;

private:
    static constexpr const char* kVariable = "DBUS_SYSTEM_BUS_ADDRESS";
    std::optional<std::string> m_saved;
};

}  // namespace testsupport
