// Disk failures made to happen at chosen moments of the wizard's runs: a
// write, read or flush of the backup volume (while it is written and while
// it is verified) and of the files it backs up on page 114, of the volume
// and the restored files on page 116, and of the files page 119 puts into
// place. Each ends with the message the user is owed, one line in the
// wizard's log that names the file and the system error, and nothing the
// user had lost: the backed-up files stay as they were, no volume is left
// that did not pass its verify pass, and every restored place holds the
// old file whole or the restored one whole, without temporaries beside it.
#include "app/kv_backup_wiz.h"
#include "archive/volume_format.h"
#include "platform/replacement_file.h"
#include "platform/test_hooks.h"
#include "support/drive_set.h"
#include "support/expected_texts.h"
#include "support/installation.h"
#include "support/message_boxes.h"
#include "support/rights_setup.h"
#include "support/run_log.h"
#include "support/sheet_driver.h"
#include "support/volume_files.h"

#include <QCryptographicHash>
#include <QtTest>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace guitest;
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kFileBytes = 32768;
constexpr DWORD kMargin = 0x500000;
// Three pieces a volume: the six files of a backup make two volumes.
constexpr DWORD kThreePieces = 3 * (kFileBytes + kRecordSize);
// Room the backup rows need on the disk of the test folder beyond the margin.
constexpr std::uintmax_t kRoomNeeded = kMargin + 16 * 1048576;

// The faults of a row, from the moment the run is started until the row is
// done; the counting of operations starts afresh with each row.
class InjectedFaults {
public:
    explicit InjectedFaults(const QString& rules) { platform::test_hooks::SetFaults(rules.toStdString()); }
    ~InjectedFaults() { Clear(); }
    InjectedFaults(const InjectedFaults&) = delete;
    InjectedFaults& operator=(const InjectedFaults&) = delete;

    static void Clear() { platform::test_hooks::SetFaults(""); }
};

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Every file under folder: "<relative path> <bytes> bytes <SHA-1> written <time>".
QStringList Snapshot(const fs::path& folder)
{
    QStringList files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        const std::string bytes = testsupport::TestDir::ReadFile(entry.path());
        const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha1);
        files << QStringLiteral("%1 %2 bytes %3 written %4")
                     .arg(Q(fs::relative(entry.path(), folder).string()))
                     .arg(bytes.size())
                     .arg(QString::fromLatin1(hash.toHex()))
                     .arg(entry.last_write_time().time_since_epoch().count());
    }
    files.sort();
    return files;
}

// Every file in folder with what its header says: "BKUP_001.KVA volume 1: 3
// records, continued 1".
QStringList DriveContents(const fs::path& folder)
{
    QStringList files;
    for (const auto& entry : fs::directory_iterator(folder))
        files << Q(entry.path().filename().string()) + " " + DescribeVolume(entry.path());
    files.sort();
    return files;
}

// The temporaries of replaced files anywhere under root.
QStringList Temporaries(const fs::path& root)
{
    QStringList found;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (platform::ReplacementFile::IsTemporaryName(entry.path().filename().string()))
            found << Q(entry.path().string());
    return found;
}

// Whether new files in folder are written without a name until they take
// their place, as the restore does where it can: a fault aimed at a
// restored file names it only then.
bool UnnamedFilesIn(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return ::access("/proc/self/fd", X_OK) == 0;
}

QStringList Answered(const MessageBoxes& boxes)
{
    QStringList lines;
    for (const SeenBox& box : boxes.Seen())
        lines << box.Describe() + " -> " + box.answer;
    return lines;
}

// A file of the restored set: its place under the user data directory, its
// size in the set and whether an older file is at its place before the run.
struct SetFile {
    const char* relative;
    std::size_t size;
    bool old;
};

// Read in blocks of 1 MiB, track2 spans the first three blocks and is
// written in three parts.
constexpr SetFile kSetFiles[] = {
    {"Backup\\dexright.dbk", 300000, false}, {"Backup\\VtData.mdb", 300000, true}, {"Music\\track1.kvm", 300000, true},
    {"Music\\track2.kvm", 1500000, true},    {"Music\\track3.kvm", 300000, false}, {"Music\\track4.kvm", 300000, true},
};

std::string BackedUp(const SetFile& file)
{
    std::string bytes = std::string(file.relative) + ":";
    bytes.resize(file.size, char('a' + (std::strlen(file.relative) + file.size) % 26));
    return bytes;
}

std::string Older(const SetFile& file)
{
    return std::string("older ") + file.relative;
}

// What each place of the set holds: "<relative> restored", "old", "none" or
// "other (<n> bytes)", a file neither whole.
QStringList RestoreState(const Installation& installation)
{
    QStringList states;
    for (const SetFile& file : kSetFiles) {
        QString state = QStringLiteral("none");
        if (installation.UserFileExists(file.relative)) {
            const std::string bytes = installation.ReadUserFile(file.relative);
            state = bytes == BackedUp(file) ? QStringLiteral("restored")
                    : bytes == Older(file)  ? QStringLiteral("old")
                                            : QStringLiteral("other (%1 bytes)").arg(bytes.size());
        }
        states << QStringLiteral("%1 %2").arg(QLatin1String(file.relative), state);
    }
    return states;
}

// RestoreState when the files named were restored and the others kept.
QStringList ExpectedRestoreState(const QStringList& restored)
{
    QStringList states;
    for (const SetFile& file : kSetFiles) {
        const QString relative = QLatin1String(file.relative);
        const QString state = restored.contains(relative) ? QStringLiteral("restored")
                              : file.old                  ? QStringLiteral("old")
                                                          : QStringLiteral("none");
        states << relative + " " + state;
    }
    return states;
}

// The files page 119 puts into place, their restored copies in the Backup
// folder beside the restored rights backup file.
const char* const kPlacedFiles[] = {"Packages\\VtData.mdb", "LocalDB\\CDInfo.db", "LocalDB\\MDInfo.db",
                                    "LocalDB\\CDImage.ini", "LocalDB\\MDImage.ini"};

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

QString Contents(const Installation& installation, const std::string& relative)
{
    return Q(installation.UserFileExists(relative) ? installation.ReadUserFile(relative) : "(none)");
}

}  // namespace

class InjectedFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void backupRun_data();
    void backupRun();
    void restoreRun_data();
    void restoreRun();
    void putIntoPlace_data();
    void putIntoPlace();
};

void InjectedFaultsTest::init()
{
    InjectedFaults::Clear();
}

void InjectedFaultsTest::cleanup()
{
    InjectedFaults::Clear();
}

void InjectedFaultsTest::backupRun_data()
{
    QTest::addColumn<QString>("faults");
    QTest::addColumn<QString>("file");  // the file the log names
    QTest::addColumn<int>("error");
    QTest::addColumn<QStringList>("volumes");  // what E: holds afterwards

    const QString volume1 = QStringLiteral("E:\\BKUP_001.KVA");
    const QString volume2 = QStringLiteral("E:\\BKUP_002.KVA");
    const QStringList none;
    const QStringList firstKept{QStringLiteral("BKUP_001.KVA volume 1: 3 records, continued 1")};

    QTest::newRow("volume 1, its first write: ENOSPC") << "write:BKUP_001.KVA:1:ENOSPC" << volume1 << ENOSPC << none;
    QTest::newRow("volume 1, its second write: EIO") << "write:BKUP_001.KVA:2:EIO" << volume1 << EIO << none;
    QTest::newRow("volume 1, medium gone: ENOMEDIUM")
        << "write:BKUP_001.KVA:1:ENOMEDIUM" << volume1 << ENOMEDIUM << none;
    QTest::newRow("volume 1, every write: EROFS") << "write:BKUP_001.KVA:*:EROFS" << volume1 << EROFS << none;
    QTest::newRow("volume 2, its first write: EIO") << "write:BKUP_002.KVA:1:EIO" << volume2 << EIO << firstKept;
    QTest::newRow("a music file of volume 1 unreadable: EIO")
        << "read:track1.kvm:1:EIO" << QStringLiteral("C:\\Korvale\\Music\\track1.kvm") << EIO << none;
    QTest::newRow("a music file of volume 2 unreadable: EIO")
        << "read:track3.kvm:1:EIO" << QStringLiteral("C:\\Korvale\\Music\\track3.kvm") << EIO << firstKept;
    // The run only writes a volume until its verify pass reads it back.
    QTest::newRow("verify of volume 1, its header: EIO") << "read:BKUP_001.KVA:1:EIO" << volume1 << EIO << none;
    QTest::newRow("verify of volume 2, a record: EIO") << "read:BKUP_002.KVA:2:EIO" << volume2 << EIO << firstKept;
    QTest::newRow("volume 1 flushed before its verify: EIO") << "flush:BKUP_001.KVA:1:EIO" << volume1 << EIO << none;
    QTest::newRow("volume 2 flushed before its verify: ENOSPC")
        << "flush:BKUP_002.KVA:1:ENOSPC" << volume2 << ENOSPC << firstKept;
    // The drive's folder ({E:}, named as the host names it) is flushed for
    // the entry of each new volume.
    QTest::newRow("the folder of volume 1 flushed: EIO") << "flush:{E:}:1:EIO" << volume1 << EIO << none;
}

// Six files on a fixed drive that ends a volume after three pieces; the
// run ends with message 210 and closes the wizard.
void InjectedFaultsTest::backupRun()
{
    QFETCH(QString, faults);
    QFETCH(QString, file);
    QFETCH(int, error);
    QFETCH(QStringList, volumes);
    Installation installation;
    DeclareDrives(installation.Dir(), "E:fixed");
    const fs::path e = DriveFolder(installation.Dir(), 'E');
    faults.replace(QStringLiteral("{E:}"), Q(e.filename().string()));
    std::error_code ec;
    if (fs::space(e, ec).available < kRoomNeeded || ec)
        QSKIP("skipped, the disk of the test folder has too little room for the margin of a fixed drive");
    const std::vector<std::string> files = installation.WriteRunFiles(6, kFileBytes);
    const QStringList before = Snapshot(installation.UserData());
    MessageBoxes boxes;
    boxes.Answer(kOk);
    CKvBackupWiz sheet(QString{});
    sheet.SetDriveRoot("E:\\");
    sheet.SetVolumePrefix("BKUP_");
    sheet.SetRightsFile(files.at(0));
    sheet.SetDatabasePath(files.at(1));
    sheet.SetFreeMargin(kMargin);
    sheet.SetMaxVolumeSize(kThreePieces);
    for (const std::string& path : files)
        sheet.GetArchive().AddFile(path);

    {
        InjectedFaults injected(faults);
        StartOn(sheet, 114);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.isVisible(), kRunTimeoutMs);
    }

    QCOMPARE(sheet.result(), int(QDialog::Rejected));
    QCOMPARE(Answered(boxes), QStringList{ErrorBoxText(kText210) + " -> " + kOk});
    QCOMPARE(CheckRunFailureLogged(QStringLiteral("backup failed: "), file, error), QString());
    QCOMPARE(Snapshot(installation.UserData()), before);
    QCOMPARE(DriveContents(e), volumes);
    QCOMPARE(Temporaries(installation.Dir().Root()), QStringList());
}

void InjectedFaultsTest::restoreRun_data()
{
    QTest::addColumn<QString>("faults");
    QTest::addColumn<QString>("file");  // the file the log names
    QTest::addColumn<int>("error");
    QTest::addColumn<QStringList>("restored");  // the files at their places afterwards

    const QString volume = QStringLiteral("E:\\BKUP_001.KVA");
    const QStringList none;
    const QStringList firstThree{"Backup\\dexright.dbk", "Backup\\VtData.mdb", "Music\\track1.kvm"};

    // The first read of the volume is that of the folder it was backed up from.
    QTest::newRow("the volume's header: EIO") << "read:BKUP_001.KVA:1:EIO" << volume << EIO << none;
    QTest::newRow("the volume's first block: EIO") << "read:BKUP_001.KVA:2:EIO" << volume << EIO << none;
    // The files finished before the failure are put into place, the one
    // whose pieces were being written is not.
    QTest::newRow("the volume's second block: EIO") << "read:BKUP_001.KVA:3:EIO" << volume << EIO << firstThree;
    QTest::newRow("the volume's third block: ENOMEDIUM")
        << "read:BKUP_001.KVA:4:ENOMEDIUM" << volume << ENOMEDIUM << firstThree;
    QTest::newRow("a restored file, its first write: ENOSPC")
        << "write:track2.kvm:1:ENOSPC" << QStringLiteral("C:\\Korvale\\Music\\track2.kvm") << ENOSPC << firstThree;
    QTest::newRow("a restored file, its second write: EIO")
        << "write:track2.kvm:2:EIO" << QStringLiteral("C:\\Korvale\\Music\\track2.kvm") << EIO << firstThree;
    // The restored files are put on the disk with one flush of their file
    // system, made through the first of them; none takes its place without it.
    QTest::newRow("the flush of the restored files: EIO")
        << "flush:dexright.dbk:1:EIO" << QStringLiteral("C:\\Korvale\\Backup\\dexright.dbk") << EIO << none;
}

// One volume of six files on E:; some of their places hold older files.
// The run ends with message 208 and closes the wizard.
void InjectedFaultsTest::restoreRun()
{
    QFETCH(QString, faults);
    QFETCH(QString, file);
    QFETCH(int, error);
    QFETCH(QStringList, restored);
    Installation installation;
    DeclareDrives(installation.Dir(), "E:removable");
    if (!faults.startsWith(QLatin1String("read:")) && !UnnamedFilesIn(installation.UserData()))
        QSKIP("skipped, no unnamed files here: restored files are written under a temporary name");
    std::vector<std::string> paths;
    for (const SetFile& setFile : kSetFiles) {
        installation.WriteUserFile(setFile.relative, BackedUp(setFile));
        paths.push_back(installation.UserDataDir() + setFile.relative);
    }
    QVERIFY(WriteSet(paths, installation.UserDataDir(), {"E:\\BKUP_001.KVA"}, {int(paths.size())}));
    for (const SetFile& setFile : kSetFiles) {
        if (setFile.old)
            installation.WriteUserFile(setFile.relative, Older(setFile));
        else
            fs::remove(installation.UserFile(setFile.relative));
    }
    const fs::path e = DriveFolder(installation.Dir(), 'E');
    const QStringList volumes = DriveContents(e);
    MessageBoxes boxes;
    boxes.Answer(kOk);
    CKvBackupWiz sheet(QString{});
    sheet.m_bRestoreMode = true;
    sheet.SetDriveRoot("E:\\");
    sheet.SetVolumePrefix("BKUP_");
    sheet.SetFreeMargin(kMargin);
    sheet.SetRightsFile("D:\\elsewhere\\rights.dbk");
    sheet.SetDatabasePath("D:\\elsewhere\\VtData.mdb");

    {
        InjectedFaults injected(faults);
        StartOn(sheet, 116);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.isVisible(), kRunTimeoutMs);
    }

    QCOMPARE(sheet.result(), int(QDialog::Rejected));
    QCOMPARE(Answered(boxes), QStringList{ErrorBoxText(kText208) + " -> " + kOk});
    QCOMPARE(CheckRunFailureLogged(QStringLiteral("restore failed: "), file, error), QString());
    QCOMPARE(RestoreState(installation), ExpectedRestoreState(restored));
    QCOMPARE(Temporaries(installation.Dir().Root()), QStringList());
    QCOMPARE(DriveContents(e), volumes);
}

void InjectedFaultsTest::putIntoPlace_data()
{
    QTest::addColumn<QString>("faults");
    QTest::addColumn<QString>("file");  // the place concerned
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("placed");      // it holds the restored file afterwards
    QTest::addColumn<bool>("safetyCopy");  // its live file was kept as "~~"

    // The live file is copied to its "~~" first; the restored copy in Backup
    // is then copied over it. Both copies read, write and flush once each.
    QTest::newRow("the database, its write: ENOSPC") << "write:VtData.mdb:1:ENOSPC"
                                                     << "Packages\\VtData.mdb" << ENOSPC << false << true;
    QTest::newRow("the database, its flush: EIO") << "flush:VtData.mdb:1:EIO"
                                                  << "Packages\\VtData.mdb" << EIO << false << true;
    QTest::newRow("the database, its safety copy unreadable: EIO") << "read:VtData.mdb:1:EIO"
                                                                   << "Packages\\VtData.mdb" << EIO << false << false;
    QTest::newRow("the database's restored copy unreadable: EIO") << "read:VtData.mdb:2:EIO"
                                                                  << "Packages\\VtData.mdb" << EIO << false << true;
    QTest::newRow("a disc-information file, its write: EIO") << "write:CDImage.ini:1:EIO"
                                                             << "LocalDB\\CDImage.ini" << EIO << false << true;
    // The first flush of Packages is that of the safety copy's entry.
    QTest::newRow("the database's folder, flushed for its new entry: EIO")
        << "flush:Packages:2:EIO"
        << "Packages\\VtData.mdb" << EIO << true << true;
    // Logged once, for the file put into place, not for its safety copy.
    QTest::newRow("the database's folder, every flush: EIO") << "flush:Packages:*:EIO"
                                                             << "Packages\\VtData.mdb" << EIO << true << true;
}

// A restore whose rights were restored: page 119 puts the database and the
// disc-information files into place; the one concerned is named in message
// 236 and left as it was, or, when only its folder could not be flushed,
// is in place without a message. Either is logged.
void InjectedFaultsTest::putIntoPlace()
{
    QFETCH(QString, faults);
    QFETCH(QString, file);
    QFETCH(int, error);
    QFETCH(bool, placed);
    QFETCH(bool, safetyCopy);
    const std::string concerned = file.toStdString();
    Installation installation;
    WriteRightsBackup(installation, "Backup\\dexright.dbk", {{"KV-1", "曲 1", ""}});
    for (const std::string relative : kPlacedFiles) {
        installation.WriteUserFile("Backup\\" + NameOf(relative), Restored(relative));
        installation.WriteUserFile(relative, Live(relative));
    }
    MessageBoxes boxes;
    boxes.Answer(kYes);
    if (!placed)
        boxes.Answer(kOk);
    CKvBackupWiz sheet(QString{});
    sheet.SetRightsFile("C:\\Korvale\\Backup\\dexright.dbk");
    sheet.SetRightsOnly(false);
    // The backup came from this user data directory: nothing is rewritten.
    sheet.SetSourceDataDir(kUserDataDir);
    QVERIFY(GoToRestoreComplete(sheet));

    {
        InjectedFaults injected(faults);
        QVERIFY(Click(sheet, ID_WIZNEXT));
        // The rights restore's worker moves the wizard on by itself.
        QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), 119, kRunTimeoutMs);
        QTRY_VERIFY(boxes.AllAnswered());
    }

    const QString target = Q(kUserDataDir + concerned);
    QStringList expectedBoxes{WarningQuestionBoxText(kText228) + " -> " + kYes};
    if (!placed)
        expectedBoxes << ErrorBoxText(Text236({target, ErrorText(error)})) + " -> " + kOk;
    QCOMPARE(Answered(boxes), expectedBoxes);
    const QString why = placed ? QStringLiteral(" was put into place, but its folder could not be flushed: ")
                               : QStringLiteral(" could not be put into place: ");
    QCOMPARE(LoggedTexts(), QStringList{target + why + ErrorText(error)});
    for (const std::string relative : kPlacedFiles) {
        const bool left = relative == concerned && !placed;
        QCOMPARE(Contents(installation, relative), Q(left ? Live(relative) : Restored(relative)));
        const bool copied = relative != concerned || safetyCopy;
        QCOMPARE(Contents(installation, relative + "~~"), copied ? Q(Live(relative)) : QStringLiteral("(none)"));
        QCOMPARE(Contents(installation, "Backup\\" + NameOf(relative)), Q(Restored(relative)));
    }
    QCOMPARE(Temporaries(installation.Dir().Root()), QStringList());
    QCOMPARE(ButtonStates(sheet), QStringLiteral("Back:off Next:hidden Finish:on Cancel:off"));
    QVERIFY(Click(sheet, ID_WIZFINISH));
    QVERIFY(!sheet.isVisible());
}

QTEST_MAIN(InjectedFaultsTest)
#include "injected_faults_test.moc"
