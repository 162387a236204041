// Dialog 119: the end of the restore branch. Puts the restored database and
// disc-information files from the Backup folder into place, keeping a "~~"
// copy of each file it replaces.
#pragma once

#include "pages/property_page.h"
#include "platform/file_system.h"

#include <string>

class CRestoreDexCompletePage : public CPropertyPage {
    Q_OBJECT

public:
    static constexpr int IDD = 119;

    CRestoreDexCompletePage(CWizardContext& context, IWizardHost& host);

    void OnSetActive() override;
    bool IsLastPage() const override { return true; }

    // Copies target to target + "~~" (a missing target leaves none), then
    // source over target, each replaced whole and put on the medium.
    // NotPlaced, with the target untouched, when the "~~" copy of an
    // existing target fails; else how the copy of source was placed.
    static platform::Placement CopyBackFile(const std::string& source, const std::string& target);

private:
    // CopyBackFile; a file not put into place is named in an error and both
    // that and a file placed whose folder could not be flushed are logged.
    void PutIntoPlace(const std::string& source, const std::string& target);
};
