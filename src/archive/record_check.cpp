#include "archive/record_check.h"

#include <cstring>

std::string ReadCheckedRecord(platform::File& volume, std::uint64_t length, std::uint32_t index, FILE_RECORD& record)
{
    const std::string name = "record " + std::to_string(index);
    if (volume.Read(&record, kRecordSize) != kRecordSize || std::memcmp(record.szSignature, kRecordSignature, 4) != 0)
        return name + " is damaged";
    if (record.dwSize > kPieceSize || volume.GetPosition() + record.dwSize > length)
        return name + " has an impossible size";
    return {};
}

std::string CheckContinuedFlag(const VOLUME_HEADER& header)
{
    if (header.bContinued > 1)
        return "the header's continuation flag is " + std::to_string(header.bContinued) + ", not 0 or 1";
    return {};
}

std::string CheckVolumeEnd(platform::File& volume, std::uint64_t length)
{
    const std::uint64_t position = volume.GetPosition();
    if (position < length)
        return std::to_string(length - position) + " bytes follow the last record";
    return {};
}
