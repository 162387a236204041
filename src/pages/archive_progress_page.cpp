#include "pages/archive_progress_page.h"

#include "app/kv_backup_wiz.h"
#include "archive/volume_format.h"
#include "pages/change_media_dlg.h"

#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

// A wait at the pause event longer than this was the user's, not the run's.
constexpr std::chrono::milliseconds kUserWait{100};

}  // namespace

CArchiveProgressPage::CArchiveProgressPage(int templateId, int progressId)
    : CWorkerPage(templateId),
      m_ctlProgress(AddProgressBar(progressId, 75, 102, 210, 13)),
      m_stcRemaining(AddStatic(kRemainingTimeId, QString(), 75, 116, 210, 9))
{
}

void CArchiveProgressPage::StartArchiveRun(std::function<void()> body)
{
    m_stcRemaining->clear();
    m_nShownBytes = 0;
    RestartTiming();
    StartRun(std::move(body));
}

int CArchiveProgressPage::OnFileProgress(int, const std::string&, std::uint64_t)
{
    return GoOn() ? 1 : 0;
}

int CArchiveProgressPage::OnArchiveDone(int, const std::string&, std::uint64_t)
{
    return 1;
}

bool CArchiveProgressPage::GoOn()
{
    const auto before = CRemainingTime::Clock::now();
    WaitWhilePaused();
    const auto after = CRemainingTime::Clock::now();
    if (after - before > kUserWait)
        RestartTiming();
    return !m_bCancelled;
}

bool CArchiveProgressPage::CancelConfirmed()
{
    if (m_hPauseEvent)
        m_hPauseEvent->Reset();
    m_pSheet->PostClose();
    WaitWhilePaused();
    return m_bCancelled;
}

void CArchiveProgressPage::ShowProgress(std::uint64_t done, std::uint64_t total)
{
    if (total == 0)
        return;
    m_nShownBytes = done;
    // As a progress bar takes a position: held within its range.
    const int position = int(std::min<std::uint64_t>(done * 100 / total, 100));
    const auto estimate = total == kUnknownSetSize ? std::nullopt
                                                   : m_remaining.Estimate(done, total, CRemainingTime::Clock::now());
    const QString remaining = estimate ? QString::fromStdString(CRemainingTime::Text(*estimate)) : QString();
    RunOnUiThread([bar = m_ctlProgress, label = m_stcRemaining, position, remaining] {
        bar->setValue(position);
        label->setText(remaining);
    });
}

void CArchiveProgressPage::RestartTiming()
{
    m_remaining.Restart(m_nShownBytes, CRemainingTime::Clock::now());
}

void CArchiveProgressPage::SetText(QLabel* label, const QString& text)
{
    RunOnUiThread([label, text] { label->setText(text); });
}

int CArchiveProgressPage::AskForDrive(std::string& drive)
{
    auto chosen = std::make_shared<std::string>();
    const int answer = AskOnUiThread(
        [this, chosen] {
            CChangeMediaDlg dialog(m_pSheet);
            const int result = dialog.DoModal();
            *chosen = dialog.GetDrive();
            return result;
        },
        IDCANCEL);
    drive = *chosen;
    return answer;
}
