/*
 * Walks a range of entry indices on its own thread and asks for read-ahead of each non-empty path,
 * held back by the index last passed to Reached. Both threads share m_reached and m_bWaiting under
 * one mutex.
 */
#include "archive/source_prefetch.h"

#include "platform/file.h"

SourcePrefetch::SourcePrefetch(std::uint32_t first, std::uint32_t end, PathOf pathOf)
    : m_pathOf(std::move(pathOf)), m_reached(first)
{
    m_thread = std::jthread([this, first, end](std::stop_token stop) { Run(stop, first, end); });
}

SourcePrefetch::~SourcePrefetch()
{
    // The stop wakes the thread should it wait for the writer.
    m_thread.request_stop();
}

void SourcePrefetch::Reached(std::uint32_t index)
{
    {
        std::lock_guard lock(m_mutex);
        m_reached = index;
        // The flag changes only under this mutex, so skipping the notification loses no wake-up.
        if (!m_bWaiting)
            return;
    }
    m_moved.notify_one();
}

void SourcePrefetch::Run(std::stop_token stop, std::uint32_t first, std::uint32_t end)
{
    for (std::uint32_t next = first; next < end && !stop.stop_requested(); ++next) {
        {
            std::unique_lock lock(m_mutex);
            m_bWaiting = true;
            // With m_reached at 10, indices below 74 pass; false means a stop came first.
            const bool goOn = m_moved.wait(lock, stop, [&] { return next < m_reached + kAhead; });
            m_bWaiting = false;
            if (!goOn)
                return;
        }
        const std::string path = m_pathOf(next);
        if (!path.empty())
            platform::ReadAhead(path);
    }
}
