// Dialog 108: introduces the restore; Back returns to the mode page.
#pragma once

#include "pages/property_page.h"

class CRestoreStartPage : public CPropertyPage {
    Q_OBJECT

public:
    static constexpr int IDD = 108;

    CRestoreStartPage(CWizardContext& context, IWizardHost& host);

    void OnSetActive() override;
    bool OnQueryCancel() override;
    int OnWizardBack() override;
};
