// Which files a restore run brought back whole: the pieces of a file that was
// cut into several must all be read intact, and a failed piece counts
// whatever its file's other pieces did.
#include "context/wizard_context.h"
#include "archive/volume_set.h"
#include "support/test_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using testsupport::TestDir;

namespace {

// Sizes used to find a piece's data in a volume. The header stands at the start, and one record
// stands before the data of each piece.
constexpr std::uint64_t kHeaderBytes = 536;
constexpr std::uint64_t kRecordBytes = 304;
// Equals 10 * 1024 * 1024. CDInfo.db is made 50 bytes longer, so it is cut into a full piece and
// one of 50 bytes.
constexpr std::uint64_t kPieceBytes = 10485760;

// Flips the byte at offset of the host file.
void FlipByte(const std::filesystem::path& file, std::uint64_t offset)
{
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    stream.seekg(std::streamoff(offset));
    // XOR with a nonzero value changes the byte whatever it was. The get moves the stream position
    // on, hence the second seek before the put.
    const char byte = char(stream.get() ^ 0x5A);
    stream.seekp(std::streamoff(offset));
    stream.put(byte);
}

}  // namespace

TEST(RestoredFilesTest, AFileCountsOnlyWhenEveryPieceWasReadIntact)
{
    const struct {
        const char* what;
        int damagedPiece;  // of the two-piece file; -1: none
    } cases[] = {
        {"both pieces intact", -1},
        {"first piece damaged", 0},
        {"second piece damaged", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestDir dir;
        const std::filesystem::path drive = dir.AddDrive('C', {.type = "fixed"});
        const std::string rights(100, 'r');
        const std::string database(200, 'd');
        TestDir::WriteFile(TestDir::OnDrive(drive, "C:\\Data\\Backup\\dexright.dbk"), rights);
        TestDir::WriteFile(TestDir::OnDrive(drive, "C:\\Data\\Backup\\VtData.mdb"), database);
        TestDir::WriteFile(TestDir::OnDrive(drive, "C:\\Data\\Backup\\CDInfo.db"), std::string(kPieceBytes + 50, 'c'));
        TestDir::WriteFile(TestDir::OnDrive(drive, "C:\\Data\\Backup\\MDInfo.db"), "md");
        std::filesystem::create_directories(TestDir::OnDrive(drive, "C:\\Set"));
        CBackupArchive archive;
        for (const char* file : {"dexright.dbk", "VtData.mdb", "CDInfo.db", "MDInfo.db"})
            ASSERT_TRUE(archive.AddFile(std::string("C:\\Data\\Backup\\") + file));
        ASSERT_EQ(archive.WriteVolume(VolumePath("C:\\Set\\", 1), "C:\\Data\\", nullptr), kLastVolume);
        if (c.damagedPiece >= 0) {
            // Files lie in the order they were added, so this sums to 536 + 304 + 100 + 304 + 200
            // + 304 = 1748, the first data byte of CDInfo.db.
            const std::uint64_t firstPiece =
                kHeaderBytes + kRecordBytes + rights.size() + kRecordBytes + database.size() + kRecordBytes;
            // Damaging piece 0 flips offset 1748. Piece 1 starts one full piece and one record
            // later, at 1748 + 10485760 + 304 = 10487812.
            FlipByte(TestDir::OnDrive(drive, VolumePath("C:\\Set\\", 1)),
                     firstPiece + std::uint64_t(c.damagedPiece) * (kPieceBytes + kRecordBytes));
        }

        CWizardContext context;
        context.SetDriveRoot("C:\\Set\\");
        context.SetVolumePrefix(kVolumePrefix);
        // The restore as a whole reports success in the damaged rows too, so only WasRestored
        // tells which file did not come back whole.
        EXPECT_TRUE(context.RestoreData("C:\\Restored\\"));
        EXPECT_TRUE(context.WasRestored("C:\\Restored\\Backup\\dexright.dbk"));
        EXPECT_TRUE(context.WasRestored("C:\\Restored\\Backup\\MDInfo.db"));
        EXPECT_EQ(context.WasRestored("C:\\Restored\\Backup\\CDInfo.db"), c.damagedPiece < 0);
        EXPECT_FALSE(context.WasRestored("C:\\Data\\Backup\\CDInfo.db")) << "where it was backed up from";
    }
}
