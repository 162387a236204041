#include "backupset/set_writer.h"

#include "archive/backup_archive.h"
#include "platform/file.h"
#include "platform/file_system.h"

#include <cstring>

namespace {

// Whether the file at path is still the volume as this run left it: the
// length it had, and the header it wrote or its place not written yet.
bool IsLeftAsWritten(const std::string& path, const CBackupArchive::WrittenVolume& written)
{
    platform::FileInfo info;
    if (!platform::GetFileInfo(path, info) || info.size != written.bytes)
        return false;
    VOLUME_HEADER header{};
    const HRESULT hr = CBackupArchive::ReadHeader(path, header);
    if (hr == kHeaderValid)
        return header.dwSetId == written.setId && header.wVolume == written.index;
    static const VOLUME_HEADER kUnwritten{};
    return hr == kBadSignature && std::memcmp(&header, &kUnwritten, sizeof header) == 0;
}

// Only the file this run made for the volume, and only while it is not a
// complete volume: the path may name another medium by now (a swap under the
// same letter, a file system that numbers its files afresh at each mount),
// whose files are not the run's to delete. True when it was deleted.
bool DeleteUnfinishedVolume(const CBackupArchive& archive, const std::string& path)
{
    const CBackupArchive::WrittenVolume& written = archive.GetWrittenVolume();
    return !written.verified && written.identity != platform::FileIdentity{} && IsLeftAsWritten(path, written) &&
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
        if (!result.Complete() && DeleteUnfinishedVolume(archive, path))
            result.removedVolume = path;
        return result;
    }
}
