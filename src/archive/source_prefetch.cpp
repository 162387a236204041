#include "archive/source_prefetch.h"

#include "platform/file.h"

SourcePrefetch::SourcePrefetch(std::uint32_t first, std::uint32_t end, PathOf pathOf)
    : m_pathOf(std::move(pathOf)), m_reached(first)
{
    m_thread = std::jthread([this, first, end](std::stop_token stop) { Run(stop, first, end); });
}

SourcePrefetch::~SourcePrefetch()
{
    m_thread.request_stop();
    // Wakes the thread should it wait for the writer.
    m_reached.fetch_add(1);
    m_reached.notify_one();
}

void SourcePrefetch::Reached(std::uint32_t index)
{
    m_reached.store(index);
    m_reached.notify_one();
}

void SourcePrefetch::Run(std::stop_token stop, std::uint32_t first, std::uint32_t end)
{
    for (std::uint32_t next = first; next < end && !stop.stop_requested(); ++next) {
        for (std::uint32_t reached = m_reached.load(); next >= reached + kAhead && !stop.stop_requested();
             reached = m_reached.load())
            m_reached.wait(reached);
        const std::string path = m_pathOf(next);
        if (!path.empty())
            platform::ReadAhead(path);
    }
}
