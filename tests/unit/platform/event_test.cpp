/*
 * Checks the manual-reset Event and the WorkerThread. The worker tests use an Event as a gate: the
 * body blocks on it until the test calls Set, which makes "still running" a certainty instead of a
 * matter of timing.
 */
#include "platform/event.h"
#include "platform/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

TEST(EventTest, StaysAsSetOrResetUntilChanged)
{
    platform::Event event(false);
    EXPECT_FALSE(event.Wait(0ms));
    EXPECT_FALSE(event.Wait(0ms));
    event.Set();
    EXPECT_TRUE(event.Wait(0ms));
    EXPECT_TRUE(event.Wait(0ms));  // a manual-reset event is not consumed by a wait
    event.Reset();
    EXPECT_FALSE(event.Wait(0ms));

    platform::Event signalled(true);
    EXPECT_TRUE(signalled.Wait(0ms));
}

TEST(EventTest, SetReleasesEveryWaiter)
{
    platform::Event event(false);
    std::atomic<int> passed = 0;
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            event.Wait();
            ++passed;
        });
    // Holds whether or not the threads have reached Wait yet, since none can pass before Set.
    EXPECT_EQ(passed, 0);
    event.Set();
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(passed, 3);
}

TEST(WorkerThreadTest, WaitTellsWhetherTheBodyHasEnded)
{
    platform::WorkerThread worker;
    EXPECT_TRUE(worker.Wait(0ms));  // none started

    // Shared ownership, captured by value, keeps the event alive for a body that may outlast the
    // test's scope.
    auto release = std::make_shared<platform::Event>(false);
    std::atomic<int> runs = 0;
    worker.Start([release, &runs] {
        release->Wait();
        ++runs;
    });
    // The gate is closed, so this wait can only time out.
    EXPECT_FALSE(worker.Wait(20ms));
    EXPECT_EQ(runs, 0);
    release->Set();
    EXPECT_TRUE(worker.Wait(10s));
    EXPECT_EQ(runs, 1);

    // A second run on the same object, after the first has ended.
    worker.Start([&runs] { ++runs; });
    EXPECT_TRUE(worker.Wait(10s));
    EXPECT_EQ(runs, 2);
}

TEST(WorkerThreadTest, AThreadStillRunningIsLeftToEndOnItsOwn)
{
    auto release = std::make_shared<platform::Event>(false);
    auto ended = std::make_shared<platform::Event>(false);
    {
        platform::WorkerThread worker;
        worker.Start([release, ended] {
            release->Wait();
            ended->Set();
        });
        EXPECT_FALSE(worker.Wait(0ms));
    }  // does not wait for the body
    // Proves that the destructor returned while the body was still blocked. Had it joined, the
    // test would hang, because Set comes later.
    EXPECT_FALSE(ended->Wait(0ms));
    release->Set();
    EXPECT_TRUE(ended->Wait(10s));
}

}  // namespace
