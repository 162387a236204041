// Walks the records of one volume file without reading their data, for
// listings.
#pragma once

#include "archive/volume_format.h"

#include <functional>
#include <string>

// Reads the header (ReadHeader's checks) and calls onRecord for each record
// with its index and the offset of its data. kBadSignature, with the reason in
// *error, for a damaged record or one whose data runs past the end.
HRESULT ScanVolume(const std::string& volumePath, VOLUME_HEADER& header,
                   const std::function<void(std::uint32_t, const FILE_RECORD&, std::uint64_t)>& onRecord,
                   std::string* error = nullptr);
