/*
 * Runs long work on a second thread while the calling thread serves events, and keeps chosen
 * widgets disabled meanwhile. RunServingEvents returns only after the worker has been joined, so
 * the worker may refer to the caller's locals.
 */
#include "pages/live_wait.h"

#include <QEventLoop>
#include <QWidget>

#include <exception>
#include <thread>

namespace {

#ifdef KV_TEST_HOOKS
std::function<void()>& HoldBeforeWork()
{
    static std::function<void()> hold;
    return hold;
}

void Hold()
{
    if (HoldBeforeWork())
        HoldBeforeWork()();
}
#else
void Hold()
{}
#endif

}  // namespace

DisabledWhileWaiting::DisabledWhileWaiting(std::initializer_list<QWidget*> widgets)
{
    for (QWidget* widget : widgets) {
        // Records the widget's own disabled flag; isEnabled would also be false under a disabled
        // parent, and the widget would then stay disabled afterwards.
        m_enabled.emplace_back(widget, !widget->testAttribute(Qt::WA_ForceDisabled));
        widget->setEnabled(false);
    }
}

DisabledWhileWaiting::~DisabledWhileWaiting()
{
    for (const auto& [widget, enabled] : m_enabled)
        widget->setEnabled(enabled);
}

void RunServingEvents(const std::function<void()>& work)
{
    QEventLoop loop;
    std::exception_ptr failure;
    std::thread worker([&work, &loop, &failure] {
        try {
            Hold();
            work();
        } catch (...) {
            // An exception that left the thread function would end the program.
            failure = std::current_exception();
        }
        // Queued to the loop's thread, so a quit posted before exec starts still ends the loop.
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

#ifdef KV_TEST_HOOKS
void SetHoldBeforeWork(std::function<void()> hold)
{
    HoldBeforeWork() = std::move(hold);
}
#endif
