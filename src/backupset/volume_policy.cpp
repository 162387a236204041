/*
 * Holds three byte counts between the calls of a backup run and passes them to the rules of
 * volume_rules.h. EndsBefore records the piece even when the volume goes on, and the calls made
 * between volumes judge by what it left. JudgeMedium and RefuseMedium replace only the free space,
 * so the needed piece stays the same while media are tried.
 */
#include "backupset/volume_policy.h"

void VolumePolicy::BeginVolume()
{
    m_nVolumeBytes = 0;
}

bool VolumePolicy::EndsBefore(std::uint64_t pieceBytes, FreeSpace freeBytes, DWORD freeMargin,
                              std::uint64_t maxVolumeSize)
{
    m_nNeededBytes = pieceBytes;
    // An unmeasured space leaves the last figure in place, which is 0 until one has been recorded.
    if (freeBytes)
        m_nFreeBytes = *freeBytes;
    return IsMediumFull(freeBytes, freeMargin, pieceBytes) || SizeLimitEndsBefore(pieceBytes, maxVolumeSize);
}

bool VolumePolicy::SizeLimitEndsBefore(std::uint64_t pieceBytes, std::uint64_t maxVolumeSize) const
{
    return ReachesSizeLimit(m_nVolumeBytes, pieceBytes, maxVolumeSize);
}

bool VolumePolicy::EndsBefore(std::uint64_t pieceBytes, std::uint64_t maxVolumeSize)
{
    return EndsBefore(pieceBytes, std::nullopt, 0, maxVolumeSize);
}

void VolumePolicy::PieceWritten(std::uint64_t pieceBytes)
{
    m_nVolumeBytes += pieceBytes;
}

bool VolumePolicy::NeedsAnotherMedium(DWORD freeMargin) const
{
    return !HasRoomForNextVolume(m_nFreeBytes, freeMargin, m_nNeededBytes);
}

void VolumePolicy::JudgeMedium(FreeSpace freeBytes)
{
    m_nFreeBytes = freeBytes.value_or(0);
}

void VolumePolicy::RefuseMedium()
{
    m_nFreeBytes = 0;
}

bool VolumePolicy::CanEverHoldNextPiece(MediumSize capacity, DWORD freeMargin) const
{
    return MediumCanHoldPiece(capacity, freeMargin, m_nNeededBytes);
}

bool VolumePolicy::RoomOnceOlderSetCleared(FreeSpace freeBytes, std::span<const std::uint64_t> olderVolumeBytes,
                                           DWORD freeMargin) const
{
    return HasRoomOnceCleared(freeBytes.value_or(0), olderVolumeBytes, freeMargin, m_nNeededBytes);
}
