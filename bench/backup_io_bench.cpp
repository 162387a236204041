// kvbackup against the tools that move the same bytes with no format and no
// check, side by side: each round runs both sides of a pair, taking turns at
// going first, with the page cache dropped before each side.
//   small files (1-4 KiB):  extract vs tar -xf + sync;
//                           create + verify vs tar -cf + sync + cold read of the tar
//   music tree (3-30 MiB files and 1-64 KiB ones):
//                           create + verify vs cp -r + sync + cold read-back;
//                           extract vs cp -r + sync; verify vs cold cat of the volumes
// Prints each side's median, the median ratio with its spread (lowest and
// highest round), and kvbackup's peak memory. BENCH_FULL=1 takes the full
// sizes (60,000 small files, the 1 GiB tree, 5 rounds); the default is a
// quarter of each and 3 rounds. BENCH_PTY=1 runs kvbackup with its stderr on
// a pseudo-terminal, so that it shows its progress line, read and dropped.
#include "bench_tree.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace bench;

namespace {

// Drops every clean page of the machine (root), else the pages of the trees
// named: what is read next comes from the disk.
void DropCaches(const std::vector<fs::path>& trees)
{
    Shell("sync");
    if (std::ofstream drop("/proc/sys/vm/drop_caches"); drop << "3\n" && drop.flush())
        return;
    for (const fs::path& tree : trees)
        if (fs::exists(tree))
            DropTree(tree);
}

// On a virtual machine, page-cache pages that were freed can go back to the
// host, and the next side to fill the cache pays for getting them again,
// while a side that drops its pages behind it does not. Filling the cache
// with a scratch file as large as the data, then dropping it, gives every
// side memory that is ready, as on a real machine.
void WarmMemory(const fs::path& scratch, const std::vector<fs::path>& trees)
{
    DropCaches(trees);
    Shell("cat " + Quoted(scratch) + " >/dev/null");
}

struct Run {
    double seconds = 0;
    double peakMiB = 0;
};

bool OnTerminal()
{
    const char* pty = std::getenv("BENCH_PTY");
    return pty && std::string(pty) == "1";
}

// Runs command through the shell, without its output, timing it and
// measuring the peak memory of its largest process. With BENCH_PTY=1 its
// stderr is a pseudo-terminal of 120 columns, read as the terminal would.
Run Measure(const std::string& command)
{
    Run run;
    run.seconds = Seconds([&] {
        int master = -1, slave = -1;
        if (OnTerminal()) {
            winsize size{};
            size.ws_row = 24;
            size.ws_col = 120;
            Check(openpty(&master, &slave, nullptr, nullptr, &size) == 0, "openpty");
        }
        const pid_t pid = fork();
        Check(pid >= 0, "fork");
        if (pid == 0) {
            if (slave >= 0) {
                dup2(slave, STDERR_FILENO);
                close(slave);
                close(master);
            }
            execl("/bin/sh", "sh", "-c", (command + " >/dev/null").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        std::thread reader;
        if (slave >= 0) {
            close(slave);
            // Ends when the last process holding the terminal has ended.
            reader = std::thread([master] {
                char buffer[4096];
                while (read(master, buffer, sizeof buffer) > 0) {
                }
            });
        }
        int status = 0;
        struct rusage usage {};
        Check(wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0, command);
        run.peakMiB = double(usage.ru_maxrss) / 1024.0;
        if (reader.joinable()) {
            reader.join();
            close(master);
        }
    });
    return run;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One comparison: kvbackup's side and the baseline's, round by round.
struct Pair {
    std::string name;
    std::string baseline;
    double goal;
    std::vector<double> ours, theirs, peak;

    void Print() const
    {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < ours.size(); ++i)
            ratios.push_back(ours[i] / theirs[i]);
        std::printf("%-26s %6.2f s  vs %-42s %6.2f s  ratio %.2fx (rounds %.2f-%.2f, goal <= %.2fx)  peak %.0f MiB\n",
                    name.c_str(), Median(ours), baseline.c_str(), Median(theirs), Median(ratios),
                    *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
                    goal, *std::max_element(peak.begin(), peak.end()));
    }
};

// Runs prepare, then each side with the caches dropped before it, the
// order changing from round to round.
void Round(int round, Pair& pair, const std::vector<fs::path>& trees, const fs::path& scratch,
           const std::function<void()>& prepare, const std::function<Run()>& ours,
           const std::function<double()>& theirs)
{
    auto runOurs = [&] {
        prepare();
        WarmMemory(scratch, trees);
        DropCaches(trees);
        const Run run = ours();
        pair.ours.push_back(run.seconds);
        pair.peak.push_back(run.peakMiB);
    };
    auto runTheirs = [&] {
        prepare();
        WarmMemory(scratch, trees);
        DropCaches(trees);
        pair.theirs.push_back(theirs());
    };
    if (round % 2) {
        runTheirs();
        runOurs();
    } else {
        runOurs();
        runTheirs();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: backup_io_bench PATH_TO_KVBACKUP\n"
                     "Works in $BENCH_DIR (default: a folder under /var/tmp), about 5 GiB of disk\n"
                     "with BENCH_FULL=1 (full sizes), a quarter of that without.\n");
        return 2;
    }
    const bool full = std::getenv("BENCH_FULL") && std::string(std::getenv("BENCH_FULL")) == "1";
    const int rounds = full ? 5 : 3;
    const int smallCount = full ? 60000 : 15000;
    const std::string kvbackup = Quoted(fs::absolute(argv[1]));
    const char* benchDir = std::getenv("BENCH_DIR");
    std::string templ = std::string(benchDir ? benchDir : "/var/tmp") + "/kvbench.XXXXXX";
    Check(mkdtemp(templ.data()) != nullptr, "mkdtemp");
    const fs::path work = templ;
    OnFailure([work] { fs::remove_all(work); });

    // Drive C: is the work folder.
    fs::create_directories(work / "config");
    std::ofstream(work / "config" / "drives.ini") << "[C:]\nPath=" << work.string() << "\nType=fixed\n";
    std::ofstream(work / "config" / "registry.ini") << "";
    setenv("KORVALE_CONFIG_DIR", (work / "config").c_str(), 1);

    const fs::path small = work / "small", tree = work / "tree", medium = work / "medium", out = work / "out",
                   tarFile = work / "set.tar", copy = work / "copy";
    MakeSmallFiles(small, smallCount);
    MakeTree(tree, full ? 60 : 15, full ? 2000 : 500);
    const double treeGiB = double(TreeBytes(tree)) / (1 << 30);
    const fs::path scratch = work / "scratch";
    Shell("head -c " + std::to_string(TreeBytes(tree) + TreeBytes(tree) / 8) + " /dev/zero > " + Quoted(scratch));
    Shell("sync");
    std::printf("%d small files of 1-4 KiB (%.0f MiB); tree of %.2f GiB in %d large and %d small files; %d rounds%s\n",
                smallCount, double(TreeBytes(small)) / (1 << 20), treeGiB, full ? 60 : 15, full ? 2000 : 500, rounds,
                OnTerminal() ? "; kvbackup's stderr on a pseudo-terminal" : "");
    const std::vector<fs::path> trees = {small, tree, medium, out, copy, work};
    // A file system mounted with discard trims the freed blocks after the
    // deletion's commit; the pause keeps that out of the side that runs next.
    auto clear = [&](std::initializer_list<fs::path> paths) {
        for (const fs::path& path : paths)
            fs::remove_all(path);
        Shell("sync && sleep 0.5");
    };
    auto create = [&](const fs::path& source) {
        clear({medium});
        fs::create_directories(medium);
        return Measure(kvbackup + " create " + Quoted(source) + " " + Quoted(medium));
    };
    // Extracts the medium and checks that it gave back source.
    auto extract = [&](const fs::path& source) {
        const Run run = Measure(kvbackup + " extract --to " + Quoted(out) + " " + Quoted(medium));
        Shell("diff -r " + Quoted(source) + " " + Quoted(out) + " >/dev/null");
        return run;
    };

    Pair smallExtract{"small: extract + flush", "tar -xf + sync", 1.3, {}, {}, {}};
    Pair smallCreate{"small: create + verify", "tar -cf + sync + cold read of the tar", 1.3, {}, {}, {}};
    Pair treeCreate{"tree: create + verify", "cp -r + sync + drop caches + cold read-back", 0.75, {}, {}, {}};
    Pair treeExtract{"tree: extract + flush", "cp -r + sync", 0.8, {}, {}, {}};
    Pair treeVerify{"tree: verify", "cold cat of the volumes", 1.0, {}, {}, {}};

    for (int round = 0; round < rounds; ++round) {
        Round(
            round, smallCreate, trees, scratch, [] {}, [&] { return create(small); },
            [&] {
                clear({tarFile});
                return Seconds([&] {
                    Shell("tar -cf " + Quoted(tarFile) + " -C " + Quoted(small) + " . && sync");
                    DropCaches(trees);
                    Shell("cat " + Quoted(tarFile) + " >/dev/null");
                });
            });
        // The volumes of the last create are extracted.
        Round(
            round, smallExtract, trees, scratch, [&] { clear({out}); }, [&] { return extract(small); },
            [&] {
                fs::create_directories(out);
                return Seconds([&] { Shell("tar -xf " + Quoted(tarFile) + " -C " + Quoted(out) + " && sync"); });
            });
        clear({out, tarFile});

        Round(
            round, treeCreate, trees, scratch, [&] { clear({copy}); }, [&] { return create(tree); },
            [&] {
                return Seconds([&] {
                    Shell("cp -r " + Quoted(tree) + " " + Quoted(copy) + " && sync");
                    DropCaches(trees);
                    Shell("tar -cf - -C " + Quoted(copy) + " . | cat >/dev/null");
                });
            });
        Round(
            round, treeVerify, trees, scratch, [] {}, [&] { return Measure(kvbackup + " verify " + Quoted(medium)); },
            [&] { return Seconds([&] { Shell("cat " + Quoted(medium) + "/* >/dev/null"); }); });
        Round(
            round, treeExtract, trees, scratch,
            [&] {
                clear({out, copy});
            },
            [&] { return extract(tree); },
            [&] { return Seconds([&] { Shell("cp -r " + Quoted(tree) + " " + Quoted(copy) + " && sync"); }); });
        clear({out, copy});
    }
    fs::remove_all(work);

    std::printf("medians of %d rounds; ratio: median of the rounds' ratios (lowest-highest); peak: kvbackup\n", rounds);
    for (const Pair* pair : {&smallExtract, &smallCreate, &treeCreate, &treeExtract, &treeVerify})
        pair->Print();
    return 0;
}
