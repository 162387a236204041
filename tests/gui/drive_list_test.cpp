// The drive list of the backup destination page (dialog 109) and the restore
// source page (dialog 110): which drives each lists, which it preselects, the
// volume-name label, the drive root kept in the context and the sizing
// limits, when the page comes up and when the user picks another drive.
#include "app/kv_backup_wiz.h"
#include "support/drive_controls.h"
#include "support/drive_set.h"
#include "support/message_boxes.h"
#include "support/sheet_driver.h"

#include <QtTest>

using namespace guitest;

namespace {

const QString kExample = QStringLiteral("A:removable C:fixed D:cdrom E:removable");

// Set before the page comes up, to show what the page leaves alone.
constexpr DWORD kEarlierMaxVolumeSize = 123456;

// What the user sees and what the page leaves in the sheet and the context.
QString State(const CKvBackupWiz& sheet)
{
    return QStringLiteral("list [%1] label \"%2\" root \"%3\" margin 0x%4 max 0x%5")
        .arg(DriveEntries(*sheet.currentPage()), VolumeName(*sheet.currentPage()),
             QString::fromStdString(sheet.GetDriveRoot()))
        .arg(sheet.GetFreeMargin(), 0, 16)
        .arg(sheet.GetMaxVolumeSize(), 0, 16);
}

QString Expected(const QString& list, const QString& label, const QString& root, DWORD margin, DWORD max)
{
    return QStringLiteral("list [%1] label \"%2\" root \"%3\" margin 0x%4 max 0x%5")
        .arg(list, label, root)
        .arg(margin, 0, 16)
        .arg(max, 0, 16);
}

}  // namespace

class DriveListTest : public QObject {
    Q_OBJECT

private slots:
    void listsAndPreselects_data();
    void listsAndPreselects();
    void followsTheUsersChoice_data();
    void followsTheUsersChoice();
};

void DriveListTest::listsAndPreselects_data()
{
    QTest::addColumn<QString>("drives");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("state");

    // The destination page sizes the backup by the drive; the source page
    // always takes the hard-disk margin and leaves the volume size alone.
    QTest::newRow("destination, example") << kExample << 109
                                          << Expected("A: *C: E:", "C:\\BKUP_001.KVA", "C:\\", 0x3200000, 0x1F400000);
    QTest::newRow("source, example") << kExample << 110
                                     << Expected("A: C: *D: E:", "D:\\BKUP_001.KVA", "D:\\", 0x3200000,
                                                 kEarlierMaxVolumeSize);
    QTest::newRow("destination, C: and D: fixed")
        << "C:fixed D:fixed" << 109 << Expected("C: *D:", "D:\\BKUP_001.KVA", "D:\\", 0x3200000, 0x1F400000);
    QTest::newRow("source, C: and D: fixed")
        << "C:fixed D:fixed" << 110
        << Expected("C: *D:", "D:\\BKUP_001.KVA", "D:\\", 0x3200000, kEarlierMaxVolumeSize);
    QTest::newRow("destination, D: removable")
        << "C:fixed D:removable" << 109 << Expected("C: *D:", "D:\\BKUP_001.KVA", "D:\\", 0x500000, 0x7FFFFFFF);
    QTest::newRow("source, D: removable")
        << "C:fixed D:removable" << 110
        << Expected("C: *D:", "D:\\BKUP_001.KVA", "D:\\", 0x3200000, kEarlierMaxVolumeSize);
    // The type belongs to the drive: a removable drive without a medium is
    // listed; a drive whose type nothing tells is not.
    QTest::newRow("destination, no medium")
        << "C:fixed F:removable:nomedium G::nomedium" << 109
        << Expected("*C: F:", "C:\\BKUP_001.KVA", "C:\\", 0x3200000, 0x1F400000);
    QTest::newRow("source, no medium")
        << "C:fixed F:removable:nomedium G::nomedium" << 110
        << Expected("*C: F:", "C:\\BKUP_001.KVA", "C:\\", 0x3200000, kEarlierMaxVolumeSize);
    QTest::newRow("destination, CD-ROM D: left out")
        << "C:fixed D:cdrom" << 109 << Expected("*C:", "C:\\BKUP_001.KVA", "C:\\", 0x3200000, 0x1F400000);
    // Neither C: nor D: listed: nothing selected, no drive to go on with.
    QTest::newRow("destination, neither C: nor D:")
        << "E:removable N:remote R:ramdisk" << 109 << Expected("E: N: R:", "", "", 0x3200000, 0x1F400000);
    QTest::newRow("source, neither C: nor D:")
        << "E:removable N:remote R:ramdisk" << 110 << Expected("E: N: R:", "", "", 0x3200000, kEarlierMaxVolumeSize);
}

void DriveListTest::listsAndPreselects()
{
    QFETCH(QString, drives);
    QFETCH(int, page);
    QFETCH(QString, state);
    testsupport::TestDir dir;
    DeclareDrives(dir, drives);
    MessageBoxes boxes;
    CKvBackupWiz sheet(QString{});
    sheet.SetVolumePrefix("OLD_");
    sheet.SetMaxVolumeSize(kEarlierMaxVolumeSize);

    StartOn(sheet, page);
    QCOMPARE(sheet.currentId(), page);
    QCOMPARE(State(sheet), state);
    QCOMPARE(QString::fromStdString(sheet.GetVolumePrefix()), QStringLiteral("BKUP_"));
    QCOMPARE(boxes.Descriptions(), QString());
}

void DriveListTest::followsTheUsersChoice_data()
{
    QTest::addColumn<QString>("drives");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("state");

    QTest::newRow("destination, removable E:")
        << kExample << 109 << "E:" << Expected("A: C: *E:", "E:\\BKUP_001.KVA", "E:\\", 0x500000, 0x7FFFFFFF);
    QTest::newRow("destination, removable A:")
        << kExample << 109 << "A:" << Expected("*A: C: E:", "A:\\BKUP_001.KVA", "A:\\", 0x500000, 0x7FFFFFFF);
    QTest::newRow("destination, network drive")
        << "C:fixed D:removable N:remote" << 109 << "N:"
        << Expected("C: D: *N:", "N:\\BKUP_001.KVA", "N:\\", 0x3200000, 0x1F400000);
    QTest::newRow("destination, RAM disk")
        << "C:fixed D:removable R:ramdisk" << 109 << "R:"
        << Expected("C: D: *R:", "R:\\BKUP_001.KVA", "R:\\", 0x3200000, 0x1F400000);
    QTest::newRow("source, removable E:")
        << kExample << 110 << "E:"
        << Expected("A: C: D: *E:", "E:\\BKUP_001.KVA", "E:\\", 0x3200000, kEarlierMaxVolumeSize);
    QTest::newRow("source, network drive")
        << "C:fixed D:removable N:remote" << 110 << "N:"
        << Expected("C: D: *N:", "N:\\BKUP_001.KVA", "N:\\", 0x3200000, kEarlierMaxVolumeSize);
}

void DriveListTest::followsTheUsersChoice()
{
    QFETCH(QString, drives);
    QFETCH(int, page);
    QFETCH(QString, choice);
    QFETCH(QString, state);
    testsupport::TestDir dir;
    DeclareDrives(dir, drives);
    MessageBoxes boxes;
    CKvBackupWiz sheet(QString{});
    sheet.SetMaxVolumeSize(kEarlierMaxVolumeSize);
    StartOn(sheet, page);

    QVERIFY(ChooseDrive(*sheet.currentPage(), choice));
    QCOMPARE(State(sheet), state);
    QCOMPARE(boxes.Descriptions(), QString());
}

QTEST_MAIN(DriveListTest)
#include "drive_list_test.moc"
