// kvbackup list: the headers and records of the volumes in some folders.
#include "archive/stored_path.h"
#include "archive/volume_set.h"
#include "archive/volume_scan.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "platform/case_rule.h"
#include "platform/file.h"
#include "platform/file_system.h"

#include <algorithm>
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

bool ListVolume(const std::string& path)
{
    VOLUME_HEADER header;
    std::string problem;
    std::vector<std::string> lines;
    HRESULT hr;
    try {
        hr = ScanVolume(
            path, header,
            [&](std::uint32_t index, const FILE_RECORD& record, std::uint64_t) {
                lines.push_back(RecordLine(index, record));
            },
            &problem);
    } catch (const platform::FileException& e) {
        PrintError(e.what());
        return false;
    }
    if (hr == kVolumeOpenFailed || hr == kBadVersion || (hr == kBadSignature && problem.empty())) {
        std::string message = path;
        if (hr == kVolumeOpenFailed)
            message.append(" ").append(OpenProblem(path));
        else
            message += hr == kBadVersion ? ": unknown volume version" : ": not a backup volume";
        PrintError(message);
        return false;
    }
    PrintLine(path);
    PrintLine("  volume " + std::to_string(header.wVolume + 1u) + "  set " + std::to_string(header.dwSetId) +
              "  records " + std::to_string(header.dwRecords) + "  continued " +
              (header.bContinued == 1 ? "yes" : "no") + "  share " + std::to_string(unsigned(header.bPercent)) + "%");
    PrintLine("  base " + Text(header.szSourceDir));
    char heading[64];
    std::snprintf(heading, sizeof heading, "  %5s  %10s  %8s  %s  %s", "piece", "size", "crc", "attr", "path");
    PrintLine(heading);
    for (const std::string& line : lines)
        PrintLine(line);
    if (!problem.empty()) {
        PrintError(path + ": " + problem);
        return false;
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
        // Volume numbers have at least three digits: shorter names sort first;
        // letter case does not count (bkup_002.kva after BKUP_001.KVA).
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            return a.size() != b.size() ? a.size() < b.size() : platform::UpperAscii(a) < platform::UpperAscii(b);
        });
        if (names.empty())
            PrintLine(folder + ": no backup volumes");
        for (const std::string& name : names)
            ok = ListVolume(drive + name) && ok;
    }
    return ok ? kExitOk : kExitFailed;
}

}  // namespace cli
