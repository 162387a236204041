// The power goes while the end of a restore puts the restored files into
// place on a real file system: the restored database copy compacted (as the
// restore complete page does after rewriting its paths), then the database
// and each disc-information file copied over the live one after its "~~"
// safety copy (as the last page does). After the reboot every live file,
// every safety copy and every restored copy is whole, the old one or the new
// one; and the next run puts everything into place. The child process (this
// program started with kChildSwitch) runs that sequence; the cut comes after
// each file that takes its name in turn (KV_TEST_CUT_AFTER_PLACED), until a
// run ends without one.
#include "library/music_library.h"
#include "pages/restore_dex_complete_page.h"
#include "platform/replacement_file.h"
#include "support/installation.h"
#include "support/loop_filesystem.h"
#include "support/music_database.h"

#include <QCoreApplication>
#include <QtTest>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

using namespace guitest;
using testsupport::LoopFilesystem;
using testsupport::TestDir;
namespace fs = std::filesystem;

namespace {

const char* const kChildSwitch = "--put-into-place-in-child";
const char* const kDatabaseCopy = "Backup\\VtData.mdb";
const char* const kDatabase = "Packages\\VtData.mdb";
// Each restored copy and its place, in the order the last page takes them.
const std::vector<std::pair<std::string, std::string>> kCopies = {
    {kDatabaseCopy, kDatabase},
    {"Backup\\CDInfo.db", "LocalDB\\CDInfo.db"},
    {"Backup\\MDInfo.db", "LocalDB\\MDInfo.db"},
    {"Backup\\CDImage.ini", "LocalDB\\CDImage.ini"},
    {"Backup\\MDImage.ini", "LocalDB\\MDImage.ini"},
};

// The end of a restore into another user data directory: 0 when every file
// was put into place.
int PutIntoPlaceInChild()
{
    const std::string dir = kUserDataDir;
    MusicLibrary library;
    if (!library.Open(dir + kDatabaseCopy) || !library.Close(true, dir + kDatabaseCopy))
        return 2;
    for (const auto& [copy, live] : kCopies) {
        if (CRestoreDexCompletePage::CopyBackFile(dir + copy, dir + live) == platform::Placement::NotPlaced)
            return 3;
    }
    return 0;
}

// Records enough that a database is many pages, and its old and restored
// versions tell apart.
MusicPaths Paths(const char* version)
{
    MusicPaths paths;
    for (int i = 0; i < 1500; ++i) {
        const std::string number = std::to_string(i);
        paths.contents.push_back("C:\\" + std::string(version) + "\\Music\\album " + number + "\\track " + number +
                                 ".wma" + std::string(std::size_t(i % 97), 'x'));
    }
    paths.packages = {std::string("C:\\") + version + "\\Music\\package.kvp"};
    return paths;
}

// A disc-information file of some blocks, its bytes its own.
std::string DiscInformation(const std::string& name, const char* version)
{
    std::string bytes = name + " " + version + "\n";
    for (std::uint32_t state = std::uint32_t(std::hash<std::string>{}(bytes)); bytes.size() < 3 * 4096 + 123;) {
        state = state * 1664525u + 1013904223u;
        bytes.push_back(char(state >> 24));
    }
    return bytes;
}

enum class Kind { Absent, Old, New, Compacted, Broken };

const char* KindName(Kind kind)
{
    static const char* const kNames[] = {"absent", "old", "new", "new and compacted", "broken"};
    return kNames[int(kind)];
}

// The integer the first row of the statement gives, or -1.
long long QueryNumber(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    long long number = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        number = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return number;
}

// -1 when SQLite does not find the database whole, else its free pages.
long long FreePagesOfWholeDatabase(const fs::path& file)
{
    sqlite3* db = nullptr;
    long long freePages = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        const bool whole = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
                           sqlite3_step(statement) == SQLITE_ROW &&
                           std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) == "ok";
        sqlite3_finalize(statement);
        if (whole)
            freePages = QueryNumber(db, "PRAGMA freelist_count");
    }
    sqlite3_close(db);
    return freePages;
}

// A database is whole when SQLite finds it so and it holds the records of
// one version; the restored one has free pages until it is compacted. Other
// files are byte for byte one version.
Kind KindOf(const fs::path& file, bool database, const std::string& name, std::string& why)
{
    std::error_code error;
    if (!fs::exists(file, error))
        return Kind::Absent;
    const std::string bytes = TestDir::ReadFile(file);
    why = std::to_string(bytes.size()) + " bytes";
    if (!database)
        return bytes == DiscInformation(name, "old")   ? Kind::Old
               : bytes == DiscInformation(name, "new") ? Kind::New
                                                       : Kind::Broken;
    const long long freePages = bytes.empty() ? -1 : FreePagesOfWholeDatabase(file);
    if (freePages < 0) {
        why += ", not a whole database";
        return Kind::Broken;
    }
    try {
        const MusicPaths paths = ReadMusicPaths(file);
        if (paths == Paths("Old"))
            return Kind::Old;
        if (paths == Paths("New"))
            return freePages == 0 ? Kind::Compacted : Kind::New;
        why += ", records of neither version";
    } catch (const std::exception& e) {
        why += std::string(", ") + e.what();
    }
    return Kind::Broken;
}

// The restored database as the restore leaves it: records deleted since it
// was made left free pages.
void MakeRestoredDatabase(const fs::path& file)
{
    MusicPaths paths = Paths("New");
    for (int i = 0; i < 500; ++i)
        paths.contents.push_back("C:\\Deleted\\track " + std::to_string(i) + std::string(200, 'd'));
    MakeMusicDatabase(file, paths);
    sqlite3* db = nullptr;
    const bool deleted =
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, "DELETE FROM contents WHERE path LIKE '%Deleted%'", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    if (!deleted)
        throw std::runtime_error("cannot delete records of " + file.string());
}

// What a file of the sequence may be after a cut (first what it is when
// the run starts), and after the next run has ended.
struct Role {
    std::vector<Kind> afterCut;
    std::vector<Kind> afterNextRun;
};

struct ChildRun {
    bool killed = false;  // by SIGKILL
    int exitCode = -1;
};

// Runs the sequence in a child, cut after file cutAfter unless that is 0.
ChildRun RunChild(long cutAfter)
{
    std::string program = QCoreApplication::applicationFilePath().toStdString();
    std::string childSwitch = kChildSwitch;
    char* argv[] = {program.data(), childSwitch.data(), nullptr};
    std::vector<std::string> environment = testsupport::CutRunEnvironment(cutAfter);
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    ChildRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, envp.data()) != 0)
        return run;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// Host path of a user data file (\\-separated relative path) under folder.
fs::path Under(const fs::path& folder, std::string relative)
{
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return folder / relative;
}

struct SequenceFile {
    std::string relative;
    bool database;
    std::string name;  // the live file's: whose content it holds
    Role role;
};

// Every file the sequence reads or writes.
std::vector<SequenceFile> SequenceFiles()
{
    using K = Kind;
    std::vector<SequenceFile> files;
    for (const auto& [copy, live] : kCopies) {
        const bool database = copy == kDatabaseCopy;
        // The database copy is compacted in place, then put into place.
        const K placed = database ? K::Compacted : K::New;
        files.push_back({copy, database, live, {{K::New, placed}, {placed}}});
        files.push_back({live, database, live, {{K::Old, placed}, {placed}}});
        files.push_back({live + "~~", database, live, {{K::Absent, K::Old}, {K::Old, placed}}});
    }
    // The compaction reads a copy of the database copy.
    files.push_back({std::string(kDatabaseCopy) + "~", true, kDatabase, {{K::Absent, K::New}, {K::New, K::Compacted}}});
    return files;
}

bool Allows(const std::vector<Kind>& kinds, Kind kind)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

}  // namespace

class PutIntoPlacePowerCutTest : public QObject {
    Q_OBJECT

private slots:
    void everyFileIsWholeAfterACutAndTheNextRunPutsAllIntoPlace_data();
    void everyFileIsWholeAfterACutAndTheNextRunPutsAllIntoPlace();
};

void PutIntoPlacePowerCutTest::everyFileIsWholeAfterACutAndTheNextRunPutsAllIntoPlace_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("options");
    // Each name given is on the medium when the call returns: every file
    // placed before the cut is there, as where anything else flushed the log
    // just before the power went.
    QTest::addColumn<bool>("namesAtOnce");
    QTest::newRow("xfs") << int(LoopFilesystem::Type::Xfs) << QString() << false;
    QTest::newRow("xfs dirsync") << int(LoopFilesystem::Type::Xfs) << QString() << true;
    QTest::newRow("ext4 noauto_da_alloc")
        << int(LoopFilesystem::Type::Ext4) << QStringLiteral("noauto_da_alloc") << false;
    QTest::newRow("ext4 noauto_da_alloc dirsync")
        << int(LoopFilesystem::Type::Ext4) << QStringLiteral("noauto_da_alloc") << true;
}

void PutIntoPlacePowerCutTest::everyFileIsWholeAfterACutAndTheNextRunPutsAllIntoPlace()
{
    QFETCH(int, type);
    QFETCH(QString, options);
    QFETCH(bool, namesAtOnce);
    const auto fileSystem = LoopFilesystem::Type(type);
    const std::string baseOptions = options.toStdString();
    const std::vector<SequenceFile> files = SequenceFiles();

    Installation installation;
    // The live files and the restored copies as each run starts, made once
    // beside the drive.
    const fs::path start = installation.Dir().Root() / "start";
    MakeMusicDatabase(Under(start, kDatabase), Paths("Old"));
    MakeRestoredDatabase(Under(start, kDatabaseCopy));
    for (const auto& [copy, live] : kCopies) {
        if (copy != kDatabaseCopy) {
            TestDir::WriteFile(Under(start, copy), DiscInformation(live, "new"));
            TestDir::WriteFile(Under(start, live), DiscInformation(live, "old"));
        }
    }

    // Drive C:, which holds the user data directory, becomes a file system
    // of its own: every file the sequence writes is on it.
    LoopFilesystem loop(installation.Dir().Root(), "drive_C", fileSystem, LoopFilesystem::SmallestBytes(fileSystem),
                        baseOptions);
    if (!loop.Ready()) {
        std::cout << "skipped: " << LoopFilesystem::Name(fileSystem) << " on a loop device: " << loop.WhyNot()
                  << std::endl;
        QSKIP(loop.WhyNot().c_str());
    }

    // Each file's kind; what is not allowed is named in wrong.
    const auto survey = [&](bool afterCut, QString& wrong) {
        std::map<std::string, Kind> kinds;
        for (const SequenceFile& file : files) {
            std::string why;
            const Kind kind = KindOf(installation.UserFile(file.relative), file.database, file.name, why);
            kinds[file.relative] = kind;
            if (!Allows(afterCut ? file.role.afterCut : file.role.afterNextRun, kind))
                wrong += QStringLiteral("\n  %1: %2 %3")
                             .arg(QString::fromStdString(file.relative), KindName(kind), QString::fromStdString(why));
        }
        return kinds;
    };

    long cutAfter = 1;
    for (;; ++cutAfter) {
        QVERIFY2(cutAfter < 100, "the run never ended without a cut");
        fs::remove_all(installation.UserData());
        fs::copy(start, installation.UserData(), fs::copy_options::recursive);
        QVERIFY2(loop.Sync(), loop.WhyNot().c_str());
        if (namesAtOnce)
            QVERIFY2(loop.Remount(baseOptions + (baseOptions.empty() ? "" : ",") + "dirsync"), loop.WhyNot().c_str());
        const ChildRun cut = RunChild(cutAfter);
        if (!cut.killed) {
            // Every file that takes a name was cut after once.
            QCOMPARE(cut.exitCode, 0);
            break;
        }
        QVERIFY2(loop.Remount(baseOptions), loop.WhyNot().c_str());

        const QString point = QStringLiteral("cut after file %1:").arg(cutAfter);
        QString wrong;
        const std::map<std::string, Kind> kinds = survey(true, wrong);
        QVERIFY2(wrong.isEmpty(), qPrintable(point + wrong));
        // Each file placed (the compacted database copy among them) changes
        // one file: all up to the cut are there where names reach the medium
        // at once, else all but perhaps the last, as each before it had its
        // folder flushed.
        long changed = 0;
        for (const SequenceFile& file : files)
            changed += kinds.at(file.relative) != file.role.afterCut.front();
        QVERIFY2(changed <= cutAfter && changed >= (namesAtOnce ? cutAfter : cutAfter - 1),
                 qPrintable(point + QStringLiteral(" %1 files changed").arg(changed)));

        const ChildRun again = RunChild(0);
        QVERIFY2(!again.killed && again.exitCode == 0,
                 qPrintable(point + QStringLiteral(" the next run ended with %1").arg(again.exitCode)));
        survey(false, wrong);
        QVERIFY2(wrong.isEmpty(), qPrintable(point + " after the next run:" + wrong));
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(installation.UserData())) {
            const std::string name = entry.path().filename().string();
            QVERIFY2(!platform::ReplacementFile::IsTemporaryName(name) && !name.ends_with(".compacting"),
                     entry.path().c_str());
        }
    }
    std::cout << "cut after each of the " << cutAfter - 1 << " files placed" << std::endl;
    // The compaction's copy and its result, and each safety copy and live file.
    QCOMPARE(cutAfter - 1, long(2 + 2 * kCopies.size()));
}

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == kChildSwitch)
        return PutIntoPlaceInChild();
    QCoreApplication app(argc, argv);
    PutIntoPlacePowerCutTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "put_into_place_power_cut_test.moc"
