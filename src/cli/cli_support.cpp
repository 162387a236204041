#include "cli/cli_support.h"

#include "archive/backup_archive.h"
#include "platform/drive_map.h"
#include "platform/file_system.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace cli {

bool DriveFolder(const std::string& hostFolder, std::string& driveFolder, std::string& error)
{
    char resolved[PATH_MAX];
    if (!realpath(hostFolder.c_str(), resolved)) {
        error = hostFolder + ": no such folder";
        return false;
    }
    if (!platform::ToDrivePath(resolved, driveFolder)) {
        error = hostFolder + ": not on any drive of the drive map";
        return false;
    }
    const DWORD attributes = platform::GetFileAttributes(driveFolder);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = hostFolder + ": not a folder";
        return false;
    }
    if (driveFolder.back() != '\\')
        driveFolder += '\\';
    return true;
}

std::string VolumeFileName(int volume)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s%03d.%s", kVolumePrefix, volume, kVolumeExtension);
    return name;
}

bool FindVolume(const std::vector<std::string>& driveFolders, int volume, std::uint32_t setId,
                std::string& path, VOLUME_HEADER& header, std::string& error)
{
    error.clear();
    for (const std::string& folder : driveFolders) {
        const std::string candidate = folder + VolumeFileName(volume);
        const DWORD attributes = platform::GetFileAttributes(candidate);
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        std::string problem;
        switch (CBackupArchive::ReadHeader(candidate, header)) {
        case kLastVolume:
            if (header.wVolume != volume - 1)
                problem = "holds volume " + std::to_string(header.wVolume + 1);
            else if (volume > 1 && header.dwSetId != setId)
                problem = "belongs to another backup set";
            break;
        case kBadVersion:
            problem = "has an unknown volume version";
            break;
        case kVolumeOpenFailed:
            problem = "cannot be opened";
            break;
        default:
            problem = "is not a backup volume";
            break;
        }
        if (problem.empty()) {
            path = candidate;
            return true;
        }
        error += (error.empty() ? "" : "; ") + candidate + " " + problem;
    }
    if (error.empty())
        error = VolumeFileName(volume) + " was not found in any of the given folders";
    return false;
}

void PrintError(const std::string& message)
{
    std::cerr << "kvbackup: " << message << "\n";
}

ProgressLine::ProgressLine() : m_terminal(isatty(STDERR_FILENO) == 1) {}

ProgressLine::~ProgressLine()
{
    Clear();
}

void ProgressLine::Show(const std::string& text)
{
    if (!m_terminal)
        return;
    std::string line = text;
    if (line.size() > 100) {
        std::size_t cut = 97;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        line = line.substr(0, cut) + "...";
    }
    std::cerr << "\r\033[K" << line << std::flush;
    m_shown = true;
}

void ProgressLine::Clear()
{
    if (m_shown)
        std::cerr << "\r\033[K" << std::flush;
    m_shown = false;
}

}  // namespace cli
