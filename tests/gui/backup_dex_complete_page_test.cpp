// The backup content selection page (dialog 113): the database copy, the two
// sizes measured under the wait dialog, the files the backup has to leave
// out, message 203 when the list cannot be built, and the user's choice.
#include "app/kv_backup_wiz.h"
#include "pages/live_wait.h"
#include "support/expected_texts.h"
#include "support/installation.h"
#include "support/message_boxes.h"
#include "support/music_database.h"
#include "support/rights_setup.h"
#include "support/sheet_driver.h"
#include "support/tmpfs_mount.h"
#include "support/wait_dialog_watch.h"

#include <QLabel>
#include <QRadioButton>
#include <QtTest>

#include <chrono>
#include <filesystem>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <set>

using namespace guitest;
namespace fs = std::filesystem;

namespace {

const QString kCaption = QStringLiteral("コルヴェール・バックアップウィザード");
const QString kPageButtons = QStringLiteral("Back:off Next:on Finish:hidden Cancel:on");
const char* const kRightsFile = "C:\\Korvale\\Backup\\dexright.dbk";
const char* const kDatabaseCopy = "Backup\\VtData.mdb";
const char* const kDatabase = "Packages\\VtData.mdb";

// The planned size of a backup: the volume header, then each piece of at
// most 10 MiB with its record.
constexpr std::uint64_t kHeaderBytes = 536;
constexpr std::uint64_t kRecordBytes = 304;
constexpr std::uint64_t kPieceBytes = 10485760;

std::uint64_t Pieces(std::uint64_t size)
{
    return size == 0 ? 1 : (size + kPieceBytes - 1) / kPieceBytes;
}

// A music database of exactly that many bytes (the database ignores what
// lies past its last page).
void MakeDatabase(const fs::path& file, std::uint64_t bytes)
{
    fs::create_directories(file.parent_path());
    MakeMusicDatabase(file, {});
    fs::resize_file(file, bytes);
}

// What the user data directory holds when the rights backup has run: the
// Backup folder with the rights file (when rightsBytes is not 0).
void MakeRightsFile(const Installation& installation, std::uint64_t rightsBytes)
{
    fs::create_directories(installation.UserFile("Backup"));
    if (rightsBytes)
        installation.WriteUserFile("Backup\\dexright.dbk", std::string(rightsBytes, 'r'));
}

QString TextOf(const CKvBackupWiz& sheet, const char* id)
{
    return sheet.page(113)->findChild<QLabel*>(id)->text();
}

QString Choice(const CKvBackupWiz& sheet)
{
    const bool all = sheet.page(113)->findChild<QRadioButton*>("1002")->isChecked();
    const bool rightsOnly = sheet.page(113)->findChild<QRadioButton*>("1003")->isChecked();
    return all ? QStringLiteral("all data") : rightsOnly ? QStringLiteral("rights only") : QStringLiteral("none");
}

// What the wait-dialog watch records: what the page has done so far.
QString Probe(const CKvBackupWiz& sheet, const Installation& installation)
{
    return QStringLiteral("copy %1, required %2, sizes %3 / %4")
        .arg(installation.UserFileExists(kDatabaseCopy) ? "made" : "missing")
        .arg(sheet.GetRequiredSize())
        .arg(TextOf(sheet, "1010"), TextOf(sheet, "1009"));
}

QString Gone(const QString& probe)
{
    return QStringLiteral("gone, saying \"%1\" captioned \"%2\": %3").arg(kText212, kCaption, probe);
}

void StartOnPage(CKvBackupWiz& sheet)
{
    // What the backup start page leaves in the context.
    sheet.SetRightsFile(kRightsFile);
    StartOn(sheet, 113);
}

// The buttons of a page that failed: no way on.
const QString kClosingButtons = QStringLiteral("Back:off Next:off Finish:hidden Cancel:on");

// Shows the page, which is to fail: its error is answered with OK, and the
// watch notes whether the wait dialog was up behind it. The buttons the
// page left, once the wizard has closed; empty when it did not close.
QString ButtonsBeforeClosing(CKvBackupWiz& sheet, MessageBoxes& boxes, WaitDialogWatch& watch)
{
    boxes.Answer("OK");
    boxes.Inspect([&watch](QMessageBox&) {
        watch.Note(WaitDialogWatch::AnyVisible() ? "message box over the wait dialog" : "message box alone");
    });
    StartOnPage(sheet);
    const QString buttons = ButtonStates(sheet);
    return QTest::qWaitFor([&sheet] { return !sheet.isVisible(); }) ? buttons : QString();
}

#ifdef KV_TEST_HOOKS
// While it exists, the work of every RunServingEvents waits, before it
// begins, until the user-interface thread has run onServed (the thread of
// ui). A thread that is not served within kRunTimeoutMs lets the work go on,
// onServed then coming late.
class HeldWork {
public:
    HeldWork(QObject& ui, std::function<void()> onServed)
    {
        SetHoldBeforeWork([&ui, onServed = std::move(onServed)] {
            auto served = std::make_shared<std::promise<void>>();
            std::future<void> done = served->get_future();
            QMetaObject::invokeMethod(
                &ui,
                [onServed, served] {
                    onServed();
                    served->set_value();
                },
                Qt::QueuedConnection);
            done.wait_for(std::chrono::milliseconds(kRunTimeoutMs));
        });
    }
    ~HeldWork() { SetHoldBeforeWork({}); }
    HeldWork(const HeldWork&) = delete;
    HeldWork& operator=(const HeldWork&) = delete;
};

// A click with the mouse, as the user makes it: near the left end, where a
// radio button has its circle.
void ClickOn(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(4, widget->height() / 2));
}
#endif

}  // namespace

class BackupDexCompletePageTest : public QObject {
    Q_OBJECT

private slots:
    void showsTheTwoSizes_data();
    void showsTheTwoSizes();
    void offersNothingWhileItMeasures();
#ifdef KV_TEST_HOOKS
    void servesTheWindowWhileItMeasures();
#endif
    void usesTheCopyItCouldMake_data();
    void usesTheCopyItCouldMake();
    void closesTheWizardWhenTheListCannotBeBuilt_data();
    void closesTheWizardWhenTheListCannotBeBuilt();
    void closesTheWizardWhenTheCopyCannotBeMade_data();
    void closesTheWizardWhenTheCopyCannotBeMade();
    void namesTheFilesLeftOut_data();
    void namesTheFilesLeftOut();
    void recordsTheChoice_data();
    void recordsTheChoice();
    void cancelAsks();
};

void BackupDexCompletePageTest::showsTheTwoSizes_data()
{
    QTest::addColumn<qulonglong>("rightsBytes");    // 0: no rights file
    QTest::addColumn<qulonglong>("databaseBytes");
    QTest::addColumn<qulonglong>("total");          // planned total; 0: rights file and database only
    QTest::addColumn<QString>("rightsSize");
    QTest::addColumn<quint32>("required");
    QTest::addColumn<QString>("allDataSize");

    QTest::newRow("1.5 MB") << 1048576ull << 524288ull << 0ull << "1.5 MB" << 1574912u << "1 MB";
    QTest::newRow("no rights file") << 0ull << 524288ull << 0ull << "0.5 MB" << 526336u << "0 MB";
    QTest::newRow("700 MB") << 100ull << 65536ull << 734003200ull << "0.1 MB" << 67684u << "700 MB";
    QTest::newRow("a byte less than 700 MB") << 100ull << 65536ull << 734003199ull << "0.1 MB" << 67684u
                                             << "699 MB";
}

void BackupDexCompletePageTest::showsTheTwoSizes()
{
    QFETCH(qulonglong, rightsBytes);
    QFETCH(qulonglong, databaseBytes);
    QFETCH(qulonglong, total);
    QFETCH(QString, rightsSize);
    QFETCH(quint32, required);
    QFETCH(QString, allDataSize);
    Installation installation;
    MakeRightsFile(installation, rightsBytes);
    MakeDatabase(installation.UserFile(kDatabase), databaseBytes);
    if (total) {
        // One music file, without data on the disk, that brings the planned
        // total to the row's.
        const std::uint64_t listed = kHeaderBytes + (rightsBytes ? rightsBytes + kRecordBytes : 0) + databaseBytes +
                                     kRecordBytes;
        const std::uint64_t music = total - listed - 70 * kRecordBytes;
        QCOMPARE(Pieces(music), 70ull);
        installation.WriteUserFile("My Folder\\big.kvm", "");
        fs::resize_file(installation.UserFile("My Folder\\big.kvm"), music);
    }
    MessageBoxes boxes;
    CKvBackupWiz sheet(QString{});
    WaitDialogWatch watch([&] { return Probe(sheet, installation); });
    StartOnPage(sheet);

    QCOMPARE(boxes.Descriptions(), QString());
    QCOMPARE(TextOf(sheet, "1010"), rightsSize);
    QCOMPARE(sheet.GetRequiredSize(), required);
    QCOMPARE(TextOf(sheet, "1009"), allDataSize);
    if (total)
        QCOMPARE(sheet.GetBackupSize(), std::uint64_t(total));
    QCOMPARE(Choice(sheet), QStringLiteral("all data"));
    QCOMPARE(ButtonStates(sheet), kPageButtons);
    QCOMPARE(QString::fromStdString(sheet.GetDatabasePath()), QStringLiteral("C:\\Korvale\\Backup\\VtData.mdb"));
    QCOMPARE(
        watch.Log(),
        QStringLiteral("shown: copy missing, required 0, sizes  / \n") +
            Gone(QStringLiteral("copy made, required %1, sizes %2 / %3").arg(required).arg(rightsSize, allDataSize)));
    QVERIFY(WaitDialogWatch::Existing().isEmpty());
}

// Reached from the rights backup, whose worker presses Next: behind the wait
// dialog the page offers no way back or on and shows no size yet.
void BackupDexCompletePageTest::offersNothingWhileItMeasures()
{
    Installation installation;
    MakeRightsFile(installation, 1000);
    MakeDatabase(installation.UserFile(kDatabase), 65536);
    UseScriptedRights(installation, {.progress = "0,100"});
    MessageBoxes boxes;
    CKvBackupWiz sheet(QString{});
    const auto on = [&sheet](int id) { return sheet.GetButton(id)->isEnabled() ? "on" : "off"; };
    WaitDialogWatch watch([&] {
        return QStringLiteral("Back %1, Next %2, sizes %3 / %4")
            .arg(on(ID_WIZBACK), on(ID_WIZNEXT), TextOf(sheet, "1010"), TextOf(sheet, "1009"));
    });
    sheet.SetRightsFile(kRightsFile);
    StartOn(sheet, 112);
    QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), 113, kRunTimeoutMs);

    QCOMPARE(watch.Log().section(QLatin1Char('\n'), 0, 0), QStringLiteral("shown: Back off, Next off, sizes  / "));
    QCOMPARE(ButtonStates(sheet), kPageButtons);
    QCOMPARE(boxes.Descriptions(), QString());
}

#ifdef KV_TEST_HOOKS
// Reached from the rights backup, the window stays live while the copy is
// made, measured and listed: the user-interface thread serves an event that
// the work waits for before it begins. What the user does meanwhile (Cancel,
// Back, Next, the other choice, Esc, closing the wizard or the wait dialog)
// does nothing; the same clicks once the wait dialog is gone are taken.
void BackupDexCompletePageTest::servesTheWindowWhileItMeasures()
{
    Installation installation;
    MakeRightsFile(installation, 1048576);
    MakeDatabase(installation.UserFile(kDatabase), 524288);
    UseScriptedRights(installation, {.progress = "0,100"});
    MessageBoxes boxes;
    CKvBackupWiz sheet(QString{});
    QWizardPage* page = sheet.page(113);
    auto* rightsOnly = page->findChild<QRadioButton*>("1003");
    WaitDialogWatch watch([&] { return Probe(sheet, installation); });
    const HeldWork held(sheet, [&] {
        watch.Note(QStringLiteral("served: %1, page %2, %3")
                       .arg(ButtonStates(sheet), page->isEnabled() ? "on" : "off", Probe(sheet, installation)));
        for (int id : {IDCANCEL, ID_WIZBACK, ID_WIZNEXT})
            ClickOn(sheet.GetButton(id));
        ClickOn(rightsOnly);
        QTest::keyClick(&sheet, Qt::Key_Escape);
        sheet.close();
        for (QDialog* dialog : WaitDialogWatch::Existing()) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            dialog->close();
        }
        watch.Note(QStringLiteral("after the input: wizard %1 on page %2, wait dialog %3, choice %4")
                       .arg(sheet.isVisible() ? "open" : "closed")
                       .arg(sheet.currentId())
                       .arg(WaitDialogWatch::AnyVisible() ? "up" : "gone", Choice(sheet)));
    });
    sheet.SetRightsFile(kRightsFile);
    StartOn(sheet, 112);
    QTRY_VERIFY_WITH_TIMEOUT(watch.Log().contains("gone"), kRunTimeoutMs);

    const QString measured = QStringLiteral("copy made, required 1574912, sizes 1.5 MB / 1 MB");
    QCOMPARE(watch.Log(), QStringLiteral("shown: copy missing, required 0, sizes  / \n"
                                         "served: Back:off Next:off Finish:hidden Cancel:off, page off, "
                                         "copy missing, required 0, sizes  / \n"
                                         "after the input: wizard open on page 113, wait dialog up, choice none\n") +
                              Gone(measured));
    QCOMPARE(boxes.Descriptions(), QString());
    QCOMPARE(ButtonStates(sheet), kPageButtons);
    QVERIFY(page->isEnabled());
    QCOMPARE(Choice(sheet), QStringLiteral("all data"));

    ClickOn(rightsOnly);
    QCOMPARE(Choice(sheet), QStringLiteral("rights only"));
    boxes.Answer("いいえ(N)");
    ClickOn(sheet.GetButton(IDCANCEL));
    QCOMPARE(boxes.Descriptions(), QuestionBoxText(kText207));
    QVERIFY(sheet.isVisible());
}
#endif

void BackupDexCompletePageTest::usesTheCopyItCouldMake_data()
{
    QTest::addColumn<bool>("database");
    QTest::addColumn<bool>("olderCopy");
    QTest::addColumn<QString>("rightsSize");

    QTest::newRow("a first copy") << true << false << "0.5 MB";
    QTest::newRow("an older copy replaced") << true << true << "0.5 MB";
}

void BackupDexCompletePageTest::usesTheCopyItCouldMake()
{
    QFETCH(bool, database);
    QFETCH(bool, olderCopy);
    QFETCH(QString, rightsSize);
    Installation installation;
    MakeRightsFile(installation, 0);
    if (database)
        MakeDatabase(installation.UserFile(kDatabase), 524288);
    if (olderCopy)
        MakeDatabase(installation.UserFile(kDatabaseCopy), 1048576);
    const std::string expected = installation.ReadUserFile(database ? kDatabase : kDatabaseCopy);
    MessageBoxes boxes;
    CKvBackupWiz sheet(QString{});
    StartOnPage(sheet);

    QCOMPARE(boxes.Descriptions(), QString());
    QVERIFY(installation.ReadUserFile(kDatabaseCopy) == expected);
    QCOMPARE(TextOf(sheet, "1010"), rightsSize);
    QCOMPARE(Choice(sheet), QStringLiteral("all data"));
}

void BackupDexCompletePageTest::closesTheWizardWhenTheListCannotBeBuilt_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("rightsSize");
    QTest::addColumn<quint32>("required");

    QTest::newRow("no database and no rights file") << "missing"
                                                    << "" << 0u;
    QTest::newRow("no database, an older copy there") << "missing, older copy"
                                                      << "" << 0u;
    QTest::newRow("damaged database") << "damaged" << "0.2 MB" << 2048u + 204800u;
}

// Message 203 comes while the wait dialog is up, and the wizard closes
// without asking message 207; nothing is chosen and Next is not offered.
// Without a database nothing is measured, and an older copy is not taken for
// a current one; a database that does not open leaves the size of the
// rights backup shown and no other size.
void BackupDexCompletePageTest::closesTheWizardWhenTheListCannotBeBuilt()
{
    QFETCH(QString, database);
    QFETCH(QString, rightsSize);
    QFETCH(quint32, required);
    Installation installation;
    MakeRightsFile(installation, 0);
    if (database == "damaged")
        installation.WriteUserFile(kDatabase, std::string(204800, 'x'));
    if (database == "missing, older copy")
        MakeDatabase(installation.UserFile(kDatabaseCopy), 1048576);
    MessageBoxes boxes;
    CKvBackupWiz sheet(QString{});
    WaitDialogWatch watch([&] { return Probe(sheet, installation); });
    QCOMPARE(ButtonsBeforeClosing(sheet, boxes, watch), kClosingButtons);
    QCOMPARE(sheet.result(), int(QDialog::Rejected));
    QCOMPARE(boxes.Descriptions(), ErrorBoxText(kText203));
    QVERIFY(boxes.Seen().front().owned);
    QCOMPARE(TextOf(sheet, "1010"), rightsSize);
    QCOMPARE(sheet.GetRequiredSize(), required);
    QCOMPARE(TextOf(sheet, "1009"), QString());
    QCOMPARE(Choice(sheet), QStringLiteral("none"));
    const QString after = QStringLiteral("copy %1, required %2, sizes %3 / ")
                              .arg(database == "missing" ? "missing" : "made")
                              .arg(required)
                              .arg(rightsSize);
    QCOMPARE(watch.Log(), QStringLiteral("shown: copy %1, required 0, sizes  / \n")
                                  .arg(database == "missing, older copy" ? "made" : "missing") +
                              "message box over the wait dialog\n" + Gone(after));
    QVERIFY(WaitDialogWatch::Existing().isEmpty());
}

void BackupDexCompletePageTest::closesTheWizardWhenTheCopyCannotBeMade_data()
{
    QTest::addColumn<QString>("fault");

    QTest::newRow("read-only older copy") << "read-only";
    QTest::newRow("full medium") << "full medium";
    QTest::newRow("declared capacity reached") << "capacity";
}

// Message 239 names the copy, which keeps the older copy's bytes; nothing is
// measured or listed, and the wizard closes without asking message 207.
void BackupDexCompletePageTest::closesTheWizardWhenTheCopyCannotBeMade()
{
    QFETCH(QString, fault);
    Installation installation({.capacity = fault == "capacity" ? 900000u : 0u});
    std::optional<testsupport::TmpfsMount> mount;
    if (fault == "full medium") {
        fs::create_directories(installation.UserFile("Backup"));
        if (!mount.emplace(installation.UserFile("Backup"), 400000).Mounted())
            QSKIP("skipped: mounting a tmpfs was refused");
    }
    MakeRightsFile(installation, 10);
    MakeDatabase(installation.UserFile(kDatabase), 524288);
    MakeDatabase(installation.UserFile(kDatabaseCopy), 65536);
    const std::string older = installation.ReadUserFile(kDatabaseCopy);
    if (fault == "read-only")
        fs::permissions(installation.UserFile(kDatabaseCopy), fs::perms::owner_read);
    MessageBoxes boxes;
    CKvBackupWiz sheet(QString{});
    WaitDialogWatch watch([&] { return Probe(sheet, installation); });
    QCOMPARE(ButtonsBeforeClosing(sheet, boxes, watch), kClosingButtons);
    QCOMPARE(sheet.result(), int(QDialog::Rejected));
    QCOMPARE(boxes.Descriptions(), ErrorBoxText(Text239(QStringLiteral("C:\\Korvale\\Backup\\VtData.mdb"))));
    QVERIFY(boxes.Seen().front().owned);
    QVERIFY(installation.ReadUserFile(kDatabaseCopy) == older);
    QCOMPARE(int(std::distance(fs::directory_iterator(installation.UserFile("Backup")), fs::directory_iterator())), 2);
    QCOMPARE(QString::fromStdString(sheet.GetDatabasePath()), QString());
    QCOMPARE(Choice(sheet), QStringLiteral("none"));
    const QString unmeasured = QStringLiteral("copy made, required 0, sizes  / ");
    QCOMPARE(watch.Log(), "shown: " + unmeasured + "\nmessage box over the wait dialog\n" + Gone(unmeasured));
}

void BackupDexCompletePageTest::namesTheFilesLeftOut_data()
{
    QTest::addColumn<int>("unstorable");

    QTest::newRow("one") << 1;
    QTest::newRow("ten, all named") << 10;
    QTest::newRow("twelve, ten named") << 12;
}

// Names that code page 932 cannot hold cannot go into a backup; the user is
// told which, once the wait dialog is gone, and may go on.
void BackupDexCompletePageTest::namesTheFilesLeftOut()
{
    QFETCH(int, unstorable);
    Installation installation;
    MakeRightsFile(installation, 10);
    MakeDatabase(installation.UserFile(kDatabase), 65536);
    installation.WriteUserFile("My Folder\\曲.kvm", "storable");
    std::set<QString> leftOut;
    for (int i = 0; i < unstorable; ++i) {
        const QString name = QStringLiteral("曲🎵%1.kvm").arg(i, 2, 10, QLatin1Char('0'));
        installation.WriteUserFile("My Folder\\" + name.toStdString(), "emoji");
        leftOut.insert(QStringLiteral("C:\\Korvale\\My Folder\\") + name);
    }
    MessageBoxes boxes;
    boxes.Answer("OK");
    QStringList notes;
    boxes.Inspect([&](QMessageBox&) {
        notes << (WaitDialogWatch::AnyVisible() ? "over the wait dialog" : "alone");
    });
    CKvBackupWiz sheet(QString{});
    StartOnPage(sheet);

    QVERIFY(boxes.AllAnswered());
    QCOMPARE(notes, QStringList{"alone"});
    QCOMPARE(boxes.Seen().size(), 1);
    const SeenBox& box = boxes.Seen().front();
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.buttons, QStringList{"OK"});
    QVERIFY(box.owned);
    QStringList lines = box.text.split(QLatin1Char('\n'));
    QCOMPARE(Text237(QString()), lines.takeFirst() + "\n");
    if (unstorable > 10)
        QCOMPARE(lines.takeLast(), QStringLiteral("ほか %1 個").arg(unstorable - 10));
    QCOMPARE(lines.size(), std::min(unstorable, 10));
    for (const QString& line : lines)
        QVERIFY2(leftOut.erase(line) == 1, qPrintable(line));
    QCOMPARE(Choice(sheet), QStringLiteral("all data"));
    QVERIFY(sheet.isVisible());
    QCOMPARE(sheet.currentId(), 113);
}

void BackupDexCompletePageTest::recordsTheChoice_data()
{
    QTest::addColumn<int>("radio");
    QTest::addColumn<bool>("rightsOnly");

    QTest::newRow("rights and music") << 1002 << false;
    QTest::newRow("rights only") << 1003 << true;
}

// The choice is read on Next; going back keeps the sizes without measuring
// again.
void BackupDexCompletePageTest::recordsTheChoice()
{
    QFETCH(int, radio);
    QFETCH(bool, rightsOnly);
    Installation installation;
    MakeRightsFile(installation, 10);
    MakeDatabase(installation.UserFile(kDatabase), 65536);
    MessageBoxes boxes;
    CKvBackupWiz sheet(QString{});
    sheet.SetRightsOnly(!rightsOnly);
    WaitDialogWatch watch([] { return QString(); });
    StartOnPage(sheet);

    QVERIFY(Check(sheet, 1003));
    QVERIFY(Check(sheet, radio));
    QVERIFY(Click(sheet, ID_WIZNEXT));
    QCOMPARE(sheet.currentId(), 109);
    QCOMPARE(sheet.IsRightsOnly(), rightsOnly);

    QVERIFY(Click(sheet, ID_WIZBACK));
    QCOMPARE(sheet.currentId(), 113);
    QCOMPARE(ButtonStates(sheet), kPageButtons);
    QCOMPARE(Choice(sheet), rightsOnly ? QStringLiteral("rights only") : QStringLiteral("all data"));
    QCOMPARE(watch.Log().count(QStringLiteral("shown")), 1);
    QCOMPARE(boxes.Descriptions(), QString());
}

void BackupDexCompletePageTest::cancelAsks()
{
    Installation installation;
    MakeRightsFile(installation, 10);
    MakeDatabase(installation.UserFile(kDatabase), 65536);
    MessageBoxes boxes;
    CKvBackupWiz sheet(QString{});
    StartOnPage(sheet);

    boxes.Answer("いいえ(N)");
    QVERIFY(Click(sheet, IDCANCEL));
    QVERIFY(sheet.isVisible());
    QCOMPARE(sheet.currentId(), 113);
    boxes.Answer("はい(Y)");
    QVERIFY(Click(sheet, IDCANCEL));
    QVERIFY(boxes.AllAnswered());
    QVERIFY(!sheet.isVisible());
    QCOMPARE(boxes.Descriptions(), QuestionBoxText(kText207) + "\n" + QuestionBoxText(kText207));
}

QTEST_MAIN(BackupDexCompletePageTest)
#include "backup_dex_complete_page_test.moc"
