/*
 * Builds a test installation from its options, then reads and writes files in its user data
 * directory. The constructor declares the drives first, since the user data folder and the rights
 * store lie on them, and fills in the registry. The file methods take '\' separated relative paths
 * and go through UserFile to reach the host folder.
 */
#include "support/installation.h"

#include "interfaces/dexrights_backup.h"
#include "interfaces/dexrights_query.h"
#include "interfaces/dexrights_restore.h"
#include "components/rights_store/rights_store.h"
#include "interfaces/vantis_database.h"
#include "platform/registry.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace guitest {

namespace {

constexpr const char* kStore = "D:\\rights.kvr";

}  // namespace

Installation::Installation(const InstallationOptions& options) : m_folder(options.userDataFolder)
{
    // The returned host folder is kept because UserData() joins m_folder to it, so this must come
    // before the folder is created.
    m_drive = m_dir.AddDrive('C', {.type = "fixed", .capacity = options.capacity});
    m_dir.AddDrive('D', {.type = "fixed"});
    if (options.userDataDir) {
        fs::create_directories(UserData());
        m_dir.SetRegistry(platform::kKorvaleKey, "UserDataDir", UserDataDir());
    }
    m_dir.SetRegistry(rights_store::kSettingsKey, "StoreFile", kStore);
    std::vector<rights_store::Licence> licences;
    // Two licences get the ids KV-1 and KV-2; with none, an empty list is still saved.
    for (int i = 0; i < options.licences; ++i)
        licences.push_back({"KV-" + std::to_string(i + 1), "曲 " + std::to_string(i + 1), ""});
    if (!rights_store::Save(kStore, licences))
        throw std::runtime_error("cannot write the rights store");
    if (options.registerQuery)
        m_dir.SetRegistry("HKEY_CLASSES_ROOT\\CLSID\\" + GuidToString(CLSID_DexRightsQuery) + "\\InprocServer32", "@",
                          DEXRIGHTS_LIBRARY);
    for (const CLSID* rights : {&CLSID_DexRightsBackup, &CLSID_DexRightsRestore})
        m_dir.SetRegistry("HKEY_CLASSES_ROOT\\CLSID\\" + GuidToString(*rights) + "\\InprocServer32", "@",
                          DEXRIGHTS_LIBRARY);
    m_dir.SetRegistry("HKEY_CLASSES_ROOT\\CLSID\\" + GuidToString(CLSID_VantisDatabase) + "\\InprocServer32", "@",
                      VANTISDB_LIBRARY);
}

fs::path Installation::UserFile(const std::string& relative) const
{
    std::string path = relative;
    // Outside Windows std::filesystem does not treat '\' as a separator, and "Music\track1.kvm"
    // would become a single file name.
    std::replace(path.begin(), path.end(), '\\', '/');
    return UserData() / path;
}

void Installation::WriteUserFile(const std::string& relative, const std::string& bytes) const
{
    testsupport::TestDir::WriteFile(UserFile(relative), bytes);
}

std::vector<std::string> Installation::WriteRunFiles(int count, std::uint64_t size, std::uint64_t lastSize) const
{
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        // A count of 4 gives dexright.dbk, VtData.mdb, track1.kvm and track2.kvm.
        const std::string relative = i == 0   ? "Backup\\dexright.dbk"
                                     : i == 1 ? "Backup\\VtData.mdb"
                                              : "Music\\track" + std::to_string(i - 1) + ".kvm";
        std::string bytes = relative + ":";
        // The content is the file's own name padded with a letter that changes with the index, or
        // cut when the size is shorter. A lastSize of 0 means the last file gets the common size.
        bytes.resize(i + 1 == count && lastSize ? lastSize : size, char('a' + i));
        WriteUserFile(relative, bytes);
        paths.push_back(UserDataDir() + relative);
    }
    return paths;
}

std::string Installation::ReadUserFile(const std::string& relative) const
{
    return testsupport::TestDir::ReadFile(UserFile(relative));
}

bool Installation::UserFileExists(const std::string& relative) const
{
    return fs::exists(UserFile(relative));
}

}  // namespace guitest
