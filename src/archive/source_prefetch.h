// Asks the disk for the next small source files of a volume while the
// writer copies the current one: read one by one, each small file would cost
// a full wait for the disk, read ahead the waits overlap.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class SourcePrefetch {
public:
    // Path (drive form) of the source of entry index; empty for one not to
    // read ahead (a large file reads ahead by itself).
    using PathOf = std::function<std::string(std::uint32_t index)>;

    // Reads ahead the entries from first (below end), at most kAhead past
    // the one the writer has reached.
    SourcePrefetch(std::uint32_t first, std::uint32_t end, PathOf pathOf);
    ~SourcePrefetch();
    SourcePrefetch(const SourcePrefetch&) = delete;
    SourcePrefetch& operator=(const SourcePrefetch&) = delete;

    // The writer is at entry index.
    void Reached(std::uint32_t index);

    static constexpr std::uint32_t kAhead = 64;

private:
    void Run(std::stop_token stop, std::uint32_t first, std::uint32_t end);

    PathOf m_pathOf;
    // The reader waits on a condition, not on the atomic wait of the
    // library, which spins with a yield per turn before it sleeps.
    std::mutex m_mutex;
    std::condition_variable_any m_moved;
    std::uint32_t m_reached;
    bool m_bWaiting = false;
    std::jthread m_thread;
};
