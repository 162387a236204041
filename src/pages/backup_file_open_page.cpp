/*
 * Choosing a drive here writes straight into the context: TakeSelection stores the root and the
 * sizing limits at the first showing, at the user's choice and after a refresh of the list that
 * calls for it. OnWizardNext then works from the root in the context, not from the combo box, so
 * the two must stay in step. A check that fails returns IDD, the page's own number, which keeps
 * the wizard here.
 */
#include "pages/backup_file_open_page.h"

#include "context/wizard_context.h"
#include "pages/message_box.h"
#include "archive/volume_format.h"
#include "pages/drive_group.h"
#include "pages/drive_list.h"
#include "pages/medium_capacity.h"
#include "pages/mount_watcher.h"
#include "platform/volume_info.h"

#include <QComboBox>
#include <QLabel>

#include <vector>

CBackupFileOpenPage::CBackupFileOpenPage(CWizardContext& context, IWizardHost& host) : CPropertyPage(IDD, context, host)
{
    AddTitle(tr("バックアップ先の指定"));
    AddStatic(0, tr("バックアップデータを保存するドライブを指定してください。"), 75, 41, 210, 16)
        ->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const DriveGroup group = AddDriveGroup(*this, 75, 62);
    m_cboDrive = group.list;
    m_stcVolumeName = group.volumeName;
    AddStatic(0,
              tr("容量が足りなくなった場合には、分割して他のドライブやメディアに保存することが可能です。\n\n"
                 "[次へ] ボタンをクリックするとバックアップが開始されます。"),
              75, 112, 210, 41);
    // Qt emits activated for a choice made by the user, not for one made in code. OnInitDialog and
    // OnDrivesChanged therefore call TakeSelection themselves.
    connect(m_cboDrive, &QComboBox::activated, this, &CBackupFileOpenPage::OnSelEndOk);
    connect(group.mounts, &MountWatcher::mountsChanged, this, &CBackupFileOpenPage::OnDrivesChanged);
}

// The list is built once: going back to the page keeps the drive chosen.
void CBackupFileOpenPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();

    // The prefix has to be set before TakeSelection, which reads it back to build the volume path
    // shown beside the list.
    GetContext().SetVolumePrefix(kVolumePrefix);
    FillDriveList(*m_cboDrive, CdRomDrives::LeftOut, IsDriveCOrD);
    TakeSelection();
}

void CBackupFileOpenPage::OnSetActive()
{
    EnableSheetButton(ID_WIZBACK, true);
    EnableSheetButton(ID_WIZNEXT, true);
    EnableSheetButton(IDCANCEL, true);
}

bool CBackupFileOpenPage::OnQueryCancel()
{
    // When Cancel() returns true the press was spent on the mount wait, so question 207 is not
    // asked.
    if (m_mountWait.Cancel())
        return false;
    return QuestionBox(this, Message(207)) == IDYES;
}

int CBackupFileOpenPage::OnWizardNext()
{
    const std::string root = GetContext().GetDriveRoot();
    if (!m_mountWait.Run(*this, GetHost(), root))
        return IDD;
    if (!platform::IsMediumPresent(root)) {
        WarningBox(this, Message(233));
        return IDD;
    }
    if (!CanWriteVolumes(root)) {
        WarningBox(this, Message(225));
        return IDD;
    }
    CWizardContext& context = GetContext();
    // No medium of a drive too small for the largest piece could take it:
    // the run would ask for media without end.
    if (!MediumCanHoldPiece(MeasureMediumSize(root), context.GetFreeMargin(), context.GetLargestPieceBytes())) {
        WarningBox(this, TooSmallMessage(context.GetFreeMargin(), context.GetLargestPieceBytes()));
        return IDD;
    }
    // Old volumes go first, so that the space they held counts.
    if (!RemoveOldVolumes(root))
        return IDD;
    // CBackupDexCompletePage sets the required size to the rights file plus the database copy plus
    // 2048 bytes: files of 1,000,000 and 3,000,000 bytes give 4,002,048. The music files are not
    // in that sum.
    if (!HasRoomForBackup(MeasureFreeSpace(root), context.GetRequiredSize(), context.GetFreeMargin())) {
        WarningBox(this, Message(234));
        return IDD;
    }
    return CPropertyPage::OnWizardNext();
}

void CBackupFileOpenPage::OnSelEndOk()
{
    TakeSelection();
}

void CBackupFileOpenPage::OnDrivesChanged()
{
    // When RefreshDriveList returns false, the root and limits in the context stay as they are.
    if (RefreshDriveList(*m_cboDrive, CdRomDrives::LeftOut, IsDriveCOrD))
        TakeSelection();
}

void CBackupFileOpenPage::TakeSelection()
{
    CWizardContext& context = GetContext();
    const std::string root = SelectedDriveRoot(*m_cboDrive);
    SetSizingFromDrive(context, root);
    context.SetDriveRoot(root);
    // The number is fixed at 1 because this page picks the drive of the first volume;
    // CChangeMediaDlg shows the later ones.
    ShowVolumePath(*m_stcVolumeName, root, context.GetVolumePrefix(), 1);
}

bool CBackupFileOpenPage::RemoveOldVolumes(const std::string& root)
{
    std::vector<std::string> volumes;
    GetContext().FindVolumeFiles(root, volumes);
    if (volumes.empty())
        return true;
    if (QuestionBox(this, Message(222)) != IDYES)
        return false;
    // Deleting stops at the first failure, and what went before is not restored. If the second of
    // three volumes fails, the first is gone and the third untouched.
    for (const std::string& volume : volumes) {
        if (!DeleteVolumeFile(volume)) {
            WarningBox(this, Message(223));
            return false;
        }
    }
    return true;
}
