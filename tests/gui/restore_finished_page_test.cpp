// The restore finished page (dialog 119): the restored database and
// disc-information files go into place, each replaced file kept as "~~".
#include "app/kv_backup_wiz.h"
#include "platform/file_system.h"
#include "support/expected_texts.h"
#include "support/installation.h"
#include "support/message_boxes.h"
#include "support/rights_setup.h"
#include "support/sheet_driver.h"

#include <QtTest>

#include <map>
#include <string>

using namespace guitest;

namespace {

const char* const kDatabase = "Packages\\VtData.mdb";
const char* const kDiscFiles[] = {"LocalDB\\CDInfo.db", "LocalDB\\MDInfo.db", "LocalDB\\CDImage.ini",
                                  "LocalDB\\MDImage.ini"};

std::string NameOf(const std::string& relative)
{
    return relative.substr(relative.find('\\') + 1);
}

std::string Live(const std::string& relative)
{
    return "live " + NameOf(relative);
}

std::string Restored(const std::string& relative)
{
    return "restored " + NameOf(relative);
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The live files of the installation, and their restored copies in Backup
// beside the restored rights backup file.
void MakeFiles(const Installation& installation, bool live)
{
    WriteRightsBackup(installation, "Backup\\dexright.dbk", {{"KV-1", "曲 1", ""}});
    for (const std::string& file : {std::string(kDatabase), std::string(kDiscFiles[0]), std::string(kDiscFiles[1]),
                                   std::string(kDiscFiles[2]), std::string(kDiscFiles[3])}) {
        installation.WriteUserFile("Backup\\" + NameOf(file), Restored(file));
        if (live)
            installation.WriteUserFile(file, Live(file));
    }
    std::filesystem::create_directories(installation.UserFile("Packages"));
    std::filesystem::create_directories(installation.UserFile("LocalDB"));
}

// What the restore run leaves in the context. The backup came from this
// user data directory, so the restore complete page rewrites nothing.
void SetRestored(CKvBackupWiz& sheet, bool rightsOnly)
{
    sheet.SetRightsFile("C:\\Korvale\\Backup\\dexright.dbk");
    sheet.SetRightsOnly(rightsOnly);
    sheet.SetSourceDataDir(kUserDataDir);
}

// What a file holds, or "(none)".
QString Contents(const Installation& installation, const std::string& relative)
{
    return QString::fromStdString(installation.UserFileExists(relative) ? installation.ReadUserFile(relative)
                                                                        : "(none)");
}

}  // namespace

class RestoreFinishedPageTest : public QObject {
    Q_OBJECT

private slots:
    void putsTheRestoredFilesIntoPlace_data();
    void putsTheRestoredFilesIntoPlace();
    void namesAFileItCouldNotPutIntoPlace();
};

void RestoreFinishedPageTest::putsTheRestoredFilesIntoPlace_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<bool>("rightsOnly");
    QTest::addColumn<bool>("liveFiles");
    QTest::addColumn<bool>("databasePlaced");
    QTest::addColumn<bool>("discFilesPlaced");

    QTest::newRow("full restore") << "" << false << true << true << true;
    QTest::newRow("rights only") << "" << true << true << true << false;
    QTest::newRow("recovery") << "/recovery" << true << true << false << false;
    QTest::newRow("no files there before") << "" << false << false << true << true;
}

void RestoreFinishedPageTest::putsTheRestoredFilesIntoPlace()
{
    QFETCH(QString, commandLine);
    QFETCH(bool, rightsOnly);
    QFETCH(bool, liveFiles);
    QFETCH(bool, databasePlaced);
    QFETCH(bool, discFilesPlaced);
    Installation installation;
    MakeFiles(installation, liveFiles);
    MessageBoxes boxes;
    CKvBackupWiz sheet(commandLine);
    if (commandLine.isEmpty())
        SetRestored(sheet, rightsOnly);
    QVERIFY(GoToRestoreComplete(sheet));
    boxes.Answer("はい(Y)");
    QVERIFY(Click(sheet, ID_WIZNEXT));
    // The rights restore's worker moves the wizard on by itself.
    QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), 119, 20000);

    const auto expect = [&](const std::string& file, bool placed) {
        const QString before = liveFiles ? Q(Live(file)) : "(none)";
        QCOMPARE(Contents(installation, file), placed ? Q(Restored(file)) : before);
        QCOMPARE(Contents(installation, file + "~~"), placed ? before : "(none)");
        QCOMPARE(Contents(installation, "Backup\\" + NameOf(file)), Q(Restored(file)));
    };
    expect(kDatabase, databasePlaced);
    for (const char* file : kDiscFiles)
        expect(file, discFilesPlaced);

    QCOMPARE(boxes.Descriptions(), WarningQuestionBoxText(kText228));
    QCOMPARE(ButtonStates(sheet), QStringLiteral("Back:off Next:hidden Finish:on Cancel:off"));
    QVERIFY(Click(sheet, ID_WIZFINISH));
    QVERIFY(!sheet.isVisible());
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
}

// A restored file that is missing, a live file whose safety copy cannot be
// made and a live file that cannot be replaced: each is named and left as it
// was, the others go into place, Finish is still offered.
void RestoreFinishedPageTest::namesAFileItCouldNotPutIntoPlace()
{
    Installation installation;
    MakeFiles(installation, true);
    std::filesystem::remove(installation.UserFile("Backup\\MDInfo.db"));
    QVERIFY(platform::SetFileAttributes(std::string(kUserDataDir) + "LocalDB\\CDImage.ini", FILE_ATTRIBUTE_READONLY));
    installation.WriteUserFile("LocalDB\\CDInfo.db~~", "an earlier safety copy");
    QVERIFY(platform::SetFileAttributes(std::string(kUserDataDir) + "LocalDB\\CDInfo.db~~", FILE_ATTRIBUTE_READONLY));
    MessageBoxes boxes;
    boxes.Answer("はい(Y)");
    boxes.Answer("OK");
    boxes.Answer("OK");
    boxes.Answer("OK");
    CKvBackupWiz sheet(QString{});
    SetRestored(sheet, false);
    QVERIFY(GoToRestoreComplete(sheet));
    QVERIFY(Click(sheet, ID_WIZNEXT));
    // The rights restore's worker moves the wizard on by itself.
    QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), 119, 20000);

    QCOMPARE(boxes.Descriptions(), WarningQuestionBoxText(kText228) + "\n" +
                                       ErrorBoxText(Text236("C:\\Korvale\\LocalDB\\CDInfo.db")) + "\n" +
                                       ErrorBoxText(Text236("C:\\Korvale\\LocalDB\\MDInfo.db")) + "\n" +
                                       ErrorBoxText(Text236("C:\\Korvale\\LocalDB\\CDImage.ini")));
    for (const char* file : {"LocalDB\\MDInfo.db", "LocalDB\\CDImage.ini"}) {
        QCOMPARE(Contents(installation, file), Q(Live(file)));
        QCOMPARE(Contents(installation, std::string(file) + "~~"), Q(Live(file)));
    }
    QCOMPARE(Contents(installation, "LocalDB\\CDInfo.db"), Q(Live("LocalDB\\CDInfo.db")));
    QCOMPARE(Contents(installation, "LocalDB\\CDInfo.db~~"), QStringLiteral("an earlier safety copy"));
    for (const char* file : {kDatabase, "LocalDB\\MDImage.ini"})
        QCOMPARE(Contents(installation, file), Q(Restored(file)));
    QCOMPARE(ButtonStates(sheet), QStringLiteral("Back:off Next:hidden Finish:on Cancel:off"));
}

QTEST_MAIN(RestoreFinishedPageTest)
#include "restore_finished_page_test.moc"
