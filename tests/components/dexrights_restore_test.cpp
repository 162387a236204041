/*
 * Tests the restore component against a local AuthServer that answers as each test says. Restore()
 * passes a backup path, or null for the licences already in the store, and collects the result and
 * the address handed back. The component checks the file, reports 40, asks the server, reports 80
 * and, if accepted, 100. The constructor fills the store with licences that differ from the
 * backup's, so Store() tells whether a restore took effect. A refusal or a stop must leave the
 * store as it was.
 */
#include "recording_progress_sink.h"
#include "rights_installation.h"

#include "interfaces/dexrights_restore.h"
#include "interfaces/dexrights_results.h"
#include "components/rights_store/rights_backup_file.h"
#include "platform/com.h"
#include "platform/utf16.h"
#include "support/auth_server.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testsupport::AuthAnswer;
using testsupport::AuthServer;
using testsupport::TestDir;

namespace {

constexpr char16_t kBackupFile[] = u"C:\\Backup\\dexright.dbk";
// How the test server records a request: method, path and content type, a tab, then the form body
// that the tests append.
const std::string kRequest = "POST /auth application/x-www-form-urlencoded\t";

// What one Restore call gave. url tells two cases apart: nothing handed back (no value) and an
// empty address handed back (an empty string), as an answer of "url=" gives.
struct Outcome {
    HRESULT result = S_OK;
    std::optional<std::string> url;  // the address handed back, if any
};

class DexRightsRestoreTest : public RightsInstallation {
protected:
    DexRightsRestoreTest()
    {
        Register(CLSID_DexRightsRestore, DEXRIGHTS_LIBRARY);
        fs::create_directories(m_drive / "Backup");
        EXPECT_TRUE(rights_store::Save(kStore, StoreLicences()));
    }

    // What the store holds before the restore, and what the backup holds.
    static std::vector<rights_store::Licence> StoreLicences() { return {{"KV-STORE-1", "今の曲", ""}}; }
    static std::vector<rights_store::Licence> BackupLicences() { return Licences(3); }

    void WriteBackup(const std::vector<rights_store::Licence>& licences)
    {
        std::string text;
        ASSERT_TRUE(rights_backup::ToText(licences, text));
        TestDir::WriteFile(BackupFile(), text);
    }

    fs::path BackupFile() const { return m_drive / "Backup" / "dexright.dbk"; }

    // An empty url means that no server is set and the component authenticates locally.
    void UseServer(const std::string& url) { m_dir.SetRegistry(rights_store::kSettingsKey, "AuthServer", url); }

    std::vector<rights_store::Licence> Store() const
    {
        std::vector<rights_store::Licence> licences;
        EXPECT_TRUE(rights_store::Load(kStore, licences));
        return licences;
    }

    // What the wizard does: the component created, asked once, released; the
    // address it hands back freed with the task allocator.
    Outcome Restore(const char16_t* path, IDexProgressSink* sink)
    {
        IDexRightsRestore* component = nullptr;
        const HRESULT created = platform::CoCreateInstance(CLSID_DexRightsRestore, nullptr, CLSCTX_INPROC_SERVER,
                                                           IID_IDexRightsRestore, reinterpret_cast<void**>(&component));
        EXPECT_EQ(created, S_OK);
        if (FAILED(created))
            return {created, std::nullopt};
        char16_t* url = nullptr;
        Outcome outcome;
        outcome.result = component->Restore(path, u"KORVALE_BACKUP_WIZARD", 0, &url, &IID_IDexProgressSink, sink);
        // The result plays no part here: a refusal can hand back an address too, and the memory is
        // the caller's to free either way.
        if (url) {
            outcome.url = platform::Utf16ToUtf8(url);
            platform::CoTaskMemFree(url);
        }
        EXPECT_EQ(component->Release(), 0u);
        return outcome;
    }

    // Asks only whether the backup file is sound and how many licences it holds; no sink is
    // passed, and the server is not asked.
    HRESULT CheckBackup(std::int32_t& licences)
    {
        IDexRightsRestore* component = nullptr;
        EXPECT_EQ(platform::CoCreateInstance(CLSID_DexRightsRestore, nullptr, CLSCTX_INPROC_SERVER,
                                             IID_IDexRightsRestore, reinterpret_cast<void**>(&component)),
                  S_OK);
        const HRESULT hr = component->CheckBackup(kBackupFile, &licences);
        component->Release();
        return hr;
    }
};

TEST_F(DexRightsRestoreTest, RefusesADamagedOrForeignFileBeforeAskingTheServer)
{
    // This server would accept, so a bad file that got through would show as a request and a
    // changed store.
    AuthServer server({{200, ""}});
    UseServer(server.Url());
    WriteBackup(BackupLicences());
    const std::string good = TestDir::ReadFile(BackupFile());
    std::int32_t count = 0;
    // The undamaged file passes first, so the refusals below come from the contents of each row.
    ASSERT_EQ(CheckBackup(count), S_OK);
    EXPECT_EQ(count, 3);

    std::string bitFlip = good;
    bitFlip[good.size() / 2] ^= 0x01;
    // Without its header line a backup is the plain text of a store, which must not pass as a
    // backup.
    const std::string store = good.substr(rights_backup::kHeaderLine.size());
    const struct {
        const char* name;
        std::optional<std::string> contents;
    } cases[] = {
        {"no file", std::nullopt},
        {"empty", ""},
        {"a rights store, not a backup of one", store},
        {"header line only", std::string(rights_backup::kHeaderLine)},
        {"other version", "KORVALE-RIGHTS-BACKUP 2\n" + store},
        {"bit flipped", bitFlip},
        {"truncated", good.substr(0, good.size() - 3)},
        {"data behind the CRC line", good + "KV-9\tx\t\n"},
        {"text of another program", "[Settings]\nBackup=1\n"},
    };
    const std::string storeBefore = TestDir::ReadFile(StoreFile());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(BackupFile());
        if (c.contents)
            TestDir::WriteFile(BackupFile(), *c.contents);
        EXPECT_EQ(CheckBackup(count), DEXRIGHTS_E_BADBACKUP);
        RecordingProgressSink sink;
        const Outcome outcome = Restore(kBackupFile, &sink);
        EXPECT_EQ(outcome.result, DEXRIGHTS_E_BADBACKUP);
        EXPECT_EQ(outcome.url, std::nullopt);
        // Only 0 is told: the file is refused before the value 40, which comes ahead of the
        // request.
        EXPECT_EQ(sink.values, std::vector<std::int32_t>{0});
    }
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(TestDir::ReadFile(StoreFile()), storeBefore);
}

// 200 authenticates and puts the backup's licences into the store; 401 and
// 403 refuse; anything else counts as a server not reached. An address in
// the answer is handed back exactly as the server encoded it.
TEST_F(DexRightsRestoreTest, AuthenticatesWithTheServer)
{
    // Mixes spaces, quotes, &, + and Japanese text, which must come through form decoding and the
    // conversion to UTF-16 and back unchanged.
    const std::string address = "https://auth.example.com/step 2?id=\"KV\"&x='1'; $(rm -rf ~) 認証+";
    // In the third row + decodes to a space, %3A to a colon and %2F to a slash. An address is
    // handed back with 200, 401 and 403; with 500 it is dropped.
    const struct {
        const char* name;
        int status;
        std::string answer;
        HRESULT result;
        std::optional<std::string> url;
    } cases[] = {
        {"accepted", 200, "", S_OK, std::nullopt},
        {"accepted, with an address", 200, "url=" + AuthServer::FormValue(address), S_OK, address},
        {"accepted, address among other fields", 200, "a=1&url=http%3A%2F%2Fx%2Fy+z&b=2", S_OK, "http://x/y z"},
        {"refused", 401, "", DEXRIGHTS_E_AUTHENTICATION, std::nullopt},
        {"refused, with an address", 401, "url=" + AuthServer::FormValue(address), DEXRIGHTS_E_AUTHENTICATION, address},
        {"forbidden, empty address", 403, "url=", DEXRIGHTS_E_AUTHENTICATION, ""},
        {"server error", 500, "url=http%3A%2F%2Fx%2F", DEXRIGHTS_E_AUTHENTICATION, std::nullopt},
        {"redirect", 302, "", DEXRIGHTS_E_AUTHENTICATION, std::nullopt},
        {"not found", 404, "", DEXRIGHTS_E_AUTHENTICATION, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An accepted row has replaced the store, so each row starts by putting the first licences
        // back.
        ASSERT_TRUE(rights_store::Save(kStore, StoreLicences()));
        WriteBackup(BackupLicences());
        AuthServer server({{c.status, c.answer}});
        UseServer(server.Url());
        RecordingProgressSink sink;
        const Outcome outcome = Restore(kBackupFile, &sink);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.url, c.url);
        EXPECT_EQ(Store(), c.result == S_OK ? BackupLicences() : StoreLicences());
        EXPECT_EQ(server.Requests(),
                  std::vector<std::string>{kRequest +
                                           "client=KORVALE_BACKUP_WIZARD&licence=KV-0001&licence=KV-0002&licence=KV-0003"});
        // 80 follows the server's answer whatever it says; 100 comes only after an accepted one.
        // Steps() leaves out the values above 100 asked while waiting, which may or may not occur
        // here.
        const std::vector<std::int32_t> progress =
            c.result == S_OK ? std::vector<std::int32_t>{0, 40, 80, 100} : std::vector<std::int32_t>{0, 40, 80};
        EXPECT_EQ(sink.Steps(), progress);
    }
}

TEST_F(DexRightsRestoreTest, AServerThatCannotBeReachedFailsTheAuthentication)
{
    // Nothing listening, schemes other than HTTP and text that is no URL all give the same result
    // as a refusal, with no address.
    const std::string servers[] = {
        AuthServer::UnusedUrl(),
        "file:///etc/passwd",
        "ftp://127.0.0.1/auth",
        "not an address",
    };
    WriteBackup(BackupLicences());
    for (const std::string& url : servers) {
        SCOPED_TRACE(url);
        UseServer(url);
        RecordingProgressSink sink;
        const Outcome outcome = Restore(kBackupFile, &sink);
        EXPECT_EQ(outcome.result, DEXRIGHTS_E_AUTHENTICATION);
        EXPECT_EQ(outcome.url, std::nullopt);
        EXPECT_EQ(Store(), StoreLicences());
    }
}

// Without a path the licences that wait in the store are authenticated, and
// the store stays as it is; without a server the authentication is local.
TEST_F(DexRightsRestoreTest, AuthenticatesTheStoreWhenGivenNoFile)
{
    const std::string storeBefore = TestDir::ReadFile(StoreFile());
    {
        // The answers are used in order: the first Restore gets 401, the second 200. The refusal
        // must not spoil the retry, which sends the same request again.
        AuthServer server({{401, "url=x"}, {200, ""}});
        UseServer(server.Url());
        RecordingProgressSink sink;
        EXPECT_EQ(Restore(nullptr, &sink).result, DEXRIGHTS_E_AUTHENTICATION);
        EXPECT_EQ(Restore(nullptr, &sink).result, S_OK);
        const std::string request = kRequest + "client=KORVALE_BACKUP_WIZARD&licence=KV-STORE-1";
        EXPECT_EQ(server.Requests(), (std::vector<std::string>{request, request}));
    }
    EXPECT_EQ(TestDir::ReadFile(StoreFile()), storeBefore);

    UseServer("");
    const Outcome local = Restore(nullptr, nullptr);
    EXPECT_EQ(local.result, S_OK);
    EXPECT_EQ(local.url, std::nullopt);
    WriteBackup(BackupLicences());
    // Without a server a backup file is still read and its licences still replace the store's.
    EXPECT_EQ(Restore(kBackupFile, nullptr).result, S_OK);
    EXPECT_EQ(Store(), BackupLicences());
}

TEST_F(DexRightsRestoreTest, SendsLicenceIdsAsFormValues)
{
    // Sent raw, the first id would split at & into a second licence field. Escaped, its space
    // becomes %20 and & becomes %26; 曲 becomes its three UTF-8 bytes E6 9B B2.
    WriteBackup({{"KV 1&licence=KV-2", "a", ""}, {"曲=%", "b", ""}});
    AuthServer server({{200, ""}});
    UseServer(server.Url());
    EXPECT_EQ(Restore(kBackupFile, nullptr).result, S_OK);
    EXPECT_EQ(server.Requests(), std::vector<std::string>{kRequest + "client=KORVALE_BACKUP_WIZARD"
                                                                     "&licence=KV%201%26licence%3DKV-2"
                                                                     "&licence=%E6%9B%B2%3D%25"});
}

// A stop asked for at any step, also while the server was answering, leaves
// the store as it was and hands nothing back.
TEST_F(DexRightsRestoreTest, StopsAsSoonAsTheSinkAnswersNonZero)
{
    WriteBackup(BackupLicences());
    // At 100 the server has already accepted, yet the store must still hold its old licences and
    // the address must be withheld.
    for (std::int32_t stopAt : {0, 40, 80, 100}) {
        SCOPED_TRACE(stopAt);
        AuthServer server({{200, "url=http%3A%2F%2Fx%2F"}});
        UseServer(server.Url());
        RecordingProgressSink sink;
        sink.answer = [&](std::int32_t value) { return value == stopAt ? 1 : 0; };
        const Outcome outcome = Restore(kBackupFile, &sink);
        EXPECT_EQ(outcome.result, E_ABORT);
        EXPECT_EQ(outcome.url, std::nullopt);
        EXPECT_EQ(sink.values.back(), stopAt);
        EXPECT_EQ(Store(), StoreLicences());
        // The request goes out between 40 and 80, so stops at 0 and 40 send none and stops at 80
        // and 100 follow one.
        EXPECT_EQ(server.Requests().size(), stopAt >= 80 ? 1u : 0u);
    }
}

// While the server has not answered the component asks the sink, with a
// value that moves no bar, whether to go on; a stop ends the request there.
TEST_F(DexRightsRestoreTest, StopsWhileTheServerIsSilent)
{
    WriteBackup(BackupLicences());
    AuthServer server({{AuthAnswer::kSilent, ""}});
    UseServer(server.Url());
    RecordingProgressSink sink;
    // Stops only once the server has recorded the request, so the stop surely falls into the wait.
    sink.answer = [&](std::int32_t value) { return value > 100 && server.Requests().size() == 1 ? 1 : 0; };
    const Outcome outcome = Restore(kBackupFile, &sink);
    EXPECT_EQ(outcome.result, E_ABORT);
    EXPECT_EQ(outcome.url, std::nullopt);
    EXPECT_EQ(sink.Steps(), (std::vector<std::int32_t>{0, 40}));
    // 102 is the value the component sends while it waits; 80 is not reached, since no answer
    // came.
    EXPECT_EQ(sink.values.back(), 102);
    EXPECT_EQ(Store(), StoreLicences());
}

TEST_F(DexRightsRestoreTest, FailsWithoutAUsableStore)
{
    WriteBackup(BackupLicences());
    AuthServer server({{200, ""}});
    UseServer(server.Url());

    // With no path the store itself is the source, so damage there ends the call before any
    // request.
    TestDir::WriteFile(StoreFile(), "damaged");
    EXPECT_EQ(Restore(nullptr, nullptr).result, DEXRIGHTS_E_STORE);

    // An empty setting is noticed before the server is asked, hence no request so far.
    m_dir.SetRegistry(rights_store::kSettingsKey, "StoreFile", "");
    EXPECT_EQ(Restore(kBackupFile, nullptr).result, DEXRIGHTS_E_STORE);
    EXPECT_TRUE(server.Requests().empty());

    // A store path in a missing folder fails only after the server was asked, so this call does
    // send its request.
    m_dir.SetRegistry(rights_store::kSettingsKey, "StoreFile", "C:\\Missing\\rights.kvr");
    EXPECT_EQ(Restore(kBackupFile, nullptr).result, DEXRIGHTS_E_STORE);
    EXPECT_EQ(server.Requests().size(), 1u);
}

}  // namespace
