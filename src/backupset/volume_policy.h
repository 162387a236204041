// The decisions a backup run makes about its volumes, from the numbers it
// measures: where a volume ends, when the next volume needs another medium,
// which medium is too small ever to take the piece that did not fit, and
// whether the volumes of an older set on a new medium are worth deleting.
// The wizard's backup page and kvbackup create measure the drives and ask
// the user; this decides, by the rules of volume_rules.h. One per run, used
// by the thread that writes the set.
#pragma once

#include "backupset/volume_rules.h"

#include <cstdint>
#include <span>

class VolumePolicy {
public:
    // A volume begins, with no piece in it.
    void BeginVolume();

    // Before a piece of pieceBytes: whether the volume ends before it, the
    // medium being full (IsMediumFull) or the volume reaching maxVolumeSize
    // (SizeLimitEndsBefore). The piece becomes the one the next volume must
    // take first, and a known free space the room it is judged by; on a
    // drive whose free space cannot be measured only the size limit applies.
    bool EndsBefore(std::uint64_t pieceBytes, FreeSpace freeBytes, DWORD freeMargin, std::uint64_t maxVolumeSize);
    // kvbackup create does not watch the room left on its medium (a full
    // medium fails the run there): the size limit alone.
    bool EndsBefore(std::uint64_t pieceBytes, std::uint64_t maxVolumeSize);

    // Whether the volume reaches maxVolumeSize with a piece of pieceBytes
    // (ReachesSizeLimit), which ends it before that piece whatever the room.
    bool SizeLimitEndsBefore(std::uint64_t pieceBytes, std::uint64_t maxVolumeSize) const;

    // A piece of pieceBytes was written into the volume.
    void PieceWritten(std::uint64_t pieceBytes);

    std::uint64_t VolumeBytes() const { return m_nVolumeBytes; }
    // The piece the next volume must take first.
    std::uint64_t NeededBytes() const { return m_nNeededBytes; }

    // Between volumes: the next volume goes to the medium judged last unless
    // it lacks room for the margin and the piece that did not fit
    // (HasRoomForNextVolume); then the user is asked for another.
    bool NeedsAnotherMedium(DWORD freeMargin) const;
    // The medium offered for the next volume, with its free space; one
    // whose free space cannot be measured has no room.
    void JudgeMedium(FreeSpace freeBytes);
    // A medium the user gave up on (none there, not writable, too small) has
    // no room, so that another is asked for instead of the run failing on it.
    void RefuseMedium();

    // Whether a medium of that capacity, empty, could ever take the piece
    // that did not fit (MediumCanHoldPiece). Asking for one that could not
    // would go on without end.
    bool CanEverHoldNextPiece(MediumSize capacity, DWORD freeMargin) const;

    // A new medium holding volumes of an older set, of olderVolumeBytes each:
    // whether deleting them gives the next volume room (HasRoomOnceCleared),
    // which is when the user is asked about them. A free space that cannot be
    // measured counts as none.
    bool RoomOnceOlderSetCleared(FreeSpace freeBytes, std::span<const std::uint64_t> olderVolumeBytes,
                                 DWORD freeMargin) const;

private:
    std::uint64_t m_nVolumeBytes = 0;
    std::uint64_t m_nNeededBytes = 0;
    std::uint64_t m_nFreeBytes = 0;
};
