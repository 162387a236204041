// The disk service's calls (safe_removal.h): what they ask the service, which
// media they leave alone, and that no bus can make them wait past their
// bound or past a cancel. The program runs in a mount namespace of its own,
// entered before the drive map is first asked, so that the media it mounts
// and the removable device it fakes are nobody else's; the tests that need
// them skip where the machine refuses.
#include "platform/config.h"
#include "platform/safe_removal.h"
#include "platform/volume_info.h"

#include "stand_in_disk_service.h"
#include "support/default_drive_map.h"
#include "support/fake_system_bus.h"
#include "support/removable_loop_device.h"
#include "support/test_dir.h"
#include "support/tmpfs_mount.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/mount.h>

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;
using testsupport::DriveDecl;
using testsupport::FakeSystemBus;
using testsupport::RemovableLoopDevice;
using testsupport::TestDir;
using testsupport::TmpfsMount;

namespace {

constexpr std::uint64_t kMediumBytes = 1 << 20;
constexpr const char* kMediumSource = "/dev/kvsdz1";
constexpr const char* kNoInteraction = "auth.no_user_interaction=b:1";
// What a wait may take beyond its bound, on a loaded machine.
constexpr milliseconds kMargin{2000};
// A wait that ends "at once".
constexpr milliseconds kPrompt{1000};

// Entered before any test asks the drive map, whatever the order of the
// tests (see EnterPrivateMountNamespace).
class PrivateMountNamespace : public testing::Environment {
public:
    void SetUp() override { testsupport::EnterPrivateMountNamespace(); }
};

const testing::Environment* const kPrivateMountNamespace = testing::AddGlobalTestEnvironment(new PrivateMountNamespace);

milliseconds Since(steady_clock::time_point start)
{
    return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
}

// The call that a row makes: the release of a removable medium of the
// test's E:, or the mount of the medium in a removable device.
enum class Action { Release, Mount };

const char* NameOf(Action action)
{
    return action == Action::Release ? "release" : "mount";
}

// What a row acts on, in a test folder of its own. For Release, E: is a
// mount-point drive of the type given with a medium mounted from
// kMediumSource, and G: a fixed folder drive beside it; for Mount, the
// default map has a removable loop device with a medium of that many
// partitions that nothing has mounted.
class Medium {
public:
    explicit Medium(Action action, const std::string& type = "removable", int partitions = 2) : m_action(action)
    {
        if (!testsupport::EnterPrivateMountNamespace())
            return;
        if (action == Action::Release) {
            m_point = m_dir.AddDrive('E', DriveDecl{.type = type, .mountPoint = true});
            m_dir.AddDrive('G', DriveDecl{.type = "fixed"});
            m_mount.emplace(m_point, kMediumBytes, kMediumSource);
            m_root = "E:\\";
            m_ready = m_mount->Mounted();
            return;
        }
        m_defaultMap.emplace(m_dir);
        m_device.emplace(m_dir.Root(), partitions);
        platform::ReloadConfig();
        const char letter = m_device->Ready() ? m_device->Letter() : 0;
        m_root = std::string(1, letter) + ":\\";
        m_ready = letter != 0;
    }

    // False where the machine refuses to mount or has no loop devices.
    bool Ready() const { return m_ready; }
    std::string WhyNot() const { return m_device ? m_device->WhyNot() : "mounting refused"; }
    // The name the disk service knows the medium's device by: of E:'s mount
    // source, or of the removable device or one of its partitions.
    std::string DeviceName(int partition) const
    {
        return m_device ? m_device->Name(partition) : fs::path(kMediumSource).filename().string();
    }
    const fs::path& Folder() const { return m_dir.Root(); }
    // The mount point of E:'s medium.
    const fs::path& Point() const { return m_point; }
    const std::string& Root() const { return m_root; }

    bool Run(const platform::CancelToken& cancel, const std::string& keep = "G:\\Korvale\\") const
    {
        return m_action == Action::Release ? platform::ReleaseMedium(m_root, keep, cancel)
                                           : platform::MountInsertedMedium(m_root, cancel);
    }

private:
    Action m_action;
    TestDir m_dir;
    std::optional<testsupport::DefaultDriveMap> m_defaultMap;
    std::optional<RemovableLoopDevice> m_device;
    std::optional<TmpfsMount> m_mount;
    fs::path m_point;
    std::string m_root;
    bool m_ready = false;
};

// No answer ends the call in time: nothing listening ends it at once, as
// does a bus that hangs up; a bus that never speaks (its authentication is
// never answered) ends it at the bound, long before sd-bus's own 90 s.
TEST(DiskServiceTest, EveryWaitEndsByItsBound)
{
    const struct {
        Action action;
        FakeSystemBus::Behaviour bus;
        milliseconds least;
        milliseconds most;
    } rows[] = {
        {Action::Release, FakeSystemBus::Behaviour::Absent, milliseconds(0), kPrompt},
        {Action::Release, FakeSystemBus::Behaviour::HangsUp, milliseconds(0), kPrompt},
        {Action::Release, FakeSystemBus::Behaviour::Silent, platform::kDiskServiceWait,
         platform::kDiskServiceWait + kMargin},
        {Action::Mount, FakeSystemBus::Behaviour::Absent, milliseconds(0), kPrompt},
        {Action::Mount, FakeSystemBus::Behaviour::HangsUp, milliseconds(0), kPrompt},
        {Action::Mount, FakeSystemBus::Behaviour::Silent, platform::kDiskServiceWait,
         platform::kDiskServiceWait + kMargin},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(NameOf(row.action)) + " on " + FakeSystemBus::Name(row.bus));
        const Medium medium(row.action);
        if (!medium.Ready())
            GTEST_SKIP() << "no medium to " << NameOf(row.action) << ": " << medium.WhyNot();
        FakeSystemBus bus(medium.Folder(), row.bus);
        ASSERT_TRUE(bus.Ready());
        platform::CancelToken cancel;
        const auto start = steady_clock::now();
        EXPECT_FALSE(medium.Run(cancel));
        const milliseconds took = Since(start);
        EXPECT_GE(took, row.least);
        EXPECT_LT(took, row.most);
        EXPECT_EQ(bus.Connections(), row.bus == FakeSystemBus::Behaviour::Absent ? 0 : 1);
        if (row.action == Action::Release) {
            EXPECT_TRUE(platform::IsMediumPresent(medium.Root()));
        }
    }
}

// Cancel ends a call that waits for a silent bus at once; a call whose token
// is cancelled already does not connect.
TEST(DiskServiceTest, CancelEndsTheWaitAtOnce)
{
    const struct {
        Action action;
        milliseconds cancelAfter;  // negative: cancelled before the call
    } rows[] = {
        {Action::Release, milliseconds(300)},
        {Action::Release, milliseconds(-1)},
        {Action::Mount, milliseconds(300)},
        {Action::Mount, milliseconds(-1)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(NameOf(row.action)) + ", cancelled after " + std::to_string(row.cancelAfter.count()) +
                     " ms");
        const Medium medium(row.action);
        if (!medium.Ready())
            GTEST_SKIP() << "no medium to " << NameOf(row.action) << ": " << medium.WhyNot();
        FakeSystemBus bus(medium.Folder(), FakeSystemBus::Behaviour::Silent);
        ASSERT_TRUE(bus.Ready());
        platform::CancelToken cancel;
        const bool before = row.cancelAfter.count() < 0;
        if (before)
            cancel.Cancel();
        std::thread canceller([&cancel, before, after = row.cancelAfter] {
            if (before)
                return;
            std::this_thread::sleep_for(after);
            cancel.Cancel();
        });
        const auto start = steady_clock::now();
        EXPECT_FALSE(medium.Run(cancel));
        const milliseconds took = Since(start);
        canceller.join();
        const milliseconds cancelled = before ? milliseconds(0) : row.cancelAfter;
        EXPECT_GE(took, cancelled);
        EXPECT_LT(took, cancelled + kPrompt);
        EXPECT_EQ(bus.Connections(), before ? 0 : 1);
    }
}

// Each call carries the option that keeps the desktop from asking for a
// password; a refusal (what a medium needing authorisation gets) is a
// refusal at once, and mounting goes on to the next partition after one.
TEST(DiskServiceTest, AsksTheServiceNeverToAskTheUser)
{
    const struct {
        const char* name;
        Action action;
        std::set<int> done;  // the partitions (0: the whole medium) the service takes the call for
        bool result;
        std::vector<int> calls;  // the partitions asked for, in order
    } rows[] = {
        {"unmounted", Action::Release, {1}, true, {1}},
        {"unmount refused", Action::Release, {}, false, {1}},
        {"first partition refused, second mounted", Action::Mount, {2}, true, {1, 2}},
        {"first partition mounted", Action::Mount, {1, 2}, true, {1}},
        {"all refused, the whole medium last", Action::Mount, {}, false, {1, 2, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Medium medium(row.action);
        if (!medium.Ready())
            GTEST_SKIP() << "no medium to " << NameOf(row.action) << ": " << medium.WhyNot();
        std::set<std::string> done;
        for (const int partition : row.done)
            done.insert(medium.DeviceName(partition));
        std::vector<std::string> calls;
        for (const int partition : row.calls)
            calls.push_back(std::string(row.action == Action::Release ? "Unmount " : "Mount ") +
                            medium.DeviceName(partition) + " " + kNoInteraction);
        StandInDiskService service(medium.Folder(), {.done = done});
        ASSERT_TRUE(service.Start()) << "no private bus (dbus-daemon), see bus.log in " << medium.Folder();
        platform::CancelToken cancel;
        const auto start = steady_clock::now();
        EXPECT_EQ(medium.Run(cancel), row.result);
        EXPECT_LT(Since(start), kPrompt);
        EXPECT_EQ(service.Calls(), calls);
    }
}

// The partitions tried one after the other share one bound: of a service
// that takes 4.5 s to refuse each, the third answer is not waited for.
TEST(DiskServiceTest, PartitionsShareOneBound)
{
    const Medium medium(Action::Mount);
    if (!medium.Ready())
        GTEST_SKIP() << "no removable device: " << medium.WhyNot();
    StandInDiskService service(medium.Folder(), {.delay = milliseconds(4500)});
    ASSERT_TRUE(service.Start()) << "no private bus (dbus-daemon)";
    platform::CancelToken cancel;
    const auto start = steady_clock::now();
    EXPECT_FALSE(medium.Run(cancel));
    const milliseconds took = Since(start);
    EXPECT_GE(took, platform::kDiskServiceWait);
    EXPECT_LT(took, platform::kDiskServiceWait + kMargin);
    EXPECT_EQ(service.Calls().size(), 3u);
}

// Whether there is a medium is a question for the drive, never for the
// service: the medium in the device is absent until mounted.
TEST(DiskServiceTest, MediumQuestionsAskNoService)
{
    const Medium medium(Action::Mount, "", 1);
    if (!medium.Ready())
        GTEST_SKIP() << "no removable device: " << medium.WhyNot();
    StandInDiskService service(medium.Folder(), {.done = {medium.DeviceName(1)}});
    ASSERT_TRUE(service.Start()) << "no private bus (dbus-daemon)";
    EXPECT_TRUE(platform::HasMediumToMount(medium.Root()));
    EXPECT_FALSE(platform::IsMediumPresent(medium.Root()));
    EXPECT_EQ(platform::GetDriveType(medium.Root()), DRIVE_REMOVABLE);
    EXPECT_FALSE(platform::HasMediumToMount("C:\\"));
    EXPECT_TRUE(service.Calls().empty());
}

// Only a removable medium is unmounted, and never one that holds the user
// data directory: on its file system (also where that file system is
// mounted a second time elsewhere) or in one mounted below it.
TEST(DiskServiceTest, ReleasesOnlyARemovableMediumWithoutTheUserData)
{
    const struct {
        const char* name;
        const char* type;  // of E:
        const char* keep;
        const char* innerMount;  // a file system mounted on this folder of the medium
        bool bindOnG;            // the medium mounted on G:'s folder as well
        bool released;
    } rows[] = {
        {"the user data on another drive", "removable", "G:\\Korvale\\", "", false, true},
        {"the user data on a drive that is not mapped", "removable", "Q:\\Korvale\\", "", false, true},
        {"a fixed disk", "fixed", "G:\\Korvale\\", "", false, false},
        {"a CD-ROM", "cdrom", "G:\\Korvale\\", "", false, false},
        {"the user data on the medium", "removable", "E:\\Korvale\\", "", false, false},
        {"the user data not yet made on the medium", "removable", "E:\\New\\Korvale\\", "", false, false},
        {"the user data in a file system mounted on the medium", "removable", "E:\\inner\\Korvale\\", "inner", false,
         false},
        {"the user data on the medium's file system mounted elsewhere", "removable", "G:\\Korvale\\", "", true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Medium medium(Action::Release, row.type);
        if (!medium.Ready())
            GTEST_SKIP() << "no medium to release (mounting refused)";
        fs::create_directories(medium.Point() / "Korvale");
        std::optional<TmpfsMount> inner;
        if (*row.innerMount) {
            fs::create_directories(medium.Point() / row.innerMount);
            inner.emplace(medium.Point() / row.innerMount, kMediumBytes);
            ASSERT_TRUE(inner->Mounted());
        }
        const fs::path g = medium.Folder() / "drive_G";
        if (row.bindOnG) {
            ASSERT_EQ(mount(medium.Point().c_str(), g.c_str(), nullptr, MS_BIND, nullptr), 0);
        }
        StandInDiskService service(medium.Folder(), {.done = {"kvsdz1"}});
        ASSERT_TRUE(service.Start()) << "no private bus (dbus-daemon)";
        platform::CancelToken cancel;
        EXPECT_EQ(medium.Run(cancel, row.keep), row.released);
        EXPECT_EQ(service.Calls().size(), row.released ? 1u : 0u);
        if (row.bindOnG)
            umount2(g.c_str(), MNT_DETACH);
    }
}

// What is no medium mounted on a mount-point drive is never unmounted.
TEST(DiskServiceTest, ReleasesNothingButAMountedMedium)
{
    TestDir dir;
    dir.AddDrive('F', DriveDecl{.type = "removable", .capacity = kMediumBytes});
    dir.AddDrive('H', DriveDecl{.type = "removable", .mountPoint = true});
    StandInDiskService service(dir.Root(), {.done = {"kvsdz1"}});
    ASSERT_TRUE(service.Start()) << "no private bus (dbus-daemon)";
    for (const char* root : {"F:\\", "H:\\", "Q:\\", ""}) {
        SCOPED_TRACE(root);
        platform::CancelToken cancel;
        EXPECT_FALSE(platform::ReleaseMedium(root, "C:\\Korvale\\", cancel));
    }
    EXPECT_TRUE(service.Calls().empty());
}

TEST(DiskServiceObjectTest, ObjectsOfDevices)
{
    const struct {
        const char* device;
        const char* object;
    } rows[] = {
        {"/dev/sdb1", "/org/freedesktop/UDisks2/block_devices/sdb1"},
        {"/dev/mmcblk0p1", "/org/freedesktop/UDisks2/block_devices/mmcblk0p1"},
        {"/dev/dm-0", "/org/freedesktop/UDisks2/block_devices/dm_2d0"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(platform::DiskServiceObject(row.device), row.object) << row.device;
}

}  // namespace
