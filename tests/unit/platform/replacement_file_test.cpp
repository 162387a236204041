#include "platform/ascii_case.h"
#include "platform/file_system.h"
#include "platform/replacement_file.h"

#include "support/test_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <cstddef>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::FileException;
using platform::ReplacementFile;
using testsupport::DriveDecl;
using testsupport::TestDir;

namespace {

constexpr const char* kTarget = "E:\\Packages\\VtData.mdb";
const std::string kOld(600, 'o');
const std::string kNew(300, 'n');

void Write(ReplacementFile& file, const std::string& bytes)
{
    file.Data().Write(bytes.data(), std::uint32_t(bytes.size()));
}

// Names in the target's folder that are not the target itself.
std::vector<std::string> Others(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename() != "VtData.mdb")
            names.push_back(entry.path().filename().string());
    return names;
}

TEST(ReplacementFileTest, CommitPutsTheWholeNewFileInPlaceWithItsTimesAndAttributes)
{
    TestDir dir;
    const fs::path e = dir.AddDrive('E', DriveDecl{.capacity = 1000});
    TestDir::WriteFile(e / "Packages" / "VtData.mdb", kOld);
    const FILETIME written = platform::TimespecToFileTime(1500000000, 123456700);

    for (const auto readOnly : {ReplacementFile::ReadOnlyTarget::Refused, ReplacementFile::ReadOnlyTarget::Replaced}) {
        ReplacementFile file;
        ASSERT_TRUE(file.Open(kTarget));
        Write(file, kNew);
        EXPECT_EQ(TestDir::ReadFile(e / "Packages" / "VtData.mdb"), kOld) << "replaced before the commit";
        ASSERT_EQ(file.Commit(&written, &written, FILE_ATTRIBUTE_ARCHIVE, readOnly), platform::Placement::Placed);
        EXPECT_EQ(TestDir::ReadFile(e / "Packages" / "VtData.mdb"), kNew);
        FILETIME gotWrite;
        ASSERT_TRUE(platform::GetFileTimes(kTarget, nullptr, nullptr, &gotWrite));
        EXPECT_EQ(gotWrite.dwLowDateTime, written.dwLowDateTime);
        EXPECT_EQ(gotWrite.dwHighDateTime, written.dwHighDateTime);
        EXPECT_EQ(Others(e / "Packages"), std::vector<std::string>{});
        TestDir::WriteFile(e / "Packages" / "VtData.mdb", kOld);
    }
}

TEST(ReplacementFileTest, AReadOnlyResultIsSetOnTheNewFile)
{
    TestDir dir;
    fs::create_directories(dir.AddDrive('E') / "Packages");
    ReplacementFile file;
    ASSERT_TRUE(file.Open(kTarget));
    Write(file, kNew);
    ASSERT_EQ(file.Commit(nullptr, nullptr, FILE_ATTRIBUTE_READONLY), platform::Placement::Placed);
    EXPECT_EQ(platform::GetFileAttributes(kTarget) & FILE_ATTRIBUTE_READONLY, DWORD(FILE_ATTRIBUTE_READONLY));
}

// Each way a replacement can end without its commit leaves the old file
// byte for byte and no temporary beside it.
TEST(ReplacementFileTest, EveryFailureLeavesTheOldFileWhole)
{
    struct Fault {
        const char* name;
        bool readOnlyTarget;
        std::size_t bytes;  // written before the end
        bool commit;
        int error;  // of the failing step
    };
    const Fault faults[] = {
        {"abandoned half-way", false, 150, false, 0},
        {"medium full while writing", false, 500, false, ENOSPC},
        {"read-only target", true, 300, true, EACCES},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        TestDir dir;
        const fs::path e = dir.AddDrive('E', DriveDecl{.capacity = 1000});
        TestDir::WriteFile(e / "Packages" / "VtData.mdb", kOld);
        if (fault.readOnlyTarget) {
            ASSERT_TRUE(platform::SetFileAttributes(kTarget, FILE_ATTRIBUTE_READONLY));
        }
        {
            ReplacementFile file;
            ASSERT_TRUE(file.Open(kTarget));
            int error = 0;
            try {
                Write(file, std::string(fault.bytes, 'n'));
            } catch (const FileException& failure) {
                error = failure.Error();
            }
            if (fault.commit) {
                errno = 0;
                EXPECT_EQ(file.Commit(nullptr, nullptr, INVALID_FILE_ATTRIBUTES), platform::Placement::NotPlaced);
                error = errno;
            }
            EXPECT_EQ(error, fault.error);
        }
        EXPECT_EQ(TestDir::ReadFile(e / "Packages" / "VtData.mdb"), kOld);
        EXPECT_EQ(Others(e / "Packages"), std::vector<std::string>{});
    }
}

// Where temporaries have names (a declared capacity), a file that looks like
// one is never taken for it: neither a leftover of a killed run nor a user's
// file named like an old temporary is written over or removed.
TEST(ReplacementFileTest, FilesNamedLikeTemporariesAreNeverTakenOrRemoved)
{
    TestDir dir;
    const fs::path e = dir.AddDrive('E', DriveDecl{.capacity = 1 << 20});
    TestDir::WriteFile(e / "Packages" / "VtData.mdb", kOld);
    const std::string leftover = ReplacementFile::NewTemporaryPath(kTarget);
    const std::vector<std::string> lookAlikes = {leftover.substr(leftover.rfind('\\') + 1), ".~VtData.mdb.kvtmp"};
    for (const std::string& name : lookAlikes)
        TestDir::WriteFile(e / "Packages" / name, "kept: " + name);
    ASSERT_TRUE(platform::SetFileAttributes(leftover, FILE_ATTRIBUTE_READONLY));

    ReplacementFile file;
    ASSERT_TRUE(file.Open(kTarget));
    Write(file, kNew);
    ASSERT_EQ(file.Commit(nullptr, nullptr, INVALID_FILE_ATTRIBUTES), platform::Placement::Placed);
    EXPECT_EQ(TestDir::ReadFile(e / "Packages" / "VtData.mdb"), kNew);
    for (const std::string& name : lookAlikes)
        EXPECT_EQ(TestDir::ReadFile(e / "Packages" / name), "kept: " + name);
    EXPECT_EQ(Others(e / "Packages").size(), lookAlikes.size());
}

// A copy clears what killed runs left beside its target: their temporaries
// of that target go, while this run's own, another target's and every file
// that only looks like one stay.
TEST(ReplacementFileTest, ACopyRemovesTheLeftoversOfKilledRunsOfItsTargetOnly)
{
    TestDir dir;
    const fs::path e = dir.AddDrive('E');
    const fs::path packages = e / "Packages";
    TestDir::WriteFile(e / "new.mdb", kNew);
    const std::string own = ReplacementFile::NewTemporaryPath(kTarget);
    const std::vector<std::string> gone = {".~VtData.mdb.00c0ffee00000001.kvtmp"};
    const std::vector<std::string> kept = {own.substr(own.rfind('\\') + 1), ".~Other.mdb.00c0ffee00000002.kvtmp",
                                           ".~VtData.mdb.kvtmp", ".~VtData.mdb.00C0FFEE00000003.kvtmp"};
    for (const std::string& name : gone)
        TestDir::WriteFile(packages / name, "left");
    for (const std::string& name : kept)
        TestDir::WriteFile(packages / name, "kept");
    ASSERT_TRUE(platform::SetFileAttributes("E:\\Packages\\" + gone[0], FILE_ATTRIBUTE_READONLY));

    ASSERT_TRUE(platform::CopyFile("E:\\new.mdb", kTarget, false));
    EXPECT_EQ(TestDir::ReadFile(packages / "VtData.mdb"), kNew);
    for (const std::string& name : gone)
        EXPECT_FALSE(fs::exists(packages / name)) << name;
    for (const std::string& name : kept)
        EXPECT_EQ(TestDir::ReadFile(packages / name), "kept") << name;
}

// Where the file system has unnamed files, the new file has no name until
// its commit: a run killed before it leaves nothing beside the target, with
// or without an old file there.
TEST(ReplacementFileTest, AKilledRunLeavesNothingBesideTheTarget)
{
    for (const bool oldFile : {false, true}) {
        SCOPED_TRACE(oldFile ? "old file there" : "nothing there");
        TestDir dir;
        const fs::path packages = dir.AddDrive('E') / "Packages";
        fs::create_directories(packages);
        if (oldFile)
            TestDir::WriteFile(packages / "VtData.mdb", kOld);
        const int probe = ::open(packages.c_str(), O_TMPFILE | O_WRONLY, 0600);
        if (probe < 0) {
            std::cout << "skipped, no unnamed files on " << packages << std::endl;
            return;
        }
        ::close(probe);

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ReplacementFile file;
            if (file.Open(kTarget))
                Write(file, kNew);
            // Killed: no destructor, no commit.
            ::_exit(file.IsOpen() && Others(packages).empty() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a name was visible while writing";
        EXPECT_EQ(Others(packages), std::vector<std::string>{});
        EXPECT_EQ(fs::exists(packages / "VtData.mdb"), oldFile);
        if (oldFile) {
            EXPECT_EQ(TestDir::ReadFile(packages / "VtData.mdb"), kOld);
        }
    }
}

// Makes linkat of a descriptor (AT_EMPTY_PATH) fail with ENOENT in this
// process, as kernels before 6.10 answer a user without the capability.
bool RefuseLinkingDescriptors()
{
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 0, 3),
        // The flags' low half (little-endian).
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[4])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, AT_EMPTY_PATH, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOENT),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

// Where the kernel does not let a process link its own descriptor, the new
// file is linked through /proc: a new target and a replaced one both end up
// whole, with nothing left beside them.
TEST(ReplacementFileTest, FilesArePutInPlaceWhereDescriptorsCannotBeLinked)
{
    TestDir dir;
    const fs::path packages = dir.AddDrive('E') / "Packages";
    fs::create_directories(packages);
    TestDir::WriteFile(packages / "Old.mdb", kOld);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!RefuseLinkingDescriptors())
            ::_exit(2);
        bool placed = true;
        for (const char* target : {"E:\\Packages\\VtData.mdb", "E:\\Packages\\Old.mdb"}) {
            ReplacementFile file;
            placed = placed && file.Open(target);
            if (placed)
                Write(file, kNew);
            placed = placed && file.Commit(nullptr, nullptr, INVALID_FILE_ATTRIBUTES) == platform::Placement::Placed;
        }
        ::_exit(placed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) {
        std::cout << "skipped, no seccomp filter could be installed" << std::endl;
        return;
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a commit failed";
    EXPECT_EQ(TestDir::ReadFile(packages / "VtData.mdb"), kNew);
    EXPECT_EQ(TestDir::ReadFile(packages / "Old.mdb"), kNew);
    EXPECT_EQ(Others(packages), std::vector<std::string>{"Old.mdb"});
}

TEST(ReplacementFileTest, TemporaryNamesCarryTheRunsTokenAndAreToldByTheirForm)
{
    const std::string path = ReplacementFile::NewTemporaryPath("C:\\Music\\a.wma");
    const std::string name = path.substr(path.rfind('\\') + 1);
    EXPECT_TRUE(path.starts_with("C:\\Music\\.~a.wma.")) << path;
    EXPECT_TRUE(ReplacementFile::IsTemporaryName(name)) << name;
    // Each temporary of a run has a name of its own, also where letter case is ignored.
    const std::string other = ReplacementFile::NewTemporaryPath("C:\\Music\\A.WMA");
    EXPECT_FALSE(platform::EqualsNoCase(path, other)) << path << " " << other;

    for (const char* notTemporary : {"a.wma", ".~.kvtmp", ".~a.wma.kvtmp", ".~a.wma.0123456789ABCDEF.kvtmp",
                                     ".~a.wma.0123456789abcde.kvtmp", ".~.0123456789abcdef.kvtmp"})
        EXPECT_FALSE(ReplacementFile::IsTemporaryName(notTemporary)) << notTemporary;

    const std::string longName(250, 'x');
    const std::string longPath = ReplacementFile::NewTemporaryPath("C:\\Music\\" + longName);
    const std::string longTemporary = longPath.substr(longPath.rfind('\\') + 1);
    EXPECT_LE(longTemporary.size(), 255u);
    EXPECT_TRUE(ReplacementFile::IsTemporaryName(longTemporary));
}

}  // namespace
