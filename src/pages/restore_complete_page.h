// Dialog 117: after the restore run, moves the paths stored in the restored
// database and disc-information copies to the current user data directory
// when the backup came from another one; then introduces the rights restore,
// which the user confirms. In recovery mode it is the first page and only
// introduces the rights restore.
#pragma once

#include "pages/property_page.h"

class CRestoreCompletePage : public CPropertyPage {
    Q_OBJECT

public:
    static constexpr int IDD = 117;

    CRestoreCompletePage(CWizardContext& context, IWizardHost& host);

    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;
    bool OnQueryCancel() override;
};
