#include "library_fixture.h"

#include "platform/case_rule.h"
#include "platform/profile.h"

class RewriteTest : public LibraryTest {
protected:
    RewriteTest()
    {
        context.SetDatabasePath("C:\\New\\Backup\\VtData.mdb");
        context.SetSourceDataDir("C:\\Old\\");
    }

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

TEST_F(RewriteTest, EmptySourceDirectoryMovesNothing)
{
    context.SetSourceDataDir("");
    MakeDatabase("C:\\New\\Backup\\VtData.mdb", {"C:\\Old\\a.wma"}, {});
    Make("C:\\New\\Backup\\CDImage.ini", "[DISC]\r\nA=C:\\Old\\a.jpg\r\n");
    ASSERT_TRUE(Rewrite());
    EXPECT_EQ(Paths("C:\\New\\Backup\\VtData.mdb", "contents"), std::vector<std::string>{"C:\\Old\\a.wma"});
    EXPECT_EQ(testsupport::TestDir::ReadFile(Host("C:\\New\\Backup\\CDImage.ini")), "[DISC]\r\nA=C:\\Old\\a.jpg\r\n");
}

TEST_F(RewriteTest, SameSourceDirectoryFollowsTheFileSystem)
{
    context.SetSourceDataDir("C:\\Old\\");
    EXPECT_TRUE(context.IsSameSourceDataDir("C:\\Old\\"));
    EXPECT_FALSE(context.IsSameSourceDataDir("C:\\Other\\"));
    // Here the file system tells the names apart, so they are two directories.
    EXPECT_EQ(context.IsSameSourceDataDir("C:\\OLD\\"), platform::FileSystemIgnoresCase("C:\\"));
}
