/*
 * Runs the archive over volumes 1, 2, ... and turns the way the run ends into one SetResult. The
 * caller's sink is wrapped in a CWrittenFolders, so that the folders of restored files are known
 * when the loop returns. The flush comes last, after the unfinished file is abandoned.
 */
#include "backupset/set_reader.h"

#include "archive/backup_archive.h"
#include "backupset/written_folders.h"
#include "platform/file.h"
#include "platform/file_system_sync.h"

namespace {

SetResult ReadVolumes(CBackupArchive& archive, const std::string& baseDir, IArchiveSink* sink, int& volume,
                      const FindVolumeOf& findVolume, const AfterVolume& afterVolume)
{
    for (volume = 1;; ++volume) {
        std::string path;
        std::string error;
        if (!findVolume(volume, path, error))
            return SetResult{kVolumeOpenFailed, 0, error, {}};
        SetResult result;
        try {
            result = SetResult::FromArchive(archive.ReadVolume(path, baseDir, sink), archive);
        } catch (const platform::FileException& e) {
            // Returned as a result rather than let out, so that ReadSet still reaches its flush;
            // afterVolume is not called for this volume.
            return SetResult::FromFileException(e);
        }
        std::string text;
        const bool read = result.code == kMoreVolumes || result.code == kLastVolume;
        // A false answer replaces the result only of a volume that was read; after a failure the
        // archive's own code and text are kept.
        if (afterVolume && !afterVolume(volume, result.code, text) && read)
            return SetResult{kStopped, 0, text, {}};
        if (result.code != kMoreVolumes)
            return result;
    }
}

}  // namespace

SetResult ReadSet(CBackupArchive& archive, const std::string& baseDir, IArchiveSink* sink, int& volume,
                  const FindVolumeOf& findVolume, const AfterVolume& afterVolume)
{
    CWrittenFolders written(sink);
    SetResult result = ReadVolumes(archive, baseDir, &written, volume, findVolume, afterVolume);
    // A run that ends between volumes leaves a file whose pieces span them unfinished.
    archive.AbandonRestoredFile();
    // The flush stands first in the condition, so that it also runs when the result is already a
    // failure.
    if (!platform::SyncFileSystems(written.Folders()) && result.Complete())
        result = SetResult{kFileFailed, 0, "the restored files could not all be flushed to their media", {}};
    return result;
}
