/*
 * Restores a backup set one volume per ReadVolume call. ReadPieces accepts the header, then reads
 * and checks each record and has RestorePiece open, copy, verify and report its data. What
 * concerns one volume lives in Pass, while the set id, volume index, record check and file
 * placement persist between calls, so that a file can continue on the next volume. The sink's
 * answers steer the loop, and any result but kMoreVolumes drops the file still being assembled.
 */
#include "archive/archive_reader.h"

#include "archive/crc32.h"
#include "archive/stored_path.h"
#include "archive/volume_header.h"
#include "archive/volume_reader.h"
#include "archive/volume_set.h"
#include "platform/codepage.h"
#include "platform/file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

using platform::File;

struct CArchiveReader::Pass {
    Pass(const std::string& path, const std::string& base, IArchiveSink* archiveSink)
        : volumePath(path), baseDir(base), sink(archiveSink)
    {}

    // References, not copies: the strings must outlive the Pass, as ReadVolume's own arguments do.
    const std::string& volumePath;
    const std::string& baseDir;
    IArchiveSink* sink;
    VolumeReader volume;
    VOLUME_HEADER header{};
    bool accepted = false;  // the header passed its checks
    // Consumed from the volume: the header and the pieces written to disk.
    std::uint64_t bytes = kHeaderSize;
    // The last answer of a sink call about a piece: Go while pieces follow.
    SinkAnswer answer = SinkAnswer::Go;
};

bool CArchiveReader::GetEntryPath(std::uint32_t index, std::string& path) const
{
    // A size of 0 is the mark RestorePiece and SkipPiece put on an entry that was not restored
    // intact.
    if (index >= m_entries.size() || m_entries[index].dwSize == 0)
        return false;
    const FILE_RECORD& entry = m_entries[index];
    return platform::Cp932ToUtf8(stored_path::FieldText(entry.szPath, sizeof entry.szPath), path);
}

bool CArchiveReader::AbandonRestoredFile()
{
    // A sink callback runs inside ReadVolume, so this refusal keeps it from dropping the file
    // being written.
    if (m_state == State::Reading)
        return false;
    m_placement.Abandon();
    m_state = State::Ready;
    return true;
}

bool CArchiveReader::SetAbsolutePathsUnderBase(bool under)
{
    // Refused between volumes too: changing the rule there would send the later pieces of a split
    // file to a different path.
    if (m_state != State::Ready)
        return false;
    m_bAbsoluteUnderBase = under;
    return true;
}

bool CArchiveReader::SetPieceFilter(PieceFilter filter)
{
    if (m_state != State::Ready)
        return false;
    m_filter = std::move(filter);
    return true;
}

HRESULT CArchiveReader::ReadVolume(const std::string& volumePath, const std::string& baseDir, IArchiveSink* sink)
{
    if (m_state == State::Reading)
        return m_error.Fail(kCallOutOfOrder, volumePath + ": not read, a volume is being read");
    CStateScope reading(m_state, State::Reading);
    Pass pass(volumePath, baseDir, sink);
    HRESULT hr = kMoreVolumes;
    try {
        hr = ReadPieces(pass);
    } catch (const platform::FileException&) {
        // The unfinished file is dropped first, then the finished ones are placed; the caller gets
        // the exception instead of a result code.
        m_placement.Abandon();
        m_placement.PlaceAfterFailure();
        throw;
    }
    if (hr != kMoreVolumes)
        m_placement.Abandon();
    // The files finished before a failure or a stop are put in place; a volume
    // read whole placed its files before it was reported done.
    m_placement.PlaceAfterFailure();
    // A rejected volume leaves the set where it was: the next one may be tried.
    if (pass.accepted)
        reading.Leave(hr == kMoreVolumes ? State::InSet : State::Ready);
    return hr;
}

HRESULT CArchiveReader::ReadPieces(Pass& pass)
{
    m_error.Clear();
    m_entries.clear();
    m_placement.ForgetCheckedFolder();
    int error = 0;
    if (!pass.volume.Open(pass.volumePath, kIoBlock, &error))
        return m_error.Fail(kVolumeOpenFailed, "cannot open " + pass.volumePath + ": " + std::strerror(error));
    if (const HRESULT rejected = AcceptHeader(pass); rejected != kHeaderValid)
        return rejected;
    const VOLUME_HEADER& header = pass.header;
    if (pass.sink) {
        // A length of 50,000,000 with bPercent 25 gives an estimate of 200,000,000 bytes for the
        // set. Only the low 32 bits of the length count, and bPercent 0 is kept out of the
        // division.
        const std::uint64_t estimate =
            header.bPercent == 0 ? kUnknownSetSize : (pass.volume.GetLength() & 0xFFFFFFFFu) * 100 / header.bPercent;
        pass.sink->OnBeginVolume(int(header.dwRecords), pass.volumePath, estimate);
    }

    for (std::uint32_t i = 0; i < header.dwRecords && pass.answer == SinkAnswer::Go; ++i) {
        FILE_RECORD record;
        PieceOrder::Fit fit = PieceOrder::Fit::Fits;
        if (const std::string damage = m_check.Read(pass.volume, i, record, fit); !damage.empty())
            return m_error.Fail(kBadSignature, pass.volumePath + ": " + damage);
        RestorePiece(pass, i, record, fit);
    }
    // The answer is still Go only if every record was read; after an early end the read position
    // is not at the volume's end, so there is nothing to check.
    const std::string trailing = pass.answer == SinkAnswer::Go ? CheckVolumeEnd(pass.volume) : std::string();
    pass.volume.Close();
    // The pieces left unread may belong to the file being restored.
    if (pass.answer != SinkAnswer::Go)
        m_placement.Abandon();
    if (pass.answer == SinkAnswer::Stop)
        return kStopped;
    if (!trailing.empty())
        return m_error.Fail(kBadSignature, pass.volumePath + ": " + trailing);
    // No later volume can bring another piece, so a file left open by a full last piece is
    // complete.
    if (header.bContinued != 1)
        m_placement.FinishFile();
    m_placement.PlaceWaiting();
    return ReportVolumeDone(pass.sink, header.bContinued == 1, int(header.dwRecords), pass.volumePath, pass.bytes);
}

HRESULT CArchiveReader::AcceptHeader(Pass& pass)
{
    VOLUME_HEADER& header = pass.header;
    const std::string& volumePath = pass.volumePath;
    const HRESULT check = CheckVolumeHeader(header, pass.volume.Read(&header, kHeaderSize));
    if (check == kBadSignature)
        return m_error.Fail(check, volumePath + " is not a backup volume");
    if (check == kBadVersion)
        return m_error.Fail(check, volumePath + " has an unknown version");
    if (const std::string flag = CheckContinuedFlag(header); !flag.empty())
        return m_error.Fail(kBadSignature, volumePath + ": " + flag);
    // A first volume is taken whatever came before: it begins a set afresh.
    const HRESULT order = header.wVolume == 0 ? kHeaderValid : CheckNextVolume(header, m_dwSetId, m_nVolumeIndex + 1);
    if (order == kVolumeSetMismatch)
        return m_error.Fail(order, volumePath + " belongs to another backup set");
    // Volumes are numbered from 0 but shown from 1: after index 1, a header with wVolume 4 is
    // reported as volume 5, not volume 3.
    if (order == kVolumeOutOfOrder)
        return m_error.Fail(order, volumePath + " is volume " + std::to_string(header.wVolume + 1) + ", not volume " +
                                       std::to_string(m_nVolumeIndex + 2));
    // Taken over only after every check has passed, so a rejected volume does not change which one
    // is expected next.
    m_dwSetId = header.dwSetId;
    m_nVolumeIndex = header.wVolume;
    m_check.BeginVolume(header.wVolume);
    if (header.wVolume == 0)
        m_placement.BeginSet();
    pass.accepted = true;
    return kHeaderValid;
}

// Takes one piece from its stored path to its entry. While the answer stays Go, every route
// consumes the piece's data and adds exactly one entry, which keeps the next record readable and
// entry numbers equal to record numbers.
void CArchiveReader::RestorePiece(Pass& pass, std::uint32_t index, FILE_RECORD& record, PieceOrder::Fit fit)
{
    const std::uint64_t pieceBytes = record.dwSize + std::uint64_t(kRecordSize);
    const std::string stored = stored_path::FieldText(record.szPath, sizeof record.szPath);
    bool usable = false;
    const std::string outPath = stored_path::OutputPath(stored, pass.baseDir, m_bAbsoluteUnderBase, usable);
    m_fileError = usable ? std::string() : "its stored path names no place under the folder restored into";
    // A continuation is only appended to the piece this run restored before it.
    if (usable && fit != PieceOrder::Fit::Fits)
        m_fileError = "it does not follow a piece restored before it";
    usable = usable && fit == PieceOrder::Fit::Fits;
    const std::string storedPath = stored_path::ToDisplay(stored);
    // The open file is ended here because a refused piece leaves a gap that later pieces must not
    // be appended across.
    if (m_filter && !m_filter(record, storedPath)) {
        m_placement.FinishFile();
        SkipPiece(pass, record);
        return;
    }
    const bool opened = OpenPiece(pass, record, outPath, storedPath, usable);
    IArchiveSink* sink = pass.sink;
    if (sink)
        pass.answer = opened ? sink->OnBeginFile(int(index), outPath, pieceBytes)
                             : sink->OnFileError(int(index), outPath, pieceBytes);
    // A refused piece leaves whatever was there as it was.
    if (pass.answer != SinkAnswer::Go)
        return;
    // Reached when the sink answered Go to the error, or when there is no sink.
    if (!opened) {
        SkipPiece(pass, record);
        return;
    }
    std::uint32_t crc = 0;
    pass.answer = CopyPiece(pass, record, int(index), storedPath, crc);
    if (pass.answer == SinkAnswer::Stop)
        return;

    pass.bytes += pieceBytes;
    const bool intact = crc == record.dwCrc;
    m_check.Accept(record, intact);
    const bool whole = m_placement.PieceWritten(record, intact);
    // Only a full piece can have another piece after it.
    if (record.dwSize < kPieceSize)
        m_placement.FinishFile();
    if (!whole)
        record.dwSize = 0;
    m_entries.push_back(record);
    if (!intact)
        m_fileError = "damaged: its data does not match its CRC";
    // OnFileDone receives the stored path, whereas OnBeginFile and OnFileError receive the output
    // path.
    if (sink)
        pass.answer = intact ? sink->OnFileDone(int(index), storedPath, pieceBytes)
                             : sink->OnFileError(int(index), outPath, pieceBytes);
}

void CArchiveReader::SkipPiece(Pass& pass, FILE_RECORD& record)
{
    // Needs the real size, so dwSize is cleared only afterwards; otherwise the next record would
    // be read from the middle of this data.
    pass.volume.Skip(record.dwSize);
    m_check.Accept(record, false);
    record.dwSize = 0;
    m_entries.push_back(record);
}

bool CArchiveReader::OpenPiece(const Pass& pass, const FILE_RECORD& record, const std::string& outPath,
                               const std::string& storedPath, bool usable)
{
    // A piece that does not continue the file being restored ends it.
    const bool continues = usable && m_placement.Continues(outPath, record.wPiece);
    // Also done for an unusable piece, so the previous file is closed before the error is
    // reported.
    if (!continues)
        m_placement.FinishFile();
    // A continuing piece needs no opening, as its file is already open. Only piece 0 may begin a
    // file; a later piece with nothing to follow is refused, and an unusable one keeps the reason
    // RestorePiece set.
    if (!usable || record.wPiece != 0) {
        if (!continues)
            m_fileError = usable ? "it does not follow a piece restored before it" : m_fileError;
        return continues;
    }
    const bool recordedPlace = stored_path::IsAbsolute(storedPath) && !m_bAbsoluteUnderBase;
    std::string taken;
    // The first argument is the base folder: for a recorded place, the output path up to its last
    // separator, as "C:\Korvale\Backup\" for "C:\Korvale\Backup\CDInfo.db". Without a separator,
    // npos + 1 wraps to 0 and it is empty.
    if (m_placement.Begin(recordedPlace ? outPath.substr(0, outPath.find_last_of("\\/") + 1) : pass.baseDir, outPath,
                          pass.volumePath, taken))
        return true;
    // errno is meaningful only straight after the failed Begin, so no other call that may set it
    // belongs in between.
    m_fileError = taken.empty() ? WhyNotWritable(errno) : taken;
    return false;
}

std::string CArchiveReader::WhyNotWritable(int error)
{
    switch (error) {
    case EISDIR:
        return "a folder is in the way";
    case ELOOP:
        return "a symbolic link is in the way";
    case ENOTDIR:
        return "a file is in the way of its folder";
    case EINVAL:
        return "something other than a file is in the way";
    case EBUSY:
        return "a volume file of the set is in the way";
    default:
        return std::strerror(error);
    }
}

SinkAnswer CArchiveReader::CopyPiece(Pass& pass, const FILE_RECORD& record, int index, const std::string& storedPath,
                                     std::uint32_t& crc)
{
    File& out = m_placement.Data();
    crc = 0;
    std::uint32_t copied = 0;
    while (copied < record.dwSize) {
        // Progress is reported at each MiB.
        const std::span<const std::uint8_t> part =
            pass.volume.Take(std::min(record.dwSize - copied, kProgressStep - copied % kProgressStep));
        // An empty part means the volume ended early; without the throw, copied would stop growing
        // and the loop would not end.
        if (part.empty())
            throw platform::FileException(EIO, pass.volumePath, pass.volumePath + " became shorter while it was read");
        const auto count = std::uint32_t(part.size());
        crc = UpdateCrc32(crc, part.data(), count);
        out.Write(part.data(), count);
        copied += count;
        if (copied % kProgressStep == 0 && pass.sink &&
            pass.sink->OnFileProgress(index, storedPath, copied) == SinkAnswer::Stop)
            return SinkAnswer::Stop;
    }
    return SinkAnswer::Go;
}
