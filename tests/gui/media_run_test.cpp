// A backup run (page 114) on a drive declared on a mount point, with real
// media (tmpfs mounts) that the user swaps or pulls: a full stick swapped for
// another in the change-media dialog, and a stick pulled while a volume is
// written or verified, and a stick pulled while a restore (page 116) reads
// it. The system bus is pointed at nothing, so that the
// unmount before the swap finds no disk service and the run goes on quietly;
// one test has a bus that never answers, and Cancel ends the wait for it.
// Nothing may ever land on the disk below the mount point.
#include "app/kv_backup_wiz.h"
#include "archive/volume_format.h"
#include "pages/change_media_dlg.h"
#include "support/expected_texts.h"
#include "support/fake_system_bus.h"
#include "support/installation.h"
#include "support/media_dialogs.h"
#include "support/message_boxes.h"
#include "support/sheet_driver.h"
#include "support/tmpfs_mount.h"
#include "support/volume_files.h"
#include "support/worker_calls.h"

#include <QtTest>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace guitest;
using testsupport::TmpfsMount;
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kFileBytes = 204800;
// Three pieces of kFileBytes fill it under kSmallMargin.
constexpr std::uint64_t kSmallStick = 716800;
constexpr std::uint64_t kLargeStick = 64 << 20;
// With the 1 MiB the full check adds, 64 KiB beyond the piece stay free.
constexpr DWORD kSmallMargin = 0x100000 + 0x10000;
constexpr DWORD kRemovableMax = 0x7FFFFFFF;

bool HeaderWritten(const fs::path& volume)
{
    VolumeHeaderFields fields;
    return ReadVolumeHeader(volume, fields);
}

}  // namespace

class MediaRunTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void mediaSwappedAndPulled_data();
    void mediaSwappedAndPulled();
    void stickPulledWhileRestoring();
    void cancelEndsTheWaitForTheUnmount();
};

void MediaRunTest::initTestCase()
{
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/korvale-test-bus", 1);
}

void MediaRunTest::cleanupTestCase()
{
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

void MediaRunTest::mediaSwappedAndPulled_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("dialogs");
    QTest::addColumn<QStringList>("volumes");  // on the first stick, then on the second

    QTest::newRow("full stick swapped for another")
        << "swap" << QStringList() << QStringList{kText218 + " / " + kText215 + " -> E:"}
        << QStringList{"volume 1: 3 records, continued 1", "volume 2: 3 records, continued 0"};
    QTest::newRow("stick pulled while a volume is written")
        << "pulled writing" << QStringList{ErrorBoxText(kText210)} << QStringList() << QStringList();
    QTest::newRow("stick pulled while a volume is verified")
        << "pulled verifying" << QStringList{ErrorBoxText(kText210)} << QStringList() << QStringList();
}

void MediaRunTest::mediaSwappedAndPulled()
{
    QFETCH(QString, event);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, dialogs);
    QFETCH(QStringList, volumes);
    Installation installation;
    const fs::path point = installation.Dir().AddDrive('E', {.type = "removable", .mountPoint = true});
    // Both sticks come from the same device path, the port they are put in.
    auto stick = std::make_unique<TmpfsMount>(point, kSmallStick, "/dev/null");
    if (!stick->Mounted())
        QSKIP("skipped, mounting refused");
    const std::vector<std::string> files = installation.WriteRunFiles(6, kFileBytes);
    MessageBoxes seenBoxes;
    for (int i = 0; i < boxes.size(); ++i)
        seenBoxes.Answer(kOk);
    MediaDialogs seenDialogs;
    // The user takes the full stick out (keeping what it holds) and puts
    // the other one in before answering the dialog.
    const fs::path kept = installation.Dir().Root() / "first-stick";
    seenDialogs.Inspect([&](CChangeMediaDlg&) {
        fs::create_directories(kept);
        fs::copy(point, kept, fs::copy_options::recursive);
        stick.reset();
        stick = std::make_unique<TmpfsMount>(point, kLargeStick, "/dev/null");
    });
    if (event == "swap")
        seenDialogs.Choose("E:");
    const fs::path volume = point / "BKUP_001.KVA";
    CKvBackupWiz sheet(QString{});
    sheet.SetDriveRoot("E:\\");
    sheet.SetVolumePrefix("BKUP_");
    sheet.SetRightsFile(files.at(0));
    sheet.SetDatabasePath(files.at(1));
    sheet.SetFreeMargin(kSmallMargin);
    sheet.SetMaxVolumeSize(kRemovableMax);
    for (const std::string& file : files)
        sheet.GetArchive().AddFile(file);
    WorkerCalls pull(sheet.page(114),
                     [&] {
                         const bool pulling =
                             (event == "pulled writing" && fs::exists(volume) && !HeaderWritten(volume)) ||
                             (event == "pulled verifying" && fs::exists(volume) && HeaderWritten(volume));
                         if (pulling && stick)
                             stick->Detach();
                     },
                     {});

    StartOn(sheet, 114);
    if (event == "swap")
        QTRY_VERIFY_WITH_TIMEOUT(sheet.currentId() != 114, kRunTimeoutMs);
    else
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.isVisible(), kRunTimeoutMs);

    QStringList seen;
    for (const SeenBox& box : seenBoxes.Seen())
        seen << box.Describe();
    QCOMPARE(seen, boxes);
    QCOMPARE(seenDialogs.Seen(), dialogs);
    QStringList written;
    for (const fs::path& file : {kept / "BKUP_001.KVA", point / "BKUP_002.KVA"}) {
        if (fs::exists(file))
            written << DescribeVolume(file);
    }
    QCOMPARE(written, volumes);
    stick.reset();
    QVERIFY2(fs::is_empty(point), "written to the disk below the mount point");
}

// The set spans several of the reader's blocks, so that reads follow the pull.
void MediaRunTest::stickPulledWhileRestoring()
{
    Installation installation;
    const fs::path point = installation.Dir().AddDrive('E', {.type = "removable", .mountPoint = true});
    TmpfsMount stick(point, kLargeStick, "/dev/null");
    if (!stick.Mounted())
        QSKIP("skipped, mounting refused");
    const std::vector<std::string> files = installation.WriteRunFiles(8, 3 * kFileBytes);
    QVERIFY(WriteSet(files, installation.UserDataDir(), {"E:\\BKUP_001.KVA"}, {int(files.size())}));
    fs::remove_all(installation.UserData() / "Music");
    MessageBoxes seenBoxes;
    seenBoxes.Answer(kOk);
    MediaDialogs seenDialogs;
    CKvBackupWiz sheet(QString{});
    sheet.m_bRestoreMode = true;
    sheet.SetDriveRoot("E:\\");
    sheet.SetVolumePrefix("BKUP_");
    sheet.SetFreeMargin(kSmallMargin);
    sheet.SetRightsFile("D:\\elsewhere\\rights.dbk");
    sheet.SetDatabasePath("D:\\elsewhere\\VtData.mdb");
    WorkerCalls pull(sheet.page(116), [&] { stick.Detach(); }, {});

    StartOn(sheet, 116);
    QTRY_VERIFY_WITH_TIMEOUT(!sheet.isVisible(), kRunTimeoutMs);

    QStringList seen;
    for (const SeenBox& box : seenBoxes.Seen())
        seen << box.Describe();
    QCOMPARE(seen, QStringList{ErrorBoxText(kText208)});
    QCOMPARE(seenDialogs.Seen(), QStringList());
    QVERIFY2(!fs::exists(installation.UserData() / "Music" / "track6.kvm"),
             "the last file, after the pull, was restored");
    QVERIFY2(fs::is_empty(point), "written to the disk below the mount point");
}

// The full stick is being unmounted and the disk service does not answer:
// a Cancel confirmed meanwhile ends the wait at once, and the run stops
// without asking for the next medium; the sheet's end waits for no service.
void MediaRunTest::cancelEndsTheWaitForTheUnmount()
{
    Installation installation;
    const fs::path point = installation.Dir().AddDrive('E', {.type = "removable", .mountPoint = true});
    TmpfsMount stick(point, kSmallStick, "/dev/null");
    if (!stick.Mounted())
        QSKIP("skipped, mounting refused");
    testsupport::FakeSystemBus bus(installation.Dir().Root(), testsupport::FakeSystemBus::Behaviour::Silent);
    QVERIFY(bus.Ready());
    const std::vector<std::string> files = installation.WriteRunFiles(6, kFileBytes);
    MessageBoxes seenBoxes;
    seenBoxes.Answer(QStringLiteral("はい(Y)"));
    MediaDialogs seenDialogs;
    auto sheet = std::make_unique<CKvBackupWiz>(QString{});
    sheet->SetDriveRoot("E:\\");
    sheet->SetVolumePrefix("BKUP_");
    sheet->SetRightsFile(files.at(0));
    sheet->SetDatabasePath(files.at(1));
    sheet->SetFreeMargin(kSmallMargin);
    sheet->SetMaxVolumeSize(kRemovableMax);
    for (const std::string& file : files)
        sheet->GetArchive().AddFile(file);

    std::optional<WorkerCalls> calls(std::in_place, sheet->page(114), std::function<void()>(),
                                     [] { return QStringLiteral("call"); });

    StartOn(*sheet, 114);
    QTRY_COMPARE_WITH_TIMEOUT(bus.Connections(), 1, kRunTimeoutMs);
    const qsizetype callsBefore = calls->Probes().size();
    QVERIFY(Click(*sheet, IDCANCEL));
    // The worker goes on at once: its next call to the window comes.
    QTRY_VERIFY_WITH_TIMEOUT(calls->Probes().size() > callsBefore, 1000);
    // The window closes once the run has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->isVisible(), kRunTimeoutMs);
    calls.reset();
    const auto start = std::chrono::steady_clock::now();
    sheet.reset();
    const auto took = std::chrono::steady_clock::now() - start;
    QVERIFY2(took < std::chrono::seconds(1),
             qPrintable(QStringLiteral("the sheet's end took %1 ms")
                            .arg(std::chrono::duration_cast<std::chrono::milliseconds>(took).count())));
    QCOMPARE(seenBoxes.Descriptions(), QuestionBoxText(kText207));
    QCOMPARE(seenDialogs.Seen(), QStringList());
}

QTEST_MAIN(MediaRunTest)
#include "media_run_test.moc"
