/*
 * Checks string lookups and key existence in the registry that platform code reads from
 * registry.ini in the configuration folder. Tests fill it through TestDir::SetRegistry, or write
 * the file themselves and then call ReloadConfig, because the contents are kept in memory between
 * queries. Most tests walk a table of cases, starting the output string at "unchanged" to show
 * that a failed query leaves it alone. Where errno is checked, ENOENT means no such key or value
 * and ERANGE a value too long for the caller's buffer.
 */
#include "platform/config.h"
#include "platform/registry.h"

#include "support/test_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

using testsupport::TestDir;

namespace {

// Held as a std::string so that the cases can append subkeys and section brackets with +.
const std::string kKey = platform::kKorvaleKey;
// Lies below kKey, so a section for it alone also makes kKey exist.
const std::string kBrowserKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor Corporation\\Korvale\\Browser";

TEST(RegistryTest, QueriesStringValues)
{
    TestDir dir;
    dir.SetRegistry(kKey, "UserDataDir", "C:\\Users\\me\\Korvale\\");
    // One under the usual buffer of 260: 259 characters and the terminating null just fit, while
    // the 260 of TooLong need 261.
    dir.SetRegistry(kKey, "Fits", std::string(259, 'f'));
    dir.SetRegistry(kKey, "TooLong", std::string(260, 't'));
    dir.SetRegistry(kKey, "Empty", "");
    // The file stores a key's unnamed value as "@", and queries ask for it with an empty name.
    // kKey has no "@", so the same query there ends in ENOENT.
    dir.SetRegistry(kBrowserKey, "@", "/usr/bin/browser");
    dir.SetRegistry("", "Nameless", "a section without a key path");
    const struct {
        std::string key;
        std::string name;
        // Counts the terminating null as well. The UserDataDir value has 20 characters, so 21 is
        // the smallest buffer that takes it and 20 gives ERANGE; an empty value still needs 1.
        std::size_t bufferBytes;
        bool found;
        std::string value;
        int error;
    } cases[] = {
        {kKey, "UserDataDir", 260, true, "C:\\Users\\me\\Korvale\\", 0},
        {"hkey_local_machine\\software\\quor corporation\\KORVALE", "userdatadir", 260, true,
         "C:\\Users\\me\\Korvale\\", 0},
        {kKey, "Fits", 260, true, std::string(259, 'f'), 0},
        {kKey, "TooLong", 260, false, "", ERANGE},
        {kKey, "TooLong", 261, true, std::string(260, 't'), 0},
        {kKey, "UserDataDir", 21, true, "C:\\Users\\me\\Korvale\\", 0},
        {kKey, "UserDataDir", 20, false, "", ERANGE},
        {kKey, "Empty", 1, true, "", 0},
        {kKey, "Missing", 260, false, "", ENOENT},
        {kKey, "", 260, false, "", ENOENT},
        {kBrowserKey, "", 260, true, "/usr/bin/browser", 0},
        {kKey + "\\Missing", "UserDataDir", 260, false, "", ENOENT},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE", "UserDataDir", 260, false, "", ENOENT},
        {"", "Nameless", 260, false, "", ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " / " << c.name << " in " << c.bufferBytes);
        std::string value = "unchanged";
        // A query that succeeds must leave this 0 as it is, since the found cases expect error 0.
        errno = 0;
        EXPECT_EQ(platform::RegQueryString(c.key, c.name, value, c.bufferBytes), c.found);
        EXPECT_EQ(value, c.found ? c.value : "unchanged");
        EXPECT_EQ(errno, c.error);
    }
}

// The buffer is counted in code page 932 bytes, not in the UTF-8 bytes the
// file holds: a kanji takes two, a half-width katakana one.
TEST(RegistryTest, CountsTheBufferInCodePage932Bytes)
{
    // Three bytes in UTF-8, as is the katakana below, so counting the stored bytes would give
    // different answers from counting in code page 932.
    const std::string kanji = "\xE9\x9F\xB3";     // two bytes in code page 932
    const std::string katakana = "\xEF\xBD\xB1";  // one byte in code page 932
    auto times = [](const std::string& text, int count) {
        std::string repeated;
        for (int i = 0; i < count; ++i)
            repeated += text;
        return repeated;
    };
    // 129 kanji and a letter are 388 bytes of UTF-8 but 258 + 1 = 259 in code page 932, and fit
    // 260 with the null. 130 kanji make 260 and do not. A character without a code page 932 form
    // fails with ERANGE too.
    const struct {
        const char* what;
        std::string value;
        bool fits;
    } cases[] = {
        {"259 ASCII bytes", std::string(259, 'a'), true},
        {"260 ASCII bytes", std::string(260, 'a'), false},
        {"129 kanji and one ASCII letter: 259 bytes", times(kanji, 129) + "a", true},
        {"130 kanji: 260 bytes", times(kanji, 130), false},
        {"259 half-width katakana", times(katakana, 259), true},
        {"260 half-width katakana", times(katakana, 260), false},
        {"a character code page 932 cannot hold", "C:\\\xF0\x9F\x8E\xB5\\", false},
    };
    TestDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Sets the same name again in each pass; the query must see the new value without a
        // ReloadConfig here.
        dir.SetRegistry(kKey, "UserDataDir", c.value);
        std::string value = "unchanged";
        errno = 0;
        EXPECT_EQ(platform::RegQueryString(kKey, "UserDataDir", value, 260), c.fits);
        EXPECT_EQ(value, c.fits ? c.value : "unchanged");
        EXPECT_EQ(errno, c.fits ? 0 : ERANGE);
    }
}

TEST(RegistryTest, ReadsTheFileAsAnIniFile)
{
    TestDir dir;
    // Written raw to control each byte: a byte order mark, mixed line ends, and blanks around the
    // key, the name and the value. The first Url wins and is split at its first equals sign only,
    // so the later ones stay in the value. An Orphan before any section belongs to no key, and
    // [other] ends the values of kKey.
    TestDir::WriteFile(dir.ConfigDir() / "registry.ini",
                       "\xEF\xBB\xBF; written by the installer\r\n"
                       "Orphan=before any key\r\n"
                       "  [ " + kKey + " ]  \r\n"
                       "# comment\r\n"
                       "  UserDataDir  =  C:\\Data\\  \r\n"
                       "Url=http://host/?a=b&c=d\r\n"
                       "Url=second is ignored\r\n"
                       "no equals sign\r\n"
                       "Blank=\r\n"
                       "[other]\n"
                       "Orphan=here\n");
    // The file was written behind the back of the platform code, so its contents must be read
    // afresh.
    platform::ReloadConfig();
    const struct {
        std::string key;
        std::string name;
        bool found;
        std::string value;
    } cases[] = {
        {kKey, "UserDataDir", true, "C:\\Data\\"},
        {kKey, "Url", true, "http://host/?a=b&c=d"},
        {kKey, "Blank", true, ""},
        {kKey, "no equals sign", false, ""},
        {kKey, "Orphan", false, ""},
        {"other", "Orphan", true, "here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string value = "unchanged";
        EXPECT_EQ(platform::RegQueryString(c.key, c.name, value), c.found);
        EXPECT_EQ(value, c.found ? c.value : "unchanged");
    }
}

TEST(RegistryTest, KeysExistWithTheKeysBelowThem)
{
    TestDir dir;
    dir.SetRegistry(kBrowserKey, "@", "/usr/bin/browser");
    // Only one section is written; its ancestors exist because it does. The match goes by whole
    // path parts and ignores case: "Korv" is a mere beginning of "Korvale" and does not exist.
    const struct {
        std::string key;
        bool exists;
    } cases[] = {
        {kBrowserKey, true},
        {kKey, true},
        {"hkey_local_machine\\software", true},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor Corporation\\Korv", false},
        {kBrowserKey + "\\Deeper", false},
        {"HKEY_CURRENT_USER", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(platform::RegKeyExists(c.key), c.exists);
    }
}

TEST(RegistryTest, MissingFileMeansNoKeys)
{
    TestDir dir;
    std::filesystem::remove(dir.ConfigDir() / "registry.ini");
    // Without this, contents read before the removal could still answer.
    platform::ReloadConfig();
    std::string value;
    EXPECT_FALSE(platform::RegKeyExists(kKey));
    EXPECT_FALSE(platform::RegQueryString(kKey, "UserDataDir", value));
}

TEST(RegistryTest, ReadsTheFileAgainOnlyAfterReload)
{
    TestDir dir;
    dir.SetRegistry(kKey, "UserDataDir", "C:\\First\\");
    std::string value;
    // Makes sure the first contents have been read before the file changes underneath them.
    ASSERT_TRUE(platform::RegQueryString(kKey, "UserDataDir", value));
    TestDir::WriteFile(dir.ConfigDir() / "registry.ini", "[" + kKey + "]\nUserDataDir=C:\\Second\\\n");
    // The file already says C:\Second\, but the query must still answer from what was read before.
    ASSERT_TRUE(platform::RegQueryString(kKey, "UserDataDir", value));
    EXPECT_EQ(value, "C:\\First\\");
    platform::ReloadConfig();
    ASSERT_TRUE(platform::RegQueryString(kKey, "UserDataDir", value));
    EXPECT_EQ(value, "C:\\Second\\");
}

}  // namespace
