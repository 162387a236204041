#include "pages/restore_dex_complete_page.h"

#include "context/wizard_context.h"
#include "pages/message_box.h"
#include "platform/file_system.h"
#include "platform/state_log.h"

#include <QLabel>

#include <cerrno>
#include <cstring>

namespace {

// The disc-information files: their restored copy under the user data
// directory, and their place.
constexpr struct {
    const char* source;
    const char* target;
} kDiscInformationFiles[] = {
    {"Backup\\CDInfo.db", "LocalDB\\CDInfo.db"},
    {"Backup\\MDInfo.db", "LocalDB\\MDInfo.db"},
    {"Backup\\CDImage.ini", "LocalDB\\CDImage.ini"},
    {"Backup\\MDImage.ini", "LocalDB\\MDImage.ini"},
};

}  // namespace

CRestoreDexCompletePage::CRestoreDexCompletePage(CWizardContext& context, IWizardHost& host)
    : CPropertyPage(IDD, context, host)
{
    AddTitle(tr("復元の完了"));
    m_stcText = AddStatic(0, tr("データの復元が完了しました。"), 75, 41, 210, 45);
}

// The page becomes active only after the rights restore has succeeded, so a
// failed or cancelled restore never replaces the live files. Without a
// rights file (recovery mode) nothing was restored to put into place. A
// disc-information file that this restore did not bring back whole (the
// backup had none, or its restore failed) keeps its live file: a copy in the
// Backup folder is then an older one. The page offers only Finish, as it
// will, before the files are named that could not be put into place.
void CRestoreDexCompletePage::OnSetActive()
{
    ShowFinishOnly();
    CWizardContext& context = GetContext();
    if (context.GetRightsFile().empty())
        return;
    const std::string dir = context.GetUserDataDir();
    QStringList notPlaced;
    PutIntoPlace(dir + "Backup\\VtData.mdb", dir + "Packages\\VtData.mdb", notPlaced);
    if (!context.IsRightsOnly()) {
        for (const auto& file : kDiscInformationFiles) {
            if (context.WasRestored(dir + file.source))
                PutIntoPlace(dir + file.source, dir + file.target, notPlaced);
        }
    }
    if (!notPlaced.isEmpty())
        ReportNotPlaced(notPlaced);
}

void CRestoreDexCompletePage::ReportNotPlaced(const QStringList& notPlaced)
{
    m_stcTitle->setText(tr("復元の一部が完了しませんでした"));
    m_stcText->setText(tr("データは復元されましたが、一部のファイルを元の場所に戻せませんでした。"));
    ErrorBox(this, Message(236, notPlaced.join(QLatin1Char('\n'))));
}

platform::Placement CRestoreDexCompletePage::CopyBackFile(const std::string& source, const std::string& target)
{
    // The live file is replaced only once its safety copy exists.
    if (platform::CopyFilePlacing(target, target + "~~", false) == platform::Placement::NotPlaced && errno != ENOENT)
        return platform::Placement::NotPlaced;
    return platform::CopyFilePlacing(source, target, false);
}

// The restored copy stays in the Backup folder, so the user can still put
// the file into place himself.
void CRestoreDexCompletePage::PutIntoPlace(const std::string& source, const std::string& target, QStringList& notPlaced)
{
    const platform::Placement placement = CopyBackFile(source, target);
    const std::string why = std::strerror(errno);
    if (placement == platform::Placement::PlacedNotFlushed)
        platform::AppendStateLog(CWizardContext::kRunLog,
                                 target + " was put into place, but its folder could not be flushed: " + why);
    if (placement != platform::Placement::NotPlaced)
        return;
    platform::AppendStateLog(CWizardContext::kRunLog, target + " could not be put into place: " + why);
    notPlaced << tr("%1 ： %2").arg(QString::fromStdString(target), QString::fromLocal8Bit(why.c_str()));
}
