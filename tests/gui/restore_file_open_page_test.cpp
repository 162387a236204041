// The restore source page (dialog 110): the checks of the chosen drive on
// Next - a medium, the first volume file, a valid volume header of any
// backup set - and the drive refused last, selected again when the page
// comes back.
#include "app/kv_backup_wiz.h"
#include "support/drive_controls.h"
#include "support/drive_set.h"
#include "support/expected_texts.h"
#include "support/installation.h"
#include "support/message_boxes.h"
#include "support/sheet_driver.h"
#include "support/volume_builder.h"

#include <QtTest>

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>

using namespace guitest;
namespace fs = std::filesystem;

namespace {

// Drives the restore wizard to page 110 and checks what Next does with the chosen drive. Each test
// builds its own Installation, declares drives or uses the default ones, queues message box
// answers, then clicks through a real CKvBackupWiz sheet. One test takes drive contents from a
// table and expects either a refusal box or the following page. The others cover which drive is
// selected when the page comes back, and the question asked on Cancel. Answers are queued before
// the click that raises the box.
const QString kPageButtons = QStringLiteral("Back:on Next:on Finish:hidden Cancel:on");

// A volume header as the writer makes it, of the set with that identifier.
std::string Volume(std::uint16_t index, std::uint32_t setId)
{
    // The index counts from zero, so BKUP_001.KVA holds index 0 and BKUP_002.KVA index 1.
    return testsupport::VolumeBuilder(index, setId, "C:\\Korvale\\").Bytes();
}

int PageAfter(const CKvBackupWiz& sheet, int page)
{
    // The successor is looked up in the sheet's own order rather than written as a number; the
    // last page has none and gives -1.
    const std::vector<int>& order = sheet.GetPageOrder();
    const auto it = std::find(order.begin(), order.end(), page);
    return it + 1 < order.end() ? *(it + 1) : -1;
}

// Goes the way of a restore to this page.
bool GoToSourcePage(CKvBackupWiz& sheet)
{
    sheet.show();
    // The && chain stops at the first step that fails, so a false result can mean a missed click
    // as well as a wrong page.
    return Check(sheet, 1008) && Click(sheet, ID_WIZNEXT) && Click(sheet, ID_WIZNEXT) && sheet.currentId() == 110;
}

}  // namespace

class RestoreFileOpenPageTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once per row.
    void checksTheDriveInOrder_data();
    void checksTheDriveInOrder();
    void selectsTheRefusedDriveAgain();
    void cancelAsks();
};

void RestoreFileOpenPageTest::checksTheDriveInOrder_data()
{
    QTest::addColumn<QString>("drive");  // E:, chosen on the page
    QTest::addColumn<QString>("file");   // what E:\BKUP_001.KVA is
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("goesOn");

    // The refusals that follow share this text: something bears the right name but is no readable
    // volume header. An empty box column means that no message may appear.
    const QString invalid = WarningBoxText(kText217);
    QTest::newRow("no medium") << "removable:nomedium" << "" << WarningBoxText(kText233) << false;
    QTest::newRow("empty medium") << "removable" << "" << WarningBoxText(kText205) << false;
    QTest::newRow("only the second volume") << "removable" << "second volume only" << WarningBoxText(kText205)
                                            << false;
    QTest::newRow("bad signature") << "removable" << "bad signature" << invalid << false;
    QTest::newRow("bad version") << "removable" << "bad version" << invalid << false;
    QTest::newRow("ten bytes") << "removable" << "ten bytes" << invalid << false;
    QTest::newRow("a folder of that name") << "removable" << "folder" << invalid << false;
    QTest::newRow("a pipe of that name") << "removable"
                                         << "pipe" << invalid << false;
    QTest::newRow("first volume named in lower case") << "cdrom"
                                                      << "lower case" << QString() << true;
    QTest::newRow("first volume of another set") << "removable" << "first volume" << QString() << true;
    QTest::newRow("first volume on a CD-ROM") << "cdrom" << "first volume" << QString() << true;
    QTest::newRow("first volume on a network drive") << "remote" << "first volume" << QString() << true;
}

void RestoreFileOpenPageTest::checksTheDriveInOrder()
{
    QFETCH(QString, drive);
    QFETCH(QString, file);
    QFETCH(QString, box);
    QFETCH(bool, goesOn);
    Installation installation;
    // The row's text completes the declaration, e.g. "E:removable:nomedium".
    DeclareDrives(installation.Dir(), "E:" + drive);
    const fs::path volume = DriveFolder(installation.Dir(), 'E') / "BKUP_001.KVA";
    std::string bytes = Volume(0, 0x5EED1234);
    if (file == "second volume only") {
        testsupport::TestDir::WriteFile(volume.parent_path() / "BKUP_002.KVA", Volume(1, 0x5EED1234));
    } else if (file == "folder") {
        fs::create_directories(volume);
    } else if (file == "pipe") {
        // A blocking open of a pipe for reading waits for a writer, and there is none here, so
        // this row also shows that the page does not hang.
        QCOMPARE(mkfifo(volume.c_str(), 0666), 0);
    } else if (file == "lower case") {
        testsupport::TestDir::WriteFile(volume.parent_path() / "bkup_001.kva", bytes);
    } else if (!file.isEmpty()) {
        // Each fault spoils one thing in an otherwise valid header. The ten bytes need an explicit
        // length because of the embedded zero (4 + 2 + 4), and the literal is split because \x01
        // would otherwise take "abcd" as further hex digits.
        if (file == "bad signature")
            bytes.replace(0, 4, "KVAX");
        else if (file == "bad version")
            bytes[5] = 2;
        else if (file == "ten bytes")
            bytes = std::string("KVAC\x00\x01" "abcd", 10);
        testsupport::TestDir::WriteFile(volume, bytes);
    }
    // Declared before the sheet, and so destroyed after it. An answer is queued only for rows that
    // expect a box, as AllAnswered() is checked below.
    MessageBoxes boxes;
    if (!box.isEmpty())
        boxes.Answer("OK");
    CKvBackupWiz sheet(QString{});
    // Nothing to rewrite after the restore: the backup came from here.
    sheet.SetSourceDataDir(kUserDataDir);
    QVERIFY(GoToSourcePage(sheet));
    QCOMPARE(ButtonStates(sheet), kPageButtons);
    QVERIFY(ChooseDrive(*sheet.currentPage(), "E:"));
    // The name shown is upper case in every row, also where the file on the drive is bkup_001.kva.
    QCOMPARE(VolumeName(*sheet.currentPage()), QStringLiteral("E:\\BKUP_001.KVA"));

    QVERIFY(Click(sheet, ID_WIZNEXT));
    QVERIFY(boxes.AllAnswered());
    QCOMPARE(boxes.Descriptions(), box);
    QCOMPARE(sheet.currentId(), goesOn ? PageAfter(sheet, 110) : 110);
    // Root and margin are expected in refused rows too, not only when the wizard goes on.
    QCOMPARE(QString::fromStdString(sheet.GetDriveRoot()), QStringLiteral("E:\\"));
    QCOMPARE(sheet.GetFreeMargin(), 0x3200000u);
}

// The drive refused last is selected again instead of C: or D:, each time
// the page comes back; the page sets the prefix, the margin and the root
// again as it comes.
void RestoreFileOpenPageTest::selectsTheRefusedDriveAgain()
{
    Installation installation;
    DeclareDrives(installation.Dir(), "E:removable:nomedium");
    MessageBoxes boxes;
    CKvBackupWiz sheet(QString{});
    QVERIFY(GoToSourcePage(sheet));
    QCOMPARE(DriveEntries(*sheet.currentPage()), QStringLiteral("C: *D: E:"));

    // The two drives fail differently: C: has a medium but no first volume (205), E: has no medium
    // (233).
    for (const QString& drive : {QStringLiteral("C:"), QStringLiteral("E:")}) {
        QVERIFY(ChooseDrive(*sheet.currentPage(), drive));
        boxes.Answer("OK");
        QVERIFY(Click(sheet, ID_WIZNEXT));
        QVERIFY(boxes.AllAnswered());
        QCOMPARE(sheet.currentId(), 110);

        QVERIFY(Click(sheet, ID_WIZBACK));
        QCOMPARE(sheet.currentId(), 108);
        sheet.SetVolumePrefix("OLD_");
        sheet.SetFreeMargin(0);
        sheet.SetDriveRoot("D:\\");
        QVERIFY(Click(sheet, ID_WIZNEXT));
        QCOMPARE(sheet.currentId(), 110);
        const QString root = drive + QLatin1Char('\\');
        // The star marks the selected entry: for E: the expected text becomes "C: D: *E:".
        QCOMPARE(DriveEntries(*sheet.currentPage()),
                 QStringLiteral("C: D: E:").replace(drive, QLatin1Char('*') + drive));
        QCOMPARE(VolumeName(*sheet.currentPage()), root + QStringLiteral("BKUP_001.KVA"));
        QCOMPARE(QString::fromStdString(sheet.GetDriveRoot()), root);
        QCOMPARE(sheet.GetFreeMargin(), 0x3200000u);
    }
    // One box per round, in the order of the loop; coming back to the page shows none.
    QCOMPARE(boxes.Descriptions(), WarningBoxText(kText205) + "\n" + WarningBoxText(kText233));
}

void RestoreFileOpenPageTest::cancelAsks()
{
    Installation installation;
    MessageBoxes boxes;
    CKvBackupWiz sheet(QString{});
    QVERIFY(GoToSourcePage(sheet));

    // No must leave the sheet open on the same page; only then does Yes close it, so the question
    // is expected twice.
    boxes.Answer("いいえ(N)");
    QVERIFY(Click(sheet, IDCANCEL));
    QVERIFY(sheet.isVisible());
    QCOMPARE(sheet.currentId(), 110);
    boxes.Answer("はい(Y)");
    QVERIFY(Click(sheet, IDCANCEL));
    QVERIFY(boxes.AllAnswered());
    QVERIFY(!sheet.isVisible());
    QCOMPARE(boxes.Descriptions(), QuestionBoxText(kText207) + "\n" + QuestionBoxText(kText207));
}

QTEST_MAIN(RestoreFileOpenPageTest)
#include "restore_file_open_page_test.moc"
