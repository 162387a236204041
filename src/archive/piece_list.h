// The pieces of a backup list, kept small. A record of the volume format is
// 304 bytes, most of it room for a path; a listed piece takes 48 bytes, and
// its file's path is kept once, end to end with the others in blocks that
// never move, so that a library of a million files fits in memory.
#pragma once

#include "archive/volume_format.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

struct ListedPiece {
    const char* path;  // full source path, code page 932, in the list's blocks
    FILETIME ftCreation;
    FILETIME ftLastAccess;
    FILETIME ftLastWrite;
    std::uint32_t dwSize;
    std::uint32_t dwAttributes;
    std::uint16_t wPiece;
    std::uint16_t pathLength;
};

static_assert(sizeof(ListedPiece) == 48);

class PieceList {
public:
    std::uint32_t Size() const { return std::uint32_t(m_pieces.size()); }
    const ListedPiece& operator[](std::uint32_t index) const { return m_pieces[index]; }
    std::string_view Path(std::uint32_t index) const { return {m_pieces[index].path, m_pieces[index].pathLength}; }

    // Appends the pieces of a file of size bytes (below 2 GiB) at path
    // (code page 932, at most kMaxStoredPath bytes) with the times and
    // attributes of record.
    void AppendFile(std::string_view path, const FILE_RECORD& record, std::uint32_t size);
    // The record of piece index as a volume holds it, but for the stored
    // path: szPath holds the full source path, dwCrc is 0.
    FILE_RECORD Record(std::uint32_t index) const;
    // Gives attributes to the file whose first piece is first: to that piece
    // and to the pieces that follow it.
    void SetFileAttributes(std::uint32_t first, DWORD attributes);
    void Clear();

private:
    // A copy of path in the blocks, which hold whole paths only.
    const char* Keep(std::string_view path);

    static constexpr std::size_t kBlockSize = 1 << 20;

    std::deque<ListedPiece> m_pieces;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::size_t m_nBlockUsed = kBlockSize;
};
