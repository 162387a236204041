// A piece of configuration loaded on first use and again after ReloadConfig.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// Counts the calls of ReloadConfig; a cache loaded under another count is stale.
unsigned ConfigGeneration();

template <class T>
class CachedConfig {
public:
    using Loader = T (*)();

    explicit CachedConfig(Loader load) : m_load(load) {}

    const T& Get()
    {
        std::lock_guard lock(m_mutex);
        const unsigned generation = ConfigGeneration();
        if (m_snapshots.empty() || generation != m_generation) {
            m_snapshots.push_back(std::make_unique<const T>(m_load()));
            m_generation = generation;
        }
        return *m_snapshots.back();
    }

private:
    Loader m_load;
    std::mutex m_mutex;
    unsigned m_generation = 0;
    // Replaced snapshots stay alive: callers may still hold references into
    // them. Reloads happen only when the installation changes (and in tests).
    std::vector<std::unique_ptr<const T>> m_snapshots;
};

}  // namespace platform
