/*
 * Shows the closing text of a finished backup and leaves only Finish whenever the page becomes
 * active.
 */
#include "pages/backup_complete_page.h"

#include "context/wizard_context.h"

CBackupCompletePage::CBackupCompletePage(CWizardContext& context, IWizardHost& host) : CPropertyPage(IDD, context, host)
{
    AddTitle(tr("バックアップの完了"));
    AddStatic(0, tr("データのバックアップが完了しました。"), 75, 41, 210, 45);
}

void CBackupCompletePage::OnSetActive()
{
    ShowFinishOnly();
}
