/*
 * Checks how a CWizardContext finds volume files by number, tells whether a file belongs to the
 * current set, gives the planned backup size and reads two settings from the registry. Each test
 * lays out files with Make, or values with SetRegistry, and then asks the context about them by
 * their Windows paths. VolumeBuilder makes the bytes of a volume without running the writer; the
 * set identifier given to it is compared with the one in the context's archive, which is 0 until a
 * set is written or read.
 */
#include "archive_fixture.h"

#include "context/wizard_context.h"
#include "archive/volume_set.h"
#include "platform/registry.h"
#include "support/volume_builder.h"

#include <sys/stat.h>

using testsupport::VolumeBuilder;

class VolumeLookupTest : public ArchiveTest {
protected:
    VolumeLookupTest() { context.SetVolumePrefix("BKUP_"); }
    CWizardContext context;
};

TEST_F(VolumeLookupTest, FindVolumeFilesListsMatchingFilesOnly)
{
    Make("C:\\vol\\BKUP_001.KVA", "1");
    Make("C:\\vol\\BKUP_017.KVA", "17");
    Make("C:\\vol\\OTHER_001.KVA", "x");
    Make("C:\\vol\\BKUP_001.KVB", "x");
    std::filesystem::create_directories(Host("C:\\vol\\BKUP_X.KVA"));
    // The leftover entry shows that the call replaces the list instead of appending to it.
    std::vector<std::string> files = {"stale"};
    context.FindVolumeFiles("C:\\vol\\", files);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"C:\\vol\\BKUP_001.KVA", "C:\\vol\\BKUP_017.KVA"}));

    // The list still holds two names here, so an empty result proves that a missing folder clears
    // it too.
    context.FindVolumeFiles("C:\\no such folder\\", files);
    EXPECT_TRUE(files.empty());
}

TEST_F(VolumeLookupTest, CheckVolumeFileNamesTheVolume)
{
    dir.AddDrive('E', {.type = "removable"});
    // The archive's set identifier is 0 before anything was written or read.
    Make("C:\\..\\drive_E\\BKUP_012.KVA", VolumeBuilder(11, 0, "C:\\").Bytes());
    // Headers count volumes from 0, so volume 1000 carries 999, as volume 12 above carries 11.
    Make("C:\\..\\drive_E\\BKUP_1000.KVA", VolumeBuilder(999, 0, "C:\\").Bytes());
    EXPECT_EQ(context.CheckVolumeFile("E:\\", 12), kLastVolume);
    EXPECT_EQ(context.CheckVolumeFile("E:\\", 1000), kLastVolume);
    EXPECT_EQ(context.CheckVolumeFile("E:\\", 13), kVolumeOpenFailed);
    EXPECT_EQ(VolumeNumberName(1), "001.KVA");
    // The number is padded to three digits and grows beyond them rather than being cut.
    EXPECT_EQ(VolumeNumberName(1000), "1000.KVA");
}

// A disc written on Windows and mounted on Linux without its extensions
// shows its names in lower case; a FIFO in a volume's place is refused at once.
TEST_F(VolumeLookupTest, VolumesAreFoundInAnyLetterCase)
{
    const struct {
        const char* what;
        std::vector<const char*> files;  // in C:\vol; "/" at the end makes a folder, "|" a FIFO
        const char* found;
        HRESULT check;
    } cases[] = {
        {"exact name", {"BKUP_002.KVA"}, "BKUP_002.KVA", kLastVolume},
        {"lower case", {"bkup_002.kva"}, "bkup_002.kva", kLastVolume},
        {"mixed case", {"Bkup_002.Kva"}, "Bkup_002.Kva", kLastVolume},
        {"exact name first", {"bkup_002.kva", "BKUP_002.KVA"}, "BKUP_002.KVA", kLastVolume},
        {"a folder of the exact name", {"BKUP_002.KVA/", "bkup_002.kva"}, "bkup_002.kva", kLastVolume},
        {"another volume's name only", {"bkup_003.kva"}, "BKUP_002.KVA", kVolumeOpenFailed},
        {"a FIFO of that name", {"bkup_002.kva|"}, "bkup_002.kva", kVolumeOpenFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A name left from the row before could match in any letter case, so each row starts with
        // an empty folder.
        std::filesystem::remove_all(Host("C:\\vol\\"));
        std::filesystem::create_directories(Host("C:\\vol\\"));
        for (std::string name : c.files) {
            const char kind = name.back();
            if (kind == '/' || kind == '|')
                name.pop_back();
            const std::filesystem::path host = Host("C:\\vol\\" + name);
            if (kind == '/')
                std::filesystem::create_directories(host);
            else if (kind == '|')
                ASSERT_EQ(mkfifo(host.c_str(), 0666), 0);
            else
                Make("C:\\vol\\" + name, VolumeBuilder(1, 0, "C:\\").Bytes());
        }
        // A path comes back even when nothing matches: the row with only bkup_003.kva expects the
        // upper-case name, and the open then fails.
        EXPECT_EQ(FindVolumePath("C:\\vol\\", 2), std::string("C:\\vol\\") + c.found);
        // Nothing writes to the FIFO, so an ordinary blocking open for reading would hang the test
        // here.
        EXPECT_EQ(context.CheckVolumeFile("C:\\vol\\", 2), c.check);
    }
}

TEST_F(VolumeLookupTest, CheckVolumeIdComparesWithTheCurrentSet)
{
    Make("C:\\Data\\a.txt", "a");
    ASSERT_TRUE(context.GetArchive().AddFile("C:\\Data\\a.txt"));
    ASSERT_EQ(WriteSet(context.GetArchive(), "C:\\Data\\", nullptr), kLastVolume);
    const std::uint32_t ours = context.GetArchive().GetSetId();

    Make("C:\\other\\BKUP_001.KVA", VolumeBuilder(0, ours + 1, "C:\\Data\\").Bytes());
    // Neither the file's name nor its volume number matters: number 3 in same.KVA passes because
    // its identifier is ours.
    Make("C:\\other\\same.KVA", VolumeBuilder(3, ours, "C:\\Data\\").Bytes());
    // Ten bytes cannot hold a header of 536, and such a file counts as having a bad signature, not
    // as one that fails to open.
    Make("C:\\other\\ten.KVA", "0123456789");
    const std::pair<const char*, HRESULT> cases[] = {
        {"C:\\vol\\BKUP_001.KVA", kLastVolume},
        {"C:\\other\\same.KVA", kLastVolume},
        {"C:\\other\\BKUP_001.KVA", kVolumeSetMismatch},
        {"C:\\other\\ten.KVA", kBadSignature},
        {"C:\\other\\missing.KVA", kVolumeOpenFailed},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(context.CheckVolumeId(path), expected) << path;
    EXPECT_EQ(context.GetArchive().GetSetId(), ours) << "checking changes nothing";
}

TEST_F(VolumeLookupTest, BackupSizeIsThePlannedSetSize)
{
    EXPECT_EQ(context.GetBackupSize(), 536u);
    Make("C:\\Data\\a.txt", std::string(1000, 'a'));
    Make("C:\\Data\\b.txt", "");
    ASSERT_TRUE(context.GetArchive().AddFile("C:\\Data\\a.txt"));
    ASSERT_TRUE(context.GetArchive().AddFile("C:\\Data\\b.txt"));
    // 2144 bytes: the empty b.txt adds no data but still costs a record of 304.
    EXPECT_EQ(context.GetBackupSize(), 536u + 1000 + 304 + 304);
}

TEST_F(VolumeLookupTest, UserDataDirEndsInABackslashAndIsReadOnce)
{
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Data", "C:\\Data\\"},
        {"C:\\Data\\", "C:\\Data\\"},
        {"", "\\"},
    };
    for (const auto& [value, expected] : cases) {
        dir.SetRegistry(platform::kKorvaleKey, "UserDataDir", value);
        CWizardContext fresh;
        EXPECT_EQ(fresh.GetUserDataDir(), expected) << value;
    }
    // Built before the value is set, yet it returns C:\First\, so the value is read on the first
    // call and not in the constructor.
    CWizardContext cached;
    dir.SetRegistry(platform::kKorvaleKey, "UserDataDir", "C:\\First");
    EXPECT_EQ(cached.GetUserDataDir(), "C:\\First\\");
    dir.SetRegistry(platform::kKorvaleKey, "UserDataDir", "C:\\Second");
    EXPECT_EQ(cached.GetUserDataDir(), "C:\\First\\");
}

TEST_F(VolumeLookupTest, UserDataDirMissingOrTooLongGivesEmpty)
{
    CWizardContext noKey;
    EXPECT_EQ(noKey.GetUserDataDir(), "");
    // The registry buffer holds 259 bytes of code page 932 and the NUL.
    std::string kanji120;
    // Each character takes three bytes here but two in code page 932: 3 + 120 * 2 = 243, though
    // the UTF-8 text has 363.
    for (int i = 0; i < 120; ++i)
        kanji120 += "\xE9\x9F\xB3";
    const struct {
        const char* what;
        std::string value;
        bool fits;
    } cases[] = {
        {"259 ASCII bytes", "C:\\" + std::string(256, 'x'), true},
        {"260 ASCII bytes", "C:\\" + std::string(257, 'x'), false},
        {"120 kanji: 243 bytes", "C:\\" + kanji120, true},
        {"120 kanji and 16 letters: 259 bytes", "C:\\" + kanji120 + std::string(16, 'x'), true},
        {"120 kanji and 17 letters: 260 bytes", "C:\\" + kanji120 + std::string(17, 'x'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.SetRegistry(platform::kKorvaleKey, "UserDataDir", c.value);
        CWizardContext fresh;
        // The added backslash does not count toward the limit: a value of 259 bytes comes back
        // with 260.
        EXPECT_EQ(fresh.GetUserDataDir(), c.fits ? c.value + "\\" : "");
    }
}

TEST_F(VolumeLookupTest, BrowserPathIsTheAppPathsDefaultValue)
{
    EXPECT_EQ(context.GetBrowserPath(), "");
    // "@" stands for the key's default value.
    dir.SetRegistry("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\iexplore.exe", "@",
                    "/usr/bin/browser");
    EXPECT_EQ(context.GetBrowserPath(), "/usr/bin/browser");
}
