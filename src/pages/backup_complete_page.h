// Dialog 115: the end of the backup branch; Finish only.
#pragma once

#include "pages/property_page.h"

class CBackupCompletePage : public CPropertyPage {
    Q_OBJECT

public:
    static constexpr int IDD = 115;

    CBackupCompletePage(CWizardContext& context, IWizardHost& host);

    void OnSetActive() override;
    bool IsLastPage() const override { return true; }
};
