// The rules that make volume files one set: their names, and which volume
// may be read after which.
#pragma once

#include "archive/volume_format.h"

#include <cstdint>
#include <string>

// The number part of a volume file name: "001.KVA" for volume 1 (counted
// from 1), "1000.KVA" for volume 1000.
std::string VolumeNumberName(int volume);
// folder (ending in '\') + prefix + VolumeNumberName: "E:\BKUP_001.KVA".
// Volume 0 names the probe file that tests whether a medium can be written.
std::string VolumePath(const std::string& folder, int volume, const std::string& prefix = kVolumePrefix);
// Where volume number volume lies in folder: VolumePath when a file of that
// name is there, else a file whose name differs from it only in ASCII letter
// case (a disc written on Windows and mounted on Linux without its
// extensions shows bkup_001.kva), else VolumePath, which then names the
// volume that is missing.
std::string FindVolumePath(const std::string& folder, int volume, const std::string& prefix = kVolumePrefix);
// The pattern that finds the volume files in folder: "E:\BKUP_*.KVA".
std::string VolumePattern(const std::string& folder, const std::string& prefix = kVolumePrefix);

// Whether a valid header is the volume with index wantedIndex (0-based) of
// the set setId: kHeaderValid, kVolumeSetMismatch for a volume of another
// set, kVolumeOutOfOrder for another volume of the set. The first volume
// (index 0) begins a set, whatever its identifier.
HRESULT CheckNextVolume(const VOLUME_HEADER& header, std::uint32_t setId, std::uint32_t wantedIndex);
// ReadHeader of the file at path, then CheckNextVolume; the header read is
// left in header.
HRESULT CheckNextVolumeFile(const std::string& path, std::uint32_t setId, std::uint32_t wantedIndex,
                            VOLUME_HEADER& header);
