#include "archive/write_behind.h"

#include <algorithm>
#include <cmath>

using Step = platform::File::WriteBackStep;

bool WriteBehind::Written(std::uint64_t end, const Report& report)
{
    while (!m_refused && end - m_started >= m_block) {
        const std::uint64_t previous = m_started;
        Start(m_started + m_block);
        if (!WaitUpTo(previous, report))
            return false;
        const Clock::time_point now = m_now();
        // The first wait measures nothing: the medium may have been idle.
        if (m_measuring)
            Measure(m_onMedium - m_lastWaited, now - m_lastWaitedAt);
        m_measuring = true;
        m_lastWaited = m_onMedium;
        m_lastWaitedAt = now;
    }
    return true;
}

bool WriteBehind::Finish(std::uint64_t end, const Report& report)
{
    if (end > m_started)
        Start(end);
    return WaitUpTo(end, report);
}

void WriteBehind::Start(std::uint64_t end)
{
    while (!m_refused && m_started < end) {
        const std::uint64_t step = std::min({kStep, m_block, end - m_started});
        if (!m_call(m_started, step, Step::Start))
            m_refused = true;
        m_started += step;
    }
    m_started = end;
}

bool WriteBehind::WaitUpTo(std::uint64_t end, const Report& report)
{
    while (!m_refused && m_onMedium < end) {
        const std::uint64_t step = std::min({kStep, m_block, end - m_onMedium});
        if (!m_call(m_onMedium, step, Step::Wait)) {
            m_refused = true;
            break;
        }
        m_onMedium += step;
        if (!report(m_onMedium))
            return false;
    }
    return true;
}

// Between two waits the medium wrote a block while the next was being
// written: the bytes over that time are at most its speed, so a block never
// grows past what it writes in kBlockTime.
void WriteBehind::Measure(std::uint64_t bytes, Clock::duration elapsed)
{
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const double perBlockTime =
        seconds > 0 ? double(bytes) / seconds * std::chrono::duration<double>(kBlockTime).count() : double(kBlock);
    m_block = std::clamp(std::uint64_t(std::llround(std::min(perBlockTime, double(kBlock)))), kMinBlock, kBlock);
}
