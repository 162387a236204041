/*
 * Writes one volume file per WriteVolume call: it creates the file, copies pieces from the list's
 * next entry on, fills in the header last, puts the file on its medium and has the verify pass
 * read it. A Volume object on the stack carries the file, its buffer, the write-behind and the
 * sink's last answer through the private steps. How far the set has come is kept in the list, so
 * BeginVolume must be matched by EndVolume, also when an exception passes through.
 */
#include "archive/archive_writer.h"

#include "archive/crc32.h"
#include "archive/source_prefetch.h"
#include "archive/stored_path.h"
#include "archive/volume_set.h"
#include "archive/volume_writer.h"
#include "archive/write_behind.h"
#include "platform/ascii_case.h"
#include "platform/codepage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

using platform::File;

// path and baseDir refer to the strings of WriteVolume's caller, which outlive the object. The
// callback in behind holds a reference to file, so file is declared ahead of it and destroyed
// after it.
struct CArchiveWriter::Volume {
    Volume(const std::string& volumePath, const std::string& base) : path(volumePath), baseDir(base) {}

    const std::string& path;
    const std::string& baseDir;
    std::string baseCp932;
    File file;
    std::optional<VolumeWriter> writer;
    std::optional<WriteBehind> behind;
    VOLUME_HEADER header{};
    std::uint64_t bytes = 0;  // of its pieces, with their records
    std::uint32_t records = 0;
    // The last answer of a sink call about a piece: Go while pieces follow.
    SinkAnswer answer = SinkAnswer::Go;
    std::string sourcePath;  // of the piece being written
};

HRESULT CArchiveWriter::WriteVolume(const std::string& volumePath, const std::string& baseDir, IArchiveSink* sink)
{
    // A call from inside a sink call ends here, before m_writtenVolume is reset, so the record of
    // the running volume stays intact.
    if (m_state != State::Ready)
        return m_error.Fail(kCallOutOfOrder, volumePath + ": not written, a volume is being written");
    m_error.Clear();
    Volume volume{volumePath, baseDir};
    // Converted before the file is created, so a base folder that cannot be stored leaves no file
    // behind.
    if (!platform::Utf8ToCp932(baseDir, volume.baseCp932) || volume.baseCp932.size() > std::size_t(kMaxStoredPath))
        return m_error.Fail(kWriteOpenFailed, baseDir + ": the base folder cannot be stored in code page 932");
    m_writtenVolume = WrittenVolume{};
    if (!m_list.MayBeginVolume())
        return m_error.Fail(kCallOutOfOrder,
                            volumePath + ": not written, the list is being changed or its backup set has ended");
    int error = 0;
    // A file of the volume's name is never this run's: it is not written over.
    if (!volume.file.Open(volumePath, File::Mode::CreateNew, &error))
        return m_error.Fail(kWriteOpenFailed, error == EEXIST
                                                  ? volumePath + " is there already"
                                                  : "cannot create " + volumePath + ": " + std::strerror(error));
    // Taken as soon as the file exists, so that a volume that fails later can still be told from
    // other files.
    m_writtenVolume.identity = volume.file.Identity();

    const CStateScope writing(m_state, State::Writing);
    volume.header.wVolume = m_list.BeginVolume();
    // Index 0 means that BeginVolume has just begun a new set. The lengths of the set before must
    // go, since a length is found by its volume's index.
    if (volume.header.wVolume == 0)
        m_verifiedSizes.clear();
    // Read after BeginVolume, which draws a new identifier when it begins a set.
    m_writtenVolume.setId = m_list.GetSetId();
    m_writtenVolume.index = volume.header.wVolume;
    HRESULT hr = kStopped;
    try {
        hr = WriteBegun(volume, sink);
    } catch (...) {
        // The length is noted while the file is still open. Ending the set here makes
        // MayBeginVolume refuse further volumes until the list is reset.
        NoteLength(volume);
        m_list.EndVolume(false);
        throw;
    }
    // Only kMoreVolumes keeps the set going; kLastVolume, a stop and a failure end it.
    m_list.EndVolume(hr == kMoreVolumes);
    return hr;
}

// Does nothing once the file is closed, so a length noted before Close stays. A failed query gives
// 0 instead of an exception, because this also runs in WriteVolume's catch block, where the first
// error has to be passed on.
void CArchiveWriter::NoteLength(Volume& volume)
{
    if (!volume.file.IsOpen())
        return;
    try {
        m_writtenVolume.bytes = volume.file.GetLength();
    } catch (const platform::FileException&) {
        m_writtenVolume.bytes = 0;
    }
}

bool CArchiveWriter::IsVolumeOfThisSet(const std::string& fileName, const VOLUME_HEADER& header,
                                       std::uint64_t bytes) const
{
    // Indexes count from 0 and names from 1: the volume with wVolume 0 must end in
    // VolumeNumberName(1).
    const std::string number = VolumeNumberName(header.wVolume + 1);
    const bool named =
        fileName.size() >= number.size() &&
        platform::EqualsNoCase(std::string_view(fileName).substr(fileName.size() - number.size()), number);
    // wVolume comes from a header that may belong to another set, so it is checked against the
    // vector's size before it is used as an index.
    return named && header.dwSetId == m_list.GetSetId() && header.wVolume < m_verifiedSizes.size() &&
           m_verifiedSizes[header.wVolume] == bytes;
}

HRESULT CArchiveWriter::WriteBegun(Volume& volume, IArchiveSink* sink)
{
    // Leaves room for the header, whose record count and share of the set are known only after the
    // pieces.
    volume.file.Seek(kHeaderSize, File::From::Begin);
    volume.writer.emplace(volume.file, kIoBlock);
    volume.file.LeaveWriteBackToCaller();
    volume.behind.emplace([&file = volume.file](std::uint64_t offset, std::uint64_t length, File::WriteBackStep step) {
        return file.WriteBack(offset, length, step);
    });
    if (sink)
        sink->OnBeginVolume(int(m_list.GetEntryCount()), volume.path, m_list.GetTotalSize());
    if (!WritePieces(volume, sink)) {
        // The volume is left without its header; the caller deletes it.
        volume.writer->Flush();
        NoteLength(volume);
        return kWriteOpenFailed;
    }
    WriteHeader(volume);
    NoteLength(volume);
    // After a Stop, Finish is not called. The volume then has its header but is never verified,
    // and m_writtenVolume.verified stays false.
    if (volume.answer == SinkAnswer::Stop ||
        !volume.behind->Finish(volume.writer->GetPosition(), OnMediumReport(volume, sink))) {
        volume.file.Close();
        return kStopped;
    }
    volume.file.Flush();
    volume.file.DropCache();
    volume.file.Close();
    // All of it is there now, also where the file system refused the write-behind.
    if (sink && sink->OnBytesOnMedium(volume.bytes) == SinkAnswer::Stop)
        return kStopped;

    // kLastVolume is the one result that counts as passed, even when more volumes follow; whether
    // the set goes on is taken from bContinued below.
    const HRESULT verified = m_verifyPass.Verify(volume.path, volume.baseDir, sink);
    if (verified != kLastVolume)
        return m_error.Fail(verified, m_verifyPass.GetErrorText());
    m_writtenVolume.verified = true;
    // Known before the sink is told: it may be asked about the next medium then.
    m_verifiedSizes.push_back(m_writtenVolume.bytes);
    return ReportVolumeDone(sink, volume.header.bContinued == 1, int(m_list.GetNextEntry()), volume.path,
                            m_list.GetDoneBytes());
}

// True also when the sink ended the volume early; volume.answer tells the cases apart.
bool CArchiveWriter::WritePieces(Volume& volume, IArchiveSink* sink)
{
    SourcePrefetch prefetch(m_list.GetNextEntry(), m_list.GetEntryCount(), [this](std::uint32_t index) {
        const ListedPiece& entry = m_list.GetEntry(index);
        std::string path;
        // A later piece, or one larger than kIoBlock, gets an empty path.
        if (entry.wPiece == 0 && entry.dwSize <= kIoBlock)
            platform::Cp932ToUtf8(m_list.GetSourcePath(index), path);
        return path;
    });
    for (std::uint32_t index = m_list.GetNextEntry(); index < m_list.GetEntryCount(); ++index) {
        prefetch.Reached(index);
        if (!WritePiece(volume, index, sink))
            return false;
        // Any answer but Go ends the volume. Only Stop gives up the set; after another answer the
        // next volume starts at the list's next entry, which is the refused piece if the sink
        // turned one down.
        if (volume.answer != SinkAnswer::Go)
            break;
    }
    return true;
}

bool CArchiveWriter::WritePiece(Volume& volume, std::uint32_t index, IArchiveSink* sink)
{
    FILE_RECORD record = m_list.GetRecord(index);
    const std::string_view fullCp932 = m_list.GetSourcePath(index);
    const std::string& sourcePath = volume.sourcePath;
    platform::Cp932ToUtf8(fullCp932, volume.sourcePath);
    // The record is a copy, so the list keeps the full path that the source is opened by.
    stored_path::SetField(record.szPath, stored_path::MakeStored(fullCp932, volume.baseCp932));
    const std::uint64_t pieceBytes = record.dwSize + std::uint64_t(kRecordSize);

    // The sink measures the medium's free space: what is written must be on it.
    if (sink)
        volume.writer->Flush();
    if (!volume.behind->Written(volume.writer->GetWrittenEnd(), OnMediumReport(volume, sink))) {
        volume.answer = SinkAnswer::Stop;
        return true;
    }
    // A refused piece leaves here before anything is counted or written, so it can open the next
    // volume unchanged.
    if (sink && (volume.answer = sink->OnBeginFile(int(index), sourcePath, pieceBytes)) != SinkAnswer::Go)
        return true;
    // Counted before the data is copied: OnMediumReport caps its figure at volume.bytes, and
    // reports during the copy would otherwise stop at the end of the previous piece.
    volume.bytes += pieceBytes;
    m_list.PieceBegun(pieceBytes);

    File source;
    int error = 0;
    if (!source.Open(sourcePath, File::Mode::Read, &error)) {
        m_error.Fail(kWriteOpenFailed, "cannot open " + sourcePath + ": " + std::strerror(error));
        return false;
    }
    if (record.wPiece > 0) {
        source.Seek(std::int64_t(record.wPiece) * kPieceSize, File::From::Begin);
    } else {
        // Every piece of the file carries the attributes found now.
        record.dwAttributes = source.GetAttributes();
        // Later pieces, possibly in later volumes, get these attributes from the list through
        // GetRecord.
        m_list.SetFileAttributes(index, record.dwAttributes);
    }
    // The record takes its place once the data's CRC is known.
    const std::uint64_t recordOffset = volume.writer->GetPosition();
    volume.writer->Put(&record, kRecordSize);
    std::uint32_t crc = 0;
    volume.answer = CopyData(volume, source, record.dwSize, int(index), sink, crc);
    source.Close();
    // The unfinished piece is neither counted in records nor marked as written in the list.
    if (volume.answer == SinkAnswer::Stop)
        return true;

    record.dwCrc = crc;
    volume.writer->PutAt(recordOffset, &record, kRecordSize);
    m_list.PieceWritten();
    ++volume.records;
    if (sink)
        volume.answer = sink->OnFileDone(int(index), sourcePath, pieceBytes);
    return true;
}

// Reads straight into the writer's buffer and commits what was read. A piece of 2.5 MiB reports
// progress at 1 and 2 MiB; its end is reported by OnFileDone. An empty piece skips the loop and
// leaves crc at 0.
SinkAnswer CArchiveWriter::CopyData(Volume& volume, File& source, std::uint32_t size, int index, IArchiveSink* sink,
                                    std::uint32_t& crc)
{
    VolumeWriter& writer = *volume.writer;
    crc = 0;
    std::uint32_t copied = 0;
    while (copied < size) {
        // Reads end at each MiB, where progress is reported.
        const std::uint32_t want = std::min(size - copied, kProgressStep - copied % kProgressStep);
        // The room may be smaller than want; the loop then goes round again for the rest.
        const std::span<std::uint8_t> room = writer.Room(want);
        const auto asked = std::uint32_t(room.size());
        const std::uint32_t got = source.Read(room.data(), asked);
        // The size in the record was fixed when the file was listed, so a shorter file cannot fill
        // its piece. Bytes added to the file since then are not read.
        if (got != asked)
            throw platform::FileException(EIO, volume.sourcePath,
                                          volume.sourcePath + " became shorter while it was being backed up");
        crc = UpdateCrc32(crc, room.data(), got);
        writer.Commit(got);
        copied += got;
        if (copied % kProgressStep != 0)
            continue;
        // Only Stop counts in mid-piece, since a piece that is begun must otherwise be written
        // whole.
        if (sink && sink->OnFileProgress(index, volume.sourcePath, copied) == SinkAnswer::Stop)
            return SinkAnswer::Stop;
        if (!volume.behind->Written(writer.GetWrittenEnd(), OnMediumReport(volume, sink)))
            return SinkAnswer::Stop;
    }
    return SinkAnswer::Go;
}

WriteBehind::Report CArchiveWriter::OnMediumReport(const Volume& volume, IArchiveSink* sink)
{
    // The header's place is written last; the sink counts the pieces' bytes.
    return [&volume, sink](std::uint64_t onMedium) {
        // onMedium counts from the start of the file: kHeaderSize + 100 is reported as 100. The
        // comparison keeps the unsigned subtraction from wrapping while only header room is there.
        const std::uint64_t pieces = onMedium > kHeaderSize ? onMedium - kHeaderSize : 0;
        return !sink || sink->OnBytesOnMedium(std::min(pieces, volume.bytes)) != SinkAnswer::Stop;
    };
}

void CArchiveWriter::WriteHeader(Volume& volume)
{
    // Buffered data must reach the file before the Seek below moves its position.
    volume.writer->Flush();
    VOLUME_HEADER& header = volume.header;
    std::memcpy(header.szSignature, kVolumeSignature, 4);
    std::memcpy(header.abVersion, kVersionBytes, 2);
    header.dwSetId = m_list.GetSetId();
    header.dwRecords = volume.records;
    stored_path::SetField(header.szSourceDir, volume.baseCp932);
    header.bContinued = m_list.GetNextEntry() < m_list.GetEntryCount() ? 1 : 0;
    // This volume's own share of the set, rounded down: 300 bytes of 1000 give 30. The total
    // starts at kHeaderSize, so it is not zero even for an empty list, and a set on a single
    // volume stays just below 100.
    header.bPercent = std::uint8_t((volume.bytes * 100) / m_list.GetTotalSize());
    volume.file.Seek(0, File::From::Begin);
    volume.file.Write(&header, kHeaderSize);
}
