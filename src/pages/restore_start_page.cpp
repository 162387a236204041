#include "pages/restore_start_page.h"

#include "context/wizard_context.h"
#include "pages/message_box.h"
#include "pages/kv_backup_page.h"

CRestoreStartPage::CRestoreStartPage(CWizardContext& context, IWizardHost& host) : CPropertyPage(IDD, context, host)
{
    AddTitle(tr("データの復元の開始"));
    AddStatic(0,
              tr("バックアップしたデータの復元を行います。\n\n"
                 "ご注意：\n\n"
                 "バックアップデータ作成後に録音した音楽データや設定した情報は全て失われます。\n\n"
                 "バックアップしたデータを復元するためには、認証のためにインターネットに接続する必要があります。\n\n"
                 "続行するには [次へ] ボタンをクリックしてください。"),
              75, 41, 210, 92);
}

void CRestoreStartPage::OnSetActive()
{
    EnableSheetButton(ID_WIZBACK, true);
    EnableSheetButton(ID_WIZNEXT, true);
    EnableSheetButton(IDCANCEL, true);
}

// The page never closes the wizard by itself: Cancel always asks.
bool CRestoreStartPage::OnQueryCancel()
{
    return QuestionBox(this, Message(207)) == IDYES;
}

// The page before this one in the sheet's order ends the backup branch.
int CRestoreStartPage::OnWizardBack()
{
    return CKvBackupPage::IDD;
}
