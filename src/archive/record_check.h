// Reading the next record of a volume in a way that damaged or hostile
// volumes cannot abuse.
#pragma once

#include "archive/piece_order.h"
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

// The check of each record that a restore and a verify pass read, the same
// for both, so that neither calls intact what the other finds damaged: the
// record sound in itself (ReadCheckedRecord) and a piece that may follow the
// pieces read before it in the set.
class CRecordCheck {
public:
    // Begins a pass over the volume with index volume: the order of the set
    // begins afresh with the first volume, and is taken back to where it was
    // before the last pass when that pass was over the same volume (a volume
    // read or verified again).
    void BeginVolume(std::uint16_t volume);
    // Reads record index into record and checks it. Empty when it may be
    // taken, with how it fits in fit; else why the volume is damaged.
    std::string Read(VolumeReader& volume, std::uint32_t index, FILE_RECORD& record, PieceOrder::Fit& fit);
    // Makes record the piece before the next one; intact says whether its
    // data passed (a restore: and was written).
    void Accept(const FILE_RECORD& record, bool intact) { m_order.Accept(record, intact); }

private:
    PieceOrder m_order;
    PieceOrder m_orderBefore;
    int m_nOrderVolume = -1;
};
