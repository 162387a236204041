// Peak memory and time per piece of a backup of 65,536, 200,000 and
// 1,000,000 empty files named as a music library names them: kvbackup create
// (the whole program) and the wizard's backup (its inventory of the music
// database, then the set written), each in a process of its own. Memory is
// the process's peak resident size; per piece, it is what the largest count
// added over the smallest, against the goal of 160 bytes plus the path.
#include "backupset/set_writer.h"
#include "bench_tree.h"
#include "context/wizard_context.h"
#include "library_setup.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace bench;

namespace {

constexpr int kCounts[] = {65536, 200000, 1000000};
constexpr double kMiB = 1048576.0;
constexpr const char* kWizardRun = "--wizard-run";

struct Measure {
    double peakBytes = 0;
    double seconds = 0;
};

// Drive-form path of file i of the library, as a music library names it:
// artist and album folders, track number and title.
std::string LibraryPath(int i)
{
    return "C:\\Data\\Music\\Artist " + std::to_string(i / 1200) + "\\Album " + std::to_string(i / 12) + "\\" +
           std::to_string(i % 12 + 1) + " Track title " + std::to_string(i) + ".wma";
}

fs::path HostPath(const fs::path& drive, const std::string& drivePath)
{
    std::string relative = drivePath.substr(3);
    for (char& c : relative)
        if (c == '\\')
            c = '/';
    return drive / relative;
}

// The library on host folder drive (drive C:), with its database naming
// every file.
void MakeLibrary(const fs::path& drive, int count)
{
    const fs::path data = drive / "Data";
    fs::remove_all(data);
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        paths.push_back(LibraryPath(i));
        const fs::path host = HostPath(drive, paths.back());
        if (i % 12 == 0)
            fs::create_directories(host.parent_path());
        std::ofstream{host};
    }
    MakeLibraryDatabase(data, paths, {});
}

// Runs program with args in a child process; its peak resident size and
// the time it took.
Measure Run(const fs::path& program, std::vector<std::string> args)
{
    args.insert(args.begin(), program.string());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    Measure measure;
    int status = 0;
    struct rusage usage {};
    measure.seconds = Seconds([&] {
        const pid_t pid = fork();
        if (pid == 0) {
            execv(argv[0], argv.data());
            _exit(127);
        }
        Check(pid > 0 && wait4(pid, &status, 0, &usage) == pid, "the child process");
    });
    Check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the measured run of " + args[1]);
    measure.peakBytes = double(usage.ru_maxrss) * 1024;
    return measure;
}

Measure Kvbackup(const fs::path& kvbackup, const fs::path& drive, const fs::path& medium)
{
    fs::remove_all(medium);
    fs::create_directories(medium);
    return Run(kvbackup, {"create", "--volume-size", "4000000000", (drive / "Data").string(), medium.string()});
}

// The wizard's backup, run by this program started again with kWizardRun.
Measure Wizard(const fs::path& medium)
{
    fs::remove_all(medium);
    fs::create_directories(medium);
    return Run("/proc/self/exe", {kWizardRun});
}

int RunWizardBackup()
{
    CWizardContext context;
    context.SetRightsFile("C:\\Data\\Backup\\dexright.dbk");
    context.SetDatabasePath("C:\\Data\\Backup\\VtData.mdb");
    for (const char* extra : {"CDInfo.db", "MDInfo.db", "CDImage.ini", "MDImage.ini"})
        context.AddExtraFile(std::string("C:\\Data\\Backup\\") + extra);
    if (!context.BuildBackupList() || !context.GetLeftOutFiles().empty())
        return 1;
    int volume = 0;
    const SetResult result = WriteSet(context.GetArchive(), "C:\\Data\\", nullptr, volume,
                                      [](int number) { return "F:\\BKUP_" + std::to_string(number) + ".KVA"; });
    return result.Complete() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == kWizardRun)
        return RunWizardBackup();
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: list_memory_bench PATH_TO_KVBACKUP PATH_TO_LIBVANTISDB\n"
                     "Works in $BENCH_DIR (default: /dev/shm), about 1.5 GiB at the largest count.\n");
        return 2;
    }
    const fs::path kvbackup = fs::absolute(argv[1]);
    const char* benchDir = std::getenv("BENCH_DIR");
    std::string templ = std::string(benchDir ? benchDir : "/dev/shm") + "/kvmembench.XXXXXX";
    Check(mkdtemp(templ.data()) != nullptr, "mkdtemp");
    const fs::path work = templ;
    OnFailure([work] { fs::remove_all(work); });
    const fs::path drive = work / "C", medium = work / "F";
    fs::create_directories(work / "config");
    std::ofstream(work / "config" / "drives.ini") << "[C:]\nPath=" << drive.string() << "\nType=fixed\n"
                                                  << "[F:]\nPath=" << medium.string() << "\nType=fixed\n";
    WriteLibraryRegistry(work / "config", argv[2]);
    setenv("KORVALE_CONFIG_DIR", (work / "config").c_str(), 1);

    // What each side holds with next to nothing to back up.
    MakeLibrary(drive, 1);
    const Measure kvbackupStart = Kvbackup(kvbackup, drive, medium);
    const Measure wizardStart = Wizard(medium);

    std::vector<Measure> kvbackupRuns, wizardRuns;
    double pathBytes = 0;
    for (const int count : kCounts) {
        MakeLibrary(drive, count);
        kvbackupRuns.push_back(Kvbackup(kvbackup, drive, medium));
        wizardRuns.push_back(Wizard(medium));
        pathBytes = 0;
        for (int i = 0; i < count; ++i)
            pathBytes += double(LibraryPath(i).size());
        pathBytes /= count;
    }
    fs::remove_all(work);

    std::printf("empty files in album folders of 12; mean path %.0f bytes at %d files\n", pathBytes,
                kCounts[std::size(kCounts) - 1]);
    std::printf("start-up peak: kvbackup create %.1f MiB, wizard %.1f MiB\n", kvbackupStart.peakBytes / kMiB,
                wizardStart.peakBytes / kMiB);
    auto show = [&](const char* name, const std::vector<Measure>& runs) {
        for (std::size_t i = 0; i < runs.size(); ++i)
            std::printf("%-16s %8d pieces: peak %7.1f MiB, %6.2f us per piece\n", name, kCounts[i],
                        runs[i].peakBytes / kMiB, runs[i].seconds * 1e6 / kCounts[i]);
        const double perPiece =
            (runs.back().peakBytes - runs.front().peakBytes) / double(kCounts[std::size(kCounts) - 1] - kCounts[0]);
        std::printf("%-16s per piece past %d: %.0f bytes = %.0f + the path; vs goal 160 + the path: %.2fx\n", name,
                    kCounts[0], perPiece, perPiece - pathBytes, perPiece / (160 + pathBytes));
        std::printf("%-16s peak at %d pieces vs goal 64 MiB: %.2fx\n", name, kCounts[0],
                    runs.front().peakBytes / (64 * kMiB));
    };
    show("kvbackup create", kvbackupRuns);
    show("wizard backup", wizardRuns);
    return 0;
}
