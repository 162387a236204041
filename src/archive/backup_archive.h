// The backup archive: the file list of a backup with the writer, the verify
// pass and the reader of its volume files, one object each, behind the one
// name that the runs, the wizard and kvbackup know. The archive does one
// thing at a time: a call made while one of its parts is in the middle of a
// volume (from inside a sink call) is refused with kCallOutOfOrder, or
// false, and changes nothing.
#pragma once

#include "archive/archive_reader.h"
#include "archive/archive_sink.h"
#include "archive/archive_writer.h"
#include "archive/backup_list.h"
#include "archive/verify_pass.h"
#include "archive/volume_format.h"

#include <cstdint>
#include <string>
#include <vector>

class CBackupArchive {
public:
    CBackupArchive() = default;
    virtual ~CBackupArchive() = default;
    CBackupArchive(const CBackupArchive&) = delete;
    CBackupArchive& operator=(const CBackupArchive&) = delete;

    // The list (CBackupList): its set begins with the first WriteVolume and
    // ends with its last volume, or with a volume that stopped or failed;
    // files are added only before, and Reset makes the list new.
    bool Reset();
    bool AddFile(const std::string& path, std::string* message = nullptr);
    bool AddFiles(const std::vector<std::string>& paths, std::vector<std::string>& leftOut);
    bool AddFiles(const NameFiles& nameFiles, std::vector<std::string>& leftOut,
                  const NamedFiles::IgnoresCase& ignoresCase = {});
    std::uint64_t GetTotalSize() const { return m_list.GetTotalSize(); }
    std::uint32_t GetEntryCount() const { return m_list.GetEntryCount(); }
    std::uint64_t GetLargestPieceBytes() const { return m_list.GetLargestPieceBytes(); }
    // The identifier of the set written from the list.
    std::uint32_t GetSetId() const { return m_list.GetSetId(); }

    // The writer (CArchiveWriter), with its verify pass.
    HRESULT WriteVolume(const std::string& volumePath, const std::string& baseDir, IArchiveSink* sink);
    using WrittenVolume = CArchiveWriter::WrittenVolume;
    const WrittenVolume& GetWrittenVolume() const { return m_writer.GetWrittenVolume(); }
    bool IsVolumeOfThisSet(const std::string& fileName, const VOLUME_HEADER& header, std::uint64_t bytes) const
    {
        return m_writer.IsVolumeOfThisSet(fileName, header, bytes);
    }

    // The verify pass (CVerifyPass) of any volume, as kvbackup verify runs it.
    HRESULT VerifyVolume(const std::string& volumePath, const std::string& baseDir, IArchiveSink* sink,
                         const CVerifyPass::RecordObserver& onRecord = {});

    // The reader (CArchiveReader).
    HRESULT ReadVolume(const std::string& volumePath, const std::string& baseDir, IArchiveSink* sink);
    bool AbandonRestoredFile();
    bool WasRestored(const std::string& path) const { return m_reader.WasRestored(path); }
    bool SetAbsolutePathsUnderBase(bool under);
    bool SetPieceFilter(CArchiveReader::PieceFilter filter);
    // The entries of the volume last read, and the set it belongs to.
    std::uint32_t GetReadEntryCount() const { return m_reader.GetEntryCount(); }
    bool GetEntryPath(std::uint32_t index, std::string& path) const { return m_reader.GetEntryPath(index, path); }
    std::uint32_t GetReadSetId() const { return m_reader.GetSetId(); }
    // Why the piece last reported through OnFileError was not restored.
    const std::string& GetFileErrorText() const { return m_reader.GetFileErrorText(); }

    // Header-only checks (volume_header.h): kHeaderValid, kVolumeOpenFailed
    // (errno says why), kBadSignature or kBadVersion.
    static HRESULT ReadHeader(const std::string& volumePath, VOLUME_HEADER& header);
    static HRESULT ReadSourceDir(const std::string& volumePath, std::string& sourceDir);
    static HRESULT ReadSetId(const std::string& volumePath, std::uint32_t& setId);

    // What went wrong in the last operation that failed, in English, naming
    // the file; empty when nothing is known beyond the result code.
    const std::string& GetErrorText() const { return m_strError; }

private:
    // Whether a part is in the middle of a volume.
    bool IsBusy() const;
    // Refuses a call made while a part is busy.
    HRESULT RefuseBusy(const std::string& volumePath);
    // Keeps the text of a part's failure as the archive's.
    HRESULT Took(HRESULT hr, const std::string& text);

    CBackupList m_list;
    CVerifyPass m_verifyPass;
    CArchiveWriter m_writer{m_list, m_verifyPass};
    CArchiveReader m_reader;
    std::string m_strError;
};
