// The files of a whole backup set as a tree of folders, read from the
// volumes' records without their data: where each file's pieces lie, so that
// any byte of a file can be read on demand (SetData). Folders are made by the
// stored paths ('\' between folders); a file stored with an absolute path
// lies under a folder named after its drive letter, as extract places it.
//
// Kept small for sets of many files: every path is stored once, in blocks
// of text; a folder's children are one range of nodes, sorted by name.
#pragma once

#include "archive/volume_format.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One piece of a file: where its data lies and whether it passed its CRC.
struct SetPiece {
    enum class State : std::uint8_t { Unchecked, Intact, Damaged };
    std::uint64_t offset = 0;  // of its data in its volume
    std::uint32_t size = 0;
    std::uint32_t crc = 0;
    std::uint16_t volume = 0;  // 0-based
    std::uint16_t piece = 0;   // wPiece
    State state = State::Unchecked;
};

// A file or a folder. A file's pieces are ascending by piece index; an index
// missing among them (its volume missing or damaged) reads as an error.
struct SetNode {
    std::uint64_t name = 0;  // where the name lies in the text blocks
    std::uint64_t size = 0;  // a file's bytes; past its last piece when it may go on
    FILETIME lastWrite{};
    FILETIME lastAccess{};
    std::uint32_t parent = 0;
    std::uint32_t first = 0;  // a folder: its first child; a file: its first piece
    std::uint32_t count = 0;  // a folder: its children; a file: its pieces
    DWORD attributes = 0;     // FILE_ATTRIBUTE_DIRECTORY for a folder
    std::uint16_t nameLength = 0;
    bool IsFolder() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
};

class CSetIndex {
public:
    static constexpr std::uint32_t kRoot = 0;
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;

    // Whether a file is shown, told its stored path (as ToDisplay shows it).
    using Filter = std::function<bool(const std::string& storedPath)>;
    // Told each problem once, in a sentence naming the file or volume.
    using Report = std::function<void(const std::string& problem)>;

    // Reads the records of the volumes, volumePaths[i] being volume index i
    // (drive form; empty when it is missing). A stored path a restore would
    // refuse (climbing out with "..", not code page 932), a damaged record
    // and what follows it in its volume, a file hidden by another of the
    // same name (the later one is kept) or by a folder, and a file with
    // pieces missing are reported and never make the tree reach outside it.
    // False when no volume could be read at all.
    bool Build(const std::vector<std::string>& volumePaths, const Filter& filter, const Report& report);

    const SetNode& Node(std::uint32_t node) const { return m_nodes[node]; }
    std::uint32_t NodeCount() const { return std::uint32_t(m_nodes.size()); }
    std::string_view Name(const SetNode& node) const { return NameAt(node.name, node.nameLength); }
    // The child of folder named name, or kNone.
    std::uint32_t Lookup(std::uint32_t folder, std::string_view name) const;
    // The stored path of a file as the tree shows it ("Music\a.wma").
    std::string PathOf(std::uint32_t node) const;

    SetPiece& Piece(std::uint32_t piece) { return m_pieces[piece]; }
    const SetPiece& Piece(std::uint32_t piece) const { return m_pieces[piece]; }
    const std::vector<std::string>& VolumePaths() const { return m_volumePaths; }
    std::uint64_t FileCount() const { return m_files; }
    // Bytes the index holds for its nodes, pieces and names.
    std::uint64_t MemoryBytes() const;

private:
    struct Scan;
    struct FileEntry;
    void ReadVolumeRecords(Scan& scan, std::uint16_t volume);
    // Takes the record's piece into the file it belongs to; why not when it
    // cannot follow the piece before it.
    std::string TakeRecord(Scan& scan, std::uint16_t volume, const FILE_RECORD& record, std::uint64_t offset);
    void BeginFile(Scan& scan, const FILE_RECORD& record, const std::string& path);
    void VolumeBreaks(Scan& scan, const std::string& why);
    void MakeTree(std::vector<FileEntry>& files, const Report& report);
    void AddChildren(std::uint32_t folder, const std::vector<FileEntry>& files, std::size_t begin, std::size_t end,
                     std::size_t depth, const Report& report);

    // Text kept for good, in blocks that never move: a growing store copies
    // nothing. A path lies within one block.
    static constexpr std::uint64_t kNameBlock = 1048576;
    std::uint64_t StoreName(std::string_view text);
    std::string_view NameAt(std::uint64_t at, std::size_t length) const
    {
        return std::string_view(m_names[at / kNameBlock].get() + at % kNameBlock, length);
    }
    // Every record of the volumes, as far as their headers and lengths tell.
    std::uint64_t CountRecords() const;

    std::vector<std::unique_ptr<char[]>> m_names;
    std::uint64_t m_namesUsed = 0;
    std::vector<SetNode> m_nodes;
    std::vector<SetPiece> m_pieces;
    std::vector<std::string> m_volumePaths;
    std::uint64_t m_files = 0;
};
