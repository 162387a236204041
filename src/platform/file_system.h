// File-system operations by Windows-style path, with Windows' results.
#pragma once

#include "platform/win_types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct FileIdentity;

// How a new file (a copy, a replacement) went to its target's place.
enum class Placement {
    NotPlaced,         // the target is as it was; errno says why
    Placed,            // the new file and its name are on the medium
    PlacedNotFlushed,  // the new file is at its place, but its folder's entry could not be flushed (errno)
};

struct FileInfo {
    std::string name;  // last path component
    DWORD attributes = 0;
    bool regular = false;   // a regular file: no folder, device, FIFO or socket
    bool readable = false;  // a regular file this process may read
    std::uint64_t size = 0;
    FILETIME creation;  // birth time where the file system keeps one, else last change
    FILETIME lastAccess;
    FILETIME lastWrite;
};

// One directory-entry lookup. False when the path does not exist.
bool GetFileInfo(const std::string& path, FileInfo& info);
// GetFileInfo without the name and without the attributes kept beside the
// file: only read-only and directory (and archive for a file), from the
// mode. For long lists of files whose other attributes are read when each is
// opened (File::GetAttributes).
bool LookUpFile(const std::string& path, FileInfo& info);

// Read-only (0x1) when the file has no write bit; directory (0x10); the other
// bits (hidden, system, archive, ...) from the extended attribute that
// SetFileAttributes keeps, else archive (0x20) for a file.
// INVALID_FILE_ATTRIBUTES when the path does not exist.
DWORD GetFileAttributes(const std::string& path);

// Read-only clears every write bit, its absence gives the owner write access;
// the other bits go into an extended attribute where the file system allows
// (silently dropped where it does not).
bool SetFileAttributes(const std::string& path, DWORD attributes);

bool GetFileTimes(const std::string& path, FILETIME* creation, FILETIME* lastAccess,
                  FILETIME* lastWrite);
// Sets the last access and last write times exactly (to the 100 ns);
// null leaves a time alone; the creation time is ignored.
bool SetFileTimes(const std::string& path, const FILETIME* creation,
                  const FILETIME* lastAccess, const FILETIME* lastWrite);

// Files (never directories) matching folder + name pattern, "*" and "?" in the
// last component only, letters compared without case as Windows does, in the
// order the file system returns them. Empty when the folder does not exist.
std::vector<FileInfo> FindFiles(const std::string& pattern);
// The names of the folders directly in folder (ending in '\'), in the order
// the file system returns them; a symbolic link to a folder is not one.
// Empty when the folder does not exist.
std::vector<std::string> FindFolders(const std::string& folder);

// The path of the file that path names on its drive, each folder and the
// name spelt as the drive holds them: where names ignore letter case, the
// entry whose name differs from path's only in the case of ASCII letters.
// False when there is none.
bool FindSpelling(const std::string& path, std::string& spelt);

// CopyFileA: copies data, attributes and times. With failIfExists false an
// existing target is overwritten, unless it is read-only. The copy is written
// beside the target under a temporary name, put on the medium and only then
// renamed to the target, whose folder is flushed: at any moment the target is
// the old file, whole, or the copy, whole (or, when it was not there, nothing).
// True only once all of it is on the medium.
bool CopyFile(const std::string& from, const std::string& to, bool failIfExists);
// CopyFile, telling a copy that is at its place apart from one that is not.
Placement CopyFilePlacing(const std::string& from, const std::string& to, bool failIfExists);

// DeleteFileA: fails for a directory, a missing file and a read-only file.
bool DeleteFile(const std::string& path);

// Deletes the file at path only while it is the file identified: a file a run
// made, looked up again at the moment of deletion, so that what took the
// path's place since (another medium under the same letter) stays. A
// read-only file is deleted too. False with errno ESTALE when another file
// is there.
bool DeleteOwnFile(const std::string& path, const FileIdentity& identity);

// MoveFileExA with MOVEFILE_REPLACE_EXISTING: renames a file in one step
// within one drive; a file at to is replaced unless it is read-only or a
// directory.
bool MoveFileReplacing(const std::string& from, const std::string& to);

// CreateDirectoryA: fails when the path exists or its parent does not.
bool CreateDirectory(const std::string& path);
bool RemoveDirectory(const std::string& path);

// Creates every missing directory before the last backslash of path.
bool MakeSureDirectoryPathExists(const std::string& path);
// MakeSureDirectoryPathExists without following links below trustedFolder
// (ending in '\', a beginning of path), which is taken as it is and made
// when missing: below it, false with errno ELOOP at a symbolic link and
// ENOTDIR at anything else that is not a folder. Keeps a restore from being
// led out of its target by a link already there.
bool MakeFoldersWithoutLinks(const std::string& trustedFolder, const std::string& path);

// FILETIME <-> POSIX time.
FILETIME TimespecToFileTime(std::int64_t seconds, long nanoseconds);
void FileTimeToTimespec(const FILETIME& ft, std::int64_t& seconds, long& nanoseconds);

}  // namespace platform
