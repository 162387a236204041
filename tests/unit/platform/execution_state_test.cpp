/*
 * Checks that SetThreadExecutionState returns the previous state and holds a logind inhibitor lock
 * while the system or the display is required. The fixture points DBUS_SYSTEM_BUS_ADDRESS at a
 * socket path in the test folder, and a test that wants an answer starts a fake service first and
 * then redirects the address to it. FakeLogind serves requests on its own thread, records them,
 * and hands out pipe ends whose closing the test can observe. The execution state outlives a
 * single call, so it is cleared before and after each test.
 */
#include "platform/execution_state.h"

#include "support/fake_system_bus.h"
#include "support/private_bus.h"
#include "support/test_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::ES_CONTINUOUS;
using platform::ES_DISPLAY_REQUIRED;
using platform::ES_SYSTEM_REQUIRED;
using platform::SetThreadExecutionState;
using testsupport::FakeSystemBus;
using testsupport::PrivateBus;
using testsupport::TestDir;

namespace {

constexpr DWORD kAwake = ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED;

// The fields follow the order of Inhibit's four string arguments, which the aggregate
// initialisation in OnInhibit relies on.
struct InhibitCall {
    std::string what;
    std::string who;
    std::string why;
    std::string mode;
};

// A private bus daemon with a stand-in for systemd-logind's Inhibit: each
// lock it hands out is the write end of a pipe whose read end it keeps, so
// that it sees when the last holder closes the lock.
class FakeLogind {
public:
    explicit FakeLogind(const fs::path& folder) : m_daemon(folder) {}

    // Starts the daemon and the service; false when either cannot be had.
    bool Start()
    {
        // The chain stops at the first failure. The thread does not exist yet at that point and
        // m_bus may still be null, and the destructor copes with both.
        if (!m_daemon.Start() || sd_bus_new(&m_bus) < 0 || sd_bus_set_address(m_bus, Address().c_str()) < 0 ||
            sd_bus_set_bus_client(m_bus, 1) < 0 || sd_bus_start(m_bus) < 0 ||
            sd_bus_request_name(m_bus, "org.freedesktop.login1", 0) < 0 ||
            sd_bus_add_object_vtable(m_bus, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                     kVtable, this) < 0)
            return false;
        // Started last, because a bus connection must not be used from two threads at once. From
        // here until the join, only Serve touches m_bus.
        m_thread = std::thread([this] { Serve(); });
        return true;
    }

    ~FakeLogind()
    {
        // The thread has to be gone before the bus and the pipe ends are closed, as it uses both.
        // The daemon, being a member, is destroyed after this body and so outlives the connection.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        sd_bus_flush_close_unref(m_bus);
        for (int fd : m_lockEnds)
            close(fd);
    }

    const std::string& Address() const { return m_daemon.Address(); }
    void Refuse(bool refuse) { m_refuse = refuse; }

    std::vector<InhibitCall> Calls()
    {
        // Returns a copy taken under the lock, since the service thread may append at any time.
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

    // Whether the index-th lock handed out is released within timeoutMs.
    bool Released(std::size_t index, int timeoutMs)
    {
        int fd = -1;
        {
            std::lock_guard lock(m_mutex);
            // A lock that was never handed out counts as not released.
            if (index >= m_lockEnds.size())
                return false;
            fd = m_lockEnds[index];
        }
        // Polling happens outside the mutex, so a long wait does not block OnInhibit. The
        // descriptor stays valid because read ends are closed only in the destructor. Nothing is
        // ever written to the pipe, and POLLHUP appears once the last write end is closed.
        pollfd end{fd, POLLIN, 0};
        return poll(&end, 1, timeoutMs) == 1 && (end.revents & POLLHUP);
    }

private:
    void Serve()
    {
        while (!m_stop) {
            const int processed = sd_bus_process(m_bus, nullptr);
            if (processed < 0)
                return;
            // A positive result means there may be more to process, so the loop waits only on
            // zero. The wait is in microseconds, and its 50 ms bound how long the destructor waits
            // for the stop flag to be seen.
            if (processed == 0)
                sd_bus_wait(m_bus, 50'000);
        }
    }

    static int OnInhibit(sd_bus_message* message, void* userdata, sd_bus_error* error)
    {
        auto* self = static_cast<FakeLogind*>(userdata);
        const char* what = nullptr;
        const char* who = nullptr;
        const char* why = nullptr;
        const char* mode = nullptr;
        int r = sd_bus_message_read(message, "ssss", &what, &who, &why, &mode);
        if (r < 0)
            return r;
        std::lock_guard lock(self->m_mutex);
        self->m_calls.push_back({what, who, why, mode});
        // A refused request is recorded but gets no pipe, so call numbers and lock numbers drift
        // apart: after one refusal, the second call owns lock 0.
        if (self->m_refuse)
            return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "refused");
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return -errno;
        self->m_lockEnds.push_back(ends[0]);
        r = sd_bus_reply_method_return(message, "h", ends[1]);
        // The reply carries its own duplicate of the write end. Keeping this one open would hide
        // the client's release, as the pipe would still have a writer.
        close(ends[1]);
        return r;
    }

    static constexpr sd_bus_vtable kVtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Inhibit", "ssss", "h", &FakeLogind::OnInhibit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };

    PrivateBus m_daemon;
    sd_bus* m_bus = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_refuse{false};
    // Guards m_calls and m_lockEnds, which the service thread fills while the test reads them.
    std::mutex m_mutex;
    std::vector<InhibitCall> m_calls;
    std::vector<int> m_lockEnds;
};

// The count includes the descriptor that the directory iteration itself opens, so only the
// difference between two counts means anything.
std::size_t OpenDescriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Each test starts and ends with no requirement, and never reaches the
// machine's own system bus.
class ExecutionStateTest : public testing::Test {
protected:
    ExecutionStateTest()
    {
        if (const char* value = std::getenv("DBUS_SYSTEM_BUS_ADDRESS"))
            m_savedAddress = value;
        // Comes before the state is cleared, so that even this first call cannot reach the real
        // bus.
        UseBus("unix:path=" + (m_dir.Root() / "no-bus").string());
        SetThreadExecutionState(ES_CONTINUOUS);
    }

    ~ExecutionStateTest() override
    {
        // Clears the state while the test's address is still in force, and only then restores the
        // variable, removing it if it was unset before.
        SetThreadExecutionState(ES_CONTINUOUS);
        if (m_savedAddress)
            setenv("DBUS_SYSTEM_BUS_ADDRESS", m_savedAddress->c_str(), 1);
        else
            unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    static void UseBus(const std::string& address) { setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1); }

    TestDir m_dir;
    std::optional<std::string> m_savedAddress;
};

// Without a bus the state is still tracked and returned as usual, and the failed attempts leave no
// descriptor behind.
TEST_F(ExecutionStateTest, QuietWithoutASystemBus)
{
    const std::size_t before = OpenDescriptors();
    EXPECT_EQ(SetThreadExecutionState(kAwake), ES_CONTINUOUS);
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), kAwake);
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), ES_CONTINUOUS);
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(ExecutionStateTest, HoldsAnInhibitorLockWhileRequired)
{
    FakeLogind logind(m_dir.Root());
    ASSERT_TRUE(logind.Start()) << "no private bus (dbus-daemon), see bus.log in the test folder";
    UseBus(logind.Address());

    EXPECT_EQ(SetThreadExecutionState(kAwake), ES_CONTINUOUS);
    const std::vector<InhibitCall> calls = logind.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, "sleep:idle");
    EXPECT_EQ(calls[0].who, "コルヴェール・バックアップウィザード");
    EXPECT_EQ(calls[0].why, "バックアップまたは復元の実行中");
    EXPECT_EQ(calls[0].mode, "block");
    EXPECT_FALSE(logind.Released(0, 0));

    // Asking again keeps the one lock; a request without ES_CONTINUOUS
    // changes nothing.
    EXPECT_EQ(SetThreadExecutionState(kAwake), kAwake);
    EXPECT_EQ(SetThreadExecutionState(ES_SYSTEM_REQUIRED), kAwake);
    EXPECT_EQ(logind.Calls().size(), 1u);
    EXPECT_FALSE(logind.Released(0, 0));

    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), kAwake);
    // The timeout is only an upper limit, as poll returns as soon as the lock is closed.
    EXPECT_TRUE(logind.Released(0, 5000));

    // The display alone is reason enough.
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED), ES_CONTINUOUS);
    EXPECT_EQ(logind.Calls().size(), 2u);
    EXPECT_FALSE(logind.Released(1, 0));
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
    EXPECT_TRUE(logind.Released(1, 5000));
}

// A bus that takes the connection and never speaks (a hung daemon) holds the
// wizard's start no longer than the inhibitor's bound, and leaves no lock.
TEST_F(ExecutionStateTest, ASilentBusCostsAtMostTheBound)
{
    // Counted outside the inner block, so that the fake bus has closed its own descriptors before
    // the second count.
    const std::size_t before = OpenDescriptors();
    {
        FakeSystemBus bus(m_dir.Root(), FakeSystemBus::Behaviour::Silent);
        ASSERT_TRUE(bus.Ready());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(SetThreadExecutionState(kAwake), ES_CONTINUOUS);
        const auto took = std::chrono::steady_clock::now() - start;
        // The lower bound proves that the call really waited for the silent bus, and the upper one
        // leaves three seconds for a slow machine.
        EXPECT_GE(took, std::chrono::seconds(5));
        EXPECT_LT(took, std::chrono::seconds(8));
        EXPECT_EQ(bus.Connections(), 1);
        EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), kAwake);
    }
    EXPECT_EQ(OpenDescriptors(), before) << "the connection to the bus was left open";
}

TEST_F(ExecutionStateTest, AsksAgainAfterARefusal)
{
    FakeLogind logind(m_dir.Root());
    ASSERT_TRUE(logind.Start()) << "no private bus (dbus-daemon), see bus.log in the test folder";
    UseBus(logind.Address());

    logind.Refuse(true);
    EXPECT_EQ(SetThreadExecutionState(kAwake), ES_CONTINUOUS);
    EXPECT_EQ(logind.Calls().size(), 1u);

    logind.Refuse(false);
    // The previous state is kAwake although the lock was refused, so the requirement is remembered
    // regardless. Repeating it asks again because no lock is held, unlike the repeat in the test
    // above that already had one.
    EXPECT_EQ(SetThreadExecutionState(kAwake), kAwake);
    EXPECT_EQ(logind.Calls().size(), 2u);
    EXPECT_FALSE(logind.Released(0, 0));
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), kAwake);
    EXPECT_TRUE(logind.Released(0, 5000));
}

}  // namespace
