// Media inserted, removed and swapped while a drive list is open: the
// backup destination page (109), the restore source page (110) and the
// change-media dialog of a backup that filled D: follow the mounts by
// themselves within a second. The media are tmpfs mounts under a media root
// of the test's own, with the default drive map or beside drives that
// drives.ini declares; where mounting is refused the row is skipped and says
// so.
#include "app/kv_backup_wiz.h"
#include "pages/change_media_dlg.h"
#include "platform/config.h"
#include "support/drive_controls.h"
#include "support/message_boxes.h"
#include "support/sheet_driver.h"
#include "support/test_dir.h"
#include "support/tmpfs_mount.h"

#include <QtTest>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

using namespace guitest;
namespace fs = std::filesystem;

namespace {

constexpr int kPlaceDestination = 109;
constexpr int kPlaceSource = 110;
constexpr int kPlaceDialog = 134;

// A mount event: a medium of source mounted on folder label, or with source
// empty the medium on label pulled; then what the list shows.
struct MediaEvent {
    const char* source;
    const char* label;
    QString entries;
};

}  // namespace

class MediaEventsTest : public QObject {
    Q_OBJECT

private slots:
    void listsFollowTheMedia_data();
    void listsFollowTheMedia();
};

void MediaEventsTest::listsFollowTheMedia_data()
{
    QTest::addColumn<int>("place");
    QTest::addColumn<bool>("declared");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("afterInsert");
    QTest::addColumn<QString>("afterPull");
    QTest::addColumn<QString>("afterSwap");
    QTest::addColumn<QString>("label");

    // The pages keep C: chosen; the dialog, asking for the medium of D:
    // that filled up, takes the stick that comes into D:'s port.
    QTest::newRow("destination page") << kPlaceDestination << false << "*C:"
                                      << "*C: D:"
                                      << "*C:"
                                      << "*C: D:"
                                      << "C:\\BKUP_001.KVA";
    QTest::newRow("source page") << kPlaceSource << false << "*C:"
                                 << "*C: D:"
                                 << "*C:"
                                 << "*C: D:"
                                 << "C:\\BKUP_001.KVA";
    QTest::newRow("change-media dialog") << kPlaceDialog << false << "C:"
                                         << "C: *D:"
                                         << "C:"
                                         << "C: *D:"
                                         << "D:\\BKUP_002.KVA";
    // drives.ini declares C: and E:; the stick takes the free D:.
    QTest::newRow("destination page, drives declared") << kPlaceDestination << true << "*C: E:"
                                                       << "*C: D: E:"
                                                       << "*C: E:"
                                                       << "*C: D: E:"
                                                       << "C:\\BKUP_001.KVA";
    QTest::newRow("change-media dialog, drives declared") << kPlaceDialog << true << "C: E:"
                                                          << "C: *D: E:"
                                                          << "C: E:"
                                                          << "C: *D: E:"
                                                          << "D:\\BKUP_002.KVA";
}

void MediaEventsTest::listsFollowTheMedia()
{
    QFETCH(int, place);
    QFETCH(bool, declared);
    QFETCH(QString, start);
    QFETCH(QString, afterInsert);
    QFETCH(QString, afterPull);
    QFETCH(QString, afterSwap);
    QFETCH(QString, label);
    testsupport::TestDir dir;
    const fs::path media = dir.Root() / "media";
    fs::create_directories(media / "user");
    setenv(platform::kMediaRootsVariable, media.c_str(), 1);
    if (declared) {
        dir.AddDrive('C', testsupport::DriveDecl{.type = "fixed"});
        dir.AddDrive('E', testsupport::DriveDecl{.type = "fixed"});
    } else {
        fs::remove(dir.ConfigDir() / "drives.ini");
        platform::ReloadConfig();
    }
    MessageBoxes boxes;
    CKvBackupWiz sheet(QString{});

    QWidget* window = nullptr;
    std::unique_ptr<CChangeMediaDlg> dialog;
    if (place == kPlaceDialog) {
        sheet.SetDriveRoot("D:\\");
        sheet.SetVolumePrefix("BKUP_");
        dialog = std::make_unique<CChangeMediaDlg>(sheet, &sheet);
        dialog->show();
        window = dialog.get();
    } else {
        StartOn(sheet, place);
        window = sheet.currentPage();
    }
    QCOMPARE(DriveEntries(*window), start);

    std::map<std::string, std::unique_ptr<testsupport::TmpfsMount>> mounted;
    const MediaEvent events[] = {
        {"usb-port1", "STICK_A", afterInsert},
        {"", "STICK_A", afterPull},
        {"usb-port1", "STICK_B", afterSwap},
    };
    for (const MediaEvent& event : events) {
        const fs::path folder = media / "user" / event.label;
        if (*event.source == '\0') {
            mounted.at(event.label)->Detach();
        } else {
            fs::create_directories(folder);
            auto mount = std::make_unique<testsupport::TmpfsMount>(folder, 1 << 20, event.source);
            if (!mount->Mounted())
                QSKIP("skipped, mounting refused");
            mounted[event.label] = std::move(mount);
        }
        QTRY_COMPARE_WITH_TIMEOUT(DriveEntries(*window), event.entries, 1000);
    }
    QCOMPARE(VolumeName(*window), label);
    if (place != kPlaceDialog)
        QCOMPARE(QString::fromStdString(sheet.GetDriveRoot()), QStringLiteral("C:\\"));
    QCOMPARE(boxes.Descriptions(), QString());
    unsetenv(platform::kMediaRootsVariable);
}

QTEST_MAIN(MediaEventsTest)
#include "media_events_test.moc"
