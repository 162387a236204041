// Files written whole that take their names together: the data of all of
// them is put on the medium with one flush of each file system they lie on,
// and only then is each put in its target's place. A power cut at any moment
// leaves every target the old file or the new one, whole, for the cost of one
// file-system flush per batch instead of one flush per file. A full batch is
// flushed and placed on a thread of its own while the next one fills, so
// that the flush overlaps the writing of the files that follow.
#pragma once

#include "platform/file.h"
#include "platform/replacement_file.h"

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform {

class PlacementBatch {
public:
    // A batch holds at most this many bytes before it is placed, and at most
    // MostFiles() files.
    static constexpr std::uint64_t kMostBytes = 64ull << 20;
    // Each file keeps a descriptor open until it is placed, and two batches
    // may be open at once: an eighth of what the process may open, and never
    // more than 1024.
    static std::size_t MostFiles();

    struct Outcome {
        std::string target;
        int error = 0;  // 0: the file is at its place
    };

    explicit PlacementBatch(ReplacementFile::ReadOnlyTarget readOnly) : m_readOnly(readOnly) {}
    // Waits for the batch being placed; removes the new files not placed,
    // whose targets stay.
    ~PlacementBatch();
    PlacementBatch(const PlacementBatch&) = delete;
    PlacementBatch& operator=(const PlacementBatch&) = delete;

    // Takes a sealed file (ReplacementFile::Seal) of bytes bytes. When it
    // fills the batch, the batch is handed on to be placed, once the batch
    // handed on before it is placed: that one's outcomes are returned, in
    // the order its files were taken; else none.
    std::vector<Outcome> Add(std::unique_ptr<ReplacementFile> file, std::uint64_t bytes);
    bool IsEmpty() const { return m_filling.files.empty() && m_placing.files.empty(); }

    // Places every file taken and returns the outcomes not yet returned, in
    // the order the files were taken. The folders' entries are left for the
    // caller to flush.
    std::vector<Outcome> Place();
    // Removes the files not yet placed; their targets stay as they were.
    void Abandon();

private:
    struct Batch {
        std::vector<std::unique_ptr<ReplacementFile>> files;
        std::uint64_t bytes = 0;
    };
    // Flushes the file systems of the batch's files, then puts each in its
    // place; a failed flush places none of them.
    static std::vector<Outcome> PlaceBatch(Batch& batch, ReplacementFile::ReadOnlyTarget readOnly);
    // Waits for the batch being placed and returns its outcomes.
    std::vector<Outcome> FinishPlacing();

    ReplacementFile::ReadOnlyTarget m_readOnly;
    Batch m_filling;
    // Touched only by m_placer while it runs.
    Batch m_placing;
    std::vector<Outcome> m_placingOutcomes;
    std::thread m_placer;
};

}  // namespace platform
