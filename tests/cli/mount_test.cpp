// kvbackup mount through real FUSE mounts: what a set shows, read byte for
// byte, and how damage, missing volumes, hostile sets and unmounting behave.
#include "archive/volume_format.h"
#include "platform/mount_table.h"
#include "program_run.h"
#include "support/child_process.h"
#include "support/test_dir.h"
#include "support/volume_builder.h"
#include "test_bytes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using clitest::Pattern;
using testsupport::TestDir;
using testsupport::VolumeBuilder;

namespace {

constexpr std::uint32_t MiB = 1048576;

// What a file under the mount reads as: its bytes, or the error of the read.
std::string ReadOrError(const fs::path& path)
{
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return "open error " + std::to_string(errno);
    std::string bytes;
    char buffer[65536];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, std::size_t(got));
    const int error = errno;
    close(fd);
    return got < 0 ? "read error " + std::to_string(error) : bytes;
}

// Every file under root, by its path relative to root, with what it reads as.
std::map<std::string, std::string> TreeOf(const fs::path& root)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), root).string()] = ReadOrError(entry.path());
    return files;
}

bool IsMounted(const fs::path& mountPoint)
{
    for (const platform::MountEntry& mount : platform::ReadMountTable())
        if (mount.mountPoint == mountPoint.string() && mount.fsType == "fuse.kvbackup")
            return true;
    return false;
}

class MountTest : public ::testing::Test {
protected:
    MountTest() { dir.AddDrive('C', {.path = dir.Root().string(), .type = "fixed"}); }

    void SetUp() override
    {
        const int fd = open("/dev/fuse", O_RDWR);
        if (fd < 0)
            GTEST_SKIP() << "skipped: /dev/fuse is refused here (" << std::strerror(errno) << ")";
        close(fd);
        fs::create_directories(mountPoint);
    }

    void TearDown() override
    {
        if (IsMounted(mountPoint))
            Kvbackup({"umount", mountPoint});
        if (daemon > 0)
            testsupport::EndChild(daemon, std::chrono::seconds(10));
    }

    clitest::Outcome Kvbackup(std::vector<std::string> args)
    {
        args.insert(args.begin(), KVBACKUP_PATH);
        return clitest::RunProgram(args, dir.Root());
    }

    // Mounts the folders in the background: false when this machine refuses
    // the mount itself.
    bool MountBackground(const std::vector<std::string>& folders, clitest::Outcome& run)
    {
        std::vector<std::string> args = {"mount", "--background"};
        args.insert(args.end(), folders.begin(), folders.end());
        args.push_back(mountPoint);
        run = Kvbackup(args);
        return run.err.find("cannot be mounted on") == std::string::npos;
    }

    // Mounts the folders in the foreground, its output in log, and waits
    // until the file system is there.
    void MountForeground(const std::vector<std::string>& folders)
    {
        std::vector<std::string> args = {KVBACKUP_PATH, "mount"};
        args.insert(args.end(), folders.begin(), folders.end());
        args.push_back(mountPoint);
        daemon = testsupport::StartDaemon(
            args, testsupport::EnvironmentWith("KORVALE_CONFIG_DIR", dir.ConfigDir().string()), log);
        ASSERT_GT(daemon, 0);
        while (!IsMounted(mountPoint) && !testsupport::ChildEnded(daemon))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!IsMounted(mountPoint))
            GTEST_SKIP() << "skipped: the mount was refused here: " << TestDir::ReadFile(log);
    }

    // The exit status of the foreground mount once it has ended.
    int DaemonStatus()
    {
        int status = 0;
        const pid_t pid = daemon;
        daemon = -1;
        return waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    TestDir dir;
    const fs::path mountPoint = dir.Root() / "mnt";
    const fs::path log = dir.Root() / "mount.log";
    pid_t daemon = -1;
};

// A volume of set 9 made byte by byte.
void PutVolume(const fs::path& file, std::uint16_t index, bool continued,
               const std::vector<std::pair<std::string, std::string>>& pieces)
{
    VolumeBuilder volume(index, 9, "C:\\Src\\", continued);
    for (const auto& [path, data] : pieces)
        volume.AddPiece(path, data);
    TestDir::WriteFile(file, volume.Bytes());
}

}  // namespace

TEST_F(MountTest, ASpanningSetInTwoFoldersReadsAsItsSource)
{
    const fs::path src = dir.Root() / "src";
    TestDir::WriteFile(src / "ソ" / "表.wma", Pattern(300000, 1));
    TestDir::WriteFile(src / "My Folder" / "memo.txt", "memo");
    TestDir::WriteFile(src / "empty.txt", "");
    TestDir::WriteFile(src / "large.bin", Pattern(25 * MiB, 2));
    fs::permissions(src / "My Folder" / "memo.txt", fs::perms::owner_write | fs::perms::group_write,
                    fs::perm_options::remove);
    const fs::path one = dir.Root() / "one", two = dir.Root() / "two";
    fs::create_directories(one);
    clitest::Outcome run =
        Kvbackup({"create", "--quiet", "--volume-size", std::to_string(kPieceSize + kRecordSize), src, one});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The second and third volumes in another folder, named as a disc
    // mounted without its extensions shows them.
    fs::create_directories(two);
    fs::rename(one / "BKUP_002.KVA", two / "bkup_002.kva");
    fs::rename(one / "BKUP_003.KVA", two / "bkup_003.kva");

    if (!MountBackground({one, two}, run))
        GTEST_SKIP() << "skipped: the mount was refused here: " << run.err;
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("4 files of the backup set mounted read-only on " + mountPoint.string()), std::string::npos)
        << run.out;
    EXPECT_EQ(TreeOf(mountPoint), TreeOf(src));
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const fs::path shown = mountPoint / fs::relative(entry.path(), src);
        struct stat a {
        }, b{};
        ASSERT_EQ(stat(shown.c_str(), &a), 0) << shown;
        ASSERT_EQ(stat(entry.path().c_str(), &b), 0);
        EXPECT_EQ(S_ISDIR(a.st_mode), S_ISDIR(b.st_mode)) << shown;
        if (S_ISDIR(a.st_mode))
            continue;
        EXPECT_EQ(a.st_size, b.st_size) << shown;
        EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec) << shown;
        EXPECT_EQ(a.st_mtim.tv_nsec / 100, b.st_mtim.tv_nsec / 100) << shown;
        EXPECT_EQ((a.st_mode & S_IWUSR) != 0, (b.st_mode & S_IWUSR) != 0) << shown;
    }
    // Nothing can be written.
    EXPECT_LT(open((mountPoint / "empty.txt").c_str(), O_WRONLY), 0);
    EXPECT_EQ(errno, EROFS);

    run = Kvbackup({"umount", mountPoint});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(IsMounted(mountPoint));
    EXPECT_TRUE(fs::is_empty(mountPoint));
}

// A damaged piece fails the reads of its file only, and is named once; a
// missing volume fails what it held, past what the others hold.
TEST_F(MountTest, DamageAndMissingVolumesFailOnlyWhatTheyHeld)
{
    const fs::path medium = dir.Root() / "medium";
    const std::string big = Pattern(kPieceSize, 3);
    PutVolume(medium / "BKUP_001.KVA", 0, true, {{"good.txt", "good"}, {"bad.txt", "bad!"}});
    // The last byte of the first volume is bad.txt's.
    std::string bytes = TestDir::ReadFile(medium / "BKUP_001.KVA");
    bytes.back() ^= 1;
    TestDir::WriteFile(medium / "BKUP_001.KVA", bytes);
    VolumeBuilder second(1, 9, "C:\\Src\\", true);
    second.AddPiece("big.bin", big);
    TestDir::WriteFile(medium / "BKUP_002.KVA", second.Bytes());
    VolumeBuilder third(2, 9, "C:\\Src\\", true);
    third.AddPiece("big.bin", "more", 1);
    TestDir::WriteFile(medium / "BKUP_003.KVA", third.Bytes());
    // Volume 4 is missing; volume 5 ends the set.
    PutVolume(medium / "BKUP_005.KVA", 4, false, {{"after.txt", "after"}});
    fs::remove(medium / "BKUP_003.KVA");

    MountForeground({medium});
    const std::string eio = "read error " + std::to_string(EIO);
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(ReadOrError(mountPoint / "good.txt"), "good");
        EXPECT_EQ(ReadOrError(mountPoint / "bad.txt"), eio);
        EXPECT_EQ(ReadOrError(mountPoint / "after.txt"), "after");
    }
    // big.bin reads its first piece whole, and fails past it.
    const int fd = open((mountPoint / "big.bin").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::string first(kPieceSize, '\0');
    EXPECT_EQ(pread(fd, first.data(), first.size(), 0), ssize_t(kPieceSize));
    EXPECT_TRUE(first == big);
    char past[16];
    EXPECT_EQ(pread(fd, past, sizeof past, kPieceSize), -1);
    EXPECT_EQ(errno, EIO);
    close(fd);

    kill(daemon, SIGTERM);
    EXPECT_EQ(DaemonStatus(), 128 + SIGTERM);
    EXPECT_FALSE(IsMounted(mountPoint));
    const std::string said = TestDir::ReadFile(log);
    for (const std::string named :
         {"bad.txt: piece 1 in ", "volume 3 is missing", "volume 4 is missing", "big.bin: pieces of it are missing"}) {
        const std::size_t at = said.find(named);
        EXPECT_NE(at, std::string::npos) << named << "\n" << said;
        EXPECT_EQ(said.find(named, at + 1), std::string::npos) << named << "\n" << said;
    }
}

// Sets built to hurt show only what stays inside the mount, and name what
// they leave out.
TEST_F(MountTest, HostileSetsShowOnlyWhatStaysInside)
{
    struct Row {
        const char* name;
        std::vector<std::pair<std::string, std::string>> pieces;
        std::map<std::string, std::string> files;
        std::string named;
    };
    const Row rows[] = {
        {"climbing out",
         {{"..\\escaped.txt", "x"}, {"ok.txt", "ok"}},
         {{"ok.txt", "ok"}},
         "..\\escaped.txt: not shown"},
        {"absolute path", {{"C:\\Elsewhere\\abs.txt", "abs"}}, {{"C/Elsewhere/abs.txt", "abs"}}, ""},
        {"not code page 932", {{"bad\x81.txt", "x"}, {"ok.txt", "ok"}}, {{"ok.txt", "ok"}}, "bad\\x81.txt: not shown"},
        {"two files of one name",
         {{"dup.txt", "first"}, {"dup.txt", "second"}},
         {{"dup.txt", "second"}},
         "dup.txt: stored twice; the later file is shown"},
        {"a size beyond a piece",
         {{"a.txt", "aa"}, {"b.txt", "bb"}},
         {{"a.txt", "aa"}},
         "record 1 has an impossible size"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path medium = dir.Root() / "medium";
        fs::remove_all(medium);
        PutVolume(medium / "BKUP_001.KVA", 0, false, row.pieces);
        if (std::string(row.name) == "a size beyond a piece") {
            std::string bytes = TestDir::ReadFile(medium / "BKUP_001.KVA");
            const std::uint32_t lie = kPieceSize + 1;
            std::memcpy(bytes.data() + kHeaderSize + kRecordSize + 2 + 4, &lie, 4);
            TestDir::WriteFile(medium / "BKUP_001.KVA", bytes);
        }
        clitest::Outcome run;
        if (!MountBackground({medium}, run))
            GTEST_SKIP() << "skipped: the mount was refused here: " << run.err;
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(TreeOf(mountPoint), row.files);
        EXPECT_NE(run.err.find(row.named), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(dir.Root() / "escaped.txt"));
        EXPECT_FALSE(fs::exists(dir.Root() / "Elsewhere"));
        EXPECT_EQ(Kvbackup({"umount", mountPoint}).exitCode, 0);
    }
}

// An unmount while a file is open fails and leaves the file readable; a
// SIGTERM ends the mount all the same, and the open file then fails its
// reads instead of waiting.
TEST_F(MountTest, UnmountWhileAFileIsOpen)
{
    const fs::path medium = dir.Root() / "medium";
    PutVolume(medium / "BKUP_001.KVA", 0, false, {{"a.txt", "held open"}});
    MountForeground({medium});
    int fd = open((mountPoint / "a.txt").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    clitest::Outcome run = Kvbackup({"umount", mountPoint});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(IsMounted(mountPoint));
    char bytes[32];
    EXPECT_EQ(pread(fd, bytes, sizeof bytes, 0), 9);
    close(fd);
    run = Kvbackup({"umount", mountPoint});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(DaemonStatus(), 0);
    EXPECT_FALSE(IsMounted(mountPoint));

    MountForeground({medium});
    fd = open((mountPoint / "a.txt").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    kill(daemon, SIGTERM);
    EXPECT_EQ(DaemonStatus(), 128 + SIGTERM);
    EXPECT_FALSE(IsMounted(mountPoint));
    EXPECT_EQ(pread(fd, bytes, sizeof bytes, 0), -1);
    close(fd);
    EXPECT_EQ(Kvbackup({"umount", mountPoint}).exitCode, 1);
}
