// The base of the backup and restore run pages: a worker page that is itself
// the sink the archive reports to, with the progress bar, the remaining-time
// label under it, and what both runs ask of the user-interface thread.
//
// The worker keeps what the page should show (caption, file, bar, remaining
// time) and has the user-interface thread show it at most every
// kDisplayInterval: a run of many small files would otherwise spend much of
// its time waiting for the page to draw names no one can read. It is shown at
// once when the caption changes, before every question, dialog and failure
// message, and at the end of each volume, so that what the user sees then is
// current.
#pragma once

#include "archive/archive_sink.h"
#include "pages/remaining_time.h"
#include "pages/worker_page.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QProgressBar;

class CArchiveProgressPage : public CWorkerPage, public IArchiveSink {
    Q_OBJECT

public:
    static constexpr int kRemainingTimeId = 1021;
    static constexpr std::chrono::milliseconds kDisplayInterval{100};

    // IArchiveSink, worker thread: what both runs answer alike.
    // Waits while the Cancel question is open; Stop once the user cancelled.
    // The restore page shows the progress as well.
    SinkAnswer OnFileProgress(int index, const std::string& path, std::uint64_t bytes) override;
    // Shows the run's last state.
    SinkAnswer OnArchiveDone(int count, const std::string& path, std::uint64_t bytes) override;

protected:
    CArchiveProgressPage(int templateId, int progressId, CWizardContext& context, IWizardHost& host);

    // User-interface thread. The labels the run writes into: caption may be
    // null for a page whose caption does not change.
    void SetRunLabels(QLabel* caption, QLabel* file);
    // On activation: StartRun with the remaining time cleared.
    void StartArchiveRun(std::function<void()> body);

    // Worker thread.
    // Waits while the Cancel question is open; false once the user has
    // confirmed Cancel.
    bool GoOn();
    // Asks the sheet to close as the Cancel button does and waits for the
    // answer to message 207: true when the user confirmed it.
    bool CancelConfirmed();
    // The file being handled, under caption (ignored without a caption
    // label); a new caption is shown at once.
    void ShowFile(const QString& caption, const std::string& path);
    // A new caption, shown at once, before the run names a file under it.
    void ShowCaption(const QString& caption);
    // The bar at done × 100 / total and the remaining time under it (none
    // for a set of unknown size).
    void ShowProgress(std::uint64_t done, std::uint64_t total);
    // The bar at done × 100 / total and the remaining time given.
    void ShowProgress(std::uint64_t done, std::uint64_t total, std::optional<std::chrono::seconds> remaining);
    // Has the page show what it should, at once when now is set, else once
    // kDisplayInterval has passed since it last did.
    void Refresh(bool now);
    // The speed is measured afresh from here: the time the user took to
    // answer is not part of it.
    virtual void RestartTiming();
    // The answer to a message box of the page (see AskOnUiThread), with
    // the page up to date while it is asked.
    int Ask(std::function<int()> question, int unanswered);
    // The change-media dialog, with the sheet as parent: IDOK with the
    // chosen drive root in drive, or IDCANCEL.
    int AskForDrive(std::string& drive);
    // Whether the drive of root holds a medium, one just put into a
    // removable device being mounted first: the wait for the disk service
    // ends when the user confirms Cancel.
    bool HasMedium(const std::string& root);
    // Has the disk service unmount the removable medium in the drive of root
    // that the run is done with, so that pulling it loses nothing; never the
    // one holding the user data directory. The wait ends when the user
    // confirms Cancel; where nothing is unmounted the run goes on all the same.
    void ReleaseMedium(const std::string& root);

private:
    // What the page should show; the worker's own.
    struct Display {
        QString caption;
        QString file;
        int position = 0;
        QString remaining;
    };

    QProgressBar* m_ctlProgress;
    QLabel* m_stcRemaining;
    QLabel* m_stcCaption = nullptr;
    QLabel* m_stcFile = nullptr;
    CRemainingTime m_remaining;
    std::uint64_t m_nShownBytes = 0;
    Display m_display;
    bool m_bDisplayChanged = false;
    CRemainingTime::Clock::time_point m_lastShown{};
};
