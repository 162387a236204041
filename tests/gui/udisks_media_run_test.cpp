// A backup run (page 114) onto USB sticks that a real disk service mounts:
// udisks2 and udev on a system bus of their own, the sticks on loop devices
// (support/disk_service_kit.h), and the default drive map (no drives.ini,
// the media root /media) giving them their letters. The run fills the first
// stick and has udisks unmount it before it asks for the next medium; the
// user pulls it, puts another stick in and answers the change-media dialog
// with that stick's letter before anything has mounted it, and the run has
// udisks mount it and ends on it, and has udisks unmount that one too once
// its last volume is verified. A restore (page 116) from two sticks has each
// unmounted once it is read, but never the stick that holds the user data
// directory. Nothing may land on the disk below a mount point. Skipped,
// saying why, where the kit cannot start.
#include "app/kv_backup_wiz.h"
#include "pages/change_media_dlg.h"
#include "pages/message_texts.h"
#include "platform/config.h"
#include "platform/drive_map.h"
#include "platform/registry.h"
#include "support/disk_service_kit.h"
#include "support/drive_controls.h"
#include "support/expected_texts.h"
#include "support/media_dialogs.h"
#include "support/message_boxes.h"
#include "support/sheet_driver.h"
#include "support/test_dir.h"
#include "support/volume_files.h"

#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace guitest;
using testsupport::DiskServiceKit;
namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 8;
constexpr std::uint64_t kFileBytes = 512 << 10;
// Its ext4 file system leaves about 2.4 MiB free: some of the pieces, not all.
constexpr std::uint64_t kSmallStick = 4 << 20;
constexpr std::uint64_t kLargeStick = 16 << 20;
// Room for a set and the user data it restores.
constexpr std::uint64_t kHomeStick = 64 << 20;
// With the 1 MiB the full check adds, 64 KiB beyond the piece stay free.
constexpr DWORD kSmallMargin = 0x100000 + 0x10000;
constexpr DWORD kRemovableMax = 0x7FFFFFFF;

// The drive root ("D:\") of the medium mounted at point, or "".
std::string RootOf(const std::string& point)
{
    std::string path;
    return platform::ToDrivePath(point, path) && path.size() == 3 ? path : "";
}

// The drive root of a removable device that the map lists without its
// medium, or "".
std::string RootOfDevice(const std::string& device)
{
    for (const platform::DriveSpec& drive : *platform::Drives()) {
        if (drive.device == device)
            return std::string(1, drive.letter) + ":\\";
    }
    return "";
}

// A folder that a medium was mounted on has nothing of the run below it.
bool NothingBelow(const std::string& point)
{
    return !fs::exists(point) || fs::is_empty(point);
}

int PageAfter114(const CKvBackupWiz& sheet)
{
    const std::vector<int>& order = sheet.GetPageOrder();
    const auto it = std::find(order.begin(), order.end(), 114);
    return it == order.end() || it + 1 == order.end() ? -1 : *(it + 1);
}

// The configuration of the default drive map, with the user data directory
// at the host folder userData (by default the test's folder on C:, the
// host's root) named in the registry.
std::string UseDefaultMap(testsupport::TestDir& dir, fs::path userData = {})
{
    if (userData.empty())
        userData = dir.Root() / "Korvale";
    const fs::path drivesIni = dir.ConfigDir() / "drives.ini";
    fs::remove(drivesIni);
    platform::ReloadConfig();
    std::string userDataDir;
    if (!platform::ToDrivePath(userData.string(), userDataDir))
        return "";
    userDataDir += "\\";
    dir.SetRegistry(platform::kKorvaleKey, "UserDataDir", userDataDir);
    fs::remove(drivesIni);
    platform::ReloadConfig();
    return userDataDir;
}

// The user's files of the run, as drive paths: the rights file and the
// database copy first, then music files.
std::vector<std::string> WriteRunFiles(const fs::path& userData, const std::string& userDataDir)
{
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) {
        const std::string relative = i == 0   ? "Backup/dexright.dbk"
                                     : i == 1 ? "Backup/VtData.mdb"
                                              : "Music/track" + std::to_string(i - 1) + ".kvm";
        std::string bytes = relative + ":";
        bytes.resize(kFileBytes, char('a' + i));
        testsupport::TestDir::WriteFile(userData / relative, bytes);
        std::string drivePath = userDataDir + relative;
        std::replace(drivePath.begin(), drivePath.end(), '/', '\\');
        paths.push_back(drivePath);
    }
    return paths;
}

// The sheet on the restore run of the set on the drive of root.
void StartRestore(CKvBackupWiz& sheet, const std::string& root)
{
    sheet.m_bRestoreMode = true;
    sheet.SetDriveRoot(root);
    sheet.SetVolumePrefix("BKUP_");
    sheet.SetFreeMargin(kSmallMargin);
    StartOn(sheet, 116);
}

bool Unmounted(const DiskServiceKit& kit, const std::string& device)
{
    return DiskServiceKit::MountPointOf(device).empty() &&
           kit.ServiceLog().find("Unmounted " + device + " on behalf") != std::string::npos;
}

}  // namespace

class UdisksMediaRunTest : public QObject {
    Q_OBJECT

private slots:
    void cleanupTestCase();
    void fullStickReleasedPulledAndSwapped();
    void restoreReleasesEachStickOnceRead();
    void restoreKeepsTheStickHoldingTheUserData();
};

void UdisksMediaRunTest::cleanupTestCase()
{
    unsetenv(platform::kMediaRootsVariable);
}

void UdisksMediaRunTest::fullStickReleasedPulledAndSwapped()
{
    testsupport::TestDir dir;
    DiskServiceKit kit;
    if (!kit.Start())
        QSKIP(qPrintable("skipped, the disk service kit cannot start: " + QString::fromStdString(kit.WhyNot())));
    setenv(platform::kMediaRootsVariable, "/media", 1);
    const std::string userDataDir = UseDefaultMap(dir);
    QVERIFY(!userDataDir.empty());
    const std::vector<std::string> files = WriteRunFiles(dir.Root() / "Korvale", userDataDir);

    const std::string first = kit.AttachStick("KVFIRST", kSmallStick, true);
    QVERIFY2(!first.empty(), kit.WhyNot().c_str());
    const std::string firstPoint = kit.Mount(first);
    QVERIFY2(!firstPoint.empty(), kit.WhyNot().c_str());
    const std::string firstRoot = RootOf(firstPoint);
    QVERIFY2(!firstRoot.empty(), "the default map does not reach the stick");

    // At the dialog: what the release left, then the swap.
    std::string mountedAtDialog = "(no dialog)";
    bool unmountedByService = false;
    bool nothingBelowFirst = false;
    bool pulled = false;
    bool secondListed = false;
    std::string second, secondPoint, secondRoot;
    MessageBoxes seenBoxes;
    MediaDialogs seenDialogs;
    seenDialogs.Inspect([&](CChangeMediaDlg& dialog) {
        if (!second.empty())
            return;
        mountedAtDialog = DiskServiceKit::MountPointOf(first);
        unmountedByService = kit.ServiceLog().find("Unmounted " + first + " on behalf") != std::string::npos;
        nothingBelowFirst = NothingBelow(firstPoint);
        pulled = kit.Detach(first);
        second = kit.AttachStick("KVSECOND", kLargeStick, true);
        secondRoot = RootOfDevice(second);
        const QString letter = QString::fromStdString(secondRoot.substr(0, 2));
        // The dialog's list follows the stick put in.
        secondListed =
            QTest::qWaitFor([&] { return !letter.isEmpty() && DriveEntries(dialog).contains(letter); }, 5000);
        seenDialogs.Choose(letter);
    });

    CKvBackupWiz sheet(QString{});
    sheet.SetDriveRoot(firstRoot);
    sheet.SetVolumePrefix("BKUP_");
    sheet.SetRightsFile(files.at(0));
    sheet.SetDatabasePath(files.at(1));
    sheet.SetFreeMargin(kSmallMargin);
    sheet.SetMaxVolumeSize(kRemovableMax);
    for (const std::string& file : files)
        sheet.GetArchive().AddFile(file);
    StartOn(sheet, 114);
    QTRY_VERIFY_WITH_TIMEOUT(sheet.currentId() != 114 || !sheet.isVisible(), kRunTimeoutMs);

    QCOMPARE(seenBoxes.Descriptions(), QString());
    QVERIFY2(!secondRoot.empty(), ("the second stick was not listed: " + kit.WhyNot()).c_str());
    secondPoint = "/media/root/KVSECOND";
    QVERIFY2(kit.ServiceLog().find("Mounted " + second + " at " + secondPoint) != std::string::npos,
             "the second stick was not mounted through udisks");
    QCOMPARE(seenDialogs.Seen(),
             QStringList{kText218 + " / " + kText215 + " -> " + QString::fromStdString(secondRoot.substr(0, 2))});
    QCOMPARE(sheet.currentId(), PageAfter114(sheet));
    QCOMPARE(QString::fromStdString(DiskServiceKit::MountPointOf(second)), QString());
    QVERIFY2(kit.ServiceLog().find("Unmounted " + second + " on behalf") != std::string::npos,
             "the last stick was not unmounted through udisks");
    QCOMPARE(QString::fromStdString(mountedAtDialog), QString());
    QVERIFY2(unmountedByService, "the full stick was not unmounted through udisks");
    QVERIFY2(nothingBelowFirst, "written to the disk below the first stick's mount point");
    QVERIFY2(pulled, kit.WhyNot().c_str());
    QVERIFY2(secondListed, "the dialog's drive list did not show the stick put in");

    QVERIFY2(NothingBelow(secondPoint), "written to the disk below the second stick's mount point");
    QCOMPARE(kit.Mount(second), secondPoint);
    VolumeHeaderFields onSecond;
    QVERIFY(ReadVolumeHeader(fs::path(secondPoint) / "BKUP_002.KVA", onSecond));
    QCOMPARE(onSecond.index, 1);
    QCOMPARE(onSecond.continued, 0);
    QVERIFY(!fs::exists(fs::path(secondPoint) / "BKUP_001.KVA"));
    QVERIFY2(kit.Unmount(second), kit.WhyNot().c_str());

    // The first stick, put back in, holds the first volume.
    const std::string back = kit.Reattach("KVFIRST", true);
    QVERIFY2(!back.empty(), kit.WhyNot().c_str());
    const std::string backPoint = kit.Mount(back);
    QVERIFY2(!backPoint.empty(), kit.WhyNot().c_str());
    VolumeHeaderFields onFirst;
    QVERIFY(ReadVolumeHeader(fs::path(backPoint) / "BKUP_001.KVA", onFirst));
    QCOMPARE(onFirst.index, 0);
    QCOMPARE(onFirst.continued, 1);
    QCOMPARE(onFirst.setId, onSecond.setId);
    QVERIFY(onFirst.records > 0 && onSecond.records > 0);
    QCOMPARE(onFirst.records + onSecond.records, std::uint32_t(kFiles));
    QVERIFY(!fs::exists(fs::path(backPoint) / "BKUP_002.KVA"));
    QVERIFY2(kit.Stop(), kit.WhyNot().c_str());
}

// A set on two sticks: the first is unmounted once its volume is read and
// before the next medium is asked for, the second once the set is read.
void UdisksMediaRunTest::restoreReleasesEachStickOnceRead()
{
    testsupport::TestDir dir;
    DiskServiceKit kit;
    if (!kit.Start())
        QSKIP(qPrintable("skipped, the disk service kit cannot start: " + QString::fromStdString(kit.WhyNot())));
    setenv(platform::kMediaRootsVariable, "/media", 1);
    const std::string userDataDir = UseDefaultMap(dir);
    QVERIFY(!userDataDir.empty());
    const fs::path userData = dir.Root() / "Korvale";
    const std::vector<std::string> files = WriteRunFiles(userData, userDataDir);
    const std::string first = kit.AttachStick("KVREAD1", kLargeStick, true);
    const std::string second = kit.AttachStick("KVREAD2", kLargeStick, true);
    QVERIFY2(!first.empty() && !second.empty(), kit.WhyNot().c_str());
    const std::string firstPoint = kit.Mount(first);
    const std::string secondPoint = kit.Mount(second);
    QVERIFY2(!firstPoint.empty() && !secondPoint.empty(), kit.WhyNot().c_str());
    const std::string firstRoot = RootOf(firstPoint);
    const std::string writtenSecondRoot = RootOf(secondPoint);
    QVERIFY2(!firstRoot.empty() && !writtenSecondRoot.empty(), "the default map does not reach the sticks");
    QVERIFY(WriteSet(files, userDataDir, {firstRoot + "BKUP_001.KVA", writtenSecondRoot + "BKUP_002.KVA"}, {4, 4}));
    QVERIFY2(kit.Unmount(second) && kit.Detach(second), kit.WhyNot().c_str());
    fs::remove_all(userData / "Music");

    bool firstReleased = false;
    std::string secondAgain, secondRoot;
    MessageBoxes seenBoxes;
    MediaDialogs seenDialogs;
    seenDialogs.Inspect([&](CChangeMediaDlg&) {
        if (!secondAgain.empty())
            return;
        firstReleased = Unmounted(kit, first);
        kit.Detach(first);
        secondAgain = kit.Reattach("KVREAD2", true);
        // The map lists the stick put in once udev has told of it.
        if (!QTest::qWaitFor([&] { return !(secondRoot = RootOfDevice(secondAgain)).empty(); }, 5000))
            return;
        seenDialogs.Choose(QString::fromStdString(secondRoot.substr(0, 2)));
    });
    CKvBackupWiz sheet(QString{});
    StartRestore(sheet, firstRoot);
    QTRY_VERIFY_WITH_TIMEOUT(sheet.currentId() != 116 || !sheet.isVisible(), kRunTimeoutMs);

    QCOMPARE(seenBoxes.Descriptions(), QString());
    QVERIFY2(!secondRoot.empty(), ("the second stick was not listed: " + kit.WhyNot()).c_str());
    QCOMPARE(seenDialogs.Seen(), QStringList{QStringLiteral("%1 / %2 -> %3")
                                                 .arg(Message(219, 1).text, Message(220, 2).text,
                                                      QString::fromStdString(secondRoot.substr(0, 2)))});
    QVERIFY2(firstReleased, "the first stick was not unmounted through udisks before the dialog");
    QVERIFY2(Unmounted(kit, secondAgain), "the last stick was not unmounted through udisks");
    QVERIFY2(NothingBelow(secondPoint), "written to the disk below the second stick's mount point");
    for (int i = 2; i < kFiles; ++i) {
        const std::string relative = "Music/track" + std::to_string(i - 1) + ".kvm";
        const std::string bytes = testsupport::TestDir::ReadFile(userData / relative);
        QCOMPARE(bytes.size(), std::size_t(kFileBytes));
        QVERIFY2(bytes.starts_with(relative + ":") && bytes.back() == char('a' + i), relative.c_str());
    }
    QVERIFY2(kit.Stop(), kit.WhyNot().c_str());
}

// The user data directory on the stick the set is read from: the stick stays
// mounted after the restore.
void UdisksMediaRunTest::restoreKeepsTheStickHoldingTheUserData()
{
    testsupport::TestDir dir;
    DiskServiceKit kit;
    if (!kit.Start())
        QSKIP(qPrintable("skipped, the disk service kit cannot start: " + QString::fromStdString(kit.WhyNot())));
    setenv(platform::kMediaRootsVariable, "/media", 1);
    const std::string stick = kit.AttachStick("KVHOME", kHomeStick, true);
    QVERIFY2(!stick.empty(), kit.WhyNot().c_str());
    const std::string point = kit.Mount(stick);
    QVERIFY2(!point.empty(), kit.WhyNot().c_str());
    fs::create_directories(fs::path(point) / "Korvale");
    const std::string userDataDir = UseDefaultMap(dir, fs::path(point) / "Korvale");
    QVERIFY(!userDataDir.empty());
    const std::string root = userDataDir.substr(0, 3);
    const std::vector<std::string> files = WriteRunFiles(fs::path(point) / "Korvale", userDataDir);
    QVERIFY(WriteSet(files, userDataDir, {root + "BKUP_001.KVA"}, {}));

    MessageBoxes seenBoxes;
    CKvBackupWiz sheet(QString{});
    StartRestore(sheet, root);
    QTRY_VERIFY_WITH_TIMEOUT(sheet.currentId() != 116 || !sheet.isVisible(), kRunTimeoutMs);

    QCOMPARE(seenBoxes.Descriptions(), QString());
    QVERIFY(sheet.isVisible());
    QCOMPARE(DiskServiceKit::MountPointOf(stick), point);
    QVERIFY2(kit.ServiceLog().find("Unmounted " + stick) == std::string::npos, "the user data's stick was unmounted");
    QVERIFY2(kit.Unmount(stick), kit.WhyNot().c_str());
    QVERIFY2(kit.Stop(), kit.WhyNot().c_str());
}

QTEST_MAIN(UdisksMediaRunTest)
#include "udisks_media_run_test.moc"
