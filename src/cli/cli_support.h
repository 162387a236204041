// What the kvbackup commands share: folder arguments in drive form, finding
// a volume among several folders, the terminal progress line.
#pragma once

#include "archive/volume_format.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// Drive form of a host folder, ending in '\'. False, with the reason in
// error, when the folder does not exist or no mapped drive holds it.
bool DriveFolder(const std::string& hostFolder, std::string& driveFolder, std::string& error);

// Finds volume number volume (from 1) of a set among the folders: the first
// file of that name, in argument order, that CheckNextVolumeFile accepts after
// a volume of the set setId. False with every candidate's problem in error
// when there is none.
bool FindVolume(const std::vector<std::string>& driveFolders, int volume, std::uint32_t setId,
                std::string& path, VOLUME_HEADER& header, std::string& error);

void PrintError(const std::string& message);

// One line on stderr rewritten in place, only when stderr is a terminal.
class ProgressLine {
public:
    ProgressLine();
    ~ProgressLine();
    void Show(const std::string& text);
    void Clear();

private:
    bool m_terminal;
    bool m_shown = false;
};

}  // namespace cli
