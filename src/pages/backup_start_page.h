// Dialog 107: introduces the backup and prepares the Backup folder under the
// user data directory and the path of the rights backup file in it.
#pragma once

#include "pages/property_page.h"

class CBackupStartPage : public CPropertyPage {
    Q_OBJECT

public:
    static constexpr int IDD = 107;

    CBackupStartPage(CWizardContext& context, IWizardHost& host);

    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnQueryCancel() override;
};
