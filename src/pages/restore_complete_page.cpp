#include "pages/restore_complete_page.h"

#include "context/wizard_context.h"
#include "pages/message_box.h"
#include "pages/wait_message_dlg.h"

#include <string>

CRestoreCompletePage::CRestoreCompletePage(CWizardContext& context, IWizardHost& host)
    : CPropertyPage(IDD, context, host)
{
    AddTitle(tr("権利情報の復元の開始"));
    AddStatic(0,
              tr("権利情報の復元を行います。\n\n"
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

    CWizardContext& context = GetContext();
    const std::string dir = context.GetUserDataDir();
    if (context.IsRightsOnly())
        return;
    if (context.IsSameSourceDataDir(dir))
        return;

    CWaitMessageDlg waitDlg;
    waitDlg.ShowMessage(GetMessageText(213), GetCaptionText());
    if (!context.OpenMusicDatabase()) {
        CloseAfterError(Message(203));
        return;
    }
    // Copies that are given up are not compacted.
    const bool rewritten = context.RewriteDatabasePaths(dir);
    if (!context.CloseMusicDatabase(rewritten) || !rewritten) {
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
