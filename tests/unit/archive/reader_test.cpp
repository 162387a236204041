/*
 * Restores volumes through CBackupArchive and checks the result code, the calls the sink receives
 * and the files left on the mapped drives. Some sets come from the real writer, while most volumes
 * are built by hand so that a single field can be made wrong. An archive object carries state from
 * one volume to the next, so multi-volume tests reuse one object in volume order and independent
 * cases take a new one. Two outcomes recur: a problem with one file is reported through FileError
 * and the volume goes on, while a broken volume or record layout ends the call with a failure
 * code.
 */
#include "archive_fixture.h"

#include "archive/stored_path.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "support/volume_builder.h"

using testsupport::RecordingSink;
using testsupport::SinkCall;
using testsupport::VolumeBuilder;

namespace {
constexpr std::uint32_t MiB = 1048576;
}

class ReaderTest : public ArchiveTest {
protected:
    // Writes a volume made by hand as C:\vol\BKUP_nnn.KVA.
    void Put(int n, const VolumeBuilder& builder) { Make(VolumePath(n), builder.Bytes()); }
};

TEST_F(ReaderTest, SetRoundTripsAcrossVolumesWithTimesAndAttributes)
{
    // Large enough that the set needs three volumes when the sink's answers limit each one to two
    // pieces, so this file has to be joined again across volumes.
    const std::string big = Pattern(25 * MiB, 7);
    // Both Japanese characters end in the byte 5C in code page 932, the code of a backslash, so a
    // bytewise search for separators would split these names.
    Make("C:\\Data\\My Folder\\ソ\\表.wma", big);
    Make("C:\\Data\\empty.txt", "");
    Make("C:\\Outside\\keep.txt", "outside");
    // FILETIME counts units of 100 nanoseconds. The odd 1 and 99 at the end are lost if a time is
    // rounded to whole microseconds or seconds on its way through the set.
    const FILETIME write = U64ToFileTime(132500000000000000ull + 1);
    const FILETIME access = U64ToFileTime(133500000000000000ull + 99);
    ASSERT_TRUE(platform::SetFileTimes("C:\\Data\\My Folder\\ソ\\表.wma", nullptr, &access, &write));
    ASSERT_TRUE(platform::SetFileAttributes("C:\\Outside\\keep.txt",
                                            FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));

    CBackupArchive writer;
    for (const char* path : {"C:\\Data\\empty.txt", "C:\\Data\\My Folder\\ソ\\表.wma", "C:\\Outside\\keep.txt"})
        ASSERT_TRUE(writer.AddFile(path));
    RecordingSink writeSink;
    writeSink.answer = testsupport::PiecesPerVolume(2);
    int volumes = 0;
    ASSERT_EQ(WriteSet(writer, "C:\\Data\\", &writeSink, &volumes), kLastVolume);
    ASSERT_EQ(volumes, 3);
    // Taken before write permission is added below, since that changes the very attributes to be
    // compared at the end.
    const DWORD outsideAttributes = platform::GetFileAttributes("C:\\Outside\\keep.txt");
    std::filesystem::permissions(Host("C:\\Outside\\keep.txt"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    // With the original gone, a file found here later can only have come from the restore.
    std::filesystem::remove_all(Host("C:\\Outside\\"));

    CBackupArchive reader;
    RecordingSink sink;
    HRESULT hr = kMoreVolumes;
    // One reader takes the volumes in order. Starting from kMoreVolumes enters the loop, and the
    // last volume or a failure leaves it.
    for (int v = 1; hr == kMoreVolumes; ++v)
        hr = reader.ReadVolume(VolumePath(v), "C:\\New\\", &sink);
    ASSERT_EQ(hr, kLastVolume);
    EXPECT_TRUE(sink.Calls("FileError").empty());

    // Times first: reading the contents may move the last access time.
    FILETIME a, w;
    ASSERT_TRUE(platform::GetFileTimes("C:\\New\\My Folder\\ソ\\表.wma", nullptr, &a, &w));
    EXPECT_EQ(FileTimeToU64(w), FileTimeToU64(write));
    EXPECT_EQ(FileTimeToU64(a), FileTimeToU64(access));
    // A plain comparison inside EXPECT_TRUE, so a failure does not print two 25 MiB strings.
    EXPECT_TRUE(Read("C:\\New\\My Folder\\ソ\\表.wma") == big);
    EXPECT_EQ(Read("C:\\New\\empty.txt"), "");
    EXPECT_EQ(Read("C:\\Outside\\keep.txt"), "outside") << "an absolute stored path goes back to its place";
    EXPECT_EQ(platform::GetFileAttributes("C:\\Outside\\keep.txt"), outsideAttributes);
}

TEST_F(ReaderTest, HeaderChecksInTheirOrder)
{
    CBackupArchive archive;
    VolumeBuilder first(0, 100, "C:\\Data\\", true);
    Put(1, first);
    // Leaves the archive expecting index 1 of set 100. The cases below are all judged against that
    // state, so they share this object.
    ASSERT_EQ(archive.ReadVolume(VolumePath(1), "C:\\New\\", nullptr), kMoreVolumes);

    struct Case {
        const char* name;
        std::string bytes;
        HRESULT expected;
    };
    // Indexes count from 0 while the file names count from 1: BKUP_002 is expected to hold index
    // 1.
    auto volume = [](std::uint16_t index, std::uint32_t set) { return VolumeBuilder(index, set, "C:\\Data\\").Bytes(); };
    std::string badVersion = volume(1, 100);
    badVersion[4] = 0x01;
    badVersion[5] = 0x00;
    std::string badSignature = volume(1, 100);
    badSignature[3] = 'X';
    // Where a volume breaks two rules, the result names the one checked first. Index 2 of set 101
    // is both foreign and out of order, and is reported as a set mismatch.
    const Case cases[] = {
        {"empty file", "", kBadSignature},
        {"ten bytes", "KVAC\x00\x01\x01\x00\x64\x00", kBadSignature},
        {"short header", volume(1, 100).substr(0, 535), kBadSignature},
        {"bad signature", badSignature, kBadSignature},
        {"version 01 00", badVersion, kBadVersion},
        {"other set", volume(1, 101), kVolumeSetMismatch},
        {"out of order", volume(2, 100), kVolumeOutOfOrder},
        {"other set and out of order", volume(2, 101), kVolumeSetMismatch},
    };
    for (const Case& c : cases) {
        Make(VolumePath(2), c.bytes);
        RecordingSink sink;
        EXPECT_EQ(archive.ReadVolume(VolumePath(2), "C:\\New\\", &sink), c.expected) << c.name;
        // A rejected header is not announced: the sink does not even hear BeginVolume.
        EXPECT_TRUE(sink.calls.empty()) << c.name;
    }
    EXPECT_EQ(archive.ReadVolume("C:\\vol\\missing.KVA", "C:\\New\\", nullptr), kVolumeOpenFailed);

    // The rejections left the set where it was: volume 2 of set 100 still fits.
    Make(VolumePath(2), volume(1, 100));
    EXPECT_EQ(archive.ReadVolume(VolumePath(2), "C:\\New\\", nullptr), kLastVolume);
    // A first volume starts a new set whatever came before.
    Make(VolumePath(1), volume(0, 555));
    EXPECT_EQ(archive.ReadVolume(VolumePath(1), "C:\\New\\", nullptr), kLastVolume);
    // The earlier set 100 was complete, yet the id now read is that of the newly begun set.
    EXPECT_EQ(archive.GetReadSetId(), 555u);
}

TEST_F(ReaderTest, VolumeWithoutRecordsEndsAtOnce)
{
    for (bool continued : {true, false}) {
        Put(1, VolumeBuilder(0, 9, "C:\\Data\\", continued));
        CBackupArchive archive;
        RecordingSink sink;
        // With no records to read, the continued flag alone decides both the result and the
        // closing call.
        EXPECT_EQ(archive.ReadVolume(VolumePath(1), "C:\\New\\", &sink), continued ? kMoreVolumes : kLastVolume);
        EXPECT_EQ(sink.Trace(), continued ? "BeginVolume VolumeDone" : "BeginVolume ArchiveDone");
        // The byte count includes the header, which is all there is in this volume.
        EXPECT_EQ(sink.calls.back().bytes, 536u);
        EXPECT_EQ(sink.calls.front().bytes, 0x7FFFFFFFu) << "bPercent 0 gives the unknown set size";
    }
}

TEST_F(ReaderTest, SetSizeIsEstimatedFromTheVolumeShare)
{
    VolumeBuilder builder(0, 9, "C:\\Data\\");
    builder.AddPiece("a.txt", std::string(1000, 'a'));
    // The share of the whole set, in percent, that this volume is said to make up.
    builder.Header().bPercent = 25;
    Put(1, builder);
    CBackupArchive archive;
    RecordingSink sink;
    ASSERT_EQ(archive.ReadVolume(VolumePath(1), "C:\\New\\", &sink), kLastVolume);
    // A record header takes 304 bytes, so the volume has 536 + 304 + 1000 = 1840 bytes. At 25
    // percent the set is estimated at 7360 bytes.
    EXPECT_EQ(sink.calls.front().bytes, (536u + 304 + 1000) * 100 / 25);
}

TEST_F(ReaderTest, ContinuationPieceWithoutItsFileIsAFileError)
{
    VolumeBuilder builder(0, 9, "C:\\Data\\");
    // Piece number 1 continues a file, but no piece 0 came before it, so there is nothing to
    // append to. The error must not keep the next file from being restored.
    builder.AddPiece("part.bin", "second half", 1);
    builder.AddPiece("next.txt", "next");
    Put(1, builder);
    CBackupArchive archive;
    RecordingSink sink;
    ASSERT_EQ(archive.ReadVolume(VolumePath(1), "C:\\New\\", &sink), kLastVolume);
    ASSERT_EQ(sink.Calls("FileError").size(), 1u);
    EXPECT_EQ(sink.Calls("FileError")[0].path, "C:\\New\\part.bin");
    EXPECT_FALSE(std::filesystem::exists(Host("C:\\New\\part.bin")));
    EXPECT_EQ(Read("C:\\New\\next.txt"), "next");
    // The skipped piece keeps its place: entry 1 is still the second piece.
    std::string path;
    EXPECT_FALSE(archive.GetEntryPath(0, path));
    ASSERT_TRUE(archive.GetEntryPath(1, path));
    EXPECT_EQ(path, "next.txt");
    // The count includes the skipped piece, so it is not the number of files restored.
    EXPECT_EQ(archive.GetReadEntryCount(), 2u);
}

TEST_F(ReaderTest, ReadOnlyFileIsRestoredOverAReadOnlyFile)
{
    Make("C:\\Data\\ro.txt", "new contents");
    ASSERT_TRUE(platform::SetFileAttributes("C:\\Data\\ro.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    CBackupArchive writer;
    ASSERT_TRUE(writer.AddFile("C:\\Data\\ro.txt"));
    ASSERT_EQ(WriteSet(writer, "C:\\Data\\", nullptr), kLastVolume);

    // Longer than the replacement, so writing over the old file without cutting it would leave a
    // visible tail.
    Make("C:\\New\\ro.txt", "old contents that are longer");
    // The archive bit is left out here and set in the stored file, so the final check shows that
    // the attributes come from the set and not from the replaced file.
    ASSERT_TRUE(platform::SetFileAttributes("C:\\New\\ro.txt", FILE_ATTRIBUTE_READONLY));
    CBackupArchive reader;
    RecordingSink sink;
    ASSERT_EQ(reader.ReadVolume(VolumePath(1), "C:\\New\\", &sink), kLastVolume);
    EXPECT_TRUE(sink.Calls("FileError").empty());
    EXPECT_EQ(Read("C:\\New\\ro.txt"), "new contents");
    EXPECT_EQ(platform::GetFileAttributes("C:\\New\\ro.txt"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
}

TEST_F(ReaderTest, DamagedPieceIsReportedMarkedUnusableAndNotPutInPlace)
{
    VolumeBuilder builder(0, 9, "C:\\Data\\");
    // AddPiece returns the record itself. Flipping one bit of its CRC makes the data fail the
    // check while the record's layout stays valid, so reading can go on to the next record.
    builder.AddPiece("dexright.dbk", "rights").dwCrc ^= 1;
    builder.AddPiece("Backup\\VtData.mdb", "database");
    Put(1, builder);
    CBackupArchive archive;
    RecordingSink sink;
    ASSERT_EQ(archive.ReadVolume(VolumePath(1), "C:\\New\\", &sink), kLastVolume);
    // The damaged piece gets a BeginFile but no FileDone, and the volume still ends normally.
    EXPECT_EQ(sink.Trace(), "BeginVolume BeginFile FileError BeginFile FileDone ArchiveDone");
    // Named where it is restored, as a piece whose file cannot be opened is.
    EXPECT_EQ(sink.Calls("FileError")[0].path, "C:\\New\\dexright.dbk");
    // The bytes reported with the error are the 6 of the data and the 304 of its record header, so
    // a caller adding up progress still counts the piece.
    EXPECT_EQ(sink.Calls("FileError")[0].bytes, 6u + 304);
    EXPECT_FALSE(std::filesystem::exists(Host("C:\\New\\dexright.dbk")));
    EXPECT_EQ(Read("C:\\New\\Backup\\VtData.mdb"), "database");
    std::string path;
    // Entry numbers follow the records in the volume, so the damaged one keeps index 0 but has no
    // usable path. An index past the last record gives false as well.
    EXPECT_FALSE(archive.GetEntryPath(0, path));
    ASSERT_TRUE(archive.GetEntryPath(1, path));
    EXPECT_EQ(path, "Backup\\VtData.mdb");
    EXPECT_FALSE(archive.GetEntryPath(2, path));
}

TEST_F(ReaderTest, RefusedPieceLeavesTheExistingFileAlone)
{
    VolumeBuilder builder(0, 9, "C:\\Data\\");
    builder.AddPiece("song.wma", "replacement");
    builder.AddPiece("fresh.wma", "new file");
    Put(1, builder);
    Make("C:\\New\\song.wma", "the user's song");
    // Both answers refuse the first file and whatever follows it in the volume. Stop ends the
    // whole run without a closing call. NextVolume ends only this volume, and as the header
    // announces no further one, the result is kLastVolume.
    for (SinkAnswer answer : {SinkAnswer::Stop, SinkAnswer::NextVolume}) {
        CBackupArchive archive;
        RecordingSink sink;
        sink.answer = [&](const SinkCall& c) { return c.op == "BeginFile" ? answer : SinkAnswer::Go; };
        const HRESULT hr = archive.ReadVolume(VolumePath(1), "C:\\New\\", &sink);
        EXPECT_EQ(hr, answer == SinkAnswer::Stop ? kStopped : kLastVolume);
        EXPECT_EQ(sink.Trace(),
                  answer == SinkAnswer::Stop ? "BeginVolume BeginFile" : "BeginVolume BeginFile ArchiveDone");
        // Opening the target when its piece is announced would already have cost the user the old
        // contents, so nothing may be touched before the sink has answered.
        EXPECT_EQ(Read("C:\\New\\song.wma"), "the user's song");
        EXPECT_FALSE(std::filesystem::exists(Host("C:\\New\\fresh.wma")));
    }
}

TEST_F(ReaderTest, ReadSinkProtocol)
{
    VolumeBuilder builder(0, 9, "C:\\Data\\", true);
    builder.AddPiece("one.bin", Pattern(MiB));
    builder.AddPiece("two.bin", "2");
    Put(1, builder);
    CBackupArchive archive;
    RecordingSink sink;
    ASSERT_EQ(archive.ReadVolume(VolumePath(1), "C:\\New\\", &sink), kMoreVolumes);
    // The one-byte file gets no FileProgress call, while the file of 1 MiB gets a single one.
    EXPECT_EQ(sink.Trace(), "BeginVolume BeginFile FileProgress FileDone BeginFile FileDone VolumeDone");
    EXPECT_EQ(sink.calls[1].path, "C:\\New\\one.bin");
    EXPECT_EQ(sink.calls[1].bytes, MiB + 304u);
    // Progress is told with the stored path, BeginFile with the path under the target folder.
    EXPECT_EQ(sink.calls[2].path, "one.bin");
    EXPECT_EQ(sink.calls[2].bytes, MiB);
    EXPECT_EQ(sink.calls.back().n, 2);
    // The running total covers the volume header, both record headers and the data: 536 + 304 +
    // 1048576 + 304 + 1 = 1049721 bytes.
    EXPECT_EQ(sink.calls.back().bytes, 536u + 304 + MiB + 304 + 1);

    // Stopping in the progress call leaves nothing of the unfinished file.
    CBackupArchive stopped;
    RecordingSink stopSink;
    stopSink.answer = [](const SinkCall& c) { return c.op == "FileProgress" ? SinkAnswer::Stop : SinkAnswer::Go; };
    EXPECT_EQ(stopped.ReadVolume(VolumePath(1), "C:\\Stop\\", &stopSink), kStopped);
    EXPECT_EQ(stopSink.Trace(), "BeginVolume BeginFile FileProgress");
    // is_empty throws for a folder that does not exist, so this also needs the target folder to
    // have been created before the stop.
    EXPECT_TRUE(std::filesystem::is_empty(Host("C:\\Stop\\")));

    // A volume-done answer of 0 stops the run after the volume.
    CBackupArchive last;
    RecordingSink lastSink;
    lastSink.answer = [](const SinkCall& c) { return c.op == "VolumeDone" ? SinkAnswer::Stop : SinkAnswer::Go; };
    // The volume itself was read in full. Without the sink's answer the result would be
    // kMoreVolumes, as in the first run.
    EXPECT_EQ(last.ReadVolume(VolumePath(1), "C:\\Last\\", &lastSink), kStopped);
}

TEST_F(ReaderTest, HostileAndDamagedRecords)
{
    struct Case {
        const char* name;
        // A function, so each volume is built only when its own case runs.
        std::function<std::string()> bytes;
        HRESULT expected;
        const char* errorPath;  // expected FileError path, or nullptr
    };
    // A path that leaves the target folder costs only its own file, and the volume is read to its
    // end. A record whose signature, size or count cannot be right ends the call, since the
    // position of the next record can no longer be relied on.
    const Case cases[] = {
        {"parent segments climbing out",
         [] {
             VolumeBuilder b(0, 9, "C:\\Data\\");
             b.AddPiece("My Folder\\..\\..\\escaped.txt", "evil");
             return b.Bytes();
         },
         kLastVolume, "C:\\New\\My Folder\\..\\..\\escaped.txt"},
        {"slash separators climbing out",
         [] {
             VolumeBuilder b(0, 9, "C:\\Data\\");
             b.AddPiece("a/../../escaped.txt", "evil");
             return b.Bytes();
         },
         kLastVolume, "C:\\New\\a/../../escaped.txt"},
        {"record larger than a piece",
         [] {
             VolumeBuilder b(0, 9, "C:\\Data\\");
             // Only the size field is raised above the limit; the volume still holds one byte of
             // data.
             b.AddPiece("a.txt", "x").dwSize = kPieceSize + 1;
             return b.Bytes();
         },
         kBadSignature, nullptr},
        {"record past the end",
         [] {
             VolumeBuilder b(0, 9, "C:\\Data\\");
             b.AddPiece("a.txt", std::string(5000, 'x'));
             // The whole volume would be 536 + 304 + 5000 = 5840 bytes. The cut leaves the header
             // and the record whole but takes 1000 bytes off the data.
             return b.Bytes().substr(0, 536 + 304 + 4000);
         },
         kBadSignature, nullptr},
        {"more records than the volume holds",
         [] {
             VolumeBuilder b(0, 9, "C:\\Data\\");
             b.AddPiece("ok.txt", "x");
             // One record is present, so the reader runs into the end of the file where the second
             // should begin.
             b.Header().dwRecords = 2;
             return b.Bytes();
         },
         kBadSignature, nullptr},
        {"record signature",
         [] {
             VolumeBuilder b(0, 9, "C:\\Data\\");
             b.AddPiece("a.txt", "x").szSignature[0] = 'X';
             return b.Bytes();
         },
         kBadSignature, nullptr},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(Host("C:\\New\\"));
        Make(VolumePath(1), c.bytes());
        CBackupArchive archive;
        RecordingSink sink;
        EXPECT_EQ(archive.ReadVolume(VolumePath(1), "C:\\New\\", &sink), c.expected) << c.name;
        if (c.errorPath) {
            ASSERT_EQ(sink.Calls("FileError").size(), 1u) << c.name;
            EXPECT_EQ(sink.Calls("FileError")[0].path, c.errorPath) << c.name;
        } else {
            // A failure of the whole volume has no file to be reported with, so it is explained by
            // the archive's error text.
            EXPECT_FALSE(archive.GetErrorText().empty()) << c.name;
        }
        // Two steps up from C:\New\My Folder lead to the root of the drive, so that is where a
        // path followed literally would put the file.
        EXPECT_FALSE(std::filesystem::exists(m_c / "escaped.txt")) << c.name;
        if (c.expected != kLastVolume) {
            EXPECT_FALSE(std::filesystem::exists(Host("C:\\New\\a.txt")))
                << c.name << ": nothing of a damaged record is written";
        }
    }
}

TEST_F(ReaderTest, AbsoluteStoredPathsUnderTheBaseOrAtTheirPlace)
{
    struct Case {
        const char* stored;
        bool underBase;
        const char* restoredAt;  // nullptr: refused through OnFileError
    };
    // Under the base the drive letter becomes a folder, with its letter case kept and either kind
    // of slash accepted. Refused there are a path relative to a drive's current folder, a drive
    // that is not a letter, and a bare root that names no file.
    const Case cases[] = {
        {"C:\\Elsewhere\\abs.txt", false, "C:\\Elsewhere\\abs.txt"},
        {"C:\\Elsewhere\\abs.txt", true, "C:\\New\\C\\Elsewhere\\abs.txt"},
        {"c:/Elsewhere/abs.txt", true, "C:\\New\\c\\Elsewhere\\abs.txt"},
        {"C:..\\..\\escaped.txt", true, nullptr},
        {"1:\\escaped.txt", true, nullptr},
        {"C:\\", true, nullptr},
    };
    for (const Case& c : cases) {
        // Both places are cleared, so the existence checks below speak for this case alone.
        std::filesystem::remove_all(Host("C:\\New\\"));
        std::filesystem::remove_all(Host("C:\\Elsewhere\\"));
        VolumeBuilder builder(0, 9, "C:\\Data\\");
        builder.AddPiece(c.stored, "absolute");
        Put(1, builder);
        CBackupArchive archive;
        archive.SetAbsolutePathsUnderBase(c.underBase);
        RecordingSink sink;
        EXPECT_EQ(archive.ReadVolume(VolumePath(1), "C:\\New\\", &sink), kLastVolume) << c.stored;
        if (c.restoredAt) {
            EXPECT_EQ(Read(c.restoredAt), "absolute") << c.stored;
        } else {
            EXPECT_EQ(sink.Calls("FileError").size(), 1u) << c.stored;
        }
        EXPECT_FALSE(std::filesystem::exists(m_c / "escaped.txt")) << c.stored;
        // The original place may come into being only when the file is restored there, not as a
        // side effect of a restore under the base or of a refusal.
        EXPECT_EQ(std::filesystem::exists(Host("C:\\Elsewhere\\")), c.restoredAt && !c.underBase) << c.stored;
    }
}

// Volumes that break the rules of pieces and records: restore and verify
// find the same damage, and neither calls a broken file intact.
TEST_F(ReaderTest, BrokenPieceRulesAreDamageToRestoreAndVerifyAlike)
{
    // A piece that is followed by another of the same file has to be exactly this long. The cases
    // use it wherever the size should not be the fault under test.
    const std::string full(kPieceSize, 'f');
    struct Case {
        const char* name;
        std::function<std::string()> bytes;
        HRESULT expected;
        std::size_t fileErrors;
    };
    // Faults in the order or layout of records condemn the volume and are not charged to a file.
    // The last two cases keep a valid layout, so the volume is read to its end and each unusable
    // piece counts as a file error.
    const Case cases[] = {
        {"pieces out of order",
         [&] {
             VolumeBuilder b(0, 9, "C:\\Data\\");
             b.AddPiece("a.bin", full);
             b.AddPiece("a.bin", full, 2);
             b.AddPiece("a.bin", "end", 1);
             return b.Bytes();
         },
         kBadSignature, 0},
        {"piece repeated",
         [&] {
             VolumeBuilder b(0, 9, "C:\\Data\\");
             b.AddPiece("a.bin", full);
             b.AddPiece("a.bin", full, 1);
             b.AddPiece("a.bin", "end", 1);
             return b.Bytes();
         },
         kBadSignature, 0},
        {"short piece before a continuation",
         [&] {
             VolumeBuilder b(0, 9, "C:\\Data\\");
             // Five bytes are fine for a last piece. It is the continuation after them that makes
             // the volume invalid.
             b.AddPiece("a.bin", "short");
             b.AddPiece("a.bin", "end", 1);
             return b.Bytes();
         },
         kBadSignature, 0},
        {"continuation of another file",
         [&] {
             VolumeBuilder b(0, 9, "C:\\Data\\");
             b.AddPiece("a.bin", full);
             b.AddPiece("b.bin", "end", 1);
             return b.Bytes();
         },
         kBadSignature, 0},
        {"record count lower than the records",
         [&] {
             VolumeBuilder b(0, 9, "C:\\Data\\");
             b.AddPiece("a.bin", "one");
             b.AddPiece("b.bin", "two");
             // Two records follow a header that announces none, so a reader that trusted the count
             // would pass over both files and report success.
             b.Header().dwRecords = 0;
             return b.Bytes();
         },
         kBadSignature, 0},
        {"bytes after the last record",
         [&] {
             VolumeBuilder b(0, 9, "C:\\Data\\");
             b.AddPiece("a.bin", "one");
             // The four extra bytes belong to no record, so the file has to end exactly where the
             // last record does.
             return b.Bytes() + "tail";
         },
         kBadSignature, 0},
        {"continuation flag neither 0 nor 1",
         [&] {
             VolumeBuilder b(0, 9, "C:\\Data\\");
             b.AddPiece("a.bin", "one");
             b.Header().bContinued = 2;
             return b.Bytes();
         },
         kBadSignature, 0},
        {"set beginning with a continuation",
         [&] {
             VolumeBuilder b(0, 9, "C:\\Data\\");
             // Piece 1 opens the set, so the user's own a.bin is the only file of that name it
             // could be appended to.
             b.AddPiece("a.bin", "foreign", 1);
             return b.Bytes();
         },
         kLastVolume, 1},
        {"continuation of a damaged piece",
         [&] {
             VolumeBuilder b(0, 9, "C:\\Data\\");
             b.AddPiece("a.bin", full).dwCrc ^= 1;
             // This piece is sound in itself, but the start of its file was rejected. It cannot be
             // used either and makes the second error.
             b.AddPiece("a.bin", "end", 1);
             return b.Bytes();
         },
         kLastVolume, 2},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(Host("C:\\New\\"));
        // A file the user already has: a foreign continuation must not grow it.
        Make("C:\\New\\a.bin", "mine");
        Make(VolumePath(1), c.bytes());

        CBackupArchive reader;
        RecordingSink readSink;
        EXPECT_EQ(reader.ReadVolume(VolumePath(1), "C:\\New\\", &readSink), c.expected) << c.name;
        EXPECT_EQ(readSink.Calls("FileError").size(), c.fileErrors) << c.name;
        // The error text is for failures of the volume. Errors of single files leave it empty.
        EXPECT_EQ(reader.GetErrorText().empty(), c.expected == kLastVolume) << c.name;
        // The case table does not say whether a first piece has replaced the user's file, so the
        // checks look for text that occurs only in pieces that must not be appended.
        const std::string restored = Read("C:\\New\\a.bin");
        EXPECT_EQ(restored.find("foreign"), std::string::npos) << c.name << ": nothing appended to a file of its own";
        EXPECT_EQ(restored.find("end"), std::string::npos) << c.name << ": no misplaced piece appended";

        // A new object and sink, so nothing carries over from the restore. Verifying must arrive
        // at the same result, the same number of file errors and the same presence of an error
        // text.
        CBackupArchive verifier;
        RecordingSink verifySink;
        EXPECT_EQ(verifier.VerifyVolume(VolumePath(1), "C:\\Data\\", &verifySink), c.expected) << c.name;
        EXPECT_EQ(verifySink.Calls("FileError").size(), c.fileErrors) << c.name;
        EXPECT_EQ(verifier.GetErrorText().empty(), c.expected == kLastVolume) << c.name;
    }
}

TEST_F(ReaderTest, TextFieldsWithoutTerminatorStayWithinTheirBytes)
{
    VolumeBuilder builder(0, 9, "C:\\Data\\");
    // Fills the field to its last byte. A reader looking for a terminator would run on into the
    // header fields behind it.
    std::memset(builder.Header().szSourceDir, 'D', 260);
    // 260 bytes of path in folders of 49 letters, no terminator.
    std::string longPath(260, 'p');
    // Separators fall at 49, 99, 149, 199 and 249, which leaves a last name of 10 letters. One
    // unbroken name of 260 bytes would exceed the 255 that common file systems allow.
    for (std::size_t i = 49; i < longPath.size(); i += 50)
        longPath[i] = '\\';
    FILE_RECORD& record = builder.AddPiece("x", "data");
    // Replaces the short path given to AddPiece with all 260 bytes and, as intended here, no room
    // for a terminator.
    std::memcpy(record.szPath, longPath.data(), 260);
    Put(1, builder);
    std::string sourceDir;
    ASSERT_EQ(CBackupArchive::ReadSourceDir(VolumePath(1), sourceDir), kLastVolume);
    EXPECT_EQ(sourceDir, std::string(260, 'D'));
    CBackupArchive archive;
    RecordingSink sink;
    ASSERT_EQ(archive.ReadVolume(VolumePath(1), "C:\\New\\", &sink), kLastVolume);
    ASSERT_EQ(sink.Calls("BeginFile").size(), 1u);
    // The announced path has to be the whole field and nothing from the record fields after it.
    EXPECT_EQ(sink.Calls("BeginFile")[0].path, "C:\\New\\" + longPath);
}

// Pieces the filter refuses are read past: not written, not reported, and a
// refused continuation is no file error. A file whose last piece is full is
// put in place when a refused piece follows it, not kept for a next piece.
TEST_F(ReaderTest, PiecesTheFilterRefusesAreReadPastUnwritten)
{
    // The first volume ends with a full piece of span.bin and the second opens with its tail, so
    // the refusal has to hold across the volume change.
    VolumeBuilder first(0, 9, "C:\\Data\\", true);
    first.AddPiece("full.bin", Pattern(kPieceSize, 1));
    first.AddPiece("skip.txt", "skipped");
    first.AddPiece("span.bin", Pattern(kPieceSize, 2));
    Put(1, first);
    VolumeBuilder second(1, 9, "C:\\Data\\");
    second.AddPiece("span.bin", "tail", 1);
    second.AddPiece("kept.txt", "kept");
    Put(2, second);

    CBackupArchive archive;
    std::vector<std::string> asked;
    // The filter sees the record and the stored path, and false means that the piece is read past.
    // Noting each question shows later when it was asked and with which values.
    ASSERT_TRUE(archive.SetPieceFilter([&](const FILE_RECORD& record, const std::string& storedPath) {
        asked.push_back(storedPath + " " + std::to_string(record.wPiece) + " " + std::to_string(record.dwSize));
        return storedPath != "skip.txt" && storedPath != "span.bin";
    }));
    // One sink collects the calls of both volumes, so the checks after the second read cover the
    // whole run.
    RecordingSink sink;
    ASSERT_EQ(archive.ReadVolume(VolumePath(1), "C:\\New\\", &sink), kMoreVolumes);
    EXPECT_TRUE(archive.WasRestored("C:\\New\\full.bin"));
    // Refused pieces still count as entries, so the numbering matches the records in the volume,
    // but GetEntryPath gives no path for them.
    EXPECT_EQ(archive.GetReadEntryCount(), 3u);
    std::string path;
    EXPECT_TRUE(archive.GetEntryPath(0, path));
    EXPECT_FALSE(archive.GetEntryPath(1, path));
    EXPECT_FALSE(archive.GetEntryPath(2, path));
    ASSERT_EQ(archive.ReadVolume(VolumePath(2), "C:\\New\\", &sink), kLastVolume);

    EXPECT_TRUE(Read("C:\\New\\full.bin") == Pattern(kPieceSize, 1));
    EXPECT_EQ(Read("C:\\New\\kept.txt"), "kept");
    EXPECT_FALSE(std::filesystem::exists(Host("C:\\New\\skip.txt")));
    EXPECT_FALSE(std::filesystem::exists(Host("C:\\New\\span.bin")));
    // Looks through every recorded call and not only the errors, as a refused file must not show
    // up in progress or completion calls either.
    for (const SinkCall& call : sink.calls) {
        EXPECT_EQ(call.path.find("skip.txt"), std::string::npos) << call.op;
        EXPECT_EQ(call.path.find("span.bin"), std::string::npos) << call.op;
    }
    EXPECT_TRUE(sink.Calls("FileError").empty());
    // The filter is asked once for each piece in volume order, including the continuation of a
    // file already refused. The numbers are the piece number and the data size, such as 7 for the
    // text "skipped" and 4 for "tail".
    const std::vector<std::string> expected = {"full.bin 0 " + std::to_string(kPieceSize), "skip.txt 0 7",
                                               "span.bin 0 " + std::to_string(kPieceSize), "span.bin 1 4",
                                               "kept.txt 0 4"};
    EXPECT_EQ(asked, expected);
}
