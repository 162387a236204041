/*
 * Supplies the folders, volume names and set checks shared through the wizard context. Volume
 * paths join a folder, the common prefix and a number formatted in one place, so building a path
 * and checking a file agree on the name. Set checks compare a file's set id with the one m_archive
 * currently holds.
 */
#include "app/wizard_context.h"

#include "platform/file_system.h"
#include "platform/registry.h"

#include <cstdio>

namespace {
constexpr const char* kBrowserKey =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\iexplore.exe";
}

CWizardContext::~CWizardContext()
{
    CloseMusicDatabase(false);
}

std::string CWizardContext::GetUserDataDir()
{
    // Only a successful registry read is kept; after a failure the next call tries again.
    if (!m_strUserDataDir.empty())
        return m_strUserDataDir;
    std::string value;
    if (!platform::RegQueryString(platform::kKorvaleKey, "UserDataDir", value, kMaxPath))
        return {};
    m_strUserDataDir = value;
    // Lets a file name be appended directly: "D:\Data" is kept as "D:\Data\".
    if (m_strUserDataDir.empty() || m_strUserDataDir.back() != '\\')
        m_strUserDataDir += '\\';
    return m_strUserDataDir;
}

std::string CWizardContext::GetBrowserPath() const
{
    std::string value;
    if (!platform::RegQueryString(kBrowserKey, "", value, kMaxPath))
        return {};
    return value;
}

std::string CWizardContext::VolumeNumberName(int volume)
{
    char name[32];
    // Three digits are a minimum width: volume 7 starts with "007." and volume 1000 with "1000.".
    std::snprintf(name, sizeof name, "%03d.%s", volume, kVolumeExtension);
    return name;
}

std::string CWizardContext::CurrentVolumePath() const
{
    return m_strDriveRoot + m_strVolumePrefix + VolumeNumberName(m_nVolume);
}

void CWizardContext::FindVolumeFiles(const std::string& folder, std::vector<std::string>& files) const
{
    files.clear();
    const std::string pattern = folder + m_strVolumePrefix + "*." + kVolumeExtension;
    for (const platform::FileInfo& info : platform::FindFiles(pattern))
        files.push_back(folder + info.name);
}

HRESULT CWizardContext::CheckVolumeFile(const std::string& driveRoot, int volume)
{
    return CheckVolumeId(driveRoot + m_strVolumePrefix + VolumeNumberName(volume));
}

HRESULT CWizardContext::CheckVolumeId(const std::string& path)
{
    std::uint32_t setId = 0;
    const HRESULT hr = m_archive.ReadSetId(path, setId);
    // kLastVolume is the success answer of ReadSetId here; any other result goes back to the
    // caller unchanged.
    if (hr != kLastVolume)
        return hr;
    return setId == m_archive.GetSetId() ? kLastVolume : kVolumeSetMismatch;
}
