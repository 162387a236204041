// The size of a set to read, for the progress of verify and extract.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// The bytes of the volume files of the set in the folders (drive form), its
// volumes found as FindVolume finds them from the first to the one that says
// it is the last; nothing when one of them is not there.
std::optional<std::uint64_t> SetBytesFound(const std::vector<std::string>& driveFolders);

}  // namespace cli
