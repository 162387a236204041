/*
 * Queues a worker's closure on the receiver's event loop and blocks the worker on a condition
 * variable until the closure has run or Close is called; what both sides touch is held by shared
 * pointers, so a closure still queued can outlive this object and the waiting call.
 */
#include "pages/ui_thread_calls.h"

#include <QMetaObject>
#include <QObject>

CUiThreadCalls::CUiThreadCalls(QObject* receiver) : m_receiver(receiver) {}

CUiThreadCalls::~CUiThreadCalls()
{
    Close();
}

bool CUiThreadCalls::Run(std::function<void()> work)
{
    struct Call {
        bool done = false;
    };
    auto call = std::make_shared<Call>();
    std::shared_ptr<Shared> shared = m_shared;
    {
        std::lock_guard lock(shared->mutex);
        if (shared->closed)
            return false;
    }
    QMetaObject::invokeMethod(
        m_receiver,
        [shared, call, work = std::move(work)] {
            {
                std::lock_guard lock(shared->mutex);
                if (shared->closed)
                    return;
            }
            // Runs with the mutex released: work that leads to Close on this same thread would
            // otherwise lock it twice.
            work();
            {
                std::lock_guard lock(shared->mutex);
                call->done = true;
            }
            shared->finished.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(shared->mutex);
    shared->finished.wait(lock, [&] { return call->done || shared->closed; });
    return call->done;
}

void CUiThreadCalls::Close()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->closed = true;
    }
    m_shared->finished.notify_all();
}
