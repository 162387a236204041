#include "pages/restore_complete_page.h"

#include "app/kv_backup_wiz.h"
#include "app/message_box.h"
#include "pages/wait_message_dlg.h"

#include <string>

CRestoreCompletePage::CRestoreCompletePage() : CPropertyPage(IDD)
{
    AddTitle(QStringLiteral("権利情報の復元の開始"));
    AddStatic(0,
              QStringLiteral("権利情報の復元を行います。\n\n"
                             "認証を行うため、インターネットに接続する必要があります。\n\n"
                             "続行するには [次へ] ボタンをクリックしてください。"),
              75, 41, 213, 55);
}

// The rewrite runs here, once per wizard run, on the user-interface thread
// while the wait dialog is up. On a failure (the database does not open, a
// path cannot be written or saved) the wait dialog stays up behind the error
// and goes with its object; the copies are then not put into place.
void CRestoreCompletePage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();

    CKvBackupWiz* sheet = GetSheet();
    const std::string dir = sheet->GetUserDataDir();
    if (sheet->IsRightsOnly())
        return;
    if (sheet->IsSameSourceDataDir(dir))
        return;

    CWaitMessageDlg waitDlg;
    waitDlg.ShowMessage(sheet->GetMessageText(213), sheet->GetCaptionText());
    if (!sheet->OpenMusicDatabase()) {
        CloseAfterError(Message(203));
        return;
    }
    // Copies that are given up are not compacted.
    const bool rewritten = sheet->RewriteDatabasePaths(dir);
    if (!sheet->CloseMusicDatabase(rewritten) || !rewritten) {
        CloseAfterError(Message(203));
        return;
    }
    waitDlg.HideMessage();
}

// A page whose rewrite failed offers no way on.
void CRestoreCompletePage::OnSetActive()
{
    EnableSheetButton(ID_WIZBACK, false);
    EnableSheetButton(ID_WIZNEXT, !m_bQuitting);
    EnableSheetButton(IDCANCEL, true);
}

// Whatever was recorded or set after the backup is lost once the rights
// restore has run: the user confirms before it starts.
int CRestoreCompletePage::OnWizardNext()
{
    if (WarningQuestionBox(this, Message(228)) == IDNO)
        return IDD;
    return CPropertyPage::OnWizardNext();
}

bool CRestoreCompletePage::OnQueryCancel()
{
    return QueryCancelUnlessQuitting();
}
