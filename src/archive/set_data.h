// The bytes of the files of a set index, read on demand from their pieces in
// the volumes. A piece is read whole and its CRC checked each time it is
// taken from its volume; the few pieces read last are kept, so that a file
// read front to back reads each piece once.
#pragma once

#include "archive/set_index.h"
#include "platform/file.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CSetData {
public:
    // Told once of each piece that is damaged and of each volume that
    // cannot be read, naming it.
    using Report = std::function<void(const std::string& problem)>;
    CSetData(CSetIndex& index, Report report);

    // Copies up to size bytes of file node from offset into out: the bytes
    // copied, fewer only at the end of the file, or -EIO when the range
    // touches a piece that is missing, damaged or cannot be read.
    long Read(std::uint32_t node, std::uint64_t offset, std::uint32_t size, char* out);
    // Whether every piece of file node is in the set (none missing): its
    // reads fail only on a damaged piece.
    bool HasEveryPiece(std::uint32_t node) const;

private:
    // The piece of file with index wanted, or CSetIndex::kNone.
    std::uint32_t FindPiece(const SetNode& file, std::uint64_t wanted) const;
    // The data of piece, checked; null when it is damaged or unreadable.
    const std::uint8_t* Load(std::uint32_t node, std::uint32_t piece);
    bool ReadPiece(std::uint32_t node, SetPiece& piece, std::uint8_t* to);
    platform::File& Volume(std::uint16_t volume);

    static constexpr std::size_t kKeptPieces = 4;
    static constexpr std::size_t kOpenVolumes = 32;
    struct Kept {
        std::uint32_t piece = CSetIndex::kNone;
        std::uint64_t used = 0;
        std::unique_ptr<std::uint8_t[]> data;
    };

    CSetIndex& m_index;
    Report m_report;
    std::array<Kept, kKeptPieces> m_kept;
    std::uint64_t m_uses = 0;
    std::vector<std::unique_ptr<platform::File>> m_volumes;
    std::size_t m_open = 0;
    // Volumes whose failure to be read was reported.
    std::vector<bool> m_unreadable;
};
