#include "archive/lookup_pipeline.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace {

// Paths travel in batches, end to end in one string, so that the threads
// seldom meet and a path costs no allocation of its own.
struct Batch {
    static constexpr std::size_t kSize = 256;

    Batch() { ends.reserve(kSize); }

    std::string paths;
    std::vector<std::size_t> ends;  // of each path in paths
    std::vector<PreparedFile> prepared;
    bool ready = false;

    std::string_view Path(std::size_t i) const
    {
        const std::size_t begin = i == 0 ? 0 : ends[i - 1];
        return std::string_view(paths).substr(begin, ends[i] - begin);
    }
};

// A helper thread looks up the batches named so far while naming goes on;
// this thread looks up what is left once naming is over.
class CLookupPipeline {
public:
    explicit CLookupPipeline(const TakePrepared& take) : m_take(take) {}

    void Run(const NameFiles& nameFiles);

private:
    void Help(std::stop_token stop);
    // Looks up the next batch that no thread has taken; false when there is none.
    bool PrepareNext(std::unique_lock<std::mutex>& lock);
    // Hands on the files of the batches looked up, in order.
    void TakeReady(std::unique_lock<std::mutex>& lock);
    void Name(const std::string& path);
    // Hands the filled batch to the lookups and takes those looked up meanwhile.
    void Submit();
    void Drain();

    static constexpr std::size_t kMaxWaiting = 16;

    const TakePrepared& m_take;
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::vector<std::unique_ptr<Batch>> m_batches;
    std::size_t m_nClaimed = 0;  // batches that a thread has taken to look up
    std::size_t m_nTaken = 0;    // batches whose files were handed on
    bool m_bNamed = false;
    std::unique_ptr<Batch> m_pFilling = std::make_unique<Batch>();
};

void CLookupPipeline::Run(const NameFiles& nameFiles)
{
    // Stopped and joined before Run returns, also when nameFiles throws.
    std::jthread helper([this](std::stop_token stop) { Help(stop); });
    nameFiles([this](const std::string& path) { Name(path); });
    if (!m_pFilling->ends.empty())
        Submit();
    Drain();
}

void CLookupPipeline::Help(std::stop_token stop)
{
    std::unique_lock lock(m_mutex);
    while (m_changed.wait(lock, stop, [&] { return m_nClaimed < m_batches.size() || m_bNamed; })) {
        if (!PrepareNext(lock))
            return;
    }
}

bool CLookupPipeline::PrepareNext(std::unique_lock<std::mutex>& lock)
{
    if (m_nClaimed == m_batches.size())
        return false;
    Batch& batch = *m_batches[m_nClaimed++];
    lock.unlock();
    std::string path;
    std::string cp932;
    batch.prepared.reserve(batch.ends.size());
    for (std::size_t i = 0; i < batch.ends.size(); ++i) {
        path.assign(batch.Path(i));
        batch.prepared.push_back(PrepareFile(path, cp932));
    }
    lock.lock();
    batch.ready = true;
    m_changed.notify_all();
    return true;
}

void CLookupPipeline::TakeReady(std::unique_lock<std::mutex>& lock)
{
    while (m_nTaken < m_nClaimed && m_batches[m_nTaken]->ready) {
        const std::unique_ptr<Batch> batch = std::move(m_batches[m_nTaken++]);
        lock.unlock();
        for (std::size_t i = 0; i < batch->ends.size(); ++i)
            m_take(batch->Path(i), batch->prepared[i]);
        lock.lock();
    }
}

void CLookupPipeline::Name(const std::string& path)
{
    m_pFilling->paths.append(path);
    m_pFilling->ends.push_back(m_pFilling->paths.size());
    if (m_pFilling->ends.size() == Batch::kSize)
        Submit();
}

void CLookupPipeline::Submit()
{
    std::unique_lock lock(m_mutex);
    m_batches.push_back(std::move(m_pFilling));
    m_changed.notify_all();
    TakeReady(lock);
    // Naming that runs far ahead of the lookups would hold every path named
    // in memory: past kMaxWaiting batches this thread looks up as well.
    while (m_batches.size() - m_nTaken > kMaxWaiting) {
        if (!PrepareNext(lock))
            m_changed.wait(lock);
        TakeReady(lock);
    }
    lock.unlock();
    m_pFilling = std::make_unique<Batch>();
}

void CLookupPipeline::Drain()
{
    std::unique_lock lock(m_mutex);
    m_bNamed = true;
    m_changed.notify_all();
    while (m_nTaken < m_batches.size()) {
        TakeReady(lock);
        if (m_nTaken < m_batches.size() && !PrepareNext(lock))
            m_changed.wait(lock);
    }
}

}  // namespace

void PrepareInOrder(const NameFiles& nameFiles, const TakePrepared& take)
{
    CLookupPipeline(take).Run(nameFiles);
}
