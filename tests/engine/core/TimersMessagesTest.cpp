/*
 * Tests timers driven by the frames of a headless world, and messages sent to components by method
 * name. The timer tests register callbacks that raise counters, step the world and compare the
 * counts; a step is 0.025 s of real time, so 0.1 s takes four. The message test registers
 * Receiver's methods first, because dispatch finds handlers through that registration, and then
 * sends messages into a small object tree.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"

using namespace engine;

namespace {

class TimersTest : public ::testing::Test {
protected:
    HeadlessWorld hw;
};

TEST_F(TimersTest, DelayFiresOnceNeverInTheFrameOfTheCall) {
    int fired = 0;
    // A delay of zero still waits for the next step, so the callback never runs inside the call
    // that creates it.
    auto d = Timers::Delay(0, [&] { ++fired; });
    EXPECT_EQ(fired, 0);
    hw.Step();
    EXPECT_EQ(fired, 1);
    hw.Step(3);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(d.IsDisposed());

    int later = 0;
    Timers::Delay(0.1, [&] { ++later; });
    // Three steps make 0.075 s, and the fourth reaches 0.1 s.
    hw.Step(3);
    EXPECT_EQ(later, 0);
    hw.Step();
    EXPECT_EQ(later, 1);

    int cancelled = 0;
    auto c = Timers::Delay(0.05, [&] { ++cancelled; });
    c.Dispose();
    // A second Dispose has no effect.
    c.Dispose();
    hw.Step(5);
    EXPECT_EQ(cancelled, 0);

    int nan = 0;
    // Comparisons with NaN are false, so a due time of NaN would never be reached. It is treated
    // like a zero delay.
    Timers::Delay(std::nan(""), [&] { ++nan; });  // would otherwise never fire
    hw.Step();
    EXPECT_EQ(nan, 1);
}

TEST_F(TimersTest, GameTimeStopsAtTimeScaleZeroRealTimeGoesOn) {
    int game = 0, real = 0, ticks = 0, frames = 0;
    Timers::Delay(0.1, [&] { ++game; });
    Timers::Delay(
        0.1, [&] { ++real; }, TimeKind::Real);
    Timers::Interval(0.05, [&] { ++ticks; });
    Timers::EveryFrame([&] { ++frames; });
    Time::SetTimeScale(0);
    // Ten steps are 0.25 s of real time, enough for the real delay to fire, while no game time
    // passes.
    hw.Step(10);
    EXPECT_EQ(game, 0);
    EXPECT_EQ(real, 1);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(frames, 10);  // per-frame work keeps running at time scale 0
    Time::SetTimeScale(1);
    // The paused frames add nothing, so the waits begin here: 0.2 s gives four ticks of 0.05 s and
    // one delay of 0.1 s.
    hw.Step(8);  // 0.2 s
    EXPECT_EQ(game, 1);
    EXPECT_EQ(ticks, 4);
}

TEST_F(TimersTest, ThrottleFirstPassesOnePerWindow) {
    int passed = 0;
    // The first call passes at once and opens a window of 0.1 s in which further calls are
    // refused. The return value tells whether the call passed.
    auto t = Timers::ThrottleFirst(0.1, [&] { ++passed; });
    EXPECT_TRUE(t());
    EXPECT_FALSE(t());
    hw.Step(3);
    EXPECT_FALSE(t());
    hw.Step();
    // The callback shares the throttle's state: its call is the second to pass, and it opens a new
    // window that also holds for t.
    auto cb = t.Callback();
    cb();
    EXPECT_EQ(passed, 2);
    Time::SetTimeScale(0);  // game-time windows do not pass while paused
    hw.Step(10);
    EXPECT_FALSE(t());
    t.Dispose();
    Time::SetTimeScale(1);
    // These steps last longer than the window, so only the Dispose can be what keeps the calls
    // out.
    hw.Step(10);
    cb();
    EXPECT_FALSE(t());
    EXPECT_EQ(passed, 2);
}

TEST_F(TimersTest, TimersBoundToALifetimeStopWithIt) {
    struct Dummy : Behaviour {};
    int a = 0, b = 0, c = 0;
    Object& o = CreateObject("O");
    auto* comp = o.AddComponent<Dummy>();
    // An interval of zero fires once per frame.
    Timers::Interval(0, [&] { ++a; }).AddTo(o);
    Timers::EveryFrame([&] { ++b; }).AddTo(*comp);
    bool disposedWithObject = false;
    Disposable::Create([&] { disposedWithObject = true; }).AddTo(o);
    hw.Step(2);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 2);
    // Destruction waits for the end of the frame, so b gets one more call and stops at 3. The
    // interval is bound to the object and goes on to 4.
    Destroy(*comp);
    hw.Step(2);  // the component goes at the end of the first of these frames
    EXPECT_EQ(b, 3);
    EXPECT_EQ(a, 4);
    // The interval runs once more in the object's last frame, which makes 5, and then stops with
    // it.
    Destroy(o);
    hw.Step();
    EXPECT_TRUE(disposedWithObject);
    hw.Step(3);
    EXPECT_EQ(a, 5);
    // A delay bound to an object that goes first never fires.
    Object& gone = CreateObject("Gone");
    // The delay needs two steps, but its object goes at the end of the first.
    auto d = Timers::Delay(0.05, [&] { ++c; }).AddTo(gone);
    Destroy(gone);
    hw.Step(5);
    EXPECT_EQ(c, 0);
    EXPECT_TRUE(d.IsDisposed());
}

// ---- messages --------------------------------------------------------------------

class Receiver : public Behaviour {
public:
    int pings = 0;
    int value = 0;
    std::string text;
    void OnPing() { ++pings; }
    void OnValue(int v) { value = v; }
    void OnText(const std::string& s) { text = s; }
    void OnThrow() { throw std::runtime_error("handler failed"); }
};
// Has the same handler as Receiver but is never registered, so a message must pass it by.
class Unregistered : public Behaviour {
public:
    int pings = 0;
    void OnPing() { ++pings; }
};

void RegisterReceiver() {
    // The engine's own types go in before Receiver, which names Behaviour as its base.
    RegisterEngineTypes();
    RegisterComponent<Receiver>("Test.Receiver", "Tests")
        .Base<Behaviour>()
        .Method("OnPing", &Receiver::OnPing)
        .Method("OnValue", &Receiver::OnValue)
        .Method("OnText", &Receiver::OnText)
        .Method("OnThrow", &Receiver::OnThrow);
}

TEST_F(TimersTest, MessagesReachRegisteredMethodsOfMatchingArgumentType) {
    RegisterReceiver();
    Object& root = CreateObject("Root");
    auto* r = root.AddComponent<Receiver>();
    auto* u = root.AddComponent<Unregistered>();
    Object& child = CreateObject("Child");
    child.GetTransform().SetParent(&root.GetTransform());
    auto* rc = child.AddComponent<Receiver>();
    Object& off = CreateObject("Off");
    off.GetTransform().SetParent(&root.GetTransform());
    auto* roff = off.AddComponent<Receiver>();
    off.SetActive(false);

    // SendMessage stays on the object itself; the child hears nothing.
    root.SendMessage("OnPing");
    EXPECT_EQ(r->pings, 1);
    EXPECT_EQ(rc->pings, 0);
    EXPECT_EQ(u->pings, 0);  // its type has no registered method
    root.SendMessage("OnValue", 7);
    EXPECT_EQ(r->value, 7);
    root.SendMessage("OnText", "hello");  // a literal travels as std::string
    EXPECT_EQ(r->text, "hello");

    LogCapture cap;
    root.SendMessage("OnValue", 2.5);  // double is not int: skipped with a log
    EXPECT_EQ(r->value, 7);
    EXPECT_EQ(cap.Count(LogType::Warning), 1u);
    root.SendMessage("OnValue");  // missing argument: skipped with a log
    EXPECT_EQ(cap.Count(LogType::Warning), 2u);
    root.SendMessage("OnPing", 5);  // a handler without parameter takes any argument
    EXPECT_EQ(r->pings, 2);
    root.SendMessage("Nobody");
    // The exception is caught and logged by the dispatch, so the test goes on to the broadcast.
    root.SendMessage("OnThrow");
    EXPECT_EQ(cap.Count(LogType::Exception), 1u);

    // A broadcast reaches the object itself as well as its active descendants.
    root.BroadcastMessage("OnPing");
    EXPECT_EQ(r->pings, 3);
    EXPECT_EQ(rc->pings, 1);
    EXPECT_EQ(roff->pings, 0);  // inactive descendants are left out
    // Sent through a component, the broadcast starts at that component's object.
    rc->BroadcastMessage("OnValue", 9);
    EXPECT_EQ(rc->value, 9);
}

}  // namespace
