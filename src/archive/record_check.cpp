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
