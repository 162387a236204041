/*
 * Checks how many licences the query component reports for different states of the installation.
 * AskCount creates a component, calls HasRightsInfo and Release by their position in the method
 * table and returns the count. A missing or damaged store, or a setting that leads to none, gives
 * S_OK with a count of 0 rather than an error.
 */
#include "rights_installation.h"

#include "platform/com.h"
#include "support/method_table.h"

#include <filesystem>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using testsupport::MethodAt;
using testsupport::TestDir;

namespace {

// HasRightsInfo and Release where the Korvale application's table has them.
constexpr std::size_t kHasRightsInfoSlot = 9;
// Positions count from 0: IUnknown puts QueryInterface at 0, AddRef at 1 and Release at 2.
constexpr std::size_t kReleaseSlot = 2;
using HasRightsInfoFunction = HRESULT (*)(IDexRightsQuery*, std::int32_t*);
using ReleaseFunction = ULONG (*)(IUnknown*);

class DexRightsQueryTest : public RightsInstallation {
protected:
    // What the wizard's mode page does: a count set to 0, the query created,
    // asked and released; called by position, as a caller built to the
    // component's table calls it.
    std::int32_t AskCount()
    {
        IDexRightsQuery* query = nullptr;
        const HRESULT created = platform::CoCreateInstance(CLSID_DexRightsQuery, nullptr, CLSCTX_INPROC_SERVER,
                                                           IID_IDexRightsQuery, reinterpret_cast<void**>(&query));
        EXPECT_EQ(created, S_OK);
        std::int32_t count = 0;
        // After a failed creation there is no object to call; the failure is already recorded and
        // 0 is returned.
        if (SUCCEEDED(created)) {
            EXPECT_EQ(MethodAt<HasRightsInfoFunction>(query, kHasRightsInfoSlot)(query, &count), S_OK);
            EXPECT_EQ(MethodAt<ReleaseFunction>(query, kReleaseSlot)(query), 0u);
        }
        return count;
    }
};

TEST_F(DexRightsQueryTest, CountsTheLicencesOfTheStore)
{
    // Each Save replaces the store before it, so the counts do not add up: 0, then 1, then 3.
    for (std::size_t licences : {0, 1, 3}) {
        SCOPED_TRACE(licences);
        ASSERT_TRUE(rights_store::Save(kStore, Licences(licences)));
        EXPECT_EQ(AskCount(), std::int32_t(licences));
    }
}

TEST_F(DexRightsQueryTest, FindsNoneInAStoreItCannotUse)
{
    ASSERT_TRUE(rights_store::Save(kStore, Licences(3)));
    const std::string good = TestDir::ReadFile(StoreFile());
    // Shows that the undamaged store counts 3, so each 0 below comes from the damage.
    ASSERT_EQ(AskCount(), 3);

    std::string bitFlip = good;
    bitFlip[good.size() / 2] ^= 0x04;
    std::string wrongCrc = good;
    // The text ends in a newline, so size - 2 is the last CRC digit. '0' becomes '1' and any other
    // digit becomes '0', so it surely changes.
    wrongCrc[good.size() - 2] = wrongCrc[good.size() - 2] == '0' ? '1' : '0';
    std::string wrongHeader = good;
    wrongHeader.replace(0, 16, "KORVALE-RIGHTS 2");
    const struct {
        const char* name;
        std::optional<std::string> contents;
    } cases[] = {
        {"no store file", std::nullopt},
        {"empty file", ""},
        {"bit flipped", bitFlip},
        {"truncated", good.substr(0, good.size() - 5)},
        {"wrong header", wrongHeader},
        {"CRC mismatch", wrongCrc},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(StoreFile());
        if (c.contents)
            TestDir::WriteFile(StoreFile(), *c.contents);
        EXPECT_EQ(AskCount(), 0);
    }
}

TEST_F(DexRightsQueryTest, FindsNoneWithoutAStoreSetting)
{
    // A good store stays in place, so a 0 can only come from the setting.
    ASSERT_TRUE(rights_store::Save(kStore, Licences(3)));
    m_dir.SetRegistry(rights_store::kSettingsKey, "OtherValue", "x");
    m_dir.SetRegistry(rights_store::kSettingsKey, "StoreFile", "");
    EXPECT_EQ(AskCount(), 0);
    m_dir.SetRegistry(rights_store::kSettingsKey, "StoreFile", "Q:\\Rights\\rights.kvr");
    EXPECT_EQ(AskCount(), 0);
}

// The component reads the installation anew for each object, also after the
// program that loaded it changed it.
TEST_F(DexRightsQueryTest, SeesTheInstallationAsItIsNow)
{
    ASSERT_TRUE(rights_store::Save(kStore, Licences(1)));
    ASSERT_TRUE(rights_store::Save("C:\\Rights\\other.kvr", Licences(3)));
    EXPECT_EQ(AskCount(), 1);

    m_dir.SetRegistry(rights_store::kSettingsKey, "StoreFile", "C:\\Rights\\other.kvr");
    EXPECT_EQ(AskCount(), 3);

    // C: now leads to another folder, where the same path will hold 2 licences. A component that
    // kept the old drive mapping would still answer 3.
    const fs::path moved = m_dir.AddDrive('C', {.path = (m_dir.Root() / "moved").string()});
    fs::create_directories(moved / "Rights");
    ASSERT_TRUE(rights_store::Save("C:\\Rights\\other.kvr", Licences(2)));
    EXPECT_EQ(AskCount(), 2);
}

TEST_F(DexRightsQueryTest, RefusesANullCount)
{
    IDexRightsQuery* query = nullptr;
    ASSERT_EQ(platform::CoCreateInstance(CLSID_DexRightsQuery, nullptr, CLSCTX_INPROC_SERVER, IID_IDexRightsQuery,
                                         reinterpret_cast<void**>(&query)),
              S_OK);
    EXPECT_EQ(MethodAt<HasRightsInfoFunction>(query, kHasRightsInfoSlot)(query, nullptr), E_POINTER);
    query->Release();
}

}  // namespace
