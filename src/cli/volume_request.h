// A volume of a set that verify and extract read next, asked for when the
// folders given do not hold it: its medium is asked for (NextMedium), the
// medium of the volume before being released first, and the folder offered
// is looked in too from then on.
#pragma once

#include "archive/volume_format.h"
#include "cli/next_medium.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// Volume number volume of the set setId, found as FindVolume finds it in
// folders (drive form) or on a medium offered, which is added to folders.
// previous is the path of the volume read before ("" for none): its medium
// is released before the next one is asked for, unless it holds keep. False
// with error saying why when the volume is not found and nothing more is
// offered (without a terminal or a command: at once, as FindVolume).
bool FindOrAskForVolume(std::vector<std::string>& folders, int volume, std::uint32_t setId, const std::string& previous,
                        const std::string& keep, NextMedium& next, std::string& path, VOLUME_HEADER& header,
                        std::string& error);

}  // namespace cli
