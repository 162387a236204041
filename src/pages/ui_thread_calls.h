// How a worker thread has the user-interface thread do something for it and
// waits until it is done, as a worker's SendMessage to a window waits for the
// window's thread: setting a progress bar or a label, showing a message box
// or a dialog and taking its answer, pressing a wizard button.
//
// The page that owns the calls closes them when it goes away: work not yet
// begun is then dropped, and a worker that waits is released, so that a
// worker and a user-interface thread that waits for it never wait for each
// other.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class QObject;

class CUiThreadCalls {
public:
    // receiver: an object of the user-interface thread that outlives the
    // calls; the work runs in its thread's event loop.
    explicit CUiThreadCalls(QObject* receiver);
    ~CUiThreadCalls();
    CUiThreadCalls(const CUiThreadCalls&) = delete;
    CUiThreadCalls& operator=(const CUiThreadCalls&) = delete;

    // Worker thread: runs work on the user-interface thread and returns once
    // it has returned there. False when the calls were closed before it
    // finished; work has then not run, or is still running without anyone
    // waiting, so it must not refer to the worker's own variables.
    bool Run(std::function<void()> work);

    // Worker thread: the answer of question, asked on the user-interface
    // thread; nothing when the calls were closed first.
    template <class Answer>
    std::optional<Answer> Ask(std::function<Answer()> question)
    {
        auto answer = std::make_shared<std::optional<Answer>>();
        if (!Run([question = std::move(question), answer] { *answer = question(); }))
            return std::nullopt;
        return *answer;
    }

    // User-interface thread: drops the work not yet begun and every later
    // call, and releases a worker that waits.
    void Close();

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable finished;
        bool closed = false;
    };

    QObject* m_receiver;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};
