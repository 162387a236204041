#include "pages/backup_dex_progress_page.h"

#include "context/wizard_context.h"
#include "pages/backup_copy.h"

#include <string>

namespace {

// The disc-information files, copied from LocalDB into Backup under the user
// data directory.
constexpr const char* kDiscInformationFiles[] = {"CDInfo.db", "MDInfo.db", "CDImage.ini", "MDImage.ini"};

}  // namespace

CBackupDexProgressPage::CBackupDexProgressPage(CWizardContext& context, IWizardHost& host)
    : CDexProgressPage(IDD, kProgressId, context, host)
{
    AddTitle(tr("権利情報のバックアップ処理"));
    AddStatic(1005, tr("権利情報のバックアップファイルを作成しています。"), 75, 40, 210, 16);
}

// A file that is not in LocalDB is not an error: the list names its target
// all the same (an older copy stays and is listed; the inventory leaves out
// what does not exist). A copy that cannot be made ends the wizard before the
// rights backup starts.
void CBackupDexProgressPage::OnSetActive()
{
    CWizardContext& context = GetContext();
    const std::string dir = context.GetUserDataDir();
    for (const char* name : kDiscInformationFiles) {
        const std::string target = dir + "Backup\\" + name;
        if (UpdateBackupCopy(dir + "LocalDB\\" + name, target) == BackupCopy::Failed) {
            EnableSheetButton(ID_WIZBACK, false);
            EnableSheetButton(ID_WIZNEXT, false);
            CloseAfterError(Message(239, QString::fromStdString(target)));
            return;
        }
    }
    context.ClearExtraFiles();
    for (const char* name : kDiscInformationFiles)
        context.AddExtraFile(dir + "Backup\\" + name);

    StartRun([this] { BackupRightsThreadProc(); });
}

void CBackupDexProgressPage::BackupRightsThreadProc()
{
    GetContext().SetRightsSink(this);
    if (GetContext().BackupRights() == S_OK)
        PressNextFromWorker();
    else
        CloseAfterErrorFromWorker(Message(211));
}
