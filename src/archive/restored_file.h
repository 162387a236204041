// The file a restore is writing: its pieces go to a new file beside the
// target, across volumes when its pieces span media, and it is handed on to
// take the target's name only once its last piece has passed its CRC.
#pragma once

#include "archive/volume_format.h"
#include "platform/placement_batch.h"
#include "platform/replacement_file.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CRestoredFile {
public:
    // Starts the file for target with its first piece. The folders below
    // trustedFolder are made or passed without following links. False with
    // errno set when target cannot be replaced: a link, a folder or anything
    // but a regular file is there or on the way, it would take the place of
    // a volume file beside volumePath (the volume being read), or the
    // temporary cannot be opened.
    bool Begin(const std::string& trustedFolder, const std::string& target, const std::string& volumePath);
    // Makes Begin check the folders on the way to each file again, also
    // those it checked for the file before.
    void ForgetCheckedFolder() { m_checkedFolder.clear(); }
    // Whether piece number piece of target is the next piece of this file.
    bool Continues(const std::string& target, std::uint16_t piece) const;
    const std::string& Target() const { return m_file->GetTargetPath(); }
    // Whether a file is being written and none of its pieces was damaged.
    bool HoldsWholeFile() const { return m_file->IsOpen() && !m_bDamaged; }
    platform::File& Data() { return m_file->Data(); }

    // Notes a piece written through Data(): its times and attributes are the
    // file's; a damaged piece means the file will not be put into place.
    // False once any piece of the file was damaged.
    bool PieceWritten(const FILE_RECORD& record, bool intact);
    // Hands a file whose pieces were all intact, with its times and
    // attributes set, to placements, which put it in the target's place once
    // its data is on the medium (the outcomes of files placed meanwhile are
    // appended to placed); removes the new file of a damaged one. False with
    // errno set when the times or attributes could not be set: the target
    // then stays as it was.
    bool Finish(platform::PlacementBatch& placements, std::vector<platform::PlacementBatch::Outcome>& placed);
    // Removes the temporary; the target stays as it was.
    void Abandon();

private:
    std::unique_ptr<platform::ReplacementFile> m_file = std::make_unique<platform::ReplacementFile>();
    // The trusted folder and the folder of the last target whose way Begin
    // made or checked: the files of one folder follow each other.
    std::string m_checkedFolder;
    std::uint16_t m_nNextPiece = 0;
    bool m_bDamaged = false;
    std::uint64_t m_nBytes = 0;
    FILETIME m_ftLastAccess{};
    FILETIME m_ftLastWrite{};
    DWORD m_dwAttributes = 0;
};
