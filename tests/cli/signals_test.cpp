// kvbackup stopped by SIGINT, SIGTERM or SIGHUP, as Ctrl-C, kill and a
// closed ssh session stop it: create deletes the volume it has not verified
// and keeps the verified ones, extract leaves no temporary and keeps what it
// restored whole; each says what it did and exits with 128 + the signal.
// The volumes are a slow medium (the test hooks' pace), so that the signal
// comes in the middle of the run.
#include "platform/replacement_file.h"
#include "support/terminal_run.h"
#include "support/test_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using testsupport::TerminalRun;
using testsupport::TestDir;

namespace {

constexpr int kFiles = 6;
constexpr std::size_t kFileBytes = 4000000;

// The runs started meanwhile find the volumes on a medium that writes and
// reads so many bytes a second.
class PacedVolumes {
public:
    PacedVolumes(std::uint64_t writeBytesPerSecond, std::uint64_t readBytesPerSecond)
    {
        ::setenv(
            "KV_TEST_MEDIUM_PACE",
            ("BKUP_*.KVA:" + std::to_string(writeBytesPerSecond) + ":" + std::to_string(readBytesPerSecond)).c_str(),
            1);
    }
    ~PacedVolumes() { ::unsetenv("KV_TEST_MEDIUM_PACE"); }
    PacedVolumes(const PacedVolumes&) = delete;
    PacedVolumes& operator=(const PacedVolumes&) = delete;
};

class SignalsTest : public ::testing::Test {
protected:
    SignalsTest()
    {
        dir.AddDrive('C', {.path = dir.Root().string(), .type = "fixed"});
        std::mt19937 random(11);
        for (int i = 0; i < kFiles; ++i) {
            std::string bytes(kFileBytes, '\0');
            for (char& byte : bytes)
                byte = char(random());
            TestDir::WriteFile(Source() / ("track" + std::to_string(i) + ".kvm"), bytes);
        }
        fs::create_directories(Medium());
    }

    fs::path Source() const { return dir.Root() / "src"; }
    fs::path Medium() const { return dir.Root() / "medium"; }

    // Waits until file has grown to bytes; false after 60 seconds.
    static bool Grows(const fs::path& file, std::uintmax_t bytes)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::error_code error;
        while (fs::file_size(file, error) < bytes || error) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    TestDir dir;
};

const struct {
    const char* name;
    int signal;
} kSignals[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};

}  // namespace

TEST_F(SignalsTest, CreateStoppedMidVolumeDeletesItAndLeavesTheFolderFreeForTheNextRun)
{
    for (const auto& row : kSignals) {
        SCOPED_TRACE(row.name);
        {
            const PacedVolumes slow(4 << 20, 0);
            TerminalRun run({KVBACKUP_PATH, "create", Source().string(), Medium().string()});
            ASSERT_TRUE(run.Started());
            ASSERT_TRUE(Grows(Medium() / "BKUP_001.KVA", 3 << 20)) << run.Output();
            run.Signal(row.signal);
            EXPECT_EQ(run.ExitStatus(), 128 + row.signal) << run.Output();
            const std::string said = run.Output();
            EXPECT_NE(said.find(std::string("stopped by ") + row.name), std::string::npos) << said;
            EXPECT_NE(said.find("BKUP_001.KVA was not complete and was removed"), std::string::npos) << said;
            EXPECT_NE(said.find("the set is not complete: 0 volumes written and verified"), std::string::npos) << said;
        }
        EXPECT_TRUE(fs::is_empty(Medium()));
        TerminalRun again({KVBACKUP_PATH, "create", Source().string(), Medium().string()});
        EXPECT_EQ(again.ExitStatus(), 0) << again.Output();
        fs::remove(Medium() / "BKUP_001.KVA");
    }
}

// A volume asked for that never comes: the signal at the prompt ends the run
// as the user's q does, with what was restored kept and said.
TEST_F(SignalsTest, ExtractStoppedAtAPromptOrMidVolumeKeepsWhatItRestoredWhole)
{
    {
        TerminalRun create(
            {KVBACKUP_PATH, "create", "--volume-size", "11000000", Source().string(), Medium().string()});
        ASSERT_EQ(create.ExitStatus(), 0) << create.Output();
    }
    const fs::path firstOnly = dir.Root() / "first";
    fs::create_directories(firstOnly);
    fs::copy_file(Medium() / "BKUP_001.KVA", firstOnly / "BKUP_001.KVA");
    const fs::path target = dir.Root() / "restored";

    for (const auto& row : kSignals) {
        for (const bool atPrompt : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (atPrompt ? " at the prompt" : " mid-volume"));
            fs::remove_all(target);
            const PacedVolumes slow(0, atPrompt ? 0 : 4 << 20);
            TerminalRun run(
                {KVBACKUP_PATH, "extract", "--to", target.string(), (atPrompt ? firstOnly : Medium()).string()});
            ASSERT_TRUE(run.Started());
            if (atPrompt) {
                ASSERT_TRUE(run.WaitFor("q: stop): ")) << run.Output();
            } else {
                ASSERT_TRUE(run.WaitFor("BKUP_001.KVA")) << run.Output();
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
            run.Signal(row.signal);
            EXPECT_EQ(run.ExitStatus(), 128 + row.signal) << run.Output();
            const std::string said = run.Output();
            EXPECT_NE(said.find(std::string("stopped by ") + row.name), std::string::npos) << said;
            EXPECT_NE(said.find("the backup set was not restored completely"), std::string::npos) << said;
            int restored = 0;
            for (const auto& entry : fs::recursive_directory_iterator(target)) {
                const std::string name = entry.path().filename().string();
                EXPECT_FALSE(platform::ReplacementFile::IsTemporaryName(name)) << name;
                if (entry.is_regular_file()) {
                    ++restored;
                    EXPECT_TRUE(TestDir::ReadFile(entry.path()) == TestDir::ReadFile(Source() / name)) << name;
                }
            }
            EXPECT_NE(said.find(std::to_string(restored) + (restored == 1 ? " file" : " files") + " restored"),
                      std::string::npos)
                << said;
            if (atPrompt) {
                EXPECT_GT(restored, 0);
            }
        }
    }
}
