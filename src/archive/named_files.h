// The files named to a list, each taken once: a path named again, as the
// file system of its drive tells names apart (without ASCII letter case
// where it ignores case, exactly elsewhere), is passed over. A listed file's
// path is not kept twice: it is found again through its first piece.
#pragma once

#include "archive/piece_list.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <deque>
#include <vector>

class NamedFiles {
public:
    // Whether the file system of the drive of path ignores letter case.
    using IgnoresCase = std::function<bool(std::string_view path)>;

    NamedFiles(const PieceList& pieces, IgnoresCase ignoresCase);

    // Whether path (drive form, UTF-8) was named before. If not, Listed or
    // LeftOut may tell what became of it; a path neither listed nor left out
    // (no file there) is looked for again when it is named again.
    bool NamedBefore(std::string_view path);
    // The path last asked about was listed; its first piece is first.
    void Listed(std::uint32_t first);
    // The path last asked about was left out, with a message.
    void LeftOut();

private:
    struct Known {
        std::uint64_t hash;
        std::uint32_t where;  // first piece, or kLeftOut with an index into m_leftOut
    };
    static constexpr std::uint32_t kLeftOut = 0x80000000;

    // key: path as compared, ASCII letters upper-cased where case is
    // ignored; into a string whose room is kept from path to path.
    static void MakeKey(std::string_view path, bool ignoreCase, std::string& key);
    bool IsKey(const Known& known, std::string_view key) const;
    void Add(std::uint32_t where);
    void Grow();

    const PieceList& m_pieces;
    IgnoresCase m_ignoresCase;
    std::deque<Known> m_known;
    std::vector<std::string> m_leftOut;
    // A power of two of slots, at most half taken: 1 + an index into
    // m_known, 0 for a free slot.
    std::vector<std::uint32_t> m_slots;
    // The path last asked about.
    std::string m_key;
    bool m_bIgnoreCase = false;
    std::uint64_t m_hash = 0;
};
