// A manual-reset event, as CreateEvent makes one with bManualReset TRUE:
// once set it lets every waiter pass until it is reset.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

class Event {
public:
    explicit Event(bool signalled) : m_bSignalled(signalled) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // Returns once the event is set.
    void Wait();
    // False when the event was still reset after timeout.
    bool Wait(std::chrono::milliseconds timeout);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bSignalled;
};

}  // namespace platform
