// The list of every file a full backup holds.
#include "app/wizard_context.h"

#include "library/record_walk.h"
#include "platform/ascii_case.h"
#include "platform/case_rule.h"
#include "platform/file_system.h"
#include "platform/profile.h"

#include <map>
#include <unordered_set>

namespace {

// The paths already taken, as the file system of each drive tells names
// apart: without letter case where it ignores case, exactly elsewhere (two
// Linux files that differ in case are two files). A drive is asked at its
// root, once: a folder mounted deeper with another rule is taken as
// case-sensitive, which can list a file twice but never leaves one out.
class SeenList {
public:
    // True when path was not seen yet; it is seen from now on.
    bool Take(const std::string& path) { return m_seen.insert(Key(path)).second; }

private:
    std::string Key(const std::string& path)
    {
        const char letter = path.empty() ? '\0' : platform::AsciiUpper(path[0]);
        auto found = m_driveIgnoresCase.find(letter);
        if (found == m_driveIgnoresCase.end())
            found = m_driveIgnoresCase.emplace(letter, platform::FileSystemIgnoresCase(path.substr(0, 2) + "\\")).first;
        return found->second ? platform::UpperAscii(path) : path;
    }

    std::unordered_set<std::string> m_seen;
    std::map<char, bool> m_driveIgnoresCase;
};

}  // namespace

bool CWizardContext::BuildBackupList()
{
    if (m_strRightsFile.empty() || m_strDatabasePath.empty())
        return false;
    m_arrLeftOutFiles.clear();
    std::vector<std::string> fixed = {m_strRightsFile, m_strDatabasePath};
    fixed.insert(fixed.end(), m_arrExtraFiles.begin(), m_arrExtraFiles.end());
    m_archive.AddFiles(fixed, m_arrLeftOutFiles);

    if (!OpenMusicDatabase())
        return false;
    SeenList seen;
    std::vector<std::string> named;
    auto take = [&](const std::string& path) {
        if (seen.Take(path))
            named.push_back(path);
    };
    WalkRecords(*m_pContents, kContentsPath, take);
    WalkRecords(*m_pPackages, kPackagesPath, take);
    CloseMusicDatabase(false);

    const std::string dataDir = GetUserDataDir();
    for (const char* ini : {"LocalDB\\CDImage.ini", "LocalDB\\MDImage.ini"}) {
        const std::size_t result = platform::GetPrivateProfileSection("DISC", m_szSectionBuffer.data(),
                                                                      m_szSectionBuffer.size(), dataDir + ini);
        for (const std::string& line : platform::ProfileSectionLines(m_szSectionBuffer.data(), result,
                                                                     m_szSectionBuffer.size())) {
            const std::size_t equals = line.find('=');
            if (equals == std::string::npos || equals + 1 == line.size())
                continue;
            take(line.substr(equals + 1));
        }
    }

    const std::string folder = dataDir + "My Folder\\";
    for (const platform::FileInfo& info : platform::FindFiles(folder + "*.*"))
        take(folder + info.name);
    m_archive.AddFiles(named, m_arrLeftOutFiles);
    return true;
}
