// The restore run: the set read back volume after volume, then put on the
// media it was restored to.
#include "app/wizard_context.h"

#include "archive/stored_path.h"
#include "archive/volume_set.h"
#include "backupset/set_reader.h"

#include <set>

namespace {

// Where the reader put an entry: a relative stored path under baseDir, an
// absolute one at its own place.
std::string RestoredPath(const std::string& baseDir, const std::string& stored)
{
    return stored_path::IsAbsolute(stored) ? stored : baseDir + stored;
}

// Passes every call on to the run's sink (answering as the archive does
// without one) and notes the files restored whole: a file counts once a piece
// of it was read intact, until a piece of it fails.
class RestoredFilesSink final : public IArchiveSink {
public:
    RestoredFilesSink(IArchiveSink* sink, const std::string& baseDir, std::set<std::string>& restored)
        : m_sink(sink), m_baseDir(baseDir), m_restored(restored)
    {}

    SinkAnswer OnBeginVolume(int count, const std::string& path, std::uint64_t bytes) override
    {
        return Pass(&IArchiveSink::OnBeginVolume, count, path, bytes);
    }
    SinkAnswer OnVolumeDone(int count, const std::string& path, std::uint64_t bytes) override
    {
        return Pass(&IArchiveSink::OnVolumeDone, count, path, bytes);
    }
    SinkAnswer OnArchiveDone(int count, const std::string& path, std::uint64_t bytes) override
    {
        return Pass(&IArchiveSink::OnArchiveDone, count, path, bytes);
    }
    SinkAnswer OnBeginFile(int index, const std::string& path, std::uint64_t bytes) override
    {
        return Pass(&IArchiveSink::OnBeginFile, index, path, bytes);
    }
    SinkAnswer OnFileProgress(int index, const std::string& path, std::uint64_t bytes) override
    {
        return Pass(&IArchiveSink::OnFileProgress, index, path, bytes);
    }
    SinkAnswer OnFileDone(int index, const std::string& path, std::uint64_t bytes) override
    {
        const std::string file = RestoredPath(m_baseDir, path);
        if (!m_failed.contains(file))
            m_restored.insert(file);
        return Pass(&IArchiveSink::OnFileDone, index, path, bytes);
    }
    SinkAnswer OnFileVerified(int index, const std::string& path, std::uint64_t bytes) override
    {
        return Pass(&IArchiveSink::OnFileVerified, index, path, bytes);
    }
    SinkAnswer OnFileError(int index, const std::string& path, std::uint64_t bytes) override
    {
        const std::string file = RestoredPath(m_baseDir, path);
        m_failed.insert(file);
        m_restored.erase(file);
        return Pass(&IArchiveSink::OnFileError, index, path, bytes);
    }

private:
    using Call = SinkAnswer (IArchiveSink::*)(int, const std::string&, std::uint64_t);
    SinkAnswer Pass(Call call, int number, const std::string& path, std::uint64_t bytes) const
    {
        return m_sink ? (m_sink->*call)(number, path, bytes) : SinkAnswer::Go;
    }

    IArchiveSink* m_sink;
    const std::string& m_baseDir;
    std::set<std::string>& m_restored;
    std::set<std::string> m_failed;
};

}  // namespace

bool CWizardContext::RestoreData(std::string baseDir)
{
    const std::string firstVolume = FindVolumePath(m_strDriveRoot, 1, m_strVolumePrefix);
    std::string sourceDir;
    const HRESULT header = CBackupArchive::ReadSourceDir(firstVolume, sourceDir);
    if (FAILED(header)) {
        m_runResult = SetResult{header, 0, firstVolume + " is not a readable backup volume"};
        LogRunFailure("restore");
        return false;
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
        SetRightsOnly(m_archive.GetEntryCount() == 2 && result == kLastVolume);
        return true;
    };
    m_restoredFiles.clear();
    RestoredFilesSink sink(m_pArchiveSink, baseDir, m_restoredFiles);
    m_runResult = ReadSet(m_archive, baseDir, &sink, m_nVolume, findVolume, afterVolume);
    LogRunFailure("restore");
    return m_runResult.Complete();
}
