#include "archive/write_behind.h"

#include <algorithm>

using Step = platform::File::WriteBackStep;

bool WriteBehind::Written(std::uint64_t end, const Report& report)
{
    while (!m_refused && end - m_started >= kBlock) {
        Start(m_started + kBlock);
        if (!WaitUpTo(m_started - kBlock, report))
            return false;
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
        const std::uint64_t step = std::min(kStep, end - m_started);
        if (!m_call(m_started, step, Step::Start))
            m_refused = true;
        m_started += step;
    }
    m_started = end;
}

bool WriteBehind::WaitUpTo(std::uint64_t end, const Report& report)
{
    while (!m_refused && m_onMedium < end) {
        const std::uint64_t step = std::min(kStep, end - m_onMedium);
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
