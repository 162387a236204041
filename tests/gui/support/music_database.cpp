/*
 * Writes and reads small SQLite files through owning handles, turning SQLite errors in opening,
 * preparing and inserting into exceptions. MakeMusicDatabase creates both tables and fills them in
 * one transaction; ReadMusicPaths lists the paths back by id. A written MusicPaths therefore
 * compares equal to the one read back.
 */
#include "support/music_database.h"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>

namespace guitest {

namespace {

using Database = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;
using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

Database Open(const std::filesystem::path& file, int flags)
{
    sqlite3* db = nullptr;
    const int result = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    // Takes ownership before the result is checked, since SQLite usually hands out a handle even
    // when opening fails, and that handle must be closed too.
    Database owned(db, &sqlite3_close);
    if (result != SQLITE_OK)
        throw std::runtime_error("cannot open the music database " + file.string());
    return owned;
}

Statement Prepare(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    return Statement(statement, &sqlite3_finalize);
}

void Exec(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
}

void Insert(sqlite3* db, const char* sql, const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        Statement statement = Prepare(db, sql);
        // Parameters count from 1. SQLITE_TRANSIENT makes SQLite keep its own copy of the text.
        sqlite3_bind_text(statement.get(), 1, path.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(statement.get()) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
}

std::vector<std::string> Paths(sqlite3* db, const std::string& table)
{
    std::vector<std::string> paths;
    // A table name cannot be a bound parameter, so it is joined into the SQL; the callers pass
    // fixed names.
    Statement statement = Prepare(db, "SELECT path FROM " + table + " ORDER BY id");
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement.get(), 0);
        // A NULL path becomes an empty string, so the list still has one entry for each row read.
        paths.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    return paths;
}

}  // namespace

void MakeMusicDatabase(const std::filesystem::path& file, const MusicPaths& paths)
{
    std::filesystem::create_directories(file.parent_path());
    const Database db = Open(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // Fails when the tables already exist, so file must be new or lack them. BEGIN keeps the
    // inserts in one transaction; if one throws, closing the database rolls them back.
    Exec(db.get(),
         "CREATE TABLE contents (id INTEGER PRIMARY KEY, title TEXT, artist TEXT, album TEXT, track INTEGER, "
         "path TEXT);"
         "CREATE TABLE packages (id INTEGER PRIMARY KEY, title TEXT, artist TEXT, path TEXT);"
         "BEGIN");
    // No id is given, so SQLite numbers the rows 1, 2, 3 in insertion order, which ORDER BY id
    // relies on.
    Insert(db.get(), "INSERT INTO contents (title, path) VALUES ('t', ?)", paths.contents);
    Insert(db.get(), "INSERT INTO packages (title, path) VALUES ('t', ?)", paths.packages);
    Exec(db.get(), "COMMIT");
}

MusicPaths ReadMusicPaths(const std::filesystem::path& file)
{
    // Without the create flag a missing file throws instead of being made empty.
    const Database db = Open(file, SQLITE_OPEN_READONLY);
    return {Paths(db.get(), "contents"), Paths(db.get(), "packages")};
}

}  // namespace guitest
