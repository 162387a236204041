// Dialog 119: the end of the restore branch. Puts the restored database and
// disc-information files from the Backup folder into place, keeping a "~~"
// copy of each file it replaces.
#pragma once

#include "pages/property_page.h"

#include <string>

class CRestoreDexCompletePage : public CPropertyPage {
    Q_OBJECT

public:
    static constexpr int IDD = 119;

    CRestoreDexCompletePage();

    void OnSetActive() override;
    bool IsLastPage() const override { return true; }

    // Copies target to target + "~~" (a missing target leaves none), then
    // source over target, each replaced whole. False, with the target
    // untouched, when the "~~" copy of an existing target fails; else the
    // result of the last copy.
    static bool CopyBackFile(const std::string& source, const std::string& target);

private:
    // CopyBackFile, and an error naming the target when it failed.
    void PutIntoPlace(const std::string& source, const std::string& target);
};
