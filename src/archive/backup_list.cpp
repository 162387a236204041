#include "archive/backup_list.h"

#include "archive/part_state.h"
#include "archive/stored_path.h"

bool CBackupList::Reset()
{
    if (m_state == State::Adding || m_state == State::Writing)
        return false;
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_nTotalBytes = kHeaderSize;
    m_state = State::Open;
    return true;
}

bool CBackupList::Append(std::string_view path, const PreparedFile& prepared, std::string* message)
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

bool CBackupList::AddFile(const std::string& path, std::string* message)
{
    if (m_state != State::Open)
        return false;
    std::string cp932;
    return Append(path, PrepareFile(path, cp932), message);
}

bool CBackupList::AddFiles(const std::vector<std::string>& paths, std::vector<std::string>& leftOut)
{
    return AddFiles(
        [&](const std::function<void(const std::string&)>& add) {
            for (const std::string& path : paths)
                add(path);
        },
        leftOut);
}

bool CBackupList::AddFiles(const NameFiles& nameFiles, std::vector<std::string>& leftOut)
{
    if (m_state != State::Open)
        return false;
    const CStateScope adding(m_state, State::Adding);
    // A set holds at most kMaxEntries pieces: room for all of them spares the
    // copies of a growing list, and the pages never written take no memory.
    m_entries.reserve(kMaxEntries);
    std::string message;
    PrepareInOrder(nameFiles, [&](std::string_view path, const PreparedFile& prepared) {
        message.clear();
        Append(path, prepared, &message);
        if (!message.empty())
            leftOut.push_back(message);
    });
    return true;
}

std::uint64_t CBackupList::GetLargestPieceBytes() const
{
    std::uint64_t largest = 0;
    for (const FILE_RECORD& entry : m_entries)
        if (entry.dwSize + std::uint64_t(kRecordSize) > largest)
            largest = entry.dwSize + std::uint64_t(kRecordSize);
    return largest;
}

std::uint16_t CBackupList::BeginVolume(std::time_t now)
{
    if (m_state == State::Open) {
        m_dwSetId = stored_path::DrawSetId(now);
        m_nVolumeIndex = 0;
        m_nNextEntry = 0;
        m_nDoneBytes = 0;
    }
    m_state = State::Writing;
    return std::uint16_t(m_nVolumeIndex++);
}

void CBackupList::EndVolume(bool goesOn)
{
    m_state = goesOn ? State::InSet : State::Ended;
}

void CBackupList::SetFileAttributes(std::uint32_t first, DWORD attributes)
{
    for (std::uint32_t k = first; k < m_entries.size() && (k == first || m_entries[k].wPiece > 0); ++k)
        m_entries[k].dwAttributes = attributes;
}
