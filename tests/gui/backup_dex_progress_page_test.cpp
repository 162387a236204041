// The rights backup page (dialog 112): the disc-information copies, the
// rights-backup component on the page's worker, its progress, message 211
// and the Cancel question while the worker runs.
#include "app/kv_backup_wiz.h"
#include "components/rights_store/rights_backup_file.h"
#include "support/expected_texts.h"
#include "support/installation.h"
#include "support/message_boxes.h"
#include "support/music_database.h"
#include "support/rights_setup.h"
#include "support/sheet_driver.h"
#include "support/tmpfs_mount.h"

#include <QProgressBar>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using namespace guitest;
namespace fs = std::filesystem;

namespace {

constexpr int kWorkerTimeoutMs = 20000;
const QString kPageButtons = QStringLiteral("Back:off Next:off Finish:hidden Cancel:on");
const char* const kRightsFile = "Backup\\dexright.dbk";

// The page after 112 in the sheet's order, where the worker moves the wizard.
int PageAfter112(const CKvBackupWiz& sheet)
{
    const std::vector<int>& order = sheet.GetPageOrder();
    const auto it = std::find(order.begin(), order.end(), 112);
    return it + 1 == order.end() ? -1 : *(it + 1);
}

// From the mode page through the backup start page to 112, whose worker then
// starts. The user-interface thread has not run the worker's first call yet.
bool GoTo112(CKvBackupWiz& sheet)
{
    sheet.show();
    return Click(sheet, ID_WIZNEXT) && Click(sheet, ID_WIZNEXT) && sheet.currentId() == 112;
}

QProgressBar* Bar(CKvBackupWiz& sheet)
{
    return sheet.page(112)->findChild<QProgressBar*>("1000");
}

// The page after 112 has what it needs: a music database to count.
void MakeDatabase(const Installation& installation)
{
    fs::create_directories(installation.UserFile("Packages"));
    MakeMusicDatabase(installation.UserFile("Packages\\VtData.mdb"), {});
}

}  // namespace

class BackupDexProgressPageTest : public QObject {
    Q_OBJECT

private slots:
    void copiesTheDiscFilesAndBacksUpTheRights();
    void copyThatFailsEndsTheWizardWith239_data();
    void copyThatFailsEndsTheWizardWith239();
    void failureEndsTheWizardWith211_data();
    void failureEndsTheWizardWith211();
    void cancelPausesTheWorker_data();
    void cancelPausesTheWorker();
    void answersProgressValuesAsTheBarTakesThem_data();
    void answersProgressValuesAsTheBarTakesThem();
    void closingTheSheetStopsAWaitingWorker();
};

// MDImage.ini is missing in LocalDB: its older copy in Backup stays, and the
// list names it all the same.
void BackupDexProgressPageTest::copiesTheDiscFilesAndBacksUpTheRights()
{
    Installation installation({.licences = 3});
    MakeDatabase(installation);
    installation.WriteUserFile("LocalDB\\CDInfo.db", "cd info");
    installation.WriteUserFile("LocalDB\\MDInfo.db", "md info");
    installation.WriteUserFile("LocalDB\\CDImage.ini", "[DISC]\r\n");
    installation.WriteUserFile("Backup\\CDInfo.db", "older cd info");
    installation.WriteUserFile("Backup\\MDImage.ini", "older md images");
    MessageBoxes boxes;
    CKvBackupWiz sheet(QString{});
    QVERIFY(GoTo112(sheet));
    QCOMPARE(ButtonStates(sheet), kPageButtons);
    ProgressPositions bar(Bar(sheet));

    QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), PageAfter112(sheet), kWorkerTimeoutMs);
    QCOMPARE(bar.Positions(), QList<int>({25, 50, 75, 100}));  // 0 is where it stood
    QCOMPARE(boxes.Descriptions(), QString());
    QVERIFY(sheet.isVisible());

    QCOMPARE(installation.ReadUserFile("Backup\\CDInfo.db"), "cd info");
    QCOMPARE(installation.ReadUserFile("Backup\\MDInfo.db"), "md info");
    QCOMPARE(installation.ReadUserFile("Backup\\CDImage.ini"), "[DISC]\r\n");
    QCOMPARE(installation.ReadUserFile("Backup\\MDImage.ini"), "older md images");
    const std::vector<std::string> extraFiles = {"C:\\Korvale\\Backup\\CDInfo.db", "C:\\Korvale\\Backup\\MDInfo.db",
                                                 "C:\\Korvale\\Backup\\CDImage.ini",
                                                 "C:\\Korvale\\Backup\\MDImage.ini"};
    QVERIFY(sheet.GetExtraFiles() == extraFiles);

    std::vector<rights_store::Licence> saved;
    QVERIFY(rights_backup::Read(std::string("C:\\Korvale\\") + kRightsFile, saved));
    QCOMPARE(int(saved.size()), 3);
    QCOMPARE(saved.back().id, std::string("KV-3"));
}

void BackupDexProgressPageTest::copyThatFailsEndsTheWizardWith239_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("file");  // the copy that fails, under Backup

    QTest::newRow("read-only older copy") << "read-only"
                                          << "CDImage.ini";
    QTest::newRow("full medium") << "full medium"
                                 << "CDInfo.db";
    QTest::newRow("declared capacity reached") << "capacity"
                                               << "CDInfo.db";
}

// The copies before the failed one are made, the failed one and those after
// it keep their older copies byte for byte; the rights backup does not start.
void BackupDexProgressPageTest::copyThatFailsEndsTheWizardWith239()
{
    QFETCH(QString, fault);
    QFETCH(QString, file);
    const std::string failed = file.toStdString();
    const std::string names[] = {"CDInfo.db", "MDInfo.db", "CDImage.ini", "MDImage.ini"};
    // CDInfo.db is larger than the room the medium or the capacity leaves;
    // the capacity leaves the 50 MiB the mode page asks for.
    const std::uintmax_t cdInfoBytes = fault == "capacity" ? 60u << 20 : 200000u;
    Installation installation({.capacity = fault == "capacity" ? (50u << 20) + cdInfoBytes + (1u << 20) : 0u});
    std::optional<testsupport::TmpfsMount> mount;
    if (fault == "full medium") {
        fs::create_directories(installation.UserFile("Backup"));
        if (!mount.emplace(installation.UserFile("Backup"), 150000).Mounted())
            QSKIP("skipped: mounting a tmpfs was refused");
    }
    for (const std::string& name : names) {
        installation.WriteUserFile("LocalDB\\" + name, "new " + name);
        installation.WriteUserFile("Backup\\" + name, "older " + name);
    }
    fs::resize_file(installation.UserFile("LocalDB\\CDInfo.db"), cdInfoBytes);
    if (fault.startsWith("read-only"))
        fs::permissions(installation.UserFile("Backup\\" + failed), fs::perms::owner_read);
    // A rights backup that started would be logged.
    UseScriptedRights(installation, {});
    MessageBoxes boxes;
    boxes.Answer("OK");
    QString buttonsAsked;
    CKvBackupWiz sheet(QString{});
    boxes.Inspect([&](QMessageBox&) { buttonsAsked = ButtonStates(sheet); });
    sheet.show();
    QVERIFY(Click(sheet, ID_WIZNEXT));
    QVERIFY(Click(sheet, ID_WIZNEXT));

    QTRY_VERIFY(!sheet.isVisible());
    QCOMPARE(sheet.result(), int(QDialog::Rejected));
    QCOMPARE(boxes.Descriptions(), ErrorBoxText(Text239(QStringLiteral("C:\\Korvale\\Backup\\") + file)));
    QVERIFY(boxes.Seen().front().owned);
    QCOMPARE(buttonsAsked, QStringLiteral("Back:off Next:off Finish:hidden Cancel:on"));
    bool before = true;
    for (const std::string& name : names) {
        before = before && name != failed;
        const std::string expected = before ? installation.ReadUserFile("LocalDB\\" + name) : "older " + name;
        QVERIFY2(installation.ReadUserFile("Backup\\" + name) == expected, name.c_str());
    }
    QCOMPARE(int(std::distance(fs::directory_iterator(installation.UserFile("Backup")), fs::directory_iterator())), 4);
    QVERIFY(!installation.UserFileExists(kRightsFile));
    QVERIFY(ScriptedCalls(installation).isEmpty());
}

void BackupDexProgressPageTest::failureEndsTheWizardWith211_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("component not registered") << "component not registered";
    QTest::newRow("rights store damaged") << "rights store damaged";
    QTest::newRow("no rights file set") << "no rights file set";
    QTest::newRow("component fails after progress") << "component fails after progress";
}

void BackupDexProgressPageTest::failureEndsTheWizardWith211()
{
    QFETCH(QString, failure);
    Installation installation;
    MessageBoxes boxes;
    boxes.Answer("OK");
    if (failure == "component not registered")
        installation.Dir().SetRegistry("HKEY_CLASSES_ROOT\\CLSID\\{6E1D5B71-0C2A-4F5E-9B7D-3A1C2E4F5A03}\\InprocServer32",
                                       "@", "");
    if (failure == "component fails after progress")
        UseScriptedRights(installation, {.progress = "0,50", .result = "80004005"});
    CKvBackupWiz sheet(QString{});
    sheet.show();
    QVERIFY(Click(sheet, ID_WIZNEXT));
    QCOMPARE(sheet.currentId(), 107);
    if (failure == "rights store damaged")
        testsupport::TestDir::WriteFile(installation.Dir().Root() / "drive_D" / "rights.kvr", "damaged");
    if (failure == "no rights file set")
        sheet.SetRightsFile("");
    QVERIFY(Click(sheet, ID_WIZNEXT));
    QCOMPARE(sheet.currentId(), 112);

    QTRY_VERIFY_WITH_TIMEOUT(!sheet.isVisible(), kWorkerTimeoutMs);
    QCOMPARE(sheet.result(), int(QDialog::Rejected));
    QCOMPARE(boxes.Descriptions(), ErrorBoxText(kText211));
    QVERIFY(boxes.Seen().front().owned);
    QVERIFY(!installation.UserFileExists(kRightsFile));
}

void BackupDexProgressPageTest::cancelPausesTheWorker_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("No: the backup goes on") << "いいえ(N)";
    QTest::newRow("Yes: it stops without a message") << "はい(Y)";
}

// The worker waits for the user-interface thread at its first progress call,
// so Cancel comes while the component runs; with the question open the
// worker waits at the pause event and the bar stays where it was.
void BackupDexProgressPageTest::cancelPausesTheWorker()
{
    QFETCH(QString, answer);
    const bool yes = answer == "はい(Y)";
    Installation installation({.licences = 3});
    MakeDatabase(installation);
    MessageBoxes boxes;
    CKvBackupWiz sheet(QString{});
    QVERIFY(GoTo112(sheet));
    ProgressPositions bar(Bar(sheet));
    int positionWhileAsked = -1;
    boxes.Inspect([&](QMessageBox&) {
        // Time for a worker that did not wait to move the bar on.
        QTest::qWait(50);
        positionWhileAsked = Bar(sheet)->value();
    });
    boxes.Answer(answer);
    if (yes) {
        QVERIFY(Click(sheet, IDCANCEL));
        // The window closes once the worker has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.isVisible(), kWorkerTimeoutMs);
    } else {
        QVERIFY(Click(sheet, IDCANCEL));
        QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), PageAfter112(sheet), kWorkerTimeoutMs);
    }
    QCOMPARE(positionWhileAsked, 0);
    QCOMPARE(boxes.Descriptions(), QuestionBoxText(kText207));

    if (yes) {
        // Nothing more comes: the worker gives up at its next callback.
        QTest::qWait(200);
        QCOMPARE(boxes.Descriptions(), QuestionBoxText(kText207));
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
        QVERIFY(bar.Positions().isEmpty());
        QVERIFY(!installation.UserFileExists(kRightsFile));
    } else {
        QCOMPARE(bar.Positions(), QList<int>({25, 50, 75, 100}));
        QVERIFY(installation.UserFileExists(kRightsFile));
    }
}

void BackupDexProgressPageTest::answersProgressValuesAsTheBarTakesThem_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QList<int>>("positions");
    QTest::addColumn<QString>("answers");
    QTest::addColumn<bool>("succeeds");

    QTest::newRow("102 and more leave the bar alone")
        << "10,102,40,1000,2147483647,100" << QList<int>{10, 40, 100} << "0,0,0,0,0,0" << true;
    QTest::newRow("101 stops the component") << "30,101,90" << QList<int>{30} << "0,1" << false;
    QTest::newRow("below 0 holds at the start") << "50,-7,-2147483648,20" << QList<int>{50, 0, 20} << "0,0,0,0" << true;
}

void BackupDexProgressPageTest::answersProgressValuesAsTheBarTakesThem()
{
    QFETCH(QString, script);
    QFETCH(QList<int>, positions);
    QFETCH(QString, answers);
    QFETCH(bool, succeeds);
    Installation installation;
    MakeDatabase(installation);
    UseScriptedRights(installation, {.progress = script.toStdString()});
    MessageBoxes boxes;
    if (!succeeds)
        boxes.Answer("OK");
    CKvBackupWiz sheet(QString{});
    QVERIFY(GoTo112(sheet));
    ProgressPositions bar(Bar(sheet));

    if (succeeds) {
        QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), PageAfter112(sheet), kWorkerTimeoutMs);
        QCOMPARE(boxes.Descriptions(), QString());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.isVisible(), kWorkerTimeoutMs);
        QCOMPARE(boxes.Descriptions(), ErrorBoxText(kText211));
    }
    QCOMPARE(bar.Positions(), positions);
    QCOMPARE(ScriptedCalls(installation),
             QStringList{"Backup C:\\Korvale\\Backup\\dexright.dbk {6E1D5B71-0C2A-4F5E-9B7D-3A1C2E4F5A16} answers " +
                         answers});
}

// The sheet goes while the worker waits for the user-interface thread to
// move the bar: the page releases it and tells it to stop, so the component
// has ended (and logged its call) by the time the sheet is gone.
void BackupDexProgressPageTest::closingTheSheetStopsAWaitingWorker()
{
    Installation installation;
    UseScriptedRights(installation, {.progress = "0,50,100"});
    MessageBoxes boxes;
    {
        CKvBackupWiz sheet(QString{});
        QVERIFY(GoTo112(sheet));
    }
    const QStringList calls = ScriptedCalls(installation);
    QCOMPARE(calls.size(), 1);
    QVERIFY2(calls.front().endsWith(" answers 1") || calls.front().endsWith(" answers 0,1"), qPrintable(calls.front()));
    QCOMPARE(boxes.Descriptions(), QString());
}

QTEST_MAIN(BackupDexProgressPageTest)
#include "backup_dex_progress_page_test.moc"
