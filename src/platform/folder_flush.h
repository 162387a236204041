// Putting a folder's entries on the medium, so that a file created, renamed
// or replaced in it is found there after a crash.
#pragma once

#include <string>

namespace platform {

// fsync of the folder that holds hostPath. A file system that cannot sync a
// folder (EINVAL) keeps its entries safe by itself: that counts as done.
// False with errno set when the folder cannot be opened or flushed.
bool FlushFolderOf(const std::string& hostPath);

}  // namespace platform
