/*
 * Checks how the component host drives a frame: tick handlers first, then callbacks queued for the
 * main thread, then late ticks, with delays and routines advancing as the world steps. The fixture
 * makes the test thread the main thread, fixes the frame time and initialises the host inside a
 * headless world, so a test moves time only by calling Step. Work from other threads enters
 * through ThreadUtility and waits in a queue shared by the whole process, which is why the fixture
 * empties it first. One test leaves the host out to show that the world alone does not run that
 * queue.
 */
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "ServicesTestSupport.h"
#include "engine/core/Debug.h"
#include "engine/core/HeadlessWorld.h"
#include "engine/core/Time.h"
#include "runtime/core/Threads.h"
#include "sdk/core/Components/ComponentHostService.h"
#include "sdk/core/Threading/ThreadUtility.h"

namespace coretest {
namespace {

using Quorvane::Engine::ComponentHostService;
using Quorvane::Engine::IComponentHostService;
using Quorvane::Threading::ThreadUtility;

class ComponentHostTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // The queue tests hand work over from a second thread, so the thread that steps the world
        // has to be known as the main one first.
        ThreadUtility::SetMainThreadId();
        ThreadUtility::InvokeAwaitingCallbacks();  // nothing left from earlier tests
        world.GetClock().SetStep(0.25);            // frame times that add up exactly
        host.Initialize();
        ASSERT_TRUE(host.IsInitialized());
    }
    void TearDown() override {
        // A test may install a sink that captures its own local vectors by reference. Dropping it
        // here keeps the process-wide queue from calling into them once the test body has
        // returned.
        rt::MainThreadQueue::Main().SetErrorSink({});
        ServicesTest::TearDown();
    }

    // Frames stepped until `fired` is set, or nothing within `limit`.
    std::optional<int> FramesUntil(const bool& fired, int limit = 10) {
        // Counting starts at 1, so a callback that fires in the very next step gives 1, not 0.
        for (int frame = 1; frame <= limit; ++frame) {
            world.Step();
            if (fired) return frame;
        }
        return std::nullopt;
    }

    std::vector<std::string> seen;  // outlives the world, whose teardown still raises events
    engine::HeadlessWorld world;
    // Declared after the world, so it is destroyed before it.
    ComponentHostService host;
};

// The counter shows how far the routine got: 1 once started, 2 after one frame, 3 after two. The
// pointer is used again on each resume, so the integer must outlive the routine.
engine::Routine TwoFrames(int* steps) {
    ++*steps;
    co_await engine::NextFrame{};
    ++*steps;
    co_await engine::NextFrame{};
    ++*steps;
}

TEST_F(ComponentHostTest, TheHostTicksThenRunsTheQueueAndForwardsApplicationEvents) {
    engine::Object* object = world.GetWorld().Find("ComponentHost");
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->GetScene()->IsDontDestroyOnLoad());
    ASSERT_EQ(host.Behaviour(), object->GetComponent<Quorvane::Engine::HostComponent>());

    // Handed over from another thread during the tick: runs after it, in the same frame.
    host.AddFrameTick([&] {
        seen.push_back("tick");
        // Joining inside the handler guarantees that the callback is already queued when the tick
        // returns, which makes the expected order certain.
        std::thread([&] {
            ThreadUtility::ExecuteOnMainThread([&] { seen.push_back("queued"); });
        }).join();
    });
    // This handler throws in the same frame as the others. The exception has to end up in the log
    // while the queue and the late tick still run.
    host.AddFrameTick([] { throw std::runtime_error("a failing tick handler"); });
    auto late = host.AddLateFrameTick([&] { seen.push_back("late"); });
    host.AddPauseChanged([&](bool p) { seen.push_back(p ? "paused" : "resumed"); });
    host.AddFocusChanged([&](bool f) { seen.push_back(f ? "focus" : "no focus"); });
    host.AddQuitting([&] { seen.push_back("quitting"); });
    host.AddHostDisabled([&] { seen.push_back("disabled"); });

    engine::LogCapture log;
    world.Step();
    EXPECT_EQ(seen, (std::vector<std::string>{"tick", "queued", "late"}));
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "a failing tick handler"));

    seen.clear();
    host.RemoveLateFrameTick(late);
    // No frame is stepped between these calls and the check, so the events must reach their
    // handlers during the calls themselves.
    world.GetPlayer().SetPaused(true);
    world.GetPlayer().SetFocused(false);
    world.GetPlayer().Quit();
    object->SetActive(false);
    EXPECT_EQ(seen, (std::vector<std::string>{"paused", "no focus", "quitting", "disabled"}));
    object->SetActive(true);

    // Before initialisation there is no component to forward to.
    ComponentHostService idle;
    int steps = 0;
    EXPECT_FALSE(idle.AddFrameTick([] {}));
    // Creating the coroutine does not run its body; the host does that when it starts the routine.
    // An idle host refuses it, so the counter stays at 0.
    EXPECT_FALSE(idle.StartRoutine(TwoFrames(&steps)).IsRunning());
    EXPECT_EQ(steps, 0);
}

TEST_F(ComponentHostTest, WorkQueuedBeforeAFrameRunsOnceAfterItsTick) {
    host.AddFrameTick([&] { seen.push_back("tick"); });
    // Here the work is waiting before the frame begins, yet it still runs after the tick, because
    // the queue's turn comes later in the frame.
    std::thread([&] {
        ThreadUtility::ExecuteOnMainThread([&] { seen.push_back("queued"); });
    }).join();
    world.Step();
    EXPECT_EQ(seen, (std::vector<std::string>{"tick", "queued"}));
}

TEST(MainThreadQueueWithoutHostTest, NothingButThePumpRunsQueuedWork) {
    ThreadUtility::SetMainThreadId();
    engine::HeadlessWorld world;  // no component host
    bool ran = false;
    std::thread([&] { ThreadUtility::ExecuteOnMainThread([&] { ran = true; }); }).join();
    // Three frames pass without the callback running, which shows that pumping is the host's job
    // and not the world's.
    world.Step(3);
    EXPECT_FALSE(ran);
    ThreadUtility::InvokeAwaitingCallbacks();
    EXPECT_TRUE(ran);
}

TEST_F(ComponentHostTest, AThrowingQueuedCallbackDoesNotStopTheRestOfTheFrame) {
    std::vector<std::string> ran, errors;
    // The sink receives the exception in place of the caller of Step, so the frame goes on and the
    // third callback still gets its turn.
    rt::MainThreadQueue::Main().SetErrorSink(
        [&](const std::exception_ptr& e) { errors.push_back(rt::DescribeException(e)); });
    std::thread([&] {
        ThreadUtility::ExecuteOnMainThread([&] { ran.push_back("first"); });
        ThreadUtility::ExecuteOnMainThread(
            [] { throw rt::InvalidOperationException("queued failure"); });
        ThreadUtility::ExecuteOnMainThread([&] { ran.push_back("third"); });
    }).join();
    world.Step();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "third"}));
    EXPECT_EQ(errors,
              (std::vector<std::string>{"System.InvalidOperationException: queued failure"}));
}

TEST_F(ComponentHostTest, DelayedCallsFireOnTheFrameTheDelayIsUsedUp) {
    struct Case {
        float delay;
        bool realtime;
        float timeScale;
        // The number of steps after the call at which the callback fires, or nothing if it does
        // not fire within the ten frames FramesUntil allows.
        std::optional<int> frame;
    };
    // With frames of 0.25 s, a delay of 0.5 is used up on frame 2 and 1.0 on frame 4. At time
    // scale 0 a scaled delay of 0.5 makes no progress, while a realtime one still fires on frame
    // 2. Zero and negative delays fire on the next frame, even when scaled time stands still.
    const Case cases[] = {
        {0.0f, false, 1, 1}, {0.25f, false, 1, 1}, {0.5f, false, 1, 2},
        {1.0f, false, 1, 4}, {0.5f, true, 1, 2},   {0.5f, false, 0, std::nullopt},
        {0.5f, true, 0, 2},  {0.0f, false, 0, 1},  {-1.0f, false, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.delay) + (c.realtime ? " real" : " scaled") + " scale " +
                     std::to_string(c.timeScale));
        engine::Time::SetTimeScale(1);
        world.Step();  // a frame time to start from
        engine::Time::SetTimeScale(c.timeScale);
        bool fired = false;
        auto callback = IComponentHostService::MakeCallback([&] { fired = true; });
        if (c.realtime)
            host.InvokeAfterRealtime(c.delay, callback);
        else
            host.InvokeAfter(c.delay, callback);
        EXPECT_FALSE(fired);  // never in the frame of the call
        EXPECT_EQ(FramesUntil(fired), c.frame);
        // The callback refers to this iteration's flag. Left pending, it could fire during a later
        // case, when time runs again and the flag no longer exists.
        if (!fired) host.CancelInvokeAfter(callback);
    }
    engine::Time::SetTimeScale(1);
}

TEST_F(ComponentHostTest, CancellingStopsEveryPendingDelayOfACallback) {
    world.Step();
    int calls = 0;
    auto callback = IComponentHostService::MakeCallback([&] { ++calls; });
    host.InvokeAfter(0.5f, callback);
    host.CancelInvokeAfter(callback);
    // Five frames are 1.25 s, well past the cancelled delay of 0.5 s.
    world.Step(5);
    EXPECT_EQ(calls, 0);

    engine::LogCapture log;
    host.CancelInvokeAfter(callback);
    EXPECT_TRUE(log.Contains(engine::LogType::Warning,
                             "Could not find delegate. Impossible to cancel invokation."));

    // The same callback twice: after the first fires the second can still be cancelled.
    log.Clear();
    host.InvokeAfter(0, callback);
    host.InvokeAfter(1.0f, callback);
    // This frame uses up the zero delay only. The one-second delay is still pending, so the cancel
    // below finds it and logs no warning.
    world.Step();
    EXPECT_EQ(calls, 1);
    host.CancelInvokeAfter(callback);
    EXPECT_EQ(log.Count(engine::LogType::Warning), 0u);
    // Six frames are 1.5 s, so the second delay would have fired by now had it survived the
    // cancel.
    world.Step(6);
    EXPECT_EQ(calls, 1);

    // A delay that has run is forgotten.
    host.InvokeAfter(0, callback);
    world.Step();
    EXPECT_EQ(calls, 2);
    host.CancelInvokeAfter(callback);
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "Could not find delegate."));
}

TEST_F(ComponentHostTest, RoutinesReportTheirEndOnceAndNeverWhenStopped) {
    int steps = 0;
    std::vector<engine::RoutineHandle> completed;
    auto handle = host.StartRoutine(
        TwoFrames(&steps), [&](const engine::RoutineHandle& h) { completed.push_back(h); });
    EXPECT_EQ(steps, 1);  // the first step runs at once
    // The second and third steps come in the first two frames. The extra frame shows that
    // completion is not reported again.
    world.Step(3);
    EXPECT_EQ(steps, 3);
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0], handle);

    int stoppedSteps = 0;
    auto stopped = host.StartRoutine(
        TwoFrames(&stoppedSteps), [&](const engine::RoutineHandle& h) { completed.push_back(h); });
    world.Step();
    // By now the routine has taken two of its three steps. Stopping it prevents the third step and
    // also the completion callback, so the list keeps its one entry.
    host.StopRoutine(stopped);
    world.Step(3);
    EXPECT_EQ(stoppedSteps, 2);
    EXPECT_EQ(completed.size(), 1u);

    int plain = 0;
    // This routine is left waiting for its next frame, so that taking the host down has a running
    // one to stop.
    EXPECT_TRUE(host.StartRoutine(TwoFrames(&plain)).IsRunning());

    // Taken down, the host stops its routines and destroys its object.
    bool late = false;
    host.InvokeAfter(1.0f, IComponentHostService::MakeCallback([&] { late = true; }));
    host.Deinitialize();
    EXPECT_EQ(host.Behaviour(), nullptr);
    // The pending delay needed four frames, so six would have fired it if it had outlived the
    // host.
    world.Step(6);
    EXPECT_FALSE(late);
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(world.GetWorld().Find("ComponentHost"), nullptr);
    int after = 0;
    // After being taken down, the host refuses routines just as one that was never initialised
    // does.
    EXPECT_FALSE(host.StartRoutine(TwoFrames(&after)).IsRunning());
    EXPECT_EQ(after, 0);
}

}  // namespace
}  // namespace coretest
