// The media that kvbackup create writes a set's volumes to. On a removable
// medium a volume also ends where the medium is full, by the wizard's rule
// and margin; the medium is then released through the disk service and the
// next one asked for (NextMedium), judged as the wizard judges it: too
// small ones are named and refused, and the volumes of another set on one
// are deleted only when the user says so. Elsewhere only the volume size
// ends a volume.
#pragma once

#include "archive/volume_format.h"
#include "backupset/free_space_gauge.h"
#include "backupset/volume_policy.h"
#include "cli/next_medium.h"

#include <cstdint>
#include <functional>
#include <string>

namespace cli {

class VolumeMedia {
public:
    // Whether a volume file of that name, header and length is one the run
    // wrote and verified (CBackupArchive::IsVolumeOfThisSet).
    using VolumeOfThisSet =
        std::function<bool(const std::string& fileName, const VOLUME_HEADER& header, std::uint64_t bytes)>;

    // A set is written to folder (drive form, ending in '\'); keep is the
    // folder backed up, whose medium is never released. A volume holds at
    // most volumeSize bytes (none given: the largest volume of the medium's
    // drive type).
    VolumeMedia(std::string folder, std::string keep, std::optional<std::uint64_t> volumeSize, NextMedium& next,
                VolumeOfThisSet isVolumeOfThisSet);

    const std::string& Folder() const { return m_folder; }
    std::uint64_t VolumeBytes() const { return m_policy.VolumeBytes(); }

    // Whether media like the first can take every piece: a removable one
    // too small for the largest with the margin is named.
    bool CanHoldEachPiece(std::uint64_t largestPieceBytes) const;

    void BeginVolume();
    // Before a piece: whether the volume ends before it.
    bool EndsBefore(std::uint64_t pieceBytes);
    void PieceWritten(std::uint64_t pieceBytes);
    // Between volumes, the volume before nextVolume verified: the medium
    // for the next one is ready in Folder(). False when the run stops, why
    // being printed.
    bool ReadyFor(int nextVolume, const std::string& volumeName);
    // The last volume is verified: its medium may be pulled.
    void Release();

private:
    bool Accept(const std::string& hostFolder, std::string& folder);
    bool ClearOtherSet(const std::string& folder);

    std::string m_folder;
    std::string m_keep;
    bool m_removable;
    DWORD m_margin;
    std::uint64_t m_volumeSize;
    NextMedium& m_next;
    VolumeOfThisSet m_isVolumeOfThisSet;
    VolumePolicy m_policy;
    FreeSpaceGauge m_freeSpace;
};

}  // namespace cli
