/*
 * Getting the Backup folder ready comes first in the backup, because the later pages copy the
 * disc-information files and the database into it. OnInitDialog makes sure that the folder exists,
 * lifts the read-only attribute from a rights file left there, and hands that file's path to the
 * context. Without the folder the wizard ends with message 204 and no path is set.
 */
#include "pages/backup_start_page.h"

#include "pages/message_box.h"
#include "context/wizard_context.h"
#include "platform/file_system.h"

#include <string>

CBackupStartPage::CBackupStartPage(CWizardContext& context, IWizardHost& host) : CPropertyPage(IDD, context, host)
{
    AddTitle(tr("データのバックアップの開始"));
    AddStatic(0,
              tr("データのバックアップを行います。\n\n"
                 "コルヴェールアプリケーションで管理している音楽データやその権利情報を、"
                 "ハードディスクやリムーバブルメディアに保存します。\n\n"
                 "ご注意：\n\n"
                 "バックアップしたデータを復元するためには、インターネット経由による認証が必要です。"
                 "復元するときにはインターネットに接続することになります。\n\n"
                 "続行するには [次へ] ボタンをクリックしてください。"),
              75, 41, 210, 105);
}

// Only the last level is created: the user data directory itself must exist.
void CBackupStartPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();

    CWizardContext& context = GetContext();
    // The name is appended without a separator, so the user data directory must end in a
    // backslash.
    const std::string folder = context.GetUserDataDir() + "Backup";
    // Read before the creation, which also fails when the folder is already there; these
    // attributes tell that case from a real failure. A plain file named Backup lacks the directory
    // bit and ends in the error.
    const DWORD folderAttributes = platform::GetFileAttributes(folder);
    const bool created = platform::CreateDirectory(folder);
    if (!created && (folderAttributes == INVALID_FILE_ATTRIBUTES || !(folderAttributes & FILE_ATTRIBUTE_DIRECTORY))) {
        CloseAfterError(Message(204));
        return;
    }
    const std::string file = folder + "\\dexright.dbk";
    const DWORD fileAttributes = platform::GetFileAttributes(file);
    // INVALID_FILE_ATTRIBUTES has all bits set and would pass for read-only, so it is ruled out
    // first. Just the one bit is cleared: 0x21 becomes 0x20.
    if (fileAttributes != INVALID_FILE_ATTRIBUTES && (fileAttributes & FILE_ATTRIBUTE_READONLY))
        platform::SetFileAttributes(file, fileAttributes & ~FILE_ATTRIBUTE_READONLY);
    context.SetRightsFile(file);
}

void CBackupStartPage::OnSetActive()
{
    EnableSheetButton(ID_WIZBACK, true);
    EnableSheetButton(ID_WIZNEXT, true);
    EnableSheetButton(IDCANCEL, true);
}

bool CBackupStartPage::OnQueryCancel()
{
    return QueryCancelUnlessQuitting();
}
