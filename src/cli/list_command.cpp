// kvbackup list: the headers and records of the volumes in some folders.
#include "archive/backup_archive.h"
#include "archive/stored_path.h"
#include "archive/volume_header.h"
#include "archive/volume_set.h"
#include "archive/volume_scan.h"
#include "cli/cli_support.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/include_patterns.h"
#include "cli/json_listing.h"
#include "cli/volume_request.h"
#include "platform/case_rule.h"
#include "platform/file.h"
#include "platform/file_system.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>

namespace cli {
namespace {

std::string Text(const char (&field)[260])
{
    return stored_path::ToDisplay(stored_path::FieldText(field, sizeof field));
}

// The numbers of a record line; the path follows it whole.
std::string RecordLine(std::uint32_t index, const FILE_RECORD& record)
{
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "  %5u  %10u  %08X  %s  ", index, record.dwSize, record.dwCrc,
                  AttributeLetters(record.dwAttributes).c_str());
    std::string line = numbers + Text(record.szPath);
    if (record.wPiece)
        line += " (piece " + std::to_string(record.wPiece + 1) + ")";
    return line;
}

// A volume file to list, and the letter case rule of its medium.
struct Listed {
    std::string path;
    bool ignoreCase;
};

using OnRecord = std::function<void(const FILE_RECORD& record)>;

// Scans the volume at path, passing its records on; false, naming why, when
// it cannot be read as a volume or is damaged.
bool ScanListed(const std::string& path, VOLUME_HEADER& header, const OnRecord& onRecord,
                const std::function<void()>& beforeProblem)
{
    std::string problem;
    HRESULT hr;
    int readError = 0;
    try {
        hr = ScanVolume(
            path, header, [&](std::uint32_t, const FILE_RECORD& record, std::uint64_t) { onRecord(record); }, &problem);
        readError = errno;
    } catch (const platform::FileException& e) {
        PrintError(e.what());
        return false;
    }
    if (hr == kVolumeOpenFailed || hr == kBadVersion || (hr == kBadSignature && problem.empty())) {
        std::string message = path;
        if (hr == kVolumeOpenFailed)
            message.append(" ").append(OpenProblem(readError));
        else
            message += hr == kBadVersion ? ": unknown volume version" : ": not a backup volume";
        PrintError(message);
        return false;
    }
    beforeProblem();
    if (!problem.empty()) {
        PrintError(path + ": " + problem);
        return false;
    }
    return true;
}

bool ListVolume(const Listed& volume, IncludePatterns& patterns)
{
    VOLUME_HEADER header;
    std::vector<std::string> lines;
    std::uint32_t index = 0;
    const auto onRecord = [&](const FILE_RECORD& record) {
        if (patterns.Asks(Text(record.szPath), volume.ignoreCase))
            lines.push_back(RecordLine(index, record));
        ++index;
    };
    return ScanListed(volume.path, header, onRecord, [&] {
        PrintLine(volume.path);
        PrintLine("  volume " + std::to_string(header.wVolume + 1u) + "  set " + std::to_string(header.dwSetId) +
                  "  records " + std::to_string(header.dwRecords) + "  continued " +
                  (header.bContinued == 1 ? "yes" : "no") + "  share " + std::to_string(unsigned(header.bPercent)) +
                  "%");
        PrintLine("  base " + Text(header.szSourceDir));
        char heading[64];
        std::snprintf(heading, sizeof heading, "  %5s  %10s  %8s  %s  %s", "piece", "size", "crc", "attr", "path");
        PrintLine(heading);
        for (const std::string& line : lines)
            PrintLine(line);
    });
}

// The volumes in the order of their numbers, whatever folder holds them, so
// that the pieces of a file follow one another; a volume whose header
// cannot be read keeps its place among the others and is named when listed.
void InVolumeOrder(std::vector<Listed>& volumes)
{
    std::vector<std::pair<std::uint32_t, Listed>> numbered;
    for (Listed& volume : volumes) {
        VOLUME_HEADER header;
        const bool read = CBackupArchive::ReadHeader(volume.path, header) == kHeaderValid;
        numbered.emplace_back(read ? header.wVolume : std::uint32_t(numbered.size()), std::move(volume));
    }
    std::stable_sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    volumes.clear();
    for (auto& [number, volume] : numbered)
        volumes.push_back(std::move(volume));
}

// Volumes into listing, in the order of their numbers; a file whose pieces
// go on in volumes listed later is printed once they have been.
bool ListJson(std::vector<Listed> volumes, IncludePatterns& patterns, JsonListing& listing)
{
    InVolumeOrder(volumes);
    bool ok = true;
    for (const Listed& volume : volumes) {
        VOLUME_HEADER header;
        const auto onRecord = [&](const FILE_RECORD& record) {
            if (patterns.Asks(Text(record.szPath), volume.ignoreCase))
                listing.Add(header.wVolume + 1, record);
        };
        ok = ScanListed(volume.path, header, onRecord, [] {}) && ok;
    }
    return ok;
}

}  // namespace

const char kListUsage[] =
    "kvbackup list [--json] [--include PATTERN]... [--next-medium-command CMD] MEDIUM_DIR...\n"
    "\n"
    "Lists the headers and records of the backup volumes in the folders. The next\n"
    "volume of a set that none of them holds is asked for on the terminal, else\n"
    "through CMD (as create runs it), and listed with its folder's volumes.\n"
    "\n"
    "  --next-medium-command CMD\n"
    "                     without a terminal, run CMD for a volume not found; it\n"
    "                     may print the folder to look in\n"
    "  --include PATTERN  list only the files whose stored path PATTERN matches,\n"
    "                     or that lie in a folder it matches ('*' any run of\n"
    "                     characters, '?' one character, '/' or '\\' between\n"
    "                     folders; letter case by the medium's rule); repeatable\n"
    "  --json             one JSON object per file and line instead (see README)\n";

// The volumes in drive (a drive folder), sorted as their numbers go, that
// listed does not hold yet, added to it; false when it holds none at all.
bool TakeFolderVolumes(const std::string& drive, std::vector<Listed>& listed, std::vector<Listed>& taken)
{
    std::vector<std::string> names;
    for (const platform::FileInfo& info : platform::FindFiles(VolumePattern(drive)))
        names.push_back(info.name);
    // Volume numbers have at least three digits: shorter names sort first;
    // letter case does not count (bkup_002.kva after BKUP_001.KVA).
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : platform::UpperAscii(a) < platform::UpperAscii(b);
    });
    const bool ignoreCase = platform::FileSystemIgnoresCase(drive);
    for (const std::string& name : names) {
        const Listed volume{drive + name, ignoreCase};
        if (std::none_of(listed.begin(), listed.end(),
                         [&](const Listed& other) { return other.path == volume.path; })) {
            listed.push_back(volume);
            taken.push_back(volume);
        }
    }
    return !names.empty();
}

// A volume of a set listed whose next volume is not: its number, set and the
// path of the one before it.
struct MissingVolume {
    int number;
    std::uint32_t setId;
    std::string previous;
};

std::optional<MissingVolume> FindMissingVolume(const std::vector<Listed>& volumes)
{
    std::vector<std::pair<VOLUME_HEADER, std::string>> headers;
    for (const Listed& volume : volumes) {
        VOLUME_HEADER header;
        if (ReadVolumeHeader(volume.path, header) == kHeaderValid)
            headers.emplace_back(header, volume.path);
    }
    for (const auto& [header, path] : headers) {
        if (header.bContinued != 1)
            continue;
        const bool nextListed = std::any_of(headers.begin(), headers.end(), [&](const auto& other) {
            return other.first.dwSetId == header.dwSetId && other.first.wVolume == header.wVolume + 1;
        });
        if (!nextListed)
            return MissingVolume{header.wVolume + 2, header.dwSetId, path};
    }
    return std::nullopt;
}

int RunList(const std::vector<std::string>& args)
{
    CommandLine line("list", kListUsage);
    bool json = false;
    std::vector<std::string> included;
    line.Flag("--json", json);
    TakeIncludePatterns(line, included);
    std::string nextMediumCommand;
    TakeNextMediumCommand(line, nextMediumCommand);
    std::vector<std::string> folders;
    if (const std::optional<int> exit = line.Parse(args, folders))
        return *exit;
    if (folders.empty())
        return line.UsageError("missing MEDIUM_DIR");
    IncludePatterns patterns(included);
    bool ok = true;
    std::vector<Listed> listed;
    std::vector<Listed> batch;
    std::vector<std::string> drives;
    for (const std::string& folder : folders) {
        std::string drive, error;
        if (!DriveFolder(folder, drive, error)) {
            PrintError(error);
            ok = false;
            continue;
        }
        drives.push_back(drive);
        if (!TakeFolderVolumes(drive, listed, batch)) {
            if (json)
                PrintError(folder + ": no backup volumes");
            else
                PrintLine(folder + ": no backup volumes");
        }
    }
    JsonListing listing;
    const auto listBatch = [&] {
        if (json) {
            ok = ListJson(std::move(batch), patterns, listing) && ok;
        } else {
            for (const Listed& volume : batch)
                ok = ListVolume(volume, patterns) && ok;
        }
        batch.clear();
    };
    listBatch();
    // Each volume is listed before the medium of the next is asked for: the
    // user may take its medium out.
    NextMedium next(nextMediumCommand);
    while (next.CanAsk() && !drives.empty()) {
        const std::optional<MissingVolume> missing = FindMissingVolume(listed);
        if (!missing)
            break;
        std::string path, error;
        VOLUME_HEADER header;
        if (!FindOrAskForVolume(drives, missing->number, missing->setId, missing->previous, "", next, path, header,
                                error)) {
            PrintError(error);
            ok = false;
            break;
        }
        TakeFolderVolumes(path.substr(0, path.find_last_of('\\') + 1), listed, batch);
        if (batch.empty())
            break;
        listBatch();
    }
    listing.Flush();
    for (const std::string& pattern : patterns.Unmatched()) {
        PrintError("--include '" + pattern + "' matched no file");
        ok = false;
    }
    return ok ? kExitOk : kExitFailed;
}

}  // namespace cli
