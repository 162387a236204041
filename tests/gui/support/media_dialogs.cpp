/*
 * Answers change-media dialogs from a queue while a test is blocked in them. A timer keeps polling
 * inside the dialog's own event loop, and each dialog handled takes the next queued answer and
 * leaves a line in m_seen.
 */
#include "support/media_dialogs.h"

#include "pages/change_media_dlg.h"
#include "support/drive_controls.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

namespace guitest {

MediaDialogs::MediaDialogs()
{
    connect(&m_timer, &QTimer::timeout, this, &MediaDialogs::Poll);
    m_timer.start(10);
}

void MediaDialogs::Choose(const QString& drive)
{
    m_answers << drive;
}

void MediaDialogs::Cancel()
{
    // An empty string stands for Cancel in the queue, so Choose with an empty drive cancels too.
    m_answers << QString();
}

void MediaDialogs::Poll()
{
    auto* dialog = qobject_cast<CChangeMediaDlg*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible())
        return;
    // The inspector sees the dialog before any answer changes its selection.
    if (m_inspector)
        m_inspector(*dialog);
    QString seen = dialog->findChild<QLabel*>(QString::number(CChangeMediaDlg::kFirstLineId))->text() + " / " +
                   dialog->findChild<QLabel*>(QString::number(CChangeMediaDlg::kSecondLineId))->text() + " -> ";
    // Without a queued answer the dialog is rejected, so the test goes on and the log shows the
    // surprise.
    if (m_answers.isEmpty()) {
        m_seen << seen + "(unexpected dialog, cancelled)";
        dialog->reject();
        return;
    }
    const QString drive = m_answers.takeFirst();
    if (drive.isEmpty()) {
        m_seen << seen + "Cancel";
        dialog->findChild<QPushButton*>(QString::number(2))->click();
        return;
    }
    if (!ChooseDrive(*dialog, drive)) {
        m_seen << seen + drive + " (not listed, cancelled)";
        dialog->reject();
        return;
    }
    m_seen << seen + drive;
    dialog->findChild<QPushButton*>(QString::number(1))->click();
}

}  // namespace guitest
