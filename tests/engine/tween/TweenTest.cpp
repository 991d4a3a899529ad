/*
 * Steps a headless world frame by frame and compares tweened values with results worked out by
 * hand. A frame is 1/40 s, so durations turn into step counts: 0.5 s is 20 steps. A tween reads
 * its start through a getter, writes through a setter and is steered by the handle its factory
 * call returns. The fixture's TweenSystem advances the tweens of its world, while the last test
 * does without one. The time scale is shared between tests and has to be put back after use.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Engine.h"
#include "engine/tween/Tween.h"

using namespace engine;

namespace {

class Holder : public Behaviour {
public:
    float value = 0;
    Color color = Color::Black();
};

class TweenTest : public ::testing::Test {
protected:
    // Reset before and after each test, because the scale is static: the pause test ends at 0,
    // which would freeze game time for whatever runs next.
    void SetUp() override { Time::SetTimeScale(1); }
    void TearDown() override { Time::SetTimeScale(1); }
    Holder& MakeHolder() { return *CreateObject("Holder").AddComponent<Holder>(); }
    // Both lambdas hold the Holder by reference, so it must outlive the tween's last step. Passing
    // it as the target ties the two together: destroying its object ends the tween.
    Tween FloatOn(Holder& h, float to, float duration) {
        return Tween::FloatTo(
            &h, [&h] { return h.value; }, [&h](float v) { h.value = v; }, to, duration);
    }
    HeadlessWorld hw;  // 1/40 s frames
    // Declared after hw, so it is built once the world exists and destroyed before the world goes.
    TweenSystem tweens{hw.GetWorld()};
};

TEST_F(TweenTest, CompletesOnGameTimeAndStopsAtTimeScaleZero) {
    Holder& h = MakeHolder();
    int completed = 0;
    Tween t = FloatOn(h, 10, 0.5f).OnComplete([&] { ++completed; });
    EXPECT_TRUE(t.IsActive());
    hw.Step(10);  // 0.25 s
    EXPECT_NEAR(h.value, 5.0f, 1e-4);
    Time::SetTimeScale(0);
    hw.Step(40);
    EXPECT_NEAR(h.value, 5.0f, 1e-4);  // game time stood still
    Time::SetTimeScale(1);
    // 10 + 9 running frames make 0.475 s, one frame short of the end. The 40 frames at scale 0 add
    // nothing.
    hw.Step(9);
    EXPECT_TRUE(t.IsActive());
    EXPECT_EQ(completed, 0);
    hw.Step();
    EXPECT_FLOAT_EQ(h.value, 10.0f);
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(t.IsActive());
    // Frames after the end must neither repeat the callback nor keep the tween in the system.
    hw.Step(5);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(tweens.ActiveCount(), 0u);
}

TEST_F(TweenTest, RealTimeTweensRunWhilePaused) {
    Time::SetTimeScale(1);
    // The pause screen's ease of the time scale itself, on real time.
    Tween slow =
        Tween::FloatTo(
            {}, [] { return Time::TimeScale(); }, [](float v) { Time::SetTimeScale(v); }, 0, 0.75f)
            .SetTimeKind(TimeKind::Real);
    Holder& h = MakeHolder();
    Tween fade = FloatOn(h, 1, 0.5f).SetTimeKind(TimeKind::Real);
    hw.StepSeconds(0.5);
    EXPECT_FLOAT_EQ(h.value, 1.0f);
    EXPECT_FALSE(fade.IsActive());
    // Linear from 1 to 0 over 0.75 s: after 0.5 s the scale is 1 - 0.5 / 0.75 = 1/3. The tween
    // lowers the very scale that would slow it on game time.
    EXPECT_NEAR(Time::TimeScale(), 1.0f / 3.0f, 1e-3);
    hw.StepSeconds(0.25);
    EXPECT_FLOAT_EQ(Time::TimeScale(), 0.0f);
    EXPECT_FALSE(slow.IsActive());
}

TEST_F(TweenTest, KillCompleteAndDeadTargets) {
    Holder& h = MakeHolder();
    int completed = 0;
    Tween t = FloatOn(h, 8, 1).OnComplete([&] { ++completed; });
    hw.Step(20);  // halfway
    t.Kill();
    EXPECT_NEAR(h.value, 4.0f, 1e-4);
    hw.Step(40);
    EXPECT_NEAR(h.value, 4.0f, 1e-4);  // stays where it stopped
    EXPECT_EQ(completed, 0);
    t.Complete();  // a killed tween does nothing more
    EXPECT_EQ(completed, 0);

    Tween u = FloatOn(h, 20, 1).OnComplete([&] { ++completed; });
    u.Complete();  // before its first step: starts, jumps to the end
    EXPECT_FLOAT_EQ(h.value, 20.0f);
    EXPECT_EQ(completed, 1);
    u.Complete();
    EXPECT_EQ(completed, 1);

    Tween v = FloatOn(h, 0, 1).OnComplete([&] { ++completed; });
    // With true, Kill finishes the tween first: the value jumps to 0 and the callback counts,
    // unlike the plain Kill above.
    v.Kill(true);
    EXPECT_FLOAT_EQ(h.value, 0.0f);
    EXPECT_EQ(completed, 2);

    // A destroyed target ends its tweens silently.
    Holder& g = MakeHolder();
    Tween w = FloatOn(g, 100, 1).OnComplete([&] { ++completed; });
    Tween s = Tween::ScaleTo(g.GetTransform(), 3.0f, 1);
    hw.Step(4);
    Destroy(g.GetObject());
    // Checked before another frame is stepped: the handles must go inactive as soon as the target
    // is destroyed.
    EXPECT_FALSE(w.IsActive());
    EXPECT_FALSE(s.IsActive());
    hw.Step(60);
    w.Complete();
    EXPECT_EQ(completed, 2);
}

TEST_F(TweenTest, DelayEasesAndVectors) {
    Holder& h = MakeHolder();
    Tween t = FloatOn(h, 10, 0.5f).SetDelay(0.25f).SetEase(Ease::InQuad);
    hw.Step(5);
    h.value = 2;  // changed during the delay: the tween starts from here
    hw.Step(5);   // the delay is over
    EXPECT_NEAR(h.value, 2.0f, 1e-4);
    hw.Step(10);  // half of the tween: InQuad gives a quarter of the way
    EXPECT_NEAR(h.value, 2.0f + 8.0f * 0.25f, 1e-3);
    hw.Step(10);
    EXPECT_FLOAT_EQ(h.value, 10.0f);

    // Worked by hand, for example InOutCubic at 0.75: 1 - 4 * 0.25^3 = 0.9375.
    struct Case {
        Ease ease;
        float at, expected;
    };
    for (const Case& c :
         {Case{Ease::Linear, 0.25f, 0.25f}, Case{Ease::OutQuad, 0.5f, 0.75f},
          Case{Ease::InCubic, 0.5f, 0.125f}, Case{Ease::OutCubic, 0.5f, 0.875f},
          Case{Ease::InOutQuad, 0.25f, 0.125f}, Case{Ease::InOutCubic, 0.75f, 0.9375f}}) {
        EXPECT_NEAR(Evaluate(c.ease, c.at), c.expected, 1e-4) << int(c.ease);
        EXPECT_NEAR(Evaluate(c.ease, 1), 1.0f, 1e-5);
        EXPECT_NEAR(Evaluate(c.ease, 0), 0.0f, 1e-5);
    }
    EXPECT_GT(Evaluate(Ease::OutBack, 0.7f), 1.05f);  // overshoots, then settles
    EXPECT_NEAR(Evaluate(Ease::OutBack, 1), 1.0f, 1e-5);

    Transform& tr = h.GetTransform();
    // The returned handles are dropped here, and both tweens still have to run to their ends.
    Tween::MoveTo(tr, {4, 0, 0}, 0.25f);
    Tween::ColorTo(
        &h, [&h] { return h.color; }, [&h](Color c) { h.color = c; }, Color::White(), 0.25f);
    hw.Step(5);
    EXPECT_NEAR(tr.Position().x, 2.0f, 1e-4);
    EXPECT_NEAR(h.color.g, 0.5f, 1e-4);
    hw.Step(5);
    EXPECT_EQ(h.color, Color::White());
    EXPECT_NEAR(tr.Position().x, 4.0f, 1e-5);
}

TEST_F(TweenTest, PunchScaleSwingsAndReturns) {
    Holder& h = MakeHolder();
    Transform& t = h.GetTransform();
    Tween p = Tween::PunchScale(t, glm::vec3(0.3f), 0.4f, 5, 1).SetTimeKind(TimeKind::Real);
    float high = 1, low = 1;
    // 0.4 s is 16 frames. The loop samples 15 of them, leaving the last for the check that the
    // punch ends.
    for (int i = 0; i < 15; ++i) {
        hw.Step();
        high = std::max(high, t.LocalScale().x);
        low = std::min(low, t.LocalScale().x);
    }
    EXPECT_GT(high, 1.15f);
    EXPECT_LT(low, 0.95f);  // elasticity 1 swings past the start
    hw.Step();
    EXPECT_FALSE(p.IsActive());
    // Compared exactly, since a small remainder would add up over repeated punches.
    EXPECT_EQ(t.LocalScale(), glm::vec3(1));

    // Elasticity 0 must never dip below the starting scale. Complete comes halfway, at 8 of 16
    // frames, and must restore the start too.
    Tween q = Tween::PunchScale(t, glm::vec3(0.3f), 0.4f, 5, 0);
    for (int i = 0; i < 8; ++i) {
        hw.Step();
        EXPECT_GE(t.LocalScale().x, 1.0f - 1e-6f);
    }
    q.Complete();
    EXPECT_EQ(t.LocalScale(), glm::vec3(1));
}

// A plain TEST, so the fixture's TweenSystem is absent. The call must still return a usable,
// inactive handle.
TEST(TweenNoSystemTest, RefusedWithAnError) {
    HeadlessWorld hw;
    LogCapture capture;
    float v = 0;
    Tween t = Tween::FloatTo(
        {}, [&] { return v; }, [&](float x) { v = x; }, 1, 1);
    EXPECT_FALSE(t.IsActive());
    EXPECT_TRUE(capture.Contains(LogType::Error, "TweenSystem"));
}

}  // namespace
