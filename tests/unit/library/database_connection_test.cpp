/*
 * Drives the music database connection of a context through open, plain close and compacting
 * close, and checks what is left on disk and which component instance is still held. A test first
 * makes its files through the fixture, then sets the database path, opens and closes; the path has
 * to be set before the open. A compacting close is judged by three things in the folder: the
 * database, its "~" safety copy and leftovers. The last test leaves the context out and calls the
 * component by method position.
 */
#include "library_fixture.h"

#include "support/method_table.h"
#include "support/tmpfs_mount.h"

#include <iostream>
#include <optional>
#include <set>

using testsupport::MethodAt;

// The connection is created by the first open and dropped by the close. The close is asked for
// without compacting, so no "~" copy may appear.
TEST_F(LibraryTest, ConnectionOpensOnceAndClosesToNothing)
{
    MakeDatabase("C:\\Data\\Backup\\VtData.mdb", {"C:\\Data\\a.wma"}, {});
    TestContext context;
    // Closing is allowed at any time: with nothing open it reports success.
    EXPECT_TRUE(context.CloseMusicDatabase(false)) << "closing without a connection";
    context.SetDatabasePath("C:\\Data\\Backup\\VtData.mdb");
    ASSERT_TRUE(context.OpenMusicDatabase());
    IVantisDatabase* first = context.Instance();
    ASSERT_TRUE(context.OpenMusicDatabase());
    EXPECT_EQ(context.Instance(), first) << "a second open creates nothing";
    EXPECT_TRUE(context.CloseMusicDatabase(false));
    EXPECT_FALSE(context.IsOpen());
    EXPECT_EQ(context.Instance(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(Host("C:\\Data\\Backup\\VtData.mdb~")));
}

// Three kinds of bad input: no file at all, a file that is not SQLite, and a valid SQLite file
// with the wrong tables. In each case an instance is created before the open fails, so it exists
// until the close.
TEST_F(LibraryTest, OpenFailsOnWhatIsNoMusicDatabase)
{
    Make("C:\\Data\\Backup\\garbage.mdb", std::string(4096, 'g'));
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(Host("C:\\Data\\Backup\\other.mdb").c_str(), &db), SQLITE_OK);
        // A readable database, but without a packages table and without the title, artist, album
        // and track columns that MakeDatabase gives contents.
        sqlite3_exec(db, "CREATE TABLE contents (id INTEGER PRIMARY KEY, path TEXT)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    for (const char* path : {"C:\\Data\\Backup\\missing.mdb", "C:\\Data\\Backup\\garbage.mdb",
                             "C:\\Data\\Backup\\other.mdb"}) {
        TestContext context;
        context.SetDatabasePath(path);
        EXPECT_FALSE(context.OpenMusicDatabase()) << path;
        EXPECT_NE(context.Instance(), nullptr) << "the instance is held until the close";
        EXPECT_TRUE(context.CloseMusicDatabase(false));
        EXPECT_EQ(context.Instance(), nullptr);
    }
    EXPECT_FALSE(std::filesystem::exists(Host("C:\\Data\\Backup\\missing.mdb"))) << "a failed open creates nothing";
}

TEST_F(LibraryTest, OpenFailsWithoutTheComponent)
{
    // Replaces the library path the fixture registered. It has to happen before the open, which is
    // when the component is looked up; with no library to load there is no instance to hold,
    // unlike after a failed open of a file.
    dir.SetRegistry("HKEY_CLASSES_ROOT\\CLSID\\" + GuidToString(CLSID_VantisDatabase) + "\\InprocServer32", "@",
                    "/nonexistent/libvantisdb.so");
    MakeDatabase("C:\\Data\\Backup\\VtData.mdb", {}, {});
    TestContext context;
    context.SetDatabasePath("C:\\Data\\Backup\\VtData.mdb");
    EXPECT_FALSE(context.OpenMusicDatabase());
    EXPECT_EQ(context.Instance(), nullptr);
}

TEST_F(LibraryTest, CompactingCloseKeepsASafetyCopy)
{
    std::vector<std::string> many;
    for (int i = 0; i < 500; ++i)
        many.push_back("C:\\Data\\Music\\" + std::to_string(i) + ".wma");
    MakeDatabase("C:\\Data\\Backup\\VtData.mdb", many, {"C:\\Data\\p.kvp"});
    {
        sqlite3* db = nullptr;
        sqlite3_open(Host("C:\\Data\\Backup\\VtData.mdb").c_str(), &db);
        // SQLite keeps the pages of deleted rows in the file, so deleting 490 of 500 rows leaves
        // space that only a rewrite gives back. The size check below depends on this.
        sqlite3_exec(db, "DELETE FROM contents WHERE id > 10", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    Make("C:\\Data\\Backup\\VtData.mdb~", "stale copy of an earlier run");
    // Read after the delete, because the safety copy must equal the database as it is just before
    // compacting, not as it was first made.
    const std::string before = testsupport::TestDir::ReadFile(Host("C:\\Data\\Backup\\VtData.mdb"));

    TestContext context;
    context.SetDatabasePath("C:\\Data\\Backup\\VtData.mdb");
    ASSERT_TRUE(context.OpenMusicDatabase());
    EXPECT_TRUE(context.CloseMusicDatabase(true));
    EXPECT_EQ(testsupport::TestDir::ReadFile(Host("C:\\Data\\Backup\\VtData.mdb~")), before);
    // The compacted file must be smaller, yet still hold the 10 rows with ids 1 to 10 and the one
    // package.
    EXPECT_LT(std::filesystem::file_size(Host("C:\\Data\\Backup\\VtData.mdb")), before.size());
    EXPECT_EQ(Paths("C:\\Data\\Backup\\VtData.mdb", "contents").size(), 10u);
    EXPECT_EQ(Paths("C:\\Data\\Backup\\VtData.mdb", "packages"), std::vector<std::string>{"C:\\Data\\p.kvp"});
}

TEST_F(LibraryTest, FailedCompactionLeavesTheDatabaseAsItWas)
{
    MakeDatabase("C:\\Data\\Backup\\VtData.mdb", {"C:\\Data\\a.wma"}, {});
    const std::string before = testsupport::TestDir::ReadFile(Host("C:\\Data\\Backup\\VtData.mdb"));
    // The compacted copy cannot be written where a folder stands in its way.
    std::filesystem::create_directories(Host("C:\\Data\\Backup\\VtData.mdb.compacting\\in the way"));
    TestContext context;
    context.SetDatabasePath("C:\\Data\\Backup\\VtData.mdb");
    ASSERT_TRUE(context.OpenMusicDatabase());
    // The close still succeeds: compacting is optional work, and the database is intact without
    // it. The safety copy was made before the failure and stays.
    EXPECT_TRUE(context.CloseMusicDatabase(true));
    EXPECT_EQ(testsupport::TestDir::ReadFile(Host("C:\\Data\\Backup\\VtData.mdb")), before);
    EXPECT_EQ(testsupport::TestDir::ReadFile(Host("C:\\Data\\Backup\\VtData.mdb~")), before);
}

// Whatever fails while the database is compacted, it keeps its name and its
// content byte for byte; the "~" copy is the database as it was, or the one
// an earlier run left when no new one could be made; nothing else is left in
// the folder.
TEST_F(LibraryTest, CompactionThatFailsLeavesTheDatabaseWhole)
{
    std::vector<std::string> longPaths;
    // 150 paths of about 3,000 characters make a database of over 450,000 bytes, large enough that
    // half its size is a clear margin when the tmpfs sizes are worked out.
    for (int i = 0; i < 150; ++i)
        longPaths.push_back("C:\\Data\\Music\\" + std::string(3000, char('a' + i % 26)) + ".wma");
    MakeDatabase("C:\\Data\\Made\\VtData.mdb", longPaths, {});
    const std::string database = testsupport::TestDir::ReadFile(Host("C:\\Data\\Made\\VtData.mdb"));
    const std::string earlierCopy = "safety copy of an earlier run";
    const std::uint64_t half = database.size() / 2;
    const struct {
        const char* what;
        std::uint64_t medium;  // bytes of a tmpfs for the folder; 0: none
        bool readOnlyDatabase;
        bool readOnlyEarlierCopy;
        bool safetyCopyMade;
    } cases[] = {
        {"no room for the safety copy", database.size() + half, false, false, false},
        {"no room for the compacted copy", 2 * database.size() + half, false, false, true},
        {"read-only database", 0, true, false, true},
        {"read-only safety copy of an earlier run", 0, false, true, false},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = "C:\\Data\\Row" + std::to_string(++row) + "\\";
        std::filesystem::create_directories(Host(folder));
        // Declared before the context so that it is destroyed after it: the file system is still
        // mounted while the context lets go of the database. Each row gets its own mount and
        // folder.
        std::optional<testsupport::TmpfsMount> mount;
        // Rows with a medium of 0 stop at the first operand and never mount. Where mounting is
        // refused the row is skipped with a message instead of failing the test.
        if (c.medium && !mount.emplace(Host(folder), c.medium).Mounted()) {
            std::cout << "skipped: " << c.what << ": mounting a tmpfs was refused\n";
            continue;
        }
        // Written only after the mount, since mounting over the folder would hide files already in
        // it. Permissions are taken away after writing for a similar reason: the test itself must
        // still be able to write.
        Make(folder + "VtData.mdb", database);
        if (c.readOnlyEarlierCopy) {
            Make(folder + "VtData.mdb~", earlierCopy);
            std::filesystem::permissions(Host(folder + "VtData.mdb~"), std::filesystem::perms::owner_read);
        }
        if (c.readOnlyDatabase)
            std::filesystem::permissions(Host(folder + "VtData.mdb"), std::filesystem::perms::owner_read);

        TestContext context;
        context.SetDatabasePath(folder + "VtData.mdb");
        ASSERT_TRUE(context.OpenMusicDatabase());
        EXPECT_TRUE(context.CloseMusicDatabase(true)) << "nothing was changed, so nothing is lost";
        // Compared inside EXPECT_TRUE so that a mismatch does not print two whole databases.
        EXPECT_TRUE(testsupport::TestDir::ReadFile(Host(folder + "VtData.mdb")) == database);
        std::set<std::string> names;
        // The full set of names is compared, so an unfinished compacted copy left under whatever
        // name fails the test.
        for (const auto& entry : std::filesystem::directory_iterator(Host(folder)))
            names.insert(entry.path().filename().string());
        if (c.safetyCopyMade || c.readOnlyEarlierCopy) {
            EXPECT_EQ(names, (std::set<std::string>{"VtData.mdb", "VtData.mdb~"}));
            EXPECT_TRUE(testsupport::TestDir::ReadFile(Host(folder + "VtData.mdb~")) ==
                        (c.safetyCopyMade ? database : earlierCopy));
        } else {
            EXPECT_EQ(names, std::set<std::string>{"VtData.mdb"});
        }
    }
}

TEST_F(LibraryTest, CompactingCloseAfterAFailedOpenKeepsTheFile)
{
    Make("C:\\Data\\Backup\\VtData.mdb", "not a database");
    TestContext context;
    context.SetDatabasePath("C:\\Data\\Backup\\VtData.mdb");
    EXPECT_FALSE(context.OpenMusicDatabase());
    // Compacting is asked for although nothing was opened. The close succeeds, the unreadable file
    // keeps its bytes, and a safety copy of it is still made.
    EXPECT_TRUE(context.CloseMusicDatabase(true));
    EXPECT_EQ(testsupport::TestDir::ReadFile(Host("C:\\Data\\Backup\\VtData.mdb")), "not a database");
    EXPECT_EQ(testsupport::TestDir::ReadFile(Host("C:\\Data\\Backup\\VtData.mdb~")), "not a database");
    EXPECT_EQ(context.Instance(), nullptr);
}

// An instance whose Open failed is let go of by the next open as well as by
// a close; the test keeps the first instance alive to see who still holds it.
TEST_F(LibraryTest, AnOpenAfterAFailedOneReleasesTheHeldInstance)
{
    Make("C:\\Data\\Backup\\broken.mdb", "not a database");
    MakeDatabase("C:\\Data\\Backup\\VtData.mdb", {"C:\\Data\\a.wma"}, {});
    TestContext context;
    context.SetDatabasePath("C:\\Data\\Backup\\broken.mdb");
    ASSERT_FALSE(context.OpenMusicDatabase());
    IVantisDatabase* first = context.Instance();
    ASSERT_NE(first, nullptr);
    // Keeps the first object alive after the context drops it. Otherwise its address could be
    // reused for the next instance, and the comparison below would mean nothing.
    first->AddRef();

    EXPECT_FALSE(context.OpenMusicDatabase());
    EXPECT_NE(context.Instance(), first);
    context.SetDatabasePath("C:\\Data\\Backup\\VtData.mdb");
    EXPECT_TRUE(context.OpenMusicDatabase());
    // Release returns the references that remain. Zero shows that the test's own was the last, so
    // the context had already given up its share; the pointer is dead from here on.
    EXPECT_EQ(first->Release(), 0u) << "the context still holds the first instance";
    EXPECT_TRUE(context.CloseMusicDatabase(false));
    EXPECT_EQ(context.Instance(), nullptr);
}

// The component answers at the positions of the Korvale application's table:
// Open at 3, Close at 5, Compact at 15, the others not implemented.
TEST_F(LibraryTest, DatabaseComponentKeepsItsMethodPositions)
{
    using OpenFunction = HRESULT (*)(IVantisDatabase*, const std::string&, std::int32_t);
    using CloseFunction = HRESULT (*)(IVantisDatabase*);
    using CompactFunction = HRESULT (*)(IVantisDatabase*, const std::string&, const std::string&);
    using ReleaseFunction = ULONG (*)(IVantisDatabase*);
    MakeDatabase("C:\\Data\\Backup\\VtData.mdb", {"C:\\Data\\a.wma"}, {});
    Make("C:\\Data\\Backup\\garbage.mdb", std::string(4096, 'g'));
    IVantisDatabase* database = nullptr;
    ASSERT_EQ(platform::CoCreateInstance(CLSID_VantisDatabase, nullptr, CLSCTX_INPROC_SERVER, IID_IVantisDatabase,
                                         reinterpret_cast<void**>(&database)),
              S_OK);

    // The failing open comes first on purpose: the same instance must still be able to open a good
    // file afterwards.
    EXPECT_LT(MethodAt<OpenFunction>(database, 3)(database, "C:\\Data\\Backup\\garbage.mdb", 0), 0);
    EXPECT_GE(MethodAt<OpenFunction>(database, 3)(database, "C:\\Data\\Backup\\VtData.mdb", 0), 0);
    EXPECT_GE(MethodAt<CloseFunction>(database, 5)(database), 0);
    // Called after Close: Compact works from the two paths it is given and needs no open
    // connection.
    EXPECT_GE(MethodAt<CompactFunction>(database, 15)(database, "C:\\Data\\Backup\\VtData.mdb",
                                                      "C:\\Data\\Backup\\compacted.mdb"),
              0);
    EXPECT_EQ(Paths("C:\\Data\\Backup\\compacted.mdb", "contents"), std::vector<std::string>{"C:\\Data\\a.wma"});
    // Positions 0 to 2 belong to IUnknown, and 3, 5 and 15 were called above. The rest are called
    // with the object alone, since only their E_NOTIMPL answer matters.
    for (std::size_t slot : {4u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(MethodAt<CloseFunction>(database, slot)(database), E_NOTIMPL);
    }
    EXPECT_EQ(MethodAt<ReleaseFunction>(database, 2)(database), 0u);
}
