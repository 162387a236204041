// kvbackup create across several media, as a user at a terminal and a script
// drive it: the first medium a tmpfs declared as a removable drive, the next
// ones tmpfs mounts that appear under the media root or that the user or the
// --next-medium-command names. Each run is checked by kvbackup verify over
// every medium. Skipped, saying so, where mounting is refused.
#include "support/child_process.h"
#include "support/terminal_run.h"
#include "support/test_dir.h"
#include "support/tmpfs_mount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using testsupport::DriveDecl;
using testsupport::TerminalRun;
using testsupport::TestDir;
using testsupport::TmpfsMount;

namespace {

constexpr int kFiles = 10;
constexpr std::size_t kFileBytes = 2000000;
// With the 5 MiB margin of a removable medium, four of the files.
constexpr std::uint64_t kStickBytes = 12 << 20;

class SpanningTest : public ::testing::Test {
protected:
    SpanningTest()
    {
        dir.AddDrive('C', {.path = dir.Root().string(), .type = "fixed"});
        std::mt19937 random(7);
        for (int i = 0; i < kFiles; ++i) {
            std::string bytes(kFileBytes, '\0');
            for (char& byte : bytes)
                byte = char(random());
            TestDir::WriteFile(Source() / ("track" + std::to_string(i) + ".kvm"), bytes);
        }
    }

    fs::path Source() const { return dir.Root() / "src"; }
    fs::path Stick(const std::string& label) const { return dir.Root() / "media" / "user" / label; }

    // The first stick, declared as the removable drive E: on its folder.
    bool InsertFirstStick()
    {
        dir.AddDrive('E', DriveDecl{.path = Stick("FIRST").string(), .type = "removable", .mountPoint = true});
        return Insert("FIRST", kStickBytes);
    }
    bool Insert(const std::string& label, std::uint64_t bytes)
    {
        fs::create_directories(Stick(label));
        m_sticks.push_back(std::make_unique<TmpfsMount>(Stick(label), bytes, "stick-" + label));
        return m_sticks.back()->Mounted();
    }

    // A --next-medium-command that offers SECOND for volume 2 and THIRD for
    // volume 3.
    std::string OfferSecondThenThird() const
    {
        return "case $KVBACKUP_VOLUME in 2) echo " + Stick("SECOND").string() + ";; 3) echo " +
               Stick("THIRD").string() + ";; esac";
    }

    // kvbackup without a terminal: its exit status 0 and its output.
    bool Run(const std::vector<std::string>& args, std::string& output) const
    {
        std::vector<std::string> command{KVBACKUP_PATH};
        command.insert(command.end(), args.begin(), args.end());
        return testsupport::RunProgram(command, testsupport::EnvironmentWith("KVBACKUP_TEST", "1"), output, {},
                                       std::chrono::seconds(120));
    }

    // What kvbackup verify says of the set on these sticks.
    std::string Verify(const std::vector<std::string>& labels) const
    {
        std::vector<std::string> args{"verify"};
        for (const std::string& label : labels)
            args.push_back(Stick(label).string());
        std::string output;
        return Run(args, output) ? output.substr(output.rfind("the backup set")) : "failed: " + output;
    }

    TestDir dir;
    std::vector<std::unique_ptr<TmpfsMount>> m_sticks;
};

}  // namespace

// Without a terminal: the command gives the next medium (the folder it
// prints), a command that fails stops the run, and with neither the run
// stops once the first medium is full; what was written stays verified.
TEST_F(SpanningTest, WithoutATerminalTheCommandGivesTheNextMedium)
{
    if (!InsertFirstStick() || !Insert("SECOND", kStickBytes) || !Insert("THIRD", kStickBytes)) {
        std::cout << "skipped, mounting refused" << std::endl;
        return;
    }
    const fs::path log = dir.Root() / "asked.txt";
    const std::string offers = "echo \"$KVBACKUP_VOLUME $KVBACKUP_VOLUME_NAME $KVBACKUP_MEDIUM\" >> " + log.string() +
                               "; " + OfferSecondThenThird();
    const struct {
        const char* name;
        std::vector<std::string> options;
        bool succeeds;
        const char* said;
        std::vector<std::string> volumes;  // on FIRST, SECOND, THIRD
    } rows[] = {
        {"neither",
         {},
         false,
         "is full; no terminal to ask for the medium for BKUP_002.KVA and no --next-medium-command: stopped",
         {"BKUP_001.KVA", "", ""}},
        {"a command that fails",
         {"--next-medium-command", "exit 3"},
         false,
         "--next-medium-command did not succeed for BKUP_002.KVA (exit status 3): stopped",
         {"BKUP_001.KVA", "", ""}},
        {"a command",
         {"--next-medium-command", offers},
         true,
         "BKUP_003.KVA: 2 pieces",
         {"BKUP_001.KVA", "BKUP_002.KVA", "BKUP_003.KVA"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (const char* label : {"FIRST", "SECOND", "THIRD"})
            for (const fs::directory_entry& entry : fs::directory_iterator(Stick(label)))
                fs::remove(entry.path());
        std::vector<std::string> args{"create"};
        args.insert(args.end(), row.options.begin(), row.options.end());
        args.push_back(Source().string());
        args.push_back(Stick("FIRST").string());
        std::string output;
        EXPECT_EQ(Run(args, output), row.succeeds) << output;
        EXPECT_NE(output.find(row.said), std::string::npos) << output;
        const char* labels[] = {"FIRST", "SECOND", "THIRD"};
        for (int i = 0; i < 3; ++i) {
            std::string found;
            for (const fs::directory_entry& entry : fs::directory_iterator(Stick(labels[i])))
                found += entry.path().filename().string();
            EXPECT_EQ(found, row.volumes[i]) << labels[i];
        }
    }
    EXPECT_EQ(Verify({"FIRST", "SECOND", "THIRD"}), "the backup set is intact\n");
    EXPECT_EQ(TestDir::ReadFile(log),
              "2 BKUP_002.KVA " + Stick("FIRST").string() + "\n3 BKUP_003.KVA " + Stick("SECOND").string() + "\n");
}

// At a terminal: a stick mounted while kvbackup asks is taken; a folder typed
// on a medium too small is named and refused; one holding another set's
// volume is taken once the user says yes to deleting it.
TEST_F(SpanningTest, AtATerminalTheUserGivesTheNextMedium)
{
    if (!InsertFirstStick() || !Insert("OTHER", kStickBytes) || !Insert("TINY", 4 << 20)) {
        std::cout << "skipped, mounting refused" << std::endl;
        return;
    }
    std::string output;
    fs::create_directories(dir.Root() / "small");
    TestDir::WriteFile(dir.Root() / "small" / "memo.txt", "an older set");
    ASSERT_TRUE(Run({"create", (dir.Root() / "small").string(), Stick("OTHER").string()}, output)) << output;

    TerminalRun run({KVBACKUP_PATH, "create", Source().string(), Stick("FIRST").string()});
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitFor("is full; insert the medium for BKUP_002.KVA")) << run.Output();
    ASSERT_TRUE(run.WaitFor("q: stop): ")) << run.Output();
    ASSERT_TRUE(Insert("SECOND", kStickBytes));
    ASSERT_TRUE(run.WaitFor("found " + Stick("SECOND").string())) << run.Output();
    ASSERT_TRUE(run.WaitFor("insert the medium for BKUP_003.KVA")) << run.Output();
    ASSERT_TRUE(run.WaitFor("q: stop): ")) << run.Output();
    run.Type(Stick("TINY").string());
    ASSERT_TRUE(
        run.WaitFor(Stick("TINY").string() + ": the medium is too small; the next volume needs one of at least"))
        << run.Output();
    ASSERT_TRUE(run.WaitFor("q: stop): ")) << run.Output();
    run.Type(Stick("OTHER").string());
    ASSERT_TRUE(run.WaitFor(Stick("OTHER").string() + " holds 1 volume of another set; delete them? [y/N] "))
        << run.Output();
    run.Type("y");
    EXPECT_EQ(run.ExitStatus(), 0) << run.Output();
    EXPECT_NE(run.Output().find("BKUP_003.KVA: 2 pieces"), std::string::npos) << run.Output();
    EXPECT_EQ(Verify({"FIRST", "SECOND", "OTHER"}), "the backup set is intact\n");
}

// verify, list and extract given only the first stick: at a terminal the user
// names the folders of the others, a command offers them, and without
// either the run fails as it always did.
TEST_F(SpanningTest, AVolumeTheFoldersDoNotHoldIsAskedFor)
{
    if (!InsertFirstStick() || !Insert("SECOND", kStickBytes) || !Insert("THIRD", kStickBytes)) {
        std::cout << "skipped, mounting refused" << std::endl;
        return;
    }
    std::string output;
    ASSERT_TRUE(
        Run({"create", "--next-medium-command", OfferSecondThenThird(), Source().string(), Stick("FIRST").string()},
            output))
        << output;

    EXPECT_FALSE(Run({"verify", Stick("FIRST").string()}, output));
    EXPECT_NE(output.find("BKUP_002.KVA was not found in any of the given folders"), std::string::npos) << output;
    EXPECT_TRUE(Run({"verify", "--next-medium-command", OfferSecondThenThird(), Stick("FIRST").string()}, output))
        << output;
    EXPECT_NE(output.find("the backup set is intact"), std::string::npos) << output;
    // list gathers each file's pieces over the volumes it is offered.
    ASSERT_TRUE(
        Run({"list", "--json", "--next-medium-command", OfferSecondThenThird(), Stick("FIRST").string()}, output))
        << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), kFiles) << output;
    for (const char* volume : {"\"volume\":1,", "\"volume\":2,", "\"volume\":3,"})
        EXPECT_NE(output.find(volume), std::string::npos) << volume << "\n" << output;

    const fs::path target = dir.Root() / "restored";
    TerminalRun run({KVBACKUP_PATH, "extract", "--to", target.string(), Stick("FIRST").string()});
    ASSERT_TRUE(run.Started());
    for (const char* label : {"SECOND", "THIRD"}) {
        ASSERT_TRUE(run.WaitFor("was not found in any of the given folders; insert the medium for")) << run.Output();
        ASSERT_TRUE(run.WaitFor("q: stop): ")) << run.Output();
        run.Type(Stick(label).string());
    }
    EXPECT_EQ(run.ExitStatus(), 0) << run.Output();
    EXPECT_NE(run.Output().find("the backup set was restored"), std::string::npos) << run.Output();
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "track" + std::to_string(i) + ".kvm";
        EXPECT_EQ(TestDir::ReadFile(target / name), TestDir::ReadFile(Source() / name)) << name;
    }
}

// A volume file is never this run's to write over: a medium that holds a
// file of the next volume's name with this set's identifier and the next
// index (what another run begun in the same second would have left) is
// another set's, and without a terminal to ask it is left as it is.
TEST_F(SpanningTest, AMediumHoldingTheNextVolumesNameIsNotWrittenOver)
{
    if (!InsertFirstStick() || !Insert("SECOND", kStickBytes)) {
        std::cout << "skipped, mounting refused" << std::endl;
        return;
    }
    const fs::path planted = Stick("SECOND") / "BKUP_002.KVA";
    // A copy of this run's first volume that says it is volume 2.
    const std::string plant = "cp " + (Stick("FIRST") / "BKUP_001.KVA").string() + " " + planted.string() +
                              " && printf '\\001' | dd of=" + planted.string() +
                              " bs=1 seek=6 conv=notrunc 2>/dev/null && echo " + Stick("SECOND").string();
    std::string output;
    EXPECT_FALSE(Run({"create", "--next-medium-command", plant, Source().string(), Stick("FIRST").string()}, output));
    EXPECT_NE(output.find(Stick("SECOND").string() + ": holds volumes of another set, which were left as they are"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("the set is not complete: 1 volume written and verified"), std::string::npos) << output;
    const std::string first = TestDir::ReadFile(Stick("FIRST") / "BKUP_001.KVA");
    std::string expected = first;
    expected[6] = 1;
    EXPECT_TRUE(TestDir::ReadFile(planted) == expected) << "the planted volume was changed";
}

// Two runs at once whose next medium is the same folder: one writes its
// volume there, the other finds it and stops; neither set loses a volume.
TEST_F(SpanningTest, TwoRunsWhoseNextMediaMeetNeverShareAVolume)
{
    dir.AddDrive('F', DriveDecl{.path = Stick("FIRSTB").string(), .type = "removable", .mountPoint = true});
    if (!InsertFirstStick() || !Insert("FIRSTB", kStickBytes) || !Insert("SHARED", kStickBytes) ||
        !Insert("THIRDA", kStickBytes) || !Insert("THIRDB", kStickBytes)) {
        std::cout << "skipped, mounting refused" << std::endl;
        return;
    }
    const auto offers = [&](const char* third) {
        return "case $KVBACKUP_VOLUME in 2) echo " + Stick("SHARED").string() + ";; 3) echo " + Stick(third).string() +
               ";; esac";
    };
    bool succeeded[2] = {false, false};
    std::string outputs[2];
    std::thread second([&] {
        succeeded[1] =
            Run({"create", "--next-medium-command", offers("THIRDB"), Source().string(), Stick("FIRSTB").string()},
                outputs[1]);
    });
    succeeded[0] = Run(
        {"create", "--next-medium-command", offers("THIRDA"), Source().string(), Stick("FIRST").string()}, outputs[0]);
    second.join();
    ASSERT_NE(succeeded[0], succeeded[1]) << outputs[0] << "\n---\n" << outputs[1];
    const int winner = succeeded[0] ? 0 : 1;
    const std::string loser = outputs[1 - winner];
    EXPECT_TRUE(loser.find("of another set") != std::string::npos ||
                loser.find("is there already") != std::string::npos)
        << loser;
    EXPECT_EQ(Verify({winner == 0 ? "FIRST" : "FIRSTB", "SHARED", winner == 0 ? "THIRDA" : "THIRDB"}),
              "the backup set is intact\n");
}
