#include "pages/medium_mount_wait.h"

#include "pages/wizard_host.h"
#include "platform/cancel_token.h"
#include "platform/safe_removal.h"

#include <QAbstractButton>
#include <QEventLoop>
#include <QGuiApplication>
#include <QWizard>

#include <thread>

namespace {

// Disables a control for the life of the object and gives it back the state
// it had.
class DisabledWhileWaiting {
public:
    explicit DisabledWhileWaiting(QWidget& widget) : m_widget(widget), m_enabled(widget.isEnabled())
    {
        m_widget.setEnabled(false);
    }
    ~DisabledWhileWaiting() { m_widget.setEnabled(m_enabled); }
    DisabledWhileWaiting(const DisabledWhileWaiting&) = delete;
    DisabledWhileWaiting& operator=(const DisabledWhileWaiting&) = delete;

private:
    QWidget& m_widget;
    bool m_enabled;
};

}  // namespace

bool CMediumMountWait::Run(QWidget& page, IWizardHost& host, const std::string& root)
{
    if (!platform::HasMediumToMount(root))
        return true;
    const DisabledWhileWaiting controls(page);
    const DisabledWhileWaiting back(*host.GetButton(ID_WIZBACK));
    const DisabledWhileWaiting next(*host.GetButton(ID_WIZNEXT));
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);

    platform::CancelToken cancel;
    QEventLoop loop;
    m_pCancel = &cancel;
    std::thread mount([&root, &cancel, &loop] {
        platform::MountInsertedMedium(root, cancel);
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    mount.join();
    m_pCancel = nullptr;

    QGuiApplication::restoreOverrideCursor();
    return !cancel.IsCancelled();
}

bool CMediumMountWait::Cancel()
{
    if (!m_pCancel)
        return false;
    m_pCancel->Cancel();
    return true;
}
