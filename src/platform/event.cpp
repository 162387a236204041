/*
 * Keeps one flag under a mutex; waiters sleep on the condition variable until Set raises it.
 */
#include "platform/event.h"

namespace platform {

void Event::Set()
{
    {
        std::lock_guard lock(m_mutex);
        m_bSignalled = true;
    }
    m_changed.notify_all();
}

void Event::Reset()
{
    std::lock_guard lock(m_mutex);
    m_bSignalled = false;
}

void Event::Wait()
{
    std::unique_lock lock(m_mutex);
    // The predicate lets a set event pass at once and ignores spurious wake-ups.
    m_changed.wait(lock, [this] { return m_bSignalled; });
}

bool Event::Wait(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [this] { return m_bSignalled; });
}

}  // namespace platform
