/*
 * Guards the places a restored set takes and passes finished files on to the placement batch.
 * Begin asks TakenBy about the target before any data is written; FinishFile enters the place in
 * m_taken at the hand-over, when the file may still be waiting for its name. Outcomes come back
 * later, from FinishFile or PlaceWaiting, and NotePlaced removes the places of files that failed
 * before it raises the first error.
 */
#include "archive/restore_placement.h"

#include "archive/stored_path.h"
#include "platform/ascii_case.h"
#include "platform/case_rule.h"
#include "platform/file_system.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <string_view>

// The separator put before each segment keeps "ab\c" and "a\bc" apart, and makes "a/b" and "a\b"
// the same place. Folded, both of the latter become "\A\B".
std::uint64_t CRestorePlacement::PlaceHash(const std::string& path, bool folded)
{
    const std::vector<std::string_view> segments = stored_path::Segments(path);
    std::string place;
    place.reserve(path.size());
    for (const std::string_view segment : segments) {
        place += '\\';
        for (const char c : segment)
            place += folded ? platform::AsciiUpper(c) : c;
    }
    return std::hash<std::string>{}(place);
}

std::string CRestorePlacement::TakenBy(const std::string& target)
{
    // The folded hash finds the candidates; with none, the drive need not be asked about its case
    // rule.
    const auto [first, last] = m_taken.equal_range(PlaceHash(target, true));
    if (first == last)
        return {};
    const std::uint64_t exact = PlaceHash(target, false);
    for (auto it = first; it != last; ++it) {
        // A set names a file twice (the database copy, named again by a
        // record): the later copy replaces the earlier, once that is in place.
        if (it->second == exact) {
            // This can erase entries of m_taken through Forget, so the iterators must not be used
            // after it.
            PlaceWaiting();
            return {};
        }
    }
    if (!platform::FileSystemIgnoresCase(target))
        return {};
    // The file that took the place is named as it lies on the drive.
    PlaceWaiting();
    std::string taken;
    if (!platform::FindSpelling(target, taken))
        taken = "a file restored before it";
    return "names only differ in letter case from " + taken + ", which stays";
}

bool CRestorePlacement::Begin(const std::string& trustedFolder, const std::string& target,
                              const std::string& volumePath, std::string& why)
{
    why = TakenBy(target);
    if (!why.empty()) {
        // Gives this refusal an errno as well, like the failures of m_restoring.Begin, which leave
        // why empty.
        errno = EEXIST;
        return false;
    }
    return m_restoring.Begin(trustedFolder, target, volumePath);
}

void CRestorePlacement::FinishFile()
{
    // Both are read before Finish, which replaces the file object they come from.
    const bool whole = m_restoring.HoldsWholeFile();
    const std::string target = whole ? m_restoring.Target() : std::string();
    std::vector<platform::PlacementBatch::Outcome> placed;
    const bool handedOn = m_restoring.Finish(m_placements, placed);
    // Saved at once: the calls below may change errno.
    const int error = errno;
    // Entered before NotePlaced runs, so that Forget finds the entry should this very file be
    // among the failed outcomes.
    if (whole && handedOn)
        m_taken.emplace(PlaceHash(target, true), PlaceHash(target, false));
    NotePlaced(placed);
    if (!handedOn)
        ThrowNotPlaced(error, target);
}

bool CRestorePlacement::WasRestored(const std::string& path) const
{
    const auto [first, last] = m_taken.equal_range(PlaceHash(path, true));
    const std::uint64_t exact = PlaceHash(path, false);
    for (auto it = first; it != last; ++it) {
        if (it->second == exact)
            return true;
    }
    return false;
}

void CRestorePlacement::Forget(const std::string& target)
{
    const auto [first, last] = m_taken.equal_range(PlaceHash(target, true));
    const std::uint64_t exact = PlaceHash(target, false);
    for (auto it = first; it != last; ++it) {
        if (it->second == exact) {
            // One entry goes, not all that match: when a file was taken twice and the later copy
            // fails, the entry of the earlier one remains.
            m_taken.erase(it);
            return;
        }
    }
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
    // The loop runs to the end before anything is raised, so each failed file gives up its place,
    // not just the first.
    for (const auto& outcome : placed) {
        if (!outcome.error)
            continue;
        Forget(outcome.target);
        if (!error) {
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
