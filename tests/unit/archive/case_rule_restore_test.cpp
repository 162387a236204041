// A restore onto targets that compare names by different rules: a folder
// that tells letter case apart, a drive declared to ignore it (a declared
// capacity, so temporaries have names), and exFAT through its FUSE driver.
// A second stored file whose place folds onto one restored before it is
// refused and named; the first stays whole. Files named like temporaries are
// restored like any other.
#include "archive/backup_archive.h"
#include "platform/case_rule.h"
#include "platform/file_system.h"
#include "support/loop_filesystem.h"
#include "support/recording_sink.h"
#include "support/test_dir.h"
#include "support/volume_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testsupport::DriveDecl;
using testsupport::LoopFilesystem;
using testsupport::RecordingSink;
using testsupport::TestDir;
using testsupport::VolumeBuilder;

namespace {

struct Stored {
    std::string path;
    std::string data;
    DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
};

struct Refusal {
    std::string path;    // as the sink is told it, under the target folder
    std::string reason;  // a part of the reason given
};

struct Row {
    const char* name;
    std::vector<Stored> stored;
    // What the target folder holds afterwards (relative path -> data) and
    // which pieces are refused, where names compare exactly and where they
    // ignore letter case (there the paths compare without it too).
    std::map<std::string, std::string> exact;
    std::vector<Refusal> exactRefusals;
    std::map<std::string, std::string> folded;
    std::vector<Refusal> foldedRefusals;
    // A file restored read-only where the file system keeps the mode.
    const char* readOnly = nullptr;
};

const std::vector<Row>& Rows()
{
    static const std::vector<Row> rows = {
        {"names that only differ in letter case",
         {{"Abc.wma", "first"}, {"abc.wma", "second"}},
         {{"Abc.wma", "first"}, {"abc.wma", "second"}},
         {},
         {{"Abc.wma", "first"}},
         {{"abc.wma", "letter case from T:\\Row\\Abc.wma"}}},
        {"folders that only differ in letter case",
         {{"DIR\\a.txt", "one"}, {"Dir\\a.txt", "two"}, {"Dir\\b.txt", "three"}},
         {{"DIR/a.txt", "one"}, {"Dir/a.txt", "two"}, {"Dir/b.txt", "three"}},
         {},
         {{"DIR/a.txt", "one"}, {"DIR/b.txt", "three"}},
         {{"Dir\\a.txt", "letter case from T:\\Row\\DIR\\a.txt"}}},
        // As a set names the database copy a second time: the later copy wins.
        {"a file stored twice",
         {{"x.txt", "first"}, {"x.txt", "second"}},
         {{"x.txt", "second"}},
         {},
         {{"x.txt", "second"}},
         {}},
        {"files named like temporaries",
         {{"a.txt", "data"}, {".~a.txt.kvtmp", "user's"}, {".~b.txt.0123456789abcdef.kvtmp", "also user's"}},
         {{"a.txt", "data"}, {".~a.txt.kvtmp", "user's"}, {".~b.txt.0123456789abcdef.kvtmp", "also user's"}},
         {},
         {{"a.txt", "data"}, {".~a.txt.kvtmp", "user's"}, {".~b.txt.0123456789abcdef.kvtmp", "also user's"}},
         {}},
        {"a read-only file",
         {{"ro.txt", "read only", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE}},
         {{"ro.txt", "read only"}},
         {},
         {{"ro.txt", "read only"}},
         {},
         "T:\\Row\\ro.txt"},
    };
    return rows;
}

std::map<std::string, std::string> WithoutCase(const std::map<std::string, std::string>& files)
{
    std::map<std::string, std::string> upper;
    for (const auto& [path, data] : files)
        upper[platform::UpperAscii(path)] = data;
    return upper;
}

// Every file under folder, by its path relative to it ('/' between folders).
std::map<std::string, std::string> FilesUnder(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).generic_string()] = TestDir::ReadFile(entry.path());
    return files;
}

class CaseRuleRestoreTest : public ::testing::Test {
protected:
    CaseRuleRestoreTest() { dir.AddDrive('E', {.type = "fixed"}); }

    // Restores each row's set into T:\Row\ and checks what it left there.
    void RestoreRows(const fs::path& target, bool foldsNames, bool keepsReadOnly)
    {
        for (const Row& row : Rows()) {
            SCOPED_TRACE(row.name);
            fs::remove_all(target / "Row");
            VolumeBuilder builder(0, 7, "C:\\Data\\");
            for (const Stored& file : row.stored)
                builder.AddPiece(file.path, file.data).dwAttributes = file.attributes;
            TestDir::WriteFile(TestDir::OnDrive(dir.Root() / "drive_E", "E:\\BKUP_001.KVA"), builder.Bytes());

            CBackupArchive archive;
            RecordingSink sink;
            std::vector<std::string> reasons;
            sink.answer = [&](const testsupport::SinkCall& call) {
                if (call.op == "FileError")
                    reasons.push_back(archive.GetFileErrorText());
                return SinkAnswer::Go;
            };
            ASSERT_EQ(archive.ReadVolume("E:\\BKUP_001.KVA", "T:\\Row\\", &sink), kLastVolume)
                << archive.GetErrorText();

            // Every file there: a temporary left behind would be one too many.
            const std::map<std::string, std::string> files = FilesUnder(target / "Row");
            if (foldsNames) {
                EXPECT_EQ(WithoutCase(files), WithoutCase(row.folded));
            } else {
                EXPECT_EQ(files, row.exact);
            }
            const auto errors = sink.Calls("FileError");
            const std::vector<Refusal>& refused = foldsNames ? row.foldedRefusals : row.exactRefusals;
            ASSERT_EQ(errors.size(), refused.size());
            for (std::size_t i = 0; i < refused.size(); ++i) {
                EXPECT_EQ(errors[i].path, "T:\\Row\\" + refused[i].path);
                EXPECT_NE(reasons[i].find(refused[i].reason), std::string::npos) << reasons[i];
            }
            if (row.readOnly && keepsReadOnly) {
                EXPECT_EQ(platform::GetFileAttributes(row.readOnly) & FILE_ATTRIBUTE_READONLY,
                          DWORD(FILE_ATTRIBUTE_READONLY));
            }
        }
    }

    TestDir dir;
};

TEST_F(CaseRuleRestoreTest, AFolderThatTellsCaseApartTakesEveryName)
{
    const fs::path target = dir.AddDrive('T', {.type = "fixed"});
    RestoreRows(target, false, true);
}

TEST_F(CaseRuleRestoreTest, ADriveDeclaredToIgnoreCaseKeepsTheFirstOfNamesThatFold)
{
    const fs::path target = dir.AddDrive('T', {.type = "fixed", .capacity = 64 << 20, .ignoreCase = "1"});
    RestoreRows(target, true, true);
}

TEST_F(CaseRuleRestoreTest, ExfatThroughFuseKeepsTheFirstOfNamesThatFold)
{
    const LoopFilesystem exfat(dir.Root(), "exfat", LoopFilesystem::Type::Exfat, 64ull << 20);
    if (!exfat.Ready()) {
        std::cout << "skipped, exFAT cannot be mounted here: " << exfat.WhyNot() << std::endl;
        return;
    }
    dir.AddDrive('T', {.path = exfat.MountPoint().string(), .type = "fixed"});
    // exFAT keeps no Unix mode, and its FUSE driver drops the read-only bit.
    RestoreRows(exfat.MountPoint(), true, false);
}

}  // namespace
