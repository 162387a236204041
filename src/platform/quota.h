// Declared capacities of drives that stand in for media of a given size.
//
// Used bytes are the sum of the sizes (st_size) of the regular files under
// the drive's target: the capacity counts file contents, not the blocks or
// folders a file system spends on them, so that a test can fill a medium to
// the byte. Each drive has one counter in the process, shared by every File
// writing on it; opening a file for writing measures the target again, so
// deletions and changes by others count from the next open on.
#pragma once

#include "platform/drive_map.h"

#include <cstdint>
#include <string>

namespace platform::quota {

std::uint64_t MeasureUsedBytes(const std::string& target);

// Measures the drive (which has a declared capacity) and sets its counter.
void StartCounting(const DriveSpec& drive);

// Adds growth to the drive's counter unless that would pass the capacity.
bool Reserve(char letter, std::uint64_t growth);

// Takes bytes off the drive's counter.
void Release(char letter, std::uint64_t bytes);

}  // namespace platform::quota
