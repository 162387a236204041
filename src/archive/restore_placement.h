// The files a restore writes on their way into place: the file being
// written, the files written whole that wait to take their names together
// after one flush, and which places the set's files have taken so far.
#pragma once

#include "archive/restored_file.h"
#include "archive/volume_format.h"
#include "platform/file.h"
#include "platform/placement_batch.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class CRestorePlacement {
public:
    // A set begins: none of its files is in place yet.
    void BeginSet() { m_taken.clear(); }
    // Makes the next file check the folders on its way again.
    void ForgetCheckedFolder() { m_restoring.ForgetCheckedFolder(); }
    // Whether piece number piece of target is the next piece of the file
    // being written.
    bool Continues(const std::string& target, std::uint16_t piece) const
    {
        return m_restoring.Continues(target, piece);
    }
    // Starts the file for target with its first piece (CRestoredFile::Begin).
    // A target whose name folds onto one that a file of this set took
    // already, by the letter-case rule of its drive, without being that
    // name, is refused: the first file stays. The same name again replaces
    // the earlier file once that is in place. False with why saying what is
    // in the way.
    bool Begin(const std::string& trustedFolder, const std::string& target, const std::string& volumePath,
               std::string& why);
    platform::File& Data() { return m_restoring.Data(); }
    // CRestoredFile::PieceWritten of the file being written.
    bool PieceWritten(const FILE_RECORD& record, bool intact) { return m_restoring.PieceWritten(record, intact); }
    // Hands the file being written on to be put into place; a failure is
    // raised.
    void FinishFile();
    // Puts the files waiting into place; the first failure is raised.
    void PlaceWaiting();
    // PlaceWaiting for a run that has failed already: a failure to place
    // leaves the old file, and the run's own failure is reported.
    void PlaceAfterFailure();
    // Drops the file being written: whatever was at its place stays.
    void Abandon() { m_restoring.Abandon(); }
    // Whether the file at path was put in place, whole, since the set began.
    bool WasRestored(const std::string& path) const;

private:
    // A place as a restore compares it: separators, "." and ".." resolved,
    // and with ASCII letters upper-cased when folded, as a hash. Two places
    // are told apart by both hashes; a collision of 64-bit hashes is not
    // reckoned with.
    static std::uint64_t PlaceHash(const std::string& path, bool folded);
    // Why target may not be written: a file of this set whose name only
    // differs in letter case took its place on a drive that ignores case.
    // Empty when it may.
    std::string TakenBy(const std::string& target);
    // The failure to put the restored file target in place.
    [[noreturn]] static void ThrowNotPlaced(int error, const std::string& target);
    // Notes the files placed; a file not placed gives its place up. The
    // first failure is raised.
    void NotePlaced(const std::vector<platform::PlacementBatch::Outcome>& placed);
    void Forget(const std::string& target);

    CRestoredFile m_restoring;
    // Restored files whose data is not yet known to be on the medium: they
    // take their names together, after one flush, and at the latest before
    // a volume is reported done.
    platform::PlacementBatch m_placements{platform::ReplacementFile::ReadOnlyTarget::Replaced};
    // The places taken by files of the set, restored or waiting: folded
    // hash -> exact hash. A few dozen bytes a file, never its path.
    std::unordered_multimap<std::uint64_t, std::uint64_t> m_taken;
};
