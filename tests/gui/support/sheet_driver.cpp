#include "support/sheet_driver.h"

#include "app/kv_backup_wiz.h"
#include "platform/file.h"
#include "support/volume_builder.h"

#include <QAbstractButton>
#include <QStringList>
#include <QWizardPage>

#include <cstdint>
#include <string>

namespace guitest {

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

bool GoToRestoreComplete(CKvBackupWiz& sheet)
{
    sheet.show();
    if (sheet.currentId() == 111 && !(Check(sheet, 1008) && Click(sheet, ID_WIZNEXT) && Click(sheet, ID_WIZNEXT)))
        return false;
    if (sheet.currentId() == 110) {
        const std::string bytes = testsupport::VolumeBuilder(0, 1, "C:\\Korvale\\").Bytes();
        platform::File volume;
        if (!volume.Open(sheet.GetDriveRoot() + "BKUP_001.KVA", platform::File::Mode::CreateWrite))
            return false;
        volume.Write(bytes.data(), std::uint32_t(bytes.size()));
        volume.Close();
        if (!Click(sheet, ID_WIZNEXT))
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
