/*
 * Reads the fixed-size header at the front of a volume file and judges it by length, signature and
 * version. Each call opens the file anew and closes it again. The two readers of single fields go
 * through ReadVolumeHeader and set their output only for a valid header.
 */
#include "archive/volume_header.h"

#include "archive/stored_path.h"
#include "platform/file.h"

#include <cerrno>
#include <cstring>

using platform::File;

HRESULT CheckVolumeHeader(const VOLUME_HEADER& header, std::uint32_t got)
{
    // A file cut short after its fourth byte can still begin with a good signature, so the length
    // is tested too.
    if (got != kHeaderSize || std::memcmp(header.szSignature, kVolumeSignature, 4) != 0)
        return kBadSignature;
    if (std::memcmp(header.abVersion, kVersionBytes, 2) != 0)
        return kBadVersion;
    return kHeaderValid;
}

HRESULT ReadVolumeHeader(const std::string& volumePath, VOLUME_HEADER& header)
{
    File volume;
    if (!volume.Open(volumePath, File::Mode::Read))
        return kVolumeOpenFailed;
    VOLUME_HEADER read{};
    std::uint32_t got = 0;
    try {
        got = volume.Read(&read, kHeaderSize);
        volume.Close();
    } catch (const platform::FileException& e) {
        // A failed read is answered like a failed open, with its reason left in errno.
        errno = e.Error();
        return kVolumeOpenFailed;
    }
    header = read;
    return CheckVolumeHeader(read, got);
}

HRESULT ReadVolumeSourceDir(const std::string& volumePath, std::string& sourceDir)
{
    VOLUME_HEADER header;
    const HRESULT hr = ReadVolumeHeader(volumePath, header);
    if (hr != kHeaderValid)
        return hr;
    sourceDir = stored_path::ToDisplay(stored_path::FieldText(header.szSourceDir, sizeof header.szSourceDir));
    return kHeaderValid;
}

HRESULT ReadVolumeSetId(const std::string& volumePath, std::uint32_t& setId)
{
    VOLUME_HEADER header;
    const HRESULT hr = ReadVolumeHeader(volumePath, header);
    if (hr == kHeaderValid)
        setId = header.dwSetId;
    return hr;
}
