// The backup run: the archive's list written volume after volume.
#include "app/wizard_context.h"

#include "platform/file.h"
#include "platform/file_system.h"

bool CWizardContext::BackupData(std::string baseDir)
{
    // The order matters: RestoreData takes entry 0 as the rights file and entry 1 as the database,
    // and a one-volume set of just these two as rights only.
    if (m_bRightsOnly) {
        m_archive.Reset();
        m_archive.AddFile(m_strRightsFile);
        m_archive.AddFile(m_strDatabasePath);
    }
    if (baseDir.empty() || baseDir.back() != '\\')
        baseDir += '\\';
    m_nVolume = 1;
    for (;;) {
        HRESULT result = kStopped;
        try {
            result = m_archive.WriteVolume(CurrentVolumePath(), baseDir, m_pArchiveSink);
        } catch (const platform::FileException&) {
            result = kStopped;
        }
        if (result == kLastVolume)
            return true;
        if (result != kMoreVolumes) {
            // Only the volume that failed is deleted; volumes finished before it stay.
            platform::DeleteFile(CurrentVolumePath());
            return false;
        }
        ++m_nVolume;
    }
}
