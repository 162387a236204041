// What a restore leaves at a file's place when it cannot finish the file:
// the file that was there, byte for byte, and no partial data beside it.
#include "archive_fixture.h"

#include "backupset/set_reader.h"
#include "backupset/set_result.h"
#include "support/volume_builder.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <iterator>
#include <vector>

#include <sys/stat.h>

using testsupport::DriveDecl;
using testsupport::RecordingSink;
using testsupport::SinkCall;
using testsupport::VolumeBuilder;

namespace {

constexpr std::uint32_t MiB = 1048576;

// The expected code and replaced are kept apart because a damaged piece still lets the set run to
// kLastVolume while song.wma keeps its old bytes.
struct FaultCase {
    const char* name;
    int damagedPiece;        // piece of song.wma whose CRC is broken, or -1
    std::uint64_t capacity;  // declared capacity of the restore drive, 0 for none
    std::function<SinkAnswer(const SinkCall&, int& beginFiles)> answer;
    bool cancelAtSecondMedium;
    bool secondMediumMissing;
    HRESULT expected;
    bool replaced;  // the fault-free row: the new file is in place
};

SinkAnswer AlwaysGo(const SinkCall&, int&)
{
    return SinkAnswer::Go;
}

}  // namespace

class RestoreFaultTest : public ArchiveTest {
protected:
    // Both contents are 11 MiB long, as a full piece holds 10 MiB, so sizes alone could not tell
    // the old file from the new one; the bytes must be compared.
    const std::string m_old = Pattern(11 * MiB, 3);
    const std::string m_new = Pattern(kPieceSize + MiB, 5);

    // song.wma in two pieces, the first filling volume 1 and the second
    // opening volume 2, followed by after.txt.
    void PutSpanningSet(int damagedPiece)
    {
        // The builder counts volumes from 0 while VolumePath counts from 1. The last argument
        // marks the set as going on in another volume.
        VolumeBuilder first(0, 42, "C:\\Data\\", true);
        FILE_RECORD& head = first.AddPiece("song.wma", m_new.substr(0, kPieceSize));
        // One flipped bit breaks the match between CRC and data; it has to be flipped before
        // Bytes() puts the volume together.
        if (damagedPiece == 0)
            head.dwCrc ^= 1;
        Make(VolumePath(1), first.Bytes());
        VolumeBuilder second(1, 42, "C:\\Data\\");
        FILE_RECORD& tail = second.AddPiece("song.wma", m_new.substr(kPieceSize), 1);
        if (damagedPiece == 1)
            tail.dwCrc ^= 1;
        second.AddPiece("after.txt", "after");
        Make(VolumePath(2), second.Bytes());
    }
};

TEST_F(RestoreFaultTest, UnfinishedFileLeavesTheOldFileWhole)
{
    // Makes an answer that stops at the call named op while the count of BeginFile calls is
    // nthBeginFile. Every piece has its own BeginFile, so 2 means the piece of song.wma in volume
    // 2. Counting before comparing lets the second BeginFile match itself, while a FileProgress of
    // the first piece sees 1 and goes on.
    const auto stopAt = [](const char* op, int nthBeginFile) {
        return [op, nthBeginFile](const SinkCall& c, int& beginFiles) {
            if (c.op == "BeginFile")
                ++beginFiles;
            return c.op == op && beginFiles == nthBeginFile ? SinkAnswer::Stop : SinkAnswer::Go;
        };
    };
    // The disk-full drive is declared with 16 MiB: the old file takes 11 of them and leaves 5, too
    // little to put the first 10 MiB piece beside it.
    const FaultCase cases[] = {
        {"no fault", -1, 0, AlwaysGo, false, false, kLastVolume, true},
        {"damaged first piece", 0, 0, AlwaysGo, false, false, kLastVolume, false},
        {"damaged last piece", 1, 0, AlwaysGo, false, false, kLastVolume, false},
        {"cancel at the second medium", -1, 0, AlwaysGo, true, false, kStopped, false},
        {"second medium missing", -1, 0, AlwaysGo, false, true, kVolumeOpenFailed, false},
        {"last piece refused", -1, 0, stopAt("BeginFile", 2), false, false, kStopped, false},
        {"stop within the last piece", -1, 0, stopAt("FileProgress", 2), false, false, kStopped, false},
        {"disk full", -1, m_old.size() + 5 * MiB, AlwaysGo, false, false, kFileFailed, false},
    };
    for (const FaultCase& c : cases) {
        PutSpanningSet(c.damagedPiece);
        const std::filesystem::path d = dir.AddDrive('D', DriveDecl{.capacity = c.capacity});
        // Without this, an after.txt restored by an earlier row would be counted among the files
        // this row leaves.
        std::filesystem::remove_all(d / "New");
        testsupport::TestDir::WriteFile(d / "New" / "song.wma", m_old);

        CBackupArchive archive;
        RecordingSink sink;
        int beginFiles = 0;
        sink.answer = [&](const SinkCall& call) { return c.answer(call, beginFiles); };
        int volume = 0;
        // The first callback supplies the path of volume n, and false from it ends the restore
        // with kVolumeOpenFailed. False from the second ends it with kStopped; the cancel row
        // gives that answer for number 1, not 2.
        const SetResult result = ReadSet(
            archive, "D:\\New\\", &sink, volume,
            [&](int n, std::string& path, std::string& error) {
                // Volume 2 lies on the disk in every row; only the false returned here makes it
                // missing.
                path = VolumePath(n);
                error = "no medium";
                return !(n == 2 && c.secondMediumMissing);
            },
            [&](int n, HRESULT, std::string&) { return !(n == 1 && c.cancelAtSecondMedium); });

        EXPECT_EQ(result.code, c.expected) << c.name << ": " << result.text;
        if (c.capacity) {
            EXPECT_EQ(result.error, ENOSPC) << c.name;
        }
        EXPECT_TRUE(testsupport::TestDir::ReadFile(d / "New" / "song.wma") == (c.replaced ? m_new : m_old)) << c.name;
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(d / "New"))
            left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        // Rows that end with kLastVolume got past song.wma to after.txt, even with a damaged
        // piece. The others ended before it, so only song.wma may be there.
        const std::vector<std::string> expected = c.expected == kLastVolume
                                                      ? std::vector<std::string>{"after.txt", "song.wma"}
                                                      : std::vector<std::string>{"song.wma"};
        EXPECT_EQ(left, expected) << c.name << ": no partial data is left beside the file";
    }
}

// A place that the target folder already holds is never a way out of it: a
// link at a file's place or on the way, a folder, a FIFO, or the volume being
// read is refused through OnFileError and stays as it was, and so does what a
// link points to.
TEST_F(RestoreFaultTest, PlacesThatAreNoRegularFileAreRefused)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        const char* stored;
        std::function<void(const fs::path& target, const fs::path& outside)> prepare;
        const char* baseDir;
    };
    // The rows would do harm in different ways: writing through the first link changes victim.txt,
    // the folder link and the dangling link would let a new entry appear in outside, and opening a
    // FIFO for writing can block while nobody reads it. The last row stores a file under the
    // volume's own name and restores it into the volume's folder.
    const Case cases[] = {
        {"link at the file's place", "song.wma",
         [](const fs::path& t, const fs::path& o) { fs::create_symlink(o / "victim.txt", t / "song.wma"); }, "C:\\T\\"},
        {"link to a folder on the way", "Music\\song.wma",
         [](const fs::path& t, const fs::path& o) { fs::create_directory_symlink(o, t / "Music"); }, "C:\\T\\"},
        {"dangling link at the file's place", "song.wma",
         [](const fs::path& t, const fs::path& o) { fs::create_symlink(o / "new.txt", t / "song.wma"); }, "C:\\T\\"},
        {"FIFO at the file's place", "song.wma",
         [](const fs::path& t, const fs::path&) { ASSERT_EQ(::mkfifo((t / "song.wma").c_str(), 0600), 0); }, "C:\\T\\"},
        {"folder at the file's place", "song.wma",
         [](const fs::path& t, const fs::path&) { fs::create_directory(t / "song.wma"); }, "C:\\T\\"},
        {"file on the way", "Music\\song.wma",
         [](const fs::path& t, const fs::path&) { testsupport::TestDir::WriteFile(t / "Music", "a file"); }, "C:\\T\\"},
        {"the volume being read", "BKUP_001.KVA", [](const fs::path&, const fs::path&) {}, "C:\\vol\\"},
    };
    for (const Case& c : cases) {
        const fs::path target = Host(c.baseDir);
        const fs::path outside = Host("C:\\Outside\\");
        // This removes the links of the previous row without following them. The volume folder,
        // which is the target of the last row, is not emptied.
        fs::remove_all(Host("C:\\T\\"));
        fs::remove_all(outside);
        fs::create_directories(target);
        testsupport::TestDir::WriteFile(outside / "victim.txt", m_old);
        VolumeBuilder builder(0, 7, "C:\\Data\\");
        builder.AddPiece(c.stored, "hostile");
        builder.AddPiece("after.txt", "after");
        Make(VolumePath(1), builder.Bytes());
        const std::string volume = Read(VolumePath(1));
        c.prepare(target, outside);

        CBackupArchive archive;
        RecordingSink sink;
        EXPECT_EQ(archive.ReadVolume(VolumePath(1), c.baseDir, &sink), kLastVolume) << c.name;
        // The FileError stands for the refused file, which gets no BeginFile; the BeginFile and
        // FileDone that follow belong to after.txt.
        EXPECT_EQ(sink.Trace(), "BeginVolume FileError BeginFile FileDone ArchiveDone") << c.name;
        EXPECT_EQ(Read(std::string(c.baseDir) + "after.txt"), "after") << c.name;
        EXPECT_TRUE(testsupport::TestDir::ReadFile(outside / "victim.txt") == m_old) << c.name;
        EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1) << c.name;
        EXPECT_TRUE(Read(VolumePath(1)) == volume) << c.name << ": the volume stays whole";
    }
}
