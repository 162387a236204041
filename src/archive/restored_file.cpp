/*
 * Takes one file at a time from its first piece to the placement batch. Begin clears the state of
 * the file before, checks the way and the target and opens the new file; PieceWritten gathers what
 * Finish needs to seal it. One damaged piece is enough for Finish to drop the file, which still
 * counts as success.
 */
#include "archive/restored_file.h"

#include "platform/file_system.h"
#include "platform/link_free_path.h"
#include "platform/wildcard.h"

#include <cerrno>

bool CRestoredFile::Begin(const std::string& trustedFolder, const std::string& target, const std::string& volumePath)
{
    m_file->Abandon();
    m_bDamaged = false;
    m_nNextPiece = 0;
    m_nBytes = 0;
    // For "C:\out\a\b.txt" the folder part is "C:\out\a\". The trusted folder is part of the key,
    // so a change of either brings a new check.
    const std::string folder = trustedFolder + '\n' + target.substr(0, target.find_last_of("\\/") + 1);
    if (folder != m_checkedFolder) {
        // Cleared first, so a failure below leaves no folder marked as checked.
        m_checkedFolder.clear();
        if (!platform::MakeFoldersWithoutLinks(trustedFolder, target))
            return false;
        m_checkedFolder = folder;
        // Once a folder: what a killed run left beside the files it was restoring.
        platform::ReplacementFile::RemoveLeftovers(target.substr(0, target.find_last_of("\\/") + 1));
    }
    if (!platform::IsRegularFileOrNothing(target))
        return false;
    const std::string name = target.substr(target.find_last_of("\\/") + 1);
    if (platform::MatchesWildcard(std::string("*.") + kVolumeExtension, name) &&
        platform::InSameFolder(target, volumePath)) {
        errno = EBUSY;
        return false;
    }
    int error = 0;
    if (m_file->Open(target, &error))
        return true;
    errno = error;
    return false;
}

bool CRestoredFile::Continues(const std::string& target, std::uint16_t piece) const
{
    return m_file->IsOpen() && piece > 0 && piece == m_nNextPiece && target == m_file->GetTargetPath();
}

bool CRestoredFile::PieceWritten(const FILE_RECORD& record, bool intact)
{
    // After piece 65535 this wraps to 0, which Continues refuses, as piece 0 begins a file.
    m_nNextPiece = std::uint16_t(record.wPiece + 1);
    m_bDamaged = m_bDamaged || !intact;
    m_nBytes += record.dwSize;
    // Times and attributes are overwritten by each piece, so those of the last one written count.
    m_ftLastAccess = record.ftLastAccess;
    m_ftLastWrite = record.ftLastWrite;
    m_dwAttributes = record.dwAttributes;
    return !m_bDamaged;
}

bool CRestoredFile::Finish(platform::PlacementBatch& placements, std::vector<platform::PlacementBatch::Outcome>& placed)
{
    if (!m_file->IsOpen())
        return true;
    if (m_bDamaged) {
        m_file->Abandon();
        return true;
    }
    if (!m_file->Seal(&m_ftLastAccess, &m_ftLastWrite, m_dwAttributes))
        return false;
    for (auto& outcome : placements.Add(std::move(m_file), m_nBytes))
        placed.push_back(std::move(outcome));
    // The move left m_file null, and the other methods use it without a test.
    m_file = std::make_unique<platform::ReplacementFile>();
    return true;
}

void CRestoredFile::Abandon()
{
    m_file->Abandon();
}
