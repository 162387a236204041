// A file written whole beside its target, without a name where the file
// system allows (else under a temporary name), and put in the target's place
// by one link or rename once it is complete: whatever happens, the target is
// the old file or the new one, never a mixture.
#pragma once

#include "platform/drive_path.h"
#include "platform/file.h"
#include "platform/win_types.h"

#include <string>

namespace platform {

class ReplacementFile {
public:
    // How Commit puts the new file on the medium.
    enum class Flush {
        Now,       // the data, then the folder's entry, before Commit returns
        Deferred,  // by the caller, later (for example a syncfs after many files)
    };

    ReplacementFile() = default;
    // Removes the temporary of a file that was not committed.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // The name the data is written under until Commit where the file system
    // has no unnamed files, or while a target is replaced: a hidden name
    // beside the target that no backup takes for one of its files. A
    // temporary that a killed run left there is overwritten.
    static std::string TemporaryPath(const std::string& target);
    // Whether a file name (last component) is such a temporary.
    static bool IsTemporaryName(const std::string& name);

    // Opens the new file for writing, with File's rules (read-only drive,
    // declared capacity); mode CreateWrite, or CreatePrivate for a file only
    // its owner may read. False with the errno value in *error.
    bool Open(const std::string& target, int* error = nullptr, File::Mode mode = File::Mode::CreateWrite);
    bool IsOpen() const { return m_file.IsOpen(); }
    const std::string& GetTargetPath() const { return m_target; }

    // The new file: write the new content through it.
    File& Data() { return m_file; }

    // Sets the times that are given and the attributes (not when
    // INVALID_FILE_ATTRIBUTES), then puts the new file in the target's place:
    // linked where nothing is there, else renamed over the target
    // (MoveFileReplacing: a read-only target or a folder is refused and stays
    // as it was). False with errno set; the new file is removed on failure.
    bool Commit(const FILETIME* lastAccess, const FILETIME* lastWrite, DWORD attributes, Flush flush = Flush::Now);

    // Removes the new file; the target stays as it was.
    void Abandon();

private:
    // Links the unnamed file under the temporary's name.
    bool NameTemporary();
    // What follows the file's taking the target's place.
    bool Placed(const DrivePath& target, Flush flush);

    File m_file;
    std::string m_target;
    std::string m_temporary;  // empty while the file has no name
};

}  // namespace platform
