// The files a restore writes on their way into place: the file being
// written, the files written whole that wait to take their names together
// after one flush, and the files of the set put in place so far.
#pragma once

#include "archive/restored_file.h"
#include "archive/volume_format.h"
#include "platform/file.h"
#include "platform/placement_batch.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class CRestorePlacement {
public:
    // A set begins: none of its files is in place yet.
    void BeginSet() { m_restoredFiles.clear(); }
    // Makes the next file check the folders on its way again.
    void ForgetCheckedFolder() { m_restoring.ForgetCheckedFolder(); }
    // Whether piece number piece of target is the next piece of the file
    // being written.
    bool Continues(const std::string& target, std::uint16_t piece) const
    {
        return m_restoring.Continues(target, piece);
    }
    // Starts the file for target with its first piece (CRestoredFile::Begin),
    // once a file waiting for the same place has taken it.
    bool Begin(const std::string& trustedFolder, const std::string& target, const std::string& volumePath);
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
    bool WasRestored(const std::string& path) const { return m_restoredFiles.contains(path); }

private:
    // The failure to put the restored file target in place.
    [[noreturn]] static void ThrowNotPlaced(int error, const std::string& target);
    // Notes the files placed as restored; the first failure is raised.
    void NotePlaced(const std::vector<platform::PlacementBatch::Outcome>& placed);

    CRestoredFile m_restoring;
    // Restored files whose data is not yet known to be on the medium: they
    // take their names together, after one flush, and at the latest before
    // a volume is reported done.
    platform::PlacementBatch m_placements{platform::ReplacementFile::ReadOnlyTarget::Replaced};
    std::set<std::string> m_restoredFiles;
};
