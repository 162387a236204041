/*
 * Checks the volumes a CBackupArchive writes, down to single bytes where the layout matters.
 * AddFile cuts a file into pieces of at most 10 MiB; WriteVolume then puts a header of 536 bytes
 * and, for each piece it takes, a record of 304 bytes followed by the piece's data into one
 * volume, and reads the pieces back in a verify pass. The sink is asked along the way, and its
 * answers decide whether to go on, start the next volume or stop. The archive remembers where it
 * got to, so a set is written by calling WriteVolume again while it returns kMoreVolumes.
 */
#include "archive_fixture.h"

#include "archive/crc32.h"
#include "archive/stored_path.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/file_system.h"

#include <algorithm>
#include <set>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using testsupport::RecordingSink;
using testsupport::SinkCall;

namespace {

constexpr std::uint32_t MiB = 1048576;

// Taking the array by reference keeps its length of 260, so that sizeof gives the field's size;
// with a pointer parameter it would give the pointer's.
std::string Field(const char (&field)[260])
{
    return stored_path::FieldText(field, sizeof field);
}

}  // namespace

TEST_F(ArchiveTest, EmptyListVolumeLayout)
{
    // WriteVolume does not make the folder; without it the volume cannot be created.
    std::filesystem::create_directories(Host("C:\\vol\\"));
    CBackupArchive archive;
    RecordingSink sink;
    ASSERT_EQ(archive.WriteVolume(VolumePath(1), "C:\\Data\\", &sink), kLastVolume);
    EXPECT_EQ(sink.Trace(), "BeginVolume ArchiveDone");
    const std::string bytes = Read(VolumePath(1));
    ASSERT_EQ(bytes.size(), 536u);
    // The length is given because the text holds a NUL, at which a plain C string would end after
    // four characters.
    EXPECT_EQ(bytes.substr(0, 6), std::string("KVAC\x00\x01", 6));
    const VOLUME_HEADER h = HeaderOf(VolumePath(1));
    EXPECT_EQ(h.wVolume, 0);
    EXPECT_EQ(h.dwRecords, 0u);
    EXPECT_EQ(h.bContinued, 0);
    EXPECT_EQ(h.bPercent, 0);
    EXPECT_EQ(Field(h.szSourceDir), "C:\\Data\\");
    // Reaching to the end of the file, this also fixes the length: 278 + 258 = 536.
    EXPECT_EQ(bytes.substr(278), std::string(258, '\0'));
}

TEST_F(ArchiveTest, OneEmptyFileGivesAnEightHundredFortyByteVolume)
{
    Make("C:\\Data\\a.txt", "");
    CBackupArchive archive;
    ASSERT_TRUE(archive.AddFile("C:\\Data\\a.txt"));
    EXPECT_EQ(archive.GetTotalSize(), 840u);
    RecordingSink sink;
    ASSERT_EQ(WriteSet(archive, "C:\\Data\\", &sink), kLastVolume);
    EXPECT_EQ(sink.Trace(), "BeginVolume BeginFile FileDone FileVerified ArchiveDone");
    EXPECT_EQ(sink.Calls("BeginFile")[0].bytes, 304u);
    EXPECT_EQ(sink.Calls("BeginFile")[0].path, "C:\\Data\\a.txt");
    EXPECT_EQ(sink.Calls("FileVerified")[0].path, "C:\\Data\\a.txt");
    // The bytes told to the sink include the record but not the volume header.
    EXPECT_EQ(sink.Calls("ArchiveDone")[0].bytes, 304u);

    EXPECT_EQ(Read(VolumePath(1)).size(), 840u);
    const VOLUME_HEADER h = HeaderOf(VolumePath(1));
    EXPECT_EQ(h.dwRecords, 1u);
    // Integer division drops the fraction of 36.19. The header is in the total but not in the
    // share, so even a set in one volume stays below 100.
    EXPECT_EQ(h.bPercent, 36);  // 304 * 100 / 840
    const FILE_RECORD r = RecordAt(VolumePath(1), 536);
    EXPECT_EQ(std::string(r.szSignature, 4), "KVFI");
    EXPECT_EQ(r.dwSize, 0u);
    EXPECT_EQ(r.wPiece, 0);
    EXPECT_EQ(r.dwCrc, 0u);
    EXPECT_EQ(Field(r.szPath), "a.txt");
}

TEST_F(ArchiveTest, FilesAreCutIntoTenMebibytePieces)
{
    struct Case {
        std::uint64_t size;
        std::vector<std::uint32_t> pieces;
    };
    // An empty file still gets one piece, which carries its name, and a size that is an exact
    // multiple leaves no empty piece at the end.
    const Case cases[] = {
        {0, {0}},
        {1, {1}},
        {kPieceSize, {kPieceSize}},
        {kPieceSize + 1, {kPieceSize, 1}},
        {25 * MiB, {kPieceSize, kPieceSize, 5 * MiB}},
    };
    for (const Case& c : cases) {
        Make("C:\\s\\f.bin", "");
        std::filesystem::resize_file(Host("C:\\s\\f.bin"), c.size);  // sparse
        CBackupArchive archive;
        ASSERT_TRUE(archive.AddFile("C:\\s\\f.bin"));
        ASSERT_EQ(archive.GetEntryCount(), c.pieces.size()) << c.size;
        std::uint64_t total = 536;
        for (std::uint32_t p : c.pieces)
            total += p + 304;
        EXPECT_EQ(archive.GetTotalSize(), total) << c.size;
    }
}

TEST_F(ArchiveTest, VolumeEndsBetweenPiecesAndTheNextContinuesTheFile)
{
    const std::string data = Pattern(25 * MiB);
    Make("C:\\Data\\big.bin", data);
    CBackupArchive archive;
    ASSERT_TRUE(archive.AddFile("C:\\Data\\big.bin"));

    // One piece per volume: refuse any second piece.
    int inVolume = 0;
    RecordingSink sink;
    // The count restarts with each volume, so the second piece offered is refused with NextVolume
    // and is offered again as the first of the next one.
    sink.answer = [&](const SinkCall& c) {
        if (c.op == "BeginVolume")
            inVolume = 0;
        if (c.op == "BeginFile")
            return ++inVolume > 1 ? SinkAnswer::NextVolume : SinkAnswer::Go;
        return SinkAnswer::Go;
    };
    int volumes = 0;
    ASSERT_EQ(WriteSet(archive, "C:\\Data\\", &sink, &volumes), kLastVolume);
    ASSERT_EQ(volumes, 3);
    // VolumeDone ends a volume that has a successor, ArchiveDone the last one; a volume gets one
    // or the other.
    EXPECT_EQ(sink.Calls("VolumeDone").size(), 2u);
    EXPECT_EQ(sink.Calls("ArchiveDone").size(), 1u);

    std::string joined;
    const std::uint64_t total = 536 + 3 * 304 + 25 * MiB;
    for (int v = 1; v <= 3; ++v) {
        const VOLUME_HEADER h = HeaderOf(VolumePath(v));
        EXPECT_EQ(h.wVolume, v - 1);
        EXPECT_EQ(h.dwRecords, 1u);
        EXPECT_EQ(h.bContinued, v < 3 ? 1 : 0);
        EXPECT_EQ(h.dwSetId, archive.GetSetId());
        const FILE_RECORD r = RecordAt(VolumePath(v), 536);
        EXPECT_EQ(r.wPiece, v - 1);
        // Each volume's share is rounded down on its own, so the shares need not add up to 100:
        // here they are 39, 39 and 20.
        EXPECT_EQ(h.bPercent, (r.dwSize + 304ull) * 100 / total);
        const std::string piece = Read(VolumePath(v)).substr(536 + 304);
        ASSERT_EQ(piece.size(), r.dwSize);
        // The CRC starts from 0 for each piece, so a volume can be checked without the ones before
        // it.
        EXPECT_EQ(r.dwCrc, UpdateCrc32(0, piece.data(), piece.size()));
        joined += piece;
    }
    // EXPECT_EQ would print both strings of 25 MiB on a failure.
    EXPECT_TRUE(joined == data);
}

TEST_F(ArchiveTest, RefusingTheFirstPieceGivesAnEmptyContinuedVolume)
{
    Make("C:\\Data\\a.txt", "abc");
    CBackupArchive archive;
    ASSERT_TRUE(archive.AddFile("C:\\Data\\a.txt"));
    std::filesystem::create_directories(Host("C:\\vol\\"));
    RecordingSink sink;
    sink.answer = [](const SinkCall& c) { return c.op == "BeginFile" ? SinkAnswer::NextVolume : SinkAnswer::Go; };
    // A refusal before the first piece still completes the volume: it gets its header, VolumeDone
    // and the mark that more follows.
    ASSERT_EQ(archive.WriteVolume(VolumePath(1), "C:\\Data\\", &sink), kMoreVolumes);
    EXPECT_EQ(sink.Trace(), "BeginVolume BeginFile VolumeDone");
    const VOLUME_HEADER h = HeaderOf(VolumePath(1));
    EXPECT_EQ(h.dwRecords, 0u);
    EXPECT_EQ(h.bContinued, 1);
    EXPECT_EQ(Read(VolumePath(1)).size(), 536u);

    RecordingSink next;
    ASSERT_EQ(archive.WriteVolume(VolumePath(2), "C:\\Data\\", &next), kLastVolume);
    ASSERT_EQ(next.Calls("BeginFile").size(), 1u);
    EXPECT_EQ(next.Calls("BeginFile")[0].n, 0) << "the refused entry is retried";
    // The empty volume has used up number 0.
    EXPECT_EQ(HeaderOf(VolumePath(2)).wVolume, 1);
}

TEST_F(ArchiveTest, ProgressIsReportedOncePerMebibyteOfAPiece)
{
    // Only whole MiB are reported: 3 MiB + 5 bytes gives three calls, and the last 5 bytes none.
    const std::pair<std::uint32_t, std::size_t> cases[] = {
        {MiB - 1, 0}, {MiB, 1}, {3 * MiB + 5, 3}, {kPieceSize, 10}};
    for (const auto& [size, expected] : cases) {
        Make("C:\\Data\\p.bin", Pattern(size));
        CBackupArchive archive;
        ASSERT_TRUE(archive.AddFile("C:\\Data\\p.bin"));
        RecordingSink sink;
        ASSERT_EQ(WriteSet(archive, "C:\\Data\\", &sink), kLastVolume);
        const auto progress = sink.Calls("FileProgress");
        ASSERT_EQ(progress.size(), expected) << size;
        for (std::size_t i = 0; i < progress.size(); ++i)
            EXPECT_EQ(progress[i].bytes, (i + 1) * MiB);
    }
}

TEST_F(ArchiveTest, StopFromTheSinkWritesTheHeaderAndSkipsVerification)
{
    struct Case {
        const char* op;
        std::uint32_t records;
    };
    // A stop in the middle of a piece leaves it out of the record count; one at FileDone comes
    // when the piece is complete, so it counts.
    const Case cases[] = {{"BeginFile", 0}, {"FileProgress", 0}, {"FileDone", 1}};
    for (const Case& c : cases) {
        Make("C:\\Data\\a.bin", Pattern(2 * MiB));
        CBackupArchive archive;
        ASSERT_TRUE(archive.AddFile("C:\\Data\\a.bin"));
        // The same file may be listed twice. The second entry leaves work behind even after a stop
        // at the first FileDone, so bContinued is 1 in each case.
        ASSERT_TRUE(archive.AddFile("C:\\Data\\a.bin"));
        RecordingSink sink;
        sink.answer = [&](const SinkCall& call) { return call.op == c.op ? SinkAnswer::Stop : SinkAnswer::Go; };
        ASSERT_EQ(WriteSet(archive, "C:\\Data\\", &sink), kStopped) << c.op;
        EXPECT_TRUE(sink.Calls("FileVerified").empty()) << c.op;
        EXPECT_TRUE(sink.Calls("ArchiveDone").empty()) << c.op;
        const VOLUME_HEADER h = HeaderOf(VolumePath(1));
        EXPECT_EQ(std::string(h.szSignature, 4), "KVAC") << c.op;
        EXPECT_EQ(h.dwRecords, c.records) << c.op;
        EXPECT_EQ(h.bContinued, 1) << c.op;
    }
}

// The sink is told the bytes that have reached the medium while the pieces
// are still being written, not only once the volume is flushed, and the
// bytes the verify pass has read within a piece too, each rising about a
// MiB at a time to the volume's bytes.
TEST_F(ArchiveTest, BytesOnTheMediumAndVerifiedAreReportedAsTheyGrow)
{
    Make("C:\\Data\\big.bin", Pattern(24 * MiB + 5));
    CBackupArchive archive;
    ASSERT_TRUE(archive.AddFile("C:\\Data\\big.bin"));
    RecordingSink sink;
    // Without this the sink records no BytesOnMedium or BytesVerified calls, as the traces in the
    // other tests show.
    sink.countsBytes = true;
    ASSERT_EQ(WriteSet(archive, "C:\\Data\\", &sink), kLastVolume);

    // 24 MiB + 5 bytes make pieces of 10, 10 and a little over 4 MiB, hence three records. The
    // volume header is not counted.
    const std::uint64_t volumeBytes = 24 * MiB + 5 + 3 * kRecordSize;
    for (const char* op : {"BytesOnMedium", "BytesVerified"}) {
        const std::vector<SinkCall> counts = sink.Calls(op);
        ASSERT_FALSE(counts.empty()) << op;
        std::uint64_t before = 0;
        for (const SinkCall& call : counts) {
            // Checked before the difference is taken: the counts are unsigned, and a falling one
            // would wrap to a huge number.
            EXPECT_GE(call.bytes, before) << op;
            EXPECT_LE(call.bytes - before, 2 * MiB) << op;
            before = call.bytes;
        }
        EXPECT_EQ(before, volumeBytes) << op;
    }
    // Where each kind of call comes first and last.
    const auto first = [&](const std::string& op) {
        return std::find_if(sink.calls.begin(), sink.calls.end(), [&](const SinkCall& c) { return c.op == op; }) -
               sink.calls.begin();
    };
    const auto last = [&](const std::string& op) {
        // base() of a reverse iterator points one past the element found, hence the 1 taken off;
        // with no such call the result is -1.
        return std::find_if(sink.calls.rbegin(), sink.calls.rend(), [&](const SinkCall& c) { return c.op == op; })
                   .base() -
               sink.calls.begin() - 1;
    };
    EXPECT_LT(first("BytesOnMedium"), last("FileDone")) << sink.Trace();
    EXPECT_LT(last("BytesOnMedium"), first("BytesVerified")) << sink.Trace();
    const std::vector<SinkCall> verified = sink.Calls("BytesVerified");
    EXPECT_LT(first("BytesVerified") + 1, first("FileVerified")) << "the first piece of 10 MiB is read in steps";
    // The first count comes once a MiB has been read, so it may overshoot that by less than one
    // block.
    EXPECT_LT(verified.front().bytes, MiB + kVerifyBlock);
}

TEST_F(ArchiveTest, StopWhileTheBytesOnTheMediumOrVerifiedAreCountedEndsTheVolume)
{
    for (const char* op : {"BytesOnMedium", "BytesVerified"}) {
        Make("C:\\Data\\big.bin", Pattern(12 * MiB));
        CBackupArchive archive;
        ASSERT_TRUE(archive.AddFile("C:\\Data\\big.bin"));
        RecordingSink sink;
        sink.countsBytes = true;
        sink.answer = [&](const SinkCall& call) { return call.op == op ? SinkAnswer::Stop : SinkAnswer::Go; };
        ASSERT_EQ(WriteSet(archive, "C:\\Data\\", &sink), kStopped) << op;
        EXPECT_EQ(sink.Calls(op).size(), 1u) << op;
        EXPECT_TRUE(sink.Calls("FileVerified").empty()) << op;
        EXPECT_TRUE(sink.Calls("ArchiveDone").empty()) << op;
    }
}

TEST_F(ArchiveTest, VerifyPassFindsDamageWrittenBehindTheWriter)
{
    // The volume is written through a buffer of a MiB: once the second file
    // is done, the first one's data has reached the volume file.
    Make("C:\\Data\\a.bin", Pattern(100000));
    Make("C:\\Data\\b.bin", Pattern(2 * 1048576 + 5, 3));
    CBackupArchive archive;
    ASSERT_TRUE(archive.AddFile("C:\\Data\\a.bin"));
    ASSERT_TRUE(archive.AddFile("C:\\Data\\b.bin"));
    std::filesystem::create_directories(Host("C:\\vol\\"));
    RecordingSink sink;
    sink.answer = [&](const SinkCall& c) {
        // n counts entries from 0, so this is b.bin's FileDone. At a.bin's own, the data could
        // still be in the buffer, and writing it out later would undo the change.
        if (c.op == "FileDone" && c.n == 1) {
            // Flip one data byte of the first piece in the volume.
            const int fd = ::open(Host(VolumePath(1)).c_str(), O_WRONLY);
            const char flipped = 0x5A;
            EXPECT_EQ(::pwrite(fd, &flipped, 1, 536 + 304 + 777), 1);
            ::close(fd);
        }
        return c.op == "FileError" ? SinkAnswer::Stop : SinkAnswer::Go;
    };
    EXPECT_EQ(archive.WriteVolume(VolumePath(1), "C:\\Data\\", &sink), kStopped);
    // FileError takes the place of FileVerified for a.bin. The result kStopped comes from the
    // sink's answer to it, and b.bin is no longer verified.
    EXPECT_EQ(sink.Trace(), "BeginVolume BeginFile FileDone BeginFile FileProgress FileProgress FileDone FileError");
    ASSERT_EQ(sink.Calls("FileError").size(), 1u);
    EXPECT_EQ(sink.Calls("FileError")[0].path, "C:\\Data\\a.bin");
}

// The volume goes out in blocks of a MiB and each record is put in front of
// its data once the data's CRC is known: a record that lies across the edge
// of a block, or right before or after it, must still land in its place.
TEST_F(ArchiveTest, RecordsAtTheEdgeOfAWriteBlockLandInPlace)
{
    constexpr std::size_t kBlock = 1048576;
    struct Case {
        const char* name;
        std::int64_t secondRecordFromEdge;  // where b.bin's record begins, from the block's edge
    };
    // With -100, 100 bytes of the record lie in the first block and 204 in the second.
    const Case cases[] = {
        {"record across the edge", -100},
        {"record ends at the edge", -304},
        {"record begins at the edge", 0},
        {"record begins past the edge", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Host("C:\\vol\\"));
        // Chosen so that 536 + 304 + firstSize is where b.bin's record begins: for -100, 840 +
        // 1047636 = 1048476. The sum is signed because the distance from the edge may be negative.
        const std::size_t firstSize = std::size_t(std::int64_t(kBlock) + c.secondRecordFromEdge - 536 - 304);
        const std::string first = Pattern(firstSize, 5);
        const std::string second = Pattern(3 * kBlock + 17, 6);
        Make("C:\\Data\\a.bin", first);
        Make("C:\\Data\\b.bin", second);
        CBackupArchive archive;
        ASSERT_TRUE(archive.AddFile("C:\\Data\\a.bin"));
        ASSERT_TRUE(archive.AddFile("C:\\Data\\b.bin"));
        ASSERT_EQ(WriteSet(archive, "C:\\Data\\", nullptr), kLastVolume);

        const std::string volume = Read(VolumePath(1));
        ASSERT_EQ(volume.size(), 536 + 304 + first.size() + 304 + second.size());
        const FILE_RECORD a = RecordAt(VolumePath(1), 536);
        const FILE_RECORD b = RecordAt(VolumePath(1), 536 + 304 + first.size());
        EXPECT_EQ(std::string(a.szSignature, 4), "KVFI");
        EXPECT_EQ(std::string(b.szSignature, 4), "KVFI");
        EXPECT_EQ(a.dwSize, first.size());
        EXPECT_EQ(b.dwSize, second.size());
        EXPECT_STREQ(b.szPath, "b.bin");
        EXPECT_EQ(a.dwCrc, UpdateCrc32(0, first.data(), first.size()));
        EXPECT_EQ(b.dwCrc, UpdateCrc32(0, second.data(), second.size()));
        EXPECT_EQ(volume.substr(536 + 304, first.size()), first);
        EXPECT_EQ(volume.substr(volume.size() - second.size()), second);
    }
}

TEST_F(ArchiveTest, NullSinkWritesTheWholeSet)
{
    Make("C:\\Data\\a.bin", Pattern(3000));
    Make("C:\\Data\\b.bin", Pattern(5000, 2));
    CBackupArchive archive;
    ASSERT_TRUE(archive.AddFile("C:\\Data\\a.bin"));
    ASSERT_TRUE(archive.AddFile("C:\\Data\\b.bin"));
    // Without a sink nobody is asked: both pieces are taken, and the set fits in one volume of
    // 9144 bytes.
    ASSERT_EQ(WriteSet(archive, "C:\\Data\\", nullptr), kLastVolume);
    EXPECT_EQ(Read(VolumePath(1)).size(), 536u + 304 + 3000 + 304 + 5000);
}

TEST_F(ArchiveTest, StoredPathsAreRelativeOnlyUnderTheBaseFolder)
{
    struct Case {
        std::string base;
        std::string file;
        std::string stored;  // UTF-8
    };
    // Records hold paths in code page 932, where a character's second byte can look like ASCII. In
    // ソ and 表 it is 0x5C, the backslash, so a search byte by byte would split the name inside a
    // character. In ツ and イ the second bytes equal the letters c and C; folding case on bytes
    // would take the two folders for one and store c.txt as relative.
    const Case cases[] = {
        {"C:\\Data\\", "C:\\data\\a.txt", "a.txt"},                  // letters compare without case
        {"C:\\Data\\", "C:\\Data\\Backup\\VtData.mdb", "Backup\\VtData.mdb"},
        {"C:\\Data\\", "C:\\Other\\b.txt", "C:\\Other\\b.txt"},
        {"C:\\ソ\\", "C:\\ソ\\表.txt", "表.txt"},                    // trail bytes 0x5C
        {"C:\\ツ\\", "C:\\イ\\c.txt", "C:\\イ\\c.txt"},              // 0x83 0x63 is not 0x83 0x43
    };
    for (const Case& c : cases) {
        Make(c.file, "x");
        CBackupArchive archive;
        ASSERT_TRUE(archive.AddFile(c.file)) << c.file;
        std::filesystem::remove_all(Host("C:\\vol\\"));
        ASSERT_EQ(WriteSet(archive, c.base, nullptr), kLastVolume) << c.file;
        std::string stored;
        ASSERT_TRUE(platform::Cp932ToUtf8(Field(RecordAt(VolumePath(1), 536).szPath), stored));
        EXPECT_EQ(stored, c.stored) << c.base << " " << c.file;
    }
}

TEST_F(ArchiveTest, AddFileRefusesWhatCannotBeStored)
{
    Make("C:\\s\\ok.txt", "x");
    Make("C:\\s\\\xF0\x9F\x8E\xB5.mp3", "x");  // a music-note emoji has no code page 932 form
    std::filesystem::create_directories(Host("C:\\s\\folder"));
    // 5 + 251 + 4 = 260, one byte more than fits beside the NUL. The file is made as well, so the
    // refusal is due to the length and not to a missing file.
    const std::string longName = "C:\\s\\" + std::string(251, 'n') + ".txt";  // 260 bytes
    Make(longName, "x");
    struct Case {
        std::string path;
        bool result;
        const char* why;  // part of the message; "" for none
    };
    // A missing file and a folder are refused without a message; the two paths that cannot be
    // stored each say why.
    const Case cases[] = {
        {"C:\\s\\ok.txt", true, ""},
        {"C:\\s\\missing.txt", false, ""},
        {"C:\\s\\folder", false, ""},
        {"C:\\s\\\xF0\x9F\x8E\xB5.mp3", false, "code page 932"},
        {longName, false, "259 bytes"},
    };
    for (const Case& c : cases) {
        CBackupArchive archive;
        std::string message;
        EXPECT_EQ(archive.AddFile(c.path, &message), c.result) << c.path;
        EXPECT_EQ(archive.GetEntryCount(), c.result ? 1u : 0u) << c.path;
        if (*c.why)
            EXPECT_NE(message.find(c.why), std::string::npos) << message;
        else
            EXPECT_TRUE(message.empty()) << message;
    }
}

TEST_F(ArchiveTest, FilesOfTwoGibibytesAreLeftOutAndSaidSo)
{
    Make("C:\\s\\huge.bin", "");
    std::filesystem::resize_file(Host("C:\\s\\huge.bin"), kMaxFileSize);
    Make("C:\\s\\largest.bin", "");
    std::filesystem::resize_file(Host("C:\\s\\largest.bin"), kMaxFileSize - 1);
    CBackupArchive archive;
    std::string message;
    // Leaving a file out for its size is not a failure: the result is true, and only the message
    // and the entry count show it.
    EXPECT_TRUE(archive.AddFile("C:\\s\\huge.bin", &message));
    EXPECT_EQ(archive.GetEntryCount(), 0u);
    EXPECT_NE(message.find("2 GiB"), std::string::npos);
    message.clear();
    EXPECT_TRUE(archive.AddFile("C:\\s\\largest.bin", &message));
    // 2147483647 / 10485760 is about 204.8, so there are 205 pieces, the last one partly filled.
    EXPECT_EQ(archive.GetEntryCount(), 205u);
    EXPECT_TRUE(message.empty());
}

TEST_F(ArchiveTest, TheListGrowsPastSixtyFiveThousandFiveHundredThirtySixPieces)
{
    // A count of 65536 no longer fits in 16 bits, so adding past it shows that the list is not
    // held to such a count.
    constexpr std::uint32_t kOldCeiling = 65536;
    Make("C:\\s\\empty.txt", "");
    Make("C:\\s\\three.bin", "");
    std::filesystem::resize_file(Host("C:\\s\\three.bin"), 25 * MiB);
    CBackupArchive archive;
    for (std::uint32_t i = 0; i < kOldCeiling; ++i)
        ASSERT_TRUE(archive.AddFile("C:\\s\\empty.txt"));
    std::string message;
    EXPECT_TRUE(archive.AddFile("C:\\s\\three.bin", &message));
    EXPECT_TRUE(message.empty()) << message;
    EXPECT_EQ(archive.GetEntryCount(), kOldCeiling + 3);
    // The 65539 records alone take 19923856 bytes; the cast keeps the product in 64 bits.
    EXPECT_EQ(archive.GetTotalSize(), 536u + std::uint64_t(kOldCeiling + 3) * 304 + 25 * MiB);
    // The size includes the piece's record, so it is the room the largest piece needs in a volume.
    EXPECT_EQ(archive.GetLargestPieceBytes(), 10 * MiB + 304);
    archive.Reset();
    EXPECT_EQ(archive.GetEntryCount(), 0u);
    EXPECT_EQ(archive.GetTotalSize(), 536u);
    EXPECT_EQ(archive.GetLargestPieceBytes(), 0u);
}

TEST_F(ArchiveTest, SourceThatGrewIsCopiedAsListed)
{
    Make("C:\\Data\\g.bin", Pattern(5000));
    CBackupArchive archive;
    ASSERT_TRUE(archive.AddFile("C:\\Data\\g.bin"));
    // The entry keeps the size found by AddFile, so the 4000 bytes added here are not copied.
    Make("C:\\Data\\g.bin", Pattern(9000));
    RecordingSink sink;
    ASSERT_EQ(WriteSet(archive, "C:\\Data\\", &sink), kLastVolume);
    EXPECT_EQ(sink.Calls("FileVerified").size(), 1u);
    const FILE_RECORD r = RecordAt(VolumePath(1), 536);
    EXPECT_EQ(r.dwSize, 5000u);
    EXPECT_EQ(Read(VolumePath(1)).size(), 536u + 304 + 5000);
}

TEST_F(ArchiveTest, SourceThatShrankEndsTheRunWithAnError)
{
    Make("C:\\Data\\s.bin", Pattern(200000));
    CBackupArchive archive;
    ASSERT_TRUE(archive.AddFile("C:\\Data\\s.bin"));
    Make("C:\\Data\\s.bin", Pattern(70000));
    std::filesystem::create_directories(Host("C:\\vol\\"));
    try {
        // A source that ends early is thrown as an exception, unlike one that cannot be opened,
        // which comes back as a result code.
        archive.WriteVolume(VolumePath(1), "C:\\Data\\", nullptr);
        FAIL() << "a short source must not be written as a full piece";
    } catch (const platform::FileException& e) {
        EXPECT_NE(std::string(e.what()).find("C:\\Data\\s.bin"), std::string::npos) << e.what();
    }
}

TEST_F(ArchiveTest, MissingSourceLeavesTheVolumeWithoutHeader)
{
    Make("C:\\Data\\a.txt", "a");
    Make("C:\\Data\\b.txt", "b");
    CBackupArchive archive;
    ASSERT_TRUE(archive.AddFile("C:\\Data\\a.txt"));
    ASSERT_TRUE(archive.AddFile("C:\\Data\\b.txt"));
    std::filesystem::remove(Host("C:\\Data\\b.txt"));
    std::filesystem::create_directories(Host("C:\\vol\\"));
    // This is the same code as for a volume that cannot be created; the name in the error text
    // tells that a source was the cause.
    EXPECT_EQ(archive.WriteVolume(VolumePath(1), "C:\\Data\\", nullptr), kWriteOpenFailed);
    EXPECT_NE(archive.GetErrorText().find("b.txt"), std::string::npos);
    VOLUME_HEADER header;
    // The failure comes after a.txt was taken, and no header is written then, so ReadHeader does
    // not accept the file as a last volume.
    EXPECT_NE(CBackupArchive::ReadHeader(VolumePath(1), header), kLastVolume);
}

TEST_F(ArchiveTest, VolumeThatCannotBeCreatedFailsToOpen)
{
    CBackupArchive archive;
    EXPECT_EQ(archive.WriteVolume("C:\\no such folder\\BKUP_001.KVA", "C:\\Data\\", nullptr), kWriteOpenFailed);
    EXPECT_EQ(archive.WriteVolume("Q:\\BKUP_001.KVA", "C:\\Data\\", nullptr), kWriteOpenFailed);
}

TEST_F(ArchiveTest, RecordsCarryTheSourceAttributesAndTimes)
{
    Make("C:\\Data\\t.txt", "times");
    // FILETIME counts steps of 100 ns, so the added 1234567 is 0.1234567 s and shows that times
    // are kept in full, not cut to seconds.
    const FILETIME write = U64ToFileTime(133000000000000000ull + 1234567);
    const FILETIME access = U64ToFileTime(133100000000000000ull + 7654321);
    ASSERT_TRUE(platform::SetFileTimes("C:\\Data\\t.txt", nullptr, &access, &write));
    ASSERT_TRUE(platform::SetFileAttributes("C:\\Data\\t.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    CBackupArchive archive;
    ASSERT_TRUE(archive.AddFile("C:\\Data\\t.txt"));
    ASSERT_EQ(WriteSet(archive, "C:\\Data\\", nullptr), kLastVolume);
    const FILE_RECORD r = RecordAt(VolumePath(1), 536);
    EXPECT_EQ(FileTimeToU64(r.ftLastWrite), FileTimeToU64(write));
    // The writer has read the source by now, yet the record holds the access time set before that.
    EXPECT_EQ(FileTimeToU64(r.ftLastAccess), FileTimeToU64(access));
    EXPECT_EQ(r.dwAttributes & FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY);
}

TEST_F(ArchiveTest, EveryVolumeOfASetCarriesOneIdentifier)
{
    for (int i = 0; i < 3; ++i)
        Make("C:\\Data\\f" + std::to_string(i), "x");
    CBackupArchive archive;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(archive.AddFile("C:\\Data\\f" + std::to_string(i)));
    RecordingSink sink;
    int inVolume = 0;
    // The && is evaluated before the choice and stops at its left side, so inVolume rises only on
    // BeginFile. Three files thus need three volumes.
    sink.answer = [&](const SinkCall& c) {
        if (c.op == "BeginVolume")
            inVolume = 0;
        return c.op == "BeginFile" && ++inVolume > 1 ? SinkAnswer::NextVolume : SinkAnswer::Go;
    };
    int volumes = 0;
    ASSERT_EQ(WriteSet(archive, "C:\\Data\\", &sink, &volumes), kLastVolume);
    ASSERT_EQ(volumes, 3);
    const std::uint32_t id = archive.GetSetId();
    EXPECT_LE(id, 32767u);
    for (int v = 1; v <= 3; ++v)
        EXPECT_EQ(HeaderOf(VolumePath(v)).dwSetId, id);
}

// Two sets begun in the same second must not share an identifier: each is
// drawn, not derived from the clock. Of 64 draws, all alike would happen by
// chance once in 32768^63.
TEST(SetIdentifier, IsDrawnAfreshForEverySetInTheRuntimeRange)
{
    std::set<std::uint32_t> drawn;
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t id = stored_path::DrawSetId();
        EXPECT_LE(id, 32767u);
        drawn.insert(id);
    }
    // Some repeat among 64 draws from 32768 values is likely enough, about 6 in 100 runs, so the
    // test asks only that they are not all alike.
    EXPECT_GT(drawn.size(), 1u);
}
