/*
 * Decides where each volume of a set ends and which medium takes the next one. Within a volume,
 * EndsBefore is asked ahead of each piece and PieceWritten follows it, while the policy and the
 * free space gauge carry the running figures. Between volumes ReadyFor uses the policy's figures
 * to keep the medium or to ask for another, and only a medium that passes every test replaces
 * m_folder. On a fixed drive the size limit alone counts.
 */
#include "cli/volume_media.h"

#include "archive/backup_archive.h"
#include "archive/volume_set.h"
#include "backupset/medium_room.h"
#include "cli/cli_support.h"
#include "platform/cancel_token.h"
#include "platform/file_system.h"
#include "platform/safe_removal.h"
#include "platform/volume_info.h"

#include <vector>

namespace cli {
namespace {

constexpr std::uint64_t kDefaultVolumeSize = 524288000;

// Relies on the drive form of the folder: "E:\sets\" gives "E:\".
std::string RootOf(const std::string& folder)
{
    return folder.substr(0, 3);
}

}  // namespace

// m_removable must be declared before m_volumeSize, whose default depends on it. The gauge's
// function captures this and reads m_folder at each call, so it measures the new medium after a
// change; the object must therefore stay where it was made.
VolumeMedia::VolumeMedia(std::string folder, std::string keep, std::optional<std::uint64_t> volumeSize,
                         NextMedium& next, VolumeOfThisSet isVolumeOfThisSet)
    : m_folder(std::move(folder)),
      m_keep(std::move(keep)),
      m_removable(platform::GetDriveType(RootOf(m_folder)) == DRIVE_REMOVABLE),
      m_margin(SizingForDriveType(DRIVE_REMOVABLE).dwFreeMargin),
      m_volumeSize(
          volumeSize.value_or(m_removable ? SizingForDriveType(DRIVE_REMOVABLE).dwMaxVolumeSize : kDefaultVolumeSize)),
      m_next(next),
      m_isVolumeOfThisSet(std::move(isVolumeOfThisSet)),
      m_freeSpace([this] { return MeasureFreeSpace(m_folder); })
{}

bool VolumeMedia::CanHoldEachPiece(std::uint64_t largestPieceBytes) const
{
    if (!m_removable || MediumCanHoldPiece(MeasureMediumSize(RootOf(m_folder)), m_margin, largestPieceBytes))
        return true;
    PrintError(HostForm(m_folder) + ": the medium is too small; every medium of the set must hold at least " +
               std::to_string(MegabytesToHoldPiece(m_margin, largestPieceBytes)) + " MiB");
    return false;
}

// The measurement is dropped because the medium may have changed or been cleared since the last
// volume.
void VolumeMedia::BeginVolume()
{
    m_policy.BeginVolume();
    m_freeSpace.Forget();
}

bool VolumeMedia::EndsBefore(std::uint64_t pieceBytes)
{
    if (!m_removable)
        return m_policy.EndsBefore(pieceBytes, m_volumeSize);
    // When the size limit alone would end the volume, the running estimate is dropped before the
    // free space is asked for below.
    if (m_policy.SizeLimitEndsBefore(pieceBytes, m_volumeSize))
        m_freeSpace.Forget();
    if (m_policy.EndsBefore(pieceBytes, m_freeSpace.Before(pieceBytes, m_margin), m_margin, m_volumeSize))
        return true;
    // Charged to the gauge only when the piece goes into this volume; PieceWritten tells the
    // policy alone.
    m_freeSpace.Written(pieceBytes);
    return false;
}

void VolumeMedia::PieceWritten(std::uint64_t pieceBytes)
{
    m_policy.PieceWritten(pieceBytes);
}

bool VolumeMedia::ReadyFor(int nextVolume, const std::string& volumeName)
{
    if (!m_removable || !m_policy.NeedsAnotherMedium(m_margin))
        return true;
    std::string lastFolder = HostForm(m_folder);
    std::string why = lastFolder + " is full";
    // Released before the question, so that the user can pull the medium while being asked for the
    // next.
    Release();
    for (;;) {
        const std::optional<std::string> offered = m_next.Ask(why, nextVolume, volumeName, lastFolder);
        if (!offered)
            return false;
        std::string folder;
        if (Accept(*offered, folder)) {
            // Measured after Accept, which may have deleted another set's volumes, so the room
            // they took counts as free.
            m_policy.JudgeMedium(MeasureFreeSpace(folder));
            if (!m_policy.NeedsAnotherMedium(m_margin)) {
                // Changed only now: when ReadyFor fails, Folder() still names the medium before.
                m_folder = folder;
                return true;
            }
            PrintError(*offered + ": not enough room for " + volumeName);
        }
        // A script that offers a medium that will not do would be run without end.
        if (!m_next.Interactive())
            return false;
        lastFolder = *offered;
        why = "another medium is needed";
    }
}

bool VolumeMedia::Accept(const std::string& hostFolder, std::string& folder)
{
    std::string error;
    if (!DriveFolder(hostFolder, folder, error)) {
        PrintError(error);
        return false;
    }
    if (!CanWriteVolumes(folder)) {
        PrintError(hostFolder + ": volumes cannot be written there");
        return false;
    }
    // Tests the size of the whole medium, not its free space, and does so before ClearOtherSet, so
    // nothing is deleted from a medium that could never hold the next piece.
    if (!m_policy.CanEverHoldNextPiece(MeasureMediumSize(RootOf(folder)), m_margin)) {
        PrintError(hostFolder + ": the medium is too small; the next volume needs one of at least " +
                   std::to_string(MegabytesToHoldPiece(m_margin, m_policy.NeededBytes())) + " MiB");
        return false;
    }
    return ClearOtherSet(folder);
}

// Volumes of this set (the medium of an earlier volume put in again, as this
// run left them) stay; another run's volumes are foreign whatever their set
// identifier.
bool VolumeMedia::ClearOtherSet(const std::string& folder)
{
    std::vector<std::string> others;
    for (const platform::FileInfo& info : platform::FindFiles(VolumePattern(folder))) {
        VOLUME_HEADER header;
        // A file that fits the name pattern but has no valid header counts among the others too.
        if (CBackupArchive::ReadHeader(folder + info.name, header) != kHeaderValid ||
            !m_isVolumeOfThisSet(info.name, header, info.size))
            others.push_back(folder + info.name);
    }
    if (others.empty())
        return true;
    const std::string host = HostForm(folder);
    if (!m_next.Confirm(host + " holds " + Counted(others.size(), "volume") + " of another set; delete them?")) {
        PrintError(host + ": holds volumes of another set, which were left as they are");
        return false;
    }
    for (const std::string& volume : others) {
        if (!DeleteVolumeFile(volume)) {
            PrintError(HostForm(volume) + ": cannot be deleted");
            return false;
        }
    }
    return true;
}

void VolumeMedia::Release()
{
    if (m_removable)
        platform::ReleaseMedium(RootOf(m_folder), m_keep, platform::CancelToken());
}

}  // namespace cli
