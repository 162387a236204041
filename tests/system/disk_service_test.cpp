// The platform layer against a real disk service: udisks2 and udev on a
// system bus of their own, with sticks on loop devices that udisks mounts
// under /media/root (support/disk_service_kit.h). The default drive map (no
// drives.ini, the media root /media) gives them letters from D:. Each test
// starts a kit of its own and is skipped, saying why, where the kit cannot
// start.
#include "platform/cancel_token.h"
#include "platform/config.h"
#include "platform/drive_map.h"
#include "platform/file.h"
#include "platform/safe_removal.h"
#include "platform/volume_info.h"

#include "support/child_process.h"
#include "support/disk_service_kit.h"
#include "support/test_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using testsupport::DiskServiceKit;

namespace {

constexpr std::uint64_t kStickBytes = 16 << 20;
// What the disk service may take before ReleaseMedium gives up on it, and
// what a test allows beyond that.
constexpr auto kServiceBound = platform::kDiskServiceWait;
constexpr auto kBoundMargin = std::chrono::seconds(3);

// The drive root ("D:\") of the medium mounted at point, or "" when the map
// does not reach it.
std::string RootOf(const std::string& point)
{
    std::string path;
    return platform::ToDrivePath(point, path) && path.size() == 3 ? path : "";
}

// The drive of a removable device that the map lists without its medium.
std::shared_ptr<const platform::DriveSpec> DriveOfDevice(const std::string& device)
{
    for (const platform::DriveSpec& drive : *platform::Drives()) {
        if (drive.device == device)
            return platform::FindDrive(drive.letter);
    }
    return nullptr;
}

bool WriteThroughPlatform(const std::string& path, const std::string& bytes, platform::File& file)
{
    if (!file.Open(path, platform::File::Mode::CreateWrite))
        return false;
    file.Write(bytes.data(), std::uint32_t(bytes.size()));
    return true;
}

template <typename Row>
std::string RowName(const testing::TestParamInfo<Row>& row)
{
    return row.param.name;
}

// A program that works in a folder of a medium until the test ends it.
class ProgramInFolder {
public:
    ProgramInFolder(const fs::path& folder, const fs::path& log)
        : m_folder(folder), m_pid(testsupport::StartDaemon({"/bin/sleep", "600"}, {}, log, folder))
    {}
    ~ProgramInFolder()
    {
        if (m_pid > 0)
            testsupport::EndChild(m_pid, std::chrono::seconds(5));
    }
    ProgramInFolder(const ProgramInFolder&) = delete;
    ProgramInFolder& operator=(const ProgramInFolder&) = delete;

    // Waits until the program has gone into its folder.
    bool Inside() const
    {
        const fs::path cwd = fs::path("/proc") / std::to_string(m_pid) / "cwd";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::error_code error;
        while (m_pid > 0 && fs::read_symlink(cwd, error) != m_folder) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return m_pid > 0;
    }

private:
    fs::path m_folder;
    pid_t m_pid;
};

class DiskServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!m_kit.Start())
            GTEST_SKIP() << "skipped, the disk service kit cannot start: " << m_kit.WhyNot();
        setenv(platform::kMediaRootsVariable, "/media", 1);
        fs::create_directories(m_dir.Root() / "Korvale");
        fs::remove(m_dir.ConfigDir() / "drives.ini");
        platform::ReloadConfig();
    }
    void TearDown() override
    {
        unsetenv(platform::kMediaRootsVariable);
        platform::ReloadConfig();
    }

    // The user data directory, on C: (the host's root).
    std::string UserDataDir() const
    {
        std::string path;
        platform::ToDrivePath((m_dir.Root() / "Korvale").string(), path);
        return path + "\\";
    }

    testsupport::TestDir m_dir;
    DiskServiceKit m_kit;
    const platform::CancelToken m_cancel;
};

// What keeps a medium from being released while ReleaseMedium is asked.
enum class Hold {
    Nothing,
    UserDataOnIt,   // the user data directory lies on the medium
    OpenFile,       // a file of the medium open in this process
    ProgramInside,  // another process working in a folder of the medium
};

struct ReleaseRow {
    const char* name;
    bool removable;
    Hold hold;
    bool released;          // ReleaseMedium's answer while held
    bool releasedOnceFree;  // its answer once the hold is let go (when the first was false)
};

const ReleaseRow kReleaseRows[] = {
    {"RemovableStickWritten", true, Hold::Nothing, true, false},
    {"UserDataDirectoryOnTheStick", true, Hold::UserDataOnIt, false, true},
    {"FileOpenOnTheStick", true, Hold::OpenFile, false, true},
    {"ProgramWorkingOnTheStick", true, Hold::ProgramInside, false, true},
    // A fixed disk is never released, whatever is mounted from it.
    {"FixedDisk", false, Hold::Nothing, false, false},
};

// A row in a failure message: its name.
void PrintTo(const ReleaseRow& row, std::ostream* out)
{
    *out << row.name;
}

class ReleaseMediumTest : public DiskServiceTest, public testing::WithParamInterface<ReleaseRow> {};

// A stick that udisks mounted, written through the platform layer, asked to
// be released: released, it is unmounted and still attached, and what was
// written is on it when it is mounted again; kept, it stays mounted.
TEST_P(ReleaseMediumTest, ReleasesOnlyAFreeRemovableMedium)
{
    const ReleaseRow& row = GetParam();
    const std::string device = m_kit.AttachStick("KVSTICK", kStickBytes, row.removable);
    ASSERT_FALSE(device.empty()) << m_kit.WhyNot();
    const std::string point = m_kit.Mount(device);
    ASSERT_EQ(point, "/media/root/KVSTICK") << m_kit.WhyNot();
    const std::string root = RootOf(point);
    ASSERT_EQ(root.substr(1), ":\\") << "the default map does not reach " << point;
    EXPECT_EQ(platform::GetDriveType(root), row.removable ? DRIVE_REMOVABLE : DRIVE_FIXED);

    const std::string data(256 << 10, 'k');
    {
        platform::File file;
        ASSERT_TRUE(WriteThroughPlatform(root + "KVDATA.BIN", data, file));
    }
    platform::File open;
    std::unique_ptr<ProgramInFolder> program;
    std::string keep = UserDataDir();
    switch (row.hold) {
    case Hold::Nothing:
        break;
    case Hold::UserDataOnIt:
        fs::create_directories(fs::path(point) / "Korvale");
        keep = root + "Korvale\\";
        break;
    case Hold::OpenFile:
        ASSERT_TRUE(WriteThroughPlatform(root + "BKUP_001.KVA", "volume", open));
        break;
    case Hold::ProgramInside:
        fs::create_directories(fs::path(point) / "Music");
        program = std::make_unique<ProgramInFolder>(fs::path(point) / "Music", m_dir.Root() / "program.log");
        ASSERT_TRUE(program->Inside());
        break;
    }

    bool released = platform::ReleaseMedium(root, keep, m_cancel);
    EXPECT_EQ(released, row.released);
    EXPECT_EQ(DiskServiceKit::MountPointOf(device), released ? "" : point);
    if (!released) {
        open.Close();
        program.reset();
        released = platform::ReleaseMedium(root, UserDataDir(), m_cancel);
        EXPECT_EQ(released, row.releasedOnceFree) << "once nothing holds it";
        EXPECT_EQ(DiskServiceKit::MountPointOf(device), released ? "" : point);
    }
    if (!released)
        return;
    EXPECT_TRUE(DiskServiceKit::IsAttached(device)) << "released means unmounted, not pulled";
    const std::shared_ptr<const platform::DriveSpec> after = platform::FindDrive(root[0]);
    EXPECT_FALSE(after && after->mediumIn) << "the drive still has its medium";
    if (row.removable) {
        EXPECT_NE(after, nullptr) << "the stick's device lost its letter";
    }
    const std::string again = m_kit.Mount(device);
    ASSERT_FALSE(again.empty()) << m_kit.WhyNot();
    EXPECT_EQ(testsupport::TestDir::ReadFile(fs::path(again) / "KVDATA.BIN"), data);
}

INSTANTIATE_TEST_SUITE_P(Rows, ReleaseMediumTest, testing::ValuesIn(kReleaseRows), RowName<ReleaseRow>);

struct InsertedRow {
    const char* name;
    int partitions;  // 0: the file system is on the whole stick
    int mounted;     // the partition that gets mounted; 0: the whole stick
};

const InsertedRow kInsertedRows[] = {
    {"FileSystemOnTheWholeStick", 0, 0},
    {"FirstOfTwoPartitions", 2, 1},
};

void PrintTo(const InsertedRow& row, std::ostream* out)
{
    *out << row.name;
}

class InsertedMediumTest : public DiskServiceTest, public testing::WithParamInterface<InsertedRow> {};

// A removable stick that nothing mounted is a drive without a medium; asked
// for, its medium is mounted through udisks and is there under the same
// letter.
TEST_P(InsertedMediumTest, MountedWhenAskedForUnderItsLetter)
{
    const InsertedRow& row = GetParam();
    const std::string device = m_kit.AttachStick("KVCARD", kStickBytes, true, row.partitions);
    ASSERT_FALSE(device.empty()) << m_kit.WhyNot();
    const std::shared_ptr<const platform::DriveSpec> drive = DriveOfDevice(device);
    ASSERT_NE(drive, nullptr) << "the removable stick is not listed";
    EXPECT_FALSE(drive->mediumIn);
    const std::string root = std::string(1, drive->letter) + ":\\";
    EXPECT_EQ(platform::GetDriveType(root), DRIVE_REMOVABLE);

    EXPECT_TRUE(platform::MountInsertedMedium(root, m_cancel));
    const std::string fileSystem = row.mounted ? DiskServiceKit::Partition(device, row.mounted) : device;
    const std::string point = DiskServiceKit::MountPointOf(fileSystem);
    EXPECT_EQ(point, "/media/root/KVCARD") << fileSystem << " not mounted by udisks";
    if (row.partitions > 1) {
        EXPECT_EQ(DiskServiceKit::MountPointOf(DiskServiceKit::Partition(device, 2)), "");
    }
    EXPECT_TRUE(platform::IsMediumPresent(root));
    const std::shared_ptr<const platform::DriveSpec> now = platform::FindDrive(drive->letter);
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(now->mediumIn);
    EXPECT_EQ(now->target, point) << "the medium has another letter than its device";
    platform::File probe;
    EXPECT_TRUE(WriteThroughPlatform(root + "PROBE", "probe", probe));
    probe.Close();
    EXPECT_EQ(testsupport::TestDir::ReadFile(fs::path(point) / "PROBE"), "probe");
}

INSTANTIATE_TEST_SUITE_P(Rows, InsertedMediumTest, testing::ValuesIn(kInsertedRows), RowName<InsertedRow>);

// Two partitions of one removable stick that udisks mounts: the first takes
// the letter of the stick's slot, each keeps its letter while the other is
// released, and the slot has the first one's letter again once neither is
// mounted.
TEST_F(DiskServiceTest, PartitionsOfOneStickKeepTheirLetters)
{
    const std::string device = m_kit.AttachStick("KVPART", kStickBytes, true, 2);
    ASSERT_FALSE(device.empty()) << m_kit.WhyNot();
    const std::shared_ptr<const platform::DriveSpec> slot = DriveOfDevice(device);
    ASSERT_NE(slot, nullptr) << "the removable stick is not listed";
    const char slotLetter = slot->letter;
    const std::string first = m_kit.Mount(DiskServiceKit::Partition(device, 1));
    const std::string second = m_kit.Mount(DiskServiceKit::Partition(device, 2));
    ASSERT_FALSE(first.empty() || second.empty()) << m_kit.WhyNot();
    const std::string firstRoot = RootOf(first);
    const std::string secondRoot = RootOf(second);
    ASSERT_FALSE(firstRoot.empty() || secondRoot.empty());
    EXPECT_EQ(firstRoot[0], slotLetter) << "the first partition has not the slot's letter";
    EXPECT_NE(secondRoot, firstRoot);

    ASSERT_TRUE(platform::ReleaseMedium(firstRoot, UserDataDir(), m_cancel));
    EXPECT_EQ(RootOf(second), secondRoot) << "the second partition moved";
    EXPECT_EQ(platform::FindDrive(firstRoot[0]), nullptr) << "the released partition's letter reaches another drive";
    platform::File probe;
    ASSERT_TRUE(WriteThroughPlatform(secondRoot + "PROBE", "second", probe));
    probe.Close();
    EXPECT_EQ(testsupport::TestDir::ReadFile(fs::path(second) / "PROBE"), "second");

    ASSERT_TRUE(m_kit.Unmount(DiskServiceKit::Partition(device, 2))) << m_kit.WhyNot();
    const std::shared_ptr<const platform::DriveSpec> slotAgain = DriveOfDevice(device);
    ASSERT_NE(slotAgain, nullptr) << "the stick's slot is not listed";
    EXPECT_EQ(slotAgain->letter, slotLetter);
}

// A disk service that takes the call and never answers costs the caller no
// more than the bound, and the medium stays mounted.
TEST_F(DiskServiceTest, FrozenServiceCostsAtMostTheBound)
{
    const std::string device = m_kit.AttachStick("KVSTICK", kStickBytes, true);
    ASSERT_FALSE(device.empty()) << m_kit.WhyNot();
    const std::string point = m_kit.Mount(device);
    ASSERT_FALSE(point.empty()) << m_kit.WhyNot();
    const std::string root = RootOf(point);
    ASSERT_FALSE(root.empty());
    ASSERT_TRUE(m_kit.Freeze()) << m_kit.WhyNot();

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(platform::ReleaseMedium(root, UserDataDir(), m_cancel));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LE(took, kServiceBound + kBoundMargin)
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_EQ(DiskServiceKit::MountPointOf(device), point);

    ASSERT_TRUE(m_kit.Thaw()) << m_kit.WhyNot();
    EXPECT_TRUE(m_kit.Stop()) << m_kit.WhyNot();
    EXPECT_EQ(DiskServiceKit::MountPointOf(device), "");
}

}  // namespace
