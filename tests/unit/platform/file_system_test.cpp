/*
 * Checks the platform file-system calls that take Windows-style paths such as E:\a.mp3 while the
 * data lives in ordinary folders on Linux. A test usually builds a TestDir, declares drives with
 * AddDrive, and puts files straight into the folder that call returns; it then acts through the
 * platform functions and looks at the result from both sides. Failures are compared as errno
 * values, so errno is set to 0 beforehand, or known to hold a different code. Much of the weight
 * lies on rules POSIX does not enforce by itself, such as read-only files that cannot be replaced
 * or deleted, declared read-only drives and declared capacities.
 */
#include "platform/file_system.h"

#include "support/test_dir.h"
#include "support/tmpfs_mount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/xattr.h>

namespace fs = std::filesystem;
using testsupport::DriveDecl;
using testsupport::TestDir;

namespace {

// 1970-01-01 as a FILETIME, which counts 100-nanosecond ticks from 1601-01-01: the 11644473600
// seconds between the two dates times 10000000.
constexpr std::uint64_t kUnixEpoch = 116444736000000000u;

// Masking with 07777 drops the file type and keeps the permission, set-id and sticky bits. A
// failed stat gives mode_t(-1), which no masked mode can equal, so an exact comparison with a
// missing file fails.
mode_t ModeOf(const fs::path& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// FILETIME is a struct of two 32-bit halves without comparison operators, so the tests compare and
// print times as one 64-bit number.
std::uint64_t U64(const FILETIME& time)
{
    return FileTimeToU64(time);
}

// Support differs between file systems, so the probe is a real file in the folder under test. It
// is removed again because some tests count the entries of that folder.
bool XattrsWork(const fs::path& folder)
{
    const fs::path probe = folder / ".xattr-probe";
    TestDir::WriteFile(probe, "");
    const bool works = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
    fs::remove(probe);
    return works;
}

// Sorting keeps the tests independent of the order in which FindFiles meets the files. The order
// is by byte, so upper case comes before lower case and non-ASCII names come last; expected lists
// must be written that way.
std::vector<std::string> Names(const std::vector<platform::FileInfo>& found)
{
    std::vector<std::string> names;
    for (const platform::FileInfo& info : found)
        names.push_back(info.name);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileTimeTest, ConvertsPosixTimes)
{
    // Nanoseconds count forward from the second even before 1970: -1 s with 500000000 ns is half a
    // second before the epoch, 5000000 ticks less. Parts of a tick are cut off, so 99 ns adds
    // nothing. Times before 1601 cannot be expressed and stop at 0, as the last row shows.
    const struct {
        std::int64_t seconds;
        long nanoseconds;
        std::uint64_t ticks;
    } cases[] = {
        {0, 0, kUnixEpoch},
        {0, 99, kUnixEpoch},
        {0, 100, kUnixEpoch + 1},
        {1, 999999900, kUnixEpoch + 19999999},
        {946684800, 0, 125911584000000000u},  // 2000-01-01
        {-1, 0, kUnixEpoch - 10000000},
        {-1, 500000000, kUnixEpoch - 5000000},
        {-315619200, 0, 113288544000000000u},  // 1960-01-01
        {-11644473600, 0, 0},
        {-11644473601, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << "s " << c.nanoseconds << "ns");
        EXPECT_EQ(U64(platform::TimespecToFileTime(c.seconds, c.nanoseconds)), c.ticks);
        // These rows have no way back: two different inputs share tick 0, and the 99 ns lost to
        // the tick cannot return.
        if (c.ticks == 0 || c.nanoseconds % 100)
            continue;
        std::int64_t seconds = 0;
        long nanoseconds = 0;
        platform::FileTimeToTimespec(U64ToFileTime(c.ticks), seconds, nanoseconds);
        EXPECT_EQ(seconds, c.seconds);
        EXPECT_EQ(nanoseconds, c.nanoseconds);
    }
}

TEST(FileTimeTest, SetTimesReadBackTo100Nanoseconds)
{
    TestDir dir;
    const fs::path e = dir.AddDrive('E');
    TestDir::WriteFile(e / "a.mp3", "data");
    // Access time first, then write time. The first pair differs by a single tick, so swapped or
    // rounded values show; the third straddles the epoch, where the seconds turn negative; the
    // last two times lie less than a millisecond apart.
    const std::uint64_t cases[][2] = {
        {kUnixEpoch + 12345678901234567u, kUnixEpoch + 12345678901234568u},
        {113288544000000001u, 100000000000000000u},  // 1960 and 1917
        {kUnixEpoch, kUnixEpoch - 1},
        {132000000000000001u, 132000000000009999u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c[0] << " " << c[1]);
        const FILETIME access = U64ToFileTime(c[0]);
        const FILETIME write = U64ToFileTime(c[1]);
        ASSERT_TRUE(platform::SetFileTimes("E:\\a.mp3", nullptr, &access, &write));
        FILETIME gotAccess;
        FILETIME gotWrite;
        ASSERT_TRUE(platform::GetFileTimes("E:\\a.mp3", nullptr, &gotAccess, &gotWrite));
        EXPECT_EQ(U64(gotAccess), c[0]);
        EXPECT_EQ(U64(gotWrite), c[1]);
        platform::FileInfo info;
        ASSERT_TRUE(platform::GetFileInfo("E:\\a.mp3", info));
        EXPECT_EQ(U64(info.lastAccess), c[0]);
        EXPECT_EQ(U64(info.lastWrite), c[1]);
    }

    // A null pointer leaves that time as it was. The access time expected below is therefore the
    // one from the last row of the table, and a row added after it would change that number.
    const FILETIME write = U64ToFileTime(kUnixEpoch + 7);
    ASSERT_TRUE(platform::SetFileTimes("E:\\a.mp3", nullptr, nullptr, &write));
    FILETIME gotAccess;
    FILETIME gotWrite;
    ASSERT_TRUE(platform::GetFileTimes("E:\\a.mp3", nullptr, &gotAccess, &gotWrite));
    EXPECT_EQ(U64(gotAccess), 132000000000000001u);
    EXPECT_EQ(U64(gotWrite), kUnixEpoch + 7);
    EXPECT_FALSE(platform::SetFileTimes("E:\\missing.mp3", nullptr, &write, &write));
    EXPECT_FALSE(platform::GetFileTimes("E:\\missing.mp3", nullptr, &gotAccess, &gotWrite));
}

TEST(FileTimeTest, CreationTimeOfANewFileIsWhenItWasMade)
{
    TestDir dir;
    const fs::path e = dir.AddDrive('E');
    // time() gives the coarse clock, which can stay a tick behind the times
    // a file system stamps; the precise clock does not.
    const auto now = [](int offset) {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return U64(platform::TimespecToFileTime(ts.tv_sec + offset, ts.tv_nsec));
    };
    // A second of slack on either side, so the check does not depend on how finely the file system
    // stamps its times.
    const std::uint64_t before = now(-1);
    TestDir::WriteFile(e / "new.mp3", "data");
    const std::uint64_t after = now(1);
    FILETIME creation;
    ASSERT_TRUE(platform::GetFileTimes("E:\\new.mp3", &creation, nullptr, nullptr));
    EXPECT_GE(U64(creation), before);
    EXPECT_LE(U64(creation), after);

    // An old last-write time does not make the file older than it is, unless
    // the file system keeps no birth time (then it is the earliest known).
    const FILETIME old = U64ToFileTime(kUnixEpoch);
    ASSERT_TRUE(platform::SetFileTimes("E:\\new.mp3", nullptr, nullptr, &old));
    ASSERT_TRUE(platform::GetFileTimes("E:\\new.mp3", &creation, nullptr, nullptr));
    EXPECT_TRUE(U64(creation) == kUnixEpoch || (U64(creation) >= before && U64(creation) <= after));
}

TEST(AttributesTest, RoundTripThroughTheFile)
{
    TestDir dir;
    const fs::path e = dir.AddDrive('E');
    // Mode bits have no place for hidden or system, so these round trips need a file system that
    // can store extra data with the file.
    if (!XattrsWork(e))
        GTEST_SKIP() << "the file system of the test folder keeps no extended attributes";
    TestDir::WriteFile(e / "a.mp3", "data");
    // What is stored replaces the default instead of adding to it: HIDDEN alone comes back without
    // ARCHIVE. DIRECTORY is dropped when set on a file, while 0x2000 comes back unchanged. Rows
    // share one file, so a row after a READONLY one also proves that a read-only file still
    // accepts new attributes and gets a write bit back.
    const struct {
        DWORD set;
        DWORD got;
        bool writable;
    } cases[] = {
        {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, true},
        {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, false},
        {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN, true},
        {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY, false},
        {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_NORMAL, true},
        {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_ARCHIVE, true},
        {0x2000 | FILE_ATTRIBUTE_ARCHIVE, 0x2000 | FILE_ATTRIBUTE_ARCHIVE, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "set 0x" << std::hex << c.set);
        ASSERT_TRUE(platform::SetFileAttributes("E:\\a.mp3", c.set));
        EXPECT_EQ(platform::GetFileAttributes("E:\\a.mp3"), c.got);
        // 0222 covers the write bits of owner, group and others; a read-only file must have none
        // of them.
        EXPECT_EQ((ModeOf(e / "a.mp3") & 0222) != 0, c.writable);
        platform::FileInfo info;
        ASSERT_TRUE(platform::GetFileInfo("E:\\a.mp3", info));
        EXPECT_EQ(info.attributes, c.got);
    }
}

TEST(AttributesTest, ComeFromTheModeWithoutStoredOnes)
{
    TestDir dir;
    const fs::path e = dir.AddDrive('E');
    TestDir::WriteFile(e / "plain.mp3", "data");
    TestDir::WriteFile(e / "locked.mp3", "data");
    // With no write bit left the file must report READONLY, although no attribute was ever set on
    // it through the platform calls.
    fs::permissions(e / "locked.mp3", fs::perms::owner_read | fs::perms::group_read);
    fs::create_directories(e / "Folder");
    EXPECT_EQ(platform::GetFileAttributes("E:\\plain.mp3"), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(platform::GetFileAttributes("E:\\locked.mp3"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    // Folders report DIRECTORY without ARCHIVE, and the root of a drive counts as a folder.
    EXPECT_EQ(platform::GetFileAttributes("E:\\Folder"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(platform::GetFileAttributes("E:\\"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(platform::GetFileAttributes("E:\\missing.mp3"), INVALID_FILE_ATTRIBUTES);
    // Q was never declared as a drive; the answer is the same as for a missing file.
    EXPECT_EQ(platform::GetFileAttributes("Q:\\plain.mp3"), INVALID_FILE_ATTRIBUTES);
}

TEST(AttributesTest, ReadOnlyTakesEveryWriteBitAndGivesBackTheOwners)
{
    TestDir dir;
    const fs::path e = dir.AddDrive('E');
    TestDir::WriteFile(e / "a.mp3", "data");
    // Set outright because a usual umask would create the file as 0644, and then the loss of the
    // group's write bit could not be seen.
    fs::permissions(e / "a.mp3", fs::perms(0664));
    ASSERT_TRUE(platform::SetFileAttributes("E:\\a.mp3", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(ModeOf(e / "a.mp3"), 0444u);
    ASSERT_TRUE(platform::SetFileAttributes("E:\\a.mp3", FILE_ATTRIBUTE_ARCHIVE));
    // Clearing READONLY gives the write bit to the owner alone: 0664 became 0444 and now 0644, not
    // 0664 again.
    EXPECT_EQ(ModeOf(e / "a.mp3"), 0644u);

    fs::create_directories(e / "Folder");
    const mode_t folderMode = ModeOf(e / "Folder");
    // For a folder the call succeeds but must leave the mode alone; without its write bits,
    // nothing could be created in the folder by an ordinary user.
    ASSERT_TRUE(platform::SetFileAttributes("E:\\Folder", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(ModeOf(e / "Folder"), folderMode);
}

TEST(FindFilesTest, MatchesTheLastComponentAndSkipsFolders)
{
    TestDir dir;
    const fs::path e = dir.AddDrive('E');
    // The names differ in case, extension length and folder to catch loose matching. The last is
    // three UTF-8 bytes that form one character, followed by an extension.
    for (const char* name : {"BKUP_001.KVA", "bkup_002.kva", "BKUP_010.KVA", "BKUP_003.KVAX", "README",
                             "other.txt", "Sub/inner.txt", "Sub/BKUP_009.KVA", "\xE9\x9F\xB3.kva"})
        TestDir::WriteFile(e / name, "x");
    // A folder whose name fits the patterns, so a search that failed to skip folders would return
    // it.
    fs::create_directories(e / "BKUP_X.KVA");
    // Matching ignores case and must cover the whole name, so *.KVA does not take BKUP_003.KVAX. A
    // question mark stands for one character, not one byte. Music does not exist, so its .. has to
    // be resolved in the text of the path. As on Windows, *.* also finds README, which has no dot.
    // A missing folder, an undeclared drive or an empty last component gives an empty list.
    const struct {
        const char* pattern;
        std::vector<std::string> found;
    } cases[] = {
        {"E:\\BKUP_*.KVA", {"BKUP_001.KVA", "BKUP_010.KVA", "bkup_002.kva"}},
        {"E:\\bkup_00?.kva", {"BKUP_001.KVA", "bkup_002.kva"}},
        {"E:/BKUP_0?0.KVA", {"BKUP_010.KVA"}},
        {"E:\\?.kva", {"\xE9\x9F\xB3.kva"}},
        {"E:\\*.txt", {"other.txt"}},
        {"E:\\Sub\\*", {"BKUP_009.KVA", "inner.txt"}},
        {"E:\\Music\\..\\Sub\\*.KVA", {"BKUP_009.KVA"}},
        {"E:README", {"README"}},
        {"E:\\*.*",
         {"BKUP_001.KVA", "BKUP_003.KVAX", "BKUP_010.KVA", "README", "bkup_002.kva", "other.txt", "\xE9\x9F\xB3.kva"}},
        {"E:\\BKUP_X.KVA", {}},
        {"E:\\Missing\\*", {}},
        {"Q:\\*", {}},
        {"E:\\", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(Names(platform::FindFiles(c.pattern)), c.found);
    }
}

TEST(FindFilesTest, GivesEachFileItsInformation)
{
    TestDir dir;
    const fs::path e = dir.AddDrive('E');
    TestDir::WriteFile(e / "BKUP_001.KVA", std::string(1234, 'x'));
    fs::permissions(e / "BKUP_001.KVA", fs::perms::owner_read);
    const FILETIME write = U64ToFileTime(kUnixEpoch + 42);
    // Times go last because writing the data would move the last write. The file is already
    // read-only here, which must not stop its owner from setting them.
    ASSERT_TRUE(platform::SetFileTimes("E:\\BKUP_001.KVA", nullptr, &write, &write));
    const std::vector<platform::FileInfo> found = platform::FindFiles("E:\\*.KVA");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "BKUP_001.KVA");
    EXPECT_EQ(found[0].size, 1234u);
    EXPECT_EQ(found[0].attributes, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(U64(found[0].lastWrite), kUnixEpoch + 42);
}

// Folders only, a link to one not among them: a walk that followed them
// could go round in a loop.
TEST(FindFoldersTest, NamesTheFoldersButNotLinksToThem)
{
    TestDir dir;
    const fs::path e = dir.AddDrive('E');
    const std::string photos = "\xE5\x86\x99\xE7\x9C\x9F";  // 写真
    TestDir::WriteFile(e / "Music" / "Live" / "a.mp3", "x");
    TestDir::WriteFile(e / "Music" / "b.mp3", "x");
    fs::create_directories(e / "Music" / photos);
    // Loop leads back to its own parent folder, and Dangling to nothing; neither may be listed,
    // and the broken one must not spoil the listing of the rest.
    fs::create_directory_symlink(e / "Music", e / "Music" / "Loop");
    fs::create_directory_symlink(e / "Missing", e / "Music" / "Dangling");
    // Direct children are expected, not the whole tree: the root gives Music but not Live. A
    // folder without subfolders, a missing folder and an undeclared drive all give an empty list.
    const struct {
        const char* folder;
        std::vector<std::string> found;
    } cases[] = {
        {"E:\\Music\\", {"Live", photos}},
        {"E:\\", {"Music"}},
        {"E:\\Music\\Live\\", {}},
        {"E:\\Missing\\", {}},
        {"Q:\\", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        std::vector<std::string> found = platform::FindFolders(c.folder);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.found);
    }
}

TEST(CopyFileTest, CopiesDataModeAttributesAndTimes)
{
    TestDir dir;
    const fs::path e = dir.AddDrive('E');
    const fs::path f = dir.AddDrive('F');
    const std::string data(300000, 'd');
    TestDir::WriteFile(e / "a.mp3", data);
    ASSERT_TRUE(platform::SetFileAttributes("E:\\a.mp3", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
    // Copying reads the source, which can move its last access, above all when that is older than
    // the last write as here (1960 against 1970). The copy must carry the value from before the
    // reading, so it is compared with this one and not with what the source holds later.
    const FILETIME access = U64ToFileTime(113288544000000001u);
    const FILETIME write = U64ToFileTime(kUnixEpoch + 123);
    ASSERT_TRUE(platform::SetFileTimes("E:\\a.mp3", nullptr, &access, &write));

    // The last argument set to true forbids replacing an existing target; F has no b.mp3 yet, so
    // the copy goes ahead.
    ASSERT_TRUE(platform::CopyFile("E:\\a.mp3", "F:\\b.mp3", true));
    // Times first: reading the copy may move its last access.
    FILETIME gotAccess;
    FILETIME gotWrite;
    ASSERT_TRUE(platform::GetFileTimes("F:\\b.mp3", nullptr, &gotAccess, &gotWrite));
    EXPECT_EQ(U64(gotAccess), U64(access));
    EXPECT_EQ(U64(gotWrite), U64(write));
    EXPECT_EQ(TestDir::ReadFile(f / "b.mp3"), data);
    // The source is read-only, so the copy must end up without write bits too, even though its
    // data had to be written first.
    EXPECT_EQ(ModeOf(f / "b.mp3"), ModeOf(e / "a.mp3"));
    EXPECT_EQ(platform::GetFileAttributes("F:\\b.mp3"), platform::GetFileAttributes("E:\\a.mp3"));
}

TEST(CopyFileTest, ReplacesWholeUnlessAskedNotTo)
{
    TestDir dir;
    const fs::path e = dir.AddDrive('E');
    TestDir::WriteFile(e / "new.mp3", "new");
    TestDir::WriteFile(e / "old.mp3", "old contents, longer");
    // Gives the old target something to lose: the replacement must not inherit HIDDEN, which is
    // checked after the copy. Where attributes cannot be stored, the other checks still hold.
    if (XattrsWork(e)) {
        ASSERT_TRUE(platform::SetFileAttributes("E:\\old.mp3", FILE_ATTRIBUTE_HIDDEN));
    }
    // A hard link shows the target was replaced, not written in place.
    fs::create_hard_link(e / "old.mp3", e / "link.mp3");

    // The library calls set errno on failure but do not clear it, so a value left by an earlier
    // call could otherwise pass for the expected one.
    errno = 0;
    EXPECT_FALSE(platform::CopyFile("E:\\new.mp3", "E:\\old.mp3", true));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(TestDir::ReadFile(e / "old.mp3"), "old contents, longer");

    ASSERT_TRUE(platform::CopyFile("E:\\new.mp3", "E:\\old.mp3", false));
    EXPECT_EQ(TestDir::ReadFile(e / "old.mp3"), "new");
    // Both names began as one file. Writing in place would have changed link.mp3 as well; its old
    // contents show that old.mp3 now names a new file.
    EXPECT_EQ(TestDir::ReadFile(e / "link.mp3"), "old contents, longer");
    EXPECT_EQ(platform::GetFileAttributes("E:\\old.mp3"), FILE_ATTRIBUTE_ARCHIVE);
    // The three entries are new.mp3, old.mp3 and link.mp3.
    EXPECT_EQ(std::distance(fs::directory_iterator(e), fs::directory_iterator()), 3) << "no temporary is left";
}

TEST(CopyFileTest, RefusesTargetsWindowsWouldRefuse)
{
    TestDir dir;
    const fs::path e = dir.AddDrive('E');
    dir.AddDrive('R', DriveDecl{.readOnly = true});
    TestDir::WriteFile(e / "a.mp3", "source");
    TestDir::WriteFile(e / "locked.mp3", "locked");
    // Replacing a file by rename asks for write permission on the folder, not on the file, so the
    // refusal has to come from a look at the target's own mode.
    fs::permissions(e / "locked.mp3", fs::perms::owner_read);
    fs::create_directories(e / "Folder");
    // Replacing is allowed in these calls, so the refusals have other causes. The source and the
    // target being the same file has its own code, EBUSY, and a target folder that does not exist
    // is not created.
    const struct {
        const char* from;
        const char* to;
        int error;
    } cases[] = {
        {"E:\\a.mp3", "E:\\locked.mp3", EACCES},
        {"E:\\a.mp3", "E:\\a.mp3", EBUSY},
        {"E:\\a.mp3", "E:\\Folder", EISDIR},
        {"E:\\Folder", "E:\\b.mp3", EISDIR},
        {"E:\\missing.mp3", "E:\\b.mp3", ENOENT},
        {"E:\\a.mp3", "E:\\Missing\\b.mp3", ENOENT},
        {"E:\\a.mp3", "R:\\a.mp3", EROFS},
        {"E:\\a.mp3", "Q:\\a.mp3", ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        errno = 0;
        EXPECT_FALSE(platform::CopyFile(c.from, c.to, false));
        EXPECT_EQ(errno, c.error);
    }
    // Unchanged contents show that the refusals came before any damage; a copy of a.mp3 onto
    // itself that truncated first would have emptied it. The failed rows must not leave an empty
    // b.mp3 either.
    EXPECT_EQ(TestDir::ReadFile(e / "locked.mp3"), "locked");
    EXPECT_EQ(TestDir::ReadFile(e / "a.mp3"), "source");
    EXPECT_FALSE(fs::exists(e / "b.mp3"));
}

TEST(CopyFileTest, MustFitInADeclaredCapacity)
{
    TestDir dir;
    const fs::path e = dir.AddDrive('E');
    const fs::path f = dir.AddDrive('F', DriveDecl{.capacity = 1000});
    TestDir::WriteFile(e / "big.mp3", std::string(700, 'b'));
    TestDir::WriteFile(f / "used.kva", std::string(400, 'u'));
    errno = 0;
    // The 400 bytes in use and the 700 of the copy make 1100, over the limit of 1000. The limit is
    // a declared one; the folder itself has room.
    EXPECT_FALSE(platform::CopyFile("E:\\big.mp3", "F:\\big.mp3", false));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_FALSE(fs::exists(f / "big.mp3"));
    // A replacement is written beside the target it replaces: it must fit
    // next to it, and the target's bytes are free again afterwards.
    errno = 0;
    // The final state would need just 700 bytes, but old and new exist side by side for a while:
    // 400 + 700 = 1100.
    EXPECT_FALSE(platform::CopyFile("E:\\big.mp3", "F:\\used.kva", false));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(TestDir::ReadFile(f / "used.kva"), std::string(400, 'u'));
    TestDir::WriteFile(e / "half.mp3", std::string(550, 'h'));
    // 400 + 550 = 950 fits, and once the old file is gone the drive holds 550.
    EXPECT_TRUE(platform::CopyFile("E:\\half.mp3", "F:\\used.kva", false));
    EXPECT_EQ(TestDir::ReadFile(f / "used.kva"), std::string(550, 'h'));
    TestDir::WriteFile(e / "rest.mp3", std::string(450, 'r'));
    // 550 + 450 is exactly 1000, and a drive may be filled to the last byte. Were the replaced 400
    // bytes still counted, this copy would fail.
    EXPECT_TRUE(platform::CopyFile("E:\\rest.mp3", "F:\\rest.mp3", false));
}

TEST(CopyFileTest, FullMediumMidCopyLeavesTheOldTarget)
{
    TestDir dir;
    const fs::path e = dir.AddDrive('E');
    const fs::path small = dir.Root() / "small";
    fs::create_directories(small);
    // A real limit of 1048576 bytes instead of a declared one. Being declared after dir, the mount
    // object is destroyed before it.
    testsupport::TmpfsMount mount(small, 1 << 20);
    if (!mount.Mounted())
        GTEST_SKIP() << "skipped: mounting a tmpfs was refused";
    dir.AddDrive('F', DriveDecl{.path = small.string()});
    const std::string old(600000, 'o');
    TestDir::WriteFile(small / "VtData.mdb", old);
    // 700000 bytes would fit an empty medium, but not beside the old 600000. The copy therefore
    // runs out of space while writing, and removing the target first would have lost it.
    TestDir::WriteFile(e / "VtData.mdb", std::string(700000, 'n'));
    errno = 0;
    EXPECT_FALSE(platform::CopyFile("E:\\VtData.mdb", "F:\\VtData.mdb", false));
    EXPECT_EQ(errno, ENOSPC);
    // Compared inside EXPECT_TRUE so that a failure does not print two strings of several hundred
    // thousand characters.
    EXPECT_TRUE(TestDir::ReadFile(small / "VtData.mdb") == old);
    EXPECT_EQ(std::distance(fs::directory_iterator(small), fs::directory_iterator()), 1) << "no temporary is left";
}

TEST(MoveFileTest, ReplacesInOneStepWhatWindowsWouldReplace)
{
    TestDir dir;
    const fs::path e = dir.AddDrive('E');
    dir.AddDrive('F');
    const fs::path r = dir.AddDrive('R', DriveDecl{.readOnly = true});
    TestDir::WriteFile(e / "locked.kvr", "locked");
    fs::permissions(e / "locked.kvr", fs::perms::owner_read);
    fs::create_directories(e / "Folder");
    // The read-only declaration binds the platform calls, not the folder behind the drive, so the
    // test can still put a file there directly.
    TestDir::WriteFile(r / "new.kvr", "on a read-only drive");
    // Between two drives the move fails with EXDEV and does not turn into a copy. A read-only
    // target is reported before that: E to R gives EROFS, although the drives differ too.
    const struct {
        const char* from;
        const char* to;
        int error;  // 0: moved
    } cases[] = {
        {"E:\\new.kvr", "E:\\locked.kvr", EACCES}, {"E:\\new.kvr", "E:\\Folder", EISDIR},
        {"E:\\new.kvr", "F:\\new.kvr", EXDEV},     {"E:\\new.kvr", "R:\\new.kvr", EROFS},
        {"R:\\new.kvr", "R:\\old.kvr", EROFS},     {"E:\\missing.kvr", "E:\\old.kvr", ENOENT},
        {"E:\\new.kvr", "Q:\\old.kvr", ENOENT},    {"E:\\new.kvr", "E:\\old.kvr", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        // Both files are written anew for each row, since a successful move uses up new.kvr and
        // changes old.kvr.
        TestDir::WriteFile(e / "new.kvr", "new");
        TestDir::WriteFile(e / "old.kvr", "old");
        errno = 0;
        EXPECT_EQ(platform::MoveFileReplacing(c.from, c.to), c.error == 0);
        // On success errno must still be 0, so the call may not leave behind the code of some
        // inner step.
        EXPECT_EQ(errno, c.error);
        EXPECT_EQ(TestDir::ReadFile(e / "old.kvr"), c.error == 0 ? "new" : "old");
        EXPECT_EQ(fs::exists(e / "new.kvr"), c.error != 0);
    }
    EXPECT_EQ(TestDir::ReadFile(e / "locked.kvr"), "locked");
    EXPECT_EQ(TestDir::ReadFile(r / "new.kvr"), "on a read-only drive");
}

TEST(DeleteFileTest, DeletesOnlyWhatWindowsWould)
{
    TestDir dir;
    const fs::path e = dir.AddDrive('E');
    TestDir::WriteFile(e / "a.mp3", "x");
    TestDir::WriteFile(e / "locked.mp3", "x");
    // POSIX lets a file be removed by whoever may write to its folder; Windows refuses when the
    // file itself is read-only, and that is the rule expected here.
    fs::permissions(e / "locked.mp3", fs::perms::owner_read);
    fs::create_directories(e / "Folder");
    // A.MP3 must stay before a.mp3. Names are taken with their exact case here, unlike in
    // FindFiles patterns, and once a.mp3 is deleted ENOENT would no longer prove that.
    const struct {
        const char* path;
        bool deleted;
        int error;
    } cases[] = {
        {"E:\\locked.mp3", false, EACCES},
        {"E:\\Folder", false, EISDIR},
        {"E:\\missing.mp3", false, ENOENT},
        {"Q:\\a.mp3", false, ENOENT},
        {"E:\\A.MP3", false, ENOENT},
        {"E:\\a.mp3", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        errno = 0;
        EXPECT_EQ(platform::DeleteFile(c.path), c.deleted);
        EXPECT_EQ(errno, c.error);
    }
    EXPECT_TRUE(fs::exists(e / "locked.mp3"));
    EXPECT_TRUE(fs::exists(e / "Folder"));
    EXPECT_FALSE(fs::exists(e / "a.mp3"));
}

TEST(ReadOnlyDriveTest, RefusesEveryChange)
{
    TestDir dir;
    const fs::path r = dir.AddDrive('R', DriveDecl{.readOnly = true});
    dir.AddDrive('E');
    TestDir::WriteFile(r / "a.mp3", "x");
    // Relies on TestDir keeping drive E in the folder drive_E under its root.
    TestDir::WriteFile(dir.Root() / "drive_E" / "b.mp3", "x");
    fs::create_directories(r / "Folder");
    const FILETIME time = U64ToFileTime(kUnixEpoch);
    // Calls with different signatures are wrapped as functions without arguments, so one loop can
    // demand the same failure and the same EROFS from all of them.
    const struct {
        const char* what;
        std::function<bool()> change;
    } cases[] = {
        {"delete", [] { return platform::DeleteFile("R:\\a.mp3"); }},
        {"attributes", [] { return platform::SetFileAttributes("R:\\a.mp3", FILE_ATTRIBUTE_HIDDEN); }},
        {"times", [&] { return platform::SetFileTimes("R:\\a.mp3", nullptr, &time, &time); }},
        {"copy onto", [] { return platform::CopyFile("E:\\b.mp3", "R:\\b.mp3", false); }},
        {"create folder", [] { return platform::CreateDirectory("R:\\New"); }},
        {"remove folder", [] { return platform::RemoveDirectory("R:\\Folder"); }},
        {"make folders", [] { return platform::MakeSureDirectoryPathExists("R:\\New\\Sub\\file.kva"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        errno = 0;
        EXPECT_FALSE(c.change());
        EXPECT_EQ(errno, EROFS);
    }
    EXPECT_TRUE(fs::exists(r / "a.mp3"));
    EXPECT_TRUE(fs::exists(r / "Folder"));
    EXPECT_FALSE(fs::exists(r / "New"));
    EXPECT_FALSE(fs::exists(r / "b.mp3"));
    // The folder is already there and nothing has to be created, so the call succeeds even on a
    // read-only drive.
    EXPECT_TRUE(platform::MakeSureDirectoryPathExists("R:\\Folder\\file.kva"));
    platform::FileInfo info;
    EXPECT_TRUE(platform::GetFileInfo("R:\\a.mp3", info));
}

TEST(DirectoryTest, CreateAndRemoveAsWindowsDoes)
{
    TestDir dir;
    const fs::path e = dir.AddDrive('E');
    EXPECT_TRUE(platform::CreateDirectory("E:\\Music"));
    EXPECT_TRUE(fs::is_directory(e / "Music"));
    // One reset is enough for the checks below: the expected codes EEXIST, ENOENT and ENOTEMPTY
    // follow each other and differ, so a stale value cannot pass.
    errno = 0;
    EXPECT_FALSE(platform::CreateDirectory("E:\\Music"));
    EXPECT_EQ(errno, EEXIST);
    // Just the last folder is created; a missing parent is an error. MakeSureDirectoryPathExists
    // is the call that creates the whole chain.
    EXPECT_FALSE(platform::CreateDirectory("E:\\Missing\\Music"));
    EXPECT_EQ(errno, ENOENT);

    TestDir::WriteFile(e / "Music" / "a.mp3", "x");
    EXPECT_FALSE(platform::RemoveDirectory("E:\\Music"));
    EXPECT_EQ(errno, ENOTEMPTY);
    EXPECT_FALSE(platform::RemoveDirectory("E:\\"));
    EXPECT_TRUE(fs::is_directory(e));
    ASSERT_TRUE(platform::DeleteFile("E:\\Music\\a.mp3"));
    EXPECT_TRUE(platform::RemoveDirectory("E:\\Music"));
    EXPECT_FALSE(fs::exists(e / "Music"));
}

TEST(DirectoryTest, MakeSureDirectoryPathExistsCreatesWhatIsBeforeTheLastBackslash)
{
    const struct {
        const char* path;
        bool ok;
        const char* folder;  // must exist afterwards
        const char* absent;  // must not exist afterwards
    } cases[] = {
        {"E:\\a\\b\\c\\file.kva", true, "a/b/c", "a/b/c/file.kva"},
        {"E:\\x\\y\\", true, "x/y", nullptr},
        {"E:/p/q/r", true, "p/q", "p/q/r"},
        {"E:\\m\\..\\n\\file", true, "n", "m"},
        {"E:\\file.kva", true, "", "file.kva"},
        {"E:file.kva", true, "", "file.kva"},
        {"E:\\plain.txt\\sub\\file", false, "", "plain.txt/sub"},
        {"A:\\Folder\\file.kva", false, nullptr, nullptr},
        {"Q:\\Folder\\file.kva", false, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A new tree for each row, so folders made by one path cannot satisfy the checks of
        // another.
        TestDir dir;
        const fs::path e = dir.AddDrive('E');
        dir.AddDrive('A', DriveDecl{.type = "removable", .absent = true});
        TestDir::WriteFile(e / "plain.txt", "x");
        EXPECT_EQ(platform::MakeSureDirectoryPathExists(c.path), c.ok);
        // Null skips the check, whereas an empty string is checked and means the root of drive E.
        if (c.folder) {
            EXPECT_TRUE(fs::is_directory(e / c.folder));
        }
        if (c.absent) {
            EXPECT_FALSE(fs::exists(e / c.absent));
        }
        // A drive without a medium must not come into being because someone asked for a folder on
        // it.
        EXPECT_FALSE(fs::exists(dir.Root() / "drive_A"));
    }
}

TEST(GetFileInfoTest, DescribesOneEntry)
{
    TestDir dir;
    const fs::path e = dir.AddDrive('E');
    TestDir::WriteFile(e / "Music" / "a.mp3", std::string(4321, 'x'));
    platform::FileInfo info;
    ASSERT_TRUE(platform::GetFileInfo("E:\\Music\\a.mp3", info));
    EXPECT_EQ(info.name, "a.mp3");
    EXPECT_EQ(info.size, 4321u);
    EXPECT_EQ(info.attributes, FILE_ATTRIBUTE_ARCHIVE);
    // The same info is used again, so the call must overwrite the 4321 left from the file: folders
    // report size 0, whatever stat says about them.
    ASSERT_TRUE(platform::GetFileInfo("E:\\Music", info));
    EXPECT_EQ(info.name, "Music");
    EXPECT_EQ(info.attributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(info.size, 0u);
    EXPECT_FALSE(platform::GetFileInfo("E:\\Music\\b.mp3", info));
}

}  // namespace
