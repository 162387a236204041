// What the live drive map costs. Baseline: the same map frozen, which is read
// once as the map was before it followed the mounts.
// 1. Drive questions per second (type, free space, path translation, medium
//    present) on a drive declared on a mount point, live against frozen.
// 2. The wizard's backup run (page 114) of the 1 GiB bench tree onto that
//    drive, live against frozen, taking turns at going first; the ratio is
//    the median of the rounds' ratios, robust against a round that another
//    program on the machine slowed down (goal: at most 1.02x), and their
//    geometric mean.
// The tree and the medium are tmpfs mounts, so that the disk adds no noise;
// where mounting is refused, plain folders stand in and the output says so.
#include "app/kv_backup_wiz.h"
#include "bench_tree.h"
#include "pages/backup_progress_page.h"
#include "pages/drive_list.h"
#include "platform/config.h"
#include "platform/drive_map.h"
#include "platform/volume_info.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/mount.h>

namespace fs = std::filesystem;
using namespace bench;

namespace {

constexpr int kQuestions = 200000;
constexpr int kRounds = 9;
constexpr int kRunTimeoutMs = 300000;

bool MountTmpfs(const fs::path& folder)
{
    fs::create_directories(folder);
    return ::mount("kvbench", folder.c_str(), "tmpfs", 0, "size=4g") == 0;
}

double QuestionsPerSecond()
{
    std::uint64_t free = 0;
    std::string host;
    int answers = 0;
    const double seconds = Seconds([&] {
        for (int i = 0; i < kQuestions; ++i) {
            answers += platform::GetDriveType("F:\\") == DRIVE_FIXED;
            answers += platform::GetDiskFreeSpaceEx("F:\\", &free, nullptr, nullptr);
            answers += platform::ToHostPath("F:\\BKUP_001.KVA", host);
            answers += platform::IsMediumPresent("F:\\");
        }
    });
    Check(answers == 4 * kQuestions, "the drive questions");
    return 4 * kQuestions / seconds;
}

double BackupSeconds(const std::vector<std::string>& files, const fs::path& medium)
{
    for (const auto& entry : fs::directory_iterator(medium))
        fs::remove_all(entry.path());
    CKvBackupWiz sheet{QString()};
    sheet.SetDriveRoot("F:\\");
    sheet.SetVolumePrefix("BKUP_");
    SetSizingFromDrive(sheet, "F:\\");
    std::vector<std::string> leftOut;
    sheet.GetArchive().AddFiles(files, leftOut);
    Check(leftOut.empty(), "the backup list");
    QEventLoop loop;
    QObject::connect(&sheet, &QWizard::currentIdChanged, &loop, [&](int id) {
        if (id != CBackupProgressPage::IDD)
            loop.quit();
    });
    QObject::connect(&sheet, &QDialog::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kRunTimeoutMs, &loop, [] { Check(false, "the backup run in time"); });
    const double seconds = Seconds([&] {
        sheet.setStartId(CBackupProgressPage::IDD);
        sheet.show();
        loop.exec();
    });
    Check(sheet.currentId() == CBackupProgressPage::IDD + 1, "the backup run");
    return seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const char* benchDir = std::getenv("BENCH_DIR");
    std::string templ = std::string(benchDir ? benchDir : "/tmp") + "/kvmapbench.XXXXXX";
    Check(mkdtemp(templ.data()) != nullptr, "mkdtemp");
    const fs::path work = templ;
    const fs::path drive = work / "drive", medium = work / "medium";
    const bool driveMounted = MountTmpfs(drive), mediumMounted = MountTmpfs(medium);
    OnFailure([&] {
        ::umount2(drive.c_str(), MNT_DETACH);
        ::umount2(medium.c_str(), MNT_DETACH);
        fs::remove_all(work);
    });
    fs::create_directories(work / "config");
    std::ofstream(work / "config" / "drives.ini")
        << "[C:]\nPath=" << drive.string() << "\nType=fixed\n"
        << "[F:]\nPath=" << medium.string() << "\nType=fixed\nMountPoint=" << (mediumMounted ? 1 : 0) << "\n";
    std::ofstream(work / "config" / "registry.ini")
        << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor Corporation\\Korvale]\nUserDataDir=C:\\Data\\\n";
    setenv(platform::kConfigDirVariable, (work / "config").c_str(), 1);
    QApplication application(argc, argv);
    std::printf("tree and medium: %s\n",
                driveMounted && mediumMounted ? "tmpfs mounts, F: a mount-point drive" : "folders (mounting refused)");

    platform::FreezeDriveMap(true);
    const double frozenRate = QuestionsPerSecond();
    platform::FreezeDriveMap(false);
    const double liveRate = QuestionsPerSecond();
    std::printf("drive questions: live %.0f/s, frozen (baseline) %.0f/s: live takes %.2fx the time\n", liveRate,
                frozenRate, frozenRate / liveRate);

    MakeTree(drive / "Data");
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(drive / "Data")) {
        if (!entry.is_regular_file())
            continue;
        std::string path = "C:\\" + fs::relative(entry.path(), drive).string();
        std::replace(path.begin(), path.end(), '/', '\\');
        files.push_back(path);
    }
    std::sort(files.begin(), files.end());
    std::vector<double> live, frozen;
    // Round 0 warms up and is not counted.
    for (int round = 0; round <= kRounds; ++round) {
        double seconds[2];
        for (int turn = 0; turn < 2; ++turn) {
            const bool liveTurn = (round + turn) % 2 == 0;
            platform::FreezeDriveMap(!liveTurn);
            seconds[liveTurn ? 0 : 1] = BackupSeconds(files, medium);
        }
        platform::FreezeDriveMap(false);
        if (round == 0)
            continue;
        live.push_back(seconds[0]);
        frozen.push_back(seconds[1]);
    }
    double logs = 0;
    std::vector<double> ratios;
    std::printf("backup run (114), %zu files: live", files.size());
    for (double s : live)
        std::printf(" %.2f", s);
    std::printf(" s; frozen");
    for (double s : frozen)
        std::printf(" %.2f", s);
    for (std::size_t i = 0; i < live.size(); ++i) {
        logs += std::log(live[i] / frozen[i]);
        ratios.push_back(live[i] / frozen[i]);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf(" s\nbackup run, live vs frozen (baseline): median %.3fx (goal <= 1.02x), geometric mean %.3fx\n",
                ratios[ratios.size() / 2], std::exp(logs / double(live.size())));
    ::umount2(drive.c_str(), MNT_DETACH);
    ::umount2(medium.c_str(), MNT_DETACH);
    fs::remove_all(work);
    return 0;
}
