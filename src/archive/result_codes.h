// The result codes of the archive operations and of the runs over a whole
// backup set, in one table so that no two can share a value. Failures have
// the high bit set and compare below zero.
#pragma once

#include "platform/win_types.h"

#include <array>
#include <cstddef>

constexpr HRESULT kLastVolume = 0;
// The answer of a header check (ReadHeader and the checks built on it) for a
// valid header.
constexpr HRESULT kHeaderValid = kLastVolume;
constexpr HRESULT kMoreVolumes = 1;
constexpr HRESULT kStopped = 2;
constexpr HRESULT kBadSignature = HRESULT(0x80000001u);
constexpr HRESULT kBadVersion = HRESULT(0x80000002u);
constexpr HRESULT kVolumeOutOfOrder = HRESULT(0x80000003u);
constexpr HRESULT kVolumeSetMismatch = HRESULT(0x80000004u);
constexpr HRESULT kVolumeOpenFailed = HRESULT(0x80000005u);
constexpr HRESULT kWriteOpenFailed = HRESULT(0x80000006u);
// A read, write, seek or flush failed: the set runs' own code for the
// failures the archive raises instead of returning.
constexpr HRESULT kFileFailed = HRESULT(0x80000007u);
// A call that the part of the archive it asks cannot take in its state: it
// is in the middle of a volume (a call from inside a sink call), or the set
// it would go on with has ended. Nothing was done. The calls that answer
// bool answer false instead.
constexpr HRESULT kCallOutOfOrder = HRESULT(0x80000008u);

// Every code above but the alias kHeaderValid.
constexpr std::array kResultCodes = {kLastVolume,      kMoreVolumes,      kStopped,           kBadSignature,
                                     kBadVersion,      kVolumeOutOfOrder, kVolumeSetMismatch, kVolumeOpenFailed,
                                     kWriteOpenFailed, kFileFailed,       kCallOutOfOrder};

template <std::size_t N>
constexpr bool AllDistinct(const std::array<HRESULT, N>& codes)
{
    for (std::size_t i = 0; i < codes.size(); ++i) {
        for (std::size_t j = i + 1; j < codes.size(); ++j) {
            if (codes[i] == codes[j])
                return false;
        }
    }
    return true;
}
static_assert(AllDistinct(kResultCodes), "two result codes share a value");
