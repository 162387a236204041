// The backup start page (dialog 107): the Backup folder under the user data
// directory and the path of the rights backup file.
#include "app/kv_backup_wiz.h"
#include "platform/file_system.h"
#include "support/expected_texts.h"
#include "support/installation.h"
#include "support/message_boxes.h"
#include "support/sheet_driver.h"

#include <QtTest>

#include <filesystem>

using namespace guitest;
namespace fs = std::filesystem;

namespace {

// WriteUserFile("Backup\\dexright.dbk") and this absolute path name the same file, so the tests
// can create it through Installation and then reach it through the platform calls.
const char* const kRightsFile = "C:\\Korvale\\Backup\\dexright.dbk";

}  // namespace

class BackupStartPageTest : public QObject {
    Q_OBJECT

private slots:
    void preparesTheBackupFolder_data();
    void preparesTheBackupFolder();
    void clearsReadOnlyFromAnOldRightsFile();
};

void BackupStartPageTest::preparesTheBackupFolder_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("ready");

    QTest::newRow("no Backup yet") << "missing" << true;
    QTest::newRow("Backup is a folder") << "folder" << true;
    QTest::newRow("Backup is a file") << "file" << false;
    QTest::newRow("user data directory gone") << "gone" << false;
}

void BackupStartPageTest::preparesTheBackupFolder()
{
    QFETCH(QString, before);
    QFETCH(bool, ready);
    Installation installation;
    // Writing a file inside Backup makes the folder exist, and its content shows later that the
    // page did not empty or recreate the folder.
    if (before == "folder")
        installation.WriteUserFile("Backup\\VtData.mdb", "from an earlier run");
    // A plain file that takes the folder's name, so no folder of that name can be made.
    if (before == "file")
        installation.WriteUserFile("Backup", "not a folder");
    MessageBoxes boxes;
    CKvBackupWiz sheet(QString{});
    sheet.show();
    // Removed only after the sheet is shown, so it is the step to page 107 that meets the missing
    // directory.
    if (before == "gone")
        fs::remove_all(installation.UserData());

    // Registered before the click, since the error box may come up while Click is still running.
    // The ready rows register nothing and expect no box.
    if (!ready)
        boxes.Answer("OK");
    QVERIFY(Click(sheet, ID_WIZNEXT));
    // Holds for the failing rows too: page 107 is entered before the sheet closes.
    QCOMPARE(sheet.currentId(), 107);
    // Runs events still queued after the click, so that the checks on boxes and visibility see
    // their effect.
    QCoreApplication::processEvents();

    if (ready) {
        QCOMPARE(boxes.Descriptions(), QString());
        QCOMPARE(QString::fromStdString(sheet.GetRightsFile()), QString(kRightsFile));
        QVERIFY(fs::is_directory(installation.UserFile("Backup")));
        QVERIFY(sheet.isVisible());
        if (before == "folder")
            QVERIFY(installation.ReadUserFile("Backup\\VtData.mdb") == "from an earlier run");
    } else {
        // Closed without the Cancel question; no rights file to write.
        QCOMPARE(boxes.Descriptions(), ErrorBoxText(kText204));
        QVERIFY(sheet.GetRightsFile().empty());
        QVERIFY(!sheet.isVisible());
    }
}

void BackupStartPageTest::clearsReadOnlyFromAnOldRightsFile()
{
    Installation installation;
    installation.WriteUserFile("Backup\\dexright.dbk", "rights of an earlier backup");
    // Three further attributes, set to show that only the read-only bit is taken away.
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
    QVERIFY(platform::SetFileAttributes(kRightsFile, FILE_ATTRIBUTE_READONLY | kept));
    // Without this check, a read-only bit that was never set would let the test pass with nothing
    // cleared.
    QCOMPARE(platform::GetFileAttributes(kRightsFile), FILE_ATTRIBUTE_READONLY | kept);
    MessageBoxes boxes;
    CKvBackupWiz sheet(QString{});
    sheet.show();

    QVERIFY(Click(sheet, ID_WIZNEXT));
    QCOMPARE(sheet.currentId(), 107);
    // Compares the whole value, so a lost hidden, system or archive bit fails just as a remaining
    // read-only bit does.
    QCOMPARE(platform::GetFileAttributes(kRightsFile), kept);
    QCOMPARE(QString::fromStdString(sheet.GetRightsFile()), QString(kRightsFile));
    QCOMPARE(boxes.Descriptions(), QString());
}

QTEST_MAIN(BackupStartPageTest)
#include "backup_start_page_test.moc"
