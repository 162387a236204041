/*
 * Answers from the last measurement less the bytes counted since, and measures anew once that is
 * stale or too small for the piece.
 */
#include "backupset/free_space_gauge.h"

#include "platform/quota.h"

#include <algorithm>
#include <utility>

FreeSpaceGauge::FreeSpaceGauge(Measure measure) : m_measure(std::move(measure))
{}

FreeSpace FreeSpaceGauge::Before(std::uint64_t pieceBytes, DWORD freeMargin)
{
    // The count is compared with the measurement before it is subtracted, as the unsigned
    // difference would wrap.
    if (m_measured && m_nWritten < kFreshBytes && m_nWritten <= *m_measured &&
        HoldsPiece(*m_measured - m_nWritten, freeMargin, pieceBytes))
        return *m_measured - m_nWritten;
    m_measured = m_measure();
    m_nWritten = 0;
    return m_measured;
}

// Past kFreshBytes any count measures afresh: the count stops there, and so
// never wraps.
void FreeSpaceGauge::Written(std::uint64_t bytes)
{
    // Rounds up to whole blocks: 5000 bytes count as 8192.
    const std::uint64_t blocks = (std::min(bytes, kFreshBytes) + kBlockBytes - 1) / kBlockBytes;
    m_nWritten = std::min(m_nWritten + blocks * kBlockBytes, kFreshBytes);
}

void FreeSpaceGauge::Forget()
{
    m_measured.reset();
    platform::quota::MeasureAgain();
}
