// The read side of CBackupArchive: header checks and ReadVolume.
#include "archive/backup_archive.h"

#include "archive/crc32.h"
#include "archive/record_check.h"
#include "archive/stored_path.h"
#include "archive/volume_reader.h"
#include "archive/volume_set.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/file_system.h"

#include <cerrno>
#include <cstring>

using platform::File;

HRESULT CBackupArchive::ReadHeader(const std::string& volumePath, VOLUME_HEADER& header)
{
    File volume;
    if (!volume.Open(volumePath, File::Mode::Read))
        return kVolumeOpenFailed;
    VOLUME_HEADER read{};
    std::uint32_t got = 0;
    try {
        got = volume.Read(&read, kHeaderSize);
        volume.Close();
    } catch (const platform::FileException& e) {
        errno = e.Error();
        return kVolumeOpenFailed;
    }
    header = read;
    if (got != kHeaderSize || std::memcmp(read.szSignature, kVolumeSignature, 4) != 0)
        return kBadSignature;
    if (std::memcmp(read.abVersion, kVersionBytes, 2) != 0)
        return kBadVersion;
    return kHeaderValid;
}

HRESULT CBackupArchive::ReadSourceDir(const std::string& volumePath, std::string& sourceDir)
{
    VOLUME_HEADER header;
    const HRESULT hr = ReadHeader(volumePath, header);
    if (hr != kHeaderValid)
        return hr;
    sourceDir = stored_path::ToDisplay(stored_path::FieldText(header.szSourceDir, sizeof header.szSourceDir));
    return kHeaderValid;
}

HRESULT CBackupArchive::ReadSetId(const std::string& volumePath, std::uint32_t& setId)
{
    VOLUME_HEADER header;
    const HRESULT hr = ReadHeader(volumePath, header);
    if (hr == kHeaderValid)
        setId = header.dwSetId;
    return hr;
}

bool CBackupArchive::GetEntryPath(std::uint32_t index, std::string& path) const
{
    if (index >= m_entries.size() || m_entries[index].dwSize == 0)
        return false;
    const FILE_RECORD& entry = m_entries[index];
    return platform::Cp932ToUtf8(stored_path::FieldText(entry.szPath, sizeof entry.szPath), path);
}

void CBackupArchive::FinishRestoredFile()
{
    // A set that holds a file twice: the later copy waits for the earlier.
    const std::string target = m_restoring.Target();
    if (m_placements.Holds(target))
        PlaceRestoredFiles();
    std::vector<platform::PlacementBatch::Outcome> placed;
    const bool handedOn = m_restoring.Finish(m_placements, placed);
    const int error = errno;
    NotePlaced(placed);
    if (!handedOn)
        ThrowNotPlaced(error, target);
}

void CBackupArchive::ThrowNotPlaced(int error, const std::string& target)
{
    throw platform::FileException(error, target, "cannot put " + target + " in place: " + std::strerror(error));
}

void CBackupArchive::PlaceRestoredFiles()
{
    if (!m_placements.IsEmpty())
        NotePlaced(m_placements.Place());
}

void CBackupArchive::NotePlaced(const std::vector<platform::PlacementBatch::Outcome>& placed)
{
    int error = 0;
    std::string failed;
    for (const auto& outcome : placed) {
        if (!outcome.error)
            m_restoredFiles.insert(outcome.target);
        else if (!error) {
            error = outcome.error;
            failed = outcome.target;
        }
    }
    if (error)
        ThrowNotPlaced(error, failed);
}

HRESULT CBackupArchive::ReadVolume(const std::string& volumePath, const std::string& baseDir, IArchiveSink* sink)
{
    HRESULT hr = kMoreVolumes;
    try {
        hr = ReadPieces(volumePath, baseDir, sink);
    } catch (const platform::FileException&) {
        m_restoring.Abandon();
        PlaceAfterFailure();
        throw;
    }
    if (hr != kMoreVolumes)
        m_restoring.Abandon();
    // The files finished before a failure or a stop are put in place; a volume
    // read whole placed its files before it was reported done.
    PlaceAfterFailure();
    return hr;
}

void CBackupArchive::PlaceAfterFailure()
{
    try {
        PlaceRestoredFiles();
    } catch (const platform::FileException&) {
        // The run has failed already; a file not placed leaves the old one.
    }
}

HRESULT CBackupArchive::ReadPieces(const std::string& volumePath, const std::string& baseDir, IArchiveSink* sink)
{
    m_strError.clear();
    m_entries.clear();
    m_nTotalBytes = 0;
    m_restoring.ForgetCheckedFolder();

    VolumeReader volume;
    int error = 0;
    if (!volume.Open(volumePath, kIoBlock, &error))
        return Fail(kVolumeOpenFailed, "cannot open " + volumePath + ": " + std::strerror(error));
    const std::uint64_t length = volume.GetLength();

    VOLUME_HEADER header{};
    const std::uint32_t got = volume.Read(&header, kHeaderSize);
    m_nTotalBytes += kHeaderSize;
    if (got != kHeaderSize || std::memcmp(header.szSignature, kVolumeSignature, 4) != 0)
        return Fail(kBadSignature, volumePath + " is not a backup volume");
    if (std::memcmp(header.abVersion, kVersionBytes, 2) != 0)
        return Fail(kBadVersion, volumePath + " has an unknown version");
    if (const std::string flag = CheckContinuedFlag(header); !flag.empty())
        return Fail(kBadSignature, volumePath + ": " + flag);
    // A first volume is taken whatever came before: it begins a set afresh.
    const HRESULT order = header.wVolume == 0 ? kHeaderValid : CheckNextVolume(header, m_dwSetId, m_nVolumeIndex + 1);
    if (order == kVolumeSetMismatch)
        return Fail(order, volumePath + " belongs to another backup set");
    if (order == kVolumeOutOfOrder)
        return Fail(order, volumePath + " is volume " + std::to_string(header.wVolume + 1) + ", not volume " +
                               std::to_string(m_nVolumeIndex + 2));
    *m_pHeader = header;
    m_dwSetId = header.dwSetId;
    m_nVolumeIndex = header.wVolume;
    BeginPieceOrder(header.wVolume);
    if (header.wVolume == 0)
        m_restoredFiles.clear();
    const std::uint32_t records = header.dwRecords;

    if (sink) {
        const std::uint64_t estimate =
            header.bPercent == 0 ? kUnknownSetSize : (length & 0xFFFFFFFFu) * 100 / header.bPercent;
        sink->OnBeginVolume(int(records), volumePath, estimate);
    }

    SinkAnswer r = SinkAnswer::Go;
    for (std::uint32_t i = 0; i < records; ++i) {
        FILE_RECORD record;
        const std::string damage = ReadCheckedRecord(volume, i, record);
        if (!damage.empty())
            return Fail(kBadSignature, volumePath + ": " + damage);
        std::string misplaced;
        const PieceOrder::Fit fit = m_order.Check(record, &misplaced);
        if (fit == PieceOrder::Fit::Damaged)
            return Fail(kBadSignature, volumePath + ": record " + std::to_string(i) + ": " + misplaced);
        const std::uint64_t pieceBytes = record.dwSize + std::uint64_t(kRecordSize);

        bool usable = false;
        const std::string outPath = stored_path::OutputPath(stored_path::FieldText(record.szPath, sizeof record.szPath),
                                                            baseDir, m_bAbsoluteUnderBase, usable);
        // A continuation is only appended to the piece this run restored before it.
        usable = usable && fit == PieceOrder::Fit::Fits;
        const std::string storedPath = stored_path::ToDisplay(stored_path::FieldText(record.szPath, sizeof record.szPath));

        // A piece that does not continue the file being restored ends it.
        const bool continues = usable && m_restoring.Continues(outPath, record.wPiece);
        if (!continues)
            FinishRestoredFile();
        bool opened = continues;
        if (usable && record.wPiece == 0) {
            // The file waiting for this place takes it first: both are written beside it.
            if (m_placements.Holds(outPath))
                PlaceRestoredFiles();
            const bool recordedPlace = stored_path::IsAbsolute(storedPath) && !m_bAbsoluteUnderBase;
            opened = m_restoring.Begin(recordedPlace ? outPath.substr(0, outPath.find_last_of("\\/") + 1) : baseDir,
                                       outPath, volumePath);
        }

        if (opened)
            r = sink ? sink->OnBeginFile(int(i), outPath, pieceBytes) : SinkAnswer::Go;
        else
            r = sink ? sink->OnFileError(int(i), outPath, pieceBytes) : SinkAnswer::Go;

        // A refused piece leaves whatever was there as it was.
        if (r != SinkAnswer::Go)
            break;
        if (!opened) {
            volume.Skip(record.dwSize);
            m_order.Accept(record, false);
            // The skipped piece keeps its place, marked unusable.
            record.dwSize = 0;
            m_entries.push_back(record);
            continue;
        }
        File& out = m_restoring.Data();
        std::uint32_t crc = 0;
        std::uint32_t copied = 0;
        while (copied < record.dwSize) {
            // Progress is reported at each MiB.
            const std::span<const std::uint8_t> part =
                volume.Take(std::min(record.dwSize - copied, kProgressStep - copied % kProgressStep));
            if (part.empty())
                throw platform::FileException(EIO, volumePath, volumePath + " became shorter while it was read");
            const auto count = std::uint32_t(part.size());
            crc = UpdateCrc32(crc, part.data(), count);
            out.Write(part.data(), count);
            copied += count;
            if (copied % kProgressStep == 0 && sink &&
                sink->OnFileProgress(int(i), storedPath, copied) == SinkAnswer::Stop) {
                r = SinkAnswer::Stop;
                break;
            }
        }
        if (r == SinkAnswer::Stop)
            break;

        m_nTotalBytes += copied + std::uint64_t(kRecordSize);
        const bool intact = crc == record.dwCrc;
        m_order.Accept(record, intact);
        const bool whole = m_restoring.PieceWritten(record, intact);
        // Only a full piece can have another piece after it.
        if (record.dwSize < kPieceSize)
            FinishRestoredFile();
        if (!whole)
            record.dwSize = 0;
        m_entries.push_back(record);
        if (sink) {
            r = intact ? sink->OnFileDone(int(i), storedPath, copied + std::uint64_t(kRecordSize))
                       : sink->OnFileError(int(i), storedPath, copied + std::uint64_t(kRecordSize));
            if (r != SinkAnswer::Go)
                break;
        }
    }
    const std::string trailing = r == SinkAnswer::Go ? CheckVolumeEnd(volume) : std::string();
    volume.Close();
    // The pieces left unread may belong to the file being restored.
    if (r != SinkAnswer::Go)
        m_restoring.Abandon();
    if (r == SinkAnswer::Stop)
        return kStopped;
    if (!trailing.empty())
        return Fail(kBadSignature, volumePath + ": " + trailing);
    if (header.bContinued != 1)
        FinishRestoredFile();
    PlaceRestoredFiles();

    return FinishVolume(sink, header.bContinued == 1, int(records), volumePath, m_nTotalBytes);
}
