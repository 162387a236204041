/*
 * Looks up registry paths, sizes the largest piece, checks volume files and closes each run.
 * CheckVolumeFile compares a volume with the set being read, while CheckVolumeId and
 * IsVolumeOfThisRun compare with the archive's own set. BackupData and RestoreData pass their
 * outcome to EndRun, which merges in the failure text left by the sink and keeps the result for
 * GetRunResult.
 */
#include "context/wizard_context.h"

#include "archive/volume_set.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "platform/state_log.h"

#include <algorithm>

namespace {
constexpr const char* kBrowserKey =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\iexplore.exe";
}

CWizardContext::~CWizardContext()
{
    CloseMusicDatabase(false);
}

std::uint64_t CWizardContext::GetLargestPieceBytes() const
{
    // In a rights-only backup the archive's list is replaced by the two files only when BackupData
    // starts, so their sizes are taken from disk here. A file that cannot be queried is skipped;
    // with neither found the result is 0.
    if (!m_bRightsOnly)
        return m_archive.GetLargestPieceBytes();
    std::uint64_t largest = 0;
    for (const std::string& path : {m_strRightsFile, m_strDatabasePath}) {
        platform::FileInfo info;
        if (platform::GetFileInfo(path, info))
            largest = std::max(largest, std::min<std::uint64_t>(info.size, kPieceSize) + kRecordSize);
    }
    return largest;
}

std::string CWizardContext::GetUserDataDir()
{
    if (!m_strUserDataDir.empty())
        return m_strUserDataDir;
    std::string value;
    if (!platform::RegQueryString(platform::kKorvaleKey, "UserDataDir", value, kMaxPath))
        return {};
    // Only a value that was found is kept, so a failed lookup is repeated on the next call.
    m_strUserDataDir = value;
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

void CWizardContext::FindVolumeFiles(const std::string& folder, std::vector<std::string>& files) const
{
    files.clear();
    for (const platform::FileInfo& info : platform::FindFiles(VolumePattern(folder, m_strVolumePrefix)))
        files.push_back(folder + info.name);
}

HRESULT CWizardContext::CheckVolumeFile(const std::string& driveRoot, int volume)
{
    VOLUME_HEADER header;
    // Volumes count from 1 but the expected index from 0: volume 3 is checked against index 2.
    return CheckNextVolumeFile(FindVolumePath(driveRoot, volume, m_strVolumePrefix), m_archive.GetReadSetId(),
                               std::uint32_t(volume - 1), header);
}

HRESULT CWizardContext::CheckVolumeId(const std::string& path)
{
    std::uint32_t setId = 0;
    const HRESULT hr = m_archive.ReadSetId(path, setId);
    if (hr != kHeaderValid)
        return hr;
    return setId == m_archive.GetSetId() ? kHeaderValid : kVolumeSetMismatch;
}

bool CWizardContext::IsVolumeOfThisRun(const std::string& path) const
{
    VOLUME_HEADER header;
    platform::FileInfo info;
    // The order matters: header and info must be filled before IsVolumeOfThisSet uses them.
    return m_archive.ReadHeader(path, header) == kHeaderValid && platform::GetFileInfo(path, info) &&
           m_archive.IsVolumeOfThisSet(info.name, header, info.size);
}

bool CWizardContext::EndRun(const char* run, SetResult result)
{
    if (result.code == kStopped && result.text.empty())
        result.text = m_strSinkFailure;
    // Cleared after every run, whatever its outcome, so that an old failure is not attached to a
    // later stop.
    m_strSinkFailure.clear();
    m_runResult = std::move(result);
    if (!m_runResult.Complete() && !m_runResult.text.empty())
        platform::AppendStateLog(kRunLog, std::string(run) + " failed: " + m_runResult.text);
    return m_runResult.Complete();
}
