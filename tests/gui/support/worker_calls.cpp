#include "support/worker_calls.h"

#include <QEvent>

#include <utility>

namespace guitest {

WorkerCalls::WorkerCalls(QObject* page, std::function<void()> before, std::function<QString()> probe)
    : m_page(page), m_before(std::move(before)), m_probe(std::move(probe))
{
    m_page->installEventFilter(this);
}

WorkerCalls::~WorkerCalls()
{
    m_page->removeEventFilter(this);
}

// The call is run here rather than by the event loop after the filter, so
// that the probe sees what it did.
bool WorkerCalls::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_page || event->type() != QEvent::MetaCall)
        return false;
    if (m_before)
        m_before();
    watched->event(event);
    m_probes << (m_probe ? m_probe() : QString());
    return true;
}

}  // namespace guitest
