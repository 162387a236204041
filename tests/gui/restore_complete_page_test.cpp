// The restore complete page (dialog 117): when the user data directory moved
// since the backup, the paths stored in the restored database and
// disc-information copies follow it, under the wait dialog; the warning
// before the rights restore; Cancel.
#include "app/kv_backup_wiz.h"
#include "support/expected_texts.h"
#include "support/installation.h"
#include "support/message_boxes.h"
#include "support/music_database.h"
#include "support/sheet_driver.h"
#include "support/tmpfs_mount.h"
#include "support/wait_dialog_watch.h"

#include <QtTest>

#include <filesystem>
#include <iterator>
#include <optional>
#include <string>

using namespace guitest;
namespace fs = std::filesystem;

namespace {

const QString kCaption = QStringLiteral("コルヴェール・バックアップウィザード");
// A settled page 117 shows these states; the test that answers No checks them again, so a declined
// question must leave Next usable.
const QString kPageButtons = QStringLiteral("Back:off Next:on Finish:hidden Cancel:on");

// The path as the wizard is given it, while Database() gives the path by which the tests reach the
// same file. Its folder has to agree with kNewDir and with the installation's user data folder.
const char* const kDatabase = "C:\\New\\Backup\\VtData.mdb";
const char* const kOldDir = "C:\\Old\\";
const char* const kNewDir = "C:\\New\\";

// Each list mixes paths below the old directory with one elsewhere, so a rewrite that touched
// every path would fail the comparison.
const MusicPaths kRestoredPaths{{"C:\\Old\\Music\\a.kvm", "C:\\Elsewhere\\b.kvm", "C:\\Old\\Music\\c.kvm"},
                                {"C:\\Old\\Packages\\p.kvp", "C:\\Elsewhere\\q.kvp"}};
const MusicPaths kMovedPaths{{"C:\\New\\Music\\a.kvm", "C:\\Elsewhere\\b.kvm", "C:\\New\\Music\\c.kvm"},
                             {"C:\\New\\Packages\\p.kvp", "C:\\Elsewhere\\q.kvp"}};

// Disc-information copies as restored, and with their DISC values moved.
const struct {
    // One copy uses CR LF line ends and the other plain LF. The contents are compared byte by
    // byte, so the rewrite has to keep the line ends of each file.
    const char* file;
    const char* restored;
    const char* moved;
} kDiscCopies[] = {
    {"Backup\\CDImage.ini", "[DISC]\r\nA1=C:\\Old\\Images\\a1.jpg\r\nB2=C:\\Elsewhere\\b2.jpg\r\n",
     "[DISC]\r\nA1=C:\\New\\Images\\a1.jpg\r\nB2=C:\\Elsewhere\\b2.jpg\r\n"},
    {"Backup\\MDImage.ini", "[DISC]\nM1=C:\\Old\\Images\\m1.jpg\n", "[DISC]\nM1=C:\\New\\Images\\m1.jpg\n"},
};

// An installation whose user data directory is C:\New\, after a restore of a
// backup: the database copy and the disc-information copies in its Backup
// folder.
class RestoredInstallation {
public:
    // The member installation is declared last but is still built before this body runs, so the
    // files can be written into it here.
    RestoredInstallation()
    {
        MakeMusicDatabase(Database(), kRestoredPaths);
        for (const auto& copy : kDiscCopies)
            installation.WriteUserFile(copy.file, copy.restored);
    }

    fs::path Database() const { return installation.UserFile("Backup\\VtData.mdb"); }
    // The tests expect this file after a rewrite that succeeded, and expect it to be absent when
    // nothing was rewritten or the rewrite failed.
    bool HasSafetyCopy() const { return installation.UserFileExists("Backup\\VtData.mdb~"); }

    // "restored" or "moved" when every copy is so, else "mixed".
    QString DiscCopies() const
    {
        int restored = 0;
        int moved = 0;
        for (const auto& copy : kDiscCopies) {
            const std::string bytes = installation.ReadUserFile(copy.file);
            // Each comparison adds 0 or 1. With two copies, one restored and one moved give 1 and
            // 1, neither reaches 2, and the result is "mixed"; a copy that matches neither text
            // also ends there.
            restored += bytes == copy.restored;
            moved += bytes == copy.moved;
        }
        const int all = int(std::size(kDiscCopies));
        if (restored == all)
            return QStringLiteral("restored");
        return moved == all ? QStringLiteral("moved") : QStringLiteral("mixed");
    }

    // What the wait dialog watch records: the rewrite happens between the
    // dialog coming up and going.
    QString Probe(const CKvBackupWiz& sheet) const
    {
        // The second arg call fills %2 and %3 in one pass, after the page number has taken %1.
        return QStringLiteral("page %1, disc copies %2, %3")
            .arg(sheet.currentId())
            .arg(DiscCopies(), HasSafetyCopy() ? QStringLiteral("safety copy") : QStringLiteral("no safety copy"));
    }

    // What the restore run leaves in the context.
    static void SetRestored(CKvBackupWiz& sheet, const std::string& sourceDir)
    {
        // Call this before going to the restore complete page: the rewrite runs on the way there
        // and needs both values by then.
        sheet.SetDatabasePath(kDatabase);
        sheet.SetSourceDataDir(sourceDir);
    }

    // The folder name must match kNewDir, or the "same directory" row would no longer describe a
    // directory that stayed in place.
    Installation installation{{.userDataFolder = "New"}};
};

// The lines the watch records for the wait dialog of the rewrite.
QString Shown(const QString& probe)
{
    return QStringLiteral("shown: ") + probe;
}

QString Gone(const QString& probe)
{
    // All three texts go in through one arg call, so a percent sign inside one of them is not
    // taken for a placeholder of the next.
    return QStringLiteral("gone, saying \"%1\" captioned \"%2\": %3").arg(kText213, kCaption, probe);
}

}  // namespace

// Every test builds its own installation and its own wizard, so files damaged or moved by one row
// do not reach the next.
class RestoreCompletePageTest : public QObject {
    Q_OBJECT

private slots:
    void rewritesOnlyWhenTheDirectoryMoved_data();
    void rewritesOnlyWhenTheDirectoryMoved();
    void closesTheWizardWhenTheDatabaseDoesNotOpen_data();
    void closesTheWizardWhenTheDatabaseDoesNotOpen();
    void closesTheWizardWhenTheRewriteFails_data();
    void closesTheWizardWhenTheRewriteFails();
    void warnsBeforeTheRightsRestore();
    void cancelAsks();
};

void RestoreCompletePageTest::rewritesOnlyWhenTheDirectoryMoved_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<bool>("rightsOnly");
    QTest::addColumn<QString>("sourceDir");
    QTest::addColumn<bool>("rewritten");

    QTest::newRow("moved") << "" << false << kOldDir << true;
    // The row above moves the paths; this one and the two below each change one condition that
    // must suppress the rewrite. The last two keep the old source directory, so only their mode
    // can be the reason.
    QTest::newRow("same directory") << "" << false << kNewDir << false;
    QTest::newRow("rights only") << "" << true << kOldDir << false;
    QTest::newRow("recovery") << "/recovery" << false << kOldDir << false;
}

void RestoreCompletePageTest::rewritesOnlyWhenTheDirectoryMoved()
{
    QFETCH(QString, commandLine);
    QFETCH(bool, rightsOnly);
    QFETCH(QString, sourceDir);
    QFETCH(bool, rewritten);
    RestoredInstallation restored;
    // Taken before the wizard exists, so that the rows without a rewrite can show that not a
    // single byte of the database changed.
    const std::string databaseBefore = testsupport::TestDir::ReadFile(restored.Database());
    MessageBoxes boxes;
    CKvBackupWiz sheet(commandLine);
    RestoredInstallation::SetRestored(sheet, sourceDir.toStdString());
    if (rightsOnly)
        sheet.SetRightsOnly(true);
    // The probe holds references to the installation and the sheet. Declared after both, the watch
    // is destroyed before either of them.
    WaitDialogWatch watch([&] { return restored.Probe(sheet); });

    QVERIFY(GoToRestoreComplete(sheet));
    QCOMPARE(boxes.Descriptions(), QString());
    // No wait dialog may be left over once the page is reached, in the rows that never show one as
    // well.
    QVERIFY(WaitDialogWatch::Existing().isEmpty());
    QCOMPARE(ButtonStates(sheet), kPageButtons);
    if (rewritten) {
        // The probe runs once as the dialog appears and once as it goes. The change from
        // "restored, no safety copy" to "moved, safety copy" places the whole rewrite between
        // these two moments.
        QCOMPARE(watch.Log(), Shown("page 117, disc copies restored, no safety copy") + "\n" +
                                  Gone("page 117, disc copies moved, safety copy"));
        QVERIFY(ReadMusicPaths(restored.Database()) == kMovedPaths);
        QCOMPARE(restored.DiscCopies(), QStringLiteral("moved"));
        QVERIFY(restored.HasSafetyCopy());
    } else {
        QCOMPARE(watch.Log(), QString());
        QVERIFY(testsupport::TestDir::ReadFile(restored.Database()) == databaseBefore);
        QCOMPARE(restored.DiscCopies(), QStringLiteral("restored"));
        QVERIFY(!restored.HasSafetyCopy());
    }
}

void RestoreCompletePageTest::closesTheWizardWhenTheDatabaseDoesNotOpen_data()
{
    QTest::addColumn<QString>("database");

    QTest::newRow("not a database") << "damaged";
    QTest::newRow("missing") << "missing";
}

// Message 203 comes while the wait dialog is still up; the dialog goes with
// the page's handler, and the wizard closes without asking message 207.
void RestoreCompletePageTest::closesTheWizardWhenTheDatabaseDoesNotOpen()
{
    QFETCH(QString, database);
    RestoredInstallation restored;
    if (database == "damaged")
        testsupport::TestDir::WriteFile(restored.Database(), std::string(4096, 'x'));
    else
        fs::remove(restored.Database());
    MessageBoxes boxes;
    // The answer is queued before the page is entered, because the error box comes up while
    // GoToRestoreComplete is still at work.
    boxes.Answer("OK");
    CKvBackupWiz sheet(QString{});
    RestoredInstallation::SetRestored(sheet, kOldDir);
    WaitDialogWatch watch([&] { return restored.Probe(sheet); });
    // The note goes into the same log as the dialog's own lines, so the log also proves the order:
    // dialog shown, message box, dialog gone.
    boxes.Inspect([&](QMessageBox&) {
        watch.Note(WaitDialogWatch::AnyVisible() ? "message box over the wait dialog" : "message box alone");
    });

    QVERIFY(GoToRestoreComplete(sheet));
    // The page counts as reached although the database did not open; the wizard closes afterwards,
    // so the test polls for it.
    QTRY_VERIFY(!sheet.isVisible());
    QCOMPARE(sheet.result(), int(QDialog::Rejected));
    QCOMPARE(boxes.Descriptions(), ErrorBoxText(kText203));
    QVERIFY(boxes.Seen().front().owned);
    QCOMPARE(watch.Log(), Shown("page 117, disc copies restored, no safety copy") +
                              "\nmessage box over the wait dialog\n" +
                              Gone("page 117, disc copies restored, no safety copy"));
    QVERIFY(WaitDialogWatch::Existing().isEmpty());
    QCOMPARE(restored.DiscCopies(), QStringLiteral("restored"));
    QVERIFY(!restored.HasSafetyCopy());
    // A file that is not a database must be left with the bytes it had; in the "missing" row there
    // is nothing to compare.
    if (database == "damaged")
        QVERIFY(testsupport::TestDir::ReadFile(restored.Database()) == std::string(4096, 'x'));
}

void RestoreCompletePageTest::closesTheWizardWhenTheRewriteFails_data()
{
    QTest::addColumn<QString>("fault");

    QTest::newRow("read-only disc copy") << "read-only";
    QTest::newRow("no room for a disc copy") << "full medium";
}

// Message 203 comes while the wait dialog is still up, and the wizard closes
// without asking message 207 or going on; the disc copy that could not be
// written keeps its restored bytes, and nothing is compacted.
void RestoreCompletePageTest::closesTheWizardWhenTheRewriteFails()
{
    QFETCH(QString, fault);
    RestoredInstallation restored;
    // The long comment line makes the file a little over 600000 bytes. One such file fits on the
    // medium of 1048576 bytes, but two would need more than 1200000. The [DISC] section at the end
    // still holds a path to move.
    const std::string cdImage = "; " + std::string(600000, 'c') + "\r\n" + kDiscCopies[0].restored;
    // Declared after the installation, the mount is destroyed before the installation whose folder
    // it covers.
    std::optional<testsupport::TmpfsMount> mount;
    ChangeSet bigCdImage;
    if (fault == "full medium") {
        // The Backup folder on a medium with room for the restore run, not
        // for a second CDImage.ini, which the set does not hold.
        const fs::path backup = restored.installation.UserFile("Backup");
        const fs::path saved = restored.installation.Dir().Root() / "saved";
        // The files are moved aside first, since a file system mounted on the folder hides
        // whatever the folder held.
        fs::rename(backup, saved);
        fs::create_directories(backup);
        if (!mount.emplace(backup, 1 << 20).Mounted())
            QSKIP("skipped: mounting a tmpfs was refused");
        // CDImage.ini is deliberately not copied back; the big version is written by the callback
        // below instead.
        fs::copy_file(saved / "VtData.mdb", backup / "VtData.mdb");
        fs::copy_file(saved / "MDImage.ini", backup / "MDImage.ini");
        // The callback captures by reference, so the installation and cdImage have to outlive the
        // call that receives it. In the read-only row it stays default-constructed.
        bigCdImage = [&](const std::string&) { restored.installation.WriteUserFile(kDiscCopies[0].file, cdImage); };
    } else {
        fs::permissions(restored.installation.UserFile(kDiscCopies[0].file), fs::perms::owner_read);
    }
    MessageBoxes boxes;
    boxes.Answer("OK");
    CKvBackupWiz sheet(QString{});
    RestoredInstallation::SetRestored(sheet, kOldDir);

    QVERIFY(GoToRestoreComplete(sheet, bigCdImage));
    // The buttons are read before waiting for the wizard to close. Next is off here, unlike on a
    // settled page, so the user cannot go on after the failure.
    const QString buttonsAfter = ButtonStates(sheet);
    QTRY_VERIFY(!sheet.isVisible());
    QCOMPARE(sheet.result(), int(QDialog::Rejected));
    QCOMPARE(boxes.Descriptions(), ErrorBoxText(kText203));
    QVERIFY(boxes.Seen().front().owned);
    QCOMPARE(buttonsAfter, QStringLiteral("Back:off Next:off Finish:hidden Cancel:on"));
    QVERIFY(restored.installation.ReadUserFile(kDiscCopies[0].file) ==
            (fault == "full medium" ? cdImage : kDiscCopies[0].restored));
    // The failure on the first copy leaves the second with its restored bytes as well.
    QVERIFY(restored.installation.ReadUserFile(kDiscCopies[1].file) == kDiscCopies[1].restored);
    QVERIFY(!restored.HasSafetyCopy());
    // The database already holds the moved paths at this point: a failed disc copy does not roll
    // them back.
    QVERIFY(ReadMusicPaths(restored.Database()) == kMovedPaths);
    // The exact number of entries would expose a partly written or temporary file left in the
    // folder.
    QCOMPARE(
        int(std::distance(fs::directory_iterator(restored.installation.UserFile("Backup")), fs::directory_iterator())),
        4);
}

// No keeps the wizard here and a second Next asks again; Yes goes on.
void RestoreCompletePageTest::warnsBeforeTheRightsRestore()
{
    RestoredInstallation restored;
    MessageBoxes boxes;
    CKvBackupWiz sheet(QString{});
    RestoredInstallation::SetRestored(sheet, kOldDir);
    QVERIFY(GoToRestoreComplete(sheet));

    for (int i = 0; i < 2; ++i) {
        // The answer has to be queued before the click, because the question is asked and answered
        // before Click returns.
        boxes.Answer("いいえ(N)");
        QVERIFY(Click(sheet, ID_WIZNEXT));
        QVERIFY(boxes.AllAnswered());
        QCOMPARE(sheet.currentId(), 117);
        QCOMPARE(ButtonStates(sheet), kPageButtons);
    }
    boxes.Answer("はい(Y)");
    QVERIFY(Click(sheet, ID_WIZNEXT));
    QVERIFY(boxes.AllAnswered());
    QCOMPARE(sheet.currentId(), 118);

    const QString warning = WarningQuestionBoxText(kText228);
    // Two times No and one Yes make three identical warnings, so an earlier No is not remembered.
    QCOMPARE(boxes.Descriptions(), warning + "\n" + warning + "\n" + warning);
    QVERIFY(boxes.Seen().front().owned);
}

void RestoreCompletePageTest::cancelAsks()
{
    RestoredInstallation restored;
    MessageBoxes boxes;
    CKvBackupWiz sheet(QString{});
    RestoredInstallation::SetRestored(sheet, kOldDir);
    QVERIFY(GoToRestoreComplete(sheet));

    boxes.Answer("いいえ(N)");
    QVERIFY(Click(sheet, IDCANCEL));
    QVERIFY(boxes.AllAnswered());
    QVERIFY(sheet.isVisible());
    QCOMPARE(sheet.currentId(), 117);

    boxes.Answer("はい(Y)");
    QVERIFY(Click(sheet, IDCANCEL));
    QVERIFY(boxes.AllAnswered());
    // No polling is needed here: a confirmed Cancel has closed the wizard by the time Click
    // returns, unlike the closing after an error.
    QVERIFY(!sheet.isVisible());
    QCOMPARE(sheet.result(), int(QDialog::Rejected));
    // Just the two questions are listed, which also shows that the rewrite on the way to the page
    // raised no message.
    QCOMPARE(boxes.Descriptions(), QuestionBoxText(kText207) + "\n" + QuestionBoxText(kText207));
}

QTEST_MAIN(RestoreCompletePageTest)
#include "restore_complete_page_test.moc"
