#include "archive/volume_set.h"

#include "archive/backup_archive.h"

#include <cstdio>

std::string VolumeNumberName(int volume)
{
    char name[32];
    std::snprintf(name, sizeof name, "%03d.%s", volume, kVolumeExtension);
    return name;
}

std::string VolumePath(const std::string& folder, int volume, const std::string& prefix)
{
    return folder + prefix + VolumeNumberName(volume);
}

std::string VolumePattern(const std::string& folder, const std::string& prefix)
{
    return folder + prefix + "*." + kVolumeExtension;
}

HRESULT CheckNextVolume(const VOLUME_HEADER& header, std::uint32_t setId, std::uint32_t wantedIndex)
{
    if (wantedIndex == 0)
        return header.wVolume == 0 ? kHeaderValid : kVolumeOutOfOrder;
    if (header.dwSetId != setId)
        return kVolumeSetMismatch;
    if (header.wVolume != wantedIndex)
        return kVolumeOutOfOrder;
    return kHeaderValid;
}

HRESULT CheckNextVolumeFile(const std::string& path, std::uint32_t setId, std::uint32_t wantedIndex,
                            VOLUME_HEADER& header)
{
    const HRESULT hr = CBackupArchive::ReadHeader(path, header);
    if (hr != kHeaderValid)
        return hr;
    return CheckNextVolume(header, setId, wantedIndex);
}
