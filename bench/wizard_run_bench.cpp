// The wizard's backup run (page 114) and restore run (page 116), driven on
// the offscreen platform, against kvbackup create and kvbackup extract of the
// same 1 GiB of music-library-like files on the same file system. The
// wizard's run is timed from the page's activation until the sheet has moved
// on; the volumes go to a fixed drive, sized as the destination page sizes
// them (500 MB volumes, as kvbackup's default). Before each backup the source
// pages are dropped, before each restore the volumes' pages; both sides
// flush and read back their volumes, and both flush what they restored.
// The two sides take turns at going first; the ratios are geometric means
// of the rounds' ratios.
#include "app/kv_backup_wiz.h"
#include "bench_tree.h"
#include "pages/backup_complete_page.h"
#include "pages/backup_progress_page.h"
#include "pages/drive_list.h"
#include "pages/restore_progress_page.h"
#include "platform/config.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace fs = std::filesystem;
using namespace bench;

namespace {

// Even: each side goes first in half of the rounds (the first of the two
// is markedly slower or faster on some disks), and the ratio is the
// geometric mean of the rounds' ratios.
constexpr int kDefaultRuns = 6;
constexpr int kRunTimeoutMs = 120000;

fs::path g_work;

// Drive-form paths of the files under the host folder root, which is drive
// folder driveRoot, in the order kvbackup create lists them.
std::vector<std::string> DrivePaths(const fs::path& root, const std::string& driveRoot)
{
    std::vector<std::string> relative;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            relative.push_back(fs::relative(entry.path(), root).string());
    std::sort(relative.begin(), relative.end());
    std::vector<std::string> paths;
    for (std::string& path : relative) {
        std::replace(path.begin(), path.end(), '/', '\\');
        paths.push_back(driveRoot + path);
    }
    return paths;
}

std::size_t FileCount(const fs::path& folder)
{
    return std::size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// User and system time of who (RUSAGE_SELF, RUSAGE_THREAD, RUSAGE_CHILDREN).
double CpuSeconds(int who)
{
    struct rusage usage;
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Timing {
    double seconds = 0;
    double cpu = 0;    // of the side's process
    double uiCpu = 0;  // of the wizard's user-interface thread
};

double Median(const std::vector<Timing>& timings, double Timing::*field)
{
    std::vector<double> values;
    for (const Timing& timing : timings)
        values.push_back(timing.*field);
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

Timing RunKvbackup(const std::string& command)
{
    Timing timing;
    const double cpu = CpuSeconds(RUSAGE_CHILDREN);
    timing.seconds = Seconds([&] { Shell(command + " >/dev/null"); });
    timing.cpu = CpuSeconds(RUSAGE_CHILDREN) - cpu;
    return timing;
}

// Drive C:, which holds the user data directory C:\Data\, on host folder
// drive; the volumes go to fixed drive F: on host folder medium. Both sides
// back up from C:\Data\ with C: on one folder and restore to C:\Data\ with C:
// on another, as onto a new disk: the set is restored to the directory it
// was taken from, so the wizard's next page has no database paths to move.
void MapDrives(const fs::path& drive, const fs::path& medium)
{
    std::ofstream(g_work / "config" / "drives.ini") << "[C:]\nPath=" << drive.string() << "\nType=fixed\n"
                                                     << "[F:]\nPath=" << medium.string() << "\nType=fixed\n";
    platform::ReloadConfig();
}

// Starts a new sheet on page pageId, prepared by prepare, and measures it
// until it has moved on to the next page.
Timing WizardRun(int pageId, const std::function<void(CKvBackupWiz&)>& prepare)
{
    CKvBackupWiz sheet{QString()};
    prepare(sheet);
    QEventLoop loop;
    QObject::connect(&sheet, &QWizard::currentIdChanged, &loop, [&](int id) {
        if (id != pageId)
            loop.quit();
    });
    QObject::connect(&sheet, &QDialog::finished, &loop, &QEventLoop::quit);
    // A failed run shows a message box that nobody answers.
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, [pageId] {
        std::string shown = "nothing";
        if (QWidget* modal = QApplication::activeModalWidget()) {
            shown = modal->metaObject()->className();
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                shown += " \"" + box->text().toStdString() + "\"";
        }
        Check(false, "page " + std::to_string(pageId) + ", which shows " + shown + ",");
    });
    timeout.start(kRunTimeoutMs);
    Timing timing;
    const double cpu = CpuSeconds(RUSAGE_SELF), uiCpu = CpuSeconds(RUSAGE_THREAD);
    timing.seconds = Seconds([&] {
        sheet.setStartId(pageId);
        sheet.show();
        loop.exec();
    });
    timing.cpu = CpuSeconds(RUSAGE_SELF) - cpu;
    timing.uiCpu = CpuSeconds(RUSAGE_THREAD) - uiCpu;
    Check(sheet.currentId() == pageId + 1, "the run of page " + std::to_string(pageId));
    return timing;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr,
                     "usage: wizard_run_bench PATH_TO_KVBACKUP [SMALL_FILES]\n"
                     "Backs up the 1 GiB music tree, or SMALL_FILES files of 1-4 KiB.\n"
                     "Works in $BENCH_DIR (default: a folder under /tmp), about 3 GiB of disk.\n");
        return 2;
    }
    const int smallFiles = argc == 3 ? std::atoi(argv[2]) : 0;
    const char* rounds = std::getenv("BENCH_ROUNDS");
    const int runs = rounds ? std::max(2, std::atoi(rounds) / 2 * 2) : kDefaultRuns;
    const fs::path kvbackup = fs::absolute(argv[1]);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const char* benchDir = std::getenv("BENCH_DIR");
    std::string templ = std::string(benchDir ? benchDir : "/tmp") + "/kvwizbench.XXXXXX";
    Check(mkdtemp(templ.data()) != nullptr, "mkdtemp");
    g_work = templ;
    OnFailure([] { fs::remove_all(g_work); });
    const fs::path backupDrive = g_work / "backup", restoreDrive = g_work / "restore", medium = g_work / "medium";
    const fs::path src = backupDrive / "Data", out = restoreDrive / "Data";

    fs::create_directories(g_work / "config");
    fs::create_directories(medium);
    std::ofstream(g_work / "config" / "registry.ini")
        << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor Corporation\\Korvale]\nUserDataDir=C:\\Data\\\n";
    setenv("KORVALE_CONFIG_DIR", (g_work / "config").c_str(), 1);
    QApplication application(argc, argv);

    if (smallFiles > 0)
        MakeSmallFiles(src, smallFiles);
    else
        MakeTree(src);
    const std::uint64_t treeBytes = TreeBytes(src);
    const double gib = double(treeBytes) / (1 << 30);
    const std::vector<std::string> files = DrivePaths(src, "C:\\Data\\");
    Shell("sync");
    std::printf("tree: %.3f GiB in %zu files, volumes on fixed drive F: (same file system)\n", gib, files.size());

    // The offscreen platform and the fonts are set up before the first run.
    MapDrives(backupDrive, medium);
    {
        CKvBackupWiz sheet{QString()};
        sheet.setStartId(CBackupCompletePage::IDD);
        sheet.show();
        QCoreApplication::processEvents();
    }

    auto clearMedium = [&] {
        MapDrives(backupDrive, medium);
        fs::remove_all(medium);
        fs::create_directories(medium);
        Shell("sync");
        DropTree(src);
    };
    auto clearOut = [&] {
        MapDrives(restoreDrive, medium);
        fs::remove_all(out);
        fs::create_directories(out);
        Shell("sync");
        DropTree(medium);
    };
    // The first and the last file listed are restored alike.
    std::vector<fs::path> compared;
    for (const std::string* file : {&files.front(), &files.back()}) {
        std::string relative = file->substr(std::string("C:\\Data\\").size());
        std::replace(relative.begin(), relative.end(), '\\', '/');
        compared.push_back(relative);
    }
    auto checkOut = [&](const char* side) {
        Check(TreeBytes(out) == treeBytes, std::string(side) + ": restored tree size");
        for (const fs::path& file : compared)
            Shell("cmp -s " + Quoted(src / file) + " " + Quoted(out / file));
    };

    std::vector<Timing> wizardBackup, create, wizardRestore, extract;
    std::size_t wizardVolumes = 0, createVolumes = 0;
    // Round -1 warms the disk and both programs up and is not counted: the
    // first run after the tree is written is slow on either side.
    for (int run = -1; run < runs; ++run) {
        const auto backupByWizard = [&] {
            clearMedium();
            wizardBackup.push_back(WizardRun(CBackupProgressPage::IDD, [&](CKvBackupWiz& sheet) {
                sheet.SetDriveRoot("F:\\");
                sheet.SetVolumePrefix("BKUP_");
                SetSizingFromDrive(sheet, "F:\\");
                std::vector<std::string> leftOut;
                sheet.GetArchive().AddFiles(files, leftOut);
                Check(leftOut.empty() && sheet.GetArchive().GetEntryCount() >= files.size(), "the backup list");
            }));
            wizardVolumes = FileCount(medium);
        };
        const auto backupByKvbackup = [&] {
            clearMedium();
            create.push_back(RunKvbackup(Quoted(kvbackup) + " create " + Quoted(src) + " " + Quoted(medium)));
            createVolumes = FileCount(medium);
        };
        const auto restoreByWizard = [&] {
            clearOut();
            wizardRestore.push_back(WizardRun(CRestoreProgressPage::IDD, [](CKvBackupWiz& sheet) {
                sheet.SetDriveRoot("F:\\");
                sheet.SetVolumePrefix("BKUP_");
                sheet.SetFreeMargin(kOtherDriveFreeMargin);
            }));
            checkOut("wizard restore");
        };
        const auto restoreByKvbackup = [&] {
            clearOut();
            extract.push_back(RunKvbackup(Quoted(kvbackup) + " extract --to " + Quoted(out) + " " + Quoted(medium)));
            checkOut("kvbackup extract");
        };
        // Both restores read the set that was written last.
        if (run % 2 != 0) {
            backupByWizard();
            backupByKvbackup();
            restoreByWizard();
            restoreByKvbackup();
        } else {
            backupByKvbackup();
            backupByWizard();
            restoreByKvbackup();
            restoreByWizard();
        }
        Check(wizardVolumes == createVolumes, "the same number of volumes");
        if (run < 0) {
            for (std::vector<Timing>* timings : {&wizardBackup, &create, &wizardRestore, &extract})
                timings->clear();
        }
    }
    fs::remove_all(g_work);

    auto show = [&](const char* name, const std::vector<Timing>& timings) {
        const double seconds = Median(timings, &Timing::seconds);
        std::printf("%-22s %5.2f s (%4.0f MiB/s)  CPU %5.2f s", name, seconds, gib * 1024 / seconds,
                    Median(timings, &Timing::cpu));
        if (Median(timings, &Timing::uiCpu) > 0)
            std::printf(", UI thread %4.2f s", Median(timings, &Timing::uiCpu));
        std::printf("  runs:");
        for (const Timing& timing : timings)
            std::printf(" %.2f", timing.seconds);
        std::printf("\n");
    };
    std::printf(
        "%zu volumes per set, %d rounds: medians (CPU: the side's process), "
        "ratios as geometric means of the rounds\n",
        wizardVolumes, runs);
    show("wizard backup (114):", wizardBackup);
    show("kvbackup create:", create);
    show("wizard restore (116):", wizardRestore);
    show("kvbackup extract:", extract);
    auto ratio = [](const std::vector<Timing>& wizard, const std::vector<Timing>& core) {
        double logs = 0;
        for (std::size_t i = 0; i < wizard.size(); ++i)
            logs += std::log(wizard[i].seconds / core[i].seconds);
        return std::exp(logs / double(wizard.size()));
    };
    const char* goal = smallFiles > 0 ? "1.05x" : "1.10x";
    std::printf("wizard backup vs kvbackup create:   %.2fx (goal < %s)\n", ratio(wizardBackup, create), goal);
    std::printf("wizard restore vs kvbackup extract: %.2fx (goal < %s)\n", ratio(wizardRestore, extract), goal);
    return 0;
}
