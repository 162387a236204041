/*
 * Opens the wizard with two checks and a choice. OnInitDialog closes the wizard with a message
 * when the user data folder is unknown or its disk cannot be queried or is too full. OnSetActive
 * prepares the buttons at each visit, and OnWizardNext records the chosen mode in the shared
 * context and returns the number of the page to show.
 */
#include "pages/kv_backup_page.h"

#include "context/wizard_context.h"
#include "pages/message_box.h"
#include "pages/backup_start_page.h"
#include "pages/restore_start_page.h"
#include "platform/volume_info.h"

#include <QRadioButton>

#include <cstdint>
#include <string>

namespace {

// The Korvale application needs this much room on the disk of its user data.
constexpr std::uint64_t kRequiredFreeBytes = 0x3200000;

}  // namespace

CKvBackupPage::CKvBackupPage(CWizardContext& context, IWizardHost& host) : CPropertyPage(IDD, context, host)
{
    AddTitle(tr("コルヴェール・バックアップウィザードの開始"));
    AddStatic(0,
              tr("コルヴェール・バックアップウィザードは、コルヴェールアプリケーションで管理している"
                 "音楽データの保存や、保存しているバックアップデータの復元を行います。\n\n"
                 "以下の２つからどちらかを選んで [次へ] ボタンをクリックしてください。"),
              75, 41, 210, 46);
    m_ctlBackup = AddRadioButton(kBackupChoice, tr("データをバックアップする"), 75, 96, 210, 20);
    m_ctlRestore = AddRadioButton(kRestoreChoice, tr("バックアップしたデータを復元する"), 75, 118, 210, 20);
}

void CKvBackupPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();

    const std::string dir = GetContext().GetUserDataDir();
    // Each failed check returns at once, so the user sees one message and no later check works
    // with missing data.
    if (dir.empty()) {
        CloseAfterError(Message(201));
        return;
    }
    std::uint64_t available = 0;
    if (!platform::GetDiskFreeSpaceEx(dir, &available, nullptr, nullptr)) {
        CloseAfterError(Message(201));
        return;
    }
    // The limit is 52,428,800 bytes, or 50 MB; exactly that much is enough.
    if (available < kRequiredFreeBytes)
        CloseAfterError(Message(227));
}

void CKvBackupPage::OnSetActive()
{
    EnableSheetButton(ID_WIZBACK, false);
    EnableSheetButton(ID_WIZNEXT, true);
    EnableSheetButton(IDCANCEL, true);
    // At the first visit neither button is checked, so backup becomes the default; on a return to
    // the page a restore choice is kept.
    if (!m_ctlRestore->isChecked())
        m_ctlBackup->setChecked(true);
}

int CKvBackupPage::OnWizardNext()
{
    if (m_ctlBackup->isChecked()) {
        // Only a backup needs the rights information. Without it the page answers with its own
        // number, and the mode in the context stays unchanged.
        if (GetContext().HasRightsInfo()) {
            GetContext().m_bRestoreMode = false;
            return CBackupStartPage::IDD;
        }
        ErrorBox(this, Message(235));
        return IDD;
    }
    if (m_ctlRestore->isChecked()) {
        GetContext().m_bRestoreMode = true;
        return CRestoreStartPage::IDD;
    }
    return CPropertyPage::OnWizardNext();
}

bool CKvBackupPage::OnQueryCancel()
{
    return QueryCancelUnlessQuitting();
}
