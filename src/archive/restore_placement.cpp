#include "archive/restore_placement.h"

#include <cerrno>
#include <cstring>

bool CRestorePlacement::Begin(const std::string& trustedFolder, const std::string& target,
                              const std::string& volumePath)
{
    // The file waiting for this place takes it first: both are written beside it.
    if (m_placements.Holds(target))
        PlaceWaiting();
    return m_restoring.Begin(trustedFolder, target, volumePath);
}

void CRestorePlacement::FinishFile()
{
    // A set that holds a file twice: the later copy waits for the earlier.
    const std::string target = m_restoring.Target();
    if (m_placements.Holds(target))
        PlaceWaiting();
    std::vector<platform::PlacementBatch::Outcome> placed;
    const bool handedOn = m_restoring.Finish(m_placements, placed);
    const int error = errno;
    NotePlaced(placed);
    if (!handedOn)
        ThrowNotPlaced(error, target);
}

void CRestorePlacement::ThrowNotPlaced(int error, const std::string& target)
{
    throw platform::FileException(error, target, "cannot put " + target + " in place: " + std::strerror(error));
}

void CRestorePlacement::PlaceWaiting()
{
    if (!m_placements.IsEmpty())
        NotePlaced(m_placements.Place());
}

void CRestorePlacement::NotePlaced(const std::vector<platform::PlacementBatch::Outcome>& placed)
{
    int error = 0;
    std::string failed;
    for (const auto& outcome : placed) {
        if (!outcome.error)
            m_restoredFiles.insert(outcome.target);
        else if (!error) {
            error = outcome.error;
            failed = outcome.target;
        }
    }
    if (error)
        ThrowNotPlaced(error, failed);
}

void CRestorePlacement::PlaceAfterFailure()
{
    try {
        PlaceWaiting();
    } catch (const platform::FileException&) {
        // The run has failed already; a file not placed leaves the old one.
    }
}
