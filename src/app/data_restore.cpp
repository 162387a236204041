// The restore run: the set read back volume after volume, then put on the
// media it was restored to.
#include "app/wizard_context.h"

#include "archive/stored_path.h"
#include "platform/file.h"
#include "platform/file_system_sync.h"

#include <set>

namespace {

// Passes every call on, noting the folder of each file the reader writes.
class WrittenFolders final : public IArchiveSink {
public:
    explicit WrittenFolders(IArchiveSink* sink) : m_sink(sink) {}

    std::vector<std::string> Folders() const { return {m_folders.begin(), m_folders.end()}; }

    int OnBeginVolume(int count, const std::string& path, std::uint64_t bytes) override
    {
        return m_sink ? m_sink->OnBeginVolume(count, path, bytes) : 1;
    }
    int OnVolumeDone(int count, const std::string& path, std::uint64_t bytes) override
    {
        return m_sink ? m_sink->OnVolumeDone(count, path, bytes) : 1;
    }
    int OnArchiveDone(int count, const std::string& path, std::uint64_t bytes) override
    {
        return m_sink ? m_sink->OnArchiveDone(count, path, bytes) : 1;
    }
    int OnBeginFile(int index, const std::string& path, std::uint64_t bytes) override
    {
        m_folders.insert(path.substr(0, path.find_last_of('\\') + 1));
        return m_sink ? m_sink->OnBeginFile(index, path, bytes) : 1;
    }
    int OnFileProgress(int index, const std::string& path, std::uint64_t bytes) override
    {
        return m_sink ? m_sink->OnFileProgress(index, path, bytes) : 1;
    }
    int OnFileDone(int index, const std::string& path, std::uint64_t bytes) override
    {
        return m_sink ? m_sink->OnFileDone(index, path, bytes) : 1;
    }
    int OnFileVerified(int index, const std::string& path, std::uint64_t bytes) override
    {
        return m_sink ? m_sink->OnFileVerified(index, path, bytes) : 1;
    }
    int OnFileError(int index, const std::string& path, std::uint64_t bytes) override
    {
        return m_sink ? m_sink->OnFileError(index, path, bytes) : 1;
    }

private:
    IArchiveSink* m_sink;
    std::set<std::string> m_folders;
};

// Where the reader put an entry: a relative stored path under baseDir, an
// absolute one at its own place.
std::string RestoredPath(const std::string& baseDir, const std::string& stored)
{
    return stored_path::IsAbsolute(stored) ? stored : baseDir + stored;
}

}  // namespace

bool CWizardContext::RestoreData(std::string baseDir)
{
    std::string sourceDir;
    if (CBackupArchive::ReadSourceDir(m_strDriveRoot + m_strVolumePrefix + VolumeNumberName(1), sourceDir) < 0)
        return false;
    m_strSourceDataDir = sourceDir;
    if (baseDir.empty() || baseDir.back() != '\\')
        baseDir += '\\';

    WrittenFolders sink(m_pArchiveSink);
    m_nVolume = 1;
    for (;;) {
        HRESULT result = kStopped;
        try {
            result = m_archive.ReadVolume(CurrentVolumePath(), baseDir, &sink);
        } catch (const platform::FileException&) {
            return false;
        }
        if (m_nVolume == 1) {
            std::string stored;
            if (!m_archive.GetEntryPath(0, stored))
                return false;
            SetRightsFile(RestoredPath(baseDir, stored));
            if (!m_archive.GetEntryPath(1, stored))
                return false;
            SetDatabasePath(RestoredPath(baseDir, stored));
            SetRightsOnly(m_archive.GetEntryCount() == 2 && result == kLastVolume);
        }
        if (result == kLastVolume)
            return platform::SyncFileSystems(sink.Folders());
        if (result != kMoreVolumes)
            return false;
        ++m_nVolume;
    }
}
