/*
 * Exercises tasks and the completion sources that finish them. A source hands out a task, and
 * completing the source with a value, an exception or a cancellation releases waiters and passes
 * continuations to the executor they were attached with. Most tests use the inline executor, so
 * continuations run inside the call that completes or attaches; one uses a queue to show that the
 * executor decides thread and moment. The last test races attaching against completing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/Task.h"
#include "runtime/core/Threads.h"

namespace {

using rt::InlineExecutor;
using rt::TaskStatus;

TEST(TaskTest, ResultAndContinuationsBeforeAndAfterCompletion) {
    rt::TaskCompletionSource<std::string> tcs;
    auto task = tcs.GetTask();
    EXPECT_FALSE(task.IsCompleted());
    EXPECT_THROW(task.Result(), rt::InvalidOperationException);  // never blocks

    std::vector<std::string> order;
    // The task is still pending, so this is stored and runs inside SetResult, on the thread that
    // calls it.
    task.OnCompleted([&] { order.push_back("before:" + task.Result()); },
                     InlineExecutor::Instance());
    tcs.SetResult("done");
    // The task is already complete, so this runs before OnCompleted returns and "after:done" is in
    // place for the check below.
    task.OnCompleted([&] { order.push_back("after:" + task.Result()); },
                     InlineExecutor::Instance());
    EXPECT_TRUE(task.IsCompletedSuccessfully());
    EXPECT_EQ(task.Result(), "done");
    EXPECT_EQ(order, (std::vector<std::string>{"before:done", "after:done"}));

    // Completing twice is refused.
    EXPECT_FALSE(tcs.TrySetResult("again"));
    // The first outcome is final for every kind of completion, so a finished task cannot turn into
    // a canceled one either.
    EXPECT_FALSE(tcs.TrySetCanceled());
    // Same refusal as TrySetResult, but reported by throwing instead of by returning false.
    EXPECT_THROW(tcs.SetResult("again"), rt::InvalidOperationException);
    EXPECT_EQ(task.Result(), "done");
}

TEST(TaskTest, FaultedAndCanceledTasksThrowFromResult) {
    auto faulted =
        rt::Task<int>::FromException(std::make_exception_ptr(rt::ArgumentNullException("name")));
    EXPECT_TRUE(faulted.IsFaulted());
    EXPECT_TRUE(faulted.Exception());
    EXPECT_THROW(faulted.Result(), rt::ArgumentNullException);

    auto canceled = rt::Task<void>::FromCanceled();
    EXPECT_TRUE(canceled.IsCanceled());
    // Cancellation stores no exception, yet Result() still throws TaskCanceledException.
    EXPECT_FALSE(canceled.Exception());
    EXPECT_THROW(canceled.Result(), rt::TaskCanceledException);

    rt::TaskCompletionSource<void> tcs;
    tcs.SetException(rt::IOException("disk"));
    try {
        tcs.GetTask().Result();
        FAIL();
    } catch (const rt::IOException& e) {
        EXPECT_EQ(e.Message(), "disk");
    }

    EXPECT_EQ(rt::Task<int>::FromResult(7).Result(), 7);
    EXPECT_TRUE(rt::Task<void>::CompletedTask().IsCompletedSuccessfully());
    // A default-constructed task belongs to no source, which Valid() lets callers detect.
    EXPECT_FALSE(rt::Task<int>().Valid());
}

TEST(TaskTest, ContinueWithPassesValuesAndFailuresAlong) {
    rt::TaskCompletionSource<int> tcs;
    // The chain is built before any value exists. SetResult(21) then runs it through inline: 21
    // becomes 42, then "42", then a FormatException, and the last link reports true.
    auto doubled = tcs.GetTask().ContinueWith([](const rt::Task<int>& t) { return t.Result() * 2; },
                                              InlineExecutor::Instance());
    auto text =
        doubled.ContinueWith([](const rt::Task<int>& t) { return std::to_string(t.Result()); },
                             InlineExecutor::Instance());
    auto fails = text.ContinueWith(
        [](const rt::Task<std::string>&) -> void { throw rt::FormatException("bad"); },
        InlineExecutor::Instance());
    // A continuation receives the finished task, not its value. This one never calls Result(), so
    // the upstream failure is not rethrown and its own task succeeds.
    auto sawFailure = fails.ContinueWith([](const rt::Task<void>& t) { return t.IsFaulted(); },
                                         InlineExecutor::Instance());
    tcs.SetResult(21);
    EXPECT_EQ(doubled.Result(), 42);
    EXPECT_EQ(text.Result(), "42");
    EXPECT_THROW(fails.Result(), rt::FormatException);
    EXPECT_TRUE(sawFailure.Result());

    // A failure upstream reaches a continuation that asks for the value.
    rt::TaskCompletionSource<int> broken;
    // t.Result() rethrows inside the continuation, so the addition is never reached and next fails
    // with the same exception type.
    auto next = broken.GetTask().ContinueWith([](const rt::Task<int>& t) { return t.Result() + 1; },
                                              InlineExecutor::Instance());
    broken.SetException(rt::InvalidCastException());
    EXPECT_THROW(next.Result(), rt::InvalidCastException);
}

// Completed on a worker thread; the continuation runs on the thread that
// drains the queue, at the drain and not before.
TEST(TaskTest, CompletedFromAnotherThreadContinuesOnTheQueue) {
    rt::MainThreadQueue queue;
    rt::TaskCompletionSource<int> tcs;
    std::thread::id ranOn;
    int value = 0;
    tcs.GetTask().OnCompleted(
        [&, task = tcs.GetTask()] {
            ranOn = std::this_thread::get_id();
            value = task.Result();
        },
        queue);
    std::thread worker([tcs]() mutable { tcs.SetResult(5); });
    worker.join();
    // The worker has finished, so completion has happened, but it only posted the callback; value
    // changes at Drain.
    EXPECT_EQ(value, 0);
    EXPECT_EQ(queue.Drain(), 1u);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(TaskTest, WaitBlocksAWorkerUntilCompletion) {
    rt::TaskCompletionSource<int> tcs;
    auto task = tcs.GetTask();
    std::atomic<int> seen{-1};
    std::thread waiter([&] {
        // Wait has to come first because Result() throws on a pending task. The test holds whether
        // SetResult happens before or after the wait starts.
        task.Wait();
        seen = task.Result();
    });
    tcs.SetResult(3);
    waiter.join();
    EXPECT_EQ(seen.load(), 3);
}

TEST(TaskTest, AbandonedSourceCancelsItsTask) {
    rt::Task<int> task;
    bool continued = false;
    {
        rt::TaskCompletionSource<int> tcs;
        task = tcs.GetTask();
        auto copy = tcs;  // copies share the task; only the last one cancels
        task.OnCompleted([&] { continued = true; }, InlineExecutor::Instance());
    }
    EXPECT_TRUE(task.IsCanceled());
    EXPECT_TRUE(continued);

    // A continuation that never ran (its executor dropped it) still cancels
    // the task that depends on it instead of leaving it pending.
    struct Dropper : rt::Executor {
        // The callback is destroyed unrun when Post returns, releasing whatever it captured; that
        // is what lets the dependent task be canceled.
        void Post(std::function<void()>) override {}
    } dropper;
    auto next = rt::Task<int>::FromResult(1).ContinueWith(
        [](const rt::Task<int>& t) { return t.Result(); }, dropper);
    EXPECT_TRUE(next.IsCanceled());
}

TEST(TaskTest, MoveOnlyResults) {
    // A unique_ptr cannot be copied, so this compiles only if the value is moved in and read
    // without a copy.
    rt::TaskCompletionSource<std::unique_ptr<int>> tcs;
    tcs.SetResult(std::make_unique<int>(9));
    EXPECT_EQ(*tcs.GetTask().Result(), 9);
}

TEST(TaskTest, ConcurrentCompletionRunsEachContinuationOnce) {
    // Repeated so that attaching and completing get a chance to interleave differently.
    for (int round = 0; round < 50; ++round) {
        rt::TaskCompletionSource<int> tcs;
        auto task = tcs.GetTask();
        std::atomic<int> runs{0}, winners{0};
        std::thread attach([&] {
            for (int i = 0; i < 20; ++i)
                task.OnCompleted([&] { runs.fetch_add(1); }, InlineExecutor::Instance());
        });
        std::vector<std::thread> setters;
        for (int s = 0; s < 3; ++s)
            setters.emplace_back([&, s] {
                // Exactly one of the three setters may get true, whichever value it brings.
                if (tcs.TrySetResult(s)) winners.fetch_add(1);
            });
        // A callback can run on the attaching thread or on the winning setter, so both groups must
        // be joined before runs is read.
        attach.join();
        for (auto& t : setters) t.join();
        EXPECT_EQ(winners.load(), 1);
        EXPECT_EQ(runs.load(), 20);
    }
}

}  // namespace
