// The restore finished page (dialog 119): the restored database and
// disc-information files go into place, each replaced file kept as "~~".
#include "app/kv_backup_wiz.h"
#include "platform/drive_map.h"
#include "platform/file_system.h"
#include "support/expected_texts.h"
#include "support/installation.h"
#include "support/message_boxes.h"
#include "support/rights_setup.h"
#include "support/run_log.h"
#include "support/sheet_driver.h"
#include "support/volume_files.h"

#include <QLabel>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <iterator>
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
    void placesOnlyWhatThisRestoreBroughtBack_data();
    void placesOnlyWhatThisRestoreBroughtBack();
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
    QCOMPARE(sheet.page(119)->findChild<QLabel*>("1012")->text(), QStringLiteral("復元の完了"));
    QCOMPARE(ButtonStates(sheet), QStringLiteral("Back:off Next:hidden Finish:on Cancel:off"));
    QVERIFY(Click(sheet, ID_WIZFINISH));
    QVERIFY(!sheet.isVisible());
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
}

// A restored file that went missing since, a live file whose safety copy
// cannot be made and a live file that cannot be replaced: each is left as it
// was and logged with the system error, and all are named with it in one
// box under a title that says the restore is not whole; the others go into
// place, Finish is still offered.
void RestoreFinishedPageTest::namesAFileItCouldNotPutIntoPlace()
{
    Installation installation;
    MakeFiles(installation, true);
    QVERIFY(platform::SetFileAttributes(std::string(kUserDataDir) + "LocalDB\\CDImage.ini", FILE_ATTRIBUTE_READONLY));
    installation.WriteUserFile("LocalDB\\CDInfo.db~~", "an earlier safety copy");
    QVERIFY(platform::SetFileAttributes(std::string(kUserDataDir) + "LocalDB\\CDInfo.db~~", FILE_ATTRIBUTE_READONLY));
    MessageBoxes boxes;
    boxes.Answer("はい(Y)");
    boxes.Answer("OK");
    CKvBackupWiz sheet(QString{});
    // Behind the files named, the page offers what it will: Finish only.
    QStringList buttonsBehind;
    QString titleBehind;
    boxes.Inspect([&](QMessageBox& box) {
        if (box.text().startsWith(QStringLiteral("次のファイル"))) {
            buttonsBehind << ButtonStates(sheet);
            titleBehind = sheet.page(119)->findChild<QLabel*>("1012")->text();
        }
    });
    SetRestored(sheet, false);
    QVERIFY(GoToRestoreComplete(sheet));
    std::filesystem::remove(installation.UserFile("Backup\\MDInfo.db"));
    QVERIFY(Click(sheet, ID_WIZNEXT));
    // The rights restore's worker moves the wizard on by itself.
    QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), 119, 20000);

    QCOMPARE(boxes.Descriptions(), WarningQuestionBoxText(kText228) + "\n" +
                                       ErrorBoxText(Text236({"C:\\Korvale\\LocalDB\\CDInfo.db", ErrorText(EACCES),
                                                             "C:\\Korvale\\LocalDB\\MDInfo.db", ErrorText(ENOENT),
                                                             "C:\\Korvale\\LocalDB\\CDImage.ini", ErrorText(EACCES)})));
    QCOMPARE(buttonsBehind, QStringList{QStringLiteral("Back:off Next:hidden Finish:on Cancel:off")});
    QCOMPARE(titleBehind, QStringLiteral("復元の一部が完了しませんでした"));
    for (const char* file : {"LocalDB\\MDInfo.db", "LocalDB\\CDImage.ini"}) {
        QCOMPARE(Contents(installation, file), Q(Live(file)));
        QCOMPARE(Contents(installation, std::string(file) + "~~"), Q(Live(file)));
    }
    QCOMPARE(Contents(installation, "LocalDB\\CDInfo.db"), Q(Live("LocalDB\\CDInfo.db")));
    QCOMPARE(Contents(installation, "LocalDB\\CDInfo.db~~"), QStringLiteral("an earlier safety copy"));
    for (const char* file : {kDatabase, "LocalDB\\MDImage.ini"})
        QCOMPARE(Contents(installation, file), Q(Restored(file)));
    QCOMPARE(ButtonStates(sheet), QStringLiteral("Back:off Next:hidden Finish:on Cancel:off"));
    const QString notPlaced = QStringLiteral(" could not be put into place: ");
    QCOMPARE(LoggedTexts(), (QStringList{
                                "C:\\Korvale\\LocalDB\\CDInfo.db" + notPlaced + ErrorText(EACCES),
                                "C:\\Korvale\\LocalDB\\MDInfo.db" + notPlaced + ErrorText(ENOENT),
                                "C:\\Korvale\\LocalDB\\CDImage.ini" + notPlaced + ErrorText(EACCES),
                            }));
}

void RestoreFinishedPageTest::placesOnlyWhatThisRestoreBroughtBack_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("file");   // the disc-information file concerned
    QTest::addColumn<QString>("asked");  // what message 226 names; empty: not asked

    QTest::newRow("the backup had none, an older copy there") << "not in the set"
                                                              << "LocalDB\\CDImage.ini"
                                                              << "";
    QTest::newRow("its piece was damaged, Yes to go on") << "damaged"
                                                         << "LocalDB\\MDInfo.db"
                                                         << "C:\\Korvale\\Backup\\MDInfo.db";
    QTest::newRow("it could not be written, Yes to go on") << "folder in its place"
                                                           << "LocalDB\\MDImage.ini"
                                                           << "C:\\Korvale\\Backup\\MDImage.ini";
}

// A disc-information file that this restore did not bring back whole keeps
// its live file and gets no safety copy, without a message of its own; the
// others go into place.
void RestoreFinishedPageTest::placesOnlyWhatThisRestoreBroughtBack()
{
    QFETCH(QString, fault);
    QFETCH(QString, file);
    QFETCH(QString, asked);
    const std::string concerned = file.toStdString();
    const std::string copy = "Backup\\" + NameOf(concerned);
    Installation installation;
    MakeFiles(installation, true);
    if (fault == "not in the set")
        std::filesystem::remove(installation.UserFile(copy));
    MessageBoxes boxes;
    if (!asked.isEmpty())
        boxes.Answer(kYes);
    boxes.Answer(kYes);
    CKvBackupWiz sheet(QString{});
    SetRestored(sheet, false);
    // Entries: the rights file, the database twice, then the four copies.
    const int record =
        3 + int(std::find(std::begin(kDiscFiles), std::end(kDiscFiles), concerned) - std::begin(kDiscFiles));
    QVERIFY(GoToRestoreComplete(sheet, [&](const std::string& volume) {
        std::string host;
        if (fault == "damaged" && platform::ToHostPath(volume, host))
            DamagePiece(host, record);
        if (fault == "folder in its place") {
            std::filesystem::remove(installation.UserFile(copy));
            std::filesystem::create_directories(installation.UserFile(copy));
        }
    }));
    if (fault == "not in the set")
        installation.WriteUserFile(copy, "older " + NameOf(concerned));
    QVERIFY(Click(sheet, ID_WIZNEXT));
    QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), 119, 20000);

    const QString warning = WarningQuestionBoxText(kText228);
    QCOMPARE(boxes.Descriptions(), asked.isEmpty() ? warning : WarningQuestionBoxText(Text226(asked)) + "\n" + warning);
    QCOMPARE(Contents(installation, concerned), Q(Live(concerned)));
    QCOMPARE(Contents(installation, concerned + "~~"), QStringLiteral("(none)"));
    for (const std::string& other : {std::string(kDatabase), std::string(kDiscFiles[0]), std::string(kDiscFiles[1]),
                                     std::string(kDiscFiles[2]), std::string(kDiscFiles[3])}) {
        if (other == concerned)
            continue;
        QCOMPARE(Contents(installation, other), Q(Restored(other)));
        QCOMPARE(Contents(installation, other + "~~"), Q(Live(other)));
    }
    QCOMPARE(ButtonStates(sheet), QStringLiteral("Back:off Next:hidden Finish:on Cancel:off"));
}

QTEST_MAIN(RestoreFinishedPageTest)
#include "restore_finished_page_test.moc"
