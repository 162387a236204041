// Reading the next record of a volume in a way that damaged or hostile
// volumes cannot abuse.
#pragma once

#include "archive/volume_format.h"
#include "archive/volume_reader.h"
#include "platform/file.h"

#include <cstdint>
#include <string>

// Reads record number index at the volume's position into record. Empty when
// the record is sound; else why not: a short read, a wrong signature, a size
// beyond a piece or data running past the volume's length.
std::string ReadCheckedRecord(platform::File& volume, std::uint64_t length, std::uint32_t index, FILE_RECORD& record);
std::string ReadCheckedRecord(VolumeReader& volume, std::uint32_t index, FILE_RECORD& record);
// Empty when the header's continuation flag is 0 or 1; else why not.
std::string CheckContinuedFlag(const VOLUME_HEADER& header);
// Empty when the volume ends right after the record last read; else how many
// bytes follow it.
std::string CheckVolumeEnd(platform::File& volume, std::uint64_t length);
std::string CheckVolumeEnd(const VolumeReader& volume);
