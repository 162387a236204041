// Putting restored files on their media in one go.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Flushes the file systems that hold the given paths (each file system once,
// syncfs). False when one of them could not be flushed.
bool SyncFileSystems(const std::vector<std::string>& paths);

}  // namespace platform
