/*
 * Turns files into pieces, adds up their sizes and keeps the position of the set being written.
 * The state decides what is allowed: files are added only in Open, and BeginVolume and EndVolume
 * move the list through the set until Reset opens it again.
 */
#include "archive/backup_list.h"

#include "archive/part_state.h"
#include "archive/stored_path.h"

#include <cstring>
#include <optional>

bool CBackupList::Reset()
{
    if (m_state == State::Adding || m_state == State::Writing)
        return false;
    m_pieces.Clear();
    // One header is part of the total from the start, even with no files.
    m_nTotalBytes = kHeaderSize;
    m_nLargestPieceBytes = 0;
    m_state = State::Open;
    return true;
}

// Returns true for a file that is too large although nothing is added, so callers must look at the
// message or the list's size to learn whether it was listed.
bool CBackupList::Append(std::string_view path, const PreparedFile& prepared, std::string* message)
{
    auto refuse = [&](const char* why) {
        if (message)
            message->assign(path).append(": ").append(why);
        return false;
    };
    if (!prepared.found)
        return false;
    if (!prepared.readable)
        return refuse("the file cannot be read");
    if (prepared.size >= kMaxFileSize) {
        if (message)
            message->assign(path).append(": left out, files of 2 GiB or more cannot be backed up");
        return true;
    }
    if (!prepared.storable)
        return refuse("the name has characters that code page 932 cannot hold");
    if (!prepared.fits)
        return refuse("the path is longer than 259 bytes in code page 932");

    // Loses nothing, as sizes from kMaxFileSize on were turned away above.
    const auto size = std::uint32_t(prepared.size);
    // Rounds up: kPieceSize bytes make 1 piece, one byte more makes 2. An empty file still gets 1
    // piece, and is handled apart because size - 1 would wrap.
    const std::uint32_t pieces = size == 0 ? 1 : (size - 1) / kPieceSize + 1;
    const char* full = prepared.record.szPath;
    // strnlen stops at the field's end, should the path fill it without a terminator.
    m_pieces.AppendFile(std::string_view(full, strnlen(full, sizeof prepared.record.szPath)), prepared.record, size);
    m_nTotalBytes += size + std::uint64_t(pieces) * kRecordSize;
    const std::uint64_t largest = (pieces == 1 ? size : kPieceSize) + std::uint64_t(kRecordSize);
    if (largest > m_nLargestPieceBytes)
        m_nLargestPieceBytes = largest;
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

bool CBackupList::AddFiles(const NameFiles& nameFiles, std::vector<std::string>& leftOut,
                           const NamedFiles::IgnoresCase& ignoresCase)
{
    if (m_state != State::Open)
        return false;
    // Turns away a Reset or a further add made while nameFiles is running.
    const CStateScope adding(m_state, State::Adding);
    std::optional<NamedFiles> named;
    if (ignoresCase)
        named.emplace(m_pieces, ignoresCase);
    std::string message;
    PrepareInOrder(nameFiles, [&](std::string_view path, const PreparedFile& prepared) {
        if (named && named->NamedBefore(path))
            return;
        message.clear();
        const std::uint32_t first = m_pieces.Size();
        Append(path, prepared, &message);
        if (!message.empty())
            leftOut.push_back(message);
        if (!named)
            return;
        // The list's growth is the test, because Append's result does not show it. A missing file
        // brings neither entries nor a message, so named is told nothing.
        if (m_pieces.Size() > first)
            named->Listed(first);
        else if (!message.empty())
            named->LeftOut();
    });
    return true;
}

std::uint16_t CBackupList::BeginVolume()
{
    // Only an open list starts a set; between volumes the identifier, the index and the next entry
    // carry on.
    if (m_state == State::Open) {
        m_dwSetId = stored_path::DrawSetId();
        m_nVolumeIndex = 0;
        m_nNextEntry = 0;
        m_nDoneBytes = 0;
    }
    m_state = State::Writing;
    // Returns the index before it is raised: 0 for the first volume, 1 for the second.
    return std::uint16_t(m_nVolumeIndex++);
}

void CBackupList::EndVolume(bool goesOn)
{
    m_state = goesOn ? State::InSet : State::Ended;
}
