// Dialog 118: has the rights-restore component give back the rights
// information on a worker thread, asks whether to try again when the server
// authentication fails, and opens the browser on an address the component
// handed back. On success the worker moves the wizard on; a failure ends the
// wizard with message 209.
#pragma once

#include "pages/dex_progress_page.h"

class CRestoreDexProgressPage : public CDexProgressPage {
    Q_OBJECT

public:
    static constexpr int IDD = 118;
    static constexpr int kProgressId = 1016;

    CRestoreDexProgressPage(CWizardContext& context, IWizardHost& host);

    void OnSetActive() override;

private:
    void RestoreRightsThreadProc();
};
