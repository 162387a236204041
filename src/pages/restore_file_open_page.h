// Dialog 110: the drive that holds the first volume of the backup set to
// restore. The list is built on every activation; Next checks that a medium
// is present (one just put into a removable device is mounted first,
// CMediumMountWait; Cancel during that wait ends it and the page stays),
// that the first volume file is there and that its header is valid (a volume
// of any set passes). A refused drive is selected again the next time the
// page becomes active.
#pragma once

#include "pages/drive_list.h"
#include "pages/medium_mount_wait.h"
#include "pages/property_page.h"

class QComboBox;

class CRestoreFileOpenPage : public CPropertyPage {
    Q_OBJECT

public:
    static constexpr int IDD = 110;

    CRestoreFileOpenPage(CWizardContext& context, IWizardHost& host);

    void OnSetActive() override;
    bool OnQueryCancel() override;
    int OnWizardNext() override;

private:
    void OnSelEndOk();
    // The list follows the media while the page is shown.
    void OnDrivesChanged();
    // The remembered drive, else C: or D:.
    DrivePreselection Preselection() const;
    // Stores the root of the selected drive and shows its first volume.
    void TakeSelection();
    // Remembers the selection, shows the message and stays.
    int Refuse(int messageId);

    QLabel* m_stcVolumeName;
    QComboBox* m_cboDrive;
    int m_nLastSel = -1;  // position of the drive refused last; -1 for none
    CMediumMountWait m_mountWait;
};
