/*
 * Checks platform::File, an open file reached through a drive-letter path, from opening to
 * closing. Open reports failure by returning false and filling an optional error argument, while
 * reading, writing, seeking and resizing raise FileException with the errno value; ErrorOf turns
 * that exception back into a number. Contents are compared through a second Open or directly in
 * the folder behind the drive. The last group covers drives with a declared capacity, whose count
 * of used bytes is shared by the files open on them.
 */
#include "platform/file.h"
#include "platform/file_system.h"

#include "support/test_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::File;
using platform::FileException;
using testsupport::DriveDecl;
using testsupport::TestDir;

namespace {

// Write takes a 32-bit length, hence the cast; the texts here are far below that limit. Failures
// come out as the FileException of Write.
void WriteText(File& file, const std::string& text)
{
    file.Write(text.data(), std::uint32_t(text.size()));
}

// The errno value of the FileException that call raises, or nullopt.
std::optional<int> ErrorOf(const std::function<void()>& call)
{
    // Other exception types are not caught and fail the test that made the call.
    try {
        call();
    } catch (const FileException& e) {
        return e.Error();
    }
    return std::nullopt;
}

TEST(FileTest, WritesSeeksAndReads)
{
    TestDir dir;
    const fs::path e = dir.AddDrive('E');
    File file;
    // Music does not exist, so the path opens just because .. is resolved in its text. GetFilePath
    // gives the path back as it was passed, not in resolved form.
    ASSERT_TRUE(file.Open("E:\\Music\\..\\data.bin", File::Mode::CreateWrite));
    EXPECT_EQ(file.GetFilePath(), "E:\\Music\\..\\data.bin");
    WriteText(file, "0123456789");
    EXPECT_EQ(file.GetPosition(), 10u);
    // Four back from the end is 6. Writing ab there gives 012345ab89 and leaves the position at 8,
    // so two further on is 10; SetLength(12) then adds two zero bytes.
    EXPECT_EQ(file.Seek(-4, File::From::End), 6u);
    WriteText(file, "ab");
    EXPECT_EQ(file.Seek(2, File::From::Current), 10u);
    file.SetLength(12);
    EXPECT_EQ(file.GetLength(), 12u);
    file.Close();
    EXPECT_FALSE(file.IsOpen());

    ASSERT_TRUE(file.Open("E:\\data.bin", File::Mode::Read));
    char buffer[32] = {};
    EXPECT_EQ(file.Seek(3, File::From::Begin), 3u);
    EXPECT_EQ(file.Read(buffer, 5), 5u);
    EXPECT_EQ(std::string(buffer, 5), "345ab");
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 4u);
    // The length is given explicitly because the literal contains zero bytes, at which a string
    // built from a plain pointer would end. The next read is at the end of the file and returns 0
    // instead of raising.
    EXPECT_EQ(std::string(buffer, 4), std::string("89\0\0", 4));
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
}

TEST(FileTest, OpenModesCreateTruncateOrKeep)
{
    // Existing files hold old. Modes that keep the contents start writing at offset 0, so x turns
    // old into xld; CreateWrite empties the file first and leaves x alone.
    const struct {
        File::Mode mode;
        bool exists;
        bool opens;
        int error;
        const char* contentAfterWritingX;
    } cases[] = {
        {File::Mode::Read, false, false, ENOENT, nullptr},
        {File::Mode::OpenWrite, false, false, ENOENT, nullptr},
        {File::Mode::OpenWrite, true, true, 0, "xld"},
        {File::Mode::CreateWrite, false, true, 0, "x"},
        {File::Mode::CreateWrite, true, true, 0, "x"},
        {File::Mode::OpenOrCreateWrite, false, true, 0, "x"},
        {File::Mode::OpenOrCreateWrite, true, true, 0, "xld"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << (c.exists ? " existing" : " missing"));
        TestDir dir;
        const fs::path e = dir.AddDrive('E');
        if (c.exists)
            TestDir::WriteFile(e / "f.txt", "old");
        File file;
        int error = 0;
        ASSERT_EQ(file.Open("E:\\f.txt", c.mode, &error), c.opens);
        EXPECT_EQ(error, c.error);
        // Rows that must not open have a null expected content, so they may not reach the
        // comparison below.
        if (!c.opens)
            continue;
        WriteText(file, "x");
        file.Close();
        EXPECT_EQ(TestDir::ReadFile(e / "f.txt"), c.contentAfterWritingX);
    }
}

// The kernel lets root write to a file whatever its mode says, so the refusal must come from a
// check of the write bits.
TEST(FileTest, ReadOnlyFileCannotBeOpenedForWritingEvenByRoot)
{
    TestDir dir;
    const fs::path e = dir.AddDrive('E');
    TestDir::WriteFile(e / "locked.kva", "keep");
    fs::permissions(e / "locked.kva", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    for (File::Mode mode : {File::Mode::CreateWrite, File::Mode::OpenWrite, File::Mode::OpenOrCreateWrite}) {
        SCOPED_TRACE(int(mode));
        File file;
        int error = 0;
        EXPECT_FALSE(file.Open("E:\\locked.kva", mode, &error));
        EXPECT_EQ(error, EACCES);
    }
    // CreateWrite truncates, so the check has to come before the file is opened that way;
    // otherwise the contents would be gone despite the error.
    EXPECT_EQ(TestDir::ReadFile(e / "locked.kva"), "keep");
    File reader;
    EXPECT_TRUE(reader.Open("E:\\locked.kva", File::Mode::Read));
}

TEST(FileTest, NothingOpensForWritingOnAReadOnlyDrive)
{
    TestDir dir;
    const fs::path e = dir.AddDrive('E', DriveDecl{.readOnly = true});
    TestDir::WriteFile(e / "BKUP_001.KVA", "volume");
    // One name exists and one does not: both must give EROFS, so a missing file is not reported as
    // ENOENT here.
    for (const char* name : {"E:\\BKUP_001.KVA", "E:\\new.kva"}) {
        for (File::Mode mode : {File::Mode::CreateWrite, File::Mode::OpenWrite, File::Mode::OpenOrCreateWrite}) {
            SCOPED_TRACE(testing::Message() << name << " mode " << int(mode));
            File file;
            int error = 0;
            EXPECT_FALSE(file.Open(name, mode, &error));
            EXPECT_EQ(error, EROFS);
        }
    }
    EXPECT_FALSE(fs::exists(e / "new.kva"));
    File reader;
    ASSERT_TRUE(reader.Open("E:\\BKUP_001.KVA", File::Mode::Read));
    const FILETIME time = platform::TimespecToFileTime(1000000000, 0);
    // An open for reading is allowed, but it must not become a way to change times on the drive.
    // SetFileTime returns false instead of raising, so the reason is read from errno.
    EXPECT_FALSE(reader.SetFileTime(nullptr, &time, &time));
    EXPECT_EQ(errno, EROFS);
}

TEST(FileTest, OpenFailsWithTheReason)
{
    TestDir dir;
    const fs::path e = dir.AddDrive('E');
    dir.AddDrive('A', DriveDecl{.type = "removable", .absent = true});
    fs::create_directories(e / "Folder");
    // In a file's place, neither waits for a peer nor reads a device.
    ASSERT_EQ(mkfifo((e / "fifo.kva").c_str(), 0666), 0);
    fs::create_symlink("/dev/zero", e / "device.kva");
    // A declared drive without a medium gives ENOMEDIUM, while a letter that was never declared
    // gives ENOENT.
    const struct {
        const char* path;
        File::Mode mode;
        int error;
    } cases[] = {
        {"E:\\fifo.kva", File::Mode::Read, EINVAL},
        {"E:\\fifo.kva", File::Mode::OpenWrite, EINVAL},
        {"E:\\fifo.kva", File::Mode::OpenOrCreateWrite, EINVAL},
        {"E:\\device.kva", File::Mode::Read, EINVAL},
        {"A:\\BKUP_001.KVA", File::Mode::Read, ENOMEDIUM},
        {"A:\\BKUP_001.KVA", File::Mode::CreateWrite, ENOMEDIUM},
        {"Q:\\BKUP_001.KVA", File::Mode::Read, ENOENT},
        {"E:\\Folder", File::Mode::Read, EISDIR},
        {"E:\\Folder", File::Mode::OpenOrCreateWrite, EISDIR},
        {"E:\\Missing\\new.kva", File::Mode::CreateWrite, ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        File file;
        int error = 0;
        EXPECT_FALSE(file.Open(c.path, c.mode, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(file.IsOpen());
    }
}

TEST(FileTest, FailuresRaiseTheErrnoThePathAndAMessage)
{
    TestDir dir;
    dir.AddDrive('E');
    File file;
    ASSERT_TRUE(file.Open("E:\\BKUP_001.KVA", File::Mode::CreateWrite));
    char byte;
    try {
        file.Read(&byte, 1);
        FAIL() << "reading a file opened for writing must fail";
    } catch (const FileException& e) {
        EXPECT_EQ(e.Error(), EBADF);
        EXPECT_EQ(e.Path(), "E:\\BKUP_001.KVA");
        // The message joins the failed action, the path as passed to Open and the system's text
        // for the errno value, so the last part depends on the C library.
        EXPECT_STREQ(e.what(), "cannot read E:\\BKUP_001.KVA: Bad file descriptor");
    }
    EXPECT_EQ(ErrorOf([&] { file.Seek(-1, File::From::Begin); }), EINVAL);
    file.Close();
    // A closed File reports EBADF like a bad descriptor; it does not ignore the write.
    EXPECT_EQ(ErrorOf([&] { WriteText(file, "x"); }), EBADF);
}

TEST(FileTest, FilesAreClosedOnExec)
{
    TestDir dir;
    const fs::path e = dir.AddDrive('E');
    File file;
    ASSERT_TRUE(file.Open("E:\\a.bin", File::Mode::CreateWrite));
    int found = 0;
    // Entries of /proc/self/fd are links named after the descriptor numbers. The error-code form
    // of read_symlink gives an empty path on failure, so an entry that cannot be read is passed
    // over.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(entry.path(), ec) == e / "a.bin") {
            ++found;
            EXPECT_TRUE(::fcntl(std::stoi(entry.path().filename().string()), F_GETFD) & FD_CLOEXEC);
        }
    }
    // Without this count the test would pass even if no descriptor had matched. It also shows that
    // Open leaves no second descriptor behind.
    EXPECT_EQ(found, 1);
}

TEST(FileTest, FlushedDataSurvivesDroppingTheCache)
{
    TestDir dir;
    const fs::path e = dir.AddDrive('E');
    const std::string data(100000, 'k');
    File file;
    ASSERT_TRUE(file.Open("E:\\BKUP_001.KVA", File::Mode::CreateWrite));
    WriteText(file, data);
    file.Flush();
    file.DropCache();
    file.Close();
    ASSERT_TRUE(file.Open("E:\\BKUP_001.KVA", File::Mode::Read));
    file.DropCache();
    // One byte more than was written, so that a file grown too long would be noticed; the resize
    // cuts the buffer to what was really read.
    std::string back(data.size() + 1, '\0');
    back.resize(file.Read(back.data(), std::uint32_t(back.size())));
    EXPECT_EQ(back, data);
}

TEST(FileTest, SetFileTimeOnTheOpenFileIsExact)
{
    TestDir dir;
    dir.AddDrive('E');
    // About five years before 1970, with a fraction that is a whole number of ticks (1234567), so
    // the conversion loses nothing.
    const FILETIME access = platform::TimespecToFileTime(-86400 * 365 * 5, 123456700);
    const FILETIME write = U64ToFileTime(132000000000000001u);
    File file;
    ASSERT_TRUE(file.Open("E:\\a.bin", File::Mode::CreateWrite));
    // Written before the times are set, since a later write would move the last write. Close must
    // not move it either.
    WriteText(file, "data");
    ASSERT_TRUE(file.SetFileTime(nullptr, &access, &write));
    file.Close();
    FILETIME gotAccess;
    FILETIME gotWrite;
    ASSERT_TRUE(platform::GetFileTimes("E:\\a.bin", nullptr, &gotAccess, &gotWrite));
    EXPECT_EQ(FileTimeToU64(gotAccess), FileTimeToU64(access));
    EXPECT_EQ(FileTimeToU64(gotWrite), FileTimeToU64(write));
}

TEST(FileCapacityTest, WritePastTheCapacityFailsAndWritesNothing)
{
    TestDir dir;
    const fs::path e = dir.AddDrive('E', DriveDecl{.capacity = 1000});
    // Files in subfolders count too: these 100 bytes leave 900 of the 1000 for the new file.
    TestDir::WriteFile(e / "Music" / "old.mp3", std::string(100, 'o'));
    File file;
    ASSERT_TRUE(file.Open("E:\\BKUP_001.KVA", File::Mode::CreateWrite));
    WriteText(file, std::string(850, 'a'));
    WriteText(file, std::string(50, 'b'));
    try {
        // 100 + 850 + 50 fills the drive exactly, so one more byte is refused, and length and
        // position must stay at 900.
        WriteText(file, "c");
        FAIL() << "the drive is full";
    } catch (const FileException& error) {
        EXPECT_EQ(error.Error(), ENOSPC);
        EXPECT_STREQ(error.what(), "cannot write E:\\BKUP_001.KVA: No space left on device");
    }
    EXPECT_EQ(file.GetLength(), 900u);
    EXPECT_EQ(file.GetPosition(), 900u);

    // Rewriting bytes the file already has takes no space.
    file.Seek(0, File::From::Begin);
    WriteText(file, std::string(900, 'r'));
    file.Seek(899, File::From::Begin);
    // The first z would land on the last existing byte and the second would make the file 901
    // long. The space is judged by the growth, not by the length of the write.
    EXPECT_EQ(ErrorOf([&] { WriteText(file, "zz"); }), ENOSPC);
    EXPECT_EQ(ErrorOf([&] { file.SetLength(901); }), ENOSPC);
    // Shrinking gives 100 bytes back at once, without a new Open, and the write of 100 below uses
    // them up.
    file.SetLength(800);
    file.Seek(0, File::From::End);
    WriteText(file, std::string(100, 's'));
    file.Close();
    EXPECT_EQ(fs::file_size(e / "BKUP_001.KVA"), 900u);
}

TEST(FileCapacityTest, FilesOfOneDriveShareTheCounter)
{
    TestDir dir;
    dir.AddDrive('E', DriveDecl{.capacity = 1000});
    dir.AddDrive('F', DriveDecl{.capacity = 1000});
    File first;
    File second;
    File other;
    ASSERT_TRUE(first.Open("E:\\BKUP_001.KVA", File::Mode::CreateWrite));
    ASSERT_TRUE(second.Open("E:\\BKUP_002.KVA", File::Mode::CreateWrite));
    ASSERT_TRUE(other.Open("F:\\BKUP_001.KVA", File::Mode::CreateWrite));
    WriteText(first, std::string(600, 'a'));
    // 600 + 401 is one over the limit although the second file is still empty; 600 + 400 fits
    // exactly. F has a count of its own and takes its full 1000.
    EXPECT_EQ(ErrorOf([&] { WriteText(second, std::string(401, 'b')); }), ENOSPC);
    WriteText(second, std::string(400, 'b'));
    WriteText(other, std::string(1000, 'c'));
    // The refused 401 bytes must have left nothing behind in this file.
    EXPECT_EQ(second.GetLength(), 400u);
}

TEST(FileCapacityTest, DeletionsCountFromTheNextOpen)
{
    TestDir dir;
    const fs::path e = dir.AddDrive('E', DriveDecl{.capacity = 1000});
    TestDir::WriteFile(e / "old.kva", std::string(600, 'o'));
    File file;
    ASSERT_TRUE(file.Open("E:\\BKUP_001.KVA", File::Mode::CreateWrite));
    WriteText(file, std::string(400, 'a'));
    EXPECT_EQ(ErrorOf([&] { WriteText(file, "a"); }), ENOSPC);
    file.Close();

    // Deleted while no File is open; the Open below must find 400 bytes in use instead of 1000.
    ASSERT_TRUE(platform::DeleteFile("E:\\old.kva"));
    ASSERT_TRUE(file.Open("E:\\BKUP_001.KVA", File::Mode::OpenWrite));
    // OpenWrite keeps the 400 bytes and starts at 0. Without this seek the 600 would overwrite
    // them and take just 200 more, and the check for a full drive would fail.
    file.Seek(0, File::From::End);
    WriteText(file, std::string(600, 'b'));
    EXPECT_EQ(ErrorOf([&] { WriteText(file, "b"); }), ENOSPC);
    file.Close();

    // Truncating on open gives the file's bytes back before counting.
    ASSERT_TRUE(file.Open("E:\\BKUP_001.KVA", File::Mode::CreateWrite));
    WriteText(file, std::string(1000, 'c'));
    file.Close();
    EXPECT_EQ(fs::file_size(e / "BKUP_001.KVA"), 1000u);
}

}  // namespace
