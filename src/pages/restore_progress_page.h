// Dialog 116: reads the backup set back on a worker thread, volume after
// volume, showing the file being restored. The page checks the room left on
// the disk of the user data directory before each piece (FreeSpaceGauge),
// asks whether to go on after a file that failed, and finds each next volume
// (on the same drive without asking, else through the change-media dialog).
// Success moves the wizard on; a failure ends it with message 208. Files
// restored so far stay.
#pragma once

#include "backupset/free_space_gauge.h"
#include "pages/archive_progress_page.h"

#include <cstdint>
#include <string>

class CRestoreProgressPage : public CArchiveProgressPage {
    Q_OBJECT

public:
    static constexpr int IDD = 116;
    static constexpr int kProgressId = 1013;
    static constexpr int kFileId = 1014;

    CRestoreProgressPage(CWizardContext& context, IWizardHost& host);

    void OnSetActive() override;

    // IArchiveSink, worker thread.
    SinkAnswer OnBeginVolume(int count, const std::string& path, std::uint64_t bytes) override;
    SinkAnswer OnVolumeDone(int count, const std::string& path, std::uint64_t bytes) override;
    SinkAnswer OnArchiveDone(int count, const std::string& path, std::uint64_t bytes) override;
    SinkAnswer OnBeginFile(int index, const std::string& path, std::uint64_t bytes) override;
    // The bar moves within a large piece too, at each MiB read.
    SinkAnswer OnFileProgress(int index, const std::string& path, std::uint64_t bytes) override;
    SinkAnswer OnFileDone(int index, const std::string& path, std::uint64_t bytes) override;
    SinkAnswer OnFileVerified(int index, const std::string& path, std::uint64_t bytes) override;
    // Asks message 226 once per file: its following pieces fail without a
    // question.
    SinkAnswer OnFileError(int index, const std::string& path, std::uint64_t bytes) override;

private:
    void RestoreDataThreadProc();

    std::uint64_t m_nTotalBytes = 0;
    std::uint64_t m_nDoneBytes = 0;
    // The room on the disk of the user data directory.
    FreeSpaceGauge m_freeSpace;
    // The file message 226 was last asked about: the pieces after a damaged
    // one fail with it, and the user is asked once per file.
    std::string m_strDamagedFile;
};
