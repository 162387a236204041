// The base of the backup and restore run pages: a worker page that is itself
// the sink the archive reports to, with the progress bar, the remaining-time
// label under it, and what both runs ask of the user-interface thread.
#pragma once

#include "archive/archive_sink.h"
#include "pages/remaining_time.h"
#include "pages/worker_page.h"

#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QProgressBar;

class CArchiveProgressPage : public CWorkerPage, public IArchiveSink {
    Q_OBJECT

public:
    static constexpr int kRemainingTimeId = 1021;

    // IArchiveSink, worker thread: what both runs answer alike.
    // Waits while the Cancel question is open; 0 once the user cancelled.
    int OnFileProgress(int index, const std::string& path, std::uint64_t bytes) override;
    int OnArchiveDone(int count, const std::string& path, std::uint64_t bytes) override;

protected:
    CArchiveProgressPage(int templateId, int progressId);

    // User-interface thread, on activation: StartRun with the remaining
    // time cleared.
    void StartArchiveRun(std::function<void()> body);

    // Worker thread.
    // Waits while the Cancel question is open; false once the user has
    // confirmed Cancel.
    bool GoOn();
    // Asks the sheet to close as the Cancel button does and waits for the
    // answer to message 207: true when the user confirmed it.
    bool CancelConfirmed();
    // The bar at done × 100 / total and the remaining time under it (none
    // for a set of unknown size).
    void ShowProgress(std::uint64_t done, std::uint64_t total);
    // The speed is measured afresh from here: the time the user took to
    // answer is not part of it.
    void RestartTiming();
    void SetText(QLabel* label, const QString& text);
    // The change-media dialog, with the sheet as parent: IDOK with the
    // chosen drive root in drive, or IDCANCEL.
    int AskForDrive(std::string& drive);

    QProgressBar* m_ctlProgress;

private:
    QLabel* m_stcRemaining;
    CRemainingTime m_remaining;
    std::uint64_t m_nShownBytes = 0;
};
