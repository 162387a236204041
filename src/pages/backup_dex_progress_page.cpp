#include "pages/backup_dex_progress_page.h"

#include "app/kv_backup_wiz.h"
#include "pages/backup_copy.h"

#include <string>

namespace {

// The disc-information files, copied from LocalDB into Backup under the user
// data directory.
constexpr const char* kDiscInformationFiles[] = {"CDInfo.db", "MDInfo.db", "CDImage.ini", "MDImage.ini"};

}  // namespace

CBackupDexProgressPage::CBackupDexProgressPage() : CDexProgressPage(IDD, kProgressId)
{
    AddTitle(QStringLiteral("権利情報のバックアップ処理"));
    AddStatic(1005, QStringLiteral("権利情報のバックアップファイルを作成しています。"), 75, 40, 210, 16);
}

// A file that is not in LocalDB is not an error: its older copy goes, and
// the inventory leaves out the target it names. A copy that cannot be made
// ends the wizard before the rights backup starts.
void CBackupDexProgressPage::OnSetActive()
{
    CKvBackupWiz* sheet = GetSheet();
    const std::string dir = sheet->GetUserDataDir();
    for (const char* name : kDiscInformationFiles) {
        const std::string target = dir + "Backup\\" + name;
        if (UpdateBackupCopy(dir + "LocalDB\\" + name, target) == BackupCopy::Failed) {
            EnableSheetButton(ID_WIZBACK, false);
            EnableSheetButton(ID_WIZNEXT, false);
            CloseAfterError(Message(239, QString::fromStdString(target)));
            return;
        }
    }
    sheet->ClearExtraFiles();
    for (const char* name : kDiscInformationFiles)
        sheet->AddExtraFile(dir + "Backup\\" + name);

    StartRun([this] { BackupRightsThreadProc(); });
}

void CBackupDexProgressPage::BackupRightsThreadProc()
{
    m_pSheet->SetRightsSink(this);
    if (m_pSheet->BackupRights() == S_OK)
        PressNextFromWorker();
    else
        CloseAfterErrorFromWorker(Message(211));
}
