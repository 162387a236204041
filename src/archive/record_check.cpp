/*
 * Reads a record or judges a header flag or volume end, and words what is wrong as a message, with
 * an empty string for nothing wrong. Both ways of reading a volume come down to the same two
 * helpers and differ just in where position and length come from. CRecordCheck adds the order of
 * pieces across the set: BeginVolume comes first, then Read for each record, and Accept by the
 * caller once the piece's data has been dealt with.
 */
#include "archive/record_check.h"

#include <cstring>

namespace {

// got: the bytes of the record that could be read; dataStart: where its data begins.
std::string CheckRecord(std::uint32_t got, std::uint64_t dataStart, std::uint64_t length, std::uint32_t index,
                        const FILE_RECORD& record)
{
    // The length is tested first, so the signature of a partly filled record is not looked at.
    if (got != kRecordSize || std::memcmp(record.szSignature, kRecordSignature, 4) != 0)
        return "record " + std::to_string(index) + " is damaged";
    // With 900 as dataStart and a length of 1000, a size of 100 passes and 101 does not.
    if (record.dwSize > kPieceSize || dataStart + record.dwSize > length)
        return "record " + std::to_string(index) + " has an impossible size";
    return {};
}

std::string CheckEnd(std::uint64_t position, std::uint64_t length)
{
    // The test also keeps the subtraction from wrapping.
    if (position < length)
        return std::to_string(length - position) + " bytes follow the last record";
    return {};
}

}  // namespace

std::string ReadCheckedRecord(platform::File& volume, std::uint64_t length, std::uint32_t index, FILE_RECORD& record)
{
    const std::uint32_t got = volume.Read(&record, kRecordSize);
    return CheckRecord(got, volume.GetPosition(), length, index, record);
}

std::string ReadCheckedRecord(VolumeReader& volume, std::uint32_t index, FILE_RECORD& record)
{
    const std::uint32_t got = volume.Read(&record, kRecordSize);
    return CheckRecord(got, volume.GetPosition(), volume.GetLength(), index, record);
}

std::string CheckContinuedFlag(const VOLUME_HEADER& header)
{
    if (header.bContinued > 1)
        return "the header's continuation flag is " + std::to_string(header.bContinued) + ", not 0 or 1";
    return {};
}

std::string CheckVolumeEnd(platform::File& volume, std::uint64_t length)
{
    return CheckEnd(volume.GetPosition(), length);
}

std::string CheckVolumeEnd(const VolumeReader& volume)
{
    return CheckEnd(volume.GetPosition(), volume.GetLength());
}

void CRecordCheck::BeginVolume(std::uint16_t volume)
{
    if (volume == 0)
        m_order = PieceOrder();
    else if (volume == m_nOrderVolume)
        m_order = m_orderBefore;
    // Saved after the choice above, so a third pass over the same volume is taken back to the same
    // point as the second.
    m_orderBefore = m_order;
    m_nOrderVolume = volume;
}

std::string CRecordCheck::Read(VolumeReader& volume, std::uint32_t index, FILE_RECORD& record, PieceOrder::Fit& fit)
{
    const std::string damage = ReadCheckedRecord(volume, index, record);
    if (!damage.empty())
        return damage;
    std::string misplaced;
    fit = m_order.Check(record, &misplaced);
    if (fit == PieceOrder::Fit::Damaged)
        return "record " + std::to_string(index) + ": " + misplaced;
    return {};
}
