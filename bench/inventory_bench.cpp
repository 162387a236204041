// BuildBackupList over a library of 50,000 contents and 20,000 packages
// records naming existing files, against a plain walk that only stats the
// same files.
#include "context/wizard_context.h"
#include "interfaces/vantis_database.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kContents = 50000;
constexpr int kPackages = 20000;
constexpr int kRuns = 5;

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "inventory_bench: %s failed\n", what);
        std::exit(1);
    }
}

template <typename F>
double Seconds(F&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
    std::ofstream(work / "config" / "drives.ini") << "[C:]\nPath=" << (work / "C").string() << "\nType=fixed\n";
    std::ofstream(work / "config" / "registry.ini")
        << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor Corporation\\Korvale]\nUserDataDir=C:\\Data\\\n"
        << "[HKEY_CLASSES_ROOT\\CLSID\\" << GuidToString(CLSID_VantisDatabase) << "\\InprocServer32]\n@="
        << fs::absolute(argv[1]).string() << "\n";
    setenv("KORVALE_CONFIG_DIR", (work / "config").c_str(), 1);

    // 70,000 small music files in album folders of 12, named as a library names them.
    const fs::path data = work / "C" / "Data";
    std::vector<std::string> drivePaths, hostPaths;
    for (int i = 0; i < kContents + kPackages; ++i) {
        const std::string folder = "Music/Artist " + std::to_string(i / 1200) + "/Album " + std::to_string(i / 12);
        const std::string name = (i < kContents ? "トラック " : "package ") + std::to_string(i) + ".wma";
        fs::create_directories(data / folder);
        std::ofstream(data / folder / name) << "music";
        hostPaths.push_back((data / folder / name).string());
        std::string drive = "C:\\Data\\" + folder + "\\" + name;
        std::replace(drive.begin(), drive.end(), '/', '\\');
        drivePaths.push_back(drive);
    }
    fs::create_directories(data / "Backup");
    for (const char* fixed : {"dexright.dbk", "CDInfo.db", "MDInfo.db", "CDImage.ini", "MDImage.ini"})
        std::ofstream(data / "Backup" / fixed) << "x";

    sqlite3* db = nullptr;
    Check(sqlite3_open((data / "Backup" / "VtData.mdb").c_str(), &db) == SQLITE_OK, "sqlite3_open");
    sqlite3_exec(db,
                 "CREATE TABLE contents (id INTEGER PRIMARY KEY, title TEXT, artist TEXT, album TEXT, track INTEGER, "
                 "path TEXT); CREATE TABLE packages (id INTEGER PRIMARY KEY, title TEXT, artist TEXT, path TEXT);"
                 "BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* contents = nullptr;
    sqlite3_stmt* packages = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO contents (title, path) VALUES ('title', ?)", -1, &contents, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO packages (title, path) VALUES ('title', ?)", -1, &packages, nullptr);
    for (int i = 0; i < kContents + kPackages; ++i) {
        sqlite3_stmt* insert = i < kContents ? contents : packages;
        sqlite3_bind_text(insert, 1, drivePaths[i].c_str(), -1, SQLITE_TRANSIENT);
        Check(sqlite3_step(insert) == SQLITE_DONE, "insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(contents);
    sqlite3_finalize(packages);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);

    std::vector<double> inventory, walk;
    std::uint32_t entries = 0;
    std::size_t leftOut = 0;
    for (int run = 0; run < kRuns; ++run) {
        std::uint64_t statted = 0;
        walk.push_back(Seconds([&] {
            struct stat st;
            for (const std::string& path : hostPaths)
                statted += ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        }));
        Check(statted == hostPaths.size(), "stat walk");

        CWizardContext context;
        context.SetRightsFile("C:\\Data\\Backup\\dexright.dbk");
        context.SetDatabasePath("C:\\Data\\Backup\\VtData.mdb");
        for (const char* extra : {"CDInfo.db", "MDInfo.db", "CDImage.ini", "MDImage.ini"})
            context.AddExtraFile(std::string("C:\\Data\\Backup\\") + extra);
        inventory.push_back(Seconds([&] { Check(context.BuildBackupList(), "BuildBackupList"); }));
        entries = context.GetArchive().GetEntryCount();
        leftOut = context.GetLeftOutFiles().size();
    }
    fs::remove_all(work);
    // A set holds 65,536 pieces: the files past them are named as left out.
    if (entries + leftOut != 6 + kContents + kPackages) {
        std::fprintf(stderr, "inventory_bench: %u entries and %zu left out, not %d files\n", entries, leftOut,
                     6 + kContents + kPackages);
        return 1;
    }

    const double bestInventory = *std::min_element(inventory.begin(), inventory.end());
    const double bestWalk = *std::min_element(walk.begin(), walk.end());
    std::printf("%d records naming existing files (%u listed, %zu past the 65,536 pieces of a set), best of %d runs\n",
                kContents + kPackages, entries, leftOut, kRuns);
    std::printf("stat walk:        %7.1f ms\n", bestWalk * 1000);
    std::printf("BuildBackupList:  %7.1f ms\n", bestInventory * 1000);
    std::printf("BuildBackupList vs stat walk: %.2fx (goal <= 1.5x)\n", bestInventory / bestWalk);
    return 0;
}
