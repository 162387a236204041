// The sheet destroyed while a worker page runs: the worker has stopped, and
// left what a stopped run leaves, before the memory of its page goes. The
// worker is held in its first call to the user-interface thread, which the
// test keeps from running, and the sheet is destroyed from there. A sheet that
// left its workers running would have them call pages that are gone, which
// the check at the page's destruction sees (and AddressSanitizer with it).
#include "app/kv_backup_wiz.h"
#include "support/drive_set.h"
#include "support/file_being_replaced.h"
#include "support/installation.h"
#include "support/message_boxes.h"
#include "support/rights_setup.h"
#include "support/sheet_driver.h"
#include "support/volume_files.h"

#include <QEvent>
#include <QWizardPage>
#include <QtTest>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

using namespace guitest;
namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kFiles = {"Backup\\dexright.dbk", "Backup\\VtData.mdb", "Music\\track0.kvm",
                                         "Music\\track1.kvm"};

void WriteFiles(const Installation& installation)
{
    for (const std::string& relative : kFiles)
        installation.WriteUserFile(relative, relative + std::string(32768, 'x'));
}

std::vector<std::string> UserPaths(const Installation& installation)
{
    std::vector<std::string> paths;
    for (const std::string& relative : kFiles)
        paths.push_back(installation.UserDataDir() + relative);
    return paths;
}

// Keeps every call of a worker from running: the worker waits in the first
// one until its page goes away.
class HeldCalls : public QObject {
public:
    explicit HeldCalls(QObject* page) : m_page(page) { m_page->installEventFilter(this); }
    ~HeldCalls() override
    {
        if (m_page)
            m_page->removeEventFilter(this);
    }

    bool Held() const { return m_bHeld; }
    void Release() { m_page = nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_page || event->type() != QEvent::MetaCall)
            return false;
        m_bHeld = true;
        return true;
    }

private:
    QObject* m_page;
    bool m_bHeld = false;
};

// A worker page, the run the test sets up for it, and what its worker leaves
// once it has stopped: not there while it is held, there when it has ended.
struct WorkerRun {
    const char* name;
    int pageId;
    std::function<void(Installation&, CKvBackupWiz&)> prepare;
    std::function<bool(Installation&)> stopped;
};

bool ComponentReturned(Installation& installation)
{
    return ScriptedCalls(installation).size() == 1;
}

const WorkerRun kRuns[] = {
    // The rights component has been told to stop and has returned.
    {"rights backup", 112,
     [](Installation& installation, CKvBackupWiz& sheet) {
         UseScriptedRights(installation, {.progress = "0,50,100"});
         sheet.SetRightsFile(installation.UserDataDir() + "Backup\\dexright.dbk");
     },
     ComponentReturned},
    // The volume being written is deleted.
    {"backup run", 114,
     [](Installation& installation, CKvBackupWiz& sheet) {
         DeclareDrives(installation.Dir(), "E:fixed");
         WriteFiles(installation);
         sheet.SetDriveRoot("E:\\");
         sheet.SetVolumePrefix("BKUP_");
         sheet.SetRightsFile(UserPaths(installation).at(0));
         sheet.SetDatabasePath(UserPaths(installation).at(1));
         sheet.SetFreeMargin(0x3200000);
         sheet.SetMaxVolumeSize(0x1F400000);
         for (const std::string& path : UserPaths(installation))
             sheet.GetArchive().AddFile(path);
     },
     [](Installation& installation) { return !fs::exists(DriveFolder(installation.Dir(), 'E') / "BKUP_001.KVA"); }},
    // The file it was asked to begin, opened empty beside its place, is put in place or dropped.
    {"restore run", 116,
     [](Installation& installation, CKvBackupWiz& sheet) {
         DeclareDrives(installation.Dir(), "E:fixed");
         WriteFiles(installation);
         if (!WriteSet(UserPaths(installation), installation.UserDataDir(), {"E:\\BKUP_001.KVA"}, {int(kFiles.size())}))
             QFAIL("cannot write the backup set");
         fs::remove_all(installation.UserData() / "Backup");
         fs::remove_all(installation.UserData() / "Music");
         sheet.m_bRestoreMode = true;
         sheet.SetDriveRoot("E:\\");
         sheet.SetVolumePrefix("BKUP_");
         sheet.SetFreeMargin(0x3200000);
     },
     [](Installation& installation) {
         return !testsupport::WritingReplacement(installation.UserFile(kFiles.front()), ::getpid());
     }},
    {"rights restore", 118,
     [](Installation& installation, CKvBackupWiz& sheet) {
         UseScriptedRights(installation, {.progress = "0,50,100"});
         sheet.SetRightsFile("C:\\Korvale\\Backup\\dexright.dbk");
     },
     ComponentReturned},
};

}  // namespace

class SheetDestroyedMidRunTest : public QObject {
    Q_OBJECT

private slots:
    void workerEndsBeforeItsPageGoes_data();
    void workerEndsBeforeItsPageGoes();
};

void SheetDestroyedMidRunTest::workerEndsBeforeItsPageGoes_data()
{
    QTest::addColumn<int>("run");
    for (int i = 0; i < int(std::size(kRuns)); ++i)
        QTest::newRow(kRuns[i].name) << i;
}

void SheetDestroyedMidRunTest::workerEndsBeforeItsPageGoes()
{
    QFETCH(int, run);
    const WorkerRun& worker = kRuns[run];
    Installation installation;
    MessageBoxes boxes;
    // Declared before the sheet, which goes first even when a check fails.
    std::optional<HeldCalls> calls;
    int stoppedWhenPageWent = -1;
    auto sheet = std::make_unique<CKvBackupWiz>(QString{});
    worker.prepare(installation, *sheet);
    if (QTest::currentTestFailed())
        return;
    QWizardPage* page = sheet->page(worker.pageId);
    QVERIFY(page);
    calls.emplace(page);
    connect(
        page, &QObject::destroyed, this,
        [&] {
            calls->Release();
            stoppedWhenPageWent = worker.stopped(installation) ? 1 : 0;
        },
        Qt::DirectConnection);

    StartOn(*sheet, worker.pageId);
    QTRY_VERIFY_WITH_TIMEOUT(calls->Held(), kRunTimeoutMs);
    QCOMPARE(sheet->currentId(), worker.pageId);
    QVERIFY(!worker.stopped(installation));

    sheet.reset();
    QCOMPARE(stoppedWhenPageWent, 1);
    QCOMPARE(boxes.Descriptions(), QString());
}

QTEST_MAIN(SheetDestroyedMidRunTest)
#include "sheet_destroyed_mid_run_test.moc"
