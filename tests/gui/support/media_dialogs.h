// Answers the change-media dialogs a run shows while a test drives it: a
// timer polls for the open dialog, records its two lines and chooses the
// drive the test named before clicking OK, or clicks Cancel. A dialog that no
// answer was queued for is recorded as unexpected and cancelled, so that a
// test fails instead of hanging.
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <utility>

class CChangeMediaDlg;

namespace guitest {

class MediaDialogs : public QObject {
    Q_OBJECT

public:
    MediaDialogs();

    // Queues the answer for the next dialog: choose this entry ("E:") and OK.
    void Choose(const QString& drive);
    // Queues Cancel for the next dialog.
    void Cancel();
    // Each dialog seen: "<first line> / <second line> -> E:" (or "-> Cancel").
    const QStringList& Seen() const { return m_seen; }
    bool AllAnswered() const { return m_answers.isEmpty(); }
    // Called with each dialog before it is answered, e.g. to change the
    // medium in the drive.
    void Inspect(std::function<void(CChangeMediaDlg&)> inspector) { m_inspector = std::move(inspector); }

private:
    void Poll();

    QTimer m_timer;
    QStringList m_answers;  // drive entries; empty for Cancel
    std::function<void(CChangeMediaDlg&)> m_inspector;
    QStringList m_seen;
};

}  // namespace guitest
