/*
 * Tests coroutines that belong to a behaviour and are resumed by the frames of a headless world.
 * The routines and Guard write to the shared g_trace, so a test starts a routine, steps the world
 * and compares the trace, which shows the order of steps as well as the teardown. Take empties the
 * trace, so a comparison covers only what happened since the previous one. A step lasts 0.025 s of
 * real time, and the timed waits are counted in such steps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"

using namespace engine;

namespace {

std::vector<std::string> g_trace;

// Notes its own end, so tests can see a frame torn down.
struct Guard {
    std::string name;
    // The destructor runs whether the coroutine finishes, throws or is destroyed while suspended,
    // so the entry appears in all three cases.
    ~Guard() { g_trace.push_back(name + ".end"); }
};

class Host : public Behaviour {
public:
    int frames = 0;
    bool scaledDone = false, realDone = false;

    // Counts before it waits, so frames is already 1 when StartRoutine returns. The loop has no
    // exit: count.end in the trace means the routine was stopped from outside.
    Routine CountFrames() {
        Guard g{"count"};
        for (;;) {
            ++frames;
            co_await NextFrame{};
        }
    }
    Routine Timed() {
        g_trace.push_back("timed.first");
        co_await WaitSeconds{0.1f};
        scaledDone = true;
    }
    Routine RealTimed() {
        co_await WaitRealSeconds{0.1f};
        realDone = true;
    }
    // The name is taken by value so that the coroutine frame holds its own copy; a reference to a
    // caller's temporary would dangle after the first wait. The guard ends after the last
    // statement, so .done comes before .end.
    Routine Inner(std::string name, int waitFrames) {
        Guard g{name};
        g_trace.push_back(name + ".start");
        co_await WaitFrames{waitFrames};
        g_trace.push_back(name + ".done");
    }
    Routine Outer() {
        Guard g{"outer"};
        // Awaits a Routine directly, so it runs as part of this one and has no handle of its own.
        // WaitOn shows the other form, awaiting a routine that was started separately.
        co_await Inner("inner", 3);
        g_trace.push_back("outer.after");
        co_await Inner("inner2", 100);
    }
    Routine WaitOn(RoutineHandle other) {
        Guard g{"waiter"};
        co_await other;
        g_trace.push_back("waiter.after");
    }
    Routine Phases() {
        g_trace.push_back("phase.start");
        co_await WaitFixedStep{};
        g_trace.push_back("phase.fixed");
        co_await WaitEndOfFrame{};
        g_trace.push_back("phase.endOfFrame");
        co_await NextFrame{};
        g_trace.push_back("phase.next");
    }
    Routine Throws() {
        Guard g{"throws"};
        // Waits first so that the exception is raised while a frame is running and not inside
        // StartRoutine.
        co_await NextFrame{};
        throw std::runtime_error("routine failed");
    }
    // Takes a pointer because the handle exists only once StartRoutine has returned. The first
    // wait gives the caller time to store it before it is read.
    Routine StopsItself(RoutineHandle* self) {
        Guard g{"self"};
        co_await NextFrame{};
        // Stop does not cut off the running code. It goes on to the next co_await, where the
        // routine ends.
        self->Stop();
        g_trace.push_back("self.stillRunsToItsWait");
        co_await NextFrame{};
        g_trace.push_back("self.never");
    }
    Routine Until(bool* flag) {
        // The flag is read through the pointer at every check, so it must outlive the routine.
        co_await WaitUntil{[flag] { return *flag; }};
        g_trace.push_back("until.done");
    }
    void Update() override { g_trace.push_back("Update"); }
    void LateUpdate() override { g_trace.push_back("LateUpdate"); }
};

class RoutineTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_trace.clear();
        // The world hw is a member and thus built before SetUp, so CreateObject finds a current
        // world.
        host = CreateObject("H").AddComponent<Host>();
    }
    // Frame calls are left out by default because an active host adds them in every step. They are
    // still removed from the trace, so a later Take(false) does not see old ones.
    std::vector<std::string> Take(bool dropFrameCalls = true) {
        std::vector<std::string> out;
        for (auto& s : g_trace)
            if (!dropFrameCalls || (s != "Update" && s != "LateUpdate")) out.push_back(s);
        g_trace.clear();
        return out;
    }
    HeadlessWorld hw;
    Host* host = nullptr;
};

using Trace = std::vector<std::string>;

TEST_F(RoutineTest, FirstStepRunsInsideStartAndResumesAfterUpdate) {
    auto h = host->StartRoutine(host->CountFrames());
    EXPECT_EQ(host->frames, 1);
    EXPECT_TRUE(h.IsRunning());
    EXPECT_TRUE(host->IsRunning(h));
    hw.Step();
    EXPECT_EQ(host->frames, 2);
    auto p = host->StartRoutine(host->Phases());
    EXPECT_EQ(Take(), (Trace{"phase.start"}));
    // The wait for the fixed step ends before Update and the wait for the end of the frame after
    // LateUpdate, both within this one step. NextFrame then resumes in the following frame,
    // between Update and LateUpdate.
    hw.Step();
    EXPECT_EQ(Take(false), (Trace{"phase.fixed", "Update", "LateUpdate", "phase.endOfFrame"}));
    hw.Step();
    EXPECT_EQ(Take(false), (Trace{"Update", "phase.next", "LateUpdate"}));
    EXPECT_FALSE(p.IsRunning());
    host->StopRoutine(h);
    EXPECT_FALSE(h.IsRunning());
    EXPECT_EQ(Take(), (Trace{"count.end"}));
}

TEST_F(RoutineTest, ScaledWaitsStopAtTimeScaleZeroRealWaitsGoOn) {
    host->StartRoutine(host->Timed());
    host->StartRoutine(host->RealTimed());
    Time::SetTimeScale(0);
    // The real wait of 0.1 s ends after four of these steps, while game time stands still.
    hw.Step(8);  // 0.2 s of real time
    EXPECT_FALSE(host->scaledDone);
    EXPECT_TRUE(host->realDone);
    Time::SetTimeScale(1);
    // Three steps make 0.075 s, still short of 0.1 s. The paused steps must not have counted.
    hw.Step(3);
    EXPECT_FALSE(host->scaledDone);
    hw.Step(1);  // 0.1 s of game time have passed
    EXPECT_TRUE(host->scaledDone);
}

TEST_F(RoutineTest, RoutinesEndWithTheirOwnerDisabledOrDestroyed) {
    auto a = host->StartRoutine(host->CountFrames());
    // Disabling tears the coroutine frame down at once, with no step in between.
    host->SetEnabled(false);
    EXPECT_FALSE(a.IsRunning());
    EXPECT_EQ(Take(), (Trace{"count.end"}));
    // Not active and enabled: refused.
    LogCapture cap;
    EXPECT_FALSE(host->StartRoutine(host->CountFrames()).IsRunning());
    EXPECT_EQ(cap.Count(LogType::Error), 1u);
    host->SetEnabled(true);

    auto b = host->StartRoutine(host->CountFrames());
    hw.Step();
    host->GetObject().SetActive(false);
    EXPECT_FALSE(b.IsRunning());
    host->GetObject().SetActive(true);
    auto c = host->StartRoutine(host->CountFrames());
    Take();
    // The raw host pointer dangles once the object is gone, so a Ref is used to see that it went.
    Ref<Host> ref(host);
    Destroy(host->GetObject());
    hw.Step();  // still runs in this frame, then goes with its owner
    EXPECT_FALSE(c.IsRunning());
    EXPECT_FALSE(ref);
    EXPECT_EQ(Take(), (Trace{"count.end"}));
    EXPECT_EQ(hw.GetWorld().Routines().RunningCount(), 0u);
}

TEST_F(RoutineTest, NestedRoutinesRunInlineAndStopTogether) {
    auto h = host->StartRoutine(host->Outer());
    EXPECT_EQ(Take(), (Trace{"inner.start"}));
    // The third step ends the inner wait, and the outer routine goes on in the same pass up to its
    // next wait. The inner frame is destroyed before the outer one resumes, so inner.end comes
    // before outer.after.
    hw.Step(3);
    EXPECT_EQ(Take(), (Trace{"inner.done", "inner.end", "outer.after", "inner2.start"}));
    hw.Step();
    // Stopping the outer handle destroys the innermost frame first.
    h.Stop();
    EXPECT_EQ(Take(), (Trace{"inner2.end", "outer.end"}));
    EXPECT_EQ(host->RoutineCount(), 0u);
}

TEST_F(RoutineTest, AwaitingAHandleWaitsForItsEndAndStopsWithIt) {
    auto inner = host->StartRoutine(host->Inner("a", 2));
    host->StartRoutine(host->WaitOn(inner));
    hw.Step();
    EXPECT_EQ(Take(), (Trace{"a.start"}));
    hw.Step();  // the waiter goes on in the pass where the awaited one ends
    EXPECT_EQ(Take(), (Trace{"a.done", "a.end", "waiter.after", "waiter.end"}));

    // Stopping the awaited routine stops its waiter, and the other way round.
    auto b = host->StartRoutine(host->Inner("b", 50));
    auto w1 = host->StartRoutine(host->WaitOn(b));
    // The routine that was stopped ends first and the linked one follows: b before its waiter
    // here, the waiter before c below.
    b.Stop();
    EXPECT_FALSE(w1.IsRunning());
    auto c = host->StartRoutine(host->Inner("c", 50));
    auto w2 = host->StartRoutine(host->WaitOn(c));
    w2.Stop();
    EXPECT_FALSE(c.IsRunning());
    EXPECT_EQ(Take(), (Trace{"b.start", "b.end", "waiter.end", "c.start", "waiter.end", "c.end"}));
}

TEST_F(RoutineTest, ThrowingStepIsLoggedAndEndsTheRoutine) {
    LogCapture cap;
    auto h = host->StartRoutine(host->Throws());
    hw.Step();
    EXPECT_FALSE(h.IsRunning());
    EXPECT_TRUE(cap.Contains(LogType::Exception, "routine failed"));
    EXPECT_EQ(Take(), (Trace{"throws.end"}));
    hw.Step();  // the frame goes on
}

TEST_F(RoutineTest, StoppingItselfEndsAtItsNextWait) {
    RoutineHandle self;
    self = host->StartRoutine(host->StopsItself(&self));
    hw.Step();
    EXPECT_FALSE(self.IsRunning());
    EXPECT_EQ(Take(), (Trace{"self.stillRunsToItsWait", "self.end"}));
}

TEST_F(RoutineTest, PredicatesAreCheckedFromTheNextFrame) {
    // The flag is already true, yet nothing is traced until a step has run: the start itself does
    // not check the predicate.
    bool flag = true;
    host->StartRoutine(host->Until(&flag));
    EXPECT_TRUE(Take().empty());
    hw.Step();
    EXPECT_EQ(Take(), (Trace{"until.done"}));
    flag = false;
    auto h = host->StartRoutine(host->Until(&flag));
    hw.Step(5);
    EXPECT_TRUE(h.IsRunning());
    flag = true;
    hw.Step();
    EXPECT_FALSE(h.IsRunning());
}

TEST_F(RoutineTest, ManyRoutinesOnManyOwnersAreAllResumedEachFrame) {
    std::vector<Host*> hosts;
    for (int i = 0; i < 50; ++i) {
        auto* h = CreateObject("H" + std::to_string(i)).AddComponent<Host>();
        for (int k = 0; k < 4; ++k) h->StartRoutine(h->CountFrames());
        hosts.push_back(h);
    }
    hw.Step(3);
    // Each host has 4 routines, and each counts once at its start and once in each of 3 steps: 4 *
    // 4 = 16.
    for (auto* h : hosts) EXPECT_EQ(h->frames, 16);
    // Destroys every second owner. Those entries in hosts dangle after the next step and must not
    // be used again.
    for (int i = 0; i < 50; i += 2) Destroy(hosts[i]->GetObject());
    hw.Step();
    EXPECT_EQ(hw.GetWorld().Routines().RunningCount(), 25u * 4u);
}

}  // namespace

namespace {
class PredicateHost : public Behaviour {
public:
    // The predicate is moved into the awaited object. The trace entry appears only if the routine
    // is resumed after the wait.
    Routine WaitFor(std::function<bool()> predicate) {
        co_await WaitUntil{std::move(predicate)};
        g_trace.push_back("after.wait");
    }
    Routine WaitWhileDestroying(Object* o) {
        co_await WaitWhile{[o] {
            // Returning false would normally end the wait and resume the routine, but its owner is
            // gone by then.
            DestroyImmediate(*o);
            return false;
        }};
        g_trace.push_back("after.wait");
    }
};
}  // namespace

// A predicate may end its own routine (its owner goes, or it stops it): the
// routine is over then, and the frame neither resumes it nor crashes.
TEST_F(RoutineTest, PredicateThatEndsItsOwnRoutineEndsIt) {
    Object& o = CreateObject("P");
    auto* p = o.AddComponent<PredicateHost>();
    // The predicate returns true after destroying the owner, so the end of the routine must win
    // over the result of the check.
    p->StartRoutine(p->WaitFor([&o] {
        DestroyImmediate(o);
        return true;
    }));
    auto* q = CreateObject("Q").AddComponent<PredicateHost>();
    // The handle is assigned before the predicate first runs, since checks begin with the next
    // frame.
    RoutineHandle self;
    self = q->StartRoutine(q->WaitFor([&self] {
        self.Stop();
        return true;
    }));
    Object& r = CreateObject("R");
    auto* w = r.AddComponent<PredicateHost>();
    w->StartRoutine(w->WaitWhileDestroying(&r));
    // The first step runs the predicates; the second shows that later frames do not touch the
    // ended routines.
    hw.Step(2);
    EXPECT_EQ(Take(), Trace{});
    EXPECT_EQ(hw.GetWorld().Routines().RunningCount(), 0u);
}

// A world may live until the program ends (a tool keeps one for its whole
// run): the routines it still runs then are not lost when static objects go,
// which LeakSanitizer checks as this test's process exits.
TEST(RoutineLifetimeTest, RoutinesOfAWorldThatLivesToTheEndStayReachable) {
    // The static pointer keeps the world reachable at exit, and no destructor runs because nothing
    // deletes it.
    static auto* world = new HeadlessWorld();
    auto* host = CreateObject("Kept").AddComponent<Host>();
    host->StartRoutine(host->CountFrames());
    world->Step();
    EXPECT_EQ(world->GetWorld().Routines().RunningCount(), 1u);
}
