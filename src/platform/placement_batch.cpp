/*
 * Collects sealed files and puts them at their targets a batch at a time. Add gathers files in
 * m_filling; a full batch moves to m_placing, where the m_placer thread runs PlaceBatch and leaves
 * the results in m_placingOutcomes. Those two members belong to the thread until FinishPlacing
 * joins it, so Add, Place and Abandon call that before anything else touches them.
 */
#include "platform/placement_batch.h"

#include <algorithm>
#include <set>

#include <sys/resource.h>

namespace platform {

std::size_t PlacementBatch::MostFiles()
{
    // Worked out once, at the first call. A limit of 1024 gives 128 files, 65536 is cut from 8192
    // to 1024, and a limit below 128 still gives 16.
    static const std::size_t most = [] {
        struct rlimit limit;
        const rlim_t open = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
        return std::size_t(std::clamp<rlim_t>(open / 8, 16, 1024));
    }();
    return most;
}

PlacementBatch::~PlacementBatch()
{
    // Destroying a std::thread that is still joinable ends the process; Abandon joins it first.
    Abandon();
}

std::vector<PlacementBatch::Outcome> PlacementBatch::Add(std::unique_ptr<ReplacementFile> file, std::uint64_t bytes)
{
    m_filling.files.push_back(std::move(file));
    m_filling.bytes += bytes;
    if (m_filling.files.size() < MostFiles() && m_filling.bytes < kMostBytes)
        return {};
    std::vector<Outcome> placed = FinishPlacing();
    m_placing = std::move(m_filling);
    // The move leaves the old byte count behind, so the batch is reset outright.
    m_filling = Batch{};
    m_placer = std::thread([this] { m_placingOutcomes = PlaceBatch(m_placing, m_readOnly); });
    return placed;
}

std::vector<PlacementBatch::Outcome> PlacementBatch::Place()
{
    std::vector<Outcome> placed = FinishPlacing();
    std::vector<Outcome> rest = PlaceBatch(m_filling, m_readOnly);
    m_filling = Batch{};
    placed.insert(placed.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
    return placed;
}

std::vector<PlacementBatch::Outcome> PlacementBatch::FinishPlacing()
{
    if (!m_placer.joinable())
        return {};
    m_placer.join();
    m_placing = Batch{};
    return std::move(m_placingOutcomes);
}

std::vector<PlacementBatch::Outcome> PlacementBatch::PlaceBatch(Batch& batch, ReplacementFile::ReadOnlyTarget readOnly)
{
    std::vector<Outcome> outcomes;
    outcomes.reserve(batch.files.size());
    int flushError = 0;
    std::set<dev_t> flushed;
    for (const auto& file : batch.files) {
        const FileIdentity identity = file->Data().Identity();
        // One flush per device: files on devices 1, 1 and 2 cost two. After an error no further
        // flush is tried.
        if (flushError || !flushed.insert(identity.device).second)
            continue;
        try {
            file->Data().FlushFileSystem();
        } catch (const FileException& e) {
            flushError = e.Error();
        }
    }
    for (const auto& file : batch.files) {
        Outcome outcome{file->GetTargetPath(), flushError};
        // A flush error goes into the outcome of every file, while a failed placement marks only
        // its own file and the loop goes on.
        if (flushError)
            file->Abandon();
        else if (!file->PlaceFlushed(readOnly))
            outcome.error = errno;
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

void PlacementBatch::Abandon()
{
    FinishPlacing();
    for (const auto& file : m_filling.files)
        file->Abandon();
    m_filling = Batch{};
}

}  // namespace platform
