/*
 * Lays out on disk what a benchmark's music library needs before the measured program starts:
 * placeholder files, an SQLite database with one row per given path, and a registry file. The two
 * functions share no state.
 */
#include "library_setup.h"

#include "bench_tree.h"
#include "interfaces/vantis_database.h"

#include <sqlite3.h>

#include <fstream>

namespace fs = std::filesystem;

namespace bench {

void MakeLibraryDatabase(const fs::path& dataDir, const std::vector<std::string>& contents,
                         const std::vector<std::string>& packages)
{
    fs::create_directories(dataDir / "Backup");
    for (const char* fixed : {"dexright.dbk", "CDInfo.db", "MDInfo.db", "CDImage.ini", "MDImage.ini"})
        std::ofstream(dataDir / "Backup" / fixed) << "x";

    sqlite3* db = nullptr;
    Check(sqlite3_open((dataDir / "Backup" / "VtData.mdb").c_str(), &db) == SQLITE_OK, "sqlite3_open");
    // The closing BEGIN puts both insert passes in one transaction; otherwise SQLite would commit
    // each row separately, which is slow for a million paths.
    sqlite3_exec(db,
                 "CREATE TABLE contents (id INTEGER PRIMARY KEY, title TEXT, artist TEXT, album TEXT, track INTEGER, "
                 "path TEXT); CREATE TABLE packages (id INTEGER PRIMARY KEY, title TEXT, artist TEXT, path TEXT);"
                 "BEGIN",
                 nullptr, nullptr, nullptr);
    auto insertAll = [&](const char* sql, const std::vector<std::string>& paths) {
        sqlite3_stmt* insert = nullptr;
        Check(sqlite3_prepare_v2(db, sql, -1, &insert, nullptr) == SQLITE_OK, "prepare");
        for (const std::string& path : paths) {
            sqlite3_bind_text(insert, 1, path.c_str(), -1, SQLITE_TRANSIENT);
            Check(sqlite3_step(insert) == SQLITE_DONE, "insert");
            // A stepped statement must be reset before the next path can be bound.
            sqlite3_reset(insert);
        }
        // sqlite3_close refuses to close a connection that still has unfinalized statements.
        sqlite3_finalize(insert);
    };
    insertAll("INSERT INTO contents (title, path) VALUES ('title', ?)", contents);
    insertAll("INSERT INTO packages (title, path) VALUES ('title', ?)", packages);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void WriteLibraryRegistry(const fs::path& configDir, const fs::path& vantisLibrary)
{
    // The stream creates the file but not its folder, so configDir must exist. The absolute
    // library path keeps the entry independent of the reader's working directory.
    std::ofstream(configDir / "registry.ini")
        << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor Corporation\\Korvale]\nUserDataDir=C:\\Data\\\n"
        << "[HKEY_CLASSES_ROOT\\CLSID\\" << GuidToString(CLSID_VantisDatabase)
        << "\\InprocServer32]\n@=" << fs::absolute(vantisLibrary).string() << "\n";
}

}  // namespace bench
