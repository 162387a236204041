#include "cli/cli_support.h"

#include "archive/volume_set.h"
#include "platform/drive_map.h"
#include "platform/file_system.h"

#include <climits>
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

bool FindVolume(const std::vector<std::string>& driveFolders, int volume, std::uint32_t setId,
                std::string& path, VOLUME_HEADER& header, std::string& error)
{
    error.clear();
    for (const std::string& folder : driveFolders) {
        const std::string candidate = VolumePath(folder, volume);
        const DWORD attributes = platform::GetFileAttributes(candidate);
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        std::string problem;
        switch (CheckNextVolumeFile(candidate, setId, std::uint32_t(volume - 1), header)) {
        case kHeaderValid:
            path = candidate;
            return true;
        case kVolumeOutOfOrder:
            problem = "holds volume " + std::to_string(header.wVolume + 1);
            break;
        case kVolumeSetMismatch:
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
        error += (error.empty() ? "" : "; ") + candidate + " " + problem;
    }
    if (error.empty())
        error = VolumePath("", volume) + " was not found in any of the given folders";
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
