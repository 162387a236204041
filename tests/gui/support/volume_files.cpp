/*
 * Makes, reads and alters backup volumes on disk for the tests. WriteSet drives the real archive
 * writer with a sink that decides where each volume ends, while the other functions work directly
 * on the bytes, using the header and record structures of the volume format. ChangeSetId and
 * DamagePiece update files in place, so everything but the bytes they target stays as written.
 */
#include "support/volume_files.h"

#include "archive/backup_archive.h"
#include "archive/volume_format.h"
#include "platform/file_system.h"

#include <cstddef>
#include <fstream>
#include <stdexcept>

namespace guitest {

namespace {

// Ends each volume after its count of pieces.
class PiecesPerVolume final : public IArchiveSink {
public:
    // Keeps a reference only, so the vector must outlive the sink.
    explicit PiecesPerVolume(const std::vector<int>& counts) : m_counts(counts) {}

    // Must be called between two volumes; otherwise the old count would end the next volume at
    // once.
    void NextVolume()
    {
        ++m_volume;
        m_written = 0;
    }

    SinkAnswer OnBeginVolume(int, const std::string&, std::uint64_t) override { return SinkAnswer::Go; }
    SinkAnswer OnVolumeDone(int, const std::string&, std::uint64_t) override { return SinkAnswer::NextVolume; }
    SinkAnswer OnArchiveDone(int, const std::string&, std::uint64_t) override { return SinkAnswer::Go; }
    SinkAnswer OnBeginFile(int, const std::string&, std::uint64_t) override
    {
        // The last volume has no limit and its count is not used. With counts {2, 1}, the first
        // volume takes two pieces and asks for the next volume at the third; the second takes all
        // that remain.
        const bool last = m_volume + 1 >= m_counts.size();
        return !last && m_written >= m_counts[m_volume] ? SinkAnswer::NextVolume : SinkAnswer::Go;
    }
    SinkAnswer OnFileProgress(int, const std::string&, std::uint64_t) override { return SinkAnswer::Go; }
    SinkAnswer OnFileDone(int, const std::string&, std::uint64_t) override
    {
        ++m_written;
        return SinkAnswer::Go;
    }
    SinkAnswer OnFileVerified(int, const std::string&, std::uint64_t) override { return SinkAnswer::Go; }
    SinkAnswer OnFileError(int, const std::string&, std::uint64_t) override { return SinkAnswer::Stop; }

private:
    const std::vector<int>& m_counts;
    std::size_t m_volume = 0;
    int m_written = 0;
};

std::fstream OpenForUpdate(const std::filesystem::path& file)
{
    // Opening for both reading and writing keeps the contents and fails when the file is missing.
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    if (!stream)
        throw std::runtime_error("cannot open " + file.string());
    return stream;
}

}  // namespace

bool ReadVolumeHeader(const std::filesystem::path& file, VolumeHeaderFields& fields)
{
    VOLUME_HEADER header;
    std::ifstream stream(file, std::ios::binary);
    // A file shorter than the header fails the read. On either failure fields is left untouched.
    if (!stream.read(reinterpret_cast<char*>(&header), sizeof header) ||
        std::string(header.szSignature, 4) != std::string(kVolumeSignature, 4))
        return false;
    fields = {header.dwSetId, header.wVolume, header.dwRecords, header.bContinued};
    return true;
}

QString DescribeVolume(const std::filesystem::path& file)
{
    VolumeHeaderFields fields;
    if (!ReadVolumeHeader(file, fields))
        return QStringLiteral("no volume");
    return QStringLiteral("volume %1: %2 records, continued %3").arg(fields.index + 1).arg(fields.records).arg(fields.continued);
}

void ChangeSetId(const std::filesystem::path& file)
{
    VolumeHeaderFields fields;
    if (!ReadVolumeHeader(file, fields))
        throw std::runtime_error("not a volume: " + file.string());
    // Differs from the old id in each case and stays within 0 to 0x7FFF: 5 becomes 6, and 0x7FFF
    // becomes 0.
    const std::uint32_t other = (fields.setId + 1) & 0x7FFF;
    std::fstream stream = OpenForUpdate(file);
    stream.seekp(offsetof(VOLUME_HEADER, dwSetId));
    stream.write(reinterpret_cast<const char*>(&other), sizeof other);
}

void DamagePiece(const std::filesystem::path& file, int record)
{
    std::fstream stream = OpenForUpdate(file);
    std::uint64_t offset = kHeaderSize;
    FILE_RECORD fileRecord;
    // Records have no index, so the walk goes from one to the next: after a first piece of 100
    // bytes, the second record starts at kHeaderSize + kRecordSize + 100. Running past the end
    // fails the read and throws, which also ends the loop for a negative record.
    for (int i = 0;; ++i) {
        stream.seekg(std::streamoff(offset));
        if (!stream.read(reinterpret_cast<char*>(&fileRecord), sizeof fileRecord))
            throw std::runtime_error("no such record in " + file.string());
        if (i == record)
            break;
        offset += kRecordSize + fileRecord.dwSize;
    }
    // With no data of its own, the byte after this record would belong to something else.
    if (fileRecord.dwSize == 0)
        throw std::runtime_error("an empty piece cannot be damaged");
    char byte = 0;
    stream.seekg(std::streamoff(offset + kRecordSize));
    stream.read(&byte, 1);
    // XOR with a nonzero value is sure to change the byte, and a second call restores it. The
    // record before the data is not touched.
    byte = char(byte ^ 0x5A);
    // A file stream has one position for reading and writing, and the read moved it on by one.
    stream.seekp(std::streamoff(offset + kRecordSize));
    stream.write(&byte, 1);
}

bool WriteSet(const std::vector<std::string>& files, const std::string& baseDir,
              const std::vector<std::string>& volumePaths, const std::vector<int>& piecesPerVolume)
{
    CBackupArchive archive;
    for (const std::string& file : files)
        if (!archive.AddFile(file))
            return false;
    PiecesPerVolume sink(piecesPerVolume);
    for (std::size_t k = 0; k < volumePaths.size(); ++k) {
        // In place of a set written there before: volumes are only made new.
        platform::DeleteFile(volumePaths[k]);
        const HRESULT result = archive.WriteVolume(volumePaths[k], baseDir, &sink);
        // Each volume but the last must report that more follow. With three paths the results must
        // be kMoreVolumes, kMoreVolumes, kLastVolume; a set that ends early or does not fit
        // returns false.
        if (result != (k + 1 == volumePaths.size() ? kLastVolume : kMoreVolumes))
            return false;
        sink.NextVolume();
    }
    return true;
}

}  // namespace guitest
