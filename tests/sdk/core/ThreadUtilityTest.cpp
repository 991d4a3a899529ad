/*
 * Checks how callbacks pass from other threads to the main thread through a queue, and what worker
 * threads log when they end. Each test's own thread plays the main thread: work handed over there
 * runs at once, while work from another thread waits until the test pumps with
 * InvokeAwaitingCallbacks. The queue and its error sink are shared by the whole process, so the
 * fixture drains the one before a test and clears the other after it. Tests therefore start real
 * threads to get anything queued at all, and join them before the pump whose result they check.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/Debug.h"
#include "runtime/core/Task.h"
#include "runtime/core/Threads.h"
#include "sdk/core/Threading/ThreadUtility.h"

namespace {

using Quorvane::Threading::ThreadUtility;

class ThreadUtilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        ThreadUtility::SetMainThreadId();
        // Runs whatever an earlier test left queued, so that it cannot show up in this test's
        // results.
        ThreadUtility::InvokeAwaitingCallbacks();
    }
    // The sink set by a test captures that test's locals by reference, so it must not stay in
    // place once the body has returned.
    void TearDown() override { rt::MainThreadQueue::Main().SetErrorSink({}); }
};

TEST_F(ThreadUtilityTest, OnTheMainThreadACallbackRunsAtOnce) {
    EXPECT_TRUE(ThreadUtility::IsMainThread());
    bool ran = false;
    ThreadUtility::ExecuteOnMainThread([&] { ran = true; });
    EXPECT_TRUE(ran);
    ThreadUtility::ExecuteOnMainThread(nullptr);  // ignored
    bool onOther = true;
    std::thread([&] { onOther = ThreadUtility::IsMainThread(); }).join();
    EXPECT_FALSE(onOther);
}

TEST_F(ThreadUtilityTest, ManyProducersLoseNothingAndKeepTheirOrder) {
    constexpr int kThreads = 8, kEach = 200;
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> started{0};
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
        producers.emplace_back([&, t] {
            ++started;
            // Needs no lock around seen: the callbacks run only on the test's thread, whichever
            // producer queued them. t and i are copied because both have moved on by the time a
            // callback runs.
            for (int i = 0; i < kEach; ++i)
                ThreadUtility::ExecuteOnMainThread([&seen, t, i] { seen[size_t(t)].push_back(i); });
        });
    // Pump while they produce; whatever is queued meanwhile waits for a later pump.
    while (started < kThreads) ThreadUtility::InvokeAwaitingCallbacks();
    for (auto& p : producers) p.join();
    // All producers have been joined, so nothing can be added any more and this one pump must
    // empty the queue: 8 lists of 200 numbers, each list in rising order.
    ThreadUtility::InvokeAwaitingCallbacks();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[size_t(t)].size(), size_t(kEach));
        for (int i = 0; i < kEach; ++i) EXPECT_EQ(seen[size_t(t)][size_t(i)], i);
    }
    EXPECT_TRUE(ThreadUtility::WasDispatched());
}

TEST_F(ThreadUtilityTest, WorkQueuedDuringAPumpWaitsForTheNext) {
    std::vector<std::string> order;
    std::thread([&] {
        ThreadUtility::ExecuteOnMainThread([&] {
            order.push_back("first");
            // The outer callback already runs on the main thread, where a nested call would run at
            // once. A second thread is what puts "later" into the queue while the pump is still
            // going.
            std::thread([&] {
                ThreadUtility::ExecuteOnMainThread([&] { order.push_back("later"); });
            }).join();
        });
    }).join();
    ThreadUtility::InvokeAwaitingCallbacks();
    EXPECT_EQ(order, std::vector<std::string>{"first"});
    ThreadUtility::InvokeAwaitingCallbacks();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "later"}));
}

TEST_F(ThreadUtilityTest, AFailingCallbackIsReportedAndTheRestRun) {
    std::vector<int> ran;
    std::mutex m;
    int errors = 0;
    rt::MainThreadQueue::Main().SetErrorSink([&](const std::exception_ptr&) { ++errors; });
    std::thread([&] {
        for (int i = 0; i < 5; ++i)
            ThreadUtility::ExecuteOnMainThread([&, i] {
                // Of 0 to 4 only 2 throws, so ran ends as 0, 1, 3, 4 and the sink is called once.
                if (i == 2) throw std::runtime_error("callback failed");
                std::lock_guard lock(m);
                ran.push_back(i);
            });
    }).join();
    ThreadUtility::InvokeAwaitingCallbacks();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 3, 4}));
    EXPECT_EQ(errors, 1);
}

TEST_F(ThreadUtilityTest, WorkerThreadsLogHowTheyEnded) {
    struct Case {
        const char* name;
        std::function<void()> target;
        const char* result;
    };
    const Case cases[] = {
        {"Work", [] {}, "Success"},
        {"Fail", [] { throw std::runtime_error("worker broke"); }, "Unexpected error"},
    };
    for (const Case& c : cases) {
        engine::LogCapture log;
        std::thread::id callbackThread;
        std::thread t = ThreadUtility::RunMethodInThread(
            c.name, c.target, [&] { callbackThread = std::this_thread::get_id(); });
        // Read before the join, because a joined std::thread no longer reports the id of the
        // thread it ran.
        std::thread::id worker = t.get_id();
        t.join();
        EXPECT_TRUE(log.Contains("[Thread / " + std::string(c.name) + "] Started"));
        EXPECT_TRUE(log.Contains("[Thread / " + std::string(c.name) + "] Result: " + c.result));
        EXPECT_EQ(callbackThread, worker);  // the callback stays on the worker
        if (std::string(c.result) != "Success") {
            EXPECT_TRUE(log.Contains(engine::LogType::Error,
                                     "Exception while executing thread:\nworker broke"));
        }
    }
    engine::LogCapture log;
    // join() throws on a thread object that holds no thread, so the call must hand back a joinable
    // one even without a target.
    ThreadUtility::RunMethodInThread("Nothing", nullptr).join();
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "Target method passed to the thread is null"));
    ThreadUtility::RunMethodInThreadAsync("Cancelled", [] {
        return rt::Task<void>::FromCanceled();
    }).join();
    EXPECT_TRUE(log.Contains("[Thread / Cancelled] Result: Async task cancelled."));
    ThreadUtility::RunMethodInThreadAsync("Done", [] {
        return rt::Task<void>::CompletedTask();
    }).join();
    EXPECT_TRUE(log.Contains("[Thread / Done] Result: Success"));
}

}  // namespace
