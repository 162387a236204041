// kvbackup mount against the commands it spares a user, each ratio against
// a baseline measured in the same run:
//   index memory   bytes per file beyond its path, peak while it is built
//                  and kept after, against the goal of 160
//   open           kvbackup mount (until it is mounted) vs kvbackup list
//   cat            cat of a large file through the mount vs kvbackup extract
//                  --include of it, the volumes' pages dropped before each
//   ls -R          the first ls -R of the mount vs ls -R of the tree backed
//                  up (the tree extract makes), its folders in the cache,
//                  and (as root) with the kernel's folder and inode caches
//                  dropped first
// usage: mount_bench PATH_TO_KVBACKUP [FILES [LARGE_MIB [ROUNDS]]]; by
// default 250,000 files in a music library's folders, a file of 1,024 MiB
// and 3 rounds (the median is printed).
#include "archive/set_index.h"
#include "bench_tree.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace bench;

namespace {

// The path of file i of a music library: artist and album folders, track
// number and title.
fs::path LibraryPath(int i)
{
    return fs::path("Music") / ("Artist " + std::to_string(i / 1200)) / ("Album " + std::to_string(i / 12)) /
           (std::to_string(i % 12 + 1) + " Track title " + std::to_string(i) + ".wma");
}

void MakeLibrary(const fs::path& root, int count)
{
    for (int i = 0; i < count; ++i) {
        const fs::path file = root / LibraryPath(i);
        if (i % 12 == 0)
            fs::create_directories(file.parent_path());
        std::ofstream(file) << "track " << i;
    }
}

void MakeLargeFile(const fs::path& file, std::uint64_t bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    std::vector<std::uint64_t> block(131072);
    std::uint64_t state = 88172645463325252ull;
    for (std::uint64_t done = 0; done < bytes; done += block.size() * 8) {
        for (std::uint64_t& word : block) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        out.write(reinterpret_cast<const char*>(block.data()),
                  std::streamsize(std::min<std::uint64_t>(bytes - done, block.size() * 8)));
    }
    Check(bool(out), "writing " + file.string());
}

// The drive form of the volumes in medium, in order (C: is the host's /).
std::vector<std::string> VolumesOf(const fs::path& medium)
{
    std::vector<std::string> volumes;
    for (const auto& entry : fs::directory_iterator(medium))
        volumes.push_back("C:" + entry.path().string());
    std::sort(volumes.begin(), volumes.end());
    for (std::string& volume : volumes)
        std::replace(volume.begin(), volume.end(), '/', '\\');
    return volumes;
}

struct IndexMemory {
    double peakPerFile = 0;  // beyond the path
    double keptPerFile = 0;
};

// Builds the index in a process of its own: its peak resident size over
// what the process held before, less the bytes of the paths.
IndexMemory MeasureIndex(const fs::path& medium)
{
    int pipeEnds[2];
    Check(pipe(pipeEnds) == 0, "pipe");
    const pid_t pid = fork();
    Check(pid >= 0, "fork");
    if (pid == 0) {
        const std::vector<std::string> volumes = VolumesOf(medium);
        struct rusage before {};
        getrusage(RUSAGE_SELF, &before);
        CSetIndex index;
        index.Build(volumes, {}, [](const std::string&) {});
        struct rusage after {};
        getrusage(RUSAGE_SELF, &after);
        std::uint64_t pathBytes = 0;
        for (std::uint32_t node = 0; node < index.NodeCount(); ++node)
            if (!index.Node(node).IsFolder())
                pathBytes += index.PathOf(node).size();
        const double files = double(index.FileCount());
        IndexMemory memory;
        memory.peakPerFile = (double(after.ru_maxrss - before.ru_maxrss) * 1024 - double(pathBytes)) / files;
        memory.keptPerFile = (double(index.MemoryBytes()) - double(pathBytes)) / files;
        (void)!write(pipeEnds[1], &memory, sizeof memory);
        _exit(0);
    }
    close(pipeEnds[1]);
    IndexMemory memory;
    const bool read = ::read(pipeEnds[0], &memory, sizeof memory) == sizeof memory;
    close(pipeEnds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    Check(read && WIFEXITED(status) && WEXITSTATUS(status) == 0, "measuring the index");
    return memory;
}

// Drops the kernel's caches of folders and inodes (root only): false where
// it cannot.
bool DropFolderCaches()
{
    Shell("sync");
    std::ofstream drop("/proc/sys/vm/drop_caches");
    return bool(drop << "2\n" && drop.flush());
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Print(const char* what, double mounted, double baseline, const char* baselineName, const char* goal)
{
    std::printf("%-8s mount %8.3f s   %-22s %8.3f s   ratio %5.2f (goal %s)\n", what, mounted, baselineName, baseline,
                mounted / baseline, goal);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: mount_bench PATH_TO_KVBACKUP [FILES [LARGE_MIB [ROUNDS]]]\n");
        return 2;
    }
    const std::string kvbackup = Quoted(fs::absolute(argv[1]));
    const int files = argc > 2 ? std::atoi(argv[2]) : 250000;
    const std::uint64_t largeMiB = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1024;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 3;
    const fs::path scratch = fs::temp_directory_path() / ("kvbackup_mount_bench." + std::to_string(getpid()));
    const fs::path config = scratch / "config", library = scratch / "library", large = scratch / "large";
    const fs::path libraryMedium = scratch / "library_medium", largeMedium = scratch / "large_medium";
    const fs::path mountPoint = scratch / "mnt", out = scratch / "out";
    for (const fs::path& folder : {config, libraryMedium, largeMedium, mountPoint})
        fs::create_directories(folder);
    // Without a drive map, C: is the host's /.
    setenv("KORVALE_CONFIG_DIR", config.c_str(), 1);
    OnFailure([&] {
        std::system(("fusermount3 -u -q " + Quoted(mountPoint) + " 2>/dev/null").c_str());
        fs::remove_all(scratch);
    });

    std::printf("making a library of %d files and a file of %llu MiB, and their sets\n", files,
                static_cast<unsigned long long>(largeMiB));
    std::fflush(stdout);
    MakeLibrary(library, files);
    MakeLargeFile(large / "large.bin", largeMiB * 1048576);
    Shell(kvbackup + " create --quiet " + Quoted(library) + " " + Quoted(libraryMedium) + " >/dev/null");
    Shell(kvbackup + " create --quiet " + Quoted(large) + " " + Quoted(largeMedium) + " >/dev/null");

    const IndexMemory memory = MeasureIndex(libraryMedium);
    const std::string mount = kvbackup + " mount --background ";
    const std::string umount = kvbackup + " umount " + Quoted(mountPoint);
    std::vector<double> list, open, listed, lsTree, lsCold, extract, cat;
    for (int round = 0; round < rounds; ++round) {
        list.push_back(Seconds([&] { Shell(kvbackup + " list " + Quoted(libraryMedium) + " >/dev/null"); }));
        open.push_back(
            Seconds([&] { Shell(mount + Quoted(libraryMedium) + " " + Quoted(mountPoint) + " >/dev/null"); }));
        listed.push_back(Seconds([&] { Shell("ls -R " + Quoted(mountPoint) + " >/dev/null"); }));
        Shell(umount);
        lsTree.push_back(Seconds([&] { Shell("ls -R " + Quoted(library) + " >/dev/null"); }));
        if (DropFolderCaches())
            lsCold.push_back(Seconds([&] { Shell("ls -R " + Quoted(library) + " >/dev/null"); }));

        DropTree(largeMedium);
        extract.push_back(Seconds([&] {
            Shell(kvbackup + " extract --quiet --include large.bin --to " + Quoted(out) + " " + Quoted(largeMedium) +
                  " >/dev/null");
        }));
        fs::remove_all(out);
        Shell(mount + Quoted(largeMedium) + " " + Quoted(mountPoint) + " >/dev/null");
        DropTree(largeMedium);
        cat.push_back(Seconds([&] { Shell("cat " + Quoted(mountPoint / "large.bin") + " >/dev/null"); }));
        Shell(umount);
    }
    std::printf("median of %d rounds; %d files, a file of %llu MiB\n", rounds, files,
                static_cast<unsigned long long>(largeMiB));
    std::printf(
        "index    %.1f bytes per file beyond its path at the peak of building (ratio %.2f to the goal of "
        "160), %.1f kept\n",
        memory.peakPerFile, memory.peakPerFile / 160, memory.keptPerFile);
    Print("open", Median(open), Median(list), "kvbackup list", "<= 1");
    Print("cat", Median(cat), Median(extract), "extract --include", "<= 1.3");
    Print("ls -R", Median(listed), Median(lsTree), "ls -R of the tree", "<= 2");
    if (!lsCold.empty())
        Print("ls -R", Median(listed), Median(lsCold), "the same, caches cold", "<= 2");
    fs::remove_all(scratch);
    return 0;
}
