// A Korvale installation on drive C: with the database component registered
// and a music database made by hand.
#pragma once

#include "context/wizard_context.h"
#include "interfaces/vantis_database.h"
#include "platform/com.h"
#include "platform/registry.h"
#include "support/test_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

// Base of the library tests. GoogleTest builds a new fixture for each test, so each has its own
// directory, drive and registry entries. Tests name files by drive path, and Host turns these into
// host paths under m_c for direct access.
class LibraryTest : public ::testing::Test {
protected:
    LibraryTest()
    {
        m_c = dir.AddDrive('C', {.type = "fixed"});
        dir.SetRegistry(platform::kKorvaleKey, "UserDataDir", "C:\\Data");
        // "@" stands for the key's default value, where COM looks for the library of an in-process
        // class. Tests that need a missing component overwrite it.
        dir.SetRegistry("HKEY_CLASSES_ROOT\\CLSID\\" + GuidToString(CLSID_VantisDatabase) + "\\InprocServer32", "@",
                        VANTISDB_LIBRARY);
    }

    std::filesystem::path Host(const std::string& drivePath) const
    {
        return testsupport::TestDir::OnDrive(m_c, drivePath);
    }

    void Make(const std::string& drivePath, const std::string& bytes = "x") const
    {
        testsupport::TestDir::WriteFile(Host(drivePath), bytes);
    }

    // A music database with these paths in contents and packages.
    void MakeDatabase(const std::string& drivePath, const std::vector<std::string>& contents,
                      const std::vector<std::string>& packages) const
    {
        // SQLite creates a missing file but not a missing folder.
        std::filesystem::create_directories(Host(drivePath).parent_path());
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(Host(drivePath).c_str(), &db), SQLITE_OK);
        // The tables must not exist yet, so a second call for the same path fails here. The open
        // BEGIN puts all rows into one transaction; without it every insert would be committed by
        // itself, which is slow for a library of 66,000 files.
        Exec(db, "CREATE TABLE contents (id INTEGER PRIMARY KEY, title TEXT, artist TEXT, album TEXT, track INTEGER, "
                 "path TEXT);"
                 "CREATE TABLE packages (id INTEGER PRIMARY KEY, title TEXT, artist TEXT, path TEXT);"
                 "BEGIN");
        // Ids are given out in insertion order from 1, so a test can rely on the position of a
        // path in its list.
        for (const std::string& path : contents)
            Insert(db, "INSERT INTO contents (title, path) VALUES ('t', ?)", path);
        for (const std::string& path : packages)
            Insert(db, "INSERT INTO packages (title, path) VALUES ('t', ?)", path);
        Exec(db, "COMMIT");
        sqlite3_close(db);
    }

    // The paths of a table, in id order.
    std::vector<std::string> Paths(const std::string& drivePath, const std::string& table) const
    {
        std::vector<std::string> paths;
        sqlite3* db = nullptr;
        // Opened read-only so that looking at a missing database fails instead of creating an
        // empty one.
        EXPECT_EQ(sqlite3_open_v2(Host(drivePath).c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        // The table name is joined into the text because a bound parameter can stand only for a
        // value.
        const std::string sql = "SELECT path FROM " + table + " ORDER BY id";
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            // A NULL path reads as an empty string, as constructing a string from a null pointer
            // is not allowed.
            paths.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return paths;
    }

    testsupport::TestDir dir;
    std::filesystem::path m_c;

private:
    // ASSERT_EQ needs a function returning void and leaves only that function. After a failure the
    // caller goes on, with the test already marked as failed.
    static void Exec(sqlite3* db, const char* sql) { ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK); }
    static void Insert(sqlite3* db, const char* sql, const std::string& value)
    {
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK);
        // The length -1 makes SQLite read up to the terminating NUL, and SQLITE_TRANSIENT makes it
        // keep its own copy.
        sqlite3_bind_text(statement, 1, value.c_str(), -1, SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(statement), SQLITE_DONE);
        sqlite3_finalize(statement);
    }
};

// A context whose music library tests may look at.
class TestContext : public CWizardContext {
public:
    // Borrowed pointer: no reference is added, so a test that wants to use it after a close or
    // another open must call AddRef itself.
    IVantisDatabase* Instance() const { return m_library.Instance(); }
    bool IsOpen() const { return m_library.IsOpen(); }
};
