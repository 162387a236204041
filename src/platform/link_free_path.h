// The places a restore writes to, checked without following symbolic links:
// a link that a folder already holds at a file's place could otherwise send
// the data anywhere (MakeFoldersWithoutLinks makes the way to it).
#pragma once

#include <string>

namespace platform {

// Whether path names nothing or a regular file, not through a link; false
// with errno ELOOP for a link, EISDIR for a folder, EINVAL for a FIFO, device
// or socket. *exists (when given) tells which of the two it found.
bool IsRegularFileOrNothing(const std::string& path, bool* exists = nullptr);

// Whether the files a and b (which need not exist) lie in the same existing
// folder, however the paths reach it.
bool InSameFolder(const std::string& a, const std::string& b);

}  // namespace platform
