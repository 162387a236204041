// kvbackup list: the headers and records of the volumes in some folders.
#include "archive/stored_path.h"
#include "archive/volume_set.h"
#include "archive/volume_scan.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "platform/file.h"
#include "platform/file_system.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace cli {
namespace {

std::string AttributeLetters(DWORD attributes)
{
    std::string letters;
    letters += attributes & FILE_ATTRIBUTE_READONLY ? 'R' : '-';
    letters += attributes & FILE_ATTRIBUTE_HIDDEN ? 'H' : '-';
    letters += attributes & FILE_ATTRIBUTE_SYSTEM ? 'S' : '-';
    letters += attributes & FILE_ATTRIBUTE_ARCHIVE ? 'A' : '-';
    return letters;
}

bool ListVolume(const std::string& path)
{
    VOLUME_HEADER header;
    std::string problem;
    std::vector<std::string> lines;
    HRESULT hr;
    try {
        hr = ScanVolume(path, header, [&](std::uint32_t index, const FILE_RECORD& record, std::uint64_t) {
            char line[400];
            std::snprintf(line, sizeof line, "  %5u  %10u  %08X  %s  %s%s", index, record.dwSize, record.dwCrc,
                          AttributeLetters(record.dwAttributes).c_str(),
                          stored_path::ToDisplay(stored_path::FieldText(record.szPath, sizeof record.szPath)).c_str(),
                          record.wPiece ? (" (piece " + std::to_string(record.wPiece + 1) + ")").c_str() : "");
            lines.emplace_back(line);
        }, &problem);
    } catch (const platform::FileException& e) {
        PrintError(e.what());
        return false;
    }
    if (hr == kVolumeOpenFailed || hr == kBadVersion || (hr == kBadSignature && problem.empty())) {
        PrintError(path + (hr == kVolumeOpenFailed ? ": cannot be opened"
                           : hr == kBadVersion ? ": unknown volume version"
                                               : ": not a backup volume"));
        return false;
    }
    std::printf("%s\n  volume %u  set %u  records %u  continued %s  share %u%%\n  base %s\n", path.c_str(),
                header.wVolume + 1u, header.dwSetId, header.dwRecords, header.bContinued == 1 ? "yes" : "no",
                unsigned(header.bPercent),
                stored_path::ToDisplay(stored_path::FieldText(header.szSourceDir, sizeof header.szSourceDir)).c_str());
    std::printf("  %5s  %10s  %8s  %s  %s\n", "piece", "size", "crc", "attr", "path");
    for (const std::string& line : lines)
        std::printf("%s\n", line.c_str());
    if (!problem.empty()) {
        PrintError(path + ": " + problem);
        return hr == kHeaderValid;
    }
    return true;
}

}  // namespace

int RunList(const std::vector<std::string>& args)
{
    if (args.empty()) {
        PrintError("usage: kvbackup list MEDIUM_DIR...");
        return kExitUsage;
    }
    bool ok = true;
    for (const std::string& folder : args) {
        std::string drive, error;
        if (!DriveFolder(folder, drive, error)) {
            PrintError(error);
            ok = false;
            continue;
        }
        std::vector<std::string> names;
        for (const platform::FileInfo& info : platform::FindFiles(VolumePattern(drive)))
            names.push_back(info.name);
        // Volume numbers have at least three digits: shorter names sort first.
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        if (names.empty())
            std::printf("%s: no backup volumes\n", folder.c_str());
        for (const std::string& name : names)
            ok = ListVolume(drive + name) && ok;
    }
    return ok ? kExitOk : kExitFailed;
}

}  // namespace cli
