// A thread whose end can be waited for with a time limit, as
// WaitForSingleObject does with a thread handle.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

class WorkerThread {
public:
    WorkerThread() = default;
    // A thread that is still running is left to end on its own.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Runs body on a new thread. A thread started earlier must have ended or
    // be about to: it is waited for first.
    void Start(std::function<void()> body);
    // True when no thread runs any more (also when none was started); false
    // when the one started still runs after timeout.
    bool Wait(std::chrono::milliseconds timeout);

private:
    struct Progress {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    };

    std::thread m_thread;
    // Shared with the thread, so that a thread left running after its
    // object is gone still has somewhere to report its end.
    std::shared_ptr<Progress> m_progress;
};

}  // namespace platform
