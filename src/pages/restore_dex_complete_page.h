// Dialog 119: the end of the restore branch. Puts the restored database and
// disc-information files from the Backup folder into place, keeping a "~~"
// copy of each file it replaces.
#pragma once

#include "pages/property_page.h"
#include "platform/file_system.h"

#include <QStringList>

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
    // CopyBackFile; a file placed whose folder could not be flushed and a
    // file not put into place are logged, and the latter added to notPlaced
    // with its cause, as message 236 lists it.
    static void PutIntoPlace(const std::string& source, const std::string& target, QStringList& notPlaced);
    // Says on the page that the restore is not whole, and names every file
    // not put into place in one error.
    void ReportNotPlaced(const QStringList& notPlaced);

    QLabel* m_stcText;
};
