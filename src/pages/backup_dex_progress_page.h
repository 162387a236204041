// Dialog 112: copies the disc-information files into the Backup folder and
// has the rights-backup component write the rights backup file on a worker
// thread. On success the worker moves the wizard on; a failure ends the
// wizard with message 211.
#pragma once

#include "pages/dex_progress_page.h"

class CBackupDexProgressPage : public CDexProgressPage {
    Q_OBJECT

public:
    static constexpr int IDD = 112;
    static constexpr int kProgressId = 1000;

    CBackupDexProgressPage(CWizardContext& context, IWizardHost& host);

    void OnSetActive() override;

private:
    void BackupRightsThreadProc();
};
