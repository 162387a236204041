// A file written whole beside its target, without a name where the file
// system allows (else under a temporary name), and put in the target's place
// by one link or rename once it is complete and on the medium: whatever
// happens, a power cut included, the target is the old file or the new one,
// whole, never a mixture.
#pragma once

#include "platform/drive_path.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/win_types.h"

#include <string>
#include <string_view>

namespace platform {

class ReplacementFile {
public:
    // What a read-only file at the target does to the replacement.
    enum class ReadOnlyTarget {
        Refused,   // as MoveFileEx: the target stays (EACCES)
        Replaced,  // as a restore: the new file takes its place in one rename
    };

    ReplacementFile() = default;
    // Removes the temporary of a file that was not committed.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // A name to write the data under until Commit where the file system has
    // no unnamed files, or while a target is replaced: a hidden name beside
    // the target that carries a token of this process and a count, so that
    // no two temporaries of a run meet, also where names ignore letter case,
    // and no user's file is one by chance.
    static std::string NewTemporaryPath(const std::string& target);
    // Whether a file name (last component) has the form of such a temporary,
    // of this run or of one killed before it: no backup takes it for one of
    // its files.
    static bool IsTemporaryName(const std::string& name);
    // Removes from folder (ending in '\\') the temporaries that runs killed
    // before this one left there: those of the target named name, or of any
    // target when name is empty. This run's own stay, and so does every file
    // that only looks like one.
    static void RemoveLeftovers(const std::string& folder, std::string_view name = {});

    // Opens the new file for writing, with File's rules (read-only drive,
    // declared capacity); mode CreateWrite, or CreatePrivate for a file only
    // its owner may read. False with the errno value in *error.
    bool Open(const std::string& target, int* error = nullptr, File::Mode mode = File::Mode::CreateWrite);
    bool IsOpen() const { return m_file.IsOpen(); }
    const std::string& GetTargetPath() const { return m_target; }

    // The new file: write the new content through it.
    File& Data() { return m_file; }

    // Sets the times that are given and the attributes (not when
    // INVALID_FILE_ATTRIBUTES) on the new file, a read-only one included,
    // before its data is flushed. False with errno set; the new file is
    // removed on failure.
    bool Seal(const FILETIME* lastAccess, const FILETIME* lastWrite, DWORD attributes);
    // Seal, then the data put on the medium, the new file put in the
    // target's place (linked where nothing is there, else renamed over the
    // target) and the folder's entry flushed. A folder is never replaced.
    Placement Commit(const FILETIME* lastAccess, const FILETIME* lastWrite, DWORD attributes,
                     ReadOnlyTarget readOnly = ReadOnlyTarget::Refused);
    // Puts a sealed file whose data the caller has put on the medium (one
    // flush of its file system for many files) in the target's place; its
    // folder's entry is left for the caller to flush. False with errno set;
    // the new file is removed on failure.
    bool PlaceFlushed(ReadOnlyTarget readOnly);

    // Removes the new file; the target stays as it was.
    void Abandon();

private:
    // Links the unnamed file under the temporary's name.
    bool NameTemporary();
    bool Fail(int error);

    File m_file;
    std::string m_target;
    std::string m_temporary;  // empty while the file has no name
    // The temporary this object made: only that file is removed by Abandon.
    FileIdentity m_temporaryIdentity;
};

}  // namespace platform
