#include "archive/verify_pass.h"

#include "archive/crc32.h"
#include "archive/stored_path.h"
#include "archive/volume_reader.h"
#include "platform/file.h"

#include <cerrno>
#include <cstring>

namespace {

// The bytes of the volume's pieces read so far, as the sink counts them.
SinkAnswer ReportVerified(const VolumeReader& volume, IArchiveSink* sink)
{
    return sink ? sink->OnBytesVerified(volume.GetPosition() - kHeaderSize) : SinkAnswer::Go;
}

// Leaves in crc the CRC of the size data bytes at the volume's position,
// reporting the bytes read at each MiB of the volume, so that a large piece
// shows progress too. Go, or Stop when the sink says stop.
SinkAnswer ReadPieceCrc(VolumeReader& volume, std::uint32_t size, const std::string& volumePath, IArchiveSink* sink,
                        std::uint32_t& crc)
{
    crc = 0;
    for (std::uint32_t done = 0; done < size;) {
        const std::uint64_t before = volume.GetPosition();
        const std::span<const std::uint8_t> part = volume.Take(size - done);
        if (part.empty())
            throw platform::FileException(EIO, volumePath, volumePath + " became shorter while it was verified");
        crc = UpdateCrc32(crc, part.data(), part.size());
        done += std::uint32_t(part.size());
        if (volume.GetPosition() / kProgressStep != before / kProgressStep &&
            ReportVerified(volume, sink) == SinkAnswer::Stop)
            return SinkAnswer::Stop;
    }
    return SinkAnswer::Go;
}

// The path of record as the sink is shown it: relative stored paths joined
// to baseDir.
std::string ShownPath(const FILE_RECORD& record, const std::string& baseDir)
{
    const std::string stored = stored_path::FieldText(record.szPath, sizeof record.szPath);
    const std::string shown = stored_path::ToDisplay(stored);
    return stored_path::IsAbsolute(stored) ? shown : baseDir + shown;
}

}  // namespace

HRESULT CVerifyPass::Verify(const std::string& volumePath, const std::string& baseDir, IArchiveSink* sink,
                            const RecordObserver& onRecord)
{
    if (m_state != State::Ready)
        return m_error.Fail(kCallOutOfOrder, volumePath + ": not verified, a verify pass is running");
    const CStateScope verifying(m_state, State::Verifying);
    m_error.Clear();
    return VerifyPieces(volumePath, baseDir, sink, onRecord);
}

HRESULT CVerifyPass::VerifyPieces(const std::string& volumePath, const std::string& baseDir, IArchiveSink* sink,
                                  const RecordObserver& onRecord)
{
    // The writer dropped the volume's pages: this reads the medium. Each
    // piece is read only once the one before it was reported.
    VolumeReader volume;
    int error = 0;
    if (!volume.Open(volumePath, kVerifyBlock, &error, true))
        return m_error.Fail(kVolumeOpenFailed, "cannot open " + volumePath + ": " + std::strerror(error));

    VOLUME_HEADER header;
    if (volume.Read(&header, kHeaderSize) != kHeaderSize)
        return m_error.Fail(kBadSignature, volumePath + " is shorter than a volume header");
    if (const std::string flag = CheckContinuedFlag(header); !flag.empty())
        return m_error.Fail(kBadSignature, volumePath + ": " + flag);
    m_check.BeginVolume(header.wVolume);

    SinkAnswer r = SinkAnswer::Go;
    for (std::uint32_t i = 0; i < header.dwRecords && r == SinkAnswer::Go; ++i) {
        FILE_RECORD record;
        PieceOrder::Fit fit = PieceOrder::Fit::Fits;
        const std::string damage = m_check.Read(volume, i, record, fit);
        if (!damage.empty())
            return m_error.Fail(kBadSignature, volumePath + ": " + damage);
        if (onRecord)
            onRecord(i, record);
        const std::string fullPath = ShownPath(record, baseDir);
        std::uint32_t crc = 0;
        if ((r = ReadPieceCrc(volume, record.dwSize, volumePath, sink, crc)) == SinkAnswer::Stop)
            break;
        // What a restore would not append counts as damaged, as the restore reports it.
        const bool intact = crc == record.dwCrc && fit == PieceOrder::Fit::Fits;
        m_check.Accept(record, intact);
        const std::uint64_t bytes = record.dwSize + std::uint64_t(kRecordSize);
        if (sink)
            r = intact ? sink->OnFileVerified(int(i), fullPath, bytes) : sink->OnFileError(int(i), fullPath, bytes);
    }
    if (r == SinkAnswer::Go && ReportVerified(volume, sink) == SinkAnswer::Stop)
        r = SinkAnswer::Stop;
    const std::string trailing = r == SinkAnswer::Go ? CheckVolumeEnd(volume) : std::string();
    volume.Close();
    if (r == SinkAnswer::Stop)
        return kStopped;
    if (!trailing.empty())
        return m_error.Fail(kBadSignature, volumePath + ": " + trailing);
    return kLastVolume;
}
