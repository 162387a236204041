// list --json: one JSON object per line for each file of a set, its pieces
// gathered from the volumes in the order they are given.
#pragma once

#include "archive/volume_format.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

class JsonListing {
public:
    JsonListing() = default;
    JsonListing(const JsonListing&) = delete;
    JsonListing& operator=(const JsonListing&) = delete;
    ~JsonListing() { Flush(); }

    // The piece of record in volume (counted from 1). A piece that continues
    // the file before it (its path, the next piece number) joins it; any
    // other begins a file, and the file before it is printed.
    void Add(int volume, const FILE_RECORD& record);
    // Prints the file being gathered.
    void Flush();

private:
    struct Piece {
        int volume;
        std::uint32_t bytes;
        std::uint32_t crc;
    };
    bool m_pending = false;
    FILE_RECORD m_first{};
    std::uint16_t m_lastPiece = 0;
    std::vector<Piece> m_pieces;
};

// A JSON string (quoted) of code page 932 text: converted to UTF-8, a byte
// that begins no code page 932 character becoming U+FFFD; '"', '\', control
// characters and U+0080..U+009F escaped.
std::string JsonString(std::string_view cp932);
// A FILETIME (100 ns since 1601-01-01 UTC) in ISO 8601 UTC:
// "2024-05-06T07:08:09Z", or with 7 digits of fraction when it has one.
std::string IsoTime(std::uint64_t filetime);

}  // namespace cli
