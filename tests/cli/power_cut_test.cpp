// The power goes while kvbackup restores a set onto a real file system (XFS,
// ext4 without its rename heuristic): after the reboot every file is the old
// one or the restored one, whole, or absent where there was none; and the
// next run restores everything over what the cut left. The cut comes after
// a chosen count of files has taken its name (KV_TEST_CUT_AFTER_PLACED): the
// file system is shut down without flushing its log and the process is
// killed; the test then unmounts and mounts it again, which replays the log.
#include "platform/placement_batch.h"
#include "platform/replacement_file.h"
#include "support/loop_filesystem.h"
#include "support/test_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::LoopFilesystem;
using testsupport::TestDir;

namespace {

constexpr std::size_t MiB = 1048576;

// Bytes that differ from file to file and from one version of a file to the
// other, so that a file made of pieces of two versions, or of two files, is
// told apart from each of them.
std::string Content(const std::string& relative, const char* version, std::size_t size)
{
    std::string bytes = relative + " " + version + "\n";
    std::uint64_t state = std::hash<std::string>{}(bytes);
    while (bytes.size() < size) {
        // splitmix64
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        for (int i = 0; i < 8 && bytes.size() < size; ++i, z >>= 8)
            bytes.push_back(char(z & 0xff));
    }
    bytes.resize(size);
    return bytes;
}

struct TreeFile {
    std::string relative;
    std::string oldBytes;
    std::string newBytes;
};

// About a thousand files in ten folders: most of less than a block, every
// seventh of a few blocks, every eleventh of tens of blocks, and two of
// some MiB. Each old version is shorter or longer than the new one.
std::vector<TreeFile> MakeTree()
{
    std::vector<TreeFile> tree;
    for (std::size_t i = 0; i < 998; ++i) {
        const std::size_t size = i % 11 == 0 ? 20000 + i * 150 : i % 7 == 0 ? 4097 + i * 13 : 64 + (i * 37) % 3000;
        const std::size_t oldSize = i % 2 ? size / 2 + 100 : size + 1000;
        std::ostringstream relative;
        relative << "d" << i % 10 << "/f" << i << ".dat";
        tree.push_back({relative.str(), Content(relative.str(), "old", oldSize), Content(relative.str(), "new", size)});
    }
    for (const auto& [name, size] : {std::pair{"album/one.wma", 3 * MiB + 123}, std::pair{"album/two.wma", 5 * MiB}})
        tree.push_back({name, Content(name, "old", size - 4096), Content(name, "new", size)});
    return tree;
}

struct FileSystemCase {
    LoopFilesystem::Type type;
    std::uint64_t bytes;
    const char* options;
    // During the cut run each name given is on the medium when the call
    // returns (dirsync): the cut then keeps every file placed, as it does
    // where anything else flushed the log just before the power went. Else
    // the names given since the last flush are lost.
    bool namesAtOnce;
    const char* name;
};

constexpr std::uint64_t kXfsBytes = 300 * MiB;
// Without its heuristic, ext4 gives a file renamed over another no blocks
// before its log commits: only our own flushes order data and names.
const FileSystemCase kFileSystems[] = {
    {LoopFilesystem::Type::Xfs, kXfsBytes, "", false, "Xfs"},
    {LoopFilesystem::Type::Xfs, kXfsBytes, "", true, "XfsDirsync"},
    {LoopFilesystem::Type::Ext4, 128 * MiB, "noauto_da_alloc", false, "Ext4NoAutoDaAlloc"},
    {LoopFilesystem::Type::Ext4, 128 * MiB, "noauto_da_alloc", true, "Ext4NoAutoDaAllocDirsync"},
    // Names ignore letter case, and temporaries have names.
    {LoopFilesystem::Type::Exfat, 128 * MiB, "", false, "ExfatFuse"},
};

enum class Target { OverOlderFiles, IntoEmptyFolder };

void PrintTo(const FileSystemCase& fileSystem, std::ostream* out)
{
    *out << fileSystem.name;
}
void PrintTo(Target target, std::ostream* out)
{
    *out << (target == Target::OverOlderFiles ? "over older files" : "into an empty folder");
}

// Where in the run the power goes, as a share of the files placed: 0 is the
// first file, 100 the last.
using Row = std::tuple<FileSystemCase, Target, int>;

struct ProgramRun {
    bool killed = false;  // by SIGKILL
    int exitCode = -1;
    std::string err;
};

enum class State { Absent, Old, New, Broken };

State StateOf(const fs::path& path, const TreeFile& file, std::string& why)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (status.type() == fs::file_type::not_found)
        return State::Absent;
    if (status.type() != fs::file_type::regular) {
        why = "not a regular file";
        return State::Broken;
    }
    const std::string bytes = TestDir::ReadFile(path);
    if (bytes == file.newBytes)
        return State::New;
    if (bytes == file.oldBytes)
        return State::Old;
    std::ostringstream text;
    text << bytes.size() << " bytes (old " << file.oldBytes.size() << ", new " << file.newBytes.size() << ")";
    if (bytes.find_first_not_of('\0') == std::string::npos)
        text << (bytes.empty() ? ", empty" : ", all zero");
    else
        text << ", neither version";
    why = text.str();
    return State::Broken;
}

class PowerCutTest : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        // A restore places its files in batches of a quarter of the files it
        // may open: under this limit, which it inherits, the thousand files
        // take several batches.
        struct rlimit limit;
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 1024);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
        dir.AddDrive('C', {.path = dir.Root().string(), .type = "fixed"});
        for (const TreeFile& file : tree)
            TestDir::WriteFile(dir.Root() / "source" / file.relative, file.newBytes);
        fs::create_directories(medium);
        const ProgramRun create = Kvbackup({"create", (dir.Root() / "source").string(), medium.string()});
        ASSERT_EQ(create.exitCode, 0) << create.err;
    }

    // Runs kvbackup with KV_TEST_CUT_AFTER_PLACED=cutAfter when it is not 0.
    ProgramRun Kvbackup(std::vector<std::string> args, long cutAfter = 0)
    {
        args.insert(args.begin(), KVBACKUP_PATH);
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment = testsupport::CutRunEnvironment(cutAfter);
        std::vector<char*> envp;
        for (std::string& variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);

        const fs::path err = dir.Root() / "stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ProgramRun run;
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
            int status = 0;
            bool hung = false;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
            while (waitpid(pid, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    hung = true;
                    kill(pid, SIGKILL);
                    waitpid(pid, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            run.killed = !hung && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            run.exitCode = hung ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            run.err = hung ? "(killed: still running after 180 seconds)\n" : "";
        }
        posix_spawn_file_actions_destroy(&actions);
        run.err += TestDir::ReadFile(err);
        return run;
    }

    TestDir dir;
    const std::vector<TreeFile> tree = MakeTree();
    const fs::path medium = dir.Root() / "medium";
};

TEST_P(PowerCutTest, EveryFileIsOldOrNewWholeAndTheNextRunRestoresAll)
{
    const auto& [fileSystem, target, percent] = GetParam();
    LoopFilesystem loop(dir.Root(), "disk", fileSystem.type, fileSystem.bytes, fileSystem.options);
    if (!loop.Ready()) {
        std::cout << "skipped: " << LoopFilesystem::Name(fileSystem.type) << " on a loop device: " << loop.WhyNot()
                  << std::endl;
        GTEST_SKIP() << loop.WhyNot();
    }
    const fs::path restored = loop.MountPoint() / "restored";
    fs::create_directories(restored);
    if (target == Target::OverOlderFiles) {
        for (const TreeFile& file : tree)
            TestDir::WriteFile(restored / file.relative, file.oldBytes);
    }
    ASSERT_TRUE(loop.Sync()) << loop.WhyNot();
    if (fileSystem.namesAtOnce) {
        const std::string withDirsync = fileSystem.options + std::string(*fileSystem.options ? "," : "") + "dirsync";
        ASSERT_TRUE(loop.Remount(withDirsync)) << loop.WhyNot();
    }

    const long count = long(tree.size());
    // The files the restore places together: the cuts fall in several.
    const long batch = long(platform::PlacementBatch::MostFiles());
    ASSERT_LT(batch, count / 2);
    const long cutAfter = std::clamp(count * percent / 100, 1L, count);
    const ProgramRun cut = Kvbackup({"extract", "--to", restored.string(), medium.string()}, cutAfter);
    // A FUSE file system is not on the loop device itself: the test hooks
    // cannot cut it, and say so with status 125.
    if (fileSystem.type == LoopFilesystem::Type::Exfat && !cut.killed && cut.exitCode == 125) {
        std::cout << "skipped: exFAT through FUSE cannot be cut as a power cut does: " << cut.err << std::endl;
        GTEST_SKIP();
    }
    ASSERT_TRUE(cut.killed) << "the file system was not cut after file " << cutAfter << " (exit " << cut.exitCode
                            << "): " << cut.err;
    ASSERT_TRUE(loop.Remount(fileSystem.options)) << loop.WhyNot();

    long counts[4] = {};
    long wrong = 0;
    std::ostringstream wrongFiles;
    for (const TreeFile& file : tree) {
        std::string why;
        const State state = StateOf(restored / file.relative, file, why);
        ++counts[int(state)];
        // A file that was there before stays there, the old one or the new.
        if (state == State::Broken || (state == State::Absent && target == Target::OverOlderFiles)) {
            ++wrong;
            wrongFiles << "\n  " << file.relative << ": " << (state == State::Absent ? "absent" : why);
        }
    }
    const long absent = counts[int(State::Absent)], news = counts[int(State::New)];
    EXPECT_EQ(wrong, 0) << wrongFiles.str();
    // Nothing after the cut was placed; everything placed in a batch before
    // the cut's was flushed by the next batch's flush.
    EXPECT_LE(news, cutAfter);
    EXPECT_GE(news, fileSystem.namesAtOnce ? cutAfter : (cutAfter - 1) / batch * batch);
    std::cout << "cut after file " << cutAfter << " of " << count << ": " << news << " new, " << counts[int(State::Old)]
              << " old, " << absent << " absent" << std::endl;

    const ProgramRun again = Kvbackup({"extract", "--to", restored.string(), medium.string()});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    std::set<fs::path> expected;
    for (const TreeFile& file : tree) {
        expected.insert(restored / file.relative);
        EXPECT_TRUE(TestDir::ReadFile(restored / file.relative) == file.newBytes) << file.relative;
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(restored)) {
        if (entry.is_directory())
            continue;
        EXPECT_TRUE(expected.contains(entry.path())) << "left behind: " << entry.path();
        EXPECT_FALSE(platform::ReplacementFile::IsTemporaryName(entry.path().filename().string())) << entry.path();
    }
}

std::string RowName(const ::testing::TestParamInfo<Row>& info)
{
    const auto& [fileSystem, target, percent] = info.param;
    return std::string(fileSystem.name) + (target == Target::OverOlderFiles ? "_OverOlderFiles" : "_IntoEmptyFolder") +
           (percent == 0     ? "_CutAfterFirstFile"
            : percent == 100 ? "_CutAfterLastFile"
                             : "_CutAt" + std::to_string(percent) + "Percent");
}

// Where names reach the medium only with the next flush, the cuts fall in
// the first, second, third and last batch. Where each name reaches it at
// once, every file placed before the cut is checked, and each name costs a
// flush: the first file, half of them, all of them.
std::vector<Row> Rows()
{
    std::vector<Row> rows;
    for (const FileSystemCase& fileSystem : kFileSystems) {
        // One row tells whether the file system can be cut at all.
        if (fileSystem.type == LoopFilesystem::Type::Exfat) {
            rows.emplace_back(fileSystem, Target::OverOlderFiles, 50);
            continue;
        }
        for (const Target target : {Target::OverOlderFiles, Target::IntoEmptyFolder}) {
            for (const int percent : fileSystem.namesAtOnce ? std::vector{0, 50, 100} : std::vector{0, 35, 65, 100})
                rows.emplace_back(fileSystem, target, percent);
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Restore, PowerCutTest, ::testing::ValuesIn(Rows()), RowName);

}  // namespace
