#include "platform/placement_batch.h"

#include <algorithm>
#include <set>

#include <sys/resource.h>

namespace platform {

std::size_t PlacementBatch::MostFiles()
{
    static const std::size_t most = [] {
        struct rlimit limit;
        const rlim_t open = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
        return std::size_t(std::clamp<rlim_t>(open / 4, 16, 1024));
    }();
    return most;
}

PlacementBatch::~PlacementBatch()
{
    Abandon();
}

void PlacementBatch::Add(std::unique_ptr<ReplacementFile> file, std::uint64_t bytes)
{
    m_targets.insert(file->GetTargetPath());
    m_files.push_back(std::move(file));
    m_bytes += bytes;
}

std::vector<PlacementBatch::Outcome> PlacementBatch::Place(ReplacementFile::ReadOnlyTarget readOnly)
{
    std::vector<Outcome> outcomes;
    outcomes.reserve(m_files.size());
    int flushError = 0;
    std::set<dev_t> flushed;
    for (const auto& file : m_files) {
        const FileIdentity identity = file->Data().Identity();
        if (flushError || !flushed.insert(identity.device).second)
            continue;
        try {
            file->Data().FlushFileSystem();
        } catch (const FileException& e) {
            flushError = e.Error();
        }
    }
    for (const auto& file : m_files) {
        Outcome outcome{file->GetTargetPath(), flushError};
        if (flushError)
            file->Abandon();
        else if (!file->PlaceFlushed(readOnly))
            outcome.error = errno;
        outcomes.push_back(std::move(outcome));
    }
    m_files.clear();
    m_targets.clear();
    m_bytes = 0;
    return outcomes;
}

void PlacementBatch::Abandon()
{
    for (const auto& file : m_files)
        file->Abandon();
    m_files.clear();
    m_targets.clear();
    m_bytes = 0;
}

}  // namespace platform
