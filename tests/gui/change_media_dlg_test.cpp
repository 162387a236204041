// The change-media dialog (dialog 134): its two lines for a backup and a
// restore on a removable and on any other drive, the drive list with the
// drive in use preselected, the next volume's name, the sizing limits that
// follow the selection at once and stay after Cancel, and the drive it
// returns.
#include "app/kv_backup_wiz.h"
#include "pages/change_media_dlg.h"
#include "support/drive_controls.h"
#include "support/drive_set.h"
#include "support/expected_texts.h"
#include "support/message_boxes.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <functional>

using namespace guitest;

namespace {

const QString kDrives = QStringLiteral("A:removable C:fixed D:cdrom E:removable N:remote");

// The sheet in the middle of a run: the drive in use and the number of the
// volume just written or read.
class RunningSheet : public CKvBackupWiz {
public:
    RunningSheet(bool restore, const std::string& driveRoot, int volume) : CKvBackupWiz(QString{})
    {
        m_bRestoreMode = restore;
        SetDriveRoot(driveRoot);
        SetVolumePrefix("BKUP_");
        m_nVolume = volume;
    }
};

QString Sizing(DWORD margin, DWORD max)
{
    return QStringLiteral("margin 0x%1 max 0x%2").arg(margin, 0, 16).arg(max, 0, 16);
}

QString Sizing(const CKvBackupWiz& sheet)
{
    return Sizing(sheet.GetFreeMargin(), sheet.GetMaxVolumeSize());
}

// Everything the dialog shows, and the sizing limits of the sheet.
QString State(const CChangeMediaDlg& dialog, const CKvBackupWiz& sheet)
{
    return QStringLiteral("\"%1\" / \"%2\" [%3] \"%4\" %5")
        .arg(dialog.findChild<QLabel*>("1019")->text(), dialog.findChild<QLabel*>("1018")->text(),
             DriveEntries(dialog), VolumeName(dialog), Sizing(sheet));
}

QString Expected(const QString& first, const QString& second, const QString& entries, const QString& label,
                 const QString& sizing)
{
    return QStringLiteral("\"%1\" / \"%2\" [%3] \"%4\" %5").arg(first, second, entries, label, sizing);
}

// Runs the dialog modally as the runs do; while it is up, act is given it
// and answers it. -1 when the dialog was not the active modal window.
int RunDialog(CChangeMediaDlg& dialog, const std::function<void(CChangeMediaDlg&)>& act)
{
    bool modal = false;
    QTimer::singleShot(0, [&] {
        modal = QApplication::activeModalWidget() == &dialog;
        if (modal)
            act(dialog);
        if (dialog.isVisible())
            dialog.reject();
    });
    const int answer = dialog.DoModal();
    return modal ? answer : -1;
}

void Press(CChangeMediaDlg& dialog, int id)
{
    dialog.findChild<QPushButton*>(QString::number(id))->click();
}

}  // namespace

class ChangeMediaDlgTest : public QObject {
    Q_OBJECT

private slots:
    void tellsWhatToDo_data();
    void tellsWhatToDo();
    void followsTheSelection_data();
    void followsTheSelection();
};

void ChangeMediaDlgTest::tellsWhatToDo_data()
{
    QTest::addColumn<bool>("restore");
    QTest::addColumn<QString>("inUse");
    QTest::addColumn<int>("volume");
    QTest::addColumn<QString>("state");

    const QString removable = Sizing(0x500000, 0x7FFFFFFF);
    const QString other = Sizing(0x3200000, 0x1F400000);
    QTest::newRow("backup fills a removable medium")
        << false << "E:\\" << 1 << Expected(kText218, kText215, "A: C: *E: N:", "E:\\BKUP_002.KVA", removable);
    QTest::newRow("backup fills a fixed disk")
        << false << "C:\\" << 2 << Expected(kText218, kText216, "A: *C: E: N:", "C:\\BKUP_003.KVA", other);
    QTest::newRow("backup fills a network drive")
        << false << "N:\\" << 1 << Expected(kText218, kText216, "A: C: E: *N:", "N:\\BKUP_002.KVA", other);
    // A CD-ROM drive is not a removable drive for the second line.
    QTest::newRow("restore from a CD-ROM after volume 1")
        << true << "D:\\" << 1 << Expected(Text219(1), Text221(2), "A: C: *D: E: N:", "D:\\BKUP_002.KVA", other);
    QTest::newRow("restore from a removable drive after volume 2")
        << true << "E:\\" << 2
        << Expected(Text219(2), Text220(3), "A: C: D: *E: N:", "E:\\BKUP_003.KVA", removable);
    // The drive in use is gone: nothing selected, no drive to return.
    QTest::newRow("drive in use gone")
        << false << "F:\\" << 1 << Expected(kText218, kText216, "A: C: E: N:", "", other);
}

void ChangeMediaDlgTest::tellsWhatToDo()
{
    QFETCH(bool, restore);
    QFETCH(QString, inUse);
    QFETCH(int, volume);
    QFETCH(QString, state);
    testsupport::TestDir dir;
    DeclareDrives(dir, kDrives);
    RunningSheet sheet(restore, inUse.toStdString(), volume);
    MessageBoxes boxes;

    CChangeMediaDlg dialog(sheet, &sheet);
    QString seen;
    const int answer = RunDialog(dialog, [&](CChangeMediaDlg& shown) {
        seen = State(shown, sheet);
        QCOMPARE(shown.windowTitle(), QStringLiteral("コルヴェール・バックアップウィザード"));
        QCOMPARE(shown.parentWidget(), &sheet);
        Press(shown, IDOK);
    });
    QCOMPARE(seen, state);
    QCOMPARE(answer, IDOK);
    // OK with the drive in use returns it; the caller decides.
    QCOMPARE(QString::fromStdString(dialog.GetDrive()), state.contains('*') ? inUse : QString());
    QCOMPARE(QString::fromStdString(sheet.GetDriveRoot()), inUse);
    QCOMPARE(boxes.Descriptions(), QString());
}

void ChangeMediaDlgTest::followsTheSelection_data()
{
    QTest::addColumn<bool>("restore");
    QTest::addColumn<QString>("inUse");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("state");

    const QString removable = Sizing(0x500000, 0x7FFFFFFF);
    const QString other = Sizing(0x3200000, 0x1F400000);
    QTest::newRow("backup, removable to fixed, cancelled")
        << false << "E:\\" << "C:" << IDCANCEL
        << Expected(kText218, kText215, "A: *C: E: N:", "C:\\BKUP_003.KVA", other);
    QTest::newRow("backup, fixed to removable")
        << false << "C:\\" << "A:" << IDOK
        << Expected(kText218, kText216, "*A: C: E: N:", "A:\\BKUP_003.KVA", removable);
    QTest::newRow("restore, CD-ROM to removable")
        << true << "D:\\" << "E:" << IDOK
        << Expected(Text219(2), Text221(3), "A: C: D: *E: N:", "E:\\BKUP_003.KVA", removable);
    QTest::newRow("restore, removable to network, cancelled")
        << true << "E:\\" << "N:" << IDCANCEL
        << Expected(Text219(2), Text220(3), "A: C: D: E: *N:", "N:\\BKUP_003.KVA", other);
}

// The limits change as the user picks, before OK, and stay after Cancel;
// the two lines stay those of the drive in use; the context's drive root is
// the caller's to change.
void ChangeMediaDlgTest::followsTheSelection()
{
    QFETCH(bool, restore);
    QFETCH(QString, inUse);
    QFETCH(QString, choice);
    QFETCH(int, button);
    QFETCH(QString, state);
    testsupport::TestDir dir;
    DeclareDrives(dir, kDrives);
    RunningSheet sheet(restore, inUse.toStdString(), 2);
    MessageBoxes boxes;

    CChangeMediaDlg dialog(sheet, &sheet);
    QString seen;
    const int answer = RunDialog(dialog, [&](CChangeMediaDlg& shown) {
        QVERIFY(ChooseDrive(shown, choice));
        seen = State(shown, sheet);
        Press(shown, button);
    });
    QCOMPARE(seen, state);
    QCOMPARE(answer, button);
    QVERIFY(state.endsWith(Sizing(sheet)));
    if (button == IDOK)
        QCOMPARE(QString::fromStdString(dialog.GetDrive()), choice + '\\');
    QCOMPARE(QString::fromStdString(sheet.GetDriveRoot()), inUse);
    QCOMPARE(boxes.Descriptions(), QString());
}

QTEST_MAIN(ChangeMediaDlgTest)
#include "change_media_dlg_test.moc"
