// Waiting on the user-interface thread with the window live: work that may
// take long runs on a thread of its own while the calling thread serves its
// events in a local loop, as it does under a message box, so that the
// windows are drawn. What the user must not touch meanwhile is disabled.
#pragma once

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

class QWidget;

// Disables the widgets for the life of the object and gives each back its own
// enabled state (not the one it takes from a disabled parent).
class DisabledWhileWaiting {
public:
    explicit DisabledWhileWaiting(std::initializer_list<QWidget*> widgets);
    ~DisabledWhileWaiting();
    DisabledWhileWaiting(const DisabledWhileWaiting&) = delete;
    DisabledWhileWaiting& operator=(const DisabledWhileWaiting&) = delete;

private:
    std::vector<std::pair<QWidget*, bool>> m_enabled;
};

// User-interface thread: runs work on a thread of its own and returns once it
// has ended, having served the thread's events meanwhile; an exception work
// throws is thrown again here. Whatever the events reach must not touch what
// work does.
void RunServingEvents(const std::function<void()>& work);

#ifdef KV_TEST_HOOKS
// Tests: hold runs on the thread of each RunServingEvents before its work,
// so that a test can have the user-interface thread act while the work
// waits. Empty: nothing is held.
void SetHoldBeforeWork(std::function<void()> hold);
#endif
