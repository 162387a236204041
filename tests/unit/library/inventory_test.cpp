#include "library_fixture.h"

#include "platform/case_rule.h"

class InventoryTest : public LibraryTest {
protected:
    InventoryTest()
    {
        for (const char* file : {"Backup\\dexright.dbk", "Backup\\CDInfo.db", "Backup\\MDInfo.db",
                                 "Backup\\CDImage.ini", "Backup\\MDImage.ini", "Music\\a.wma", "Music\\b.wma",
                                 "Music\\c.wma", "Music\\p.kvp", "Music\\cd.jpg", "Music\\md.jpg",
                                 "My Folder\\memo.txt", "My Folder\\photo.JPG", "My Folder\\sub\\deep.txt"})
            Make(std::string("C:\\Data\\") + file);
        Make("C:\\Outside\\o.wma");
        context.SetRightsFile("C:\\Data\\Backup\\dexright.dbk");
        context.SetDatabasePath("C:\\Data\\Backup\\VtData.mdb");
        for (const char* extra : {"CDInfo.db", "MDInfo.db", "CDImage.ini", "MDImage.ini"})
            context.AddExtraFile(std::string("C:\\Data\\Backup\\") + extra);
    }

    // Paths of the archive's list entries, as the sink of a write sees them.
    std::vector<std::string> ListedPaths() { return ListedPaths(context); }
    std::vector<std::string> ListedPaths(TestContext& listing)
    {
        struct Collect final : IArchiveSink {
            std::vector<std::string> paths;
            SinkAnswer OnBeginVolume(int, const std::string&, std::uint64_t) override { return SinkAnswer::Go; }
            SinkAnswer OnVolumeDone(int, const std::string&, std::uint64_t) override { return SinkAnswer::Go; }
            SinkAnswer OnArchiveDone(int, const std::string&, std::uint64_t) override { return SinkAnswer::Go; }
            SinkAnswer OnBeginFile(int, const std::string& path, std::uint64_t) override
            {
                paths.push_back(path);
                return SinkAnswer::Go;
            }
            SinkAnswer OnFileProgress(int, const std::string&, std::uint64_t) override { return SinkAnswer::Go; }
            SinkAnswer OnFileDone(int, const std::string&, std::uint64_t) override { return SinkAnswer::Go; }
            SinkAnswer OnFileVerified(int, const std::string&, std::uint64_t) override { return SinkAnswer::Go; }
            SinkAnswer OnFileError(int, const std::string&, std::uint64_t) override { return SinkAnswer::Go; }
        } sink;
        std::filesystem::remove_all(Host("C:\\vol\\"));
        std::filesystem::create_directories(Host("C:\\vol\\"));
        EXPECT_EQ(listing.GetArchive().WriteVolume("C:\\vol\\BKUP_001.KVA", "C:\\Data\\", &sink), kLastVolume);
        return sink.paths;
    }

    TestContext context;
};

TEST_F(InventoryTest, ListsEveryFileOnceInItsOrder)
{
    MakeDatabase("C:\\Data\\Backup\\VtData.mdb",
                 {"C:\\Data\\Music\\a.wma", "C:\\Data\\Music\\missing.wma", "C:\\Data\\Music\\a.wma",
                  "C:\\Outside\\o.wma", "", "C:\\Data\\Backup\\VtData.mdb"},
                 {"C:\\Data\\Music\\p.kvp", "C:\\Data\\Music\\b.wma"});
    Make("C:\\Data\\LocalDB\\CDImage.ini",
         "[Other]\r\nx=C:\\Data\\Music\\c.wma\r\n[DISC]\r\n1=C:\\Data\\Music\\cd.jpg\r\n2=\r\n"
         "3 = C:\\Data\\Music\\b.wma\r\n");
    Make("C:\\Data\\LocalDB\\MDImage.ini", "[DISC]\nA=C:\\Data\\Music\\md.jpg\nB=C:\\Data\\Music\\cd.jpg\n");
    // What a killed restore left beside memo.txt is not backed up; a file of
    // the user's that is only named like an old temporary is.
    Make("C:\\Data\\My Folder\\.~memo.txt.00c0ffee00000003.kvtmp");
    Make("C:\\Data\\My Folder\\.~memo.txt.kvtmp");

    ASSERT_TRUE(context.BuildBackupList());
    std::vector<std::string> listed = ListedPaths();
    ASSERT_EQ(listed.size(), 17u);
    // My Folder comes last, its own files in the order the file system lists
    // them, then those of its subfolder.
    std::sort(listed.end() - 4, listed.end() - 1);
    EXPECT_EQ(listed, (std::vector<std::string>{
                          "C:\\Data\\Backup\\dexright.dbk",
                          "C:\\Data\\Backup\\VtData.mdb",
                          "C:\\Data\\Backup\\CDInfo.db",
                          "C:\\Data\\Backup\\MDInfo.db",
                          "C:\\Data\\Backup\\CDImage.ini",
                          "C:\\Data\\Backup\\MDImage.ini",
                          "C:\\Data\\Music\\a.wma",
                          "C:\\Outside\\o.wma",
                          "C:\\Data\\Backup\\VtData.mdb",  // named by a record: listed a second time
                          "C:\\Data\\Music\\p.kvp",
                          "C:\\Data\\Music\\b.wma",
                          "C:\\Data\\Music\\cd.jpg",
                          "C:\\Data\\Music\\md.jpg",
                          "C:\\Data\\My Folder\\.~memo.txt.kvtmp",
                          "C:\\Data\\My Folder\\memo.txt",
                          "C:\\Data\\My Folder\\photo.JPG",
                          "C:\\Data\\My Folder\\sub\\deep.txt",
                      }));
}

// Every level of subfolders is listed, each folder's own files before those
// of its subfolders, subfolders by name; a temporary is not taken at any
// level, and a link to a folder is not followed, also one back up the tree.
TEST_F(InventoryTest, ListsMyFolderWithEverySubfolder)
{
    MakeDatabase("C:\\Data\\Backup\\VtData.mdb", {}, {});
    const std::string folder = "C:\\Data\\My Folder\\";
    const std::string photos = "\xE5\x86\x99\xE7\x9C\x9F\\";  // 写真
    const std::string trip = photos + "\xE6\x97\x85\\";       // 写真\旅
    for (const std::string& file :
         {trip + "c.jpg", photos + "b.jpg", std::string("a\\z\\y.txt"), std::string("a\\x.txt"),
          photos + ".~b.jpg.0123456789abcdef.kvtmp", trip + ".~c.jpg.fedcba9876543210.kvtmp"})
        Make(folder + file);
    std::filesystem::create_directory_symlink(Host(folder), Host(folder + "sub\\up"));
    std::filesystem::create_directory_symlink(Host("C:\\Outside"), Host(folder + "outside"));

    ASSERT_TRUE(context.BuildBackupList());
    std::vector<std::string> listed = ListedPaths();
    ASSERT_EQ(listed.size(), 6u + 7);
    listed.erase(listed.begin(), listed.begin() + 6);
    std::sort(listed.begin(), listed.begin() + 2);
    EXPECT_EQ(listed, (std::vector<std::string>{
                          folder + "memo.txt",
                          folder + "photo.JPG",
                          folder + "a\\x.txt",
                          folder + "a\\z\\y.txt",
                          folder + "sub\\deep.txt",
                          folder + photos + "b.jpg",
                          folder + trip + "c.jpg",
                      }));
}

TEST_F(InventoryTest, OnlyTheFixedFilesWithAnEmptyLibrary)
{
    MakeDatabase("C:\\Data\\Backup\\VtData.mdb", {}, {});
    std::filesystem::remove_all(Host("C:\\Data\\My Folder"));
    ASSERT_TRUE(context.BuildBackupList());
    EXPECT_EQ(context.GetArchive().GetEntryCount(), 6u);
}

TEST_F(InventoryTest, FailsWithoutPathsOrDatabase)
{
    TestContext noRights;
    noRights.SetDatabasePath("C:\\Data\\Backup\\VtData.mdb");
    EXPECT_FALSE(noRights.BuildBackupList());
    EXPECT_EQ(noRights.GetArchive().GetEntryCount(), 0u);

    Make("C:\\Data\\Backup\\VtData.mdb", "damaged");
    EXPECT_FALSE(context.BuildBackupList());
    EXPECT_EQ(context.GetArchive().GetEntryCount(), 6u) << "the fixed files stay in the list";
}

// Where the drive ignores case the list folds ASCII letters and keeps
// the first name; where it tells them apart both files are kept. Declared
// per drive, so that both rules run on any host file system.
TEST_F(InventoryTest, NamesDifferingInCaseAreTwoFilesWhereTheDriveSaysSo)
{
    Make("C:\\Data\\Music\\A.WMA", "another file");
    Make("C:\\Data\\Music\\\xEF\xBD\x81.wma", "full-width a");
    Make("C:\\Data\\Music\\\xEF\xBC\xA1.wma", "full-width A");
    MakeDatabase("C:\\Data\\Backup\\VtData.mdb",
                 {"C:\\Data\\Music\\a.wma", "C:\\Data\\Music\\A.WMA", "C:\\Data\\Music\\\xEF\xBD\x81.wma",
                  "C:\\Data\\Music\\\xEF\xBC\xA1.wma"},
                 {});
    for (const bool ignoreCase : {true, false}) {
        SCOPED_TRACE(ignoreCase ? "IgnoreCase=1" : "IgnoreCase=0");
        dir.AddDrive('C', {.path = m_c.string(), .type = "fixed", .ignoreCase = ignoreCase ? "1" : "0"});
        TestContext fresh;
        fresh.SetRightsFile("C:\\Data\\Backup\\dexright.dbk");
        fresh.SetDatabasePath("C:\\Data\\Backup\\VtData.mdb");
        ASSERT_TRUE(fresh.BuildBackupList());
        std::vector<std::string> music;
        for (const std::string& path : ListedPaths(fresh)) {
            if (path.starts_with("C:\\Data\\Music\\"))
                music.push_back(path);
        }
        // Full-width letters are not folded: they are two names either way.
        const std::vector<std::string> expected =
            ignoreCase
                ? std::vector<std::string>{"C:\\Data\\Music\\a.wma", "C:\\Data\\Music\\\xEF\xBD\x81.wma",
                                           "C:\\Data\\Music\\\xEF\xBC\xA1.wma"}
                : std::vector<std::string>{"C:\\Data\\Music\\a.wma", "C:\\Data\\Music\\A.WMA",
                                           "C:\\Data\\Music\\\xEF\xBD\x81.wma", "C:\\Data\\Music\\\xEF\xBC\xA1.wma"};
        EXPECT_EQ(music, expected);
    }
}

TEST_F(InventoryTest, FilesThatCannotBeStoredAreNamed)
{
    // Named by a record and again by the folder listing: named once.
    MakeDatabase("C:\\Data\\Backup\\VtData.mdb",
                 {"C:\\Data\\Music\\a.wma", "C:\\Data\\Music\\gone.wma", "C:\\Data\\My Folder\\\xF0\x9F\x8E\xB5.txt"},
                 {});
    Make("C:\\Data\\My Folder\\\xF0\x9F\x8E\xB5.txt");
    ASSERT_TRUE(context.BuildBackupList());
    ASSERT_EQ(context.GetLeftOutFiles().size(), 1u) << "a missing file is no loss";
    EXPECT_NE(context.GetLeftOutFiles()[0].find("C:\\Data\\My Folder\\\xF0\x9F\x8E\xB5.txt"), std::string::npos);
}

// A list once held at most 65,536 pieces: a library past that is listed
// whole, and only what cannot be stored is named as left out.
TEST_F(InventoryTest, ALibraryPastSixtyFiveThousandFiveHundredThirtySixFilesIsListedWhole)
{
    constexpr int kFiles = 66000;
    std::vector<std::string> contents;
    for (int i = 0; i < kFiles; ++i) {
        contents.push_back("C:\\Data\\Music\\" + std::to_string(i / 1000) + "\\" + std::to_string(i) + ".wma");
        Make(contents.back(), "");
    }
    const std::string unstorable = "C:\\Data\\Music\\\xF0\x9F\x8E\xB5.wma";
    Make(unstorable);
    contents.push_back(unstorable);
    MakeDatabase("C:\\Data\\Backup\\VtData.mdb", contents, {});

    ASSERT_TRUE(context.BuildBackupList());
    // The six fixed files, the library and the three files of My Folder.
    EXPECT_EQ(context.GetArchive().GetEntryCount(), 6u + kFiles + 3);
    ASSERT_EQ(context.GetLeftOutFiles().size(), 1u);
    EXPECT_TRUE(context.GetLeftOutFiles()[0].starts_with(unstorable + ": ")) << context.GetLeftOutFiles()[0];
}
