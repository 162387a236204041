/*
 * Checks what can be learned from a volume's header alone, and the numeric values of the result
 * codes. Each header case puts one prepared file, or none, at the first volume's path and asks
 * three static readers about it. They must agree on the result and leave their output untouched on
 * failure.
 */
#include "archive_fixture.h"

#include "archive/result_codes.h"
#include "support/volume_builder.h"

using testsupport::VolumeBuilder;

TEST_F(ArchiveTest, HeaderOnlyChecks)
{
    std::string badVersion = VolumeBuilder(0, 7, "C:\\Data\\").Bytes();
    // The signature fills bytes 0 to 3 and the version bytes 4 and 5, so each altered copy fails
    // one check and would pass the other.
    badVersion[4] = 0x01;
    badVersion[5] = 0x00;
    std::string badSignature = VolumeBuilder(0, 7, "C:\\Data\\").Bytes();
    badSignature[0] = 'k';
    // Only the header is looked at: a later volume of any set is valid here.
    const std::string laterVolume = VolumeBuilder(4, 7, "C:\\Data\\").Bytes();
    struct Case {
        const char* name;
        const std::string* bytes;  // nullptr: no file
        HRESULT expected;
    };
    // Cuts of a valid volume, so only the length is wrong; 535 is one byte less than the 536-byte
    // header.
    const std::string empty, tenBytes = laterVolume.substr(0, 10), short535 = laterVolume.substr(0, 535);
    const Case cases[] = {
        {"missing", nullptr, kVolumeOpenFailed},
        {"empty", &empty, kBadSignature},
        {"ten bytes", &tenBytes, kBadSignature},
        {"535 bytes", &short535, kBadSignature},
        {"signature", &badSignature, kBadSignature},
        {"version", &badVersion, kBadVersion},
        {"valid", &laterVolume, kLastVolume},
    };
    for (const Case& c : cases) {
        // Clears the previous case's file, or the missing case would find one. Removing a file
        // that is not there is no error.
        std::filesystem::remove(Host(VolumePath(1)));
        if (c.bytes)
            Make(VolumePath(1), *c.bytes);
        VOLUME_HEADER header;
        EXPECT_EQ(CBackupArchive::ReadHeader(VolumePath(1), header), c.expected) << c.name;
        // A starting value that no volume here carries shows whether a failed call wrote to its
        // output.
        std::uint32_t setId = 12345;
        EXPECT_EQ(CBackupArchive::ReadSetId(VolumePath(1), setId), c.expected) << c.name;
        EXPECT_EQ(setId, c.expected == kLastVolume ? 7u : 12345u) << c.name;
        std::string sourceDir = "untouched";
        EXPECT_EQ(CBackupArchive::ReadSourceDir(VolumePath(1), sourceDir), c.expected) << c.name;
        EXPECT_EQ(sourceDir, c.expected == kLastVolume ? "C:\\Data\\" : "untouched") << c.name;
    }
}

TEST_F(ArchiveTest, SourceDirInCodePage932ReadsBackAsUtf8)
{
    // "C:\ソ\" in code page 932: the trail byte of ソ is a backslash.
    Make(VolumePath(1), VolumeBuilder(0, 7, std::string("C:\\\x83\x5C\\")).Bytes());
    std::string sourceDir;
    ASSERT_EQ(CBackupArchive::ReadSourceDir(VolumePath(1), sourceDir), kLastVolume);
    // The bytes 83 5C have to be decoded as one character. Taken singly, 5C would read as another
    // separator.
    EXPECT_EQ(sourceDir, "C:\\ソ\\");
}

TEST(VolumeFormat, ResultCodesCompareAsTheirValues)
{
    EXPECT_EQ(kLastVolume, 0);
    EXPECT_EQ(kMoreVolumes, 1);
    EXPECT_EQ(kStopped, 2);
    const std::pair<HRESULT, std::uint32_t> failures[] = {
        {kBadSignature, 0x80000001},      {kBadVersion, 0x80000002},       {kVolumeOutOfOrder, 0x80000003},
        {kVolumeSetMismatch, 0x80000004}, {kVolumeOpenFailed, 0x80000005}, {kWriteOpenFailed, 0x80000006},
        {kFileFailed, 0x80000007},        {kCallOutOfOrder, 0x80000008},
    };
    for (const auto& [code, value] : failures) {
        // The failure codes have their top bit set, so they are negative as a signed HRESULT and
        // are compared with the table as unsigned values.
        EXPECT_EQ(std::uint32_t(code), value);
        EXPECT_LT(code, 0);
    }
}

// The table's own check finds a value that two codes share.
static_assert(!AllDistinct(std::array<HRESULT, 3>{kStopped, kFileFailed, kStopped}));
