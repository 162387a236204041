// A restore whose process is killed half-way leaves the live database and
// disc-information files as they were: the run writes only the copies in the
// Backup folder and the music files, and the live files are replaced only on
// the last page. The wizard runs in a child process (this program started
// with kChildSwitch) that the test kills while it writes.
#include "app/kv_backup_wiz.h"
#include "platform/file_system.h"
#include "support/drive_controls.h"
#include "support/installation.h"
#include "support/message_boxes.h"
#include "support/sheet_driver.h"
#include "support/volume_files.h"

#include <QApplication>
#include <QProcess>
#include <QtTest>

#include <filesystem>
#include <map>
#include <string>

using namespace guitest;
namespace fs = std::filesystem;

namespace {

const char* const kChildSwitch = "--restore-in-child";
constexpr int kRestoreChoice = 1008;
const char* const kLiveFiles[] = {"Packages\\VtData.mdb", "LocalDB\\CDInfo.db", "LocalDB\\MDInfo.db",
                                  "LocalDB\\CDImage.ini", "LocalDB\\MDImage.ini"};

// Drives the wizard of the installation the environment names to the
// restore run and lets it work until it is killed.
int RunRestoreInChild(int argc, char** argv)
{
    QApplication app(argc, argv);
    MessageBoxes boxes;
    CKvBackupWiz sheet(QString{});
    sheet.show();
    if (!Check(sheet, kRestoreChoice) || !Click(sheet, ID_WIZNEXT) || !Click(sheet, ID_WIZNEXT) ||
        !ChooseDrive(*sheet.currentPage(), "E:") || !Click(sheet, ID_WIZNEXT) || sheet.currentId() != 116)
        return 2;
    return app.exec();
}

}  // namespace

class RestoreKillTest : public QObject {
    Q_OBJECT

private slots:
    void killedRestoreLeavesTheLiveFilesAlone();
};

void RestoreKillTest::killedRestoreLeavesTheLiveFilesAlone()
{
    Installation installation;
    std::map<std::string, std::string> live;
    for (const char* file : kLiveFiles) {
        live[file] = std::string("live ") + file;
        installation.WriteUserFile(file, live[file]);
    }
    // The set, taken from a source folder on S:, as the backup writes it.
    const fs::path source = installation.Dir().AddDrive('S', {.type = "fixed"});
    installation.Dir().AddDrive('E', {.type = "fixed"});
    std::vector<std::string> files = {"Backup\\dexright.dbk", "Backup\\VtData.mdb", "Backup\\CDInfo.db",
                                      "Backup\\MDInfo.db",    "Backup\\CDImage.ini", "Backup\\MDImage.ini"};
    for (int i = 0; i < 8; ++i)
        files.push_back("Music\\track" + std::to_string(i) + ".wav");
    std::vector<std::string> sources;
    for (const std::string& file : files) {
        const bool music = file.rfind("Music", 0) == 0;
        testsupport::TestDir::WriteFile(testsupport::TestDir::OnDrive(source, "S:\\Src\\" + file),
                                        music ? std::string(8 * 1048576, 'm') : "restored " + file);
        sources.push_back("S:\\Src\\" + file);
    }
    // One piece a file; the last goes into a second volume, which the test then takes
    // away: a child that outruns the kill waits for it in the change-media
    // dialog and never reaches the last page.
    QVERIFY(WriteSet(sources, "S:\\Src\\", {"E:\\BKUP_001.KVA", "E:\\BKUP_002.KVA"}, {int(files.size()) - 1, 1}));
    QVERIFY(platform::DeleteFile("E:\\BKUP_002.KVA"));

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildSwitch)});
    QVERIFY(child.waitForStarted());
    // The first music file is being written: the copies in Backup are there.
    QVERIFY(QTest::qWaitFor([&] { return installation.UserFileExists("Music\\track0.wav"); }, kRunTimeoutMs));
    child.kill();
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    QCOMPARE(installation.ReadUserFile("Backup\\VtData.mdb"), std::string("restored Backup\\VtData.mdb"));
    for (const char* file : kLiveFiles) {
        QCOMPARE(installation.ReadUserFile(file), live[file]);
        QVERIFY(!installation.UserFileExists(std::string(file) + "~~"));
    }
}

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == kChildSwitch)
        return RunRestoreInChild(argc, argv);
    QApplication app(argc, argv);
    RestoreKillTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "restore_kill_test.moc"
