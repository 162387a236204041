/*
 * Logs when wait dialogs appear and go away, through an event filter on the whole application, and
 * adds what the probe returns at that moment. A wait dialog is recognised by its window status and
 * its message label, not by its class. Existing and AnyVisible use the same test on the current
 * top-level windows.
 */
#include "support/wait_dialog_watch.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>

#include <algorithm>
#include <utility>

namespace guitest {

namespace {

// Direct children only, so a label of that name deeper inside another dialog does not count.
const QLabel* MessageOf(const QDialog& dialog)
{
    return dialog.findChild<QLabel*>(QStringLiteral("1017"), Qt::FindDirectChildrenOnly);
}

// Also true while the dialog is being destroyed: its children are still
// there when its QDialog part hides it.
QDialog* AsWaitDialog(QObject* object)
{
    auto* dialog = qobject_cast<QDialog*>(object);
    return dialog && dialog->isWindow() && MessageOf(*dialog) ? dialog : nullptr;
}

}  // namespace

// The probe is called on each logged event, so it must not be empty. The QApplication must already
// exist.
WaitDialogWatch::WaitDialogWatch(std::function<QString()> probe) : m_probe(std::move(probe))
{
    qApp->installEventFilter(this);
}

WaitDialogWatch::~WaitDialogWatch()
{
    qApp->removeEventFilter(this);
}

QList<QDialog*> WaitDialogWatch::Existing()
{
    QList<QDialog*> dialogs;
    // Includes hidden windows, which is why AnyVisible checks visibility itself.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (QDialog* dialog = AsWaitDialog(window))
            dialogs << dialog;
    }
    return dialogs;
}

bool WaitDialogWatch::AnyVisible()
{
    const QList<QDialog*> dialogs = Existing();
    return std::any_of(dialogs.begin(), dialogs.end(), [](const QDialog* dialog) { return dialog->isVisible(); });
}

// Only the program's own show and hide calls count, not the window system's.
bool WaitDialogWatch::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && !event->spontaneous()) {
        if (const QDialog* dialog = AsWaitDialog(watched)) {
            if (event->type() == QEvent::Show)
                m_log << QStringLiteral("shown: ") + m_probe();
            else
                m_log << QStringLiteral("gone, saying \"%1\" captioned \"%2\": %3")
                             .arg(MessageOf(*dialog)->text(), dialog->windowTitle(), m_probe());
        }
    }
    // The base class returns false, so the watched object still receives the event.
    return QObject::eventFilter(watched, event);
}

}  // namespace guitest
