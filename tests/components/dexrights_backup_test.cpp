/*
 * Runs the backup component as its callers do, through CoCreateInstance, and checks the HRESULT,
 * the values told to the progress sink and the file on disk. Backup() makes one component per call
 * and releases it. The component gets paths on drive C:, while the checks read the same file
 * through the host folder behind that drive. A good run leaves the header line followed by the
 * store's bytes; failed and stopped runs leave no new file, though a read-only older one must
 * survive untouched.
 */
#include "recording_progress_sink.h"
#include "rights_installation.h"

#include "interfaces/dexrights_backup.h"
#include "interfaces/dexrights_results.h"
#include "components/rights_store/rights_backup_file.h"
#include "platform/com.h"
#include "platform/file_system.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testsupport::TestDir;

namespace {

constexpr char16_t kBackupFile[] = u"C:\\Backup\\dexright.dbk";

class DexRightsBackupTest : public RightsInstallation {
protected:
    DexRightsBackupTest()
    {
        Register(CLSID_DexRightsBackup, DEXRIGHTS_LIBRARY);
        // The component does not create folders (see the "no such folder" row below), so the
        // target folder has to exist before each test.
        fs::create_directories(m_drive / "Backup");
    }

    // What the wizard does: the component created, asked once, released.
    HRESULT Backup(IDexProgressSink* sink, const IID& sinkIid = IID_IDexProgressSink, const char16_t* path = kBackupFile)
    {
        IDexRightsBackup* component = nullptr;
        const HRESULT created = platform::CoCreateInstance(CLSID_DexRightsBackup, nullptr, CLSCTX_INPROC_SERVER,
                                                           IID_IDexRightsBackup, reinterpret_cast<void**>(&component));
        EXPECT_EQ(created, S_OK);
        // There is no component to call after a failed creation, so the function ends here.
        if (FAILED(created))
            return created;
        // The interface id goes along with the pointer, so a test can pass a good sink under an id
        // the component has no use for.
        const HRESULT hr = component->Backup(path, &sinkIid, sink);
        EXPECT_EQ(component->Release(), 0u);
        return hr;
    }

    fs::path BackupFile() const { return m_drive / "Backup" / "dexright.dbk"; }
};

TEST_F(DexRightsBackupTest, SavesTheStoreWithProgressFrom0To100)
{
    // The expected values follow 100 * k / (licences + 1): three licences give steps of 25, none
    // gives just 0 and 100.
    const struct {
        std::size_t licences;
        std::vector<std::int32_t> progress;
    } cases[] = {
        {0, {0, 100}},
        {1, {0, 50, 100}},
        {3, {0, 25, 50, 75, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.licences);
        ASSERT_TRUE(rights_store::Save(kStore, Licences(c.licences)));
        // Being longer than the new backup, the old file would show any bytes left over from it in
        // the comparison.
        TestDir::WriteFile(BackupFile(), "an older backup, longer than the new one will be");
        RecordingProgressSink sink;
        EXPECT_EQ(Backup(&sink), S_OK);
        EXPECT_EQ(sink.values, c.progress);

        // The store's own bytes behind the header line that marks the file.
        EXPECT_EQ(TestDir::ReadFile(BackupFile()),
                  std::string(rights_backup::kHeaderLine) + TestDir::ReadFile(StoreFile()));
        std::vector<rights_store::Licence> saved;
        EXPECT_TRUE(rights_backup::Read("C:\\Backup\\dexright.dbk", saved));
        EXPECT_EQ(saved, Licences(c.licences));
    }
}

// A non-zero answer at any step stops the backup there, and no part of a
// backup file is left behind, not even the older one it was replacing.
TEST_F(DexRightsBackupTest, StopsAsSoonAsTheSinkAnswersNonZero)
{
    ASSERT_TRUE(rights_store::Save(kStore, Licences(3)));
    const std::vector<std::int32_t> all = {0, 25, 50, 75, 100};
    // Stopping at index 2, for example, must leave {0, 25, 50} recorded. The last index stops at
    // 100, where even a backup that has got to its end must be gone.
    for (std::size_t stopAt = 0; stopAt < all.size(); ++stopAt) {
        for (std::int32_t answer : {1, -1, 2}) {
            SCOPED_TRACE(testing::Message() << "stop at " << all[stopAt] << " with " << answer);
            TestDir::WriteFile(BackupFile(), "an older backup");
            RecordingProgressSink sink;
            sink.answer = [&](std::int32_t value) { return value == all[stopAt] ? answer : 0; };
            EXPECT_EQ(Backup(&sink), E_ABORT);
            EXPECT_EQ(sink.values, std::vector<std::int32_t>(all.begin(), all.begin() + std::ptrdiff_t(stopAt) + 1));
            EXPECT_FALSE(fs::exists(BackupFile()));
        }
    }
}

TEST_F(DexRightsBackupTest, FailsWhenTheStoreOrTheFileCannotBeUsed)
{
    // WithCrc gives the store text a matching checksum, so those rows fail on the backup file
    // alone; the damaged row carries a checksum that does not match.
    const struct {
        const char* name;
        std::optional<std::string> store;  // contents of the store file; nothing: no file
        bool readOnlyOlderFile;
        const char16_t* path;
        HRESULT result;
    } cases[] = {
        {"no store", std::nullopt, false, kBackupFile, DEXRIGHTS_E_STORE},
        {"damaged store", "KORVALE-RIGHTS 1\nKV-1\tx\t\nCRC32 00000000\n", false, kBackupFile, DEXRIGHTS_E_STORE},
        {"read-only older backup", WithCrc("KORVALE-RIGHTS 1\nKV-1\tx\t\n"), true, kBackupFile, DEXRIGHTS_E_WRITE},
        {"no such folder", WithCrc("KORVALE-RIGHTS 1\nKV-1\tx\t\n"), false, u"C:\\Missing\\dexright.dbk",
         DEXRIGHTS_E_WRITE},
        {"unmapped drive", WithCrc("KORVALE-RIGHTS 1\nKV-1\tx\t\n"), false, u"Q:\\dexright.dbk", DEXRIGHTS_E_WRITE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(StoreFile());
        if (c.store)
            TestDir::WriteFile(StoreFile(), *c.store);
        fs::remove(BackupFile());
        if (c.readOnlyOlderFile) {
            TestDir::WriteFile(BackupFile(), "older");
            ASSERT_TRUE(platform::SetFileAttributes("C:\\Backup\\dexright.dbk", FILE_ATTRIBUTE_READONLY));
        }
        RecordingProgressSink sink;
        EXPECT_EQ(Backup(&sink, IID_IDexProgressSink, c.path), c.result);
        // The one failure where a file remains: the component may neither change nor delete an
        // older backup that is read-only.
        if (c.readOnlyOlderFile)
            EXPECT_EQ(TestDir::ReadFile(BackupFile()), "older");
        else
            EXPECT_FALSE(fs::exists(BackupFile()));
        // Set back to normal so the attribute does not carry over into the next row, which removes
        // this file.
        if (c.readOnlyOlderFile)
            platform::SetFileAttributes("C:\\Backup\\dexright.dbk", FILE_ATTRIBUTE_NORMAL);
    }
}

// A write-protected medium and a full one (past its declared capacity) take
// no backup file, and no part of one is left.
TEST_F(DexRightsBackupTest, ADriveThatRefusesTheFileLeavesNone)
{
    // Four licences make a backup larger than the capacity of 64 that the second row declares.
    ASSERT_TRUE(rights_store::Save(kStore, Licences(4)));
    const struct {
        const char* name;
        testsupport::DriveDecl drive;
    } cases[] = {
        {"read-only", {.type = "removable", .readOnly = true}},
        {"full", {.type = "removable", .capacity = 64}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path e = m_dir.AddDrive('E', c.drive);
        RecordingProgressSink sink;
        EXPECT_EQ(Backup(&sink, IID_IDexProgressSink, u"E:\\dexright.dbk"), DEXRIGHTS_E_WRITE);
        EXPECT_FALSE(fs::exists(e / "dexright.dbk"));
    }
}

// The component reaches the sink through the interface the caller names; it
// works without a sink and refuses one it cannot use.
TEST_F(DexRightsBackupTest, UsesTheSinkOnlyAsTheInterfaceNamed)
{
    ASSERT_TRUE(rights_store::Save(kStore, Licences(2)));
    EXPECT_EQ(Backup(nullptr), S_OK);
    EXPECT_TRUE(fs::exists(BackupFile()));

    // Removed so that the check after the refused call shows whether that call made a file.
    fs::remove(BackupFile());
    RecordingProgressSink sink;
    EXPECT_EQ(Backup(&sink, IID_IUnknown), E_NOINTERFACE);
    EXPECT_TRUE(sink.values.empty());
    EXPECT_FALSE(fs::exists(BackupFile()));
    EXPECT_EQ(Backup(&sink, IID_IDexProgressSink, nullptr), E_POINTER);
}

}  // namespace
