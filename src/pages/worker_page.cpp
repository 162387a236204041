/*
 * Runs a page's work on a worker thread and brings it to one of three ends: Next after success,
 * closing after an error, or Cancel. StartRun resets the shared state and starts the thread; the
 * worker then reaches the page through m_uiCalls, while the page steers the worker through
 * m_bCancelled, the pause event and the cancel token. The user-interface thread waits for the
 * worker at length only in OnDestroy, after closing the calls; on Cancel it polls instead.
 */
#include "pages/worker_page.h"

#include "context/wizard_context.h"
#include "pages/message_box.h"
#include "pages/dialog_units.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <utility>

CWorkerPage::CWorkerPage(int templateId, CWizardContext& context, IWizardHost& host)
    : CPropertyPage(templateId, context, host)
{}

QProgressBar* CWorkerPage::AddProgressBar(int id, int x, int y, int width, int height)
{
    auto* bar = new QProgressBar(this);
    bar->setObjectName(QString::number(id));
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setAccessibleName(tr("進行状況"));
    bar->setGeometry(DialogUnits(font()).ToPixels(x, y, width, height));
    return bar;
}

void CWorkerPage::StartRun(std::function<void()> body)
{
    EnableSheetButton(ID_WIZBACK, false);
    EnableSheetButton(ID_WIZNEXT, false);
    EnableSheetButton(IDCANCEL, true);
    m_bCancelled = false;
    m_bQuitting = false;
    m_diskServiceCancel.Reset();
    m_hPauseEvent = std::make_unique<platform::Event>(true);
    m_hThread.Start(std::move(body));
}

bool CWorkerPage::OnDestroy()
{
    // Cancelled before the calls close, so that a worker they release stops
    // at its next callback instead of going on without a page.
    m_bCancelled = true;
    m_diskServiceCancel.Cancel();
    m_uiCalls.Close();
    if (m_hPauseEvent)
        m_hPauseEvent->Set();
    return m_hThread.Wait(kWorkerWait);
}

bool CWorkerPage::OnKillActive()
{
    m_hPauseEvent.reset();
    return CPropertyPage::OnKillActive();
}

bool CWorkerPage::OnQueryCancel()
{
    if (m_bQuitting)
        return true;
    if (m_hPauseEvent)
        m_hPauseEvent->Reset();
    // Anything but IDNO counts as consent to cancel.
    if (QuestionBox(this, Message(207)) == IDNO) {
        if (m_hPauseEvent)
            m_hPauseEvent->Set();
        return false;
    }
    m_bCancelled = true;
    m_diskServiceCancel.Cancel();
    if (m_hPauseEvent)
        m_hPauseEvent->Set();
    // A zero wait only tests whether the worker has ended. Blocking here would hold up the event
    // loop that a worker inside RunOnUiThread is waiting for.
    if (m_hThread.Wait(std::chrono::milliseconds(0)))
        return CPropertyPage::OnQueryCancel();
    CloseWhenStopped();
    return false;
}

// A worker that no Cancel reaches (blocked in a component or a system call)
// is left to the sheet's end after kWorkerWait: the window closes then, and
// the sheet ends the program when the worker still runs.
void CWorkerPage::CloseWhenStopped()
{
    if (m_stcTitle)
        m_stcTitle->setText(tr("キャンセルしています..."));
    for (int id : {ID_WIZBACK, ID_WIZNEXT, IDCANCEL})
        EnableSheetButton(id, false);
    auto* poll = new QTimer(this);
    // The lambda takes a copy after start(), so its time counts from here although this local is
    // gone when the timer fires.
    QElapsedTimer stopping;
    stopping.start();
    connect(poll, &QTimer::timeout, this, [this, poll, stopping] {
        // Polled every 50 ms, a worker that never ends is given up after 10000 ms, about 200
        // polls.
        if (!m_hThread.Wait(std::chrono::milliseconds(0)) && !stopping.hasExpired(kWorkerWait.count()))
            return;
        // Deferred, because the timer is still emitting the signal that runs this lambda.
        poll->deleteLater();
        // Set before the close is requested, so that OnQueryCancel lets it pass without the
        // question.
        m_bQuitting = true;
        GetHost().PostClose();
    });
    poll->start(kStoppedPoll);
}

void CWorkerPage::WaitWhilePaused()
{
    if (m_hPauseEvent)
        m_hPauseEvent->Wait();
}

bool CWorkerPage::RunOnUiThread(std::function<void()> work)
{
    return m_uiCalls.Run(std::move(work));
}

int CWorkerPage::AskOnUiThread(std::function<int()> question, int unanswered)
{
    return m_uiCalls.Ask(std::move(question)).value_or(unanswered);
}

void CWorkerPage::PressNextFromWorker()
{
    RunOnUiThread([this] {
        // Tested on the thread that also writes the flag, so no Cancel can be confirmed between
        // the test and the press.
        if (!m_bCancelled)
            GetHost().PressNextButton();
    });
}

void CWorkerPage::CloseAfterErrorFromWorker(const MessageText& message)
{
    // The message is captured by value: after Close the worker may return while this still runs.
    RunOnUiThread([this, message] {
        if (!m_bCancelled)
            CloseAfterError(message);
    });
}
