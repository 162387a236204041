// Dialog 109: the drive that receives the first backup volume. The selection
// sets the context's drive root and the sheet's sizing limits; Next checks
// the drive in this order: a medium is present (one just put into a
// removable device is mounted first, CMediumMountWait; Cancel during that
// wait ends it and the page stays), it can be written, old backup volumes on
// it are removed with the user's consent, and its free space holds the
// required size plus the free margin.
#pragma once

#include "pages/medium_mount_wait.h"
#include "pages/property_page.h"

#include <string>

class QComboBox;

class CBackupFileOpenPage : public CPropertyPage {
    Q_OBJECT

public:
    static constexpr int IDD = 109;

    CBackupFileOpenPage(CWizardContext& context, IWizardHost& host);

    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnQueryCancel() override;
    int OnWizardNext() override;

private:
    void OnSelEndOk();
    // The list follows the media while the page is shown.
    void OnDrivesChanged();
    // Root, sizing limits and label of the selected drive.
    void TakeSelection();
    // False when the page stays: the user kept the old volumes, or one of
    // them could not be deleted.
    bool RemoveOldVolumes(const std::string& root);

    QLabel* m_stcVolumeName;
    QComboBox* m_cboDrive;
    CMediumMountWait m_mountWait;
};
