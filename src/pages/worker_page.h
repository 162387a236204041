// The base of the wizard's progress pages, each of which runs its work on a
// worker thread while it is the current page.
//
// A worker reaches the user-interface thread only through blocking calls
// (RunOnUiThread, AskOnUiThread: progress bar, labels, message boxes,
// dialogs), the blocking press of Next after success (PressNextFromWorker)
// and the close request after a failure it has reported
// (CloseAfterErrorFromWorker).
//
// Cancel: the page's manual-reset pause event is reset while message 207 is
// open, and m_bCancelled is set before the event is signalled again after
// Yes. The worker's callbacks wait at the event (WaitWhilePaused) and stop
// once m_bCancelled is set. A worker waiting for the disk service waits on
// m_diskServiceCancel, which Yes sets as well. While the worker then ends
// (a run deletes the volume it was writing, a restore flushes what it
// restored), the window stays, its title saying that the run is stopping and
// every button disabled, and it closes once the worker has ended: no process
// goes on behind a closed window. m_bQuitting (set on the user-interface
// thread by CloseAfterError, and once a stopped worker has ended) lets the
// close that the page asked for pass without the question.
//
// OnDestroy waits at most kWorkerWait for the worker. Before it waits it
// closes the calls to the user-interface thread, sets m_bCancelled and
// m_diskServiceCancel and signals the event, so that a worker still running
// gives up at its next callback or wait for the disk service instead of
// waiting for a page that is going away. The sheet calls it for each of its
// worker pages before it destroys any page, as the window framework destroys
// the windows of all pages before the page objects: a page does not stop its
// worker itself, since its own destructor would run while the worker may
// still call into the parts already destroyed. A worker still running after
// the wait (blocked in a component or a system call that no cancel reaches)
// keeps using the page and the context, so the sheet then ends the program
// instead of destroying them.
#pragma once

#include "pages/property_page.h"
#include "pages/ui_thread_calls.h"
#include "platform/cancel_token.h"
#include "platform/event.h"
#include "platform/worker_thread.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class QProgressBar;

class CWorkerPage : public CPropertyPage {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kWorkerWait{10000};

    // User-interface thread: the page's window is being destroyed. Stops the
    // worker and waits for it; see above. True when it has ended (or none
    // ran), false when it still runs after kWorkerWait.
    [[nodiscard]] bool OnDestroy();

    // Closes the pause event.
    bool OnKillActive() override;
    // m_bQuitting passes at once; else message 207 with the worker paused.
    // Yes with the worker still running keeps the window, stopping, until
    // the worker has ended.
    bool OnQueryCancel() override;

protected:
    CWorkerPage(int templateId, CWizardContext& context, IWizardHost& host);

    // User-interface thread.
    QProgressBar* AddProgressBar(int id, int x, int y, int width, int height);
    // On activation: Back and Next disabled, Cancel enabled, the flags
    // cleared, a new pause event signalled, and body run on
    // the worker thread. A worker of an earlier activation has pressed Next
    // and is about to end; it is waited for first.
    void StartRun(std::function<void()> body);

    // Worker thread.
    // Returns once the pause event lets callbacks pass (at once when it has
    // been closed).
    void WaitWhilePaused();
    // See CUiThreadCalls::Run.
    bool RunOnUiThread(std::function<void()> work);
    // The answer of question asked on the user-interface thread, or
    // unanswered when the page went away first.
    int AskOnUiThread(std::function<int()> question, int unanswered);
    // Unless the user has confirmed Cancel: presses the sheet's Next button
    // and returns once the sheet has moved.
    void PressNextFromWorker();
    // Unless the user has confirmed Cancel: shows the error owned by the
    // page, sets m_bQuitting and asks the sheet to close; all on the
    // user-interface thread, so that a confirmed Cancel is seen in time.
    void CloseAfterErrorFromWorker(const MessageText& message);

    // Written on the user-interface thread only, read by the worker.
    std::atomic<bool> m_bCancelled{false};
    std::unique_ptr<platform::Event> m_hPauseEvent;
    // Ends the worker's wait for the disk service; reset at every activation.
    platform::CancelToken m_diskServiceCancel;

private:
    static constexpr std::chrono::milliseconds kStoppedPoll{50};

    // Shows that the run is stopping and closes the sheet once the worker
    // has ended, or has not within kWorkerWait.
    void CloseWhenStopped();

    CUiThreadCalls m_uiCalls{this};
    platform::WorkerThread m_hThread;
};
