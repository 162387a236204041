// The music library of the Korvale application: the connection to its
// database component with the two record sets, the inventory of the files a
// full backup holds, and the rewrite of stored paths after a restore.
#pragma once

#include "components/wenshelf/wenshelf.h"
#include "platform/com_ptr.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CBackupArchive;

// What a full backup's file list starts from.
struct BackupListRequest {
    std::string rightsFile;
    std::string databasePath;
    std::vector<std::string> extraFiles;
    // Asked once the database is closed again.
    std::function<std::string()> userDataDir;
};

class MusicLibrary {
public:
    // Bytes of the buffer a disc-information section is read into.
    static constexpr std::size_t kSectionBufferSize = 65536;

    MusicLibrary() = default;
    // Closes a connection that is still open, without compacting.
    ~MusicLibrary();
    MusicLibrary(const MusicLibrary&) = delete;
    MusicLibrary& operator=(const MusicLibrary&) = delete;

    // Opens the database at databasePath: true when the connection is open
    // (also when it already was). An instance whose Open failed is held until
    // the next close or open.
    bool Open(const std::string& databasePath);
    // False when the changes made through the connection could not be saved
    // (the file then holds the state before them); else true. With compact
    // and the changes saved, the closed file at databasePath is compacted,
    // its state before kept as the same path + "~"; a compaction that fails
    // leaves the file as it was.
    bool Close(bool compact, const std::string& databasePath);
    bool IsOpen() const { return m_bDatabaseOpen; }
    // The component instance held, open or not; null when there is none.
    IVantisDatabase* Instance() const { return m_pDatabase.Get(); }

    // Fills the archive's list with every file of a full backup: the rights
    // file, the database copy, the extra files, then the files named by the
    // database, the disc-information files and the user folder with its
    // subfolders, each once. False when the rights file or database path is
    // empty or the database does not open. leftOut names the existing files
    // it had to leave out (unreadable, 2 GiB or more, a name that cannot be
    // stored).
    bool BuildBackupList(const BackupListRequest& request, CBackupArchive& archive, std::vector<std::string>& leftOut);

    // Stored paths under old move under newDir, in the open database and
    // in the restored disc-information copies under newDir. An empty old
    // moves nothing. False when a path could not be written; the database
    // changes are saved by Close.
    bool RewritePaths(const std::string& old, const std::string& newDir);

private:
    // Compacts the closed database file db of the instance held.
    void Compact(const std::string& db);

    // A record set bound to the open database, unbound before it is deleted.
    struct Unbind {
        void operator()(CWenRecordSet* records) const
        {
            records->Uninitialize();
            delete records;
        }
    };
    template <class RecordSet>
    using BoundRecords = std::unique_ptr<RecordSet, Unbind>;

    ComPtr<IVantisDatabase> m_pDatabase;
    BoundRecords<CWenContents> m_pContents;
    BoundRecords<CWenPackages> m_pPackages;
    bool m_bDatabaseOpen = false;
    std::vector<char> m_szSectionBuffer = std::vector<char>(kSectionBufferSize);
};

// Whether dir names the same directory as sourceDir: without letter case
// where the file system ignores it, exactly elsewhere.
bool IsSameDataDir(const std::string& dir, const std::string& sourceDir);
