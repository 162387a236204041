// Dialog 114: writes the backup set on a worker thread, volume after volume,
// showing the file being written or verified. Its volume policy decides,
// from what the page measures (the room left before each piece through a
// FreeSpaceGauge), where each volume ends (the medium is full or the volume
// has reached the sheet's size limit) and when the next volume needs another
// medium, which the page then asks for. Success moves the wizard on; a
// failure ends it with message 210, a confirmed Cancel without a message.
// The volume being handled is deleted in both cases.
#pragma once

#include "backupset/free_space_gauge.h"
#include "backupset/volume_policy.h"
#include "backupset/pass_remaining.h"
#include "pages/archive_progress_page.h"

#include <cstdint>
#include <string>
#include <vector>

class CBackupProgressPage : public CArchiveProgressPage {
    Q_OBJECT

public:
    static constexpr int IDD = 114;
    static constexpr int kProgressId = 1004;
    static constexpr int kCaptionId = 1020;
    static constexpr int kFileId = 1006;

    CBackupProgressPage(CWizardContext& context, IWizardHost& host);

    void OnSetActive() override;

    // IArchiveSink, worker thread.
    SinkAnswer OnBeginVolume(int count, const std::string& path, std::uint64_t bytes) override;
    SinkAnswer OnVolumeDone(int count, const std::string& path, std::uint64_t bytes) override;
    SinkAnswer OnBeginFile(int index, const std::string& path, std::uint64_t bytes) override;
    SinkAnswer OnFileDone(int index, const std::string& path, std::uint64_t bytes) override;
    SinkAnswer OnFileVerified(int index, const std::string& path, std::uint64_t bytes) override;
    SinkAnswer OnFileError(int index, const std::string& path, std::uint64_t bytes) override;
    SinkAnswer OnBytesOnMedium(std::uint64_t bytes) override;
    SinkAnswer OnBytesVerified(std::uint64_t bytes) override;

private:
    void BackupDataThreadProc();
    // Message 233 until a medium is there, then message 225 until the probe
    // file can be written: false when the user gives up with Cancel.
    bool CheckMedium(const std::string& root);
    // Message 240 when no medium of root's drive can take the piece that
    // did not fit: false then.
    bool CheckCapacity(const std::string& root);
    // Message 240: the medium offered cannot take the piece that did not fit.
    void WarnTooSmall();
    // The volume files on root that belong to another set.
    std::vector<std::string> ForeignVolumes(const std::string& root);
    // Clears root of the volumes of other sets (ClearForeignVolumes) when the
    // room they hold would give the next volume room. False when the user
    // refuses and confirms Cancel.
    bool MakeRoomOfForeignVolumes(const std::string& root);
    // Deletes foreign after message 222. False when the user refuses and
    // confirms Cancel.
    bool ClearForeignVolumes(const std::vector<std::string>& foreign);
    // The bar over every byte of the set counted twice: once it has reached
    // the medium, once the verify pass has read it back; what waits in the
    // page cache is not done. The remaining time of each pass at its own
    // speed.
    SinkAnswer ShowCounted();
    void RestartTiming() override;

    std::uint64_t m_nTotalBytes = 0;
    // The bytes of the volumes written and verified before this one.
    std::uint64_t m_nDoneBytes = 0;
    // Of the volume being written.
    std::uint64_t m_nOnMediumBytes = 0;
    std::uint64_t m_nVerifiedBytes = 0;
    CPassRemainingTime m_passes;
    VolumePolicy m_volumePolicy;
    // The room on the drive of the volume being written.
    FreeSpaceGauge m_freeSpace;
};
