// What a restore leaves at a file's place when it cannot finish the file:
// the file that was there, byte for byte, and no partial data beside it.
#include "archive_fixture.h"

#include "backupset/set_reader.h"
#include "backupset/set_result.h"
#include "support/volume_builder.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <vector>

using testsupport::DriveDecl;
using testsupport::RecordingSink;
using testsupport::SinkCall;
using testsupport::VolumeBuilder;

namespace {

constexpr std::uint32_t MiB = 1048576;

struct FaultCase {
    const char* name;
    int damagedPiece;       // piece of song.wma whose CRC is broken, or -1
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
    const std::string m_old = Pattern(11 * MiB, 3);
    const std::string m_new = Pattern(kPieceSize + MiB, 5);

    // song.wma in two pieces, the first filling volume 1 and the second
    // opening volume 2, followed by after.txt.
    void PutSpanningSet(int damagedPiece)
    {
        VolumeBuilder first(0, 42, "C:\\Data\\", true);
        FILE_RECORD& head = first.AddPiece("song.wma", m_new.substr(0, kPieceSize));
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
    const auto stopAt = [](const char* op, int nthBeginFile) {
        return [op, nthBeginFile](const SinkCall& c, int& beginFiles) {
            if (c.op == "BeginFile")
                ++beginFiles;
            return c.op == op && beginFiles == nthBeginFile ? SinkAnswer::Stop : SinkAnswer::Go;
        };
    };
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
        std::filesystem::remove_all(d / "New");
        testsupport::TestDir::WriteFile(d / "New" / "song.wma", m_old);

        CBackupArchive archive;
        RecordingSink sink;
        int beginFiles = 0;
        sink.answer = [&](const SinkCall& call) { return c.answer(call, beginFiles); };
        int volume = 0;
        const SetResult result = ReadSet(
            archive, "D:\\New\\", &sink, volume,
            [&](int n, std::string& path, std::string& error) {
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
        const std::vector<std::string> expected =
            c.expected == kLastVolume ? std::vector<std::string>{"after.txt", "song.wma"}
                                      : std::vector<std::string>{"song.wma"};
        EXPECT_EQ(left, expected) << c.name << ": no partial data is left beside the file";
    }
}
