// The file list and the write side: WriteVolume and its verify pass.
#include "archive/backup_archive.h"

#include "archive/crc32.h"
#include "archive/record_check.h"
#include "archive/source_prefetch.h"
#include "archive/stored_path.h"
#include "archive/volume_reader.h"
#include "archive/volume_writer.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/file_system.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

using platform::File;

CBackupArchive::CBackupArchive() : m_pHeader(std::make_unique<VOLUME_HEADER>())
{
    std::memset(m_pHeader.get(), 0, sizeof(VOLUME_HEADER));
}

CBackupArchive::~CBackupArchive() = default;

HRESULT CBackupArchive::Fail(HRESULT code, std::string text)
{
    m_strError = std::move(text);
    return code;
}

HRESULT CBackupArchive::FinishVolume(IArchiveSink* sink, bool continued, int count, const std::string& volumePath,
                                     std::uint64_t bytes)
{
    if (sink) {
        const SinkAnswer done =
            continued ? sink->OnVolumeDone(count, volumePath, bytes) : sink->OnArchiveDone(count, volumePath, bytes);
        if (done == SinkAnswer::Stop)
            return kStopped;
    }
    return continued ? kMoreVolumes : kLastVolume;
}

void CBackupArchive::Reset()
{
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_nNextEntry = 0;
    m_nVolumeIndex = 0;
    m_nTotalBytes = kHeaderSize;
}

// What AddFile learns of a file before it changes the list: the lookup and
// the file's record but for the size and piece. Independent of the list, so
// that many files can be prepared at once.
struct CBackupArchive::PreparedFile {
    bool found = false;
    std::uint64_t size = 0;
    bool storable = false;  // code page 932 holds the path
    bool fits = false;      // and in 259 bytes
    // Set when the path fits. The record is packed: its times are aligned
    // only where the record itself is.
    alignas(FILETIME) FILE_RECORD record{};
};

CBackupArchive::PreparedFile CBackupArchive::Prepare(const std::string& path, std::string& cp932)
{
    // The attributes kept beside the file are read when its first piece is
    // written: one lookup per file keeps a long inventory near the cost of
    // stat alone.
    PreparedFile prepared;
    platform::FileInfo info;
    // A device, FIFO or socket in a file's place is never read.
    prepared.found = platform::LookUpFile(path, info) && info.regular;
    if (!prepared.found)
        return prepared;
    prepared.size = info.size;
    prepared.storable = platform::Utf8ToCp932(path, cp932);
    prepared.fits = prepared.storable && cp932.size() <= std::size_t(kMaxStoredPath);
    if (!prepared.fits)
        return prepared;
    FILE_RECORD& record = prepared.record;
    std::memcpy(record.szSignature, kRecordSignature, 4);
    record.dwAttributes = info.attributes;
    record.ftCreation = info.creation;
    record.ftLastAccess = info.lastAccess;
    record.ftLastWrite = info.lastWrite;
    stored_path::SetField(record.szPath, cp932);
    return prepared;
}

bool CBackupArchive::Append(std::string_view path, const PreparedFile& prepared, std::string* message)
{
    auto refuse = [&](const char* why) {
        if (message)
            message->assign(path).append(": ").append(why);
        return false;
    };
    if (!prepared.found)
        return false;
    if (m_entries.size() >= kMaxEntries)
        return refuse("the backup already holds 65536 pieces");
    if (prepared.size >= kMaxFileSize) {
        if (message)
            message->assign(path).append(": left out, files of 2 GiB or more cannot be backed up");
        return true;
    }
    if (!prepared.storable)
        return refuse("the name has characters that code page 932 cannot hold");
    if (!prepared.fits)
        return refuse("the path is longer than 259 bytes in code page 932");

    const auto size = std::uint32_t(prepared.size);
    const std::uint32_t pieces = size == 0 ? 1 : (size - 1) / kPieceSize + 1;
    if (m_entries.size() + pieces > kMaxEntries)
        return refuse("its pieces do not fit into the 65536 pieces of a backup");

    FILE_RECORD record = prepared.record;
    std::uint32_t left = size;
    for (std::uint32_t k = 0; k < pieces; ++k) {
        record.dwSize = left < kPieceSize ? left : kPieceSize;
        record.wPiece = std::uint16_t(k);
        m_entries.push_back(record);
        m_nTotalBytes += record.dwSize + kRecordSize;
        left -= record.dwSize;
    }
    return true;
}

bool CBackupArchive::AddFile(const std::string& path, std::string* message)
{
    std::string cp932;
    return Append(path, Prepare(path, cp932), message);
}

void CBackupArchive::AddFiles(const std::vector<std::string>& paths, std::vector<std::string>& leftOut)
{
    AddFiles(
        [&](const std::function<void(const std::string&)>& add) {
            for (const std::string& path : paths)
                add(path);
        },
        leftOut);
}

void CBackupArchive::AddFiles(const NameFiles& nameFiles, std::vector<std::string>& leftOut)
{
    // The lookups wait on the file system: a helper thread looks up the files
    // named so far while naming goes on, and this thread joins it once naming
    // is over. The list grows in the order named, as with AddFile one by one.
    // Paths travel in batches, end to end in one string, so that the threads
    // seldom meet and a path costs no allocation of its own.
    struct Batch {
        std::string paths;
        std::vector<std::size_t> ends;  // of each path in paths
        std::vector<PreparedFile> prepared;
        bool ready = false;

        std::string_view Path(std::size_t i) const
        {
            const std::size_t begin = i == 0 ? 0 : ends[i - 1];
            return std::string_view(paths).substr(begin, ends[i] - begin);
        }
    };
    constexpr std::size_t kBatchSize = 256;
    std::mutex mutex;
    std::condition_variable_any changed;
    std::vector<std::unique_ptr<Batch>> batches;
    std::size_t claimed = 0;   // batches that a thread has taken to look up
    std::size_t appended = 0;  // batches whose files are in the list
    bool named = false;

    // Looks up the next batch that no thread has taken; false when there is none.
    auto prepareNext = [&](std::unique_lock<std::mutex>& lock) {
        if (claimed == batches.size())
            return false;
        Batch& batch = *batches[claimed++];
        lock.unlock();
        std::string path;
        std::string cp932;
        batch.prepared.reserve(batch.ends.size());
        for (std::size_t i = 0; i < batch.ends.size(); ++i) {
            path.assign(batch.Path(i));
            batch.prepared.push_back(Prepare(path, cp932));
        }
        lock.lock();
        batch.ready = true;
        changed.notify_all();
        return true;
    };
    // A set holds at most kMaxEntries pieces: room for all of them spares the
    // copies of a growing list, and the pages never written take no memory.
    m_entries.reserve(kMaxEntries);
    std::string message;
    auto appendReady = [&](std::unique_lock<std::mutex>& lock) {
        while (appended < claimed && batches[appended]->ready) {
            const std::unique_ptr<Batch> batch = std::move(batches[appended++]);
            lock.unlock();
            for (std::size_t i = 0; i < batch->ends.size(); ++i) {
                message.clear();
                Append(batch->Path(i), batch->prepared[i], &message);
                if (!message.empty())
                    leftOut.push_back(message);
            }
            lock.lock();
        }
    };

    // Declared after what it uses, it is stopped and joined before that goes
    // away, also when nameFiles throws.
    std::jthread helper([&](std::stop_token stop) {
        std::unique_lock lock(mutex);
        while (changed.wait(lock, stop, [&] { return claimed < batches.size() || named; })) {
            if (!prepareNext(lock))
                return;
        }
    });

    auto filling = std::make_unique<Batch>();
    // Hands the filled batch to the lookups and appends those looked up meanwhile.
    auto submit = [&] {
        std::unique_lock lock(mutex);
        batches.push_back(std::move(filling));
        changed.notify_all();
        appendReady(lock);
        lock.unlock();
        filling = std::make_unique<Batch>();
        filling->ends.reserve(kBatchSize);
    };
    filling->ends.reserve(kBatchSize);
    nameFiles([&](const std::string& path) {
        filling->paths.append(path);
        filling->ends.push_back(filling->paths.size());
        if (filling->ends.size() == kBatchSize)
            submit();
    });
    if (!filling->ends.empty())
        submit();

    std::unique_lock lock(mutex);
    named = true;
    changed.notify_all();
    while (appended < batches.size()) {
        appendReady(lock);
        if (appended < batches.size() && !prepareNext(lock))
            changed.wait(lock);
    }
}

HRESULT CBackupArchive::WriteVolume(const std::string& volumePath, const std::string& baseDir,
                                    IArchiveSink* sink)
{
    m_strError.clear();
    std::string baseCp932;
    if (!platform::Utf8ToCp932(baseDir, baseCp932) || baseCp932.size() > std::size_t(kMaxStoredPath))
        return Fail(kWriteOpenFailed, baseDir + ": the base folder cannot be stored in code page 932");

    m_writtenVolume = WrittenVolume{};
    File volume;
    int error = 0;
    if (!volume.Open(volumePath, File::Mode::CreateWrite, &error))
        return Fail(kWriteOpenFailed, "cannot create " + volumePath + ": " + std::strerror(error));
    m_writtenVolume.identity = volume.Identity();

    VOLUME_HEADER& header = *m_pHeader;
    stored_path::SetField(header.szSourceDir, baseCp932);
    volume.Seek(kHeaderSize, File::From::Begin);
    VolumeWriter writer(volume, kIoBlock);

    if (m_nVolumeIndex == 0) {
        m_dwSetId = stored_path::DrawSetId(std::time(nullptr));
        m_nNextEntry = 0;
        m_nDoneBytes = 0;
    }
    std::memcpy(header.szSignature, kVolumeSignature, 4);
    std::memcpy(header.abVersion, kVersionBytes, 2);
    header.wVolume = std::uint16_t(m_nVolumeIndex);
    ++m_nVolumeIndex;
    header.dwSetId = m_dwSetId;

    if (sink)
        sink->OnBeginVolume(int(m_entries.size()), volumePath, m_nTotalBytes);

    std::uint64_t volumeBytes = 0;
    std::uint32_t records = 0;
    SinkAnswer r = SinkAnswer::Go;
    std::string sourcePath;
    SourcePrefetch prefetch(m_nNextEntry, std::uint32_t(m_entries.size()), [this](std::uint32_t index) {
        const FILE_RECORD& entry = m_entries[index];
        std::string path;
        if (entry.wPiece == 0 && entry.dwSize <= kIoBlock)
            platform::Cp932ToUtf8(stored_path::FieldText(entry.szPath, sizeof entry.szPath), path);
        return path;
    });
    for (std::uint32_t index = m_nNextEntry; index < m_entries.size(); ++index) {
        prefetch.Reached(index);
        FILE_RECORD& entry = m_entries[index];
        const std::string fullCp932 = stored_path::FieldText(entry.szPath, sizeof entry.szPath);
        platform::Cp932ToUtf8(fullCp932, sourcePath);

        FILE_RECORD record = entry;
        stored_path::SetField(record.szPath, stored_path::MakeStored(fullCp932, baseCp932));

        // The sink measures the medium's free space: what is written must be on it.
        if (sink)
            writer.Flush();
        if (sink && (r = sink->OnBeginFile(int(index), sourcePath, entry.dwSize + std::uint64_t(kRecordSize))) !=
                        SinkAnswer::Go)
            break;
        volumeBytes += entry.dwSize + kRecordSize;
        m_nDoneBytes += entry.dwSize + kRecordSize;

        File source;
        if (!source.Open(sourcePath, File::Mode::Read, &error)) {
            // The volume is left without its header; the caller deletes it.
            return Fail(kWriteOpenFailed, "cannot open " + sourcePath + ": " + std::strerror(error));
        }
        if (entry.wPiece > 0) {
            source.Seek(std::int64_t(entry.wPiece) * kPieceSize, File::From::Begin);
        } else {
            // Every piece of the file carries the attributes found now.
            const DWORD attributes = source.GetAttributes();
            for (std::uint32_t k = index; k < m_entries.size() && (k == index || m_entries[k].wPiece > 0); ++k)
                m_entries[k].dwAttributes = attributes;
            record.dwAttributes = attributes;
        }
        // The record takes its place once the data's CRC is known.
        const std::uint64_t recordOffset = writer.GetPosition();
        writer.Put(&record, kRecordSize);

        std::uint32_t crc = 0;
        std::uint32_t copied = 0;
        r = SinkAnswer::Go;
        while (copied < entry.dwSize) {
            // Reads end at each MiB, where progress is reported.
            const std::uint32_t want = std::min(entry.dwSize - copied, kProgressStep - copied % kProgressStep);
            const std::span<std::uint8_t> room = writer.Room(want);
            const auto asked = std::uint32_t(room.size());
            const std::uint32_t got = source.Read(room.data(), asked);
            if (got != asked)
                throw platform::FileException(EIO, sourcePath,
                                              sourcePath + " became shorter while it was being backed up");
            crc = UpdateCrc32(crc, room.data(), got);
            writer.Commit(got);
            copied += got;
            if (copied % kProgressStep == 0 && sink &&
                sink->OnFileProgress(int(index), sourcePath, copied) == SinkAnswer::Stop) {
                r = SinkAnswer::Stop;
                break;
            }
        }
        source.Close();
        if (r == SinkAnswer::Stop)
            break;

        record.dwCrc = crc;
        writer.PutAt(recordOffset, &record, kRecordSize);
        ++m_nNextEntry;
        ++records;
        if (sink &&
            (r = sink->OnFileDone(int(index), sourcePath, copied + std::uint64_t(kRecordSize))) != SinkAnswer::Go)
            break;
    }
    writer.Flush();

    header.dwRecords = records;
    header.bContinued = m_nNextEntry < m_entries.size() ? 1 : 0;
    header.bPercent = std::uint8_t((volumeBytes * 100) / m_nTotalBytes);
    volume.Seek(0, File::From::Begin);
    volume.Write(&header, kHeaderSize);
    if (r == SinkAnswer::Stop) {
        volume.Close();
        return kStopped;
    }
    volume.Flush();
    volume.DropCache();
    volume.Close();

    const HRESULT verified = VerifyVolume(volumePath, baseDir, sink);
    if (verified != kLastVolume)
        return verified;
    m_writtenVolume.verified = true;

    return FinishVolume(sink, header.bContinued == 1, int(m_nNextEntry), volumePath, m_nDoneBytes);
}

void CBackupArchive::BeginPieceOrder(std::uint16_t volume)
{
    if (volume == 0)
        m_order = PieceOrder();
    else if (volume == m_nOrderVolume)
        m_order = m_orderBefore;
    m_orderBefore = m_order;
    m_nOrderVolume = volume;
}

HRESULT CBackupArchive::VerifyVolume(const std::string& volumePath, const std::string& baseDir, IArchiveSink* sink,
                                     const RecordObserver& onRecord)
{
    // The writer dropped the volume's pages: this reads the medium. Each
    // piece is read only once the one before it was reported.
    VolumeReader volume;
    int error = 0;
    if (!volume.Open(volumePath, kVerifyBlock, &error, true))
        return Fail(kVolumeOpenFailed, "cannot open " + volumePath + ": " + std::strerror(error));

    VOLUME_HEADER header;
    if (volume.Read(&header, kHeaderSize) != kHeaderSize)
        return Fail(kBadSignature, volumePath + " is shorter than a volume header");
    if (const std::string flag = CheckContinuedFlag(header); !flag.empty())
        return Fail(kBadSignature, volumePath + ": " + flag);
    BeginPieceOrder(header.wVolume);

    SinkAnswer r = SinkAnswer::Go;
    std::string fullPath;
    for (std::uint32_t i = 0; i < header.dwRecords && r == SinkAnswer::Go; ++i) {
        FILE_RECORD record;
        const std::string damage = ReadCheckedRecord(volume, i, record);
        if (!damage.empty())
            return Fail(kBadSignature, volumePath + ": " + damage);
        std::string misplaced;
        const PieceOrder::Fit fit = m_order.Check(record, &misplaced);
        if (fit == PieceOrder::Fit::Damaged)
            return Fail(kBadSignature, volumePath + ": record " + std::to_string(i) + ": " + misplaced);
        if (onRecord)
            onRecord(i, record);

        const std::string stored = stored_path::FieldText(record.szPath, sizeof record.szPath);
        fullPath = stored_path::ToDisplay(stored);
        if (!stored_path::IsAbsolute(stored))
            fullPath = baseDir + fullPath;

        std::uint32_t crc = 0;
        for (std::uint32_t done = 0; done < record.dwSize;) {
            const std::span<const std::uint8_t> part = volume.Take(record.dwSize - done);
            if (part.empty())
                throw platform::FileException(EIO, volumePath, volumePath + " became shorter while it was verified");
            crc = UpdateCrc32(crc, part.data(), part.size());
            done += std::uint32_t(part.size());
        }
        const std::uint64_t bytes = record.dwSize + std::uint64_t(kRecordSize);
        // What a restore would not append counts as damaged, as the restore reports it.
        const bool intact = crc == record.dwCrc && fit == PieceOrder::Fit::Fits;
        m_order.Accept(record, intact);
        if (sink)
            r = intact ? sink->OnFileVerified(int(i), fullPath, bytes) : sink->OnFileError(int(i), fullPath, bytes);
    }
    const std::string trailing = r == SinkAnswer::Go ? CheckVolumeEnd(volume) : std::string();
    volume.Close();
    if (r == SinkAnswer::Stop)
        return kStopped;
    if (!trailing.empty())
        return Fail(kBadSignature, volumePath + ": " + trailing);
    return kLastVolume;
}
