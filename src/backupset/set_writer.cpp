#include "backupset/set_writer.h"

#include "archive/backup_archive.h"
#include "platform/file.h"
#include "platform/file_system.h"

namespace {

// Only the file this run made for the volume, and only while it is not a
// complete volume: the path may name another medium by now (a swap under the
// same letter), whose files are not the run's to delete.
void DeleteUnfinishedVolume(const CBackupArchive& archive, const std::string& path)
{
    const CBackupArchive::WrittenVolume& written = archive.GetWrittenVolume();
    if (!written.verified)
        platform::DeleteOwnFile(path, written.identity);
}

}  // namespace

SetResult WriteSet(CBackupArchive& archive, const std::string& baseDir, IArchiveSink* sink, int& volume,
                   const VolumePathOf& volumePathOf)
{
    for (volume = 1;; ++volume) {
        const std::string path = volumePathOf(volume);
        SetResult result;
        try {
            result = SetResult::FromArchive(archive.WriteVolume(path, baseDir, sink), archive);
        } catch (const platform::FileException& e) {
            result = SetResult::FromFileException(e);
        }
        if (result.code == kMoreVolumes)
            continue;
        if (!result.Complete())
            DeleteUnfinishedVolume(archive, path);
        return result;
    }
}
