// Dialog 111, the first page in normal mode: checks the installation and the
// free space of its disk, and lets the user choose between backing up and
// restoring.
#pragma once

#include "pages/property_page.h"

class CKvBackupPage : public CPropertyPage {
    Q_OBJECT

public:
    static constexpr int IDD = 111;
    static constexpr int kBackupChoice = 1007;
    static constexpr int kRestoreChoice = 1008;

    CKvBackupPage(CWizardContext& context, IWizardHost& host);

    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;
    bool OnQueryCancel() override;

private:
    QRadioButton* m_ctlBackup;
    QRadioButton* m_ctlRestore;
};
