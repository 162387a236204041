/*
 * Splits files into pieces of at most kPieceSize bytes and turns a piece back into a full record
 * on request. The pieces of a file share one copy of its path, which Clear frees.
 */
#include "archive/piece_list.h"

#include <cstring>

void PieceList::AppendFile(std::string_view path, const FILE_RECORD& record, std::uint32_t size)
{
    const char* kept = Keep(path);
    ListedPiece piece{kept, record.ftCreation,         record.ftLastAccess, record.ftLastWrite, 0, record.dwAttributes,
                      0,    std::uint16_t(path.size())};
    std::uint32_t left = size;
    // The body runs once even for size 0, so an empty file still gets one piece; kPieceSize + 1
    // bytes give a full piece 0 and a 1-byte piece 1.
    do {
        piece.dwSize = left < kPieceSize ? left : kPieceSize;
        m_pieces.push_back(piece);
        ++piece.wPiece;
        left -= m_pieces.back().dwSize;
    } while (left > 0);
}

FILE_RECORD PieceList::Record(std::uint32_t index) const
{
    const ListedPiece& piece = m_pieces[index];
    FILE_RECORD record{};
    std::memcpy(record.szSignature, kRecordSignature, 4);
    record.dwSize = piece.dwSize;
    record.wPiece = piece.wPiece;
    record.dwAttributes = piece.dwAttributes;
    record.ftCreation = piece.ftCreation;
    record.ftLastAccess = piece.ftLastAccess;
    record.ftLastWrite = piece.ftLastWrite;
    std::memcpy(record.szPath, piece.path, piece.pathLength);
    return record;
}

void PieceList::SetFileAttributes(std::uint32_t first, DWORD attributes)
{
    // A wPiece of 0 marks the start of the next file and ends the loop; k == first lets the file's
    // own piece 0 through.
    for (std::uint32_t k = first; k < Size() && (k == first || m_pieces[k].wPiece > 0); ++k)
        m_pieces[k].dwAttributes = attributes;
}

void PieceList::Clear()
{
    m_pieces.clear();
    m_pieces.shrink_to_fit();
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    // Counts as a full block, so that the next non-empty path allocates one instead of reaching
    // into the empty m_blocks.
    m_nBlockUsed = kBlockSize;
}

const char* PieceList::Keep(std::string_view path)
{
    if (kBlockSize - m_nBlockUsed < path.size()) {
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
        m_nBlockUsed = 0;
    }
    char* kept = m_blocks.back().get() + m_nBlockUsed;
    std::memcpy(kept, path.data(), path.size());
    m_nBlockUsed += path.size();
    return kept;
}
