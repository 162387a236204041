/*
 * Assembles an archive volume in memory for tests: a header, then for each piece a FILE_RECORD
 * followed directly by its data. AddPiece keeps the header's record count in step, and Bytes joins
 * header and body.
 */
#include "support/volume_builder.h"

#include "archive/crc32.h"

#include <cstring>

namespace testsupport {

VolumeBuilder::VolumeBuilder(std::uint16_t volume, std::uint32_t setId, const std::string& sourceDirCp932,
                             bool continued)
{
    m_header = VOLUME_HEADER{};
    std::memcpy(m_header.szSignature, kVolumeSignature, 4);
    std::memcpy(m_header.abVersion, kVersionBytes, 2);
    m_header.wVolume = volume;
    m_header.dwSetId = setId;
    std::memcpy(m_header.szSourceDir, sourceDirCp932.data(), sourceDirCp932.size());
    m_header.bContinued = continued ? 1 : 0;
}

FILE_RECORD& VolumeBuilder::AddPiece(const std::string& storedPathCp932, const std::string& data, std::uint16_t piece)
{
    FILE_RECORD record{};
    std::memcpy(record.szSignature, kRecordSignature, 4);
    record.dwSize = std::uint32_t(data.size());
    record.wPiece = piece;
    record.dwAttributes = FILE_ATTRIBUTE_ARCHIVE;
    // Longer paths are cut to the field; shorter ones are padded by the zeroed record.
    std::memcpy(record.szPath, storedPathCp932.data(), std::min(storedPathCp932.size(), sizeof record.szPath));
    record.dwCrc = UpdateCrc32(0, data.data(), data.size());
    m_lastRecordOffset = m_body.size();
    m_body.append(reinterpret_cast<const char*>(&record), sizeof record);
    m_body += data;
    ++m_records;
    m_header.dwRecords = m_records;
    // Lets a test alter the stored record in place. The reference points into m_body, so the next
    // AddPiece may invalidate it; changes made through it do not update the checksum.
    return *reinterpret_cast<FILE_RECORD*>(m_body.data() + m_lastRecordOffset);
}

std::string VolumeBuilder::Bytes() const
{
    std::string bytes(reinterpret_cast<const char*>(&m_header), sizeof m_header);
    return bytes + m_body;
}

}  // namespace testsupport
