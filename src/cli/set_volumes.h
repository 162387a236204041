// The volumes of one backup set that some folders hold, found all at once
// by their headers rather than asked for one by one: kvbackup mount shows
// what a set holds, also when volumes of it are missing.
#pragma once

#include <string>
#include <vector>

namespace cli {

// Every volume file (BKUP_*.KVA in any letter case, a regular file with a
// valid header) in driveFolders (drive form, ending in '\'); of the set of
// the first volume found that begins a set, else of the lowest-numbered
// volume found. volumePaths[i] is volume index i, "" where none of the
// folders holds it; they run to the volume that says none follows, else to
// the last one found. False, with why in error, when there is no volume.
bool FindSetVolumes(const std::vector<std::string>& driveFolders, std::vector<std::string>& volumePaths,
                    std::string& error);

}  // namespace cli
