#include "pages/restore_dex_progress_page.h"

#include "context/wizard_context.h"
#include "pages/message_box.h"
#include "platform/shell_open.h"
#include "rights/authentication_failure.h"

#include <string>

CRestoreDexProgressPage::CRestoreDexProgressPage(CWizardContext& context, IWizardHost& host)
    : CDexProgressPage(IDD, kProgressId, context, host)
{
    AddTitle(tr("権利情報の復元処理"));
    AddStatic(1015, tr("権利情報を復元しています。"), 75, 40, 210, 16);
}

void CRestoreDexProgressPage::OnSetActive()
{
    StartRun([this] { RestoreRightsThreadProc(); });
}

// Each try creates the component afresh. The browser opens on the last
// address any try handed back, after a failure as after a success, but not
// after a confirmed Cancel: then nothing more happens. An open Cancel
// question is waited for first. Whether the browser started is not looked
// at; an address that is not http or https never reaches it.
void CRestoreDexProgressPage::RestoreRightsThreadProc()
{
    GetContext().SetRightsSink(this);
    HRESULT hr = GetContext().RestoreRights();
    while (IsAuthenticationFailure(hr) &&
           AskOnUiThread([this] { return WarningRetryBox(this, Message(224)); }, IDCANCEL) == IDRETRY)
        hr = GetContext().RestoreRights();

    const std::string url = GetContext().GetAuthUrl();
    WaitWhilePaused();
    if (!url.empty() && !m_bCancelled)
        platform::ShellOpen(GetContext().GetBrowserPath(), url);

    if (hr == S_OK)
        PressNextFromWorker();
    else
        CloseAfterErrorFromWorker(Message(209));
}
