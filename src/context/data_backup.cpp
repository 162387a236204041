// The backup run: the archive's list written volume after volume.
#include "context/wizard_context.h"

#include "archive/volume_set.h"
#include "backupset/set_writer.h"

bool CWizardContext::BackupData(std::string baseDir)
{
    if (m_bRightsOnly) {
        m_archive.Reset();
        m_archive.AddFile(m_strRightsFile);
        m_archive.AddFile(m_strDatabasePath);
    }
    if (baseDir.empty() || baseDir.back() != '\\')
        baseDir += '\\';
    // The drive root is read for every volume: the sink may have moved the
    // set to another medium.
    return EndRun("backup", WriteSet(m_archive, baseDir, m_pArchiveSink, m_nVolume, [this](int volume) {
                      return VolumePath(m_strDriveRoot, volume, m_strVolumePrefix);
                  }));
}
