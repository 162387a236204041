// The backup run page (dialog 114) on the real sheet: where volumes end (the
// medium is full or the volume reached the size limit), the change-media
// dialog and the checks of the medium chosen in it, foreign volumes on that
// medium, Cancel while writing, while verifying and in the dialog, and the
// failures that end the wizard with message 210. The volumes written are
// read back. On a slow medium, the bar and the remaining time move on while
// a volume is flushed and verified.
#include "app/kv_backup_wiz.h"
#include "archive/backup_archive.h"
#include "pages/backup_progress_page.h"
#include "platform/file_system.h"
#include "support/drive_set.h"
#include "support/expected_texts.h"
#include "support/installation.h"
#include "support/loop_filesystem.h"
#include "support/media_dialogs.h"
#include "support/message_boxes.h"
#include "support/paced_volumes.h"
#include "support/rights_setup.h"
#include "support/run_log.h"
#include "support/sheet_driver.h"
#include "support/throttled_device.h"
#include "support/tmpfs_mount.h"
#include "support/volume_files.h"
#include "support/worker_calls.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

using namespace guitest;
using testsupport::LoopFilesystem;
using testsupport::ThrottledDevice;
using testsupport::TmpfsMount;
namespace fs = std::filesystem;

namespace {

// Whether the volume has its header, which the writer puts in place last:
// its verify pass has begun.
bool HeaderWritten(const fs::path& volume)
{
    VolumeHeaderFields fields;
    return ReadVolumeHeader(volume, fields);
}

const QString kRunButtons = QStringLiteral("Back:off Next:off Finish:hidden Cancel:on");

constexpr DWORD kRemovableMargin = 0x500000;
constexpr DWORD kRemovableMax = 0x7FFFFFFF;
constexpr DWORD kFixedMargin = 0x3200000;
// A margin that lets a removable medium of a few hundred KiB fill up: with
// the 1 MiB the full check adds, 64 KiB beyond the piece must stay free.
constexpr DWORD kSmallMargin = 0x100000 + 0x10000;

constexpr std::uint64_t kSmallFile = 32768;
constexpr std::uint64_t kMediumFile = 204800;
// A removable medium of 700 KiB holds three pieces of kMediumFile under
// kSmallMargin.
constexpr std::uint64_t kSmallMedium = 716800;

// The piece of a file of that size, as the volume holds it.
constexpr std::uint64_t Piece(std::uint64_t size)
{
    return size + kRecordSize;
}

void PrepareRun(CKvBackupWiz& sheet, const std::vector<std::string>& files, const std::string& root, DWORD margin,
                DWORD maxVolume, bool rightsOnly = false)
{
    sheet.SetDriveRoot(root);
    sheet.SetVolumePrefix("BKUP_");
    sheet.SetRightsFile(files.at(0));
    sheet.SetDatabasePath(files.at(1));
    sheet.SetRightsOnly(rightsOnly);
    sheet.SetFreeMargin(margin);
    sheet.SetMaxVolumeSize(maxVolume);
    for (const std::string& file : files)
        sheet.GetArchive().AddFile(file);
}

int PageAfter114(const CKvBackupWiz& sheet)
{
    const std::vector<int>& order = sheet.GetPageOrder();
    const auto it = std::find(order.begin(), order.end(), 114);
    return it + 1 == order.end() ? -1 : *(it + 1);
}

QLabel* Label(CKvBackupWiz& sheet, int id)
{
    return sheet.page(114)->findChild<QLabel*>(QString::number(id));
}

// Each volume-named file on the drives, e.g.
// "E:BKUP_001.KVA volume 1: 3 records, continued 1", sorted.
QStringList VolumeFiles(Installation& installation, const QString& letters)
{
    QStringList found;
    for (const QChar letter : letters) {
        const fs::path folder = DriveFolder(installation.Dir(), letter.toLatin1());
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            const QString name = QString::fromStdString(entry.path().filename().string());
            if (name.startsWith(QLatin1String("BKUP_")) && name.endsWith(QLatin1String(".KVA")))
                found << QStringLiteral("%1:%2 %3").arg(letter, name, DescribeVolume(entry.path()));
        }
    }
    found.sort();
    return found;
}

// Every box seen with the answer given: "<description> -> <button>".
QStringList Answered(const MessageBoxes& boxes)
{
    QStringList lines;
    for (const SeenBox& box : boxes.Seen())
        lines << box.Describe() + " -> " + box.answer;
    return lines;
}

// The drive paths of VolumeFiles lines: "E:\\BKUP_001.KVA".
std::vector<std::string> VolumePaths(const QStringList& volumeFiles)
{
    std::vector<std::string> paths;
    for (const QString& line : volumeFiles)
        paths.push_back(line.left(2).toStdString() + "\\" + line.mid(2, 12).toStdString());
    return paths;
}

// The host paths of VolumeFiles lines.
std::vector<fs::path> HostPaths(Installation& installation, const QStringList& volumeFiles)
{
    std::vector<fs::path> paths;
    for (const QString& line : volumeFiles)
        paths.push_back(DriveFolder(installation.Dir(), line.front().toLatin1()) / line.mid(2, 12).toStdString());
    return paths;
}

QString DialogLine(const QString& secondLine, const QString& answer)
{
    return kText218 + " / " + secondLine + " -> " + answer;
}

// Runs the page from E:, with kSmallMargin, on files, the user choosing
// drivesChosen in turn in the change-media dialogs: true once the wizard has
// moved on.
bool RunFromE(CKvBackupWiz& sheet, const std::vector<std::string>& files, MediaDialogs& dialogs,
              const QStringList& drivesChosen)
{
    for (const QString& drive : drivesChosen)
        dialogs.Choose(drive);
    PrepareRun(sheet, files, "E:\\", kSmallMargin, kRemovableMax);
    StartOn(sheet, 114);
    return QTest::qWaitFor([&] { return sheet.currentId() == PageAfter114(sheet); }, kRunTimeoutMs);
}

// The dialogs of a run on a removable drive when the user chose drives in
// turn: the drive in use stays E: until a medium passes, so each says the
// same.
QStringList DialogLines(const QStringList& drivesChosen)
{
    QStringList lines;
    for (const QString& drive : drivesChosen)
        lines << DialogLine(kText215, drive);
    return lines;
}

// Reads the volumes back, in order, into D:\readback\ and compares every file
// with its original; "" when all came back intact, else what did not.
QString ReadBack(Installation& installation, const std::vector<std::string>& volumes,
                 const std::vector<std::string>& files)
{
    CBackupArchive archive;
    for (std::size_t k = 0; k < volumes.size(); ++k) {
        const HRESULT wanted = k + 1 == volumes.size() ? kLastVolume : kMoreVolumes;
        const HRESULT result = archive.ReadVolume(volumes[k], "D:\\readback\\", nullptr);
        if (result != wanted)
            return QStringLiteral("%1 read with %2").arg(QString::fromStdString(volumes[k])).arg(result);
    }
    const fs::path readback = DriveFolder(installation.Dir(), 'D') / "readback";
    for (const std::string& file : files) {
        std::string relative = file.substr(installation.UserDataDir().size());
        const std::string original = installation.ReadUserFile(relative);
        std::replace(relative.begin(), relative.end(), '\\', '/');
        const fs::path copy = readback / relative;
        if (!fs::exists(copy) || testsupport::TestDir::ReadFile(copy) != original)
            return QStringLiteral("%1 not restored intact").arg(QString::fromStdString(file));
    }
    return QString();
}

// The set id of every volume file given is the same.
bool OneSet(const std::vector<fs::path>& volumes)
{
    std::vector<std::uint32_t> ids;
    for (const fs::path& volume : volumes) {
        VolumeHeaderFields fields;
        if (!ReadVolumeHeader(volume, fields))
            return false;
        ids.push_back(fields.setId);
    }
    return std::adjacent_find(ids.begin(), ids.end(), std::not_equal_to<>()) == ids.end();
}

// What the page showed at one moment of a run.
struct Sample {
    int bar;
    QString remaining;
    QString caption;
};

// The longest standstill of the bar between the first sample and the last,
// in intervals between samples: 10 samples alike span 9.
qsizetype LongestStandstill(const QList<Sample>& samples)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (qsizetype i = 1; i < samples.size(); ++i) {
        run = samples[i].bar == samples[i - 1].bar ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// The samples as runs of the same state, "12% x3 229 shown", for the
// message of a failure.
QString Described(const QList<Sample>& samples)
{
    QStringList runs;
    for (qsizetype i = 0; i < samples.size();) {
        qsizetype j = i;
        while (j < samples.size() && samples[j].bar == samples[i].bar && samples[j].caption == samples[i].caption &&
               samples[j].remaining.isEmpty() == samples[i].remaining.isEmpty())
            ++j;
        runs << QStringLiteral("%1% x%2 %3 %4")
                    .arg(samples[i].bar)
                    .arg(j - i)
                    .arg(samples[i].caption == kText230 ? 230 : 229)
                    .arg(samples[i].remaining.isEmpty() ? "-" : "shown");
        i = j;
    }
    return runs.join(QStringLiteral(", "));
}

}  // namespace

class BackupProgressPageTest : public QObject {
    Q_OBJECT

private slots:
    void writesVolumesWithoutAsking_data();
    void writesVolumesWithoutAsking();
    void asksForAnotherMediumWhenFull_data();
    void asksForAnotherMediumWhenFull();
    void checksTheChosenMedium_data();
    void checksTheChosenMedium();
    void clearsForeignVolumesFromTheChosenMedium_data();
    void clearsForeignVolumesFromTheChosenMedium();
    void refusesADriveTooSmallForTheNextPiece_data();
    void refusesADriveTooSmallForTheNextPiece();
    void countsForeignVolumesAsRoom_data();
    void countsForeignVolumesAsRoom();
    void cancel_data();
    void cancel();
    void failureEndsTheWizardWith210_data();
    void failureEndsTheWizardWith210();
    void barAndRemainingTimeMoveOnASlowMedium_data();
    void barAndRemainingTimeMoveOnASlowMedium();
    void cancelOnASlowMediumEndsTheRunSoon();
};

void BackupProgressPageTest::writesVolumesWithoutAsking_data()
{
    QTest::addColumn<QString>("drives");
    QTest::addColumn<DWORD>("margin");
    QTest::addColumn<DWORD>("maxVolume");
    QTest::addColumn<bool>("rightsOnly");
    QTest::addColumn<QStringList>("volumes");

    QTest::newRow("the set fits one removable medium")
        << "E:removable" << kRemovableMargin << kRemovableMax << false
        << QStringList{"E:BKUP_001.KVA volume 1: 6 records, continued 0"};
    // Two pieces per volume; the disk has room, so no dialog comes.
    QTest::newRow("size limit on a fixed disk")
        << "E:fixed" << kFixedMargin << DWORD(2 * Piece(kSmallFile)) << false
        << QStringList{"E:BKUP_001.KVA volume 1: 2 records, continued 1",
                       "E:BKUP_002.KVA volume 2: 2 records, continued 1",
                       "E:BKUP_003.KVA volume 3: 2 records, continued 0"};
    QTest::newRow("size limit one byte short of two pieces")
        << "E:fixed" << kFixedMargin << DWORD(2 * Piece(kSmallFile) - 1) << false
        << QStringList{"E:BKUP_001.KVA volume 1: 1 records, continued 1",
                       "E:BKUP_002.KVA volume 2: 1 records, continued 1",
                       "E:BKUP_003.KVA volume 3: 1 records, continued 1",
                       "E:BKUP_004.KVA volume 4: 1 records, continued 1",
                       "E:BKUP_005.KVA volume 5: 1 records, continued 1",
                       "E:BKUP_006.KVA volume 6: 1 records, continued 0"};
    // The list still holds every file; only the rights file and the
    // database copy are written.
    QTest::newRow("rights only") << "E:removable" << kRemovableMargin << kRemovableMax << true
                                 << QStringList{"E:BKUP_001.KVA volume 1: 2 records, continued 0"};
}

void BackupProgressPageTest::writesVolumesWithoutAsking()
{
    QFETCH(QString, drives);
    QFETCH(DWORD, margin);
    QFETCH(DWORD, maxVolume);
    QFETCH(bool, rightsOnly);
    QFETCH(QStringList, volumes);
    Installation installation;
    DeclareDrives(installation.Dir(), drives);
    const std::vector<std::string> files = installation.WriteRunFiles(6, kSmallFile);
    MessageBoxes boxes;
    MediaDialogs dialogs;
    CKvBackupWiz sheet(QString{});
    PrepareRun(sheet, files, "E:\\", margin, maxVolume, rightsOnly);
    ProgressPositions bar(sheet.page(114)->findChild<QProgressBar*>("1004"));

    StartOn(sheet, 114);
    QCOMPARE(ButtonStates(sheet), kRunButtons);
    QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), PageAfter114(sheet), kRunTimeoutMs);

    QCOMPARE(VolumeFiles(installation, "CDE"), volumes);
    QCOMPARE(Answered(boxes), QStringList());
    QCOMPARE(dialogs.Seen(), QStringList());
    QVERIFY(sheet.isVisible());
    // The last file verified is named under the verify caption.
    const std::vector<std::string> written = rightsOnly ? std::vector<std::string>(files.begin(), files.begin() + 2)
                                                        : files;
    QCOMPARE(Label(sheet, CBackupProgressPage::kCaptionId)->text(), kText230);
    QCOMPARE(Label(sheet, CBackupProgressPage::kFileId)->text(), QString::fromStdString(written.back()));
    // The 536 bytes of each volume header are in the total but never done.
    const std::uint64_t done = written.size() * Piece(kSmallFile);
    const std::uint64_t total = done + kHeaderSize;
    QVERIFY(!bar.Positions().isEmpty());
    QCOMPARE(bar.Positions().last(), int(done * 100 / total));

    QVERIFY(OneSet(HostPaths(installation, volumes)));
    QCOMPARE(ReadBack(installation, VolumePaths(volumes), written), QString());
}

void BackupProgressPageTest::asksForAnotherMediumWhenFull_data()
{
    QTest::addColumn<bool>("tmpfs");
    QTest::newRow("declared capacity") << false;
    QTest::newRow("tmpfs") << true;
}

// E: fills up after three pieces; F:, a removable drive with room, takes the
// rest. Choosing F: in the dialog sets its sizing limits, which the rest of
// the run keeps.
void BackupProgressPageTest::asksForAnotherMediumWhenFull()
{
    QFETCH(bool, tmpfs);
    Installation installation;
    DeclareDrives(installation.Dir(), tmpfs ? "E:removable F:removable"
                                            : QStringLiteral("E:removable:%1 F:removable").arg(kSmallMedium));
    std::optional<TmpfsMount> mount;
    if (tmpfs) {
        mount.emplace(DriveFolder(installation.Dir(), 'E'), kSmallMedium);
        if (!mount->Mounted())
            QSKIP("tmpfs cannot be mounted here; the declared capacity row covers the full medium");
    }
    const std::vector<std::string> files = installation.WriteRunFiles(6, kMediumFile);
    MessageBoxes boxes;
    MediaDialogs dialogs;
    QString buttonsInDialog;
    dialogs.Inspect([&](CChangeMediaDlg&) { buttonsInDialog = ButtonStates(*CKvBackupWiz::GetMainWnd()); });
    dialogs.Choose("F:");
    CKvBackupWiz sheet(QString{});
    PrepareRun(sheet, files, "E:\\", kSmallMargin, kRemovableMax);

    StartOn(sheet, 114);
    QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), PageAfter114(sheet), kRunTimeoutMs);

    QCOMPARE(dialogs.Seen(), QStringList{DialogLine(kText215, "F:")});
    QCOMPARE(buttonsInDialog, kRunButtons);
    QCOMPARE(Answered(boxes), QStringList());
    QCOMPARE(VolumeFiles(installation, "EF"), QStringList({"E:BKUP_001.KVA volume 1: 3 records, continued 1",
                                                           "F:BKUP_002.KVA volume 2: 3 records, continued 0"}));
    QCOMPARE(sheet.GetDriveRoot(), std::string("F:\\"));
    QCOMPARE(sheet.GetFreeMargin(), kRemovableMargin);
    QVERIFY(!fs::exists(DriveFolder(installation.Dir(), 'F') / "BKUP_000.KVA"));
    QVERIFY(OneSet(HostPaths(installation, VolumeFiles(installation, "EF"))));
    QCOMPARE(ReadBack(installation, {"E:\\BKUP_001.KVA", "F:\\BKUP_002.KVA"}, files), QString());
}

void BackupProgressPageTest::checksTheChosenMedium_data()
{
    QTest::addColumn<QStringList>("drivesChosen");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("onBox");  // what the user does while a box is up
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("secondVolume");

    const QString protectedBox = WarningRetryBoxText(kText225);
    const QString noMediumBox = WarningRetryBoxText(kText233);
    // Cancel leaves the check; G: and H: have no room, so the dialog comes
    // back.
    QTest::newRow("write-protected, Retry, Cancel, another drive")
        << QStringList{"G:", "F:"} << QStringList{kRetry, kCancel} << ""
        << QStringList{protectedBox + " -> " + kRetry, protectedBox + " -> " + kCancel}
        << "F:BKUP_002.KVA volume 2: 3 records, continued 0";
    // P: has all the room it could want, but nothing can be written to it:
    // Cancel does not make the run use it.
    QTest::newRow("write-protected with room, Cancel, another drive")
        << QStringList{"P:", "F:"} << QStringList{kCancel} << "" << QStringList{protectedBox + " -> " + kCancel}
        << "F:BKUP_002.KVA volume 2: 3 records, continued 0";
    QTest::newRow("write protection removed, Retry")
        << QStringList{"G:"} << QStringList{kRetry} << "unprotect G"
        << QStringList{protectedBox + " -> " + kRetry} << "G:BKUP_002.KVA volume 2: 3 records, continued 0";
    QTest::newRow("no medium, Retry, Cancel, another drive")
        << QStringList{"H:", "F:"} << QStringList{kRetry, kCancel} << ""
        << QStringList{noMediumBox + " -> " + kRetry, noMediumBox + " -> " + kCancel}
        << "F:BKUP_002.KVA volume 2: 3 records, continued 0";
    QTest::newRow("medium inserted, Retry")
        << QStringList{"H:"} << QStringList{kRetry} << "insert into H"
        << QStringList{noMediumBox + " -> " + kRetry} << "H:BKUP_002.KVA volume 2: 3 records, continued 0";
}

void BackupProgressPageTest::checksTheChosenMedium()
{
    QFETCH(QStringList, drivesChosen);
    QFETCH(QStringList, answers);
    QFETCH(QString, onBox);
    QFETCH(QStringList, boxes);
    QFETCH(QString, secondVolume);
    Installation installation;
    DeclareDrives(installation.Dir(), QStringLiteral("E:removable:%1 F:removable H:removable:nomedium").arg(kSmallMedium));
    // Write-protected, and too small to take the rest when Cancel leaves the
    // check.
    installation.Dir().AddDrive('G', {.type = "removable", .capacity = 102400, .readOnly = true});
    installation.Dir().AddDrive('P', {.type = "removable", .readOnly = true});
    const std::vector<std::string> files = installation.WriteRunFiles(6, kMediumFile);
    MessageBoxes shown;
    for (const QString& answer : answers)
        shown.Answer(answer);
    shown.Inspect([&](QMessageBox&) {
        if (onBox == "unprotect G")
            installation.Dir().AddDrive('G', {.type = "removable"});
        if (onBox == "insert into H")
            fs::create_directories(DriveFolder(installation.Dir(), 'H'));
    });
    MediaDialogs dialogs;
    CKvBackupWiz sheet(QString{});
    QVERIFY(RunFromE(sheet, files, dialogs, drivesChosen));

    QCOMPARE(Answered(shown), boxes);
    QCOMPARE(dialogs.Seen(), DialogLines(drivesChosen));
    const QStringList volumes{"E:BKUP_001.KVA volume 1: 3 records, continued 1", secondVolume};
    QCOMPARE(VolumeFiles(installation, "EFGHP"), volumes);
    // The probe file of the write check is gone from every drive.
    for (const char letter : {'E', 'F', 'G', 'H', 'P'})
        QVERIFY(!fs::exists(DriveFolder(installation.Dir(), letter) / "BKUP_000.KVA"));
    QVERIFY(OneSet(HostPaths(installation, volumes)));
    QCOMPARE(ReadBack(installation, VolumePaths(volumes), files), QString());
}

void BackupProgressPageTest::clearsForeignVolumesFromTheChosenMedium_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("cancelled");

    QTest::newRow("Yes") << QStringList{kYes} << false;
    QTest::newRow("No, No to Cancel, asked again, Yes") << QStringList{kNo, kNo, kYes} << false;
    QTest::newRow("No, Yes to Cancel") << QStringList{kNo, kYes} << true;
}

// While the dialog is up, F: gets a copy of the volume just written (a volume
// of this set, which stays) and a copy of it with another set id; it already
// holds a read-only file with a bad header. Files not named like volumes
// stay.
void BackupProgressPageTest::clearsForeignVolumesFromTheChosenMedium()
{
    QFETCH(QStringList, answers);
    QFETCH(bool, cancelled);
    Installation installation;
    DeclareDrives(installation.Dir(), QStringLiteral("E:removable:%1 F:removable").arg(kSmallMedium));
    const fs::path e = DriveFolder(installation.Dir(), 'E');
    const fs::path f = DriveFolder(installation.Dir(), 'F');
    const std::vector<std::string> files = installation.WriteRunFiles(6, kMediumFile);
    testsupport::TestDir::WriteFile(f / "BKUP_009.KVA", "not a volume");
    QVERIFY(platform::SetFileAttributes("F:\\BKUP_009.KVA", FILE_ATTRIBUTE_READONLY));
    testsupport::TestDir::WriteFile(f / "OTHER.KVA", "other");
    testsupport::TestDir::WriteFile(f / "BKUP_001.TXT", "text");
    MessageBoxes boxes;
    for (const QString& answer : answers)
        boxes.Answer(answer);
    MediaDialogs dialogs;
    dialogs.Inspect([&](CChangeMediaDlg&) {
        fs::copy_file(e / "BKUP_001.KVA", f / "BKUP_001.KVA");
        fs::copy_file(e / "BKUP_001.KVA", f / "BKUP_005.KVA");
        ChangeSetId(f / "BKUP_005.KVA");
    });
    dialogs.Choose("F:");
    CKvBackupWiz sheet(QString{});
    PrepareRun(sheet, files, "E:\\", kSmallMargin, kRemovableMax);
    WorkerCalls calls(sheet.page(114), {}, [&] { return fs::exists(e / "BKUP_001.KVA") ? "there" : "gone"; });

    StartOn(sheet, 114);
    if (cancelled)
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.isVisible() && boxes.AllAnswered(), kRunTimeoutMs);
    else
        QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), PageAfter114(sheet), kRunTimeoutMs);

    QStringList expectedBoxes;
    for (int i = 0; i < answers.size(); ++i)
        expectedBoxes << (i % 2 == 0 ? QuestionBoxText(kText222) : QuestionBoxText(kText207)) + " -> " + answers[i];
    QCOMPARE(Answered(boxes), expectedBoxes);
    QVERIFY(std::all_of(boxes.Seen().begin(), boxes.Seen().end(), [](const SeenBox& box) { return box.owned; }));
    QVERIFY(fs::exists(f / "OTHER.KVA"));
    QVERIFY(fs::exists(f / "BKUP_001.TXT"));
    if (cancelled) {
        // Volume 1 was verified before the user gave up: it stays, and so
        // does everything on F:.
        QVERIFY(!calls.Probes().contains("gone"));
        QCOMPARE(VolumeFiles(installation, "EF"),
                 QStringList({"E:BKUP_001.KVA volume 1: 3 records, continued 1",
                              "F:BKUP_001.KVA volume 1: 3 records, continued 1",
                              "F:BKUP_005.KVA volume 1: 3 records, continued 1", "F:BKUP_009.KVA no volume"}));
        QVERIFY(!sheet.isVisible());
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
        return;
    }
    QCOMPARE(VolumeFiles(installation, "EF"),
             QStringList({"E:BKUP_001.KVA volume 1: 3 records, continued 1",
                          "F:BKUP_001.KVA volume 1: 3 records, continued 1",
                          "F:BKUP_002.KVA volume 2: 3 records, continued 0"}));
    QCOMPARE(ReadBack(installation, {"F:\\BKUP_001.KVA", "F:\\BKUP_002.KVA"}, files), QString());
}

void BackupProgressPageTest::refusesADriveTooSmallForTheNextPiece_data()
{
    QTest::addColumn<QStringList>("drivesChosen");

    QTest::newRow("the same drive with another medium") << QStringList{"E:", "F:"};
    QTest::newRow("another drive as small") << QStringList{"G:", "F:"};
}

// E: and G: take media of 700 and 100 KiB; the margin of a removable drive,
// which the dialog sets, and the piece that did not fit need 6 MB: any medium
// there is refused with message 240 naming that size, and the dialog comes
// back for another drive.
void BackupProgressPageTest::refusesADriveTooSmallForTheNextPiece()
{
    QFETCH(QStringList, drivesChosen);
    Installation installation;
    DeclareDrives(installation.Dir(), QStringLiteral("E:removable:%1 F:removable").arg(kSmallMedium));
    installation.Dir().AddDrive('G', {.type = "removable", .capacity = 102400});
    const std::vector<std::string> files = installation.WriteRunFiles(6, kMediumFile);
    MessageBoxes boxes;
    boxes.Answer(kOk);
    MediaDialogs dialogs;
    CKvBackupWiz sheet(QString{});
    QVERIFY(RunFromE(sheet, files, dialogs, drivesChosen));

    QCOMPARE(Answered(boxes), QStringList{WarningBoxText(Text240(6)) + " -> " + kOk});
    QVERIFY(boxes.Seen().front().owned);
    QCOMPARE(dialogs.Seen(), DialogLines(drivesChosen));
    const QStringList volumes{"E:BKUP_001.KVA volume 1: 3 records, continued 1",
                              "F:BKUP_002.KVA volume 2: 3 records, continued 0"};
    QCOMPARE(VolumeFiles(installation, "EFG"), volumes);
    QCOMPARE(ReadBack(installation, VolumePaths(volumes), files), QString());
}

void BackupProgressPageTest::countsForeignVolumesAsRoom_data()
{
    QTest::addColumn<int>("capacity");      // of F:'s media
    QTest::addColumn<int>("foreignBytes");  // of the old volume on F:
    QTest::addColumn<int>("otherBytes");    // of a file beside it
    QTest::addColumn<QStringList>("drivesChosen");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("volumes");

    QTest::newRow("room once the old volume is gone")
        << 6 * 1048576 << 1048576 << 0 << QStringList{"F:"} << QStringList{QuestionBoxText(kText222) + " -> " + kYes}
        << QStringList{"E:BKUP_001.KVA volume 1: 3 records, continued 1",
                       "F:BKUP_002.KVA volume 2: 3 records, continued 0"};
    // F: is full all the same: the user is told why the dialog comes back.
    QTest::newRow("no room even with it: not asked")
        << 6 * 1048576 << 100 << 1048576 << QStringList{"F:", "H:"}
        << QStringList{WarningBoxText(Text240(6)) + " -> " + kOk}
        << QStringList{"E:BKUP_001.KVA volume 1: 3 records, continued 1", "F:BKUP_009.KVA no volume",
                       "H:BKUP_002.KVA volume 2: 3 records, continued 0"};
}

// The margin of a removable drive and the next piece need 5.2 MiB. F:'s
// medium holds a volume of
// an older backup: the bytes it holds count as room when F: is judged, so
// the user is asked whether it may go (222) before F: counts as full.
void BackupProgressPageTest::countsForeignVolumesAsRoom()
{
    QFETCH(int, capacity);
    QFETCH(int, foreignBytes);
    QFETCH(int, otherBytes);
    QFETCH(QStringList, drivesChosen);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, volumes);
    Installation installation;
    DeclareDrives(installation.Dir(),
                  QStringLiteral("E:removable:%1 F:removable:%2 H:removable").arg(kSmallMedium).arg(capacity));
    testsupport::TestDir::WriteFile(DriveFolder(installation.Dir(), 'F') / "BKUP_009.KVA",
                                    std::string(std::size_t(foreignBytes), 'o'));
    testsupport::TestDir::WriteFile(DriveFolder(installation.Dir(), 'F') / "OTHER.DAT",
                                    std::string(std::size_t(otherBytes), 'x'));
    const std::vector<std::string> files = installation.WriteRunFiles(6, kMediumFile);
    MessageBoxes shown;
    for (const QString& box : boxes)
        shown.Answer(box.section(QStringLiteral(" -> "), -1));
    MediaDialogs dialogs;
    CKvBackupWiz sheet(QString{});
    QVERIFY(RunFromE(sheet, files, dialogs, drivesChosen));

    QCOMPARE(Answered(shown), boxes);
    QCOMPARE(dialogs.Seen(), DialogLines(drivesChosen));
    QCOMPARE(VolumeFiles(installation, "EFH"), volumes);
    QCOMPARE(ReadBack(installation, VolumePaths(volumes.filter(QStringLiteral(" volume "))), files), QString());
}

void BackupProgressPageTest::cancel_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("dialogAnswers");  // "" for Cancel
    QTest::addColumn<QStringList>("volumes");        // after the run

    const QString volume1 = "E:BKUP_001.KVA volume 1: 2 records, continued 1";
    QTest::newRow("writing volume 2, Yes: it goes, volume 1 stays")
        << "writing volume 2" << kYes << QStringList() << QStringList{volume1};
    QTest::newRow("writing volume 2, No: the run goes on")
        << "writing volume 2" << kNo << QStringList()
        << QStringList{volume1, "E:BKUP_002.KVA volume 2: 2 records, continued 1",
                       "E:BKUP_003.KVA volume 3: 2 records, continued 0"};
    QTest::newRow("verifying volume 1, Yes: it goes")
        << "verifying volume 1" << kYes << QStringList() << QStringList();
    QTest::newRow("verifying volume 1, No: the run goes on")
        << "verifying volume 1" << kNo << QStringList()
        << QStringList{volume1, "E:BKUP_002.KVA volume 2: 2 records, continued 1",
                       "E:BKUP_003.KVA volume 3: 2 records, continued 0"};
    // The medium fills up after volume 1 (three pieces of the larger files).
    QTest::newRow("in the change-media dialog, Yes: the verified volume 1 stays")
        << "in the dialog" << kYes << QStringList{""} << QStringList{"E:BKUP_001.KVA volume 1: 3 records, continued 1"};
    QTest::newRow("in the change-media dialog, No: the dialog again")
        << "in the dialog" << kNo << QStringList{"", "F:"}
        << QStringList{"E:BKUP_001.KVA volume 1: 3 records, continued 1",
                       "F:BKUP_002.KVA volume 2: 3 records, continued 0"};
}

// Cancel is pressed while the worker waits for the user-interface thread at
// a known point: the first call it makes while writing volume 2, or while
// verifying volume 1 (with one more piece to verify). The verify pass has
// begun once the volume's header is written, which comes last in the write.
void BackupProgressPageTest::cancel()
{
    QFETCH(QString, when);
    QFETCH(QString, answer);
    QFETCH(QStringList, dialogAnswers);
    QFETCH(QStringList, volumes);
    const bool inDialog = when == "in the dialog";
    Installation installation;
    DeclareDrives(installation.Dir(), inDialog ? QStringLiteral("E:removable:%1 F:removable").arg(kSmallMedium)
                                               : QStringLiteral("E:fixed"));
    const std::vector<std::string> files = installation.WriteRunFiles(6, inDialog ? kMediumFile : kSmallFile);
    MessageBoxes boxes;
    boxes.Answer(answer);
    MediaDialogs dialogs;
    for (const QString& drive : dialogAnswers)
        drive.isEmpty() ? dialogs.Cancel() : dialogs.Choose(drive);
    CKvBackupWiz sheet(QString{});
    if (inDialog)
        PrepareRun(sheet, files, "E:\\", kSmallMargin, kRemovableMax);
    else
        PrepareRun(sheet, files, "E:\\", kFixedMargin, DWORD(2 * Piece(kSmallFile)));
    const int holdVolume = when == "writing volume 2" ? 2 : 1;
    const bool holdInVerify = when == "verifying volume 1";
    const fs::path firstVolume = DriveFolder(installation.Dir(), 'E') / "BKUP_001.KVA";
    qsizetype held = -1;
    QString buttonsWhenHeld;
    WorkerCalls calls(
        sheet.page(114),
        [&] {
            if (inDialog || held >= 0 || sheet.GetVolume() != holdVolume ||
                (holdInVerify && !HeaderWritten(firstVolume)))
                return;
            held = calls.Probes().size();
            buttonsWhenHeld = ButtonStates(sheet);
            QVERIFY(Click(sheet, IDCANCEL));
        },
        [&] { return VolumeFiles(installation, "EF").join(", "); });

    StartOn(sheet, 114);
    if (answer == kYes) {
        // The run's last call, after it deleted what it was writing.
        QTRY_VERIFY_WITH_TIMEOUT(calls.Probes().mid(std::max<qsizetype>(held + 1, 0)).contains(volumes.join(", ")) &&
                                     boxes.AllAnswered() && !sheet.isVisible(),
                                 kRunTimeoutMs);
        QVERIFY(!sheet.isVisible());
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), PageAfter114(sheet), kRunTimeoutMs);
    }

    if (!inDialog) {
        QVERIFY(held >= 0);
        QCOMPARE(buttonsWhenHeld, kRunButtons);
    }
    QCOMPARE(Answered(boxes), QStringList{QuestionBoxText(kText207) + " -> " + answer});
    QCOMPARE(dialogs.Seen().size(), dialogAnswers.size());
    QCOMPARE(VolumeFiles(installation, "EF"), volumes);
    if (answer == kNo)
        QCOMPARE(ReadBack(installation, VolumePaths(volumes), files), QString());
}

void BackupProgressPageTest::failureEndsTheWizardWith210_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QStringList>("volumes");
    // The one line logged: the file it names and how it ends.
    QTest::addColumn<QString>("loggedFile");
    QTest::addColumn<QString>("loggedEnding");

    // Two pieces a volume; the second file of volume 2 is gone when the run
    // reaches it.
    QTest::newRow("a source file vanished")
        << "vanished" << QStringList{"T:BKUP_001.KVA volume 1: 2 records, continued 1"}
        << "C:\\Korvale\\Music\\track2.kvm"
        << ": " + ErrorText(ENOENT);
    // The margin is 0, so the big piece passes the full check with the
    // 1 MiB it adds, and the medium runs out while it is written.
    QTest::newRow("the medium runs out while writing") << "full" << QStringList() << "T:\\BKUP_001.KVA"
                                                       << ": " + ErrorText(ENOSPC);
    // The second piece is changed on the medium once the verify pass has
    // begun (the header is written last), before the pass reads it.
    QTest::newRow("a piece damaged before the verify")
        << "damaged" << QStringList() << "T:\\BKUP_001.KVA: piece 1 (C:\\Korvale\\Backup\\VtData.mdb)"
        << "does not match its CRC";
}

void BackupProgressPageTest::failureEndsTheWizardWith210()
{
    QFETCH(QString, failure);
    QFETCH(QStringList, volumes);
    QFETCH(QString, loggedFile);
    QFETCH(QString, loggedEnding);
    Installation installation;
    DeclareDrives(installation.Dir(), "T:removable");
    const fs::path t = DriveFolder(installation.Dir(), 'T');
    std::optional<TmpfsMount> mount;
    if (failure == "full") {
        mount.emplace(t, 262144);
        if (!mount->Mounted())
            QSKIP("tmpfs cannot be mounted here: no medium that really runs out");
    }
    const std::vector<std::string> files = failure == "full" ? installation.WriteRunFiles(3, kSmallFile, 1048576)
                                                             : installation.WriteRunFiles(6, kSmallFile);
    MessageBoxes boxes;
    if (failure == "damaged")
        boxes.Answer(kOk);
    boxes.Answer(kOk);
    MediaDialogs dialogs;
    CKvBackupWiz sheet(QString{});
    if (failure == "full")
        PrepareRun(sheet, files, "T:\\", 0, kRemovableMax);
    else
        PrepareRun(sheet, files, "T:\\", kRemovableMargin, DWORD(2 * Piece(kSmallFile)));
    if (failure == "vanished")
        fs::remove(installation.UserFile("Music\\track2.kvm"));
    // The page names the file the run stopped at while the message is up.
    QString fileAtMessage;
    boxes.Inspect([&](QMessageBox&) { fileAtMessage = Label(sheet, CBackupProgressPage::kFileId)->text(); });
    const fs::path firstVolume = t / "BKUP_001.KVA";
    bool damaged = false;
    WorkerCalls calls(
        sheet.page(114),
        [&] {
            if (failure == "damaged" && !damaged && HeaderWritten(firstVolume)) {
                DamagePiece(firstVolume, 1);
                damaged = true;
            }
        },
        {});

    StartOn(sheet, 114);
    QTRY_VERIFY_WITH_TIMEOUT(!sheet.isVisible(), kRunTimeoutMs);

    QCOMPARE(sheet.result(), int(QDialog::Rejected));
    QStringList expected;
    if (failure == "damaged")
        expected << ErrorBoxText(kText231) + " -> " + kOk;
    expected << ErrorBoxText(kText210) + " -> " + kOk;
    QCOMPARE(Answered(boxes), expected);
    QVERIFY(boxes.Seen().front().owned);
    QCOMPARE(dialogs.Seen(), QStringList());
    QCOMPARE(VolumeFiles(installation, "T"), volumes);
    if (failure == "vanished")
        QCOMPARE(fileAtMessage, QString::fromStdString(installation.UserDataDir() + "Music\\track2.kvm"));
    QCOMPARE(CheckRunFailureLogged(QStringLiteral("backup failed: "), loggedFile, loggedEnding), QString());
}

void BackupProgressPageTest::barAndRemainingTimeMoveOnASlowMedium_data()
{
    QTest::addColumn<bool>("paced");
    QTest::newRow("a loop device throttled by its control group") << false;
#ifdef KV_TEST_HOOKS
    QTest::newRow("volume files paced by the test hook") << true;
#endif
}

// A medium that writes 4 MiB and reads 8 MiB a second, as a USB stick does:
// the page shows what has reached the medium and what the verify pass has
// read, so that the bar does not stand still and the remaining time stays
// shown while a volume of 24 MiB is written, flushed and verified (its text
// changes by the minute only). The page is sampled
// every 100 ms on the user-interface thread; a standstill is counted in
// samples, so that a loaded machine, which spaces them out, makes the check
// easier, not harder. Expected: a step every 0.1-0.3 s; failed: a standstill
// of more than 10 samples. Where the machine cannot throttle a loop device,
// the test hook makes the volume files as slow instead.
void BackupProgressPageTest::barAndRemainingTimeMoveOnASlowMedium()
{
    QFETCH(bool, paced);
    constexpr std::uint64_t kWriteRate = 4 * 1048576;
    constexpr std::uint64_t kReadRate = 8 * 1048576;
    Installation installation;
    std::optional<LoopFilesystem> stick;
    std::optional<ThrottledDevice> slow;
    fs::path medium = DriveFolder(installation.Dir(), 'E');
#ifdef KV_TEST_HOOKS
    std::optional<PacedVolumes> pacedVolumes;
    if (paced)
        pacedVolumes.emplace(kWriteRate, kReadRate);
#endif
    if (paced) {
        installation.Dir().AddDrive('E', {.type = "removable"});
    } else {
        stick.emplace(installation.Dir().Root(), "stick", LoopFilesystem::Type::Ext4,
                      LoopFilesystem::SmallestBytes(LoopFilesystem::Type::Ext4));
        if (stick->Ready())
            slow.emplace(stick->Device(), kWriteRate, kReadRate);
        const std::string whyNot = !stick->Ready() ? stick->WhyNot() : slow->WhyNot();
        if (!slow || !slow->Ready()) {
            std::cout << "skipped: a throttled loop device: " << whyNot << std::endl;
            QSKIP(whyNot.c_str());
        }
        medium = stick->MountPoint();
        installation.Dir().AddDrive('E', {.path = medium.string(), .type = "removable"});
    }
    const std::vector<std::string> files = installation.WriteRunFiles(3, kSmallFile, 24 * 1048576);
    MessageBoxes boxes;
    CKvBackupWiz sheet(QString{});
    PrepareRun(sheet, files, "E:\\", kRemovableMargin, kRemovableMax);
    const QProgressBar* bar = sheet.page(114)->findChild<QProgressBar*>("1004");
    const QLabel* remaining = Label(sheet, CArchiveProgressPage::kRemainingTimeId);
    const QLabel* caption = Label(sheet, CBackupProgressPage::kCaptionId);
    QList<Sample> samples;
    QTimer sampling;
    sampling.setInterval(100);
    connect(&sampling, &QTimer::timeout, &sampling, [&] {
        if (sheet.currentId() == 114)
            samples << Sample{bar->value(), remaining->text(), caption->text()};
    });
    sampling.start();

    StartOn(sheet, 114);
    QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), PageAfter114(sheet), kRunTimeoutMs);
    sampling.stop();

    QCOMPARE(Answered(boxes), QStringList());
    QCOMPARE(DescribeVolume(medium / "BKUP_001.KVA"), QStringLiteral("volume 1: 5 records, continued 0"));
    QVERIFY2(LongestStandstill(samples) <= 10, qPrintable(Described(samples)));
    // Once measured, the remaining time is shown to the end of the run.
    const auto shown =
        std::find_if(samples.begin(), samples.end(), [](const Sample& sample) { return !sample.remaining.isEmpty(); });
    QVERIFY2(shown != samples.end(), qPrintable(Described(samples)));
    QVERIFY2(std::all_of(shown, samples.end(), [](const Sample& sample) { return !sample.remaining.isEmpty(); }),
             qPrintable(Described(samples)));
    // The bar moves on while the volume is verified.
    QSet<int> whileVerifying;
    for (const Sample& sample : samples)
        if (sample.caption == kText230)
            whileVerifying.insert(sample.bar);
    QVERIFY2(whileVerifying.size() >= 3, qPrintable(Described(samples)));
}

// A stick that writes 1 MiB a second, cancelled while it takes a volume of
// 24 MiB: the window stays, saying that it is stopping, until the run has
// deleted the volume, which waits only for the little being written (about
// a second of it), and then closes. Expected: about 2 s; failed: 8 s, far
// less than the 16 s that 16 MiB waiting would take.
void BackupProgressPageTest::cancelOnASlowMediumEndsTheRunSoon()
{
    constexpr std::uint64_t kRate = 1048576;
    Installation installation;
    LoopFilesystem stick(installation.Dir().Root(), "stick", LoopFilesystem::Type::Ext4,
                         LoopFilesystem::SmallestBytes(LoopFilesystem::Type::Ext4));
    std::optional<ThrottledDevice> slow;
    if (stick.Ready())
        slow.emplace(stick.Device(), kRate, kRate);
    if (!slow || !slow->Ready()) {
        const std::string whyNot = !stick.Ready() ? stick.WhyNot() : slow->WhyNot();
        std::cout << "skipped: a throttled loop device: " << whyNot << std::endl;
        QSKIP(whyNot.c_str());
    }
    installation.Dir().AddDrive('E', {.path = stick.MountPoint().string(), .type = "removable"});
    const std::vector<std::string> files = installation.WriteRunFiles(3, kSmallFile, 24 * 1048576);
    MessageBoxes boxes;
    boxes.Answer(kYes);
    CKvBackupWiz sheet(QString{});
    PrepareRun(sheet, files, "E:\\", kRemovableMargin, kRemovableMax);
    const QProgressBar* bar = sheet.page(114)->findChild<QProgressBar*>("1004");
    StartOn(sheet, 114);
    // A few MiB on the stick: the blocks are measured at its speed.
    QTRY_VERIFY_WITH_TIMEOUT(bar->value() >= 10, kRunTimeoutMs);

    QElapsedTimer sinceCancel;
    sinceCancel.start();
    QVERIFY(Click(sheet, IDCANCEL));
    QVERIFY(sheet.isVisible());
    QCOMPARE(Label(sheet, CPropertyPage::kTitleId)->text(), QStringLiteral("キャンセルしています..."));
    QCOMPARE(ButtonStates(sheet), QStringLiteral("Back:off Next:off Finish:hidden Cancel:off"));
    QTRY_VERIFY_WITH_TIMEOUT(!sheet.isVisible(), kRunTimeoutMs);
    const qint64 elapsed = sinceCancel.elapsed();
    qInfo("the run ended %lld ms after Cancel", static_cast<long long>(elapsed));

    QVERIFY2(elapsed < 8000, qPrintable(QStringLiteral("the run ended %1 ms after Cancel").arg(elapsed)));
    QCOMPARE(sheet.result(), int(QDialog::Rejected));
    QCOMPARE(Answered(boxes), QStringList{QuestionBoxText(kText207) + " -> " + kYes});
    QVERIFY(!fs::exists(stick.MountPoint() / "BKUP_001.KVA"));
}

QTEST_MAIN(BackupProgressPageTest)
#include "backup_progress_page_test.moc"
