// The set runs that the wizard and kvbackup share: the same failure gives
// both the same result, whose text names the file and the system error, and
// the wizard logs it.
#include "context/wizard_context.h"
#include "archive/volume_set.h"
#include "backupset/set_reader.h"
#include "backupset/set_writer.h"
#include "support/recording_sink.h"
#include "support/test_dir.h"
#include "support/volume_builder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>

#include <sys/mount.h>

namespace fs = std::filesystem;
using testsupport::RecordingSink;
using testsupport::SinkCall;
using testsupport::TestDir;

namespace {

class SetRunTest : public ::testing::Test {
protected:
    SetRunTest()
    {
        m_c = dir.AddDrive('C', {.type = "fixed"});
        m_e = dir.AddDrive('E', {.type = "fixed"});
    }

    void AddDriveE(testsupport::DriveDecl decl) { m_e = dir.AddDrive('E', decl); }

    fs::path Host(const std::string& drivePath) const
    {
        return TestDir::OnDrive(drivePath[0] == 'E' ? m_e : m_c, drivePath);
    }
    void Make(const std::string& drivePath, const std::string& data) const
    {
        TestDir::WriteFile(Host(drivePath), data);
    }

    // a.txt, b.txt, c.txt under C:\Src\, listed in the archive.
    void ListSources(CBackupArchive& archive) const
    {
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            Make(std::string("C:\\Src\\") + name, std::string(1000, name[0]));
            ASSERT_TRUE(archive.AddFile(std::string("C:\\Src\\") + name));
        }
    }

    // The set of ListSources on E:, two pieces on the first volume and one
    // on the second.
    void WriteTwoVolumes() const
    {
        CBackupArchive archive;
        ListSources(archive);
        RecordingSink sink;
        sink.answer = testsupport::PiecesPerVolume(2);
        int volume = 0;
        ASSERT_TRUE(
            WriteSet(archive, "C:\\Src\\", &sink, volume, [](int n) { return VolumePath("E:\\", n); }).Complete());
        ASSERT_EQ(volume, 2);
    }

    // The last line of the wizard's log; empty when there is none.
    std::string LastLogLine() const
    {
        // The test folder holds XDG_STATE_HOME.
        std::ifstream log(dir.Root() / "state" / "korvale" / CWizardContext::kRunLog);
        std::string line, last;
        while (std::getline(log, line))
            last = line;
        return last;
    }

    TestDir dir;
    fs::path m_c;
    fs::path m_e;
};

class SetFailureTest;

struct FailureCase {
    const char* name;
    bool restore;                                  // else a backup
    std::function<void(SetFailureTest&)> arrange;  // after the list or set is made, before the run
    HRESULT code;
    int error;
    std::vector<std::string> named;  // what the text must name
};

class SetFailureTest : public SetRunTest, public ::testing::WithParamInterface<FailureCase> {
public:
    using SetRunTest::AddDriveE;
    using SetRunTest::Host;
    using SetRunTest::Make;
    using SetRunTest::WriteTwoVolumes;
};

// "2024-05-01 13:45:00 " in front of the logged text.
bool StartsWithTimestamp(const std::string& line)
{
    const std::string shape = "dddd-dd-dd dd:dd:dd ";
    if (line.size() < shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != shape[i])
            return false;
    return true;
}

// The run as kvbackup makes it: volumes in one folder, no sink of its own.
SetResult RunAsTool(const FailureCase& c, CBackupArchive& archive)
{
    int volume = 0;
    if (!c.restore)
        return WriteSet(archive, "C:\\Src\\", nullptr, volume, [](int n) { return VolumePath("E:\\", n); });
    return ReadSet(archive, "C:\\Out\\", nullptr, volume, [&](int n, std::string& path, std::string&) {
        path = VolumePath("E:\\", n);
        return true;
    });
}

TEST_P(SetFailureTest, ToolAndWizardGetTheSameResult)
{
    const FailureCase& c = GetParam();
    SetResult results[2];
    for (int wizard = 0; wizard < 2; ++wizard) {
        SCOPED_TRACE(wizard ? "wizard" : "kvbackup");
        fs::remove_all(m_e);
        AddDriveE({.type = "fixed"});
        fs::remove_all(Host("C:\\Out\\"));
        fs::remove_all(Host("C:\\Src\\"));
        CWizardContext context;
        context.SetDriveRoot("E:\\");
        context.SetVolumePrefix(kVolumePrefix);
        if (c.restore)
            WriteTwoVolumes();
        else
            ListSources(context.GetArchive());
        c.arrange(*this);
        if (wizard) {
            EXPECT_FALSE(c.restore ? context.RestoreData("C:\\Out\\") : context.BackupData("C:\\Src\\"));
            results[wizard] = context.GetRunResult();
        } else {
            results[wizard] = RunAsTool(c, context.GetArchive());
        }
        const SetResult& result = results[wizard];
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.error, c.error);
        for (const std::string& part : c.named)
            EXPECT_NE(result.text.find(part), std::string::npos) << result.text << " does not name " << part;
        if (c.restore) {
            // What was restored before the failure stays.
            EXPECT_TRUE(fs::exists(Host("C:\\Out\\a.txt")));
        } else {
            // The volume the run failed on is gone.
            EXPECT_FALSE(fs::exists(Host("E:\\BKUP_001.KVA")));
        }
    }
    EXPECT_EQ(results[0].text, results[1].text);
    const std::string logged = LastLogLine();
    EXPECT_TRUE(StartsWithTimestamp(logged)) << logged;
    EXPECT_EQ(logged.substr(std::min<std::size_t>(logged.size(), 20)),
              std::string(c.restore ? "restore" : "backup") + " failed: " + results[1].text);
}

// Flips the signature of the record at offset in a volume of E:.
void DamageRecord(SetFailureTest& test, const std::string& volume, std::size_t offset)
{
    std::fstream file(test.Host(volume), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(std::streamoff(offset));
    file.write("XXXX", 4);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, SetFailureTest,
    ::testing::Values(FailureCase{"SourceVanished",
                                  false,
                                  [](SetFailureTest& test) { fs::remove(test.Host("C:\\Src\\b.txt")); },
                                  kWriteOpenFailed,
                                  0,
                                  {"C:\\Src\\b.txt", std::strerror(ENOENT)}},
                      FailureCase{"SourceUnreadable",
                                  false,
                                  [](SetFailureTest& test) {
                                      fs::remove(test.Host("C:\\Src\\b.txt"));
                                      fs::create_directory(test.Host("C:\\Src\\b.txt"));
                                  },
                                  kWriteOpenFailed,
                                  0,
                                  {"C:\\Src\\b.txt", std::strerror(EISDIR)}},
                      FailureCase{"MediumFull",
                                  false,
                                  [](SetFailureTest& test) { test.AddDriveE({.type = "fixed", .capacity = 2000}); },
                                  kFileFailed,
                                  ENOSPC,
                                  {"E:\\BKUP_001.KVA", std::strerror(ENOSPC)}},
                      FailureCase{"VolumeMissingMidSet",
                                  true,
                                  [](SetFailureTest& test) { fs::remove(test.Host("E:\\BKUP_002.KVA")); },
                                  kVolumeOpenFailed,
                                  0,
                                  {"E:\\BKUP_002.KVA", std::strerror(ENOENT)}},
                      FailureCase{
                          "DamagedPiece",
                          true,
                          [](SetFailureTest& test) { DamageRecord(test, "E:\\BKUP_001.KVA", 536 + 304 + 1000); },
                          kBadSignature,
                          0,
                          {"E:\\BKUP_001.KVA", "record 1 is damaged"}}),
    [](const ::testing::TestParamInfo<FailureCase>& row) { return std::string(row.param.name); });

TEST_F(SetRunTest, ReadSetKeepsWhatAStopLeaves)
{
    WriteTwoVolumes();
    CBackupArchive archive;
    RecordingSink sink;
    sink.answer = [](const SinkCall& c) { return c.op == "VolumeDone" ? SinkAnswer::Stop : SinkAnswer::Go; };
    int volume = 0;
    const SetResult result = ReadSet(archive, "C:\\Out\\", &sink, volume, [](int n, std::string& path, std::string&) {
        path = VolumePath("E:\\", n);
        return true;
    });
    EXPECT_EQ(result.code, kStopped);
    EXPECT_TRUE(result.text.empty()) << result.text;
    EXPECT_EQ(TestDir::ReadFile(Host("C:\\Out\\b.txt")), std::string(1000, 'b'));
    EXPECT_FALSE(fs::exists(Host("C:\\Out\\c.txt")));
}

TEST_F(SetRunTest, ReadSetTellsWhyItFoundNoVolume)
{
    WriteTwoVolumes();
    CBackupArchive archive;
    int volume = 0;
    const SetResult result =
        ReadSet(archive, "C:\\Out\\", nullptr, volume, [](int n, std::string& path, std::string& error) {
            path = VolumePath("E:\\", n);
            error = "volume " + std::to_string(n) + " is elsewhere";
            return n == 1;
        });
    EXPECT_EQ(result.code, kVolumeOpenFailed);
    EXPECT_EQ(result.text, "volume 2 is elsewhere");
    EXPECT_EQ(volume, 2);
    EXPECT_TRUE(fs::exists(Host("C:\\Out\\b.txt")));
}

TEST_F(SetRunTest, StopByTheSinkIsNotLogged)
{
    CWizardContext context;
    context.SetDriveRoot("E:\\");
    context.SetVolumePrefix(kVolumePrefix);
    ListSources(context.GetArchive());
    RecordingSink sink;
    sink.answer = [](const SinkCall& c) { return c.op == "FileDone" ? SinkAnswer::Stop : SinkAnswer::Go; };
    context.SetArchiveSink(&sink);
    EXPECT_FALSE(context.BackupData("C:\\Src\\"));
    EXPECT_EQ(context.GetRunResult().code, kStopped);
    EXPECT_FALSE(fs::exists(Host("E:\\BKUP_001.KVA")));
    EXPECT_EQ(LastLogLine(), "");
}

TEST(CheckNextVolume, IndexAndSetInTheReadersOrder)
{
    struct Case {
        std::uint16_t index;
        std::uint32_t setId;
        std::uint32_t wanted;
        HRESULT expected;
    };
    const Case cases[] = {
        {0, 77, 0, kHeaderValid},      // a first volume begins any set
        {1, 5, 0, kVolumeOutOfOrder},  // wanted first, found second
        {2, 5, 2, kHeaderValid},      {2, 6, 2, kVolumeSetMismatch},
        {3, 5, 2, kVolumeOutOfOrder}, {3, 6, 2, kVolumeSetMismatch},  // the set is checked before the index
        {0, 5, 2, kVolumeOutOfOrder},
    };
    for (const Case& c : cases) {
        VOLUME_HEADER header{};
        header.wVolume = c.index;
        header.dwSetId = c.setId;
        EXPECT_EQ(CheckNextVolume(header, 5, c.wanted), c.expected)
            << "index " << c.index << " set " << c.setId << " wanted " << c.wanted;
    }
}

}  // namespace

// A folder bind-mounted on another for the life of the object: a medium that
// a test can pull and replace under a mount-point drive.
class BindMount {
public:
    BindMount(const fs::path& from, const fs::path& onto) : m_onto(onto)
    {
        m_mounted = ::mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    ~BindMount() { Pull(); }
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;

    bool Mounted() const { return m_mounted; }
    void Pull()
    {
        if (m_mounted)
            ::umount2(m_onto.c_str(), MNT_DETACH);
        m_mounted = false;
    }

private:
    fs::path m_onto;
    bool m_mounted = false;
};

namespace {

// Changes the volume file at path in place, its identity kept: bytes
// appended, or a header of another set written over its first bytes.
void ChangeInPlace(const fs::path& path, bool grow, bool otherHeader)
{
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    if (grow) {
        file.seekp(0, std::ios::end);
        file << "more";
    }
    if (otherHeader) {
        testsupport::VolumeBuilder other(0, 4242, "C:\\Other\\");
        const std::string header = other.Bytes().substr(0, kHeaderSize);
        file.seekp(0);
        file.write(header.data(), std::streamsize(header.size()));
    }
}

std::string VolumeName(int volume)
{
    return VolumePath("", volume);
}

}  // namespace

// A run stopped after the medium under E: was swapped for one holding an
// older set deletes nothing on the new medium, and a volume that passed its
// verify pass is never deleted; without a swap, only an unverified volume
// goes, and only while it is as the run left it: a file of the same identity
// that is not (what a file system that numbers its files afresh at each
// mount shows of another medium's file) stays.
TEST_F(SetRunTest, AStopDeletesOnlyTheUnverifiedVolumeThisRunMade)
{
    enum class Change { None, Grown, OtherHeader };
    struct Case {
        const char* name;
        const char* stopAt;  // the sink call that stops the run
        int stopVolume;      // in this volume
        bool swap;           // the medium is swapped just before the stop
        Change change;       // the unfinished volume changed in place just before the stop
        HRESULT code;        // of the run: the unfinished volume's medium gone fails it
        std::vector<std::string> keptOnFirst;
        std::vector<std::string> goneFromFirst;
    };
    const Case cases[] = {
        {"verified, kept", "VolumeDone", 1, false, Change::None, kStopped, {"BKUP_001.KVA"}, {}},
        {"verified, then swapped", "VolumeDone", 1, true, Change::None, kStopped, {"BKUP_001.KVA"}, {}},
        {"unverified, deleted", "FileDone", 2, false, Change::None, kStopped, {"BKUP_001.KVA"}, {"BKUP_002.KVA"}},
        {"unverified, then swapped", "FileDone", 2, true, Change::None, kFileFailed, {"BKUP_001.KVA"}, {}},
        {"unverified, deleted while verified",
         "FileVerified",
         2,
         false,
         Change::None,
         kStopped,
         {"BKUP_001.KVA"},
         {"BKUP_002.KVA"}},
        {"unverified, grown meanwhile",
         "FileVerified",
         2,
         false,
         Change::Grown,
         kStopped,
         {"BKUP_001.KVA", "BKUP_002.KVA"},
         {}},
        {"unverified, another set's header meanwhile",
         "FileVerified",
         2,
         false,
         Change::OtherHeader,
         kStopped,
         {"BKUP_001.KVA", "BKUP_002.KVA"},
         {}},
    };
    const std::string older = "an older set's volume";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path slot = dir.Root() / "slot";
        const fs::path first = dir.Root() / "first";
        const fs::path second = dir.Root() / "second";
        fs::remove_all(first);
        fs::remove_all(second);
        fs::create_directories(slot);
        fs::create_directories(first);
        TestDir::WriteFile(second / "BKUP_001.KVA", older);
        TestDir::WriteFile(second / "BKUP_002.KVA", older);
        AddDriveE({.path = slot.string(), .type = "removable", .mountPoint = true});
        auto inserted = std::make_unique<BindMount>(first, slot);
        if (!inserted->Mounted()) {
            std::cout << "skipped: a medium cannot be mounted here (" << std::strerror(errno) << ")" << std::endl;
            return;
        }
        std::unique_ptr<BindMount> swapped;

        CBackupArchive archive;
        ListSources(archive);
        RecordingSink sink;
        int volume = 0;
        const auto perVolume = testsupport::PiecesPerVolume(2);
        sink.answer = [&](const SinkCall& call) {
            if (call.op == c.stopAt && volume == c.stopVolume) {
                if (c.swap) {
                    inserted->Pull();
                    swapped = std::make_unique<BindMount>(second, slot);
                }
                ChangeInPlace(first / VolumeName(volume), c.change == Change::Grown, c.change == Change::OtherHeader);
                return SinkAnswer::Stop;
            }
            return perVolume(call);
        };
        const SetResult result =
            WriteSet(archive, "C:\\Src\\", &sink, volume, [](int n) { return VolumePath("E:\\", n); });
        EXPECT_EQ(result.code, c.code);
        const bool deleted = !c.goneFromFirst.empty();
        EXPECT_EQ(result.removedVolume, deleted ? VolumePath("E:\\", c.stopVolume) : std::string());
        swapped.reset();
        inserted.reset();
        for (const std::string& name : c.keptOnFirst)
            EXPECT_TRUE(fs::exists(first / name)) << name;
        for (const std::string& name : c.goneFromFirst)
            EXPECT_FALSE(fs::exists(first / name)) << name;
        EXPECT_EQ(TestDir::ReadFile(second / "BKUP_001.KVA"), older);
        EXPECT_EQ(TestDir::ReadFile(second / "BKUP_002.KVA"), older);
    }
}
