/*
 * Builds the file names of a set's volumes, finds them in a folder and decides whether a header is
 * the one wanted next. File names count from 1 but wVolume counts from 0, so the volume with
 * wVolume 4 belongs in the file numbered 005.
 */
#include "archive/volume_set.h"

#include "archive/volume_header.h"
#include "platform/file_system.h"

#include <algorithm>
#include <cstdio>

std::string VolumeNumberName(int volume)
{
    char name[32];
    // The width of three is a minimum, so larger numbers are not cut, and 32 bytes hold the name
    // for any int.
    std::snprintf(name, sizeof name, "%03d.%s", volume, kVolumeExtension);
    return name;
}

std::string VolumePath(const std::string& folder, int volume, const std::string& prefix)
{
    return folder + prefix + VolumeNumberName(volume);
}

std::string FindVolumePath(const std::string& folder, int volume, const std::string& prefix)
{
    const std::string exact = VolumePath(folder, volume, prefix);
    const DWORD attributes = platform::GetFileAttributes(exact);
    // A directory of that name is not taken for the volume and leads on to the search.
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return exact;
    // Without a wildcard the search finds the name's other spellings.
    const std::vector<platform::FileInfo> spellings = platform::FindFiles(exact);
    if (spellings.empty())
        return exact;
    // The same one every time when a folder holds several.
    const auto first = std::min_element(spellings.begin(), spellings.end(),
                                        [](const auto& a, const auto& b) { return a.name < b.name; });
    return folder + first->name;
}

std::string VolumePattern(const std::string& folder, const std::string& prefix)
{
    return folder + prefix + "*." + kVolumeExtension;
}

HRESULT CheckNextVolume(const VOLUME_HEADER& header, std::uint32_t setId, std::uint32_t wantedIndex)
{
    if (wantedIndex == 0)
        return header.wVolume == 0 ? kHeaderValid : kVolumeOutOfOrder;
    // The set is compared before the index, so a volume of another set is reported as such even
    // when its index is wrong too.
    if (header.dwSetId != setId)
        return kVolumeSetMismatch;
    if (header.wVolume != wantedIndex)
        return kVolumeOutOfOrder;
    return kHeaderValid;
}

HRESULT CheckNextVolumeFile(const std::string& path, std::uint32_t setId, std::uint32_t wantedIndex,
                            VOLUME_HEADER& header)
{
    const HRESULT hr = ReadVolumeHeader(path, header);
    if (hr != kHeaderValid)
        return hr;
    return CheckNextVolume(header, setId, wantedIndex);
}
