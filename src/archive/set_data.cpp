/*
 * Serves byte ranges of a set's files by mapping an offset to a piece, loading that piece whole
 * and copying from it. Read goes through FindPiece and Load; Load looks among the kept pieces
 * before ReadPiece fetches from a volume that Volume opens on demand. Damage is recorded in the
 * index's piece state and is final, while a volume that fails to open or read is tried again on
 * the next request.
 */
#include "archive/set_data.h"

#include "archive/crc32.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

// Both lists are sized here by the index's volume paths, so the index must be built before and
// keep its volumes while this object is used.
CSetData::CSetData(CSetIndex& index, Report report)
    : m_index(index),
      m_report(std::move(report)),
      m_volumes(index.VolumePaths().size()),
      m_unreadable(index.VolumePaths().size())
{}

bool CSetData::HasEveryPiece(std::uint32_t node) const
{
    const SetNode& file = m_index.Node(node);
    if (file.count == 0)
        return false;
    const SetPiece& last = m_index.Piece(file.first + file.count - 1);
    // Pieces ascend by number, so a gap shows in the last one: pieces 0, 1 and 3 make a count of
    // 3, but 3 + 1 is 4. The size test catches a missing tail, since the index adds a piece's size
    // to a file that may have gone on.
    return last.piece + 1u == file.count && std::uint64_t(last.piece) * kPieceSize + last.size == file.size;
}

long CSetData::Read(std::uint32_t node, std::uint64_t offset, std::uint32_t size, char* out)
{
    const SetNode& file = m_index.Node(node);
    if (file.IsFolder())
        return -EISDIR;
    if (offset >= file.size)
        return 0;
    // The minimum is taken in 64 bits before narrowing; the offset test above keeps the
    // subtraction from wrapping.
    const auto total = std::uint32_t(std::min<std::uint64_t>(size, file.size - offset));
    std::uint32_t done = 0;
    // Each round copies from one piece: 10 bytes wanted from 4 before a piece's end take 4, then 6
    // from the next. A failure in a later round returns -EIO although out already holds the
    // earlier bytes.
    while (done < total) {
        const std::uint64_t at = offset + done;
        const std::uint32_t piece = FindPiece(file, at / kPieceSize);
        const std::uint8_t* data = piece == CSetIndex::kNone ? nullptr : Load(node, piece);
        if (!data)
            return -EIO;
        const auto within = std::uint32_t(at % kPieceSize);
        const std::uint32_t pieceSize = m_index.Piece(piece).size;
        // A piece shorter than kPieceSize before the file's end leaves a hole. Without this test
        // the subtraction below would give zero, and an endless loop, or wrap.
        if (within >= pieceSize)
            return -EIO;
        const std::uint32_t count = std::min(total - done, pieceSize - within);
        std::memcpy(out + done, data + within, count);
        done += count;
    }
    return long(done);
}

std::uint32_t CSetData::FindPiece(const SetNode& file, std::uint64_t wanted) const
{
    // With no piece missing, a piece's number is its position. Of pieces 0, 1 and 3, number 1 is
    // found here, while 3 is not below the count and is left to the search, which finds it at
    // position 2.
    if (wanted < file.count && m_index.Piece(file.first + std::uint32_t(wanted)).piece == wanted)
        return file.first + std::uint32_t(wanted);
    // Pieces are missing before it: they are ascending by index.
    std::uint32_t low = file.first, high = file.first + file.count;
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        if (m_index.Piece(middle).piece < wanted)
            low = middle + 1;
        else
            high = middle;
    }
    return low < file.first + file.count && m_index.Piece(low).piece == wanted ? low : CSetIndex::kNone;
}

// The pointer returned leads into a kept slot and holds until a later Load reuses that slot, so
// Read copies from it before it asks for the next piece.
const std::uint8_t* CSetData::Load(std::uint32_t node, std::uint32_t piece)
{
    for (Kept& kept : m_kept) {
        if (kept.piece == piece) {
            kept.used = ++m_uses;
            return kept.data.get();
        }
    }
    SetPiece& wanted = m_index.Piece(piece);
    if (wanted.state == SetPiece::State::Damaged)
        return nullptr;
    // The slot used longest ago gives way; slots not yet filled have used at 0 and go first.
    Kept& slot =
        *std::min_element(m_kept.begin(), m_kept.end(), [](const Kept& a, const Kept& b) { return a.used < b.used; });
    if (!slot.data)
        slot.data = std::make_unique_for_overwrite<std::uint8_t[]>(kPieceSize);
    // Unmarked before the buffer is overwritten: if the read fails, the old piece number must not
    // vouch for the new bytes.
    slot.piece = CSetIndex::kNone;
    if (!ReadPiece(node, wanted, slot.data.get()))
        return nullptr;
    slot.piece = piece;
    slot.used = ++m_uses;
    // A file is mostly read front to back: its next piece comes from the
    // medium while this one is served.
    const SetNode& file = m_index.Node(node);
    // Stays within this file's pieces; the next one may lie in another volume.
    if (piece + 1 < file.first + file.count) {
        const SetPiece& next = m_index.Piece(piece + 1);
        try {
            Volume(next.volume).ReadAhead(next.offset, next.size);
        } catch (const platform::FileException&) {
            // The read of the piece names what failed.
        }
    }
    return slot.data.get();
}

bool CSetData::ReadPiece(std::uint32_t node, SetPiece& piece, std::uint8_t* to)
{
    const std::string& volumePath = m_index.VolumePaths()[piece.volume];
    std::uint32_t got = 0;
    try {
        platform::File& volume = Volume(piece.volume);
        volume.Seek(std::int64_t(piece.offset), platform::File::From::Begin);
        got = volume.Read(to, piece.size);
    } catch (const platform::FileException& e) {
        // A medium taken out may come back: the piece is tried again.
        if (!m_unreadable[piece.volume])
            m_report(e.what());
        // Not cleared again, so a volume that keeps failing is reported once.
        m_unreadable[piece.volume] = true;
        if (m_volumes[piece.volume]) {
            m_volumes[piece.volume].reset();
            --m_open;
        }
        return false;
    }
    // The CRC is computed even for a piece already marked Intact, since its bytes come from the
    // medium again.
    if (got == piece.size && UpdateCrc32(0, to, got) == piece.crc) {
        piece.state = SetPiece::State::Intact;
        return true;
    }
    if (piece.state != SetPiece::State::Damaged)
        m_report(m_index.PathOf(node) + ": piece " + std::to_string(piece.piece + 1) + " in " + volumePath +
                 (got == piece.size ? " is damaged (CRC mismatch)" : " is cut short") + "; reading it fails");
    piece.state = SetPiece::State::Damaged;
    return false;
}

platform::File& CSetData::Volume(std::uint16_t volume)
{
    std::unique_ptr<platform::File>& file = m_volumes[volume];
    if (file && file->IsOpen())
        return *file;
    // At the limit all volumes are closed together and reopened as needed. A reference returned
    // earlier is dead after that, so callers use theirs before asking for another volume.
    if (m_open >= kOpenVolumes) {
        for (std::unique_ptr<platform::File>& open : m_volumes)
            open.reset();
        m_open = 0;
    }
    file = std::make_unique<platform::File>();
    int error = 0;
    if (!file->Open(m_index.VolumePaths()[volume], platform::File::Mode::Read, &error))
        throw platform::FileException(error, m_index.VolumePaths()[volume],
                                      "cannot open " + m_index.VolumePaths()[volume] + ": " + std::strerror(error));
    ++m_open;
    return *file;
}
