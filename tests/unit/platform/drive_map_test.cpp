/*
 * Exercises the translation between drive-letter paths and host paths, the reading and reloading
 * of drives.ini, and the choice of the config directory. A test builds a TestDir first, because
 * that supplies the config directory and, through AddDrive, host folders mapped to letters. The
 * platform calls then answer from state shared by the whole process, so a test that changes the
 * environment or freezes the map has to undo it before it ends. Tests that write or delete
 * drives.ini themselves call ReloadConfig before relying on the new content, except where noticing
 * the edit is itself under test.
 */
#include "platform/config.h"
#include "platform/drive_map.h"

#include "support/test_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using testsupport::DriveDecl;
using testsupport::TestDir;

namespace {

// Expected values are compared as plain strings, so a folder needs one spelling without a trailing
// slash: "/t/e/" becomes "/t/e". The size check keeps "/" from turning into an empty string. The
// work is purely lexical, so the path need not exist and symbolic links are not resolved.
std::string Normal(const fs::path& path)
{
    std::string text = path.lexically_normal().string();
    if (text.size() > 1 && text.ends_with('/'))
        text.pop_back();
    return text;
}

// Covers letter case, both kinds of slash, repeated and trailing separators, and dot components.
// ".." cannot climb above the drive: in E:\a\b\..\..\..\..\c the first two cancel b and a, the
// other two are dropped, and c lands directly below the drive's folder.
TEST(DriveMapTest, TranslatesDrivePathsToHostPaths)
{
    TestDir dir;
    const std::string e = Normal(dir.AddDrive('E'));
    dir.AddDrive('C', DriveDecl{.path = "/"});
    const struct {
        std::string win;
        std::string host;
    } cases[] = {
        {"E:\\BKUP_001.KVA", e + "/BKUP_001.KVA"},
        {"e:\\Music\\a.mp3", e + "/Music/a.mp3"},
        {"E:/Music/a.mp3", e + "/Music/a.mp3"},
        {"E:\\Music\\\\\\a.mp3\\", e + "/Music/a.mp3"},
        {"E:\\a\\.\\b\\..\\c", e + "/a/c"},
        {"E:\\a\\b\\..\\..\\..\\..\\c", e + "/c"},
        {"E:\\..\\..\\etc", e + "/etc"},
        {"E:", e},
        {"E:\\", e},
        {"e:\\", e},
        {"E:\\..", e},
        {"E:name", e + "/name"},
        {"C:\\..\\..\\etc", "/etc"},
        {"C:\\", "/"},
        {"C:", "/"},
        {"C:\\home\\me\\", "/home/me"},
    };
    for (const auto& c : cases) {
        // The loop shares its assertions among the cases, so the trace is what tells which input
        // failed.
        SCOPED_TRACE(c.win);
        std::string host;
        ASSERT_TRUE(platform::ToHostPath(c.win, host));
        EXPECT_EQ(host, c.host);
    }
}

TEST(DriveMapTest, RefusesPathsWithoutAMappedDrive)
{
    TestDir dir;
    dir.AddDrive('E');
    // The last case passes its length, 6, because the text holds a NUL. Without the length the
    // string would end at E:\a, a valid path on the mapped drive E, and the case would test
    // nothing.
    const std::string cases[] = {
        "F:\\BKUP_001.KVA", "\\\\server\\share\\a", "\\BKUP_001.KVA", "BKUP_001.KVA", "", "E", "1:\\a",
        ":\\a", std::string("E:\\a\0b", 6),
    };
    for (const std::string& win : cases) {
        SCOPED_TRACE(win);
        // The marker text shows that a refused path leaves the output argument as it was.
        std::string host = "unchanged";
        // Cleared in each round, so that ENOENT must come from this call and not from the case
        // before.
        errno = 0;
        EXPECT_FALSE(platform::ToHostPath(win, host));
        EXPECT_EQ(errno, ENOENT);
        EXPECT_EQ(host, "unchanged");
    }
}

// When several drives contain a path, the one with the longest target wins: e/nested/a lies below
// C, E and F, and F is expected. Matching goes by whole components, so e/nestedX belongs to E
// although its text begins with F's target. A drive's own folder gives the letter with a trailing
// backslash.
TEST(DriveMapTest, TranslatesHostPathsThroughTheClosestDrive)
{
    TestDir dir;
    const std::string e = Normal(dir.AddDrive('E'));
    dir.AddDrive('F', DriveDecl{.path = e + "/nested"});
    // G's target is E's path with one more character, a sibling that a bare text prefix test would
    // take for a folder inside E.
    dir.AddDrive('G', DriveDecl{.path = e + "X"});
    dir.AddDrive('C', DriveDecl{.path = "/"});
    const struct {
        std::string host;
        std::string win;
    } cases[] = {
        {e + "/Music/a.mp3", "E:\\Music\\a.mp3"},
        {e, "E:\\"},
        {e + "/", "E:\\"},
        {e + "//Music/./x/../a.mp3", "E:\\Music\\a.mp3"},
        {e + "/nested/a", "F:\\a"},
        {e + "/nested", "F:\\"},
        {e + "/nestedX", "E:\\nestedX"},
        {e + "X/a", "G:\\a"},
        {e + "/../drive_EX/a", "G:\\a"},
        {"/etc/passwd", "C:\\etc\\passwd"},
        {"/", "C:\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        std::string win;
        ASSERT_TRUE(platform::ToDrivePath(c.host, win));
        EXPECT_EQ(win, c.win);
    }
}

// No drive is mapped to "/" here, unlike in the test above, so /etc/passwd has nowhere to go.
// Relative and empty paths are refused as well, with the same ENOENT.
TEST(DriveMapTest, HostPathsOutsideEveryDriveFail)
{
    TestDir dir;
    const std::string e = Normal(dir.AddDrive('E'));
    for (const std::string& host : {std::string("/etc/passwd"), e + "X", std::string("relative/path"), std::string()}) {
        SCOPED_TRACE(host);
        std::string win;
        errno = 0;
        EXPECT_FALSE(platform::ToDrivePath(host, win));
        EXPECT_EQ(errno, ENOENT);
    }
}

TEST(DriveMapTest, ReadsDrivesIni)
{
    TestDir dir;
    const std::string root = Normal(dir.Root());
    // The text mixes CRLF and LF, padded values, and different cases of letters and keys. Five
    // different sections yield three drives: G has no Path, AB is not a single letter, and the
    // second E section loses to the first.
    TestDir::WriteFile(dir.ConfigDir() / "drives.ini",
                       "; drives of the test machine\r\n"
                       "# another comment\r\n"
                       "[h:]\r\n"
                       "  path =  " +
                           root +
                           "/h/  \r\n"
                           "TYPE = CDROM\r\n"
                           "IgnoreCase=0\r\n"
                           "\r\n"
                           "[E:]\n"
                           "Path=" +
                           root +
                           "/e\n"
                           "Type=removable\n"
                           "Capacity=1474560\n"
                           "ReadOnly=1\n"
                           "IgnoreCase=yes\n"
                           "[F]\n"
                           "Path=media/f\n"
                           "Type=floppy\n"
                           "Capacity=lots\n"
                           "[E:]\n"
                           "Path=/second/declaration/is/ignored\n"
                           "[G:]\n"
                           "Type=fixed\n"
                           "[AB:]\n"
                           "Path=/not/a/letter\n");
    // Makes the next lookup use the text just written, without waiting for the edit to be noticed.
    platform::ReloadConfig();

    // The shared pointer has to stay in scope as long as the reference below it, since it keeps
    // this map alive.
    const std::shared_ptr<const platform::DriveMap> map = platform::Drives();
    const platform::DriveMap& drives = *map;
    ASSERT_EQ(drives.size(), 3u);
    // Drives come out ordered by letter, not in file order: H is declared first and arrives last.
    EXPECT_EQ(drives[0].letter, 'E');
    EXPECT_EQ(drives[0].target, root + "/e");
    EXPECT_EQ(drives[0].type, DRIVE_REMOVABLE);
    EXPECT_EQ(drives[0].capacity, std::optional<std::uint64_t>(1474560));
    EXPECT_TRUE(drives[0].readOnly);
    EXPECT_EQ(drives[0].ignoreCase, std::optional<bool>(true));

    EXPECT_EQ(drives[1].letter, 'F');
    // A relative Path counts from the config directory, not from the working directory.
    EXPECT_EQ(drives[1].target, Normal(dir.ConfigDir()) + "/media/f");
    // An unknown Type and a Capacity that is no number leave their fields unset, and the drive
    // itself is kept.
    EXPECT_EQ(drives[1].type, std::nullopt);
    EXPECT_EQ(drives[1].capacity, std::nullopt);
    EXPECT_FALSE(drives[1].readOnly);
    EXPECT_EQ(drives[1].ignoreCase, std::nullopt);

    EXPECT_EQ(drives[2].letter, 'H');
    EXPECT_EQ(drives[2].target, root + "/h");
    EXPECT_EQ(drives[2].type, DRIVE_CDROM);
    EXPECT_EQ(drives[2].ignoreCase, std::optional<bool>(false));

    // Lookup ignores the case of the letter, while the stored letter is upper case.
    ASSERT_NE(platform::FindDrive('h'), nullptr);
    EXPECT_EQ(platform::FindDrive('h')->letter, 'H');
    EXPECT_EQ(platform::FindDrive('h')->target, drives[2].target);
    EXPECT_EQ(platform::FindDrive('G'), nullptr);
}

TEST(DriveMapTest, WithoutDrivesIniMapsTheRootAndMountedMedia)
{
    TestDir dir;
    fs::remove(dir.ConfigDir() / "drives.ini");
    platform::ReloadConfig();

    const std::shared_ptr<const platform::DriveMap> map = platform::Drives();
    const platform::DriveMap& drives = *map;
    // Fatal on purpose, because the next lines index the first element.
    ASSERT_FALSE(drives.empty());
    EXPECT_EQ(drives[0].letter, 'C');
    EXPECT_EQ(drives[0].target, "/");
    std::string previous;
    for (std::size_t i = 1; i < drives.size(); ++i) {
        SCOPED_TRACE(drives[i].target);
        // Letters run on from C without gaps, so index 1 must be D and index 2 must be E. A device
        // without its medium still takes a letter.
        EXPECT_EQ(drives[i].letter, char('C' + i));
        if (drives[i].target.empty())
            continue;  // a removable device without its medium
        EXPECT_TRUE(drives[i].target.starts_with("/media/") || drives[i].target.starts_with("/run/media/"));
        // The strict comparison demands sorted targets without duplicates. The first one passes
        // because previous starts empty, and entries without a target are skipped without touching
        // it.
        EXPECT_LT(previous, drives[i].target);
        previous = drives[i].target;
    }
    std::string win;
    ASSERT_TRUE(platform::ToDrivePath(dir.Root().string(), win));
    EXPECT_EQ(win[0], 'C');
}

// The order of precedence is the program's own variable, then an absolute XDG_CONFIG_HOME, then
// .config below HOME. The last two get "korvale" appended, and a relative XDG_CONFIG_HOME counts
// as unset.
TEST(DriveMapTest, ConfigDirFollowsTheEnvironment)
{
    TestDir dir;
    // Copies the value, since a later setenv may invalidate the pointer from getenv, and keeps an
    // unset variable apart from an empty one.
    const auto saved = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const std::optional<std::string> xdg = saved("XDG_CONFIG_HOME");
    const std::optional<std::string> home = saved("HOME");

    EXPECT_EQ(platform::ConfigDir(), dir.ConfigDir().string());
    unsetenv(platform::kConfigDirVariable);
    setenv("XDG_CONFIG_HOME", "/xdg/config", 1);
    EXPECT_EQ(platform::ConfigDir(), "/xdg/config/korvale");
    setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(platform::ConfigDir(), "/home/someone/.config/korvale");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(platform::ConfigDir(), "/home/someone/.config/korvale");

    // The checks above are non-fatal, so these lines run even after a failure and later tests find
    // the environment as it was.
    xdg ? setenv("XDG_CONFIG_HOME", xdg->c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
    home ? setenv("HOME", home->c_str(), 1) : unsetenv("HOME");
    setenv(platform::kConfigDirVariable, dir.ConfigDir().c_str(), 1);
}

// A frozen map is the map as it was read; a live one follows drives.ini.
TEST(DriveMapTest, FollowsDrivesIniUnlessFrozen)
{
    for (const bool frozen : {true, false}) {
        SCOPED_TRACE(frozen ? "frozen" : "live");
        TestDir dir;
        platform::FreezeDriveMap(frozen);
        dir.AddDrive('E');
        const std::shared_ptr<const platform::DriveSpec> held = platform::FindDrive('E');
        ASSERT_NE(held, nullptr);
        // Replaces the whole file, so E disappears in the same edit that brings F.
        TestDir::WriteFile(dir.ConfigDir() / "drives.ini", "[F:]\nPath=/srv/f\n");
        // An edit is noticed within a quarter of a second.
        const auto edited = std::chrono::steady_clock::now();
        // The live round leaves as soon as F shows up. The frozen round uses up the full second,
        // four times the quarter second an edit needs, to show that nothing was picked up.
        while (!platform::FindDrive('F') && std::chrono::steady_clock::now() - edited < std::chrono::seconds(1))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // One pair of checks serves both rounds: frozen still has E and lacks F, live the reverse.
        EXPECT_EQ(platform::FindDrive('E') != nullptr, frozen);
        EXPECT_EQ(platform::FindDrive('F') == nullptr, frozen);
        platform::ReloadConfig();
        platform::FreezeDriveMap(false);
        EXPECT_EQ(platform::FindDrive('E'), nullptr);
        ASSERT_NE(platform::FindDrive('F'), nullptr);
        EXPECT_EQ(platform::FindDrive('F')->target, "/srv/f");
        // A drive in hand outlives the map it came from.
        EXPECT_EQ(held->letter, 'E');
    }
}

// Readers on other threads may hold drives of a map that a reload replaces.
TEST(DriveMapTest, ReloadsWhileOtherThreadsTranslate)
{
    TestDir dir;
    const std::string e = Normal(dir.AddDrive('E'));
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        // The readers capture locals by reference, so they must be joined before this test
        // returns.
        readers.emplace_back([&] {
            while (!stop) {
                std::string host;
                const std::shared_ptr<const platform::DriveSpec> drive = platform::FindDrive('E');
                if (!drive || drive->target != e || !platform::ToHostPath("E:\\a", host) || host != e + "/a")
                    ++wrong;
            }
        });
    }
    // The file does not change, so each reload must give the same E, and a reader that sees
    // anything else has caught a map in mid-replacement.
    for (int i = 0; i < 200; ++i)
        platform::ReloadConfig();
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong, 0);
}

}  // namespace
