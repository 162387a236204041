// The index of a whole set and the reading of its files from their pieces,
// without any file system in between.
#include "archive_fixture.h"

#include "archive/set_data.h"
#include "archive/set_index.h"
#include "support/volume_builder.h"

#include <cerrno>
#include <cstddef>
#include <map>

using testsupport::VolumeBuilder;

namespace {

struct Piece {
    std::string path;  // code page 932
    std::string data;
    std::uint16_t piece = 0;
};

class SetIndexTest : public ArchiveTest {
protected:
    // Volume index n of set 5 as C:\vol\BKUP_nnn.KVA; change may alter its bytes.
    std::string Put(std::uint16_t n, bool continued, const std::vector<Piece>& pieces,
                    const std::function<void(std::string&)>& change = {})
    {
        VolumeBuilder volume(n, 5, "C:\\Src\\", continued);
        for (const Piece& piece : pieces)
            volume.AddPiece(piece.path, piece.data, piece.piece);
        // Any change is made to the finished volume, after the builder's work, so altered data no
        // longer fits its stored CRC.
        std::string bytes = volume.Bytes();
        if (change)
            change(bytes);
        Make(VolumePath(n + 1), bytes);
        return VolumePath(n + 1);
    }

    // Builds the index; the problems reported go to problems.
    void Build(const std::vector<std::string>& volumes)
    {
        // An empty path stands for a missing volume. A set with damage or gaps still has to build:
        // trouble goes to problems, one line each, and not into the result. A failed ASSERT leaves
        // only this helper, and the calling test goes on.
        ASSERT_TRUE(index.Build(volumes, {}, [this](const std::string& problem) { problems += problem + "\n"; }));
    }

    // Every file shown, by path, with its bytes read whole (or the error).
    std::map<std::string, std::string> Files()
    {
        // Each call makes a new reader over the same index. A test that calls this twice and wants
        // a problem named once therefore needs the naming to be remembered beyond a single
        // CSetData.
        CSetData data(index, [this](const std::string& problem) { problems += problem + "\n"; });
        std::map<std::string, std::string> files;
        for (std::uint32_t node = 1; node < index.NodeCount(); ++node) {
            if (index.Node(node).IsFolder())
                continue;
            std::string bytes(index.Node(node).size, '\0');
            // One read covers the whole file, so a single damaged or missing piece turns its entry
            // into an error text. A negative result is an errno value with its sign changed.
            const long got = data.Read(node, 0, std::uint32_t(bytes.size()), bytes.data());
            files[index.PathOf(node)] = got < 0 ? "error " + std::to_string(-got) : bytes.substr(0, std::size_t(got));
        }
        return files;
    }

    // Goes down from the root, one name per step. "Music\\nothing" gives bytes 0 to 5, then 6 to
    // 13; start becomes 14, past the size of 13, and the loop ends. Paths must hold the index's
    // converted names, because a code page 932 trail byte 0x5C would be cut here as a separator.
    std::uint32_t Find(const std::string& path) const
    {
        std::uint32_t node = CSetIndex::kRoot;
        std::size_t start = 0;
        while (node != CSetIndex::kNone && start <= path.size()) {
            const std::size_t end = std::min(path.find('\\', start), path.size());
            node = index.Lookup(node, path.substr(start, end - start));
            start = end + 1;
        }
        return node;
    }

    CSetIndex index;
    std::string problems;
};

// 10 MiB of one byte, then its number: the first piece of a file.
std::string FullPiece(char fill)
{
    return std::string(kPieceSize, fill);
}

}  // namespace

TEST_F(SetIndexTest, ASpanningSetIsATreeWhoseFilesReadAsStored)
{
    const std::string big = FullPiece('a') + FullPiece('b') + "tail";
    const std::string v1 = Put(0, true, {{"z.txt", "last by name"}, {"Music\\big.bin", big.substr(0, kPieceSize)}},
                               [](std::string& bytes) {
                                   FILE_RECORD record;
                                   // The first record, that of z.txt, directly follows the header.
                                   // It is copied out and back because its place in the buffer
                                   // need not be aligned for a FILE_RECORD.
                                   std::memcpy(&record, bytes.data() + kHeaderSize, sizeof record);
                                   record.dwAttributes = FILE_ATTRIBUTE_READONLY;
                                   record.ftLastWrite = {123, 456};
                                   std::memcpy(bytes.data() + kHeaderSize, &record, sizeof record);
                               });
    // The last file has the bytes 95 5C both in its name and as its contents: the name has to come
    // out converted, the contents unchanged.
    const std::string v2 = Put(1, false,
                               {{"Music\\big.bin", big.substr(kPieceSize, kPieceSize), 1},
                                {"Music\\big.bin", big.substr(2 * kPieceSize), 2},
                                {"Music\\\x83\x5C\\\x95\x5C.wma", "\x95\x5C"}});
    Build({v1, v2});
    EXPECT_EQ(problems, "");
    EXPECT_EQ(index.FileCount(), 3u);
    // Children sorted by name: Music, z.txt.
    const SetNode& root = index.Node(CSetIndex::kRoot);
    ASSERT_EQ(root.count, 2u);
    EXPECT_EQ(index.Name(index.Node(root.first)), "Music");
    EXPECT_EQ(index.Name(index.Node(root.first + 1)), "z.txt");
    const std::uint32_t z = Find("z.txt");
    ASSERT_NE(z, CSetIndex::kNone);
    EXPECT_EQ(index.Node(z).attributes, DWORD(FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(index.Node(z).lastWrite.dwLowDateTime, 123u);
    EXPECT_EQ(index.Node(z).lastWrite.dwHighDateTime, 456u);
    EXPECT_EQ(Find("Music\\nothing"), CSetIndex::kNone);
    EXPECT_EQ(Find("z.txt\\below"), CSetIndex::kNone);

    const std::map<std::string, std::string> files = Files();
    EXPECT_TRUE(files.at("Music\\big.bin") == big);
    // Their trail bytes 0x5C divide no folders.
    EXPECT_EQ(files.at("Music\\ソ\\表.wma"), "\x95\x5C");
    EXPECT_EQ(files.at("z.txt"), "last by name");
    // A read across two pieces, and one past the end.
    CSetData data(index, {});
    char across[8];
    // The read starts 4 bytes before the end of the first piece, so it takes 4 bytes from each of
    // two pieces.
    ASSERT_EQ(data.Read(Find("Music\\big.bin"), kPieceSize - 4, 8, across), 8);
    EXPECT_EQ(std::string(across, 8), "aaaabbbb");
    EXPECT_EQ(data.Read(Find("Music\\big.bin"), big.size(), 8, across), 0);
    EXPECT_EQ(data.Read(Find("Music\\big.bin"), big.size() - 2, 8, across), 2);
}

// A damaged piece or a missing volume fails the reads of what it held only,
// named once.
TEST_F(SetIndexTest, DamagedAndMissingPiecesFailOnlyTheirReads)
{
    const std::string big = FullPiece('a') + FullPiece('b') + "end";
    // The member volumes is a function because the rows write to the same paths, starting with
    // BKUP_001.KVA. Written all at once, the volumes of a later row would replace those of an
    // earlier one.
    struct Row {
        const char* name;
        std::function<std::vector<std::string>()> volumes;
        std::map<std::string, std::string> files;
        std::vector<std::string> named;
    };
    const Row rows[] = {
        {"a damaged piece",
         [&] {
             // The last byte of the volume is the final one of bad.txt, so good.txt still passes
             // its CRC.
             return std::vector<std::string>{Put(0, false, {{"good.txt", "good"}, {"bad.txt", "bad!"}},
                                                 [](std::string& bytes) { bytes.back() ^= 1; })};
         },
         {{"good.txt", "good"}, {"bad.txt", "error " + std::to_string(EIO)}},
         {"bad.txt: piece 1 in C:\\vol\\BKUP_001.KVA is damaged (CRC mismatch)"}},
        {"a missing middle volume",
         [&] {
             return std::vector<std::string>{Put(0, true, {{"big.bin", big.substr(0, kPieceSize)}}), "",
                                             Put(2, false, {{"big.bin", "end", 2}, {"after.txt", "after"}})};
         },
         {{"big.bin", "error " + std::to_string(EIO)}, {"after.txt", "after"}},
         {"volume 2 is missing", "big.bin: pieces of it are missing"}},
        {"missing last volumes",
         [&] {
             // The only volume is marked as continued, which is how the index can tell that the
             // list ends too early.
             return std::vector<std::string>{Put(0, true, {{"big.bin", big.substr(0, kPieceSize)}})};
         },
         {{"big.bin", "error " + std::to_string(EIO)}},
         {"the volumes after volume 1 are missing", "big.bin: pieces of it are missing"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        problems.clear();
        Build(row.volumes());
        EXPECT_EQ(Files(), row.files);
        // Read again: nothing is named twice.
        Files();
        for (const std::string& named : row.named) {
            const std::size_t at = problems.find(named);
            EXPECT_NE(at, std::string::npos) << named << "\n" << problems;
            // If the text was not found at all, at + 1 wraps round to 0 and this search finds
            // nothing either, so only the check above fails.
            EXPECT_EQ(problems.find(named, at + 1), std::string::npos) << named << "\n" << problems;
        }
    }
    // What exists of a file with pieces missing reads, up to where they are.
    problems.clear();
    Build({Put(0, true, {{"big.bin", big.substr(0, kPieceSize)}}), "", Put(2, false, {{"big.bin", "end", 2}})});
    const std::uint32_t node = Find("big.bin");
    // The gap keeps its full 10 MiB: piece number 2 puts its 3 bytes at 20 MiB, so the size is 20
    // MiB + 3 although the middle piece is absent.
    EXPECT_EQ(index.Node(node).size, big.size());
    CSetData data(index, {});
    std::string bytes(kPieceSize, '\0');
    EXPECT_EQ(data.Read(node, 0, kPieceSize, bytes.data()), long(kPieceSize));
    EXPECT_TRUE(bytes == big.substr(0, kPieceSize));
    // The first of the 2 bytes exists and the second lies in the gap. The read fails as a whole;
    // it is not cut short as it would be at the end of the file.
    EXPECT_EQ(data.Read(node, kPieceSize - 1, 2, bytes.data()), -EIO);
    EXPECT_EQ(data.Read(node, 2 * kPieceSize, 3, bytes.data()), 3);
    EXPECT_EQ(bytes.substr(0, 3), "end");
    EXPECT_FALSE(data.HasEveryPiece(node));
}

// Sets built to hurt: nothing they hold is shown outside the tree, and what
// is left out is named.
TEST_F(SetIndexTest, HostileSetsShowOnlyWhatStaysInside)
{
    const auto sizeLies = [](std::string& bytes) {
        FILE_RECORD record;
        // Skips the first record and its 2 bytes of data, "aa", to reach the record of b.txt, so
        // this fits only sets whose first file has 2 bytes. The 1000 bytes then claimed are more
        // than the volume has left, and c.txt behind it is lost as well.
        const std::size_t second = kHeaderSize + kRecordSize + 2;
        std::memcpy(&record, bytes.data() + second, sizeof record);
        record.dwSize = 1000;
        std::memcpy(bytes.data() + second, &record, sizeof record);
    };
    struct Row {
        const char* name;
        std::vector<Piece> pieces;
        std::function<void(std::string&)> change;
        std::map<std::string, std::string> files;
        std::vector<std::string> named;
    };
    const Row rows[] = {
        {"climbing out",
         {{"..\\escaped.txt", "x"}, {"a\\..\\..\\up.txt", "x"}, {"a\\..\\in.txt", "in"}},
         {},
         {{"in.txt", "in"}},
         {"..\\escaped.txt: not shown", "a\\..\\..\\up.txt: not shown"}},
        {"absolute paths",
         {{"C:\\Elsewhere\\abs.txt", "abs"}, {"C:..\\..\\x.txt", "x"}, {"1:\\y.txt", "y"}},
         {},
         {{"C\\Elsewhere\\abs.txt", "abs"}},
         {"C:..\\..\\x.txt: not shown", "1:\\y.txt: not shown"}},
        {"not code page 932",
         {{"bad\x81.txt", "x"}, {"ok.txt", "ok"}},
         {},
         {{"ok.txt", "ok"}},
         {"bad\\x81.txt: not shown"}},
        {"two files of one name",
         {{"dup.txt", "first"}, {"other.txt", "o"}, {"dup.txt", "second"}},
         {},
         {{"dup.txt", "second"}, {"other.txt", "o"}},
         {"dup.txt: stored twice"}},
        {"a file and a folder of one name",
         {{"x", "file"}, {"x\\y.txt", "y"}},
         {},
         {{"x\\y.txt", "y"}},
         {"x: not shown: a folder has its name"}},
        {"a record lying about its size",
         {{"a.txt", "aa"}, {"b.txt", "bb"}, {"c.txt", "cc"}},
         sizeLies,
         {{"a.txt", "aa"}},
         {"record 1 has an impossible size"}},
        {"a header claiming four billion records",
         {{"a.txt", "aa"}},
         [](std::string& bytes) {
             // The count in the header is not taken at its word. Records are numbered from 0 in
             // the reports, so a.txt is record 0, and record 1 is the first one for which the
             // volume has no bytes.
             const std::uint32_t records = 0xFFFFFFFF;
             std::memcpy(bytes.data() + offsetof(VOLUME_HEADER, dwRecords), &records, sizeof records);
         },
         {{"a.txt", "aa"}},
         {"record 1 is damaged"}},
        {"a continuation that cannot follow",
         {{"a.txt", "short"}, {"a.txt", "more", 1}, {"b.txt", "b"}},
         {},
         {{"a.txt", "short"}},
         {"piece 1 follows a piece shorter than 10 MiB"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        problems.clear();
        Build({Put(0, false, row.pieces, row.change)});
        // Files() has to run before the search below, because reading can add to problems too.
        EXPECT_EQ(Files(), row.files);
        for (const std::string& named : row.named)
            EXPECT_NE(problems.find(named), std::string::npos) << named << "\n" << problems;
    }
}
