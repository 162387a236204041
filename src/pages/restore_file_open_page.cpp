/*
 * Lets the user pick the drive that holds the backup and lets Next through only when the checks on
 * it pass. The choice travels through the context: TakeSelection stores the drive root there, and
 * OnWizardNext reads it back. A failed check ends in Refuse, which remembers the list position for
 * Preselection to use when the list is next filled or refreshed.
 */
#include "pages/restore_file_open_page.h"

#include "context/wizard_context.h"
#include "pages/message_box.h"
#include "archive/volume_format.h"
#include "archive/volume_set.h"
#include "pages/drive_group.h"
#include "pages/drive_list.h"
#include "pages/mount_watcher.h"
#include "platform/file_system.h"
#include "platform/volume_info.h"

#include <QComboBox>
#include <QLabel>

#include <string>

CRestoreFileOpenPage::CRestoreFileOpenPage(CWizardContext& context, IWizardHost& host)
    : CPropertyPage(IDD, context, host)
{
    AddTitle(tr("バックアップデータの指定"));
    AddStatic(0, tr("バックアップデータの存在するドライブを指定してください。"), 75, 41, 210, 16)
        ->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const DriveGroup group = AddDriveGroup(*this, 75, 62);
    m_cboDrive = group.list;
    m_stcVolumeName = group.volumeName;
    AddStatic(0, tr("[次へ] ボタンをクリックするとバックアップデータの復元が開始されます。"), 75, 124, 210, 16)
        ->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The signal activated comes only from a choice by the user, so code that fills or refreshes
    // the list calls TakeSelection itself.
    connect(m_cboDrive, &QComboBox::activated, this, &CRestoreFileOpenPage::OnSelEndOk);
    connect(group.mounts, &MountWatcher::mountsChanged, this, &CRestoreFileOpenPage::OnDrivesChanged);
}

void CRestoreFileOpenPage::OnSetActive()
{
    EnableSheetButton(ID_WIZBACK, true);
    EnableSheetButton(ID_WIZNEXT, true);
    EnableSheetButton(IDCANCEL, true);

    CWizardContext& context = GetContext();
    // Set before TakeSelection, which reads the prefix back to show the path of volume 1.
    context.SetVolumePrefix(kVolumePrefix);
    FillDriveList(*m_cboDrive, CdRomDrives::Listed, Preselection());
    context.SetFreeMargin(kRestoreFreeMargin);
    TakeSelection();
}

bool CRestoreFileOpenPage::OnQueryCancel()
{
    // When the wait takes the Cancel, the wizard stays open and question 207 is not asked.
    if (m_mountWait.Cancel())
        return false;
    return QuestionBox(this, Message(207)) == IDYES;
}

int CRestoreFileOpenPage::OnWizardNext()
{
    CWizardContext& context = GetContext();
    if (!m_mountWait.Run(*this, GetHost(), context.GetDriveRoot()))
        return IDD;
    if (!platform::IsMediumPresent(context.GetDriveRoot()))
        return Refuse(233);
    // The name shown, in whatever letter case the medium has it. A folder of
    // that name is found as well, and then fails as a volume.
    const std::string firstVolume = FindVolumePath(context.GetDriveRoot(), 1, context.GetVolumePrefix());
    if (platform::GetFileAttributes(firstVolume) == INVALID_FILE_ATTRIBUTES)
        return Refuse(205);
    const HRESULT hr = context.CheckVolumeId(firstVolume);
    // A set mismatch alone does not hold the user here; any other failed result does.
    if (FAILED(hr) && hr != kVolumeSetMismatch)
        return Refuse(217);
    return CPropertyPage::OnWizardNext();
}

void CRestoreFileOpenPage::OnSelEndOk()
{
    TakeSelection();
}

DrivePreselection CRestoreFileOpenPage::Preselection() const
{
    const int lastSel = m_nLastSel;
    return [lastSel](char letter, int position) {
        // With -1 no position is remembered and IsDriveCOrD chooses; with 2 remembered, the entry
        // at position 2 is chosen whatever its letter.
        return lastSel == -1 ? IsDriveCOrD(letter, position) : position == lastSel;
    };
}

void CRestoreFileOpenPage::OnDrivesChanged()
{
    if (RefreshDriveList(*m_cboDrive, CdRomDrives::Listed, Preselection()))
        TakeSelection();
}

void CRestoreFileOpenPage::TakeSelection()
{
    CWizardContext& context = GetContext();
    const std::string root = SelectedDriveRoot(*m_cboDrive);
    context.SetDriveRoot(root);
    ShowVolumePath(*m_stcVolumeName, root, context.GetVolumePrefix(), 1);
}

int CRestoreFileOpenPage::Refuse(int messageId)
{
    // An empty list gives -1 here, which hands the choice back to IsDriveCOrD.
    m_nLastSel = m_cboDrive->currentIndex();
    WarningBox(this, Message(messageId));
    return IDD;
}
