/*
 * Moves the library's stored paths from an old source directory to a new one and checks what
 * changed in the music database and in the DISC sections of the ini files beside it. A test lays
 * these files in C:\New\Backup, runs the rewrite through a TestContext and then compares database
 * rows and file contents. The order is open, rewrite, close: the close saves the database, so its
 * rows are read after that. The last two tests cover the comparison of source directories and
 * rewrites that fail.
 */
#include "library_fixture.h"

#include "platform/case_rule.h"
#include "platform/profile.h"
#include "support/tmpfs_mount.h"

#include <iostream>
#include <optional>
#include <set>

namespace fs = std::filesystem;

class RewriteTest : public LibraryTest {
protected:
    RewriteTest()
    {
        context.SetDatabasePath("C:\\New\\Backup\\VtData.mdb");
        context.SetSourceDataDir("C:\\Old\\");
    }

    // Returns false when the database cannot be opened, otherwise what the rewrite reported. The
    // result of the close is dropped, so a test about a failed save has to make the calls itself.
    bool Rewrite()
    {
        if (!context.OpenMusicDatabase())
            return false;
        const bool result = context.RewriteDatabasePaths("C:\\New\\");
        context.CloseMusicDatabase(true);
        return result;
    }

    TestContext context;
};

TEST_F(RewriteTest, PathsUnderTheOldDirectoryMove)
{
    const std::string longTail = std::string(250, 'n') + ".wma";
    MakeDatabase("C:\\New\\Backup\\VtData.mdb",
                 {"C:\\Old\\Music\\a.wma", "C:\\old\\Music\\b.wma", "C:\\Old\\", "", "C:\\Elsewhere\\c.wma",
                  "C:\\Old\\" + longTail},
                 {"C:\\Old\\Music\\p.kvp", "C:\\Older\\q.kvp"});
    // The space after the equals sign of A is gone once its value is rewritten, while the space
    // before it stays. Lines whose value does not move keep their exact bytes.
    const std::string cd = "; disc images\r\n[DISC]\r\nA = C:\\Old\\Music\\a.jpg\r\nB=\r\nC=C:\\OLD\\c.jpg\r\n"
                           "D=C:\\Old\\" + longTail + "\r\n[Other]\r\nE=C:\\Old\\e.jpg\r\n";
    Make("C:\\New\\Backup\\CDImage.ini", cd);
    Make("C:\\New\\Backup\\MDImage.ini", "[DISC]\nX=C:\\Old\\x.jpg\n");

    ASSERT_TRUE(Rewrite());
    EXPECT_EQ(Paths("C:\\New\\Backup\\VtData.mdb", "contents"),
              (std::vector<std::string>{"C:\\New\\Music\\a.wma", "C:\\old\\Music\\b.wma", "C:\\New\\", "",
                                        "C:\\Elsewhere\\c.wma", "C:\\New\\" + longTail}))
        << "the database holds paths of any length";
    EXPECT_EQ(Paths("C:\\New\\Backup\\VtData.mdb", "packages"),
              (std::vector<std::string>{"C:\\New\\Music\\p.kvp", "C:\\Older\\q.kvp"}));
    EXPECT_EQ(testsupport::TestDir::ReadFile(Host("C:\\New\\Backup\\CDImage.ini")),
              "; disc images\r\n[DISC]\r\nA =C:\\New\\Music\\a.jpg\r\nB=\r\nC=C:\\OLD\\c.jpg\r\n"
              "D=C:\\Old\\" + longTail + "\r\n[Other]\r\nE=C:\\Old\\e.jpg\r\n")
        << "case-different, empty, too long and other-section values stay";
    EXPECT_EQ(testsupport::TestDir::ReadFile(Host("C:\\New\\Backup\\MDImage.ini")), "[DISC]\nX=C:\\New\\x.jpg\n");
    // Rewrite() closes with true and finds this second file afterwards; the failure test closes
    // with false and expects no such name.
    EXPECT_TRUE(std::filesystem::exists(Host("C:\\New\\Backup\\VtData.mdb~")));
}

// Without an open connection only the disc-information copies can move; the
// database file stays as it was.
TEST_F(RewriteTest, WithoutAConnectionOnlyTheDiscFilesMove)
{
    MakeDatabase("C:\\New\\Backup\\VtData.mdb", {"C:\\Old\\a.wma"}, {});
    Make("C:\\New\\Backup\\CDImage.ini", "[DISC]\r\nA=C:\\Old\\a.jpg\r\n");
    EXPECT_TRUE(context.RewriteDatabasePaths("C:\\New\\"));
    EXPECT_EQ(Paths("C:\\New\\Backup\\VtData.mdb", "contents"), std::vector<std::string>{"C:\\Old\\a.wma"});
    EXPECT_EQ(testsupport::TestDir::ReadFile(Host("C:\\New\\Backup\\CDImage.ini")), "[DISC]\r\nA=C:\\New\\a.jpg\r\n");
}

// A DISC value is rewritten only when the profile functions can hold the new
// one: 259 bytes of code page 932, where a kanji takes two.
TEST_F(RewriteTest, DiscValuesMoveWhenTheyFitIn259BytesOfCodePage932)
{
    // Each kanji is three bytes in UTF-8 but two in code page 932. The value with 126 of them is 7
    // + 252 = 259 bytes there, although it takes 385 in UTF-8, so a limit counted in UTF-8 would
    // wrongly refuse it.
    std::string kanji126;
    for (int i = 0; i < 126; ++i)
        kanji126 += "\xE9\x9F\xB3";
    const struct {
        const char* what;
        std::string tail;  // after C:\Old\ (7 bytes, as long as C:\New\)
        bool moves;
    } cases[] = {
        {"252 ASCII letters: 259 bytes", std::string(252, 'n'), true},
        {"253 ASCII letters: 260 bytes", std::string(253, 'n'), false},
        {"126 kanji: 259 bytes", kanji126, true},
        {"126 kanji and a letter: 260 bytes", kanji126 + "n", false},
        {"a character code page 932 cannot hold", "\xF0\x9F\x8E\xB5.jpg", false},
    };
    MakeDatabase("C:\\New\\Backup\\VtData.mdb", {}, {});
    std::string section = "[DISC]\r\n";
    // Grows in step with the input, one key per row from K1 to K5, so that one comparison of the
    // whole file also proves that refused values keep their bytes.
    std::string expected = section;
    int key = 0;
    for (const auto& c : cases) {
        const std::string name = std::string("K").append(std::to_string(++key));
        section += name + "=C:\\Old\\" + c.tail + "\r\n";
        expected += name + (c.moves ? "=C:\\New\\" : "=C:\\Old\\") + c.tail + "\r\n";
    }
    Make("C:\\New\\Backup\\CDImage.ini", section);

    ASSERT_TRUE(Rewrite());
    const std::string written = testsupport::TestDir::ReadFile(Host("C:\\New\\Backup\\CDImage.ini"));
    EXPECT_EQ(written, expected);
}

TEST_F(RewriteTest, EmptySourceDirectoryMovesNothing)
{
    // Every path starts with the empty string, so a bare prefix test would match them all and put
    // the new directory in front of each.
    context.SetSourceDataDir("");
    MakeDatabase("C:\\New\\Backup\\VtData.mdb", {"C:\\Old\\a.wma"}, {});
    Make("C:\\New\\Backup\\CDImage.ini", "[DISC]\r\nA=C:\\Old\\a.jpg\r\n");
    ASSERT_TRUE(Rewrite());
    EXPECT_EQ(Paths("C:\\New\\Backup\\VtData.mdb", "contents"), std::vector<std::string>{"C:\\Old\\a.wma"});
    EXPECT_EQ(testsupport::TestDir::ReadFile(Host("C:\\New\\Backup\\CDImage.ini")), "[DISC]\r\nA=C:\\Old\\a.jpg\r\n");
}

// Without letter case where the drive ignores it, exactly where it tells
// names apart; double-byte characters always compare exactly. Declared per
// drive, so that both rules run on any host file system; undeclared, the
// host file system decides.
TEST_F(RewriteTest, SameSourceDirectoryFollowsTheDrive)
{
    const std::string fullWidthO = "\xEF\xBC\xAF";  // full-width capital O
    const std::string fullWidthSmallO = "\xEF\xBD\x8F";
    const struct {
        const char* what;
        std::string source;
        std::string dir;
        bool sameIgnoringCase;
    } cases[] = {
        {"equal", "C:\\Old\\", "C:\\Old\\", true},
        {"other directory", "C:\\Old\\", "C:\\Other\\", false},
        {"ASCII letters in other case", "C:\\Old\\", "c:\\OLD\\", true},
        {"full-width letters in other case", "C:\\" + fullWidthO + "ld\\", "C:\\" + fullWidthSmallO + "ld\\", false},
    };
    for (const char* rule : {"1", "0", ""}) {
        dir.AddDrive('C', {.path = m_c.string(), .type = "fixed", .ignoreCase = rule});
        // A declared rule fixes the expectation; without one the test asks the platform about C:,
        // so the result holds on any host.
        const bool ignoresCase = *rule ? *rule == '1' : platform::FileSystemIgnoresCase("C:\\");
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "IgnoreCase=" << rule << ": " << c.what);
            context.SetSourceDataDir(c.source);
            EXPECT_EQ(context.IsSameSourceDataDir(c.dir), c.dir == c.source || (ignoresCase && c.sameIgnoringCase));
        }
    }
}

// A rewrite that cannot write everything says so, through the rewrite or the
// close that saves the database. What it could not write keeps its restored
// content byte for byte; the database is whole either way, and nothing is
// left beside the copies.
TEST_F(RewriteTest, FailureIsReportedAndLeavesWholeFiles)
{
    std::vector<std::string> oldPaths;
    // Each path is 3017 bytes long, about 450 KB for the 150 of them, which makes the database far
    // larger than the small ini file.
    for (int i = 0; i < 150; ++i) {
        const std::string tail = "Music\\" + std::string(3000, char('a' + i % 26)) + ".wma";
        oldPaths.push_back("C:\\Old\\" + tail);
    }
    const std::string smallIni = "[DISC]\r\nA=C:\\Old\\a.jpg\r\n";
    // 600,028 bytes: one copy fits the 1 MiB medium of its row, but a second one beside it would
    // need 1,200,056 of 1,048,576 bytes.
    const std::string bigIni = "; " + std::string(600000, 'c') + "\r\n" + smallIni;
    const struct {
        const char* what;
        bool manyPaths;  // the database holds oldPaths, else one short path
        const std::string* ini;
        bool readOnlyIni;
        std::uint64_t medium;  // bytes of a tmpfs for the Backup folder; 0: none
        bool databaseMoved;
    } cases[] = {
        {"read-only disc copy", false, &smallIni, true, 0, true},
        {"no room for the disc copy", false, &bigIni, false, 1 << 20, true},
        {"no room to save the database", true, &smallIni, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path backup = Host("C:\\New\\Backup");
        fs::remove_all(backup);
        fs::create_directories(backup);
        fs::remove(Host("C:\\New\\Made.mdb"));
        // Built outside the Backup folder because its size is needed to choose the medium, and
        // that medium is then mounted over Backup.
        MakeDatabase("C:\\New\\Made.mdb", c.manyPaths ? oldPaths : std::vector<std::string>{"C:\\Old\\a.wma"}, {});
        const std::string database = testsupport::TestDir::ReadFile(Host("C:\\New\\Made.mdb"));
        // Room for the files, and for half the database's pages beside them.
        const std::uint64_t medium = c.medium      ? c.medium
                                     : c.manyPaths ? database.size() + database.size() / 2 + c.ini->size()
                                                   : 0;
        std::optional<testsupport::TmpfsMount> mount;
        // Must come before the files are made, since a mount hides what the folder held. A refused
        // mount leaves out this row alone; the others still run.
        if (medium && !mount.emplace(backup, medium).Mounted()) {
            std::cout << "skipped: " << c.what << ": mounting a tmpfs was refused\n";
            continue;
        }
        Make("C:\\New\\Backup\\VtData.mdb", database);
        Make("C:\\New\\Backup\\CDImage.ini", *c.ini);
        if (c.readOnlyIni)
            fs::permissions(Host("C:\\New\\Backup\\CDImage.ini"), fs::perms::owner_read);

        // A fresh connection for each row.
        TestContext restored;
        restored.SetDatabasePath("C:\\New\\Backup\\VtData.mdb");
        restored.SetSourceDataDir("C:\\Old\\");
        ASSERT_TRUE(restored.OpenMusicDatabase());
        const bool rewritten = restored.RewriteDatabasePaths("C:\\New\\");
        const bool saved = restored.CloseMusicDatabase(false);
        // Either call may be the one that reports the failure, so only both succeeding would be
        // wrong.
        EXPECT_FALSE(rewritten && saved);
        EXPECT_TRUE(testsupport::TestDir::ReadFile(Host("C:\\New\\Backup\\CDImage.ini")) == *c.ini);
        if (c.databaseMoved)
            EXPECT_EQ(Paths("C:\\New\\Backup\\VtData.mdb", "contents"), std::vector<std::string>{"C:\\New\\a.wma"});
        else
            EXPECT_TRUE(testsupport::TestDir::ReadFile(Host("C:\\New\\Backup\\VtData.mdb")) == database);
        // A set, because directory iteration has no fixed order. An unfinished temporary file
        // would show up here as an extra name.
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(backup))
            names.insert(entry.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{"CDImage.ini", "VtData.mdb"}));
    }
}
