// The state that every wizard page shares: paths, the user's choices, the
// volume name parts and the backup archive.
#pragma once

#include "archive/backup_archive.h"
#include "backupset/set_result.h"
#include "library/music_library.h"
#include "platform/win_types.h"
#include "rights/rights_operations.h"

#include <string>
#include <utility>
#include <vector>

class IArchiveSink;
class IDexProgressSink;

class CWizardContext {
public:
    CWizardContext() = default;
    // Closes a database connection that is still open, without compacting.
    virtual ~CWizardContext();
    CWizardContext(const CWizardContext&) = delete;
    CWizardContext& operator=(const CWizardContext&) = delete;

    // The Korvale user data directory, ending in '\'; empty when the Korvale
    // application is not installed. Read from the registry once found.
    std::string GetUserDataDir();
    // The browser's program path from the registry; empty when not set.
    std::string GetBrowserPath() const;

    void SetRightsFile(const std::string& path) { m_strRightsFile = path; }
    std::string GetRightsFile() const { return m_strRightsFile; }
    std::string GetAuthUrl() const { return m_rights.AuthUrl(); }
    void SetRightsOnly(bool rightsOnly) { m_bRightsOnly = rightsOnly; }
    bool IsRightsOnly() const { return m_bRightsOnly; }
    void SetVolumePrefix(const std::string& prefix) { m_strVolumePrefix = prefix; }
    std::string GetVolumePrefix() const { return m_strVolumePrefix; }
    void SetDriveRoot(const std::string& root) { m_strDriveRoot = root; }
    std::string GetDriveRoot() const { return m_strDriveRoot; }
    int GetVolume() const { return m_nVolume; }
    void SetDatabasePath(const std::string& path) { m_strDatabasePath = path; }
    std::string GetDatabasePath() const { return m_strDatabasePath; }
    void AddExtraFile(const std::string& path) { m_arrExtraFiles.push_back(path); }
    void ClearExtraFiles() { m_arrExtraFiles.clear(); }
    const std::vector<std::string>& GetExtraFiles() const { return m_arrExtraFiles; }

    // The limits of the run on its drive (bytes left free beside the data,
    // the largest volume file) and the room the backup's destination must
    // have.
    void SetFreeMargin(DWORD bytes) { m_dwFreeMargin = bytes; }
    DWORD GetFreeMargin() const { return m_dwFreeMargin; }
    void SetMaxVolumeSize(DWORD bytes) { m_dwMaxVolumeSize = bytes; }
    DWORD GetMaxVolumeSize() const { return m_dwMaxVolumeSize; }
    void SetRequiredSize(DWORD bytes) { m_dwRequiredSize = bytes; }
    DWORD GetRequiredSize() const { return m_dwRequiredSize; }

    // Whether the user chose to restore on the mode page.
    bool m_bRestoreMode = false;

    // The sink that the rights components report their progress to, on the
    // thread that calls them.
    void SetRightsSink(IDexProgressSink* sink) { m_rights.SetSink(sink); }
    // Whether the rights-information query component reports rights
    // information to back up; a component that cannot be created reports none.
    bool HasRightsInfo() const { return RightsOperations::HasRightsInfo(); }
    // The rights-backup component writes the rights information into the
    // rights file: 0, E_FAIL when no rights file is set, or the failure of
    // the component or of its creation.
    HRESULT BackupRights() const { return m_rights.Backup(m_strRightsFile); }
    // The rights-restore component gives back the rights information of the
    // rights file, or, when none is set, authenticates what the Korvale
    // application holds: 0 or the failure (see IsAuthenticationFailure). An
    // address it hands back, also on failure, replaces GetAuthUrl.
    HRESULT RestoreRights() { return m_rights.Restore(m_strRightsFile); }

    // The sink that the archive reports to while BackupData and RestoreData
    // run, on the thread that runs them.
    void SetArchiveSink(IArchiveSink* sink) { m_pArchiveSink = sink; }
    // Writes the archive's list (in a rights-only backup only the rights file
    // and the database copy) as volumes m_strVolumePrefix + "001.KVA", ...
    // under m_strDriveRoot, which the sink may change between volumes; paths
    // under baseDir are stored relative to it. True once the last volume is
    // written and verified. On failure or a stop the volume being handled is
    // deleted; those before it stay.
    bool BackupData(std::string baseDir);
    // Reads the set back from m_strDriveRoot volume by volume, restoring
    // under baseDir (and at recorded places), then flushes what it wrote to
    // the media, also after a failure or a stop. After the first volume the
    // rights file, the database path and the rights-only choice name what the
    // set holds. True once the last volume is read and flushed; files
    // restored before a failure stay.
    bool RestoreData(std::string baseDir);
    // How the last BackupData or RestoreData ended. A failure's text is also
    // appended to the wizard's log (kRunLog in the state folder).
    const SetResult& GetRunResult() const { return m_runResult; }
    // The sink, on the run's thread, before it stops the run for a failure
    // it found itself (no room on the disk, a piece that does not match its
    // CRC): what failed, naming the file and the system error. The run's
    // result then carries it and it is logged as the run's failure; a stop
    // without it (the user's Cancel) is no failure.
    void SetSinkFailure(std::string text) { m_strSinkFailure = std::move(text); }
    // Whether the last RestoreData put the file at path (full drive path,
    // as restored) in place: every piece of it was read intact.
    bool WasRestored(const std::string& path) const { return m_archive.WasRestored(path); }
    static constexpr const char* kRunLog = "wizard.log";

    // The volume files (not folders) matching prefix + "*.KVA" in folder
    // (ending in '\'), as full paths in the order the file system gives them.
    void FindVolumeFiles(const std::string& folder, std::vector<std::string>& files) const;
    // Whether drive root + prefix + volume number "%03d.KVA" (spelt in any
    // letter case, FindVolumePath) is the volume that may be read after the
    // last one the archive accepted: kHeaderValid,
    // kVolumeSetMismatch, kVolumeOutOfOrder or the header check's failure.
    HRESULT CheckVolumeFile(const std::string& driveRoot, int volume);
    // kHeaderValid when the file is a volume of the current set, whatever its
    // number; kVolumeSetMismatch for another set, else the header check's
    // failure code.
    HRESULT CheckVolumeId(const std::string& path);
    // Whether the file at path is a volume that this run wrote and verified
    // for the set being written, as it left it; another run's volume is not,
    // whatever its set identifier.
    bool IsVolumeOfThisRun(const std::string& path) const;
    // The planned size of the backup, volume header included.
    std::uint64_t GetBackupSize() const { return m_archive.GetTotalSize(); }
    // The largest piece, with its record, of the backup the user chose: of
    // the rights file and the database copy when he chose rights only.
    std::uint64_t GetLargestPieceBytes() const;

    CBackupArchive& GetArchive() { return m_archive; }

    // The music database connection, on m_strDatabasePath. Open: true when the
    // connection is open (also when it already was). Close: false when the
    // changes made through the connection could not be saved; with compact
    // (and the changes saved), the closed file is compacted, its state before
    // kept as the same path + "~".
    bool OpenMusicDatabase() { return m_library.Open(m_strDatabasePath); }
    bool CloseMusicDatabase(bool compact) { return m_library.Close(compact, m_strDatabasePath); }

    // Fills the archive's list with every file of a full backup: the rights
    // file, the database copy, the extra files, then the files named by the
    // database, the disc-information files and the user folder with its
    // subfolders, each once. False when the rights file or database path is
    // not set or the database does not open. Existing files it had to leave
    // out (unreadable, 2 GiB or more, a name that cannot be stored) are
    // named by GetLeftOutFiles.
    bool BuildBackupList()
    {
        return m_library.BuildBackupList(
            {m_strRightsFile, m_strDatabasePath, m_arrExtraFiles, [this] { return GetUserDataDir(); }}, m_archive,
            m_arrLeftOutFiles);
    }
    const std::vector<std::string>& GetLeftOutFiles() const { return m_arrLeftOutFiles; }

    // The user data directory the backup was taken from, ending in ''.
    void SetSourceDataDir(const std::string& dir) { m_strSourceDataDir = dir; }
    std::string GetSourceDataDir() const { return m_strSourceDataDir; }
    // Whether dir names the directory the backup was taken from: without
    // letter case where the file system ignores it, exactly elsewhere.
    bool IsSameSourceDataDir(const std::string& dir) const { return IsSameDataDir(dir, m_strSourceDataDir); }
    // Stored paths under the source directory move under newDir, in the open
    // database and in the restored disc-information copies under newDir.
    // False when a path could not be written.
    bool RewriteDatabasePaths(const std::string& newDir) { return m_library.RewritePaths(m_strSourceDataDir, newDir); }

protected:
    // Ends a run with result, a stop by the sink carrying the failure the
    // sink gave (SetSinkFailure). A failure's text (none after a success or
    // the user's stop) is appended to the wizard's log; a failure to log is
    // ignored. True when the run is complete.
    bool EndRun(const char* run, SetResult result);

    CBackupArchive m_archive;
    std::string m_strRightsFile;
    RightsOperations m_rights;
    IArchiveSink* m_pArchiveSink = nullptr;
    bool m_bRightsOnly = false;
    std::string m_strVolumePrefix;
    std::string m_strDriveRoot;
    std::string m_strSourceDataDir;
    std::vector<std::string> m_arrExtraFiles;
    std::vector<std::string> m_arrLeftOutFiles;
    int m_nVolume = 1;
    DWORD m_dwFreeMargin = 0;
    DWORD m_dwMaxVolumeSize = 0x7FFFFFFF;
    DWORD m_dwRequiredSize = 0;
    SetResult m_runResult;
    std::string m_strSinkFailure;
    std::string m_strDatabasePath;
    MusicLibrary m_library;
    std::string m_strUserDataDir;
};
