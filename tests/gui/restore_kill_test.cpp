// A restore whose process is killed at any moment leaves the live database
// and disc-information files whole: the old ones or the restored ones, never
// a mixture; and the next restore succeeds over whatever the killed one left.
// The wizard runs the whole restore (run, rights, putting into place) in a
// child process (this program started with kChildSwitch) that the test kills
// at points spread over the run and at the two steps of putting the database
// into place.
#include "app/kv_backup_wiz.h"
#include "platform/replacement_file.h"
#include "support/drive_controls.h"
#include "support/expected_texts.h"
#include "support/file_being_replaced.h"
#include "support/installation.h"
#include "support/message_boxes.h"
#include "support/rights_setup.h"
#include "support/sheet_driver.h"
#include "support/volume_files.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace guitest;
namespace fs = std::filesystem;

namespace {

const char* const kChildSwitch = "--restore-in-child";
constexpr int kRestoreChoice = 1008;
constexpr std::size_t MiB = 1048576;
constexpr int kTimedKills = 6;
// The live files and the restored copies the last page puts in their place.
const std::map<std::string, std::string> kLiveFiles = {
    {"Packages\\VtData.mdb", "Backup\\VtData.mdb"},  {"LocalDB\\CDInfo.db", "Backup\\CDInfo.db"},
    {"LocalDB\\MDInfo.db", "Backup\\MDInfo.db"},     {"LocalDB\\CDImage.ini", "Backup\\CDImage.ini"},
    {"LocalDB\\MDImage.ini", "Backup\\MDImage.ini"},
};

// Large enough that copying it takes a while, so that a kill lands in it.
std::string Content(const std::string& file, bool restored)
{
    const std::string tag = (restored ? "restored " : "live ") + file;
    return file == "Packages\\VtData.mdb" ? std::string(16 * MiB, restored ? 'n' : 'o') + tag : tag;
}

// Drives the wizard of the installation the environment names through the
// whole restore: 0 when it reached the last page asking nothing but 228.
int RunRestoreInChild(int argc, char** argv)
{
    QApplication app(argc, argv);
    MessageBoxes boxes;
    boxes.Answer(QStringLiteral("はい(Y)"));
    CKvBackupWiz sheet(QString{});
    sheet.show();
    if (!Check(sheet, kRestoreChoice) || !Click(sheet, ID_WIZNEXT) || !Click(sheet, ID_WIZNEXT) ||
        !ChooseDrive(*sheet.currentPage(), "E:") || !Click(sheet, ID_WIZNEXT) ||
        !QTest::qWaitFor([&] { return sheet.currentId() == 117; }, kRunTimeoutMs) || !Click(sheet, ID_WIZNEXT) ||
        !QTest::qWaitFor([&] { return sheet.currentId() == 119; }, kRunTimeoutMs))
        return 2;
    if (boxes.Descriptions() != WarningQuestionBoxText(kText228))
        return 3;
    return Click(sheet, ID_WIZFINISH) ? 0 : 4;
}

// Waits until done() or the child has ended.
void Poll(const std::function<bool()>& done, QProcess& child)
{
    while (!done() && !child.waitForFinished(0))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

}  // namespace

class RestoreKillTest : public QObject {
    Q_OBJECT

private slots:
    void killedRestoreLeavesWholeFilesAndTheNextRunSucceeds();

private:
    // Starts a child restore; the live files are the old ones.
    void StartChild(Installation& installation, QProcess& child);
    // Runs a child restore to its end and checks that every live file is the
    // restored one and that no temporary is left.
    void RestoreToTheEnd(Installation& installation);
    // Every live file and every restored copy is whole: old or new.
    void CheckWhole(Installation& installation, const QString& point);
};

void RestoreKillTest::StartChild(Installation& installation, QProcess& child)
{
    for (const auto& [live, copy] : kLiveFiles)
        installation.WriteUserFile(live, Content(live, false));
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildSwitch)});
    QVERIFY(child.waitForStarted());
}

void RestoreKillTest::RestoreToTheEnd(Installation& installation)
{
    QProcess child;
    StartChild(installation, child);
    QVERIFY(child.waitForFinished(kRunTimeoutMs));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    for (const auto& [live, copy] : kLiveFiles)
        QVERIFY2(installation.ReadUserFile(live) == Content(live, true), live.c_str());
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(installation.UserData()))
        QVERIFY2(!platform::ReplacementFile::IsTemporaryName(entry.path().filename().string()), entry.path().c_str());
}

void RestoreKillTest::CheckWhole(Installation& installation, const QString& point)
{
    for (const auto& [live, copy] : kLiveFiles) {
        const std::string bytes = installation.ReadUserFile(live);
        QVERIFY2(bytes == Content(live, false) || bytes == Content(live, true), qPrintable(point + " " + live.c_str()));
        if (installation.UserFileExists(copy)) {
            QVERIFY2(installation.ReadUserFile(copy) == Content(live, true), qPrintable(point + " " + copy.c_str()));
        }
    }
}

void RestoreKillTest::killedRestoreLeavesWholeFilesAndTheNextRunSucceeds()
{
    Installation installation;
    installation.Dir().AddDrive('E', {.type = "fixed"});
    // The set, taken from the user data directory as the backup writes it;
    // the restored copies then go, so that every run writes them anew.
    WriteRightsBackup(installation, "Backup\\dexright.dbk", {{"KV-1", "曲 1", ""}});
    std::vector<std::string> files = {installation.UserDataDir() + "Backup\\dexright.dbk"};
    for (const auto& [live, copy] : kLiveFiles) {
        installation.WriteUserFile(copy, Content(live, true));
        files.push_back(installation.UserDataDir() + copy);
    }
    for (int i = 0; i < 4; ++i) {
        const std::string track = "Music\\track" + std::to_string(i) + ".wav";
        installation.WriteUserFile(track, std::string(8 * MiB, char('0' + i)));
        files.push_back(installation.UserDataDir() + track);
    }
    QVERIFY(WriteSet(files, installation.UserDataDir(), {"E:\\BKUP_001.KVA"}, {int(files.size())}));
    fs::remove_all(installation.UserFile("Backup"));
    fs::remove_all(installation.UserFile("Music"));

    QElapsedTimer clock;
    clock.start();
    RestoreToTheEnd(installation);
    if (QTest::currentTestFailed())
        return;
    const qint64 runMs = clock.elapsed();

    const auto beside = [&](const std::string& name) {
        return [&installation, name] { return installation.UserFileExists(name); };
    };
    std::vector<std::pair<QString, std::function<void(QProcess&)>>> points;
    for (int k = 1; k <= kTimedKills; ++k) {
        const qint64 at = runMs * k / (kTimedKills + 1);
        points.emplace_back(QStringLiteral("after %1 ms").arg(at),
                            [at](QProcess&) { std::this_thread::sleep_for(std::chrono::milliseconds(at)); });
    }
    points.emplace_back(QStringLiteral("once the safety copy is made"),
                        [&](QProcess& child) { Poll(beside("Packages\\VtData.mdb~~"), child); });
    points.emplace_back(QStringLiteral("writing the database beside the live one"), [&](QProcess& child) {
        const fs::path database = installation.UserFile("Packages\\VtData.mdb");
        Poll([&] { return testsupport::WritingReplacement(database, pid_t(child.processId())); }, child);
    });

    for (const auto& [point, wait] : points) {
        fs::remove(installation.UserFile("Packages\\VtData.mdb~~"));
        QProcess child;
        StartChild(installation, child);
        wait(child);
        child.kill();
        child.waitForFinished();
        QCOMPARE(child.state(), QProcess::NotRunning);
        CheckWhole(installation, point);
        RestoreToTheEnd(installation);
        if (QTest::currentTestFailed())
            return;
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
