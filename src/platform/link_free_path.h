// The places a restore writes to, made and checked without following
// symbolic links: a link that a folder already holds, at a file's place or
// on the way to it, could otherwise send the data anywhere.
#pragma once

#include <string>

namespace platform {

// Creates the missing folders of path's folder. trustedFolder (ending in '\',
// a beginning of path) and the folders above it are taken as they are and
// made when missing; below it, false with errno ELOOP at a symbolic link and
// ENOTDIR at anything else that is not a folder.
bool MakeFoldersWithoutLinks(const std::string& trustedFolder, const std::string& path);

// Whether path names nothing or a regular file, not through a link; false
// with errno ELOOP for a link, EISDIR for a folder, EINVAL for a FIFO, device
// or socket.
bool IsRegularFileOrNothing(const std::string& path);

// Whether the files a and b (which need not exist) lie in the same existing
// folder, however the paths reach it.
bool InSameFolder(const std::string& a, const std::string& b);

}  // namespace platform
