/*
 * Covers the main-thread record, the work queue drained by one thread, the thread pool and named
 * threads. Callbacks are posted from one or more threads, and the tests check where and in what
 * order they run and what happens when they throw. Failures go to the queue's or pool's own error
 * sink if one is set; a queue without one, and a named thread, report to the process-wide handler
 * that UnhandledCapture replaces. Results written by other threads are read only after a join or
 * shutdown, or under a lock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/Exceptions.h"
#include "runtime/core/Threads.h"

namespace {

// Captures what reaches the process-wide unhandled-exception handler.
class UnhandledCapture {
public:
    UnhandledCapture() {
        // The handler can be called on another thread, hence the lock around lines_. It holds
        // this, so the object must stay in place while installed.
        rt::SetUnhandledHandler([this](std::string_view where, const std::exception_ptr& e) {
            std::lock_guard lock(mutex_);
            lines_.push_back(std::string(where) + "|" + rt::DescribeException(e));
        });
    }
    // Uninstalls the handler before the mutex and the vector it uses are destroyed.
    ~UnhandledCapture() { rt::SetUnhandledHandler(nullptr); }
    // Returns a copy made under the lock, so the caller can compare it while reports may still
    // arrive.
    std::vector<std::string> Lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

TEST(MainThreadTest, OnlyTheRecordedThreadIsMain) {
    rt::MainThread::Set();
    EXPECT_TRUE(rt::MainThread::IsMainThread());
    EXPECT_EQ(rt::MainThread::Id(), std::this_thread::get_id());
    bool otherIsMain = true;
    // Joining at once makes it valid to read otherIsMain without synchronisation.
    std::thread([&] { otherIsMain = rt::MainThread::IsMainThread(); }).join();
    EXPECT_FALSE(otherIsMain);
}

TEST(MainThreadQueueTest, DrainRunsQueuedWorkInOrderAndIsolatesFailures) {
    rt::MainThreadQueue q;
    std::vector<std::string> errors;
    q.SetErrorSink(
        [&](const std::exception_ptr& e) { errors.push_back(rt::DescribeException(e)); });
    std::vector<int> ran;
    q.Post([&] { ran.push_back(1); });
    q.Post([&] { throw rt::InvalidOperationException("broken callback"); });
    q.Post([&] { throw 42; });
    q.Post([&] { ran.push_back(2); });
    q.Post(nullptr);           // ignored
    EXPECT_TRUE(ran.empty());  // nothing runs before the drain
    EXPECT_TRUE(q.HasPending());
    // Callbacks that throw count as run: two pushes and two throws make 4, while the null callback
    // was never queued.
    EXPECT_EQ(q.Drain(), 4u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(errors, (std::vector<std::string>{"System.InvalidOperationException: broken callback",
                                                "unknown exception"}));
    EXPECT_FALSE(q.HasPending());
    EXPECT_EQ(q.Drain(), 0u);
}

TEST(MainThreadQueueTest, WorkPostedDuringADrainWaitsForTheNext) {
    rt::MainThreadQueue q;
    std::vector<std::string> ran;
    q.Post([&] {
        ran.push_back("a");
        q.Post([&] { ran.push_back("posted during drain"); });
        // If the nested drain ran work, the newly posted callback would come before "b" and break
        // the posting order.
        EXPECT_EQ(q.Drain(), 0u);  // nested drain runs nothing
    });
    q.Post([&] { ran.push_back("b"); });
    // Counts only "a" and "b"; the callback posted meanwhile is the 1 returned by the next drain.
    EXPECT_EQ(q.Drain(), 2u);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(q.Drain(), 1u);
    EXPECT_EQ(ran.back(), "posted during drain");
}

TEST(MainThreadQueueTest, DefaultSinkReportsUnhandled) {
    UnhandledCapture capture;
    rt::MainThreadQueue q;
    // No error sink is set on this queue, so the exception goes to the unhandled handler, labelled
    // "main-thread queue".
    q.Post([] { throw std::runtime_error("oops"); });
    q.Drain();
    EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"main-thread queue|oops"}));
}

// Producers on several threads while the main thread keeps draining: every
// callback runs exactly once, each producer's in its own order.
TEST(MainThreadQueueTest, ConcurrentPostsAreNeitherLostNorReordered) {
    rt::MainThreadQueue q;
    constexpr int kThreads = 4, kEach = 2000;
    // One vector per producer, filled only by callbacks run from Drain on this thread, so no lock
    // is needed.
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> done{0};
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
        producers.emplace_back([&, t] {
            // t and i are captured by value because the callback may run after the loop has moved
            // on.
            for (int i = 0; i < kEach; ++i) q.Post([&seen, t, i] { seen[t].push_back(i); });
            done.fetch_add(1);
        });
    size_t total = 0;
    while (done.load() < kThreads || q.HasPending()) total += q.Drain();
    for (auto& p : producers) p.join();
    total += q.Drain();
    EXPECT_EQ(total, size_t(kThreads * kEach));
    for (int t = 0; t < kThreads; ++t) {
        // Asserted before the loop below so that a lost callback cannot lead to reading past the
        // end.
        ASSERT_EQ(seen[t].size(), size_t(kEach));
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i);
    }
}

TEST(ThreadPoolTest, ShutdownFinishesQueuedWorkThenRefusesMore) {
    std::atomic<int> count{0};
    rt::ThreadPool pool(2, "test-pool");
    EXPECT_EQ(pool.Size(), 2u);
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(pool.TryPost([&] { count.fetch_add(1); }));
    // Returns only after the queued work has run, so the count must be exactly 1000 here.
    pool.Shutdown();
    EXPECT_EQ(count.load(), 1000);
    EXPECT_FALSE(pool.TryPost([&] { count.fetch_add(1); }));
    pool.Shutdown();  // idempotent
    EXPECT_EQ(count.load(), 1000);
}

TEST(ThreadPoolTest, FailingWorkIsReportedAndWorkersCarryOn) {
    std::mutex m;
    std::vector<std::string> errors;
    std::atomic<int> count{0};
    std::atomic<bool> selfShutdownRefused{false};
    {
        // A single worker makes the three callbacks run one after another, so the last one proves
        // the worker survived the first one's exception.
        rt::ThreadPool pool(1, "failing-pool");
        pool.SetErrorSink([&](const std::exception_ptr& e) {
            std::lock_guard lock(m);
            errors.push_back(rt::DescribeException(e));
        });
        pool.Post([] { throw rt::IOException("read failed"); });
        pool.Post([&] {
            try {
                // A worker cannot join itself, so the call is refused with an exception. It is
                // caught here and therefore does not show up in errors.
                pool.Shutdown();
            } catch (const rt::InvalidOperationException&) {
                selfShutdownRefused = true;
            }
        });
        pool.Post([&] { count.fetch_add(1); });
    }  // the destructor shuts down and joins
    EXPECT_EQ(count.load(), 1);
    EXPECT_TRUE(selfShutdownRefused.load());
    // Read without the mutex because the pool's destructor has already joined the worker.
    EXPECT_EQ(errors, (std::vector<std::string>{"System.IO.IOException: read failed"}));
}

TEST(NamedThreadTest, CarriesItsNameAndReportsEscapingExceptions) {
    UnhandledCapture capture;
    std::string shortName, longName;
    rt::StartNamedThread("worker-1", [&] { shortName = rt::CurrentThreadName(); }).join();
    rt::StartNamedThread("a-very-long-thread-name", [&] {
        longName = rt::CurrentThreadName();
    }).join();
    // An exception leaving a plain std::thread function ends the process; here it is reported
    // under the thread's name and the join succeeds.
    rt::StartNamedThread("thrower", [] { throw rt::NotSupportedException(); }).join();
    EXPECT_EQ(shortName, "worker-1");
    // The first 15 characters remain, the Linux limit for a thread name without its terminator.
    EXPECT_EQ(longName, "a-very-long-thr");
    EXPECT_EQ(capture.Lines(),
              (std::vector<std::string>{"thrower|System.NotSupportedException: Specified method is "
                                        "not supported."}));
}

}  // namespace
