// The file list of a backup and the writer, verifier and reader of its
// volume files.
#pragma once

#include "archive/archive_sink.h"
#include "archive/piece_order.h"
#include "archive/restored_file.h"
#include "archive/volume_format.h"
#include "platform/file.h"
#include "platform/placement_batch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class CBackupArchive {
public:
    CBackupArchive();
    virtual ~CBackupArchive();
    CBackupArchive(const CBackupArchive&) = delete;
    CBackupArchive& operator=(const CBackupArchive&) = delete;

    // Empties the list; the next WriteVolume begins a new set.
    void Reset();

    // Appends the pieces of the file at path (drive form, UTF-8). False for a
    // missing file or a directory; false, with the reason in *message, for a
    // file that does not fit into the list or whose path code page 932
    // cannot hold in 259 bytes. A file of 2 GiB or more is left out with
    // true, and *message says so: a message always means a file left out.
    bool AddFile(const std::string& path, std::string* message = nullptr);

    // AddFile for each path in order, looking the files up on two threads;
    // the messages of files left out are appended to leftOut.
    void AddFiles(const std::vector<std::string>& paths, std::vector<std::string>& leftOut);

    // Called once on the thread of AddFiles, it names the files to add, in
    // order, by calling its argument with each path.
    using NameFiles = std::function<void(const std::function<void(const std::string&)>& add)>;
    // AddFiles for the paths that nameFiles names: the files already named
    // are looked up on a second thread while nameFiles goes on, so a slow
    // source of names and the lookups overlap.
    void AddFiles(const NameFiles& nameFiles, std::vector<std::string>& leftOut);

    std::uint64_t GetTotalSize() const { return m_nTotalBytes; }
    std::uint32_t GetEntryCount() const { return std::uint32_t(m_entries.size()); }
    // The largest piece of the list with its record, the least a volume must
    // hold; 0 for an empty list.
    std::uint64_t GetLargestPieceBytes() const
    {
        std::uint64_t largest = 0;
        for (const FILE_RECORD& entry : m_entries)
            if (entry.dwSize + std::uint64_t(kRecordSize) > largest)
                largest = entry.dwSize + std::uint64_t(kRecordSize);
        return largest;
    }
    std::uint32_t GetSetId() const { return m_dwSetId; }

    // Writes the next volume of the set to volumePath, storing paths relative
    // to baseDir (ending in '\') where they lie under it, puts it on the
    // medium and verifies it. kMoreVolumes, kLastVolume, kStopped or a failure
    // code; I/O failures are raised as platform::FileException.
    HRESULT WriteVolume(const std::string& volumePath, const std::string& baseDir, IArchiveSink* sink);
    // The volume file the last WriteVolume made: which file it is (no file's
    // identity when it made none), so that only that file is ever deleted
    // for it, and whether it passed its verify pass (a complete volume of
    // the set, never to be deleted).
    struct WrittenVolume {
        platform::FileIdentity identity;
        bool verified = false;
    };
    const WrittenVolume& GetWrittenVolume() const { return m_writtenVolume; }
    // Re-reads a written volume and checks every piece's CRC; onRecord, when
    // given, sees each record as it is read, before its data.
    using RecordObserver = std::function<void(std::uint32_t index, const FILE_RECORD& record)>;
    HRESULT VerifyVolume(const std::string& volumePath, const std::string& baseDir, IArchiveSink* sink,
                         const RecordObserver& onRecord = {});

    // Checks the volume against those read before it and restores its pieces
    // under baseDir (relative stored paths) or at their recorded place. A
    // file takes its name once its last piece has passed its CRC; one whose
    // last piece may follow on the next volume is kept aside until then, and
    // dropped when anything but kMoreVolumes is returned. A link, a folder or
    // anything but a regular file at a file's place or on the way to it
    // below baseDir, or a volume file beside volumePath at its place, makes
    // the piece a file error, and stays as it was.
    HRESULT ReadVolume(const std::string& volumePath, const std::string& baseDir, IArchiveSink* sink);
    // Drops the data of a file whose remaining pieces will not be read (the
    // run ended between volumes): whatever was at its place stays.
    void AbandonRestoredFile() { m_restoring.Abandon(); }
    // Whether ReadVolume put the file at path (as restored, e.g.
    // "C:\Korvale\Backup\CDInfo.db") in place, whole, since it read the
    // set's first volume.
    bool WasRestored(const std::string& path) const { return m_restoredFiles.contains(path); }
    // Whether ReadVolume writes a file with an absolute stored path
    // ("C:\...") under baseDir, in a folder named after its drive letter,
    // instead of at its recorded place.
    void SetAbsolutePathsUnderBase(bool under) { m_bAbsoluteUnderBase = under; }
    // Stored path (UTF-8) of entry index of the volume last read; false when
    // there is no such entry or it was not restored intact.
    bool GetEntryPath(std::uint32_t index, std::string& path) const;

    // Header-only checks: kHeaderValid, kVolumeOpenFailed (errno says why),
    // kBadSignature or kBadVersion.
    static HRESULT ReadHeader(const std::string& volumePath, VOLUME_HEADER& header);
    static HRESULT ReadSourceDir(const std::string& volumePath, std::string& sourceDir);
    static HRESULT ReadSetId(const std::string& volumePath, std::uint32_t& setId);

    // What went wrong in the last operation that failed, in English, naming
    // the file; empty when nothing is known beyond the result code.
    const std::string& GetErrorText() const { return m_strError; }

private:
    struct PreparedFile;
    // cp932 is room for the converted path, kept from call to call.
    static PreparedFile Prepare(const std::string& path, std::string& cp932);
    bool Append(std::string_view path, const PreparedFile& prepared, std::string* message);
    HRESULT Fail(HRESULT code, std::string text);
    // OnVolumeDone or OnArchiveDone, and the result that follows from it.
    static HRESULT FinishVolume(IArchiveSink* sink, bool continued, int count, const std::string& volumePath,
                                std::uint64_t bytes);
    HRESULT ReadPieces(const std::string& volumePath, const std::string& baseDir, IArchiveSink* sink);
    // Hands the file being restored on to be put into place; a failure is
    // raised.
    void FinishRestoredFile();
    // Puts the restored files waiting in m_placements into place; the first
    // failure is raised.
    void PlaceRestoredFiles();
    // The failure to put the restored file target in place.
    [[noreturn]] static void ThrowNotPlaced(int error, const std::string& target);
    // Notes the files placed as restored; the first failure is raised.
    void NotePlaced(const std::vector<platform::PlacementBatch::Outcome>& placed);
    // PlaceRestoredFiles for a run that has failed already: a failure to
    // place leaves the old file, and the run's own failure is reported.
    void PlaceAfterFailure();
    // Makes m_order the order before the volume with index volume: empty for
    // the first volume, as it was before the last pass over the same volume
    // when that volume is read (or verified) again.
    void BeginPieceOrder(std::uint16_t volume);

    std::unique_ptr<VOLUME_HEADER> m_pHeader;
    // Write side: one record per piece, szPath holding the full source path.
    // Read side: one record per piece of the current volume, stored path.
    std::vector<FILE_RECORD> m_entries;
    std::uint32_t m_nNextEntry = 0;
    std::uint32_t m_nVolumeIndex = 0;
    std::uint32_t m_dwSetId = 0;
    std::uint64_t m_nTotalBytes = kHeaderSize;
    std::uint64_t m_nDoneBytes = 0;
    std::string m_strError;
    WrittenVolume m_writtenVolume;
    // The order of pieces read (or verified) so far in the set.
    PieceOrder m_order;
    PieceOrder m_orderBefore;
    int m_nOrderVolume = -1;
    bool m_bAbsoluteUnderBase = false;
    CRestoredFile m_restoring;
    // Restored files whose data is not yet known to be on the medium: they
    // take their names together, after one flush, and at the latest before
    // a volume is reported done.
    platform::PlacementBatch m_placements{platform::ReplacementFile::ReadOnlyTarget::Replaced};
    std::set<std::string> m_restoredFiles;
};
