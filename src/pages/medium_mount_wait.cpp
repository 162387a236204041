/*
 * Mounts a medium on a worker thread while the window stays responsive. Run publishes its cancel
 * token through m_pCancel only during the wait, which is how Cancel, reached from the event loop,
 * finds it.
 */
#include "pages/medium_mount_wait.h"

#include "pages/live_wait.h"
#include "pages/wizard_host.h"
#include "platform/cancel_token.h"
#include "platform/safe_removal.h"

#include <QAbstractButton>
#include <QGuiApplication>

bool CMediumMountWait::Run(QWidget& page, IWizardHost& host, const std::string& root)
{
    if (!platform::HasMediumToMount(root))
        return true;
    const DisabledWhileWaiting controls({&page, host.GetButton(ID_WIZBACK), host.GetButton(ID_WIZNEXT)});
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);

    platform::CancelToken cancel;
    m_pCancel = &cancel;
    RunServingEvents([&root, &cancel] { platform::MountInsertedMedium(root, cancel); });
    m_pCancel = nullptr;

    QGuiApplication::restoreOverrideCursor();
    // The token decides, so a cancel counts even if the mount had just finished.
    return !cancel.IsCancelled();
}

bool CMediumMountWait::Cancel()
{
    if (!m_pCancel)
        return false;
    m_pCancel->Cancel();
    return true;
}
