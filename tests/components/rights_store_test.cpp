/*
 * Checks saving, loading and locating the rights store, with real files in the fixture's temporary
 * folders. Calls name the store by its drive path, while the checks read the same file through its
 * host path, so the bytes on disk are judged separately from what the loader reports. Refused
 * saves must leave the old bytes in place, and the tests of damaged or foreign text overwrite the
 * file before loading it. WithCrc gives the expected checksum independently, by zlib.
 */
#include "rights_installation.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace fs = std::filesystem;
using rights_store::Licence;
using testsupport::TestDir;

namespace {

using RightsStoreTest = RightsInstallation;

// Lists every entry of the folder, so a temporary file left by a save shows up as an extra name.
// Sorted because directory_iterator promises no order.
std::vector<std::string> FolderNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(RightsStoreTest, WritesOneLinePerLicenceAndTheCrc)
{
    ASSERT_TRUE(rights_store::Save(kStore, Licences(2)));
    // The second licence has no expiry date, yet its line keeps the second tab: a line has three
    // fields even when the last is empty.
    EXPECT_EQ(TestDir::ReadFile(StoreFile()),
              WithCrc("KORVALE-RIGHTS 1\n"
                      "KV-0001\t夜明けのスキャット\t2031-03-31\n"
                      "KV-0002\tＳｅｐｔｅｍｂｅｒ ～ 秋の歌\t\n"));
    ASSERT_TRUE(rights_store::Save(kStore, {}));
    EXPECT_EQ(TestDir::ReadFile(StoreFile()), WithCrc("KORVALE-RIGHTS 1\n"));
}

TEST_F(RightsStoreTest, ReadsBackWhatItWrote)
{
    for (std::size_t count : {0, 1, 4}) {
        SCOPED_TRACE(count);
        ASSERT_TRUE(rights_store::Save(kStore, Licences(count)));
        // Starts with one licence in the vector, so a Load that appended instead of replacing
        // would fail, most plainly for count 0.
        std::vector<Licence> loaded = Licences(1);
        ASSERT_TRUE(rights_store::Load(kStore, loaded));
        EXPECT_EQ(loaded, Licences(count));
    }
}

TEST_F(RightsStoreTest, ReplacesTheStoreInOneStep)
{
    ASSERT_TRUE(rights_store::Save(kStore, Licences(4)));
    // The shorter store goes over the longer one, so bytes left from the four licences would make
    // the load fail or differ.
    ASSERT_TRUE(rights_store::Save(kStore, Licences(1)));
    std::vector<Licence> loaded;
    ASSERT_TRUE(rights_store::Load(kStore, loaded));
    EXPECT_EQ(loaded, Licences(1));
    EXPECT_EQ(FolderNames(StoreFile().parent_path()), std::vector<std::string>{"rights.kvr"});
    struct stat st {};
    ASSERT_EQ(stat(StoreFile().c_str(), &st), 0);
    // The mask drops the file type bits; only the owner may read and write the store.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Save does not create a missing folder, and it fails for a drive letter the fixture never
    // mapped and for an empty path.
    EXPECT_FALSE(rights_store::Save("C:\\Missing\\rights.kvr", Licences(1)));
    EXPECT_FALSE(fs::exists(m_drive / "Missing"));
    EXPECT_FALSE(rights_store::Save("Q:\\rights.kvr", Licences(1)));
    EXPECT_FALSE(rights_store::Save("", Licences(1)));
}

// The store is written through the drive map: a write-protected medium and
// one whose declared capacity cannot take the new store keep the old one,
// with no temporary file left beside it.
TEST_F(RightsStoreTest, KeepsTheStoreOnADriveThatRefusesTheWrite)
{
    // 43 bytes: 17 of header, 11 of licence line and 15 of CRC line. Drive F: therefore holds 86,
    // which leaves 43 beside the old store, too few for four licences.
    const std::string old = WithCrc("KORVALE-RIGHTS 1\nKV-0001\tx\t\n");
    const struct {
        char letter;
        testsupport::DriveDecl drive;
    } cases[] = {
        {'R', {.readOnly = true}},
        {'F', {.capacity = 2 * old.size()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letter);
        const fs::path root = m_dir.AddDrive(c.letter, c.drive);
        TestDir::WriteFile(root / "rights.kvr", old);
        const std::string store = std::string(1, c.letter) + ":\\rights.kvr";
        EXPECT_FALSE(rights_store::Save(store, Licences(4)));
        EXPECT_EQ(TestDir::ReadFile(root / "rights.kvr"), old);
        EXPECT_EQ(FolderNames(root), std::vector<std::string>{"rights.kvr"});
    }
    // An empty store takes 32 bytes, and 43 + 32 = 75 is within the 86. This shows that the
    // refusal above came from the size and not from the drive itself.
    EXPECT_TRUE(rights_store::Save("F:\\rights.kvr", Licences(0))) << "a smaller store fits beside the old one";
}

TEST_F(RightsStoreTest, RefusesLicencesTheFormatCannotHold)
{
    ASSERT_TRUE(rights_store::Save(kStore, Licences(1)));
    const std::string before = TestDir::ReadFile(StoreFile());

    std::vector<std::vector<Licence>> refused;
    // Tab and line ends are the format's separators. Each goes into each field of the second
    // licence, so a check of the first entry alone would not do; the id KV-0002, for example,
    // becomes KV-, the bad character, then 0002.
    for (const char* bad : {"\t", "\n", "\r"}) {
        for (int field = 0; field < 3; ++field) {
            std::vector<Licence> licences = Licences(2);
            std::string& text = field == 0 ? licences[1].id : field == 1 ? licences[1].title : licences[1].expires;
            text.insert(text.size() / 2, bad);
            refused.push_back(licences);
        }
    }
    // An id must be present and must not occur twice in one store.
    refused.push_back({{"", "no id", ""}});
    refused.push_back({{"KV-0001", "one", ""}, {"KV-0001", "the same id", ""}});

    for (const std::vector<Licence>& licences : refused) {
        SCOPED_TRACE(testing::PrintToString(licences));
        EXPECT_FALSE(rights_store::Save(kStore, licences));
        EXPECT_EQ(TestDir::ReadFile(StoreFile()), before);
        EXPECT_EQ(FolderNames(StoreFile().parent_path()), std::vector<std::string>{"rights.kvr"});
    }
}

TEST_F(RightsStoreTest, RefusesEveryFlippedBit)
{
    ASSERT_TRUE(rights_store::Save(kStore, Licences(3)));
    const std::string good = TestDir::ReadFile(StoreFile());
    for (std::size_t i = 0; i < good.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string damaged = good;
            // The flips reach the CRC line too: bit 5 turns a hex letter A into a, which a parser
            // that ignores case would accept.
            damaged[i] = char(damaged[i] ^ (1 << bit));
            TestDir::WriteFile(StoreFile(), damaged);
            std::vector<Licence> loaded;
            ASSERT_FALSE(rights_store::Load(kStore, loaded)) << "byte " << i << " bit " << bit;
            ASSERT_TRUE(loaded.empty());
        }
    }
}

TEST_F(RightsStoreTest, RefusesEveryTruncation)
{
    ASSERT_TRUE(rights_store::Save(kStore, Licences(3)));
    const std::string good = TestDir::ReadFile(StoreFile());
    // The longest prefix lacks only the final LF, so even that must be refused.
    for (std::size_t size = 0; size < good.size(); ++size) {
        TestDir::WriteFile(StoreFile(), good.substr(0, size));
        std::vector<Licence> loaded;
        ASSERT_FALSE(rights_store::Load(kStore, loaded)) << "first " << size << " bytes";
    }
}

// Text whose CRC matches but which is not a store of this format.
TEST_F(RightsStoreTest, RefusesForeignText)
{
    const std::string header = "KORVALE-RIGHTS 1\n";
    const std::string line = "KV-0001\tTitle\t2031-03-31\n";
    std::vector<Licence> loaded;
    // The control: the unaltered text loads, so each refusal below is due to the one change its
    // case makes.
    TestDir::WriteFile(StoreFile(), WithCrc(header + line));
    ASSERT_TRUE(rights_store::Load(kStore, loaded));
    ASSERT_EQ(loaded.size(), 1u);

    const std::string good = WithCrc(header + line);
    std::string lowerCaseCrc = good;
    // The last nine characters are the eight hex digits and the LF; tolower changes only the
    // letters A to F. A CRC of digits alone would leave the text valid, hence the check that it
    // differs.
    std::transform(lowerCaseCrc.end() - 9, lowerCaseCrc.end(), lowerCaseCrc.end() - 9,
                   [](char c) { return char(std::tolower(c)); });
    ASSERT_NE(lowerCaseCrc, good) << "the CRC needs a hex letter for this case";

    // Where WithCrc wraps the altered text the checksum matches, so only the check of the
    // structure can refuse it. The other cases spoil the CRC line or what follows it, or leave the
    // file empty.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"other version", WithCrc("KORVALE-RIGHTS 2\n" + line)},
        {"header in lower case", WithCrc("korvale-rights 1\n" + line)},
        {"header with CR LF", WithCrc("KORVALE-RIGHTS 1\r\n" + line)},
        {"no header", WithCrc(line)},
        {"two fields", WithCrc(header + "KV-0001\tTitle\n")},
        {"four fields", WithCrc(header + "KV-0001\tTitle\t2031-03-31\textra\n")},
        {"one field", WithCrc(header + "KV-0001\n")},
        {"empty line", WithCrc(header + "\n" + line)},
        {"CR LF line end", WithCrc(header + "KV-0001\tTitle\t2031-03-31\r\n")},
        {"empty id", WithCrc(header + "\tTitle\t\n")},
        {"repeated id", WithCrc(header + line + line)},
        {"CRC of other bytes", header + line + "CRC32 00000000\n"},
        {"CRC in lower case", lowerCaseCrc},
        {"CRC line without LF", good.substr(0, good.size() - 1)},
        {"bytes after the CRC line", good + "\n"},
        {"CRC line in the middle", WithCrc(WithCrc(header) + line)},
        {"empty file", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDir::WriteFile(StoreFile(), c.text);
        // Filled beforehand, so the check below proves that a failed Load clears the caller's
        // vector.
        loaded = Licences(1);
        EXPECT_FALSE(rights_store::Load(kStore, loaded));
        EXPECT_TRUE(loaded.empty());
    }
}

TEST_F(RightsStoreTest, RefusesWhatIsNoStoreFile)
{
    std::vector<Licence> loaded;
    // The fixture makes the folder but no store, so this is the missing file; the next call names
    // a folder.
    EXPECT_FALSE(rights_store::Load(kStore, loaded));
    EXPECT_FALSE(rights_store::Load("C:\\Rights", loaded));
    // Opening a pipe for reading normally blocks until a writer comes, and none does here: Load
    // has to refuse it without waiting.
    ASSERT_EQ(mkfifo(StoreFile().c_str(), 0600), 0);
    EXPECT_FALSE(rights_store::Load(kStore, loaded));
    EXPECT_FALSE(rights_store::Load("Q:\\rights.kvr", loaded));
    EXPECT_FALSE(rights_store::Load("", loaded));
}

TEST_F(RightsStoreTest, FindsTheStoreInTheRegistry)
{
    EXPECT_EQ(rights_store::StorePath(), kStore);
    // Drive D: is not mapped, so StorePath returns the configured text without needing the file to
    // exist.
    m_dir.SetRegistry(rights_store::kSettingsKey, "StoreFile", "D:\\Other\\store.kvr");
    EXPECT_EQ(rights_store::StorePath(), "D:\\Other\\store.kvr");

    // A second TestDir brings a registry of its own without the StoreFile value, and the path is
    // then empty, which Load and Save refuse.
    TestDir unconfigured;
    EXPECT_EQ(rights_store::StorePath(), "");
}

}  // namespace
