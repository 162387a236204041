// Files written whole that take their names together: the data of all of
// them is put on the medium with one flush of each file system they lie on,
// and only then is each put in its target's place. A power cut at any moment
// leaves every target the old file or the new one, whole, for the cost of one
// file-system flush per batch instead of one flush per file.
#pragma once

#include "platform/file.h"
#include "platform/replacement_file.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace platform {

class PlacementBatch {
public:
    // A batch holds at most this many bytes before it must be placed, and
    // at most MostFiles() files.
    static constexpr std::uint64_t kMostBytes = 128ull << 20;
    // Each file keeps a descriptor open: a quarter of what the process may
    // open, and never more than 1024.
    static std::size_t MostFiles();

    struct Outcome {
        std::string target;
        int error = 0;  // 0: the file is at its place
    };

    PlacementBatch() = default;
    // Removes the new files that were not placed; their targets stay.
    ~PlacementBatch();
    PlacementBatch(const PlacementBatch&) = delete;
    PlacementBatch& operator=(const PlacementBatch&) = delete;

    // Takes a sealed file (ReplacementFile::Seal) of bytes bytes.
    void Add(std::unique_ptr<ReplacementFile> file, std::uint64_t bytes);
    bool Holds(const std::string& target) const { return m_targets.contains(target); }
    bool IsFull() const { return m_files.size() >= MostFiles() || m_bytes >= kMostBytes; }
    bool IsEmpty() const { return m_files.empty(); }

    // Flushes the file systems of the files, then puts each in its place, in
    // the order they were added; the batch is empty afterwards. A failed
    // flush places none of them. The folders' entries are left for the
    // caller to flush.
    std::vector<Outcome> Place(ReplacementFile::ReadOnlyTarget readOnly);
    // Removes every new file; the targets stay as they were.
    void Abandon();

private:
    std::vector<std::unique_ptr<ReplacementFile>> m_files;
    std::set<std::string> m_targets;
    std::uint64_t m_bytes = 0;
};

}  // namespace platform
