#include "archive/volume_scan.h"

#include "archive/backup_archive.h"
#include "platform/file.h"

#include <cstring>

using platform::File;

HRESULT ScanVolume(const std::string& volumePath, VOLUME_HEADER& header,
                   const std::function<void(std::uint32_t, const FILE_RECORD&, std::uint64_t)>& onRecord,
                   std::string* error)
{
    const HRESULT hr = CBackupArchive::ReadHeader(volumePath, header);
    if (hr != kLastVolume)
        return hr;
    File volume;
    if (!volume.Open(volumePath, File::Mode::Read))
        return kVolumeOpenFailed;
    const std::uint64_t length = volume.GetLength();
    std::uint64_t position = kHeaderSize;
    for (std::uint32_t i = 0; i < header.dwRecords; ++i) {
        FILE_RECORD record;
        volume.Seek(std::int64_t(position), File::From::Begin);
        const bool whole = volume.Read(&record, kRecordSize) == kRecordSize;
        if (!whole || std::memcmp(record.szSignature, kRecordSignature, 4) != 0) {
            if (error)
                *error = "record " + std::to_string(i) + " is damaged";
            return kBadSignature;
        }
        position += kRecordSize;
        if (record.dwSize > kPieceSize || position + record.dwSize > length) {
            if (error)
                *error = "record " + std::to_string(i) + " has an impossible size";
            return kBadSignature;
        }
        onRecord(i, record, position);
        position += record.dwSize;
    }
    if (position != length && error)
        *error = std::to_string(length - position) + " bytes follow the last record";
    return kLastVolume;
}
