// The restore run page (dialog 116) on the real sheet: sets written by the
// archive onto declared drives are read back volume after volume; the next
// volume is found on the same drive or asked for, a wrong drive is refused
// with 205, 217 or 233, a damaged or unwritable file is asked about with
// 226, a full disk ends the run with 227 and 208, and what the first volume
// holds names the rights file, the database copy and a rights-only set. A
// run that fails logs what failed; one that the user cancels logs nothing.
#include "app/kv_backup_wiz.h"
#include "support/drive_set.h"
#include "support/expected_texts.h"
#include "support/installation.h"
#include "support/media_dialogs.h"
#include "support/message_boxes.h"
#include "support/paced_volumes.h"
#include "support/rights_setup.h"
#include "support/run_log.h"
#include "support/sheet_driver.h"
#include "support/tmpfs_mount.h"
#include "support/volume_files.h"
#include "support/worker_calls.h"

#include <QProgressBar>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace guitest;
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kFileSize = 32768;
constexpr std::uint64_t kPiece = kFileSize + 304;
constexpr DWORD kRemovableMargin = 0x500000;

const std::string kRightsFile = "C:\\Korvale\\Backup\\dexright.dbk";
const std::string kDatabaseCopy = "C:\\Korvale\\Backup\\VtData.mdb";

// The files of a backup under the user data directory, as their relative
// paths: the rights file and the database copy first, then music.
std::vector<std::string> SetFiles(int count)
{
    std::vector<std::string> files{"Backup\\dexright.dbk", "Backup\\VtData.mdb"};
    for (int i = 2; i < count; ++i)
        files.push_back("Music\\track" + std::to_string(i - 2) + ".kvm");
    return files;
}

// A volume of the set: its drive and the pieces it holds, e.g. "E:3".
struct VolumePlan {
    char drive;
    int pieces;
};

// Writes the files (of kFileSize, the last of lastSize), backs them up as
// one set in the volumes planned (named BKUP_001.KVA, ... on their drives)
// and removes them again, so that what the run restores is all there is.
// The original contents by relative path.
std::map<std::string, std::string> WriteBackup(const Installation& installation, int fileCount,
                                               const std::vector<VolumePlan>& plan, std::uint64_t lastSize = kFileSize)
{
    std::map<std::string, std::string> contents;
    std::vector<std::string> paths;
    for (const std::string& relative : SetFiles(fileCount)) {
        std::string bytes = relative + ":";
        bytes.resize(int(contents.size()) + 1 == fileCount ? lastSize : kFileSize, char('a' + contents.size()));
        installation.WriteUserFile(relative, bytes);
        contents[relative] = bytes;
        paths.push_back(installation.UserDataDir() + relative);
    }
    std::vector<std::string> volumes;
    std::vector<int> pieces;
    for (const VolumePlan& volume : plan) {
        char name[32];
        std::snprintf(name, sizeof name, "%c:\\BKUP_%03zu.KVA", volume.drive, volumes.size() + 1);
        volumes.push_back(name);
        pieces.push_back(volume.pieces);
    }
    if (!WriteSet(paths, installation.UserDataDir(), volumes, pieces))
        throw std::runtime_error("cannot write the backup set");
    fs::remove_all(installation.UserData() / "Backup");
    fs::remove_all(installation.UserData() / "Music");
    return contents;
}

// The relative paths of the files restored intact, in the order of the set.
QStringList RestoredIntact(const Installation& installation, const std::map<std::string, std::string>& contents)
{
    QStringList intact;
    for (const std::string& relative : SetFiles(int(contents.size())))
        if (installation.UserFileExists(relative) && fs::is_regular_file(installation.UserFile(relative)) &&
            installation.ReadUserFile(relative) == contents.at(relative))
            intact << QString::fromStdString(relative);
    return intact;
}

QStringList FirstFiles(const std::map<std::string, std::string>& contents, int count)
{
    QStringList files;
    for (const std::string& relative : SetFiles(int(contents.size())))
        if (files.size() < count)
            files << QString::fromStdString(relative);
    return files;
}

// The sheet as the restore source page leaves it; what the run is to set
// is set otherwise first.
void PrepareRun(CKvBackupWiz& sheet, bool rightsOnlyBefore, DWORD margin = kRemovableMargin)
{
    sheet.m_bRestoreMode = true;
    sheet.SetDriveRoot("E:\\");
    sheet.SetVolumePrefix("BKUP_");
    sheet.SetFreeMargin(margin);
    sheet.SetRightsFile("D:\\elsewhere\\rights.dbk");
    sheet.SetDatabasePath("D:\\elsewhere\\VtData.mdb");
    sheet.SetRightsOnly(rightsOnlyBefore);
}

int PageAfter116(const CKvBackupWiz& sheet)
{
    const std::vector<int>& order = sheet.GetPageOrder();
    const auto it = std::find(order.begin(), order.end(), 116);
    return it + 1 == order.end() ? -1 : *(it + 1);
}

QStringList Answered(const MessageBoxes& boxes)
{
    QStringList lines;
    for (const SeenBox& box : boxes.Seen())
        lines << box.Describe() + " -> " + box.answer;
    return lines;
}

// The dialog after volume n was read from a removable drive.
QString DialogLine(int volume, const QString& answer)
{
    return Text219(volume) + " / " + Text220(volume + 1) + " -> " + answer;
}

}  // namespace

class RestoreProgressPageTest : public QObject {
    Q_OBJECT

private slots:
    void restoresTheSet_data();
    void restoresTheSet();
    void refusesAWrongDrive_data();
    void refusesAWrongDrive();
    void asksAboutAFileThatFailed_data();
    void asksAboutAFileThatFailed();
    void checksTheRoomOnTheDisk_data();
    void checksTheRoomOnTheDisk();
    void cancelInTheDialog_data();
    void cancelInTheDialog();
#ifdef KV_TEST_HOOKS
    void barMovesWithinALargePiece();
#endif
};

void RestoreProgressPageTest::restoresTheSet_data()
{
    QTest::addColumn<int>("fileCount");
    QTest::addColumn<QString>("plan");  // "E:2 E:2 F:2": drive and pieces of each volume
    QTest::addColumn<QStringList>("choices");
    QTest::addColumn<bool>("rightsOnly");
    QTest::addColumn<bool>("lowerCaseNames");  // bkup_001.kva, as a disc mounted without extensions shows it

    QTest::newRow("all volumes on one drive") << 6 << "E:2 E:2 E:2" << QStringList() << false << false;
    QTest::newRow("the next volume on another drive") << 6 << "E:3 F:3" << QStringList{"F:"} << false << false;
    QTest::newRow("volumes on two drives by turns") << 6 << "E:2 F:2 E:2" << QStringList{"F:", "E:"} << false << false;
    QTest::newRow("rights only") << 2 << "E:2" << QStringList() << true << false;
    QTest::newRow("first volume of two entries, more volumes") << 6 << "E:2 E:4" << QStringList() << false << false;
    QTest::newRow("lower-case names on one drive") << 6 << "E:2 E:2 E:2" << QStringList() << false << true;
    QTest::newRow("lower-case names on two media") << 6 << "E:3 F:3" << QStringList{"F:"} << false << true;
}

void RestoreProgressPageTest::restoresTheSet()
{
    QFETCH(int, fileCount);
    QFETCH(QString, plan);
    QFETCH(QStringList, choices);
    QFETCH(bool, rightsOnly);
    QFETCH(bool, lowerCaseNames);
    Installation installation;
    DeclareDrives(installation.Dir(), "E:removable F:removable");
    std::vector<VolumePlan> volumes;
    for (const QString& volume : plan.split(' '))
        volumes.push_back({volume.front().toLatin1(), volume.mid(2).toInt()});
    const auto contents = WriteBackup(installation, fileCount, volumes);
    for (char drive : {'E', 'F'}) {
        const fs::path folder = DriveFolder(installation.Dir(), drive);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        for (const std::string& name : names)
            if (lowerCaseNames)
                fs::rename(folder / name, folder / QString::fromStdString(name).toLower().toStdString());
    }
    MessageBoxes boxes;
    MediaDialogs dialogs;
    for (const QString& drive : choices)
        dialogs.Choose(drive);
    CKvBackupWiz sheet(QString{});
    PrepareRun(sheet, !rightsOnly);

    StartOn(sheet, 116);
    QCOMPARE(ButtonStates(sheet), QStringLiteral("Back:off Next:off Finish:hidden Cancel:on"));
    QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), PageAfter116(sheet), kRunTimeoutMs);

    QCOMPARE(Answered(boxes), QStringList());
    QStringList seen;
    for (const QString& drive : choices)
        seen << DialogLine(int(seen.size()) + 1, drive);
    QCOMPARE(dialogs.Seen(), seen);
    QCOMPARE(RestoredIntact(installation, contents), FirstFiles(contents, fileCount));
    QCOMPARE(sheet.GetRightsFile(), kRightsFile);
    QCOMPARE(sheet.GetDatabasePath(), kDatabaseCopy);
    QCOMPARE(sheet.IsRightsOnly(), rightsOnly);
    QCOMPARE(sheet.GetSourceDataDir(), installation.UserDataDir());
    QCOMPARE(sheet.GetDriveRoot(), std::string(1, volumes.back().drive) + ":\\");
}

void RestoreProgressPageTest::refusesAWrongDrive_data()
{
    QTest::addColumn<QString>("onG");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("boxes");

    const QStringList ok{kOk};
    QTest::newRow("no volume file") << "nothing" << ok << QStringList{WarningBoxText(kText205) + " -> " + kOk};
    QTest::newRow("only a later volume's name")
        << "only BKUP_003" << ok << QStringList{WarningBoxText(kText205) + " -> " + kOk};
    QTest::newRow("volume of another set")
        << "other set" << ok << QStringList{WarningBoxText(kText217) + " -> " + kOk};
    QTest::newRow("bad header") << "bad header" << ok << QStringList{WarningBoxText(kText217) + " -> " + kOk};
    QTest::newRow("no medium, Cancel")
        << "no medium" << QStringList{kCancel} << QStringList{WarningRetryBoxText(kText233) + " -> " + kCancel};
    QTest::newRow("no medium, Retry, Cancel")
        << "no medium" << QStringList{kRetry, kCancel}
        << QStringList{WarningRetryBoxText(kText233) + " -> " + kRetry,
                       WarningRetryBoxText(kText233) + " -> " + kCancel};
}

// Volume 2 is on K:; the user first names G:, which is refused without
// anything read from it, and the dialog comes back.
void RestoreProgressPageTest::refusesAWrongDrive()
{
    QFETCH(QString, onG);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, boxes);
    Installation installation;
    DeclareDrives(installation.Dir(),
                  onG == "no medium" ? "E:removable K:removable G:removable:nomedium"
                                     : "E:removable K:removable G:removable");
    const auto contents = WriteBackup(installation, 6, {{'E', 3}, {'K', 3}});
    const fs::path g = DriveFolder(installation.Dir(), 'G');
    const fs::path secondVolume = DriveFolder(installation.Dir(), 'K') / "BKUP_002.KVA";
    if (onG == "only BKUP_003")
        fs::copy_file(secondVolume, g / "BKUP_003.KVA");
    if (onG == "other set") {
        fs::copy_file(secondVolume, g / "BKUP_002.KVA");
        ChangeSetId(g / "BKUP_002.KVA");
    }
    if (onG == "bad header")
        testsupport::TestDir::WriteFile(g / "BKUP_002.KVA", std::string(600, 'x'));
    MessageBoxes shown;
    for (const QString& answer : answers)
        shown.Answer(answer);
    MediaDialogs dialogs;
    dialogs.Choose("G:");
    dialogs.Choose("K:");
    CKvBackupWiz sheet(QString{});
    PrepareRun(sheet, false);

    StartOn(sheet, 116);
    QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), PageAfter116(sheet), kRunTimeoutMs);

    QCOMPARE(Answered(shown), boxes);
    QVERIFY(shown.Seen().front().owned);
    QCOMPARE(dialogs.Seen(), QStringList({DialogLine(1, "G:"), DialogLine(1, "K:")}));
    QCOMPARE(RestoredIntact(installation, contents), FirstFiles(contents, 6));
    QCOMPARE(sheet.GetDriveRoot(), std::string("K:\\"));
}

void RestoreProgressPageTest::asksAboutAFileThatFailed_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("named");  // the file message 226 names
    QTest::addColumn<QString>("outcome");  // "next page", "208", "cancelled"
    QTest::addColumn<QStringList>("intact");
    QTest::addColumn<QStringList>("logged");

    const QStringList allButTrack1{"Backup\\dexright.dbk", "Backup\\VtData.mdb", "Music\\track0.kvm",
                                   "Music\\track2.kvm", "Music\\track3.kvm"};
    // A file is named by where it is restored, whether a piece of it is
    // damaged or it cannot be opened, and asked about once: the pieces after
    // a damaged one fail too.
    QTest::newRow("damaged music, Yes") << "damage track1" << QStringList{kYes} << "C:\\Korvale\\Music\\track1.kvm"
                                        << "next page" << allButTrack1 << QStringList();
    QTest::newRow("damaged music, No, No to Cancel, Yes")
        << "damage track1" << QStringList{kNo, kNo, kYes} << "C:\\Korvale\\Music\\track1.kvm"
        << "next page" << allButTrack1 << QStringList();
    QTest::newRow("damaged first of two pieces, Yes")
        << "damage track3's first piece" << QStringList{kYes} << "C:\\Korvale\\Music\\track3.kvm"
        << "next page"
        << QStringList{"Backup\\dexright.dbk", "Backup\\VtData.mdb", "Music\\track0.kvm", "Music\\track1.kvm",
                       "Music\\track2.kvm"}
        << QStringList();
    QTest::newRow("damaged music, No, Yes to Cancel")
        << "damage track1" << QStringList{kNo, kYes} << "C:\\Korvale\\Music\\track1.kvm"
        << "cancelled" << QStringList{"Backup\\dexright.dbk", "Backup\\VtData.mdb", "Music\\track0.kvm"}
        << QStringList();
    QTest::newRow("music file cannot be opened, Yes")
        << "folder at track1" << QStringList{kYes} << "C:\\Korvale\\Music\\track1.kvm"
        << "next page" << allButTrack1 << QStringList();
    QTest::newRow("damaged rights file, Yes")
        << "damage rights file" << QStringList{kYes, kOk} << "C:\\Korvale\\Backup\\dexright.dbk"
        << "208"
        << QStringList{"Backup\\VtData.mdb", "Music\\track0.kvm", "Music\\track1.kvm", "Music\\track2.kvm",
                       "Music\\track3.kvm"}
        << QStringList{"restore failed: E:\\BKUP_001.KVA: the rights backup file was not restored intact"};
    QTest::newRow("damaged database copy, Yes")
        << "damage database copy" << QStringList{kYes, kOk} << "C:\\Korvale\\Backup\\VtData.mdb"
        << "208"
        << QStringList{"Backup\\dexright.dbk", "Music\\track0.kvm", "Music\\track1.kvm", "Music\\track2.kvm",
                       "Music\\track3.kvm"}
        << QStringList{"restore failed: E:\\BKUP_001.KVA: the database copy was not restored intact"};
}

// One volume of six files; track1 is its record 3, track3 the last file,
// which takes records 5 and 6 when it is larger than a piece.
void RestoreProgressPageTest::asksAboutAFileThatFailed()
{
    QFETCH(QString, failure);
    QFETCH(QStringList, answers);
    QFETCH(QString, named);
    QFETCH(QString, outcome);
    QFETCH(QStringList, intact);
    QFETCH(QStringList, logged);
    Installation installation;
    DeclareDrives(installation.Dir(), "E:removable");
    const bool twoPieces = failure == "damage track3's first piece";
    const auto contents =
        WriteBackup(installation, 6, {{'E', twoPieces ? 7 : 6}}, twoPieces ? 10 * 1048576 + kFileSize : kFileSize);
    const fs::path volume = DriveFolder(installation.Dir(), 'E') / "BKUP_001.KVA";
    if (twoPieces)
        DamagePiece(volume, 5);
    if (failure == "damage track1")
        DamagePiece(volume, 3);
    if (failure == "damage rights file")
        DamagePiece(volume, 0);
    if (failure == "damage database copy")
        DamagePiece(volume, 1);
    if (failure == "folder at track1")
        fs::create_directories(installation.UserFile("Music\\track1.kvm"));
    MessageBoxes boxes;
    for (const QString& answer : answers)
        boxes.Answer(answer);
    MediaDialogs dialogs;
    CKvBackupWiz sheet(QString{});
    PrepareRun(sheet, false);
    // The run's last call comes after it has taken the rights file from the
    // first volume.
    WorkerCalls calls(sheet.page(116), {}, [&] { return QString::fromStdString(sheet.GetRightsFile()); });

    StartOn(sheet, 116);
    if (outcome == "next page")
        QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), PageAfter116(sheet), kRunTimeoutMs);
    else if (outcome == "208")
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.isVisible(), kRunTimeoutMs);
    else
        QTRY_VERIFY_WITH_TIMEOUT(calls.Probes().contains(QString::fromStdString(kRightsFile)), kRunTimeoutMs);

    QStringList expected;
    const QString question = WarningQuestionBoxText(Text226(named));
    for (const QString& answer : answers)
        expected << (expected.size() % 2 == 0 ? question : QuestionBoxText(kText207)) + " -> " + answer;
    if (outcome == "208")
        expected.last() = ErrorBoxText(kText208) + " -> " + kOk;
    QCOMPARE(Answered(boxes), expected);
    QCOMPARE(RestoredIntact(installation, contents), intact);
    QCOMPARE(dialogs.Seen(), QStringList());
    if (outcome != "next page") {
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.isVisible(), kRunTimeoutMs);
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
    }
    QCOMPARE(LoggedTexts(), logged);
}

void RestoreProgressPageTest::checksTheRoomOnTheDisk_data()
{
    QTest::addColumn<bool>("tmpfs");    // the user data directory on a tmpfs, else C: of a declared capacity
    QTest::addColumn<qint64>("spare");  // bytes beyond what the last piece needs on C:
    QTest::addColumn<int>("restored");  // the files restored before the run stopped; all four
    QTest::newRow("exactly enough for the last piece") << false << qint64(0) << 4;
    QTest::newRow("one byte short for the last piece") << false << qint64(-1) << 3;
    QTest::newRow("a tmpfs with room for two files") << true << qint64(0) << 2;
}

// Four files; once three are restored, the room left on C: is the margin and
// the last piece, give or take a byte. The tmpfs holds the margin, two files
// and half of another (whole pages), as it is measured.
void RestoreProgressPageTest::checksTheRoomOnTheDisk()
{
    QFETCH(bool, tmpfs);
    QFETCH(qint64, spare);
    QFETCH(int, restored);
    const std::uint64_t capacity = 3 * kFileSize + kRemovableMargin + kPiece + spare;
    Installation installation({.capacity = tmpfs ? 0 : capacity});
    DeclareDrives(installation.Dir(), "E:removable");
    const auto contents = WriteBackup(installation, 4, {{'E', 4}});
    std::optional<testsupport::TmpfsMount> mount;
    if (tmpfs) {
        mount.emplace(installation.UserData(), kRemovableMargin + 2 * kFileSize + kFileSize / 2);
        if (!mount->Mounted())
            QSKIP("tmpfs cannot be mounted here: no disk that really runs out");
    }
    MessageBoxes boxes;
    boxes.Answer(kOk);
    boxes.Answer(kOk);
    MediaDialogs dialogs;
    CKvBackupWiz sheet(QString{});
    PrepareRun(sheet, false, kRemovableMargin);

    StartOn(sheet, 116);
    if (restored == 4) {
        QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), PageAfter116(sheet), kRunTimeoutMs);
        QCOMPARE(Answered(boxes), QStringList());
        QCOMPARE(RestoredIntact(installation, contents), FirstFiles(contents, 4));
        QCOMPARE(LoggedTexts(), QStringList());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!sheet.isVisible(), kRunTimeoutMs);
    QCOMPARE(Answered(boxes), QStringList({ErrorBoxText(kText227) + " -> " + kOk, ErrorBoxText(kText208) + " -> " + kOk}));
    QCOMPARE(RestoredIntact(installation, contents), FirstFiles(contents, restored));
    const std::string stopped = SetFiles(4)[std::size_t(restored)];
    QVERIFY(!installation.UserFileExists(stopped));
    QCOMPARE(CheckRunFailureLogged(QStringLiteral("restore failed: "),
                                   QString::fromStdString(installation.UserDataDir() + stopped), ENOSPC),
             QString());
}

void RestoreProgressPageTest::cancelInTheDialog_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("Yes: the wizard closes") << kYes;
    QTest::newRow("No: the dialog again") << kNo;
}

// Volume 2 is not on E:; the user cancels the dialog.
void RestoreProgressPageTest::cancelInTheDialog()
{
    QFETCH(QString, answer);
    Installation installation;
    DeclareDrives(installation.Dir(), "E:removable F:removable");
    const auto contents = WriteBackup(installation, 6, {{'E', 3}, {'F', 3}});
    MessageBoxes boxes;
    boxes.Answer(answer);
    MediaDialogs dialogs;
    dialogs.Cancel();
    if (answer == kNo)
        dialogs.Choose("F:");
    CKvBackupWiz sheet(QString{});
    PrepareRun(sheet, true);
    WorkerCalls calls(sheet.page(116), {}, [&] { return QString::fromStdString(sheet.GetRightsFile()); });

    StartOn(sheet, 116);
    if (answer == kNo) {
        QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), PageAfter116(sheet), kRunTimeoutMs);
        QCOMPARE(dialogs.Seen(), QStringList({DialogLine(1, "Cancel"), DialogLine(1, "F:")}));
        QCOMPARE(RestoredIntact(installation, contents), FirstFiles(contents, 6));
    } else {
        // The run's last call, after it took the paths from volume 1; the
        // window closes once the run has ended.
        QTRY_VERIFY_WITH_TIMEOUT(calls.Probes().contains(QString::fromStdString(kRightsFile)), kRunTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.isVisible(), kRunTimeoutMs);
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
        QCOMPARE(dialogs.Seen(), QStringList({DialogLine(1, "Cancel")}));
        QCOMPARE(RestoredIntact(installation, contents), FirstFiles(contents, 3));
    }
    QCOMPARE(Answered(boxes), QStringList{QuestionBoxText(kText207) + " -> " + answer});
    QVERIFY(!sheet.IsRightsOnly());
}

#ifdef KV_TEST_HOOKS
// A piece of 10 MiB read from a medium of 8 MiB a second: the bar moves at
// each MiB of it, not only once the piece is restored. Each step comes at
// least 125 ms after the one before, past the page's display interval.
void RestoreProgressPageTest::barMovesWithinALargePiece()
{
    Installation installation;
    DeclareDrives(installation.Dir(), "E:removable");
    const auto contents = WriteBackup(installation, 3, {{'E', 3}}, kPieceSize);
    const PacedVolumes paced(8 * 1048576, 8 * 1048576);
    MessageBoxes boxes;
    CKvBackupWiz sheet(QString{});
    PrepareRun(sheet, false);
    const ProgressPositions bar(sheet.page(116)->findChild<QProgressBar*>("1013"));

    StartOn(sheet, 116);
    QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), PageAfter116(sheet), kRunTimeoutMs);

    QCOMPARE(Answered(boxes), QStringList());
    QCOMPARE(RestoredIntact(installation, contents), FirstFiles(contents, 3));
    // The small files before it are under 1 % of the set.
    QStringList positions;
    int within = 0;
    for (const int position : bar.Positions()) {
        positions << QString::number(position);
        within += position > 0 && position < 95 ? 1 : 0;
    }
    QVERIFY2(within >= 5, qPrintable(positions.join(' ')));
}
#endif

QTEST_MAIN(RestoreProgressPageTest)
#include "restore_progress_page_test.moc"
