// Whether a file system tells names apart by letter case.
#pragma once

#include <string>

namespace platform {

// True when the file system that holds path (or its nearest existing
// folder) compares names without letter case: FAT, exFAT, NTFS, SMB shares,
// their FUSE drivers (told by the mount's type), and case-folding folders of
// ext4 and f2fs. A drive whose declaration gives
// the rule (IgnoreCase in drives.ini) follows its declaration.
bool FileSystemIgnoresCase(const std::string& path);

// ASCII letters upper-cased; every other byte kept.
std::string UpperAscii(std::string text);

}  // namespace platform
