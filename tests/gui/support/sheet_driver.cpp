#include "support/sheet_driver.h"

#include "app/kv_backup_wiz.h"
#include "platform/file.h"
#include "platform/file_system.h"

#include <QAbstractButton>
#include <QStringList>
#include <QTest>
#include <QWizardPage>

#include <cstdint>
#include <string>

namespace guitest {
namespace {

// The disc-information copies a backup lists after the database.
const char* const kDiscInformationCopies[] = {"Backup\\CDInfo.db", "Backup\\MDInfo.db", "Backup\\CDImage.ini",
                                              "Backup\\MDImage.ini"};

// A backup set that restores to the state the test gave the sheet: its
// rights file and database copy (created when missing) as entries 0 and 1,
// unless the set is to be rights-only the database once more and the
// disc-information copies there are in the Backup folder, taken from its
// source directory.
bool WriteSetOfSheetState(CKvBackupWiz& sheet, const ChangeSet& changeSet)
{
    const std::string dataDir = sheet.GetUserDataDir();
    const std::string rights = sheet.GetRightsFile().empty() ? dataDir + "Backup\\dexright.dbk" : sheet.GetRightsFile();
    const std::string database =
        sheet.GetDatabasePath().empty() ? dataDir + "Backup\\VtData.mdb" : sheet.GetDatabasePath();
    for (const std::string& path : {rights, database}) {
        if (platform::GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES)
            continue;
        platform::MakeSureDirectoryPathExists(path);
        platform::File file;
        if (!file.Open(path, platform::File::Mode::CreateWrite))
            return false;
        file.Write("backed up", 9);
    }
    CBackupArchive archive;
    archive.AddFile(rights);
    archive.AddFile(database);
    if (!sheet.IsRightsOnly()) {
        archive.AddFile(database);
        for (const char* copy : kDiscInformationCopies) {
            if (platform::GetFileAttributes(dataDir + copy) != INVALID_FILE_ATTRIBUTES)
                archive.AddFile(dataDir + copy);
        }
    }
    const std::string sourceDir = sheet.GetSourceDataDir().empty() ? dataDir : sheet.GetSourceDataDir();
    const std::string volume = sheet.GetDriveRoot() + "BKUP_001.KVA";
    // The set takes the place of the one the source page found: volumes are only made new.
    platform::DeleteFile(volume);
    if (archive.WriteVolume(volume, sourceDir, nullptr) != kLastVolume)
        return false;
    if (changeSet)
        changeSet(volume);
    return true;
}

}  // namespace

bool Click(CKvBackupWiz& sheet, int id)
{
    QAbstractButton* button = sheet.GetButton(id);
    if (!button || !button->isVisible() || !button->isEnabled())
        return false;
    button->click();
    return true;
}

QString ButtonStates(const CKvBackupWiz& sheet)
{
    const struct {
        const char* name;
        int id;
    } buttons[] = {{"Back", ID_WIZBACK}, {"Next", ID_WIZNEXT}, {"Finish", ID_WIZFINISH}, {"Cancel", IDCANCEL}};
    QStringList states;
    for (const auto& b : buttons) {
        const QAbstractButton* button = sheet.GetButton(b.id);
        const char* state = !button->isVisible() ? "hidden" : button->isEnabled() ? "on" : "off";
        states << QStringLiteral("%1:%2").arg(QLatin1String(b.name), QLatin1String(state));
    }
    return states.join(QLatin1Char(' '));
}

bool Check(CKvBackupWiz& sheet, int controlId)
{
    QWizardPage* page = sheet.currentPage();
    auto* control = page ? page->findChild<QAbstractButton*>(QString::number(controlId)) : nullptr;
    if (!control || !control->isVisible() || !control->isEnabled())
        return false;
    control->click();
    return control->isChecked();
}

bool GoToRestoreComplete(CKvBackupWiz& sheet, const ChangeSet& changeSet)
{
    sheet.show();
    if (sheet.currentId() == 111 && !(Check(sheet, 1008) && Click(sheet, ID_WIZNEXT) && Click(sheet, ID_WIZNEXT)))
        return false;
    if (sheet.currentId() == 110) {
        if (!WriteSetOfSheetState(sheet, changeSet) || !Click(sheet, ID_WIZNEXT) ||
            !QTest::qWaitFor([&] { return sheet.currentId() != 116; }, 20000))
            return false;
    }
    return sheet.currentId() == 117;
}

void StartOn(CKvBackupWiz& sheet, int pageId)
{
    sheet.setStartId(pageId);
    sheet.show();
}

}  // namespace guitest
