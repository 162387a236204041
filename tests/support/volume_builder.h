// Builds volume files byte by byte, for damaged and hostile volumes that the
// writer would never produce.
#pragma once

#include "archive/volume_format.h"

#include <cstdint>
#include <string>

namespace testsupport {

class VolumeBuilder {
public:
    VolumeBuilder(std::uint16_t volume, std::uint32_t setId, const std::string& sourceDirCp932,
                  bool continued = false);

    VOLUME_HEADER& Header() { return m_header; }
    // Appends a piece with its correct CRC; the reference is valid until the
    // next call.
    FILE_RECORD& AddPiece(const std::string& storedPathCp932, const std::string& data, std::uint16_t piece = 0);
    // The volume's bytes; dwRecords counts the pieces added unless the test
    // changed it through Header().
    std::string Bytes() const;

private:
    VOLUME_HEADER m_header;
    std::string m_body;
    std::uint32_t m_records = 0;
    std::size_t m_lastRecordOffset = 0;
};

}  // namespace testsupport
