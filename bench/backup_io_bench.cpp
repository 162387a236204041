// kvbackup create (with its verify pass) and kvbackup extract on about 1 GiB
// of music-library-like files, against cp -r of the same tree with sync, the
// copy's pages dropped and read back (create) or with sync alone (extract).
// Also reports kvbackup's peak memory.
#include "bench_tree.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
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

constexpr int kRuns = 3;

void ReadTree(const fs::path& root)
{
    std::vector<char> buffer(1 << 16);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        const int fd = open(entry.path().c_str(), O_RDONLY);
        Check(fd >= 0, "opening " + entry.path().string());
        while (read(fd, buffer.data(), buffer.size()) > 0) {
        }
        close(fd);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: backup_io_bench PATH_TO_KVBACKUP\n"
                             "Works in $BENCH_DIR (default: a folder under /var/tmp), about 4 GiB of disk.\n");
        return 2;
    }
    const std::string kvbackup = fs::absolute(argv[1]).string();
    const char* benchDir = std::getenv("BENCH_DIR");
    std::string templ = std::string(benchDir ? benchDir : "/var/tmp") + "/kvbench.XXXXXX";
    Check(mkdtemp(templ.data()) != nullptr, "mkdtemp");
    const fs::path work = templ;

    // Drive C: is the work folder.
    fs::create_directories(work / "config");
    std::ofstream(work / "config" / "drives.ini") << "[C:]\nPath=" << work.string() << "\nType=fixed\n";
    std::ofstream(work / "config" / "registry.ini") << "";
    setenv("KORVALE_CONFIG_DIR", (work / "config").c_str(), 1);

    const fs::path src = work / "src";
    MakeTree(src);
    const double gib = double(TreeBytes(src)) / (1 << 30);
    Shell("sync");
    std::printf("tree: %.2f GiB in 60 large and 2000 small files\n", gib);

    std::vector<double> copyRead, create, copySync, extract;
    for (int run = 0; run < kRuns; ++run) {
        fs::remove_all(work / "copy");
        fs::remove_all(work / "medium");
        fs::remove_all(work / "out");
        fs::create_directories(work / "medium");
        Shell("sync");

        DropTree(src);
        copyRead.push_back(Seconds([&] {
            Shell("cp -r '" + src.string() + "' '" + (work / "copy").string() + "' && sync");
            DropTree(work / "copy");
            ReadTree(work / "copy");
        }));
        fs::remove_all(work / "copy");
        Shell("sync");

        DropTree(src);
        create.push_back(Seconds([&] {
            Shell("'" + kvbackup + "' create '" + src.string() + "' '" + (work / "medium").string() + "' >/dev/null");
        }));

        DropTree(src);
        copySync.push_back(Seconds([&] {
            Shell("cp -r '" + src.string() + "' '" + (work / "copy").string() + "' && sync");
        }));
        fs::remove_all(work / "copy");
        Shell("sync");

        DropTree(work / "medium");
        extract.push_back(Seconds([&] {
            Shell("'" + kvbackup + "' extract --to '" + (work / "out").string() + "' '" + (work / "medium").string() +
                  "' >/dev/null");
        }));
        Shell("cmp -s '" + (src / "Album 0" / "track 0.wma").string() + "' '" +
              (work / "out" / "Album 0" / "track 0.wma").string() + "'");
    }
    struct rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    fs::remove_all(work);

    auto best = [](std::vector<double> v) { return *std::min_element(v.begin(), v.end()); };
    std::printf("cp -r + sync + cold read-back: %6.2f s  (%.0f MiB/s)\n", best(copyRead), gib * 1024 / best(copyRead));
    std::printf("kvbackup create + verify:      %6.2f s  (%.0f MiB/s)\n", best(create), gib * 1024 / best(create));
    std::printf("cp -r + sync:                  %6.2f s  (%.0f MiB/s)\n", best(copySync), gib * 1024 / best(copySync));
    std::printf("kvbackup extract:              %6.2f s  (%.0f MiB/s)\n", best(extract), gib * 1024 / best(extract));
    std::printf("create vs cp -r + sync + read-back: %.2fx (goal <= 1.0x)\n", best(create) / best(copyRead));
    std::printf("extract vs cp -r + sync:            %.2fx (goal <= 1.0x)\n", best(extract) / best(copySync));
    std::printf("peak memory of the children (cp, kvbackup): %.1f MiB (goal <= 64 MiB)\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
