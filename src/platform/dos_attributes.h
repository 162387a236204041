// The DOS attributes of a host file: read-only and directory come from its
// mode; hidden, system, archive and the rest are kept as decimal text in an
// extended attribute where the file system allows one.
#pragma once

#include "platform/win_types.h"

#include <string>

#include <sys/types.h>

namespace platform {

inline constexpr const char* kDosAttributeName = "user.korvale.dosattrib";

// Windows' read-only attribute: no write bit at all. Root is stopped by it
// too, because the platform layer checks it before writing.
constexpr bool IsWindowsReadOnly(mode_t mode)
{
    return (mode & 0222) == 0;
}

// What GetFileAttributes answers for the file at hostPath with this mode.
DWORD DosAttributes(const std::string& hostPath, mode_t mode);
// The same for an open file.
DWORD DosAttributesOf(int fd, mode_t mode);
// What the mode alone tells: read-only, directory, and archive for a file
// (the bits kept in the extended attribute are not read).
DWORD ModeAttributes(mode_t mode);

// Keeps the bits other than read-only, directory and normal. True where the
// file system refuses extended attributes (they are dropped there).
bool StoreDosAttributes(const std::string& hostPath, DWORD attributes);

// Gives toFd the stored attributes of fromFd, or none when fromFd has none.
bool CopyDosAttributes(int fromFd, int toFd);

}  // namespace platform
