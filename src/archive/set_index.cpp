#include "archive/set_index.h"

#include "archive/piece_order.h"
#include "archive/stored_path.h"
#include "archive/volume_scan.h"
#include "platform/file.h"

#include <algorithm>

// A file of the set before the tree is made: its path in the arena, '\'
// between folders.
struct CSetIndex::FileEntry {
    std::uint64_t path = 0;
    std::uint32_t pathLength = 0;
    std::uint32_t firstPiece = 0;
    std::uint32_t pieces = 0;
    DWORD attributes = 0;
    FILETIME lastWrite{};
    FILETIME lastAccess{};
    // Its last piece was full when the set broke off: more may have followed.
    bool mayGoOn = false;
};

struct CSetIndex::Scan {
    Scan(const Filter& f, const Report& r) : filter(f), report(r) {}

    const Filter& filter;
    const Report& report;
    std::vector<FileEntry> files;
    PieceOrder order;
    // The stored path of the file the next continuation belongs to; empty
    // when none does.
    std::string currentStored;
    // The current file is not shown: its continuations are passed over.
    bool passing = false;
    int setId = -1;
};

namespace {

constexpr std::size_t kLongestName = 255;

std::string StoredText(const FILE_RECORD& record)
{
    return stored_path::FieldText(record.szPath, sizeof record.szPath);
}

// path ('\' or '/' between folders, ".." staying under its start, as
// OutputPath allows) made '\'-separated without empty, "." or ".." parts;
// empty when it names no file or a part is longer than a name may be.
std::string Normalised(const std::string& path)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("\\/", start);
        if (end == std::string::npos)
            end = path.size();
        const std::string_view part = std::string_view(path).substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            if (part.size() > kLongestName)
                return {};
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string joined;
    for (const std::string_view part : parts) {
        if (!joined.empty())
            joined += '\\';
        joined += part;
    }
    return joined;
}

// Orders paths folder by folder: '\' before every other byte.
bool PathBefore(std::string_view a, std::string_view b)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const int x = a[i] == '\\' ? 0 : static_cast<unsigned char>(a[i]);
        const int y = b[i] == '\\' ? 0 : static_cast<unsigned char>(b[i]);
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

}  // namespace

bool CSetIndex::Build(const std::vector<std::string>& volumePaths, const Filter& filter, const Report& report)
{
    m_arena.clear();
    m_nodes.clear();
    m_pieces.clear();
    m_files = 0;
    m_volumePaths = volumePaths;
    Scan scan(filter, report);
    for (std::size_t volume = 0; volume < volumePaths.size(); ++volume)
        ReadVolumeRecords(scan, std::uint16_t(volume));
    MakeTree(scan.files, report);
    m_pieces.shrink_to_fit();
    m_nodes.shrink_to_fit();
    return scan.setId >= 0;
}

void CSetIndex::ReadVolumeRecords(Scan& scan, std::uint16_t volume)
{
    const std::string& path = m_volumePaths[volume];
    const std::string name = "volume " + std::to_string(volume + 1);
    if (path.empty())
        return VolumeBreaks(scan, name + " is missing");
    VOLUME_HEADER header;
    std::string damage, misplaced;
    HRESULT hr;
    try {
        hr = ::ScanVolume(
            path, header,
            [&](std::uint32_t index, const FILE_RECORD& record, std::uint64_t offset) {
                if (!misplaced.empty())
                    return;
                if (scan.setId >= 0 && (int(header.dwSetId) != scan.setId || header.wVolume != volume))
                    misplaced = "not " + name + " of the set";
                else if (const std::string why = TakeRecord(scan, volume, record, offset); !why.empty())
                    misplaced = "record " + std::to_string(index) + ": " + why;
            },
            &damage);
    } catch (const platform::FileException& e) {
        return VolumeBreaks(scan, e.what());
    }
    const bool damaged = hr == kBadSignature && !damage.empty();
    if (hr != kHeaderValid && !damaged)
        return VolumeBreaks(scan, path + " cannot be read as " + name);
    if (scan.setId < 0)
        scan.setId = int(header.dwSetId);
    if (damaged && misplaced.empty())
        misplaced = damage;
    if (!misplaced.empty())
        return VolumeBreaks(scan, path + ": " + misplaced + "; the pieces from there on are missing");
    if (!damage.empty())
        scan.report(path + ": " + damage);
    if (header.bContinued == 1 && volume + 1u == m_volumePaths.size())
        VolumeBreaks(scan, "the volumes after " + name + " are missing");
}

std::string CSetIndex::TakeRecord(Scan& scan, std::uint16_t volume, const FILE_RECORD& record, std::uint64_t offset)
{
    std::string misplaced;
    const PieceOrder::Fit fit = scan.order.Check(record, &misplaced);
    if (fit == PieceOrder::Fit::Damaged)
        return misplaced;
    scan.order.Accept(record, true);
    const std::string stored = StoredText(record);
    // A continuation after a break joins its file when that file was the
    // last one begun and it has fewer pieces.
    const bool joins =
        record.wPiece > 0 && stored == scan.currentStored && (scan.passing || m_pieces.back().piece < record.wPiece);
    if (!joins)
        BeginFile(scan, record, stored);
    if (scan.passing)
        return {};
    FileEntry& file = scan.files.back();
    file.mayGoOn = false;
    ++file.pieces;
    m_pieces.push_back(SetPiece{.offset = offset,
                                .size = record.dwSize,
                                .crc = record.dwCrc,
                                .volume = volume,
                                .piece = record.wPiece,
                                .state = SetPiece::State::Unchecked});
    return {};
}

void CSetIndex::BeginFile(Scan& scan, const FILE_RECORD& record, const std::string& stored)
{
    scan.currentStored = stored;
    scan.passing = true;
    const std::string shown = stored_path::ToDisplay(stored);
    bool usable = false;
    const std::string path = Normalised(stored_path::OutputPath(stored, "", true, usable));
    if (!usable || path.empty()) {
        scan.report(shown + ": not shown: its stored path leaves the set, names no file or is not code page 932");
        return;
    }
    if (scan.filter && !scan.filter(shown))
        return;
    scan.passing = false;
    FileEntry file;
    file.path = m_arena.size();
    file.pathLength = std::uint32_t(path.size());
    file.firstPiece = std::uint32_t(m_pieces.size());
    file.attributes = record.dwAttributes & ~DWORD(FILE_ATTRIBUTE_DIRECTORY);
    file.lastWrite = record.ftLastWrite;
    file.lastAccess = record.ftLastAccess;
    m_arena += path;
    scan.files.push_back(file);
}

void CSetIndex::VolumeBreaks(Scan& scan, const std::string& why)
{
    scan.report(why);
    // What follows the break cannot continue a piece read before it.
    scan.order = PieceOrder();
    if (!scan.passing && !scan.files.empty() && !scan.currentStored.empty())
        scan.files.back().mayGoOn = m_pieces.back().size == kPieceSize;
}

void CSetIndex::MakeTree(std::vector<FileEntry>& files, const Report& report)
{
    const auto pathOf = [this](const FileEntry& file) {
        return std::string_view(m_arena).substr(file.path, file.pathLength);
    };
    // Equal paths keep the order of the set: the last of them is shown.
    std::stable_sort(files.begin(), files.end(),
                     [&](const FileEntry& a, const FileEntry& b) { return PathBefore(pathOf(a), pathOf(b)); });
    std::vector<FileEntry> shown;
    shown.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (i + 1 < files.size() && pathOf(files[i]) == pathOf(files[i + 1])) {
            report(std::string(pathOf(files[i])) + ": stored twice; the later file is shown");
            continue;
        }
        shown.push_back(files[i]);
    }
    files.clear();
    files.shrink_to_fit();
    for (const FileEntry& file : shown) {
        const SetPiece& last = m_pieces[file.firstPiece + file.pieces - 1];
        const bool whole = last.piece + 1u == file.pieces && !file.mayGoOn;
        if (!whole)
            report(std::string(pathOf(file)) + ": pieces of it are missing; reading them fails");
    }
    m_nodes.reserve(shown.size() + shown.size() / 8 + 1);
    SetNode root;
    root.attributes = FILE_ATTRIBUTE_DIRECTORY;
    m_nodes.push_back(root);
    AddChildren(kRoot, shown, 0, shown.size(), 0, report);
}

void CSetIndex::AddChildren(std::uint32_t folder, const std::vector<FileEntry>& files, std::size_t begin,
                            std::size_t end, std::size_t depth, const Report& report)
{
    const auto pathOf = [this](const FileEntry& file) {
        return std::string_view(m_arena).substr(file.path, file.pathLength);
    };
    // The files under each child: [begin, end), all under one name.
    struct Group {
        std::size_t begin, end;
        bool folder;
    };
    std::vector<Group> groups;
    for (std::size_t i = begin; i < end;) {
        const std::string_view rest = pathOf(files[i]).substr(depth);
        const std::string_view name = rest.substr(0, rest.find('\\'));
        std::size_t j = i + 1;
        while (j < end && pathOf(files[j]).substr(depth, name.size()) == name &&
               (pathOf(files[j]).size() == depth + name.size() || pathOf(files[j])[depth + name.size()] == '\\'))
            ++j;
        const bool isFolder = j - i > 1 || rest.size() > name.size();
        // A file of a folder's name sorts first among the folder's files.
        if (isFolder && rest.size() == name.size()) {
            report(std::string(pathOf(files[i])) + ": not shown: a folder has its name");
            ++i;
        }
        groups.push_back(Group{i, j, isFolder});
        i = j;
    }
    const auto first = std::uint32_t(m_nodes.size());
    m_nodes[folder].first = first;
    m_nodes[folder].count = std::uint32_t(groups.size());
    for (const Group& group : groups) {
        const FileEntry& file = files[group.begin];
        const std::string_view rest = pathOf(file).substr(depth);
        SetNode node;
        node.parent = folder;
        node.name = file.path + depth;
        node.nameLength = std::uint16_t(rest.find('\\') == std::string_view::npos ? rest.size() : rest.find('\\'));
        if (group.folder) {
            node.attributes = FILE_ATTRIBUTE_DIRECTORY;
        } else {
            const SetPiece& last = m_pieces[file.firstPiece + file.pieces - 1];
            node.first = file.firstPiece;
            node.count = file.pieces;
            node.size = std::uint64_t(last.piece) * kPieceSize + last.size + (file.mayGoOn ? kPieceSize : 0);
            node.attributes = file.attributes;
            node.lastWrite = file.lastWrite;
            node.lastAccess = file.lastAccess;
            ++m_files;
        }
        m_nodes.push_back(node);
    }
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (!groups[g].folder)
            continue;
        const std::uint32_t child = first + std::uint32_t(g);
        const std::size_t childDepth = depth + m_nodes[child].nameLength + 1;
        AddChildren(child, files, groups[g].begin, groups[g].end, childDepth, report);
    }
    // A folder bears the time of the newest file in it.
    SetNode& self = m_nodes[folder];
    for (std::uint32_t c = self.first; c < self.first + self.count; ++c) {
        const SetNode& child = m_nodes[c];
        const auto time = [](const FILETIME& t) { return (std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
        if (time(child.lastWrite) > time(self.lastWrite))
            self.lastWrite = child.lastWrite;
        if (time(child.lastAccess) > time(self.lastAccess))
            self.lastAccess = child.lastAccess;
    }
}

std::uint32_t CSetIndex::Lookup(std::uint32_t folder, std::string_view name) const
{
    const SetNode& parent = m_nodes[folder];
    if (!parent.IsFolder())
        return kNone;
    const auto begin = m_nodes.begin() + parent.first;
    const auto end = begin + parent.count;
    const auto found = std::lower_bound(
        begin, end, name, [this](const SetNode& node, std::string_view wanted) { return Name(node) < wanted; });
    if (found == end || Name(*found) != name)
        return kNone;
    return std::uint32_t(found - m_nodes.begin());
}

std::string CSetIndex::PathOf(std::uint32_t node) const
{
    std::string path;
    for (; node != kRoot; node = m_nodes[node].parent)
        path = std::string(Name(m_nodes[node])) + (path.empty() ? "" : "\\") + path;
    return path;
}

std::uint64_t CSetIndex::MemoryBytes() const
{
    return m_arena.capacity() + m_nodes.capacity() * sizeof(SetNode) + m_pieces.capacity() * sizeof(SetPiece);
}
