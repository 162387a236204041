// kvbackup create at a terminal onto USB sticks that a real disk service
// mounts (support/disk_service_kit.h), with the default drive map giving
// them their letters: each full stick is unmounted through udisks before the
// next is asked for, the user pulls it and puts the next one in, which
// kvbackup has udisks mount, and the last stick is unmounted once its
// volume is verified. Skipped, saying why, where the kit cannot start.
#include "platform/config.h"
#include "support/disk_service_kit.h"
#include "support/terminal_run.h"
#include "support/test_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testsupport::DiskServiceKit;
using testsupport::TerminalRun;
using testsupport::TestDir;

namespace {

constexpr int kFiles = 10;
constexpr std::size_t kFileBytes = 2000000;
// Its ext4 file system takes four of the files beside the 5 MiB margin.
constexpr std::uint64_t kStickBytes = 16 << 20;

bool UnmountedByService(const DiskServiceKit& kit, const std::string& device)
{
    return DiskServiceKit::MountPointOf(device).empty() &&
           kit.ServiceLog().find("Unmounted " + device + " on behalf") != std::string::npos;
}

}  // namespace

TEST(UdisksSpanningTest, ACreateSpansThreeSticksPulledAndPutIn)
{
    TestDir dir;
    DiskServiceKit kit;
    if (!kit.Start()) {
        std::cout << "skipped, the disk service kit cannot start: " << kit.WhyNot() << std::endl;
        return;
    }
    setenv(platform::kMediaRootsVariable, "/media", 1);
    fs::remove(dir.ConfigDir() / "drives.ini");
    std::mt19937 random(11);
    for (int i = 0; i < kFiles; ++i) {
        std::string bytes(kFileBytes, '\0');
        for (char& byte : bytes)
            byte = char(random());
        TestDir::WriteFile(dir.Root() / "src" / ("track" + std::to_string(i) + ".kvm"), bytes);
    }
    const std::vector<std::string> labels{"KVSPAN1", "KVSPAN2", "KVSPAN3"};
    std::vector<std::string> sticks{kit.AttachStick(labels[0], kStickBytes, true)};
    ASSERT_FALSE(sticks[0].empty()) << kit.WhyNot();
    const std::string firstPoint = kit.Mount(sticks[0]);
    ASSERT_EQ(firstPoint, "/media/root/KVSPAN1") << kit.WhyNot();

    TerminalRun run({KVBACKUP_PATH, "create", (dir.Root() / "src").string(), firstPoint});
    ASSERT_TRUE(run.Started());
    for (std::size_t next = 1; next < labels.size(); ++next) {
        const std::string volume = "BKUP_00" + std::to_string(next + 1) + ".KVA";
        ASSERT_TRUE(run.WaitFor("is full; insert the medium for " + volume)) << run.Output();
        ASSERT_TRUE(run.WaitFor("q: stop): ")) << run.Output();
        EXPECT_TRUE(UnmountedByService(kit, sticks.back())) << "the full stick was not unmounted through udisks";
        ASSERT_TRUE(kit.Detach(sticks.back())) << kit.WhyNot();
        sticks.push_back(kit.AttachStick(labels[next], kStickBytes, true));
        ASSERT_FALSE(sticks.back().empty()) << kit.WhyNot();
        ASSERT_TRUE(run.WaitFor("found /media/root/" + labels[next])) << run.Output();
    }
    EXPECT_EQ(run.ExitStatus(), 0) << run.Output();
    EXPECT_TRUE(UnmountedByService(kit, sticks.back())) << "the last stick was not unmounted through udisks";
    ASSERT_TRUE(kit.Detach(sticks.back())) << kit.WhyNot();

    // Every stick back in, the set is whole.
    std::vector<std::string> verify{KVBACKUP_PATH, "verify"};
    for (const std::string& label : labels) {
        const std::string again = kit.Reattach(label, true);
        ASSERT_FALSE(again.empty()) << kit.WhyNot();
        verify.push_back(kit.Mount(again));
        ASSERT_FALSE(verify.back().empty()) << kit.WhyNot();
        EXPECT_TRUE(
            fs::is_regular_file(fs::path(verify.back()) / ("BKUP_00" + std::to_string(verify.size() - 2) + ".KVA")))
            << label;
    }
    TerminalRun check(verify);
    EXPECT_EQ(check.ExitStatus(), 0) << check.Output();
    EXPECT_NE(check.Output().find("the backup set is intact"), std::string::npos) << check.Output();
    unsetenv(platform::kMediaRootsVariable);
    EXPECT_TRUE(kit.Stop()) << kit.WhyNot();
}
