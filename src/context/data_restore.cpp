// The restore run: the set read back volume after volume, then put on the
// media it was restored to.
#include "context/wizard_context.h"

#include "archive/stored_path.h"
#include "archive/volume_set.h"
#include "backupset/set_reader.h"

#include <cerrno>
#include <cstring>

namespace {

// Where the reader put an entry: a relative stored path under baseDir, an
// absolute one at its own place.
std::string RestoredPath(const std::string& baseDir, const std::string& stored)
{
    return stored_path::IsAbsolute(stored) ? stored : baseDir + stored;
}

}  // namespace

bool CWizardContext::RestoreData(std::string baseDir)
{
    const std::string firstVolume = FindVolumePath(m_strDriveRoot, 1, m_strVolumePrefix);
    std::string sourceDir;
    const HRESULT header = CBackupArchive::ReadSourceDir(firstVolume, sourceDir);
    if (FAILED(header)) {
        const int error = header == kVolumeOpenFailed ? errno : 0;
        return EndRun("restore", SetResult{header,
                                           error,
                                           error ? "cannot read " + firstVolume + ": " + std::strerror(error)
                                                 : firstVolume + " is not a readable backup volume",
                                           {}});
    }
    m_strSourceDataDir = sourceDir;
    if (baseDir.empty() || baseDir.back() != '\\')
        baseDir += '\\';

    // The drive root is read for every volume: the sink may have found the
    // next one on another medium.
    auto findVolume = [this](int volume, std::string& path, std::string&) {
        path = FindVolumePath(m_strDriveRoot, volume, m_strVolumePrefix);
        return true;
    };
    // The first volume begins with the rights file and the database copy.
    auto afterVolume = [this, &baseDir, &firstVolume](int volume, HRESULT result, std::string& text) {
        if (volume != 1)
            return true;
        std::string stored;
        if (!m_archive.GetEntryPath(0, stored)) {
            text = firstVolume + ": the rights backup file was not restored intact";
            return false;
        }
        SetRightsFile(RestoredPath(baseDir, stored));
        if (!m_archive.GetEntryPath(1, stored)) {
            text = firstVolume + ": the database copy was not restored intact";
            return false;
        }
        SetDatabasePath(RestoredPath(baseDir, stored));
        SetRightsOnly(m_archive.GetReadEntryCount() == 2 && result == kLastVolume);
        return true;
    };
    return EndRun("restore", ReadSet(m_archive, baseDir, m_pArchiveSink, m_nVolume, findVolume, afterVolume));
}
