/*
 * The worker thread keeps what the page should show in m_display, and Refresh hands a copy of it
 * to the user-interface thread, which does the drawing. StartArchiveRun seeds that state and the
 * timing before the worker starts; it reads the file label, so SetRunLabels has to come first.
 * During the run the archive's progress calls go through GoOn, which blocks while paused and turns
 * a confirmed cancel into Stop. Questions and the release of a medium flush the pending state
 * first.
 */
#include "pages/archive_progress_page.h"

#include "pages/message_box.h"
#include "context/wizard_context.h"
#include "archive/volume_format.h"
#include "pages/change_media_dlg.h"
#include "platform/safe_removal.h"
#include "platform/volume_info.h"

#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <memory>

namespace {

// A wait at the pause event longer than this was the user's, not the run's.
constexpr std::chrono::milliseconds kUserWait{100};
// Dialog units between the bar and the remaining time under it, as between
// the other controls of a run page.
constexpr int kRemainingTimeGap = 2;

// A path too long for its label loses the middle of its folders, so that the
// drive and the file name, which say what is being handled, stay whole; only
// a name too long by itself loses its own middle. The whole path is the
// label's tooltip.
void ShowPath(QLabel& label, const QString& path)
{
    const QFontMetrics metrics = label.fontMetrics();
    const int width = label.width();
    // Without a backslash lastIndexOf gives -1, so nameStart is 0 and the text is shortened as one
    // piece; for E:\Music\a.wav it is 9.
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('\\')) + 1;
    const int nameWidth = metrics.horizontalAdvance(path.mid(nameStart));
    if (metrics.horizontalAdvance(path) <= width || nameStart == 0 || nameWidth >= width)
        label.setText(metrics.elidedText(path, Qt::ElideMiddle, width));
    else
        label.setText(metrics.elidedText(path.left(nameStart), Qt::ElideMiddle, width - nameWidth) +
                      path.mid(nameStart));
    // StartArchiveRun reads the path back from here, since the label's text may be shortened.
    label.setToolTip(path);
}

}  // namespace

CArchiveProgressPage::CArchiveProgressPage(int templateId, int progressId, CWizardContext& context, IWizardHost& host)
    : CWorkerPage(templateId, context, host),
      m_ctlProgress(AddProgressBar(progressId, 75, 102, 210, 13)),
      m_stcRemaining(AddStatic(kRemainingTimeId, QString(), 75, 115 + kRemainingTimeGap, 210, 8))
{
}

void CArchiveProgressPage::SetRunLabels(QLabel* caption, QLabel* file)
{
    m_stcCaption = caption;
    m_stcFile = file;
}

void CArchiveProgressPage::StartArchiveRun(std::function<void()> body)
{
    // Starting from what the labels hold now keeps the first Refresh from blanking a field the run
    // has not set yet.
    m_display = Display{m_stcCaption ? m_stcCaption->text() : QString(), m_stcFile->toolTip(), m_ctlProgress->value(),
                        QString()};
    m_stcRemaining->clear();
    m_bDisplayChanged = false;
    // Zeroed before RestartTiming, which takes it as the byte count to measure from.
    m_nShownBytes = 0;
    RestartTiming();
    StartRun(std::move(body));
}

SinkAnswer CArchiveProgressPage::OnFileProgress(int, const std::string&, std::uint64_t)
{
    return GoOn() ? SinkAnswer::Go : SinkAnswer::Stop;
}

SinkAnswer CArchiveProgressPage::OnArchiveDone(int, const std::string&, std::uint64_t)
{
    Refresh(true);
    return SinkAnswer::Go;
}

bool CArchiveProgressPage::GoOn()
{
    const auto before = CRemainingTime::Clock::now();
    WaitWhilePaused();
    const auto after = CRemainingTime::Clock::now();
    if (after - before > kUserWait)
        RestartTiming();
    // Read after the wait, so that an answer given during it counts at once.
    return !m_bCancelled;
}

bool CArchiveProgressPage::CancelConfirmed()
{
    // Reset before the close is posted, so that the wait below blocks until the question is
    // answered instead of passing straight through.
    if (m_hPauseEvent)
        m_hPauseEvent->Reset();
    GetHost().PostClose();
    WaitWhilePaused();
    return m_bCancelled;
}

void CArchiveProgressPage::ShowFile(const QString& caption, const std::string& path)
{
    // Compared before the caption is overwritten below.
    const bool newCaption = m_stcCaption && caption != m_display.caption;
    if (m_stcCaption)
        m_display.caption = caption;
    m_display.file = QString::fromStdString(path);
    m_bDisplayChanged = true;
    Refresh(newCaption);
}

void CArchiveProgressPage::ShowCaption(const QString& caption)
{
    // The empty path clears the file name that belonged to the previous caption.
    if (m_stcCaption && caption != m_display.caption)
        ShowFile(caption, std::string());
}

void CArchiveProgressPage::ShowProgress(std::uint64_t done, std::uint64_t total)
{
    ShowProgress(done, total,
                 total == kUnknownSetSize ? std::nullopt
                                          : m_remaining.Estimate(done, total, CRemainingTime::Clock::now()));
}

void CArchiveProgressPage::ShowProgress(std::uint64_t done, std::uint64_t total,
                                        std::optional<std::chrono::seconds> remaining)
{
    // An empty set would divide by zero. Otherwise 150 of 600 gives position 25, and 700 of 600 is
    // held at 100.
    if (total == 0)
        return;
    m_nShownBytes = done;
    // As a progress bar takes a position: held within its range.
    m_display.position = int(std::min<std::uint64_t>(done * 100 / total, 100));
    m_display.remaining = remaining ? RemainingTimeText(*remaining) : QString();
    m_bDisplayChanged = true;
    Refresh(false);
}

void CArchiveProgressPage::Refresh(bool now)
{
    const auto time = CRemainingTime::Clock::now();
    // A change skipped here stays flagged and goes out with a later call; no timer does it, so the
    // last state needs Refresh(true).
    if (!m_bDisplayChanged || (!now && time - m_lastShown < kDisplayInterval))
        return;
    m_bDisplayChanged = false;
    m_lastShown = time;
    // The copy lets the closure draw without reading m_display, which belongs to the worker.
    RunOnUiThread([this, display = m_display] {
        if (m_stcCaption)
            m_stcCaption->setText(display.caption);
        ShowPath(*m_stcFile, display.file);
        m_ctlProgress->setValue(display.position);
        m_stcRemaining->setText(display.remaining);
    });
}

void CArchiveProgressPage::RestartTiming()
{
    m_remaining.Restart(m_nShownBytes, CRemainingTime::Clock::now());
}

int CArchiveProgressPage::Ask(std::function<int()> question, int unanswered)
{
    Refresh(true);
    return AskOnUiThread(std::move(question), unanswered);
}

int CArchiveProgressPage::AskForDrive(std::string& drive)
{
    Refresh(true);
    // Shared with the question, so the string lives as long as either side holds it.
    auto chosen = std::make_shared<std::string>();
    const int answer = AskOnUiThread(
        [this, chosen] {
            CChangeMediaDlg dialog(GetContext(), window());
            const int result = dialog.DoModal();
            *chosen = dialog.GetDrive();
            return result;
        },
        IDCANCEL);
    // Overwritten whatever the answer, so callers must check for IDOK before using it.
    drive = *chosen;
    return answer;
}

void CArchiveProgressPage::ReleaseMedium(const std::string& root)
{
    Refresh(true);
    platform::ReleaseMedium(root, GetContext().GetUserDataDir(), m_diskServiceCancel);
}

bool CArchiveProgressPage::HasMedium(const std::string& root)
{
    platform::MountInsertedMedium(root, m_diskServiceCancel);
    return platform::IsMediumPresent(root);
}
