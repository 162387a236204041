#include "pages/restore_progress_page.h"

#include "context/wizard_context.h"
#include "pages/message_box.h"
#include "pages/drive_list.h"

#include <cerrno>
#include <cstring>

CRestoreProgressPage::CRestoreProgressPage(CWizardContext& context, IWizardHost& host)
    : CArchiveProgressPage(IDD, kProgressId, context, host),
      m_freeSpace([this] { return MeasureFreeSpace(GetContext().GetUserDataDir()); })
{
    AddTitle(tr("データの復元処理"));
    AddStatic(0, tr("データの復元を行っています。"), 75, 40, 210, 16);
    AddStatic(0, tr("復元中のファイル ："), 75, 125, 210, 9);
    SetRunLabels(nullptr, AddStatic(kFileId, QString(), 75, 137, 210, 60));
}

void CRestoreProgressPage::OnSetActive()
{
    StartArchiveRun([this] { RestoreDataThreadProc(); });
}

void CRestoreProgressPage::RestoreDataThreadProc()
{
    GetContext().SetArchiveSink(this);
    if (GetContext().RestoreData(GetContext().GetUserDataDir())) {
        PressNextFromWorker();
    } else {
        // What the page shows under the message is where the run stopped.
        Refresh(true);
        CloseAfterErrorFromWorker(Message(208));
    }
}

SinkAnswer CRestoreProgressPage::OnBeginVolume(int, const std::string&, std::uint64_t bytes)
{
    m_nTotalBytes = bytes;
    // Between volumes the user may have done anything with the disk.
    m_freeSpace.Forget();
    if (GetContext().GetVolume() == 1)
        m_nDoneBytes = 0;
    return SinkAnswer::Go;
}

// A disk whose free space cannot be measured stops the run as one that is
// full does, but without message 227; either is the run's failure at the
// file. A piece let through counts as written at once: one whose data then
// proves damaged (OnFileError) has taken its room all the same.
SinkAnswer CRestoreProgressPage::OnBeginFile(int, const std::string& path, std::uint64_t bytes)
{
    if (!GoOn())
        return SinkAnswer::Stop;
    m_strDamagedFile.clear();
    ShowFile(QString(), path);
    const DWORD margin = GetContext().GetFreeMargin();
    const FreeSpace freeBytes = m_freeSpace.Before(bytes, margin);
    const RestoreRoom room = RoomToRestore(freeBytes, margin, bytes);
    if (room == RestoreRoom::Unmeasured) {
        GetContext().SetSinkFailure(path + ": the free space of its disk cannot be measured: " + std::strerror(errno));
        return SinkAnswer::Stop;
    }
    if (room == RestoreRoom::Enough) {
        m_freeSpace.Written(bytes);
        return SinkAnswer::Go;
    }
    GetContext().SetSinkFailure(path + ": " + std::to_string(*freeBytes) + " bytes free on its disk, " +
                                std::to_string(margin + bytes) + " needed with the margin: " + std::strerror(ENOSPC));
    Ask([this] { return ErrorBox(this, Message(227)); }, IDOK);
    return SinkAnswer::Stop;
}

SinkAnswer CRestoreProgressPage::OnFileProgress(int, const std::string&, std::uint64_t bytes)
{
    if (!GoOn())
        return SinkAnswer::Stop;
    ShowProgress(m_nDoneBytes + bytes, m_nTotalBytes);
    return SinkAnswer::Go;
}

SinkAnswer CRestoreProgressPage::OnFileDone(int, const std::string&, std::uint64_t bytes)
{
    if (!GoOn())
        return SinkAnswer::Stop;
    m_nDoneBytes += bytes;
    ShowProgress(m_nDoneBytes, m_nTotalBytes);
    return SinkAnswer::Go;
}

SinkAnswer CRestoreProgressPage::OnFileVerified(int, const std::string&, std::uint64_t)
{
    return SinkAnswer::Go;
}

// No asks the Cancel question; No to that asks about the same file again.
SinkAnswer CRestoreProgressPage::OnFileError(int, const std::string& path, std::uint64_t)
{
    if (path == m_strDamagedFile)
        return SinkAnswer::Go;
    const QString file = QString::fromStdString(path);
    for (;;) {
        if (Ask([this, file] { return WarningQuestionBox(this, Message(226, file)); }, IDNO) == IDYES) {
            m_strDamagedFile = path;
            RestartTiming();
            return SinkAnswer::Go;
        }
        if (CancelConfirmed())
            return SinkAnswer::Stop;
    }
}

// The last volume is read: nothing more is read from its medium.
SinkAnswer CRestoreProgressPage::OnArchiveDone(int count, const std::string& path, std::uint64_t bytes)
{
    const SinkAnswer answer = CArchiveProgressPage::OnArchiveDone(count, path, bytes);
    ReleaseMedium(GetContext().GetDriveRoot());
    return answer;
}

// The next volume is read from the same drive without asking when it is
// there; else the user names a drive until one holds it.
SinkAnswer CRestoreProgressPage::OnVolumeDone(int, const std::string&, std::uint64_t)
{
    Refresh(true);
    const int next = GetContext().GetVolume() + 1;
    if (GetContext().CheckVolumeFile(GetContext().GetDriveRoot(), next) == kHeaderValid)
        return SinkAnswer::NextVolume;
    // The volume is read: the medium may be pulled for the next one.
    ReleaseMedium(GetContext().GetDriveRoot());
    if (!GoOn())
        return SinkAnswer::Stop;
    for (;;) {
        std::string root;
        if (AskForDrive(root) != IDOK) {
            if (CancelConfirmed())
                return SinkAnswer::Stop;
            continue;
        }
        bool present = HasMedium(root);
        while (!present &&
               Ask([this] { return WarningRetryBox(this, Message(233)); }, IDCANCEL) == IDRETRY)
            present = HasMedium(root);
        if (!present)
            continue;
        const HRESULT check = GetContext().CheckVolumeFile(root, next);
        if (check == kHeaderValid) {
            GetContext().SetDriveRoot(root);
            RestartTiming();
            return SinkAnswer::NextVolume;
        }
        const int message = check == kVolumeOpenFailed ? 205 : 217;
        Ask([this, message] { return WarningBox(this, Message(message)); }, IDOK);
    }
}
