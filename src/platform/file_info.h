// FileInfo of a host file.
#pragma once

#include "platform/file_system.h"

#include <string>

namespace platform {

// Fills everything but the name, following symbolic links; without
// storedAttributes, the attributes only from the mode (ModeAttributes).
// False (errno set) when the file cannot be looked up.
bool ReadFileInfo(const std::string& hostPath, FileInfo& info, bool storedAttributes = true);

}  // namespace platform
