// The free space of the drive a run writes to, as its pages judge each piece
// by: measuring the drive before every piece would cost a run of many small
// files a good part of its time, so the last measurement, less what was
// written since, stands in for a new one while it is fresh and says the
// piece fits.
//
// A run judges a piece by the estimate only where the estimate holds the
// margin and the piece (HoldsPiece); whatever judges a piece as not fitting
// is a new measurement, so a full drive is found by a measurement as before.
// Writes are counted in whole blocks of kBlockBytes, the block of the usual
// disk file systems, which spend at least one on every small file: a
// measurement taken instead finds the room of the estimate, less what others
// wrote to the drive and what its file system spent beyond whole blocks. One
// per run, used by the thread that writes.
#pragma once

#include "backupset/volume_rules.h"

#include <cstdint>
#include <functional>

class FreeSpaceGauge {
public:
    // Measures the free space of the drive written to; none when it cannot.
    using Measure = std::function<FreeSpace()>;

    // Bytes written after a measurement from which on it is measured again.
    static constexpr std::uint64_t kFreshBytes = 1048576;
    // The block in which writes are counted.
    static constexpr std::uint64_t kBlockBytes = 4096;

    explicit FreeSpaceGauge(Measure measure);

    // Before a piece of pieceBytes, beside freeMargin: the free space to
    // judge it by. The last measurement less the bytes written since, while
    // fewer than kFreshBytes were and that leaves room for the margin and
    // the piece; else a new measurement, which is kept unless it failed.
    FreeSpace Before(std::uint64_t pieceBytes, DWORD freeMargin);
    // bytes were written on the drive measured.
    void Written(std::uint64_t bytes);
    // The next Before measures afresh: a new volume, maybe on another drive.
    // The folders of drives with a declared capacity are measured again
    // too, so that what others changed there counts from now on.
    void Forget();

private:
    Measure m_measure;
    // The last measurement; none when forgotten or failed.
    FreeSpace m_measured;
    // Counted since m_measured, at most kFreshBytes.
    std::uint64_t m_nWritten = 0;
};
