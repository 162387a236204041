#include "backupset/set_writer.h"

#include "archive/backup_archive.h"
#include "platform/file.h"
#include "platform/file_system.h"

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
            platform::DeleteFile(path);
        return result;
    }
}
