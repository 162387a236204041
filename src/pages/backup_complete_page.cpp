#include "pages/backup_complete_page.h"

#include "app/kv_backup_wiz.h"

CBackupCompletePage::CBackupCompletePage() : CPropertyPage(IDD)
{
    AddTitle(QStringLiteral("バックアップの完了"));
    AddStatic(0, QStringLiteral("データのバックアップが完了しました。"), 75, 41, 210, 45);
}

void CBackupCompletePage::OnSetActive()
{
    ShowFinishOnly();
}
