// A file opened by Windows-style path; read, write and seek failures are
// raised as FileException, which the backup and restore runs catch.
#pragma once

#include "platform/win_types.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <sys/types.h>

namespace platform {

struct DriveSpec;

class FileException : public std::runtime_error {
public:
    FileException(int error, std::string path, const std::string& what);
    int Error() const { return m_error; }  // errno value
    const std::string& Path() const { return m_path; }

private:
    int m_error;
    std::string m_path;
};

// Which file an open file or a name is, whatever path reaches it: a file
// found again under a path is the same file only when both match.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Asks the medium for the file at winPath in the background, so that a
// later read finds it in the page cache; nothing is reported.
void ReadAhead(const std::string& winPath);

class File {
public:
    enum class Mode {
        Read,               // existing file, read only
        CreateNew,          // new file only, write only; fails when it exists
        CreateWrite,        // create or truncate, write only
        OpenWrite,          // existing file, write only, not truncated
        OpenOrCreateWrite,  // existing or new file, write only, not truncated
        CreatePrivate,      // new file only its owner may read, write only; fails when it exists
        CreateUnnamed,      // new file without a name in the path's folder, write only (LinkAs names it);
                            // EOPNOTSUPP where the file system cannot
    };
    enum class From { Begin, Current, End };

    File() = default;
    ~File();  // closes quietly
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Like CFile::Open: false on failure (errno value in *error when given).
    // As on Windows, a file with the read-only attribute cannot be opened for
    // writing, and nothing can be opened for writing on a read-only drive.
    // Only regular files open: a folder fails with EISDIR, and a FIFO, device
    // or socket with EINVAL, at once (never waiting for a FIFO's peer).
    bool Open(const std::string& winPath, Mode mode, int* error = nullptr);
    bool IsOpen() const { return m_fd >= 0; }
    // Whether Open made the file.
    bool WasCreated() const { return m_created; }
    const std::string& GetFilePath() const { return m_path; }
    // The file that failures name from now on, until the next Open: the
    // target of a file written under a temporary name.
    void NameInErrors(std::string path) { m_errorName = std::move(path); }

    // Returns fewer bytes than asked only at the end of the file.
    std::uint32_t Read(void* buffer, std::uint32_t count);
    // Writes everything or throws (a full medium or declared capacity: ENOSPC).
    // A write that would pass a declared capacity writes nothing.
    void Write(const void* buffer, std::uint32_t count);
    std::uint64_t Seek(std::int64_t offset, From from);
    std::uint64_t GetPosition() const;
    std::uint64_t GetLength() const;
    void SetLength(std::uint64_t length);

    // Gives a file opened CreateUnnamed the name winPath; never replaces what
    // is there (EEXIST). False with errno set; the file stays unnamed.
    bool LinkAs(const std::string& winPath);

    // Puts the data on the medium: fsync of the file and, for a file this
    // object created, of its folder.
    void Flush();
    // Puts the file's data on the medium, not its folder's entry.
    void FlushData();
    // Puts everything written to the file system that holds the file on the
    // medium (syncfs): one flush for many files.
    void FlushFileSystem();
    // Writing back ahead of Flush, so that little is left for it: Start has
    // the medium begin taking the bytes [offset, offset + length) and
    // returns; Wait returns once the bytes started there are on it. A byte
    // written again after its start is left to Flush: started anew, it would
    // queue behind everything started since, and the wait with it. False
    // where the file system has no such call (the bytes then reach the
    // medium with Flush); other failures are raised. Neither puts the file's
    // metadata on the medium: only Flush makes it durable.
    enum class WriteBackStep { Start, Wait };
    bool WriteBack(std::uint64_t offset, std::uint64_t length, WriteBackStep step);
    // The caller starts the write-back itself with WriteBack from now on:
    // Write no longer starts all that is unwritten every 8 MiB, which would
    // start more, and in larger requests, than the caller asks for.
    void LeaveWriteBackToCaller() { m_writeBackByCaller = true; }
    // No file has the identity of a file that cannot be looked up.
    FileIdentity Identity() const;
    // Drops the file's pages (length 0: to the end) from the page cache so
    // that the next read comes from the medium; call after Flush.
    void DropCache(std::uint64_t offset = 0, std::uint64_t length = 0);
    // Asks the medium for the bytes [offset, offset + length) in the
    // background, so that a later read finds them in the page cache;
    // nothing is reported.
    void ReadAhead(std::uint64_t offset, std::uint64_t length);

    // Sets the times that are given (null leaves one alone). The creation time
    // cannot be set on POSIX file systems and is ignored.
    bool SetFileTime(const FILETIME* creation, const FILETIME* lastAccess,
                     const FILETIME* lastWrite);

    // What GetFileAttributes answers for the open file.
    DWORD GetAttributes() const;

    // Closes; a failure to close (data not written) is raised.
    void Close();

private:
    struct MountStamp {
        dev_t device = 0;
        std::uint64_t mountId = 0;

        bool operator==(const MountStamp&) const = default;
    };
    static std::optional<MountStamp> StampOfMount(const std::string& folder);

    [[noreturn]] void Throw(int error, const char* what) const;
    // Raises ENOMEDIUM when the file lies on a mount-point drive whose medium
    // has been unmounted (also lazily, which leaves the open file readable)
    // or swapped since the file was opened.
    void CheckMediumStillIn() const;

    int m_fd = -1;
    std::string m_path;       // as opened, Windows form
    std::string m_errorName;  // named by failures instead of m_path when set
    std::string m_hostPath;
    bool m_created = false;
    static constexpr std::uint32_t kWriteBehindBytes = 8 * 1048576;
    std::uint32_t m_unstartedBytes = 0;
    bool m_writeBackByCaller = false;
    // Drive with a declared capacity this file counts against; null when none.
    std::shared_ptr<const DriveSpec> m_quotaDrive;
    // Of such a file: where this object writes and how long it left the
    // file, so that a write costs no lookup of either. Unknown until the
    // first write of a file that was there, and after a failure.
    struct Extent {
        std::uint64_t position = 0;
        std::uint64_t length = 0;
    };
    std::optional<Extent> m_quotaExtent;
    // Of a file on a mount-point drive: where the medium is mounted and what
    // was mounted there when the file was opened (the file itself may lie in
    // a file system mounted below it); empty when not on such a drive.
    std::string m_mediumRoot;
    MountStamp m_mediumMount;
};

}  // namespace platform
