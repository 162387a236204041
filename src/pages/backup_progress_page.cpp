#include "pages/backup_progress_page.h"

#include "archive/volume_set.h"
#include "context/wizard_context.h"
#include "pages/message_box.h"
#include "pages/drive_list.h"
#include "pages/medium_capacity.h"
#include "platform/file_system.h"

#include <algorithm>
#include <cstdint>

#include <vector>

CBackupProgressPage::CBackupProgressPage(CWizardContext& context, IWizardHost& host)
    : CArchiveProgressPage(IDD, kProgressId, context, host),
      m_freeSpace([this] { return MeasureFreeSpace(GetContext().GetDriveRoot()); })
{
    AddTitle(tr("データのバックアップ処理"));
    AddStatic(0, tr("データのバックアップを行っています。"), 75, 40, 210, 16);
    SetRunLabels(AddStatic(kCaptionId, Message(229).text, 75, 125, 210, 9),
                 AddStatic(kFileId, QString(), 75, 137, 210, 60));
}

void CBackupProgressPage::OnSetActive()
{
    StartArchiveRun([this] { BackupDataThreadProc(); });
}

void CBackupProgressPage::BackupDataThreadProc()
{
    GetContext().SetArchiveSink(this);
    if (GetContext().BackupData(GetContext().GetUserDataDir())) {
        // The last volume is verified: the medium may be pulled.
        ReleaseMedium(GetContext().GetDriveRoot());
        PressNextFromWorker();
    } else {
        // What the page shows under the message is where the run stopped.
        Refresh(true);
        CloseAfterErrorFromWorker(Message(210));
    }
}

SinkAnswer CBackupProgressPage::OnBeginVolume(int, const std::string&, std::uint64_t bytes)
{
    m_nTotalBytes = bytes;
    m_volumePolicy.BeginVolume();
    // OnVolumeDone may have changed the medium.
    m_freeSpace.Forget();
    if (GetContext().GetVolume() == 1)
        m_nDoneBytes = 0;
    m_nOnMediumBytes = 0;
    m_nVerifiedBytes = 0;
    return SinkAnswer::Go;
}

SinkAnswer CBackupProgressPage::OnBeginFile(int, const std::string& path, std::uint64_t bytes)
{
    if (!GoOn())
        return SinkAnswer::Stop;
    ShowFile(Message(229).text, path);
    const DWORD margin = GetContext().GetFreeMargin();
    const std::uint64_t maxVolumeSize = GetContext().GetMaxVolumeSize();
    // Where the volume ends, the room the next one is judged by is measured.
    if (m_volumePolicy.SizeLimitEndsBefore(bytes, maxVolumeSize))
        m_freeSpace.Forget();
    if (m_volumePolicy.EndsBefore(bytes, m_freeSpace.Before(bytes, margin), margin, maxVolumeSize))
        return SinkAnswer::NextVolume;
    m_freeSpace.Written(bytes);
    return SinkAnswer::Go;
}

SinkAnswer CBackupProgressPage::OnFileDone(int, const std::string&, std::uint64_t bytes)
{
    if (!GoOn())
        return SinkAnswer::Stop;
    m_volumePolicy.PieceWritten(bytes);
    return SinkAnswer::Go;
}

SinkAnswer CBackupProgressPage::OnBytesOnMedium(std::uint64_t bytes)
{
    m_passes.Advanced(CPassRemainingTime::Pass::Write, bytes - std::min(bytes, m_nOnMediumBytes),
                      CPassRemainingTime::Clock::now());
    m_nOnMediumBytes = bytes;
    return ShowCounted();
}

// The read-back names no file before its first piece is checked: the
// caption says at once that the volume is being verified.
SinkAnswer CBackupProgressPage::OnBytesVerified(std::uint64_t bytes)
{
    m_passes.Advanced(CPassRemainingTime::Pass::ReadBack, bytes - std::min(bytes, m_nVerifiedBytes),
                      CPassRemainingTime::Clock::now());
    if (bytes > 0)
        ShowCaption(Message(230).text);
    m_nVerifiedBytes = bytes;
    return ShowCounted();
}

SinkAnswer CBackupProgressPage::ShowCounted()
{
    if (!GoOn())
        return SinkAnswer::Stop;
    const std::uint64_t total = m_nTotalBytes - std::min(m_nTotalBytes, m_nDoneBytes);
    ShowProgress(
        2 * m_nDoneBytes + m_nOnMediumBytes + m_nVerifiedBytes, 2 * m_nTotalBytes,
        m_passes.Estimate(total - std::min(total, m_nOnMediumBytes), total - std::min(total, m_nVerifiedBytes)));
    return SinkAnswer::Go;
}

void CBackupProgressPage::RestartTiming()
{
    CArchiveProgressPage::RestartTiming();
    m_passes.Restart(CPassRemainingTime::Clock::now());
}

SinkAnswer CBackupProgressPage::OnFileVerified(int, const std::string& path, std::uint64_t)
{
    if (!GoOn())
        return SinkAnswer::Stop;
    ShowFile(Message(230).text, path);
    return SinkAnswer::Go;
}

SinkAnswer CBackupProgressPage::OnFileError(int index, const std::string& path, std::uint64_t)
{
    CWizardContext& context = GetContext();
    context.SetSinkFailure(VolumePath(context.GetDriveRoot(), context.GetVolume(), context.GetVolumePrefix()) +
                           ": piece " + std::to_string(index) + " (" + path + ") does not match its CRC");
    Ask([this] { return ErrorBox(this, Message(231)); }, IDOK);
    return SinkAnswer::Stop;
}

// The next volume goes to the same drive without asking while the volume
// policy finds room there; else the user is asked for another medium until
// one has. The dialog may change the margin, which is why it is read at
// every turn. A medium the user gave up on in its check (none there, not
// writable), and one of a drive whose media are all too small for the piece,
// are refused, so that the dialog comes back instead of the run failing on
// them.
SinkAnswer CBackupProgressPage::OnVolumeDone(int, const std::string&, std::uint64_t bytes)
{
    // The volume's bytes, on the medium and verified, join those done.
    m_nDoneBytes = bytes;
    m_nOnMediumBytes = 0;
    m_nVerifiedBytes = 0;
    Refresh(true);
    std::string root = GetContext().GetDriveRoot();
    bool changed = false;
    bool usable = true;
    // The volumes of another set on the medium last judged have been asked about.
    bool foreignAsked = false;
    while (m_volumePolicy.NeedsAnotherMedium(GetContext().GetFreeMargin())) {
        // The volume is flushed and verified: the full medium may be pulled.
        // A Cancel confirmed while the disk service is waited for ends the run.
        if (!changed) {
            ReleaseMedium(root);
            if (!GoOn())
                return SinkAnswer::Stop;
        }
        std::string drive;
        const bool offered = AskForDrive(drive) == IDOK;
        if (offered) {
            changed = true;
            root = drive;
            usable = CheckMedium(root) && CheckCapacity(root);
            if (usable && !MakeRoomOfForeignVolumes(root))
                return SinkAnswer::Stop;
            foreignAsked = usable;
        } else if (CancelConfirmed()) {
            return SinkAnswer::Stop;
        }
        if (usable) {
            m_volumePolicy.JudgeMedium(MeasureFreeSpace(root));
            // A full medium offered (the same one again, say): the user
            // learns why the dialog comes back, as for a medium too small.
            if (offered && m_volumePolicy.NeedsAnotherMedium(GetContext().GetFreeMargin()))
                WarnTooSmall();
        } else {
            m_volumePolicy.RefuseMedium();
        }
    }
    if (changed) {
        if (!foreignAsked && !ClearForeignVolumes(ForeignVolumes(root)))
            return SinkAnswer::Stop;
        GetContext().SetDriveRoot(root);
    }
    RestartTiming();
    return SinkAnswer::NextVolume;
}

bool CBackupProgressPage::CheckMedium(const std::string& root)
{
    for (;;) {
        if (!HasMedium(root)) {
            if (Ask([this] { return WarningRetryBox(this, Message(233)); }, IDCANCEL) == IDRETRY)
                continue;
            return false;
        }
        if (CanWriteVolumes(root))
            return true;
        if (Ask([this] { return WarningRetryBox(this, Message(225)); }, IDCANCEL) != IDRETRY)
            return false;
    }
}

bool CBackupProgressPage::CheckCapacity(const std::string& root)
{
    const DWORD margin = GetContext().GetFreeMargin();
    if (m_volumePolicy.CanEverHoldNextPiece(MeasureMediumSize(root), margin))
        return true;
    WarnTooSmall();
    return false;
}

void CBackupProgressPage::WarnTooSmall()
{
    const MessageText message = TooSmallMessage(GetContext().GetFreeMargin(), m_volumePolicy.NeededBytes());
    Ask([this, message] { return WarningBox(this, message); }, IDOK);
}

// Volumes of this set (written and verified earlier in this run, as it left
// them) stay; anything else named like a volume is foreign, another run's
// volume of the same set identifier included.
std::vector<std::string> CBackupProgressPage::ForeignVolumes(const std::string& root)
{
    std::vector<std::string> volumes;
    GetContext().FindVolumeFiles(root, volumes);
    std::vector<std::string> foreign;
    for (const std::string& volume : volumes)
        if (!GetContext().IsVolumeOfThisRun(volume))
            foreign.push_back(volume);
    return foreign;
}

// A medium filled by an older backup is not full: what its volumes hold is
// room once they are gone, so the user is asked about them before the
// medium is judged. Without enough room even then, nothing is asked.
bool CBackupProgressPage::MakeRoomOfForeignVolumes(const std::string& root)
{
    const std::vector<std::string> foreign = ForeignVolumes(root);
    if (foreign.empty())
        return true;
    std::vector<std::uint64_t> held;
    for (const std::string& volume : foreign) {
        platform::FileInfo info;
        if (platform::GetFileInfo(volume, info))
            held.push_back(info.size);
    }
    if (!m_volumePolicy.RoomOnceOlderSetCleared(MeasureFreeSpace(root), held, GetContext().GetFreeMargin()))
        return true;
    return ClearForeignVolumes(foreign);
}

bool CBackupProgressPage::ClearForeignVolumes(const std::vector<std::string>& foreign)
{
    if (foreign.empty())
        return true;
    while (Ask([this] { return QuestionBox(this, Message(222)); }, IDNO) != IDYES)
        if (CancelConfirmed())
            return false;
    // A volume that cannot be deleted is left; the run goes on.
    for (const std::string& volume : foreign)
        DeleteVolumeFile(volume);
    return true;
}
