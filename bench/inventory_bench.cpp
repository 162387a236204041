// BuildBackupList over a library of 50,000 contents and 20,000 packages
// records naming existing files, against a plain walk that only stats the
// same files.
#include "bench_tree.h"
#include "context/wizard_context.h"
#include "library_setup.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace bench;

namespace {

constexpr int kContents = 50000;
constexpr int kPackages = 20000;
constexpr int kRuns = 5;

// The processor time of every thread of the process, in seconds: on a box
// shared with other work it tells what the wall-clock time cannot.
double ProcessSeconds()
{
    // This clock adds up the time of all threads, so work spread over several of them can show
    // more than the wall-clock time.
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Takes any callable, so it can wrap a call to Seconds and measure both clocks over one and the
// same run.
template <typename F>
double ProcessSecondsOf(F&& work)
{
    const double start = ProcessSeconds();
    work();
    return ProcessSeconds() - start;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: inventory_bench PATH_TO_LIBVANTISDB\n");
        return 2;
    }
    std::string templ = "/var/tmp/kvinventory.XXXXXX";
    Check(mkdtemp(templ.data()) != nullptr, "mkdtemp");
    const fs::path work = templ;
    fs::create_directories(work / "config");
    // C: is the folder C inside the work folder, so C:\Data in the records below and data on the
    // host are the same place.
    std::ofstream(work / "config" / "drives.ini") << "[C:]\nPath=" << (work / "C").string() << "\nType=fixed\n";
    WriteLibraryRegistry(work / "config", argv[1]);
    // Set before the database is made and before the first CWizardContext exists.
    setenv("KORVALE_CONFIG_DIR", (work / "config").c_str(), 1);

    // 70,000 small music files in album folders of 12, named as a library names them.
    const fs::path data = work / "C" / "Data";
    std::vector<std::string> drivePaths, hostPaths;
    // Notes each file twice: its host path for the stat walk and its drive path for the database.
    // File 1234 goes to Artist 1 (1234 / 1200) and Album 102 (1234 / 12). Album 4166 holds files
    // 49,992 to 50,003, so it mixes eight contents with four packages.
    for (int i = 0; i < kContents + kPackages; ++i) {
        const std::string folder = "Music/Artist " + std::to_string(i / 1200) + "/Album " + std::to_string(i / 12);
        const std::string name = (i < kContents ? "トラック " : "package ") + std::to_string(i) + ".wma";
        fs::create_directories(data / folder);
        std::ofstream(data / folder / name) << "music";
        hostPaths.push_back((data / folder / name).string());
        std::string drive = "C:\\Data\\" + folder + "\\" + name;
        // folder was built with forward slashes for the host; the drive path needs backslashes
        // throughout.
        std::replace(drive.begin(), drive.end(), '/', '\\');
        drivePaths.push_back(drive);
    }
    // Relies on the order of the loop above: the first 50,000 paths become contents records and
    // the other 20,000 packages records.
    MakeLibraryDatabase(data, std::vector<std::string>(drivePaths.begin(), drivePaths.begin() + kContents),
                        std::vector<std::string>(drivePaths.begin() + kContents, drivePaths.end()));

    std::vector<double> inventory, walk, inventoryCpu, walkCpu;
    // Both are overwritten in each run, so the check after the loop sees the last run's values.
    std::uint32_t entries = 0;
    std::size_t leftOut = 0;
    for (int run = 0; run < kRuns; ++run) {
        std::uint64_t statted = 0;
        // The outer call takes processor time and the inner one wall-clock time, so one walk adds
        // a value to both lists.
        walkCpu.push_back(ProcessSecondsOf([&] {
            walk.push_back(Seconds([&] {
                struct stat st;
                for (const std::string& path : hostPaths)
                    statted += ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
            }));
        }));
        // Outside the timed part; it makes sure that the baseline really found every file as a
        // regular file.
        Check(statted == hostPaths.size(), "stat walk");

        // A new context for each run, so that no run starts with the list of the one before; its
        // setup is not timed.
        CWizardContext context;
        context.SetRightsFile("C:\\Data\\Backup\\dexright.dbk");
        context.SetDatabasePath("C:\\Data\\Backup\\VtData.mdb");
        // These four, the rights file and the database are the 6 in the expected number of
        // entries.
        for (const char* extra : {"CDInfo.db", "MDInfo.db", "CDImage.ini", "MDImage.ini"})
            context.AddExtraFile(std::string("C:\\Data\\Backup\\") + extra);
        inventoryCpu.push_back(ProcessSecondsOf(
            [&] { inventory.push_back(Seconds([&] { Check(context.BuildBackupList(), "BuildBackupList"); })); }));
        entries = context.GetArchive().GetEntryCount();
        leftOut = context.GetLeftOutFiles().size();
    }
    // Removed before the check below, so that the folder is gone whether the count is right or
    // wrong.
    fs::remove_all(work);
    // Expects 6 + 50,000 + 20,000 = 70,006 entries and nothing left out; the time of an incomplete
    // list would not be comparable with the walk.
    if (entries != std::uint32_t(6 + kContents + kPackages) || leftOut != 0) {
        std::fprintf(stderr, "inventory_bench: %u entries and %zu left out, not %d files\n", entries, leftOut,
                     6 + kContents + kPackages);
        return 1;
    }

    // Each minimum is taken on its own, so the best walk and the best list may come from different
    // runs.
    const double bestInventory = *std::min_element(inventory.begin(), inventory.end());
    const double bestWalk = *std::min_element(walk.begin(), walk.end());
    std::printf("%d records naming existing files, all listed, best of %d runs\n", kContents + kPackages, kRuns);
    std::printf("stat walk:        %7.1f ms\n", bestWalk * 1000);
    std::printf("BuildBackupList:  %7.1f ms\n", bestInventory * 1000);
    std::printf("processor time of all threads, best: stat walk %.1f ms, BuildBackupList %.1f ms (%.2fx)\n",
                *std::min_element(walkCpu.begin(), walkCpu.end()) * 1000,
                *std::min_element(inventoryCpu.begin(), inventoryCpu.end()) * 1000,
                *std::min_element(inventoryCpu.begin(), inventoryCpu.end()) /
                    *std::min_element(walkCpu.begin(), walkCpu.end()));
    std::printf("BuildBackupList vs stat walk: %.2fx (goal <= 1.3x)\n", bestInventory / bestWalk);
    return 0;
}
