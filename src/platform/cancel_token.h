// Ends a wait from another thread: the user's Cancel while a page waits for
// the disk service. The waiter polls the token's descriptor beside what it
// waits for, so that a cancel ends the wait at once rather than at the next
// look at a flag.
#pragma once

#include <atomic>

namespace platform {

class CancelToken {
public:
    CancelToken();
    ~CancelToken();
    CancelToken(const CancelToken&) = delete;
    CancelToken& operator=(const CancelToken&) = delete;

    // Any thread; the token stays cancelled until Reset.
    void Cancel();
    bool IsCancelled() const { return m_cancelled.load(); }
    // For a new wait; no wait may be running.
    void Reset();

    // Readable once cancelled (POLLIN); -1 where no descriptor could be
    // had, and then only IsCancelled tells.
    int Fd() const { return m_fd; }

private:
    std::atomic<bool> m_cancelled{false};
    int m_fd;
};

}  // namespace platform
