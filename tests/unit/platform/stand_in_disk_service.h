// A stand-in for udisks2 on a bus daemon of the test's own: the Filesystem
// interface of every block device object, recording each call with the
// options it carries and answering it as the test planned, at once or after
// a delay. The system bus address points at its daemon while it lives.
#pragma once

#include "support/private_bus.h"
#include "support/system_bus_address.h"

#include <systemd/sd-bus.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct DiskServicePlan {
    // The devices ("kvsdz2") whose Mount and Unmount succeed; the service
    // refuses every other as not authorised.
    std::set<std::string> done{};
    // How long each answer takes.
    std::chrono::milliseconds delay{0};
};

class StandInDiskService {
public:
    StandInDiskService(const std::filesystem::path& folder, DiskServicePlan plan);
    ~StandInDiskService();
    StandInDiskService(const StandInDiskService&) = delete;
    StandInDiskService& operator=(const StandInDiskService&) = delete;

    // Starts the daemon and the service; false when either cannot be had.
    bool Start();
    // Each call so far: "Mount kvsdz1 auth.no_user_interaction=b:1".
    std::vector<std::string> Calls();

private:
    struct Pending {
        sd_bus_message* call;
        std::chrono::steady_clock::time_point due;
    };

    static int OnCall(sd_bus_message* call, void* self, sd_bus_error* error);
    static int FindObject(sd_bus* bus, const char* path, const char* interface, void* self, void** found,
                          sd_bus_error* error);
    void Serve();
    // Answers the pending calls whose time has come.
    void AnswerDue();

    static const sd_bus_vtable kVtable[];

    testsupport::PrivateBus m_daemon;
    DiskServicePlan m_plan;
    std::optional<testsupport::SystemBusAddress> m_address;
    sd_bus* m_bus = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::vector<Pending> m_pending;  // Serve's own
};
