/*
 * Walks a volume from record to record, seeking over the data between them. The header is read and
 * its file closed before the volume is opened again for the records. The walk stops at the first
 * damaged record, when onRecord has already seen those before it.
 */
#include "archive/volume_scan.h"

#include "archive/record_check.h"
#include "archive/volume_header.h"
#include "platform/file.h"

using platform::File;

HRESULT ScanVolume(const std::string& volumePath, VOLUME_HEADER& header,
                   const std::function<void(std::uint32_t, const FILE_RECORD&, std::uint64_t)>& onRecord,
                   std::string* error)
{
    const HRESULT hr = ReadVolumeHeader(volumePath, header);
    if (hr != kHeaderValid)
        return hr;
    File volume;
    if (!volume.Open(volumePath, File::Mode::Read))
        return kVolumeOpenFailed;
    const std::uint64_t length = volume.GetLength();
    volume.Seek(kHeaderSize, File::From::Begin);
    for (std::uint32_t i = 0; i < header.dwRecords; ++i) {
        FILE_RECORD record;
        const std::string damage = ReadCheckedRecord(volume, length, i, record);
        if (!damage.empty()) {
            if (error)
                *error = damage;
            return kBadSignature;
        }
        const std::uint64_t position = volume.Seek(record.dwSize, File::From::Current);
        // The seek ended behind the data, so its size is taken off: 1840 less 1000 gives 840 for a
        // first record.
        onRecord(i, record, position - record.dwSize);
    }
    if (error)
        *error = CheckVolumeEnd(volume, length);
    return kHeaderValid;
}
