/*
 * Checks what the platform layer reports for drive letters mapped to folders: drive type, medium
 * presence and free space. Each test builds a TestDir, declares drives on it and then queries them
 * by root path, so the TestDir has to live as long as the queries. Where a drive declares no type
 * or capacity, the expected result comes from the real file system, and two tests skip on machines
 * whose mounts do not suit them.
 */
#include "platform/volume_info.h"
#include "platform/quota.h"

#include "support/test_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>

namespace fs = std::filesystem;
using testsupport::DriveDecl;
using testsupport::TestDir;

namespace {

// A declared type is matched without regard to case, and the root is accepted with or without its
// backslash and in either letter case.
TEST(DriveTypeTest, DeclaredTypeWins)
{
    const struct {
        const char* declared;
        DriveType expected;
    } cases[] = {
        {"fixed", DRIVE_FIXED},   {"removable", DRIVE_REMOVABLE}, {"cdrom", DRIVE_CDROM},
        {"remote", DRIVE_REMOTE}, {"ramdisk", DRIVE_RAMDISK},     {"Removable", DRIVE_REMOVABLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.declared);
        TestDir dir;
        dir.AddDrive('E', DriveDecl{.type = c.declared});
        EXPECT_EQ(platform::GetDriveType("E:\\"), c.expected);
        EXPECT_EQ(platform::GetDriveType("e:"), c.expected);
        EXPECT_TRUE(platform::IsMediumPresent("E:\\"));
    }
}

TEST(DriveTypeTest, DriveWithoutMediumKeepsItsDeclaredType)
{
    TestDir dir;
    dir.AddDrive('A', DriveDecl{.type = "removable", .absent = true});
    dir.AddDrive('D', DriveDecl{.type = "cdrom", .absent = true});
    // With neither a type nor a medium there is nothing to derive a type from, hence DRIVE_UNKNOWN
    // below.
    dir.AddDrive('U', DriveDecl{.absent = true});
    EXPECT_EQ(platform::GetDriveType("A:\\"), DRIVE_REMOVABLE);
    EXPECT_EQ(platform::GetDriveType("D:\\"), DRIVE_CDROM);
    EXPECT_EQ(platform::GetDriveType("U:\\"), DRIVE_UNKNOWN);
    for (const char* root : {"A:\\", "D:\\", "U:\\"}) {
        SCOPED_TRACE(root);
        EXPECT_FALSE(platform::IsMediumPresent(root));
        EXPECT_FALSE(platform::GetDiskFreeSpaceEx(root, nullptr, nullptr, nullptr));
    }
}

TEST(DriveTypeTest, UnmappedLettersAndBadRootsHaveNoRoot)
{
    TestDir dir;
    // E is mapped so that the malformed roots naming it are refused for their form, not for lack
    // of a drive.
    dir.AddDrive('E', DriveDecl{.type = "fixed"});
    for (const char* root : {"Q:\\", "E:\\Music", "E:\\Music\\", "E", "", "\\\\server\\share\\", "EE:\\"}) {
        SCOPED_TRACE(root);
        EXPECT_EQ(platform::GetDriveType(root), DRIVE_NO_ROOT_DIR);
        EXPECT_FALSE(platform::IsMediumPresent(root));
    }
}

TEST(DriveTypeTest, UndeclaredTmpfsFolderIsARamDisk)
{
    struct statfs shm;
    if (::statfs("/dev/shm", &shm) != 0 || shm.f_type != TMPFS_MAGIC)
        GTEST_SKIP() << "/dev/shm is not tmpfs on this machine";
    // mkdtemp overwrites the six X's in place, so the template must be a writable string;
    // afterwards it holds the real folder name.
    std::string folder = "/dev/shm/kvdrive.XXXXXX";
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    {
        // The inner scope ends the TestDir before the folder behind drive R is removed.
        TestDir dir;
        dir.AddDrive('R', DriveDecl{.path = folder});
        EXPECT_EQ(platform::GetDriveType("R:\\"), DRIVE_RAMDISK);
    }
    fs::remove_all(folder);
}

TEST(DriveTypeTest, UndeclaredFolderOnTheRootFileSystemIsFixed)
{
    struct statfs root;
    ASSERT_EQ(::statfs("/", &root), 0);
    // Containers often have an overlay or another type as root, for which this test expects
    // nothing.
    if (root.f_type != EXT4_SUPER_MAGIC && root.f_type != XFS_SUPER_MAGIC && root.f_type != BTRFS_SUPER_MAGIC)
        GTEST_SKIP() << "the root file system is not a plain disk file system here";
    TestDir dir;
    dir.AddDrive('C', DriveDecl{.path = "/"});
    EXPECT_EQ(platform::GetDriveType("C:\\"), DRIVE_FIXED);
}

TEST(FreeSpaceTest, RealDriveReportsItsFileSystem)
{
    TestDir dir;
    const fs::path e = dir.AddDrive('E');
    struct statvfs vfs;
    ASSERT_EQ(::statvfs(e.c_str(), &vfs), 0);
    std::uint64_t available = 0;
    std::uint64_t total = 0;
    std::uint64_t free = 0;
    ASSERT_TRUE(platform::GetDiskFreeSpaceEx("E:\\", &available, &total, &free));
    // f_blocks counts units of f_frsize, not of f_bsize; widening first keeps the product in 64
    // bits.
    EXPECT_EQ(total, std::uint64_t(vfs.f_blocks) * vfs.f_frsize);
    // Available may be below free because a file system can reserve blocks for privileged users.
    EXPECT_LE(available, free);
    EXPECT_LE(free, total);
    EXPECT_GT(total, std::uint64_t(1) << 20);
    EXPECT_TRUE(platform::GetDiskFreeSpaceEx("E:\\", nullptr, nullptr, nullptr));
}

TEST(FreeSpaceTest, DeclaredCapacityLeavesWhatTheFilesDoNotUse)
{
    TestDir dir;
    const fs::path e = dir.AddDrive('E', DriveDecl{.capacity = 10000});
    // Files pile up from step to step, subfolders included: 10000 - 3000 = 7000, then 7000 - 1234
    // = 5766, and 5766 more bytes leave 0. The last file exceeds the capacity by 100, and free
    // space must stay 0 rather than wrap around.
    const struct {
        const char* file;
        std::size_t bytes;
        std::uint64_t free;
    } steps[] = {
        {nullptr, 0, 10000},
        {"BKUP_001.KVA", 3000, 7000},
        {"Music/Album/a.mp3", 1234, 5766},
        {"empty.txt", 0, 5766},
        {"Music/b.mp3", 5766, 0},
        {"over.bin", 100, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.file ? step.file : "empty drive");
        // Written behind the program's back: counted once measured again.
        if (step.file)
            TestDir::WriteFile(e / step.file, std::string(step.bytes, 'x'));
        platform::quota::MeasureAgain();
        // Starting at 1 shows that an expected 0 was really written.
        std::uint64_t available = 1;
        std::uint64_t total = 0;
        std::uint64_t free = 1;
        ASSERT_TRUE(platform::GetDiskFreeSpaceEx("E:\\", &available, &total, &free));
        EXPECT_EQ(available, step.free);
        EXPECT_EQ(free, step.free);
        EXPECT_EQ(total, 10000u);
    }
}

TEST(FreeSpaceTest, DeclaredCapacityNeverShowsMoreThanTheRealFreeSpace)
{
    TestDir dir;
    // About 2^63 bytes, more than any real disk has free, so the real free space becomes the
    // limit.
    dir.AddDrive('E', DriveDecl{.capacity = ~std::uint64_t(0) >> 1});
    dir.AddDrive('F');
    std::uint64_t declaredFree = 0;
    std::uint64_t realFree = 0;
    ASSERT_TRUE(platform::GetDiskFreeSpaceEx("E:\\", &declaredFree, nullptr, nullptr));
    ASSERT_TRUE(platform::GetDiskFreeSpaceEx("F:\\", &realFree, nullptr, nullptr));
    EXPECT_LT(declaredFree, ~std::uint64_t(0) >> 2);
    // The two readings are taken at different moments while other processes may write, so they may
    // differ by up to 1 GiB. The comparison relies on both drives lying on the same file system.
    EXPECT_NEAR(double(declaredFree), double(realFree), double(std::uint64_t(1) << 30));
}

}  // namespace
