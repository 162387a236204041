/*
 * Follows the number of used bytes that the platform keeps for a drive with a declared capacity,
 * and compares it with a real measurement of the drive's folder. The first test changes the files
 * step by step on one thread, then fills the drive to its last byte. The second lets two threads
 * replace and delete files while the main thread keeps asking for new measurements. Both read the
 * count through the free space the platform reports.
 */
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/quota.h"
#include "platform/replacement_file.h"
#include "platform/volume_info.h"

#include "support/test_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using platform::File;
using platform::FileException;
using platform::ReplacementFile;
using testsupport::DriveDecl;
using testsupport::TestDir;

namespace {

constexpr std::uint64_t kCapacity = 100000;

// Appends, because it seeks to the end first. CreateWrite empties an existing file, so there the
// new size is just the given bytes, while OpenWrite adds them to what the file held.
void WriteNew(const std::string& path, std::size_t bytes, File::Mode mode = File::Mode::CreateWrite)
{
    File file;
    ASSERT_TRUE(file.Open(path, mode)) << path;
    file.Seek(0, File::From::End);
    const std::string data(bytes, 'x');
    file.Write(data.data(), std::uint32_t(data.size()));
    file.Close();
}

void Replace(const std::string& path, std::size_t bytes, ReplacementFile::ReadOnlyTarget readOnly)
{
    ReplacementFile file;
    ASSERT_TRUE(file.Open(path));
    const std::string data(bytes, 'r');
    file.Data().Write(data.data(), std::uint32_t(data.size()));
    ASSERT_EQ(file.Commit(nullptr, nullptr, INVALID_FILE_ATTRIBUTES, readOnly), platform::Placement::Placed);
}

// Turns free space back into used bytes, which is right only while E: is declared with kCapacity;
// the threaded test has a larger drive and does its own subtraction.
std::uint64_t UsedByCount()
{
    std::uint64_t free = 0;
    EXPECT_TRUE(platform::GetDiskFreeSpaceEx("E:\\", &free, nullptr, nullptr));
    return kCapacity - free;
}

// Each step changes the drive's files, through the program or behind its
// back, and says what the drive's count of used bytes is then. Until the
// folder is measured again the count keeps what the program did; a change
// made behind its back counts only from that measurement on.
TEST(CapacityCountTest, TheCountFollowsWritesReplacementsDeletionsAndIsMeasuredAgainForOutsideChanges)
{
    TestDir dir;
    const fs::path e = dir.AddDrive('E', DriveDecl{.capacity = kCapacity});
    const fs::path d = dir.AddDrive('D');
    // Lies in a subfolder before the count is first asked for, so the first measurement has to go
    // down into folders to find these 1000 bytes.
    TestDir::WriteFile(e / "old" / "before.bin", std::string(1000, 'b'));
    TestDir::WriteFile(d / "copy.bin", std::string(700, 'c'));
    // The rows build on each other and cannot be reordered. After the copy over a.bin, for
    // example, the drive holds before.bin 1000, a.bin 700, b.bin 100 and c.bin 700, which makes
    // 2500; moving c.bin onto a.bin then frees 700 and leaves 1800.
    const struct Step {
        const char* what;
        std::function<void()> change;
        std::uint64_t used;
        bool outside;  // the count and a new measurement differ
    } steps[] = {
        {"measured when first asked", [] {}, 1000, false},
        {"a new file written", [] { WriteNew("E:\\a.bin", 3000); }, 4000, false},
        {"a file grown", [] { WriteNew("E:\\a.bin", 500, File::Mode::OpenWrite); }, 4500, false},
        {"a file emptied on opening", [] { WriteNew("E:\\a.bin", 200); }, 1200, false},
        {"a file cut short",
         [] {
             File file;
             ASSERT_TRUE(file.Open("E:\\a.bin", File::Mode::OpenWrite));
             file.SetLength(50);
         },
         1050, false},
        {"a new file placed", [] { Replace("E:\\b.bin", 2000, ReplacementFile::ReadOnlyTarget::Refused); }, 3050,
         false},
        {"a file replaced by a larger one", [] { Replace("E:\\a.bin", 900, ReplacementFile::ReadOnlyTarget::Refused); },
         3900, false},
        {"a file replaced in a restore's way",
         [] { Replace("E:\\b.bin", 100, ReplacementFile::ReadOnlyTarget::Replaced); }, 2000, false},
        {"a copy", [] { ASSERT_TRUE(platform::CopyFile("D:\\copy.bin", "E:\\c.bin", false)); }, 2700, false},
        {"a copy over a file", [] { ASSERT_TRUE(platform::CopyFile("D:\\copy.bin", "E:\\a.bin", false)); }, 2500,
         false},
        {"a file moved over another", [] { ASSERT_TRUE(platform::MoveFileReplacing("E:\\c.bin", "E:\\a.bin")); }, 1800,
         false},
        {"a file deleted", [] { ASSERT_TRUE(platform::DeleteFile("E:\\a.bin")); }, 1100, false},
        {"a file written behind the program's back",
         [e] { TestDir::WriteFile(e / "other" / "outside.bin", std::string(5000, 'o')); }, 1100, true},
        {"measured again", [] { platform::quota::MeasureAgain(); }, 6100, false},
        {"a file deleted behind the program's back", [e] { fs::remove(e / "old" / "before.bin"); }, 6100, true},
        {"measured again after it", [] { platform::quota::MeasureAgain(); }, 5100, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(UsedByCount(), step.used);
        // Measures the folder directly, apart from the count. After the outside write this gives
        // 6100 while the count still says 1100, so the two must differ there and agree in the rows
        // not marked outside.
        EXPECT_EQ(platform::quota::MeasureUsedBytes(e.string()) != step.used, step.outside);
    }

    // A full medium is still found by the count: a write past the capacity
    // writes nothing and fails.
    File file;
    ASSERT_TRUE(file.Open("E:\\full.bin", File::Mode::CreateNew));
    // The steps leave 5100 bytes in use, so these 94,900 fill the drive exactly and must still be
    // accepted.
    const std::string rest(kCapacity - 5100, 'f');
    file.Write(rest.data(), std::uint32_t(rest.size()));
    try {
        file.Write("!", 1);
        FAIL() << "the drive is full";
    } catch (const FileException& error) {
        EXPECT_EQ(error.Error(), ENOSPC);
    }
    file.Close();
    // The refused byte must not have been added to the count, nor have reached the file.
    EXPECT_EQ(UsedByCount(), kCapacity);
    EXPECT_EQ(platform::quota::MeasureUsedBytes(e.string()), kCapacity);
}

// A restore writes files on one thread and puts them in place on another,
// while a run may measure the drive again between volumes: the count ends
// where a measurement of the folder does.
TEST(CapacityCountTest, ChangesOnSeveralThreadsAndMeasurementsMeanwhileKeepTheCountRight)
{
    TestDir dir;
    const fs::path e = dir.AddDrive('E', DriveDecl{.capacity = 100000000});
    constexpr int kFiles = 200;
    auto writer = [](const std::string& prefix) {
        // 200 rounds over 20 names replace each name ten times with growing sizes, 100 to 299
        // bytes. The prefixes keep the two threads off each other's files.
        for (int i = 0; i < kFiles; ++i) {
            const std::string path = "E:\\" + prefix + std::to_string(i % 20) + ".bin";
            Replace(path, std::size_t(100 + i), ReplacementFile::ReadOnlyTarget::Replaced);
            if (i % 7 == 0)
                platform::DeleteFile(path);
        }
    };
    std::thread first(writer, "first");
    std::thread second(writer, "second");
    for (int i = 0; i < 50; ++i) {
        platform::quota::MeasureAgain();
        std::uint64_t free = 0;
        EXPECT_TRUE(platform::GetDiskFreeSpaceEx("E:\\", &free, nullptr, nullptr));
    }
    // The count is in motion until both writers are done, so only after the joins can it be
    // compared with the folder.
    first.join();
    second.join();
    std::uint64_t free = 0;
    ASSERT_TRUE(platform::GetDiskFreeSpaceEx("E:\\", &free, nullptr, nullptr));
    EXPECT_EQ(100000000 - free, platform::quota::MeasureUsedBytes(e.string()));
}

}  // namespace
