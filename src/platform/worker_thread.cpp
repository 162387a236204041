/*
 * Runs a body on its own thread and lets a caller wait for its end with a time limit, which
 * joining a std::thread does not offer. Start makes a new Progress for each thread, the thread
 * sets done in it, and Wait joins only after seeing that.
 */
#include "platform/worker_thread.h"

#include <utility>

namespace platform {

WorkerThread::~WorkerThread()
{
    if (!m_thread.joinable())
        return;
    // Joins a thread that has already ended; destroying a std::thread that is still joinable would
    // terminate the process.
    if (Wait(std::chrono::milliseconds(0)))
        return;
    m_thread.detach();
}

void WorkerThread::Start(std::function<void()> body)
{
    if (m_thread.joinable())
        m_thread.join();
    m_progress = std::make_shared<Progress>();
    m_thread = std::thread([progress = m_progress, body = std::move(body)] {
        body();
        {
            std::lock_guard lock(progress->mutex);
            progress->done = true;
        }
        progress->ended.notify_all();
    });
}

bool WorkerThread::Wait(std::chrono::milliseconds timeout)
{
    if (!m_thread.joinable())
        return true;
    {
        std::unique_lock lock(m_progress->mutex);
        if (!m_progress->ended.wait_for(lock, timeout, [this] { return m_progress->done; }))
            return false;
    }
    // The body has returned; what is left of the thread ends at once.
    m_thread.join();
    return true;
}

}  // namespace platform
