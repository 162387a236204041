// Dialog 113: after the rights backup, copies the music database into the
// Backup folder and points the context at the copy, lists and measures the
// backup under the wait dialog, and lets the user choose between backing up
// the rights information with all music data or the rights information only.
#pragma once

#include "pages/property_page.h"

class CBackupDexCompletePage : public CPropertyPage {
    Q_OBJECT

public:
    static constexpr int IDD = 113;
    static constexpr int kAllDataChoice = 1002;
    static constexpr int kRightsOnlyChoice = 1003;
    static constexpr int kAllDataSizeId = 1009;
    static constexpr int kRightsSizeId = 1010;
    // Files named in the warning about files left out; the rest are counted.
    static constexpr int kListedLeftOutFiles = 10;

    CBackupDexCompletePage(CWizardContext& context, IWizardHost& host);

    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnQueryCancel() override;
    int OnWizardNext() override;

private:
    void WarnOfLeftOutFiles();
    void DescribeChoices();

    QLabel* m_stcSizeCaption;
    QLabel* m_stcRightsSize;
    QLabel* m_stcAllDataSize;
    QRadioButton* m_ctlAllData;
    QRadioButton* m_ctlRightsOnly;
};
