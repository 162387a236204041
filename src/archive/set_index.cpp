#include "archive/set_index.h"

#include "archive/piece_order.h"
#include "archive/stored_path.h"
#include "archive/record_check.h"
#include "archive/volume_header.h"
#include "archive/volume_reader.h"
#include "platform/file.h"

#include <algorithm>
#include <cstring>

// A file of the set before the tree is made: its path in the text blocks, '\'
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
// Records are read in blocks of this size; data beyond a block is passed by
// seeking.
constexpr std::uint32_t kScanBlock = 65536;

std::string StoredText(const FILE_RECORD& record)
{
    return stored_path::FieldText(record.szPath, sizeof record.szPath);
}

// path ('\' or '/' between folders, ".." staying under its start, as
// OutputPath allows) made '\'-separated without empty, "." or ".." parts;
// empty when it names no file or a part is longer than a name may be.
std::string Normalised(const std::string& path)
{
    const std::vector<std::string_view> parts = stored_path::Segments(path);
    if (std::any_of(parts.begin(), parts.end(), [](std::string_view part) { return part.size() > kLongestName; }))
        return {};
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

// The folders of path (sorted after previous) that previous does not lie in.
std::uint64_t NewFolders(std::string_view previous, std::string_view path)
{
    std::size_t common = 0;
    const std::size_t shorter = std::min(previous.size(), path.size());
    // The common part up to the end of a folder name both share.
    for (std::size_t i = 0; i < shorter && previous[i] == path[i]; ++i)
        if (path[i] == '\\')
            common = i + 1;
    return std::uint64_t(std::count(path.begin() + std::ptrdiff_t(common), path.end(), '\\'));
}

}  // namespace

bool CSetIndex::Build(const std::vector<std::string>& volumePaths, const Filter& filter, const Report& report)
{
    m_names.clear();
    m_namesUsed = 0;
    m_nodes.clear();
    m_pieces.clear();
    m_files = 0;
    m_volumePaths = volumePaths;
    Scan scan(filter, report);
    // Room for every record at once: no piece or file is copied while the
    // lists grow.
    const std::uint64_t records = CountRecords();
    m_pieces.reserve(records);
    scan.files.reserve(records);
    for (std::size_t volume = 0; volume < volumePaths.size(); ++volume)
        ReadVolumeRecords(scan, std::uint16_t(volume));
    MakeTree(scan.files, report);
    return scan.setId >= 0;
}

std::uint64_t CSetIndex::CountRecords() const
{
    std::uint64_t records = 0;
    for (const std::string& path : m_volumePaths) {
        platform::File volume;
        VOLUME_HEADER header;
        if (path.empty() || !volume.Open(path, platform::File::Mode::Read) ||
            CheckVolumeHeader(header, volume.Read(&header, kHeaderSize)) != kHeaderValid)
            continue;
        // A header may claim more records than its volume can hold.
        records += std::min<std::uint64_t>(header.dwRecords, volume.GetLength() / kRecordSize);
    }
    return records;
}

void CSetIndex::ReadVolumeRecords(Scan& scan, std::uint16_t volume)
{
    const std::string& path = m_volumePaths[volume];
    const std::string name = "volume " + std::to_string(volume + 1);
    if (path.empty())
        return VolumeBreaks(scan, name + " is missing");
    try {
        VolumeReader reader;
        int error = 0;
        if (!reader.Open(path, kScanBlock, &error))
            return VolumeBreaks(scan, "cannot open " + path + ": " + std::strerror(error));
        VOLUME_HEADER header;
        if (CheckVolumeHeader(header, reader.Read(&header, kHeaderSize)) != kHeaderValid)
            return VolumeBreaks(scan, path + " cannot be read as " + name);
        if (header.wVolume != volume || (scan.setId >= 0 && int(header.dwSetId) != scan.setId))
            return VolumeBreaks(scan, path + " is not " + name + " of the set");
        if (const std::string flag = CheckContinuedFlag(header); !flag.empty())
            return VolumeBreaks(scan, path + ": " + flag);
        scan.setId = int(header.dwSetId);
        for (std::uint32_t i = 0; i < header.dwRecords; ++i) {
            FILE_RECORD record;
            std::string damage = ReadCheckedRecord(reader, i, record);
            if (damage.empty())
                if (const std::string why = TakeRecord(scan, volume, record, reader.GetPosition()); !why.empty())
                    damage = "record " + std::to_string(i) + ": " + why;
            if (!damage.empty())
                return VolumeBreaks(scan, path + ": " + damage + "; the pieces from there on are missing");
            reader.SkipUnread(record.dwSize);
        }
        if (const std::string trailing = CheckVolumeEnd(reader); !trailing.empty())
            scan.report(path + ": " + trailing);
        if (header.bContinued == 1 && volume + 1u == m_volumePaths.size())
            VolumeBreaks(scan, "the volumes after " + name + " are missing");
    } catch (const platform::FileException& e) {
        VolumeBreaks(scan, e.what());
    }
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
    bool usable = false;
    const std::string path = Normalised(stored_path::OutputPath(stored, "", true, usable));
    if (!usable || path.empty()) {
        scan.report(stored_path::ToDisplay(stored) +
                    ": not shown: its stored path leaves the set, names no file or is not code page 932");
        return;
    }
    if (scan.filter && !scan.filter(stored_path::ToDisplay(stored)))
        return;
    scan.passing = false;
    FileEntry file;
    file.path = StoreName(path);
    file.pathLength = std::uint32_t(path.size());
    file.firstPiece = std::uint32_t(m_pieces.size());
    file.attributes = record.dwAttributes & ~DWORD(FILE_ATTRIBUTE_DIRECTORY);
    file.lastWrite = record.ftLastWrite;
    file.lastAccess = record.ftLastAccess;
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

std::uint64_t CSetIndex::StoreName(std::string_view text)
{
    if (m_namesUsed + text.size() > m_names.size() * kNameBlock) {
        m_namesUsed = m_names.size() * kNameBlock;
        m_names.push_back(std::make_unique_for_overwrite<char[]>(kNameBlock));
    }
    const std::uint64_t at = m_namesUsed;
    std::memcpy(m_names.back().get() + at % kNameBlock, text.data(), text.size());
    m_namesUsed += text.size();
    return at;
}

void CSetIndex::MakeTree(std::vector<FileEntry>& files, const Report& report)
{
    const auto pathOf = [this](const FileEntry& file) { return NameAt(file.path, file.pathLength); };
    // Equal paths keep the order of the set, which their pieces have: the
    // last of them is shown.
    std::sort(files.begin(), files.end(), [&](const FileEntry& a, const FileEntry& b) {
        const std::string_view x = pathOf(a), y = pathOf(b);
        return x == y ? a.firstPiece < b.firstPiece : PathBefore(x, y);
    });
    std::size_t kept = 0;
    std::uint64_t folders = 0;
    std::string_view previous;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string_view path = pathOf(files[i]);
        if (i + 1 < files.size() && path == pathOf(files[i + 1])) {
            report(std::string(path) + ": stored twice; the later file is shown");
            continue;
        }
        const SetPiece& last = m_pieces[files[i].firstPiece + files[i].pieces - 1];
        if (last.piece + 1u != files[i].pieces || files[i].mayGoOn)
            report(std::string(path) + ": pieces of it are missing; reading them fails");
        folders += NewFolders(previous, path);
        previous = path;
        files[kept++] = files[i];
    }
    files.resize(kept);
    // As many nodes as there will be: none is copied while they are made.
    m_nodes.reserve(1 + kept + folders);
    SetNode root;
    root.attributes = FILE_ATTRIBUTE_DIRECTORY;
    m_nodes.push_back(root);
    AddChildren(kRoot, files, 0, files.size(), 0, report);
    files = std::vector<FileEntry>();
}

void CSetIndex::AddChildren(std::uint32_t folder, const std::vector<FileEntry>& files, std::size_t begin,
                            std::size_t end, std::size_t depth, const Report& report)
{
    const auto pathOf = [this](const FileEntry& file) { return NameAt(file.path, file.pathLength); };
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
    return m_names.size() * kNameBlock + m_nodes.capacity() * sizeof(SetNode) + m_pieces.capacity() * sizeof(SetPiece);
}
