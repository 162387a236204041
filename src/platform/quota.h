// Declared capacities of drives that stand in for media of a given size.
//
// Used bytes are the sum of the sizes (st_size) of the regular files under
// the drive's target: the capacity counts file contents, not the blocks or
// folders a file system spends on them, so that a test can fill a medium to
// the byte. Each drive has one running count in the process, shared by every
// thread: the folder is measured (walked) when the drive is first asked
// about, and from then on the platform layer keeps the count as it writes,
// truncates, replaces and deletes files there. A file changed by others
// (another program, or SQLite writing on its own) counts once the folder is
// measured again: after MeasureAgain, which the runs call at each volume, or
// when drives.ini gives the letter another folder or capacity. So does a
// change made through another letter whose folder lies in this one's.
#pragma once

#include "platform/drive_map.h"
#include "platform/drive_path.h"

#include <cstdint>
#include <shared_mutex>
#include <string>

namespace platform::quota {

struct Counter;

std::uint64_t MeasureUsedBytes(const std::string& target);

// Every drive's folder is measured again when it is next asked about.
void MeasureAgain();

// The bytes the files under the drive's folder use (a drive with a declared
// capacity), measured when the drive has no count yet.
std::uint64_t UsedBytes(const DriveSpec& drive);

// The size of the regular file at hostPath, 0 for anything else: what
// removing or replacing it gives back.
std::uint64_t BytesAt(const std::string& hostPath);

// A change to the files under the folder of a drive with a declared
// capacity, held while the change is made: a measurement of the folder waits
// for it, so that it sees the change and its count together or neither.
// Measures the folder first where the drive has no count yet. Not nested on
// one thread.
class Change {
public:
    explicit Change(const DriveSpec& drive);
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

    // Adds growth to the count unless that would pass the capacity.
    bool Reserve(std::uint64_t growth);
    // Takes bytes off the count.
    void Release(std::uint64_t bytes);
    std::uint64_t Used() const;

private:
    Counter& m_counter;
    std::shared_lock<std::shared_mutex> m_hold;
};

// unlink(2) of a file under a drive's folder, counted: false with errno set.
bool Unlink(const DrivePath& path);
// rename(2) within one drive, replacing what is at to, counted: false with
// errno set.
bool Rename(const DrivePath& from, const DrivePath& to);

}  // namespace platform::quota
