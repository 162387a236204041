// The header-only checks of a volume file, by which the runs and pages
// recognise volumes without reading them.
#pragma once

#include "archive/volume_format.h"

#include <cstdint>
#include <string>

// The check of got bytes read as a header: kHeaderValid, kBadSignature
// (also for fewer bytes than a header) or kBadVersion.
HRESULT CheckVolumeHeader(const VOLUME_HEADER& header, std::uint32_t got);
// kHeaderValid, kVolumeOpenFailed (errno says why), kBadSignature (also for a
// file shorter than a header) or kBadVersion. The bytes read are left in
// header whatever the answer, once the file could be read.
HRESULT ReadVolumeHeader(const std::string& volumePath, VOLUME_HEADER& header);
// ReadVolumeHeader, then the header's base directory (UTF-8); sourceDir is
// left alone on failure.
HRESULT ReadVolumeSourceDir(const std::string& volumePath, std::string& sourceDir);
// ReadVolumeHeader, then the header's set identifier; setId is left alone on
// failure.
HRESULT ReadVolumeSetId(const std::string& volumePath, std::uint32_t& setId);
