// kvbackup extract of a set of small files onto a drive with a declared
// Capacity (drives.ini) against the same extract into a plain folder of the
// same file system: the capacity's count of used bytes must not make a
// restore cost more per file the more files the drive holds. Each round runs
// both sides, taking turns at going first; prints each side's median and the
// median of the rounds' ratios with its spread. BENCH_FILES sets the number
// of files (default 4,000), BENCH_ROUNDS the rounds (default 5).
#include "bench_tree.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace bench;

namespace {

constexpr double kGoal = 1.5;

int FromEnvironment(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: capacity_restore_bench PATH_TO_KVBACKUP\n");
        return 2;
    }
    const int files = FromEnvironment("BENCH_FILES", 4000);
    const int rounds = FromEnvironment("BENCH_ROUNDS", 5);
    const std::string kvbackup = Quoted(fs::absolute(argv[1]));
    std::string templ = "/var/tmp/kvcapacity.XXXXXX";
    Check(mkdtemp(templ.data()) != nullptr, "mkdtemp");
    const fs::path work = templ;
    OnFailure([work] { fs::remove_all(work); });

    // C: is the work folder; E: a folder in it that stands in for a medium
    // far larger than the set, so that only the counting can cost.
    const fs::path source = work / "source", medium = work / "medium", plain = work / "plain",
                   capacityDrive = work / "capacity";
    fs::create_directories(work / "config");
    fs::create_directories(capacityDrive);
    std::ofstream(work / "config" / "drives.ini")
        << "[C:]\nPath=" << work.string() << "\nType=fixed\n"
        << "[E:]\nPath=" << capacityDrive.string() << "\nType=fixed\nCapacity=" << (std::uint64_t(1) << 40) << "\n";
    std::ofstream(work / "config" / "registry.ini") << "";
    setenv("KORVALE_CONFIG_DIR", (work / "config").c_str(), 1);

    MakeSmallFiles(source, files);
    fs::create_directories(medium);
    Shell(kvbackup + " create " + Quoted(source) + " " + Quoted(medium) + " >/dev/null");

    const fs::path plainOut = plain / "out", capacityOut = capacityDrive / "out";
    auto extract = [&](const fs::path& out) {
        fs::remove_all(out);
        Shell("sync");
        const double seconds =
            Seconds([&] { Shell(kvbackup + " extract --to " + Quoted(out) + " " + Quoted(medium) + " >/dev/null"); });
        Shell("diff -r " + Quoted(source) + " " + Quoted(out) + " >/dev/null");
        return seconds;
    };
    std::vector<double> plainSeconds, capacitySeconds, ratios;
    for (int round = 0; round < rounds; ++round) {
        double plainRun = 0;
        double capacityRun = 0;
        if (round % 2 == 0) {
            plainRun = extract(plainOut);
            capacityRun = extract(capacityOut);
        } else {
            capacityRun = extract(capacityOut);
            plainRun = extract(plainOut);
        }
        plainSeconds.push_back(plainRun);
        capacitySeconds.push_back(capacityRun);
        ratios.push_back(capacityRun / plainRun);
    }
    fs::remove_all(work);

    const double ratio = Median(ratios);
    std::printf("kvbackup extract of %d files of 1-4 KiB, median of %d rounds, sides taking turns at going first\n",
                files, rounds);
    std::printf("plain folder:          %8.3f s\n", Median(plainSeconds));
    std::printf("drive with a Capacity: %8.3f s\n", Median(capacitySeconds));
    std::printf("Capacity drive vs plain folder: %.2fx (%.2f-%.2f) (goal <= %.1fx)\n", ratio,
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
                kGoal);
    return 0;
}
