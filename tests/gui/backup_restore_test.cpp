// Whole backups of a Korvale installation and their restore on a second
// installation whose user data directory lies elsewhere, driven through the
// wizard's pages as the user drives them: real files, a real SQLite
// database, the rights restored through a real HTTP server, a set spanning
// three removable media.
#include "app/kv_backup_wiz.h"
#include "archive/stored_path.h"
#include "archive/volume_scan.h"
#include "components/rights_store/rights_store.h"
#include "pages/backup_dex_complete_page.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "support/auth_server.h"
#include "support/drive_controls.h"
#include "support/expected_texts.h"
#include "support/installation.h"
#include "support/media_dialogs.h"
#include "support/message_boxes.h"
#include "support/music_database.h"
#include "support/rights_setup.h"
#include "support/sheet_driver.h"
#include "support/volume_builder.h"

#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace guitest;
namespace fs = std::filesystem;

namespace {

// Small enough that the 25 MiB music file cannot fit on one medium, so the backup has to cut it
// into pieces and ask for further media.
constexpr std::uint64_t kMediumCapacity = 16 * 1048576;
constexpr int kRestoreChoice = 1008;
constexpr std::uint64_t kYear2001 = 126227808000000000ull;  // 2001-01-01 in FILETIME ticks
// FILETIME counts 100 ns ticks: 3600 s times 10,000,000 ticks.
constexpr std::uint64_t kHour = 36000000000ull;

// A file as the restore must give it back.
struct FileState {
    std::string bytes;
    DWORD attributes = 0;
    std::uint64_t lastWrite = 0;
    std::uint64_t lastAccess = 0;

    bool operator==(const FileState&) const = default;
};

// The high half is widened before the shift, because shifting a 32-bit DWORD by 32 bits would be
// undefined.
std::uint64_t Ticks(const FILETIME& time)
{
    return (std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

std::string ReadAll(const std::string& path)
{
    platform::File file;
    // A file that cannot be opened gives a marker rather than an empty string, so that it can be
    // told from a file of length zero.
    if (!file.Open(path, platform::File::Mode::Read))
        return "(none)";
    std::string bytes(std::size_t(file.GetLength()), '\0');
    if (!bytes.empty())
        file.Read(bytes.data(), std::uint32_t(bytes.size()));
    return bytes;
}

// The times are taken before the content is read, so the read does not show up in the result. A
// missing file gives the default state: its bytes equal those of an empty file, but its last write
// time is 0, which no file made by MakeFile has.
FileState StateOf(const std::string& path)
{
    FileState state;
    platform::FileInfo info;
    if (!platform::GetFileInfo(path, info))
        return state;
    state.bytes = ReadAll(path);
    // Reading moved the last access time; it is put back as it was.
    platform::SetFileTimes(path, nullptr, &info.lastAccess, nullptr);
    state.attributes = info.attributes;
    state.lastWrite = Ticks(info.lastWrite);
    state.lastAccess = Ticks(info.lastAccess);
    return state;
}

// Writes a file ('\' path on the current configuration's drives) with its
// own times and, when given, attributes.
void MakeFile(const std::string& path, const std::string& bytes, int hour, DWORD attributes = 0)
{
    platform::MakeSureDirectoryPathExists(path);
    platform::File file;
    if (!file.Open(path, platform::File::Mode::CreateWrite))
        QFAIL(qPrintable(QString::fromStdString("cannot write " + path)));
    file.Write(bytes.data(), std::uint32_t(bytes.size()));
    // Closed before the times are set by path, so that no write through this handle comes after
    // them.
    file.Close();
    // FILETIME takes the low half first; the cast to DWORD drops the upper 32 bits. The last
    // access lies an hour after the last write, so a restore that swaps the two shows. With hour 1
    // the write is 126227844000000000 and the access 126227880000000000, that is 01:00 and 02:00
    // on 2001-01-01.
    const FILETIME write{DWORD(kYear2001 + hour * kHour), DWORD((kYear2001 + hour * kHour) >> 32)};
    const FILETIME access{DWORD(kYear2001 + (hour + 1) * kHour), DWORD((kYear2001 + (hour + 1) * kHour) >> 32)};
    QVERIFY(platform::SetFileTimes(path, nullptr, &access, &write));
    if (attributes)
        QVERIFY(platform::SetFileAttributes(path, attributes));
}

// Bytes that differ from offset to offset, so that a piece put back in the
// wrong place shows.
std::string Pattern(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    std::uint32_t state = seed;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        // The top byte is used because the low bits of this kind of generator repeat after short
        // periods: the lowest byte starts over after 256 steps, which would hide a piece displaced
        // by a multiple of 256. With seed 1 the first state is 1103527590 and the first byte 0x41.
        byte = char(state >> 24);
    }
    return bytes;
}

// The music files of the source installation (C:\Korvale\), the database
// naming them, the disc-information files and the user's folder, with a
// file two subfolders down. Names whose second byte in code page 932 is a
// backslash (ソ, 表) and files that lie outside the user data directory are
// among them.
struct SourceLibrary {
    // Files the backup holds and the restore gives back, by their path on
    // the source machine.
    std::map<std::string, FileState> files;
    // The paths as the source machine's database names them. The tests compare the restored
    // database with these, moved to the new directory or unchanged depending on the kind of
    // backup.
    MusicPaths database;

    // Needs the source installation to be the current one, and must run before the wizard, which
    // backs up what is laid out here.
    void Make(const Installation& installation)
    {
        const std::string dir = installation.UserDataDir();
        const std::vector<std::pair<std::string, std::string>> music = {
            {dir + "Music\\ソナタ\\表題曲.wav", Pattern(300000, 1)},
            {dir + "Music\\大きな曲.wav", Pattern(25 * 1048576, 2)},
            {dir + "Music\\empty.wav", ""},
            {"C:\\Music\\外の曲.mp3", Pattern(70000, 3)},
        };
        // Raised for each file, so that no two share a last write time and a time given to the
        // wrong file is noticed.
        int hour = 0;
        // Only the first path contains ソ, so that one file is read-only; its attribute has to
        // survive the backup and the restore.
        for (const auto& [path, bytes] : music)
            MakeFile(path, bytes, ++hour, path.find("ソ") != std::string::npos ? FILE_ATTRIBUTE_READONLY : 0);
        MakeFile(dir + "Packages\\pack1.kvp", Pattern(5000, 4), ++hour);
        MakeFile(dir + "My Folder\\メモ.txt", "自分のメモ", ++hour, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
        MakeFile(dir + "My Folder\\photo.jpg", Pattern(12345, 5), ++hour);
        MakeFile(dir + "CDImage\\disc1.img", Pattern(40000, 6), ++hour);
        MakeFile("C:\\Outside\\md1.img", Pattern(30000, 7), ++hour);
        MakeFile(dir + "My Folder\\写真\\旅\\海.jpg", Pattern(23456, 8), ++hour);

        database.contents = {music[0].first, music[1].first, music[2].first, music[3].first};
        // A package names a file that contents names too: it is backed up once.
        database.packages = {dir + "Packages\\pack1.kvp", music[0].first};
        // Written after both path lists are filled, since they are its content.
        MakeMusicDatabase(installation.UserFile("Packages\\VtData.mdb"), database);
        installation.WriteUserFile("LocalDB\\CDInfo.db", "cd info");
        installation.WriteUserFile("LocalDB\\MDInfo.db", "md info");
        // This entry points into the user data directory and the one in MDImage.ini points outside
        // it. After a full restore the first must name the new directory and the second must be
        // unchanged.
        installation.WriteUserFile("LocalDB\\CDImage.ini", "[DISC]\r\n1=" + dir + "CDImage\\disc1.img\r\n");
        installation.WriteUserFile("LocalDB\\MDImage.ini", "[DISC]\r\n1=C:\\Outside\\md1.img\r\n");

        // The states are read back from the disk once all files exist, so the expectation is what
        // the file system really keeps, not what was asked of it. The database and the LocalDB
        // files are left out, because the tests check them separately.
        for (const auto& [path, bytes] : music)
            files[path] = StateOf(path);
        for (const std::string& path :
             {dir + "Packages\\pack1.kvp", dir + "My Folder\\メモ.txt", dir + "My Folder\\photo.jpg",
              dir + "My Folder\\写真\\旅\\海.jpg", dir + "CDImage\\disc1.img", std::string("C:\\Outside\\md1.img")})
            files[path] = StateOf(path);
    }
};

// Where a file of the source machine is restored to on a machine whose
// user data directory is newDir.
std::string RestoredPath(const std::string& path, const std::string& oldDir, const std::string& newDir)
{
    return path.rfind(oldDir, 0) == 0 ? newDir + path.substr(oldDir.size()) : path;
}

// The licences of the installation's rights store, one "id title expires"
// each.
QStringList Licences()
{
    std::vector<rights_store::Licence> licences;
    rights_store::Load("D:\\rights.kvr", licences);
    QStringList lines;
    for (const rights_store::Licence& licence : licences)
        lines << QString::fromStdString(licence.id + " " + licence.title + " " + licence.expires);
    return lines;
}

// The removable media, folders that outlive both installations.
void DeclareMedia(Installation& installation, const fs::path& media, const std::string& letters)
{
    // Each letter maps to a subfolder of the same name. Declaring the same root for the second
    // installation is what carries the set from one machine to the other.
    for (char letter : letters)
        installation.Dir().AddDrive(letter, {.path = (media / std::string(1, letter)).string(),
                                             .type = "removable",
                                             .capacity = kMediumCapacity});
}

QStringList Names(const fs::path& folder)
{
    QStringList names;
    for (const auto& entry : fs::directory_iterator(folder))
        names << QString::fromStdString(entry.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted to compare with a fixed
    // list.
    names.sort();
    return names;
}

// Each record of a volume: "<stored path> piece <n>".
QStringList Records(const std::string& volumePath, VOLUME_HEADER& header)
{
    QStringList records;
    ScanVolume(volumePath, header, [&](std::uint32_t, const FILE_RECORD& record, std::uint64_t) {
        std::string path;
        platform::Cp932ToUtf8(stored_path::FieldText(record.szPath, sizeof record.szPath), path);
        records << QStringLiteral("%1 piece %2").arg(QString::fromStdString(path)).arg(record.wPiece);
    });
    return records;
}

}  // namespace

// Each slot runs a backup inside a block of its own, so that the source installation is gone
// before the target is set up; only the media folders and the recorded expectations pass between
// them. The class is declared in a source file, which is why the moc output is included at the
// end.
class BackupRestoreTest : public QObject {
    Q_OBJECT

private slots:
    void fullBackupAcrossMediaRestoresElsewhere();
    void rightsOnlyBackupAndRestore();
};

void BackupRestoreTest::fullBackupAcrossMediaRestoresElsewhere()
{
    // Declared before either installation and outside the block, because the restore reads the
    // media after the source is gone.
    QTemporaryDir media;
    QVERIFY(media.isValid());
    const fs::path mediaRoot = media.path().toStdString();
    SourceLibrary library;
    QStringList licences;
    const std::string oldDir = kUserDataDir;

    {
        Installation source({.licences = 3});
        DeclareMedia(source, mediaRoot, "EFG");
        library.Make(source);
        licences = Licences();
        // An older backup of another set on the second medium.
        const std::string foreign = testsupport::VolumeBuilder(0, 0x9ABC, "C:\\Old\\").Bytes();
        // The new set writes BKUP_002.KVA to this medium, so neither old name would be
        // overwritten. Finding only the new file there later proves that both were deleted.
        testsupport::TestDir::WriteFile(mediaRoot / "F" / "BKUP_001.KVA", foreign);
        testsupport::TestDir::WriteFile(mediaRoot / "F" / "BKUP_007.KVA", foreign);

        MessageBoxes boxes;
        boxes.Answer("はい(Y)");  // 222: the older backup goes
        MediaDialogs dialogs;
        // The answers are queued before the sheet is shown, in the order the dialogs will ask. E:
        // is not among them, as it is chosen on the wizard's own page.
        dialogs.Choose("F:");
        dialogs.Choose("G:");
        CKvBackupWiz sheet(QString{});
        sheet.show();
        QVERIFY(Click(sheet, ID_WIZNEXT));
        QVERIFY(Click(sheet, ID_WIZNEXT));
        QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), 113, kRunTimeoutMs);
        QVERIFY(Check(sheet, CBackupDexCompletePage::kAllDataChoice));
        QVERIFY(Click(sheet, ID_WIZNEXT));
        QCOMPARE(sheet.currentId(), 109);
        QVERIFY(ChooseDrive(*sheet.currentPage(), "E:"));
        QVERIFY(Click(sheet, ID_WIZNEXT));
        // The run's page must be current right after the click; the move to page 115 then comes
        // from the run itself while the event loop is spun.
        QCOMPARE(sheet.currentId(), 114);
        QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), 115, kRunTimeoutMs);
        QVERIFY(Click(sheet, ID_WIZFINISH));

        // The whole text is compared, so a further message box would fail the test too.
        QCOMPARE(boxes.Descriptions(), QuestionBoxText(kText222));
        const QString full = kText218 + " / " + kText215 + " -> ";
        QCOMPARE(dialogs.Seen(), (QStringList{full + "F:", full + "G:"}));
        QCOMPARE(Names(mediaRoot / "E"), QStringList{"BKUP_001.KVA"});
        QCOMPARE(Names(mediaRoot / "F"), QStringList{"BKUP_002.KVA"});
        QCOMPARE(Names(mediaRoot / "G"), QStringList{"BKUP_003.KVA"});
    }

    Installation target({.userDataFolder = "Neu", .licences = 0});
    const std::string newDir = target.UserDataDir();
    DeclareMedia(target, mediaRoot, "EFG");

    // The set as the media hold it: entries 0 and 1 the rights file and the
    // database copy, every file once, the large one in three pieces.
    QStringList records;
    std::vector<VOLUME_HEADER> headers(3);
    for (int volume = 0; volume < 3; ++volume) {
        // Volume 0 is E:\BKUP_001.KVA, volume 1 F:\BKUP_002.KVA and volume 2 G:\BKUP_003.KVA:
        // names count from 1, the header from 0. Every volume but the last says that another
        // follows, and all carry the same set id.
        const std::string file = std::string(1, char('E' + volume)) + ":\\BKUP_00" + std::to_string(volume + 1) + ".KVA";
        records << Records(file, headers[std::size_t(volume)]);
        QCOMPARE(int(headers[std::size_t(volume)].wVolume), volume);
        QCOMPARE(int(headers[std::size_t(volume)].bContinued), volume < 2 ? 1 : 0);
        QCOMPARE(headers[std::size_t(volume)].dwSetId, headers[0].dwSetId);
    }
    QCOMPARE(records.mid(0, 2), (QStringList{"Backup\\dexright.dbk piece 0", "Backup\\VtData.mdb piece 0"}));
    QCOMPARE(records.filter("大きな曲").size(), 3);
    // Named by both the contents and a package, yet stored once.
    QCOMPARE(records.filter("表題曲").size(), 1);
    // Files outside the user data directory are stored with their full path, those inside it
    // relative to that directory.
    QVERIFY(records.contains("C:\\Music\\外の曲.mp3 piece 0"));
    QVERIFY(records.contains("C:\\Outside\\md1.img piece 0"));
    QVERIFY(records.contains("My Folder\\写真\\旅\\海.jpg piece 0"));

    testsupport::AuthServer server({{200, ""}});
    UseAuthServer(target, server.Url());
    // Live files are put in place so that the restore has something to set aside; their contents
    // are looked for later under the same names with ~~ appended.
    target.WriteUserFile("Packages\\VtData.mdb", "live database");
    for (const char* name : {"CDInfo.db", "MDInfo.db", "CDImage.ini", "MDImage.ini"})
        target.WriteUserFile(std::string("LocalDB\\") + name, std::string("live ") + name);

    MessageBoxes boxes;
    boxes.Answer("はい(Y)");  // 228: later recordings will be lost
    MediaDialogs dialogs;
    dialogs.Choose("F:");
    dialogs.Choose("G:");
    CKvBackupWiz sheet(QString{});
    sheet.show();
    // The backup run above never touches this choice, so backup is what the wizard starts with.
    QVERIFY(Check(sheet, kRestoreChoice));
    QVERIFY(Click(sheet, ID_WIZNEXT));
    QVERIFY(Click(sheet, ID_WIZNEXT));
    QCOMPARE(sheet.currentId(), 110);
    QVERIFY(ChooseDrive(*sheet.currentPage(), "E:"));
    QVERIFY(Click(sheet, ID_WIZNEXT));
    QCOMPARE(sheet.currentId(), 116);
    QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), 117, kRunTimeoutMs);
    QVERIFY(Click(sheet, ID_WIZNEXT));
    QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), 119, kRunTimeoutMs);
    QVERIFY(Click(sheet, ID_WIZFINISH));
    QCOMPARE(boxes.Descriptions(), WarningQuestionBoxText(kText228));
    QCOMPARE(dialogs.Seen(), (QStringList{
                                 QStringLiteral("%1 / %2 -> F:").arg(Message(219, 1).text, Message(220, 2).text),
                                 QStringLiteral("%1 / %2 -> G:").arg(Message(219, 2).text, Message(220, 3).text),
                             }));

    for (const auto& [path, state] : library.files) {
        const std::string restored = RestoredPath(path, oldDir, newDir);
        const FileState got = StateOf(restored);
        // Compared with a plain condition so that a failure names the file. For the empty file the
        // bytes alone would not reveal that it is missing; the last write time does.
        QVERIFY2(got.bytes == state.bytes, restored.c_str());
        QCOMPARE(got.attributes, state.attributes);
        QCOMPARE(got.lastWrite, state.lastWrite);
        QCOMPARE(got.lastAccess, state.lastAccess);
    }
    // The expected database: paths under the old user data directory move to the new one, the
    // others stay.
    MusicPaths moved = library.database;
    for (std::vector<std::string>* paths : {&moved.contents, &moved.packages})
        for (std::string& path : *paths)
            path = RestoredPath(path, oldDir, newDir);
    QVERIFY(ReadMusicPaths(target.UserFile("Packages\\VtData.mdb")) == moved);
    QCOMPARE(target.ReadUserFile("Packages\\VtData.mdb~~"), std::string("live database"));
    QCOMPARE(target.ReadUserFile("LocalDB\\CDImage.ini"), "[DISC]\r\n1=" + newDir + "CDImage\\disc1.img\r\n");
    QCOMPARE(target.ReadUserFile("LocalDB\\MDImage.ini"), std::string("[DISC]\r\n1=C:\\Outside\\md1.img\r\n"));
    QCOMPARE(target.ReadUserFile("LocalDB\\CDInfo.db"), std::string("cd info"));
    for (const char* name : {"CDInfo.db", "MDInfo.db", "CDImage.ini", "MDImage.ini"})
        QCOMPARE(target.ReadUserFile(std::string("LocalDB\\") + name + "~~"), std::string("live ") + name);
    QCOMPARE(Licences(), licences);
    // One request for the whole restore, matching the single reply the server was given.
    QCOMPARE(server.Requests().size(), std::size_t(1));
}

// Only the rights file and the database copy go into the set; the restore
// puts the database back as it was, without a rewrite.
void BackupRestoreTest::rightsOnlyBackupAndRestore()
{
    QTemporaryDir media;
    QVERIFY(media.isValid());
    const fs::path mediaRoot = media.path().toStdString();
    SourceLibrary library;
    QStringList licences;
    std::string databaseCopy;
    {
        Installation source({.licences = 2});
        DeclareMedia(source, mediaRoot, "E");
        library.Make(source);
        licences = Licences();
        MessageBoxes boxes;
        CKvBackupWiz sheet(QString{});
        sheet.show();
        QVERIFY(Click(sheet, ID_WIZNEXT));
        QVERIFY(Click(sheet, ID_WIZNEXT));
        QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), 113, kRunTimeoutMs);
        QVERIFY(Check(sheet, CBackupDexCompletePage::kRightsOnlyChoice));
        QVERIFY(Click(sheet, ID_WIZNEXT));
        QVERIFY(ChooseDrive(*sheet.currentPage(), "E:"));
        QVERIFY(Click(sheet, ID_WIZNEXT));
        QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), 115, kRunTimeoutMs);
        // Nothing may be asked: the medium starts empty and this small set fits on it.
        QCOMPARE(boxes.Descriptions(), QString());
        // Taken while the source still exists, to be compared byte for byte with the restored
        // database.
        databaseCopy = source.ReadUserFile("Backup\\VtData.mdb");
    }
    Installation target({.userDataFolder = "Neu", .licences = 0});
    DeclareMedia(target, mediaRoot, "E");
    VOLUME_HEADER header;
    QCOMPARE(Records("E:\\BKUP_001.KVA", header),
             (QStringList{"Backup\\dexright.dbk piece 0", "Backup\\VtData.mdb piece 0"}));
    QCOMPARE(int(header.bContinued), 0);

    testsupport::AuthServer server({{200, ""}});
    UseAuthServer(target, server.Url());
    target.WriteUserFile("Packages\\VtData.mdb", "live database");
    // This set holds no LocalDB files, so the live one must come through the restore untouched.
    target.WriteUserFile("LocalDB\\CDImage.ini", "live");
    MessageBoxes boxes;
    boxes.Answer("はい(Y)");
    CKvBackupWiz sheet(QString{});
    sheet.show();
    QVERIFY(Check(sheet, kRestoreChoice));
    QVERIFY(Click(sheet, ID_WIZNEXT));
    QVERIFY(Click(sheet, ID_WIZNEXT));
    QVERIFY(ChooseDrive(*sheet.currentPage(), "E:"));
    QVERIFY(Click(sheet, ID_WIZNEXT));
    QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), 117, kRunTimeoutMs);
    // Nothing on the restore side was told the kind of backup; the wizard has to learn it from the
    // set.
    QVERIFY(sheet.IsRightsOnly());
    QVERIFY(Click(sheet, ID_WIZNEXT));
    QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), 119, kRunTimeoutMs);
    QCOMPARE(boxes.Descriptions(), WarningQuestionBoxText(kText228));
    QVERIFY(target.ReadUserFile("Packages\\VtData.mdb") == databaseCopy);
    QCOMPARE(target.ReadUserFile("Packages\\VtData.mdb~~"), std::string("live database"));
    // The paths still name the source machine's directory, because no music was moved along with
    // them.
    QVERIFY(ReadMusicPaths(target.UserFile("Packages\\VtData.mdb")) == library.database);
    QCOMPARE(target.ReadUserFile("LocalDB\\CDImage.ini"), std::string("live"));
    QVERIFY(!target.UserFileExists("Music"));
    QCOMPARE(Licences(), licences);
}

QTEST_MAIN(BackupRestoreTest)
#include "backup_restore_test.moc"
