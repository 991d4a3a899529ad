/*
 * Exercises the HUD widgets and view helpers against a headless world: texts, timers and sliders
 * driven by variables, hit and death effects, camera and canvas following, and a few pure helpers.
 * A typical test wires a widget while its object is inactive, switches it on, changes a variable
 * or raises an event, and reads the label, slider or transform. Some effects must show at once and
 * others only after the world has been stepped, at 1/40 s a step, so where the steps stand between
 * the checks is part of what is tested.
 */
#include <gtest/gtest.h>

#include <vector>

#include "GameTestSupport.h"
#include "engine/assets/Instantiate.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextMesh.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/Actor2D.h"
#include "game/Enemy.h"
#include "game/PositionConstraint.h"
#include "game/Targeting.h"
#include "game/UI/HudWidgets.h"
#include "game/View/Feedback.h"
#include "game/View/HitFeedback.h"
#include "game/View/ViewUtilities.h"
#include "toolkit/Actors/Damageable.h"

namespace game_test {
namespace {

using Gearkit::Variables::ActorVariable;
using Gearkit::Variables::FloatVariable;
using Gearkit::Variables::IntVariable;

class HudTest : public GameTest {
protected:
    // The base fixture is built first, so its world exists by the time the tween system takes it.
    HudTest() : tweens(W()) {}
    engine::Text& Label() { return *W().CreateObject("Label").AddComponent<engine::Text>(); }
    // A component on an inactive object, wired, then switched on.
    template <class T, class F>
    T& Make(F wire) {
        engine::Object& o = W().CreateObject("Widget");
        // While the object is inactive the component's enable code waits, so it first runs with
        // the fields that `wire` has set.
        o.SetActive(false);
        T& t = *o.AddComponent<T>();
        wire(t);
        o.SetActive(true);
        return t;
    }
    engine::TweenSystem tweens;
};

TEST_F(HudTest, IntTextRedrawsFromItsVariableWhileEnabled) {
    IntVariable level;
    level.value = 3;
    engine::Text& label = Label();
    auto& t = Make<IntVariableText>([&](IntVariableText& x) {
        x.variable = &level;
        x.textLabel = &label;
        x.text = "Lv [val] / [VAL] / [Val]";
    });
    EXPECT_EQ(label.GetText(), "Lv 3 / 3 / 3");
    // No step follows: the label is redrawn from within the variable's change notification.
    level.SetValue(-12);
    EXPECT_EQ(label.GetText(), "Lv -12 / -12 / -12");
    t.SetEnabled(false);
    level.SetValue(99);
    EXPECT_EQ(label.GetText(), "Lv -12 / -12 / -12");
    t.SetEnabled(true);  // catches up on enable
    EXPECT_EQ(label.GetText(), "Lv 99 / 99 / 99");
}

TEST_F(HudTest, TimeSpanTextTemplates) {
    // [min] and [sec] are the parts of a clock reading, not totals: 3720 s is 1 h 2 min, so [min]
    // gives 02 and the hour is dropped. 93784 s is 86400 + 7200 + 180 + 4, one day and 02:03:04,
    // and five million ticks add half a second. A fraction appears only when there is one, and a
    // negative span gets a leading minus.
    struct Case {
        TimeSpan span;
        const char* templ;
        const char* shown;
    } cases[] = {
        {TimeSpan::FromSeconds(65), "[min]:[sec]", "01:05"},
        {TimeSpan::FromSeconds(3720), "[min]:[sec]", "02:00"},
        {TimeSpan::FromSeconds(600), "[min]:[sec]", "10:00"},
        // Only the value placeholder ignores letter case.
        {TimeSpan::FromSeconds(65), "[MIN]:[SEC] [VAL]", "[MIN]:[SEC] 00:01:05"},
        {TimeSpan::FromSeconds(0), "[val]", "00:00:00"},
        {TimeSpan{93784 * TimeSpan::TicksPerSecond + 5'000'000}, "[val]", "1.02:03:04.5000000"},
        {TimeSpan::FromSeconds(-5), "[val]", "-00:00:05"},
    };
    // Each case gets its own variable, label and widget, so no text carries over from the case
    // before.
    for (const Case& c : cases) {
        TimeSpanVariable v;
        v.SetValue(c.span);
        engine::Text& label = Label();
        Make<TimespanVariableText>([&](TimespanVariableText& x) {
            x.variable = &v;
            x.textLabel = &label;
            x.text = c.templ;
        });
        EXPECT_EQ(label.GetText(), c.shown) << c.templ;
    }
}

TEST_F(HudTest, RadialTimerCountsDownOnRealTimeAndEndsOnce) {
    engine::Text& label = Label();
    engine::Image& fill = *W().CreateObject("Fill").AddComponent<engine::Image>();
    int ends = 0;
    auto& timer = Make<TimerRadial>([&](TimerRadial& t) {
        t.secondsText = &label;
        t.radialImage = &fill;
        t.TimerEnd.AddListener([&] { ++ends; });
    });
    EXPECT_EQ(label.GetText(), "5");
    EXPECT_FLOAT_EQ(fill.FillAmount(), 1);
    // The scale stays at zero for the rest of the test; the fixture's destructor restores it.
    engine::Time::SetTimeScale(0);  // paused: the countdown still runs
    std::vector<std::string> shown{label.GetText()};
    // 280 steps are 7 s, two more than the timer needs, so a second end event or a number below
    // zero would be caught.
    for (int i = 0; i < 40 * 7; ++i) {
        hw.Step();
        // Only changes are recorded, so the list proves each number appears once and in order.
        if (label.GetText() != shown.back()) shown.push_back(label.GetText());
        // At i = 100 the loop has made 101 steps, or 2.525 s of 5 s, which leaves a fill of about
        // 0.495.
        if (i == 40 * 5 / 2) EXPECT_NEAR(fill.FillAmount(), 0.5f, 0.02f);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"5", "4", "3", "2", "1", "0"}));
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(timer.timesUp);
    EXPECT_FLOAT_EQ(fill.FillAmount(), 0);
    // Enabled again, it starts over.
    timer.SetEnabled(false);
    timer.SetEnabled(true);
    EXPECT_EQ(label.GetText(), "5");
    EXPECT_FALSE(timer.timesUp);
}

TEST_F(HudTest, SliderTweensToEachValueAndHidesAtZero) {
    FloatVariable health;
    health.value = 1;
    engine::Object& bg = W().CreateObject("Background");
    engine::Slider& slider = *W().CreateObject("Slider").AddComponent<engine::Slider>();
    Make<GameSystem::UI::FloatVariableSlider>([&](GameSystem::UI::FloatVariableSlider& s) {
        s.slider = &slider;
        s.background = &bg;
        s.variable = &health;
        s.hideIfZero = true;
    });
    // Longer than the tween, so the slider has settled on the starting value before the changes
    // begin.
    hw.StepSeconds(0.3);
    EXPECT_FLOAT_EQ(slider.Value(), 1);

    health.SetValue(0.5f);
    hw.Step(2);  // under way, not there
    EXPECT_GT(slider.Value(), 0.5f);
    EXPECT_LT(slider.Value(), 1.0f);
    health.SetValue(0.25f);  // the running tween jumps to its end first
    EXPECT_FLOAT_EQ(slider.Value(), 0.5f);
    hw.StepSeconds(0.3);
    EXPECT_FLOAT_EQ(slider.Value(), 0.25f);

    health.SetValue(0);
    // The background goes as soon as the value is zero, while the slider is still on its way down.
    EXPECT_FALSE(bg.ActiveSelf());
    hw.StepSeconds(0.05);
    EXPECT_GT(slider.Value(), 0);
    hw.StepSeconds(0.075);  // 0.1 s in all
    EXPECT_FLOAT_EQ(slider.Value(), 0);

    // The background is already hidden here, so this shows that a negative value does not bring it
    // back; only the positive one below does.
    health.SetValue(-1);  // below zero leaves the background as it is
    EXPECT_FALSE(bg.ActiveSelf());
    health.SetValue(0.1f);
    EXPECT_TRUE(bg.ActiveSelf());
}

TEST_F(HudTest, KillCounterCountsEachAnnouncementFromZero) {
    ActorVariable killed;
    engine::Text& label = Label();
    label.SetText("stale");
    auto& k = Make<EnemiesKilledText>([&](EnemiesKilledText& x) {
        x.enemyKilledVariable = &killed;
        x.enemiesKilledLabel = &label;
        // A leftover count, which enabling must discard along with the stale label.
        x.amount = 40;
    });
    hw.Step();
    EXPECT_EQ(label.GetText(), "0");
    // Two kills may announce an equal value, so the counter relies on the variable notifying on
    // every set and not only on a change.
    for (int i = 0; i < 3; ++i) killed.SetValue({});  // the same value counts again
    EXPECT_EQ(label.GetText(), "3");
    k.SetEnabled(false);
    killed.SetValue({});
    EXPECT_EQ(k.amount, 3);
}

TEST_F(HudTest, FrameRateReadoutWarmsUpThenTracksAndRestarts) {
    engine::Text& label = Label();
    auto& f = Make<FpsCounterText>([&](FpsCounterText& x) { x.textLabel = &label; });
    // Five steps are 0.125 s, so the widget's own timer has not ticked yet and the calls below are
    // its first ticks.
    hw.Step(5);  // a smoothed frame time of 1/40 s, before the first 0.2 s tick
    // For nine ticks the minimum and maximum keep their starting values, 999 and -1; the tenth is
    // the first to record a frame rate.
    for (int i = 0; i < 9; ++i) {
        f.Tick();
        EXPECT_EQ(label.GetText(), "FPS: 40\nMin FPS: 999\nMax FPS: -1\n") << i;
    }
    f.Tick();
    EXPECT_EQ(label.GetText(), "FPS: 40\nMin FPS: 40\nMax FPS: 40\n");
    // A planted minimum of 12 would survive ordinary tracking, since 40 is not lower. With the
    // interval count at 100 the next tick starts the extremes afresh, and both read 40.
    f.minFps = 12;
    f.intervals = 100;
    f.Tick();
    EXPECT_EQ(label.GetText(), "FPS: 40\nMin FPS: 40\nMax FPS: 40\n");
    // The count goes back to 10 and not to zero, so the warm-up is not repeated.
    EXPECT_EQ(f.intervals, 10);
    // Its own timer ticks every 0.2 s of game time.
    int before = f.intervals;
    hw.StepSeconds(1.0);
    EXPECT_EQ(f.intervals - before, 5);
}

// The zombie's own floating numbers, as its template sets them up.
TEST_F(HudTest, FloatingNumbersShowHitsAndHealsInTheirColours) {
    engine::Object& o = engine::Instantiate(Tpl("templates/game/Zombie.yaml"), glm::vec3(3, 4, 0),
                                            glm::quat(1, 0, 0, 0));
    auto& player = *o.GetComponent<FeedbackPlayer>();
    // Without the random spread the starting position can be compared with the exact offset.
    player.floatingText.spread = 0;
    hw.Step();
    auto* d = o.GetComponent<Actor2D>()->Damageable();
    // The event is raised directly, so only the display is tested and health plays no part. A
    // positive amount is a hit and a negative one a heal, and the number is shown without its
    // sign.
    d->Events().OnDamage().Invoke(7);
    d->Events().OnDamage().Invoke(-4);
    std::vector<engine::TextMesh*> texts = W().FindObjectsOfType<engine::TextMesh>();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]->Text(), "7");
    EXPECT_EQ(texts[0]->Color(), engine::Color::White());  // hits start white
    EXPECT_EQ(texts[1]->Text(), "4");
    EXPECT_GT(texts[1]->Color().g, 0.9f);  // heals are green
    EXPECT_LT(texts[1]->Color().r, 0.6f);
    glm::vec3 start = texts[0]->GetTransform().Position();
    EXPECT_NEAR(start.y, 4 + player.offset.y, 1e-4);
    hw.StepSeconds(0.4);
    EXPECT_GT(texts[0]->GetTransform().Position().y, start.y + 0.5f);
    EXPECT_LT(texts[0]->Color().a, 1.0f);
    // 0.9 s in all since the numbers appeared.
    hw.StepSeconds(0.5);  // past its lifetime: gone
    EXPECT_TRUE(W().FindObjectsOfType<engine::TextMesh>().empty());
}

TEST_F(HudTest, AHitFlashesWhiteAndADeathLeavesABurstThatFades) {
    engine::Object& o =
        engine::Instantiate(Tpl("templates/game/Zombie.yaml"), glm::vec3(0), glm::quat(1, 0, 0, 0));
    hw.Step();
    auto* body = o.GetComponent<Actor2D>()->spriteRenderer.Get();
    ASSERT_TRUE(body);
    // The flash swaps the sprite instead of tinting it, so the original pointer is kept to check
    // that the same sprite comes back.
    engine::Sprite* own = body->Sprite();
    auto* d = o.GetComponent<Actor2D>()->Damageable();
    d->TakeDamage(nullptr, 1, false);
    ASSERT_NE(body->Sprite(), own);
    EXPECT_EQ(body->Sprite()->fillColor, engine::Color::White());
    EXPECT_EQ(body->Sprite()->points, own->points);  // the same silhouette
    hw.StepSeconds(0.15);
    EXPECT_EQ(body->Sprite(), own);
    d->TakeDamage(nullptr, -1, false);  // a heal does not flash
    EXPECT_EQ(body->Sprite(), own);

    d->Kill();
    // Searched for without a step, as the burst must exist as soon as the kill returns.
    auto bursts = W().FindObjectsOfType<BurstEffect>();
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_EQ(bursts[0]->GetTransform().Position(), o.GetTransform().Position());
    hw.StepSeconds(0.5);
    EXPECT_TRUE(W().FindObjectsOfType<BurstEffect>().empty());
}

// One line per spawn is for a developer who asks, not for every run.
TEST_F(HudTest, EnemiesEnteringTheRingAreDebugEntries) {
    engine::Object& ring = W().CreateObject("Ring");
    auto* reposition = ring.AddComponent<EnemyRepositionBehaviour>();
    engine::Object& z =
        engine::Instantiate(Tpl("templates/game/Zombie.yaml"), glm::vec3(0), glm::quat(1, 0, 0, 0));
    engine::LogCapture capture;
    // The trigger handler is called directly, so exactly one entry is expected however the
    // colliders lie.
    reposition->OnTriggerEnter2D(*z.GetComponent<engine::Collider2D>());
    EXPECT_EQ(capture.Count(engine::LogType::Debug), 1u);
    EXPECT_EQ(capture.Count(engine::LogType::Log), 0u);
    // Debug output is off, yet the capture above still counted the entry: capturing does not
    // depend on printing.
    EXPECT_FALSE(engine::Debug::DebugOutput());
}

TEST_F(HudTest, CameraFollowsTheCreatedPlayerThenTheRepairedCar) {
    ActorVariable created, repaired;
    engine::Object& camObj = W().CreateObject("Camera");
    // Kept inactive until both variables are set, for the handler subscribes to them when it is
    // enabled.
    camObj.SetActive(false);
    auto* cam = camObj.AddComponent<engine::Camera>();
    auto* handler = camObj.AddComponent<PlayerCameraHandler>();
    handler->playerCreatedVariable = &created;
    handler->carReviveVariable = &repaired;
    camObj.SetActive(true);
    hw.Step();
    auto& walker = *W().CreateObject("Walker").AddComponent<Actor2D>();
    auto& car = *W().CreateObject("Car").AddComponent<Actor2D>();
    // Each announcement moves the camera at once, and the latest one wins, whichever variable it
    // came from.
    created.SetValue(&walker);
    EXPECT_EQ(cam->FollowTarget(), &walker.GetTransform());
    repaired.SetValue(&car);
    EXPECT_EQ(cam->FollowTarget(), &car.GetTransform());
    engine::Destroy(camObj);
    // Lets the destruction finish before the variable is set again. The last line has no
    // expectation: it passes if the notification does not reach the destroyed handler.
    hw.Step();
    created.SetValue(&walker);  // a handler that is gone hears nothing
}

TEST_F(HudTest, BillboardNestsUnderAContainerAndFacesTheCamera) {
    engine::Object& camObj = W().CreateObject("Main Camera");
    camObj.SetTag("MainCamera");
    camObj.AddComponent<engine::Camera>();
    // A quarter turn about z takes the camera's up from (0, 1, 0) to (-1, 0, 0), which is the up
    // expected of the container below. An unrolled camera could not tell a copied up from the
    // default one.
    camObj.GetTransform().SetRotation(engine::Euler(0, 0, 90));
    engine::Object& o = W().CreateObject("Label");
    o.GetTransform().SetPosition({2, 3, 0});
    auto* b = o.AddComponent<Billboard>();
    hw.Step();
    engine::Transform* parent = o.GetTransform().Parent();
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->GetObject().Name(), "ParentLabel");
    // The container is placed where the label stood, so nesting does not move the label.
    EXPECT_EQ(parent->Position(), glm::vec3(2, 3, 0));
    EXPECT_EQ(b->MainCamera(), camObj.GetComponent<engine::Camera>());
    // The container's forward is the camera's -z, its up the camera's up.
    glm::vec3 forward = parent->Forward(), up = parent->Up();
    EXPECT_NEAR(forward.z, -1, 1e-4);
    EXPECT_NEAR(up.x, -1, 1e-4);
    EXPECT_NEAR(up.y, 0, 1e-4);
}

TEST_F(HudTest, PlayerCanvasFollowsItsOwnerHidesAtDeathAndGoesWithIt) {
    engine::Object& o = engine::Instantiate(Tpl("templates/game/Zombie.yaml"), glm::vec3(1, 2, 0),
                                            glm::quat(1, 0, 0, 0));
    auto* actor = o.GetComponent<Actor2D>();
    engine::Object& c = W().CreateObject("Player Canvas");
    c.SetActive(false);
    c.GetTransform().SetParent(&o.GetTransform(), false);
    auto* canvas = c.AddComponent<engine::Canvas>();
    c.AddComponent<PositionConstraint>();
    auto* follow = c.AddComponent<PlayerCanvasWorld>();
    follow->SetOwner(actor);
    follow->canvas = canvas;
    follow->constraintTransform = &o.GetTransform();
    c.SetActive(true);
    hw.Step();
    // Being detached, the canvas no longer inherits its owner's movement, so the position checked
    // below comes from the constraint.
    EXPECT_EQ(c.GetTransform().Parent(), nullptr);  // detached, yet following
    o.GetTransform().SetPosition({5, -3, 0});
    hw.Step();
    EXPECT_EQ(c.GetTransform().Position(), glm::vec3(5, -3, 0));
    actor->Damageable()->Kill();
    // Only the canvas component is switched off, so the object is still there to hear of a
    // revival.
    EXPECT_FALSE(canvas->Enabled());
    actor->Damageable()->SetHealth(1);  // revived
    EXPECT_TRUE(canvas->Enabled());
    // The reference turns false once the object is destroyed. As the canvas is no longer a child,
    // destroying the owner's hierarchy would not take it along; it has to be removed in its own
    // right.
    engine::Ref<engine::Object> kept(c);
    actor->DestroyActor();
    hw.Step(2);
    EXPECT_FALSE(kept);
}

TEST_F(HudTest, LookAtTargetTurnsUpTowardsTheFirstScannedActor) {
    engine::Object& turret = W().CreateObject("Turret");
    auto* scanner = turret.AddComponent<ActorScanner2D>();
    auto* look = turret.AddComponent<LookAtTarget2D>();
    look->scanner = scanner;
    engine::Object& z = engine::Instantiate(Tpl("templates/game/Zombie.yaml"), glm::vec3(-3, 0, 0),
                                            glm::quat(1, 0, 0, 0));
    // Listed by hand, so the test needs no physics overlap to fill the scanner.
    scanner->nearObjects.push_back(engine::Ref<Actor2D>(z.GetComponent<Actor2D>()));
    look->Update();
    // The target lies at (-3, 0) from a turret at the origin, so its direction, and the up axis,
    // is (-1, 0).
    glm::vec3 up = turret.GetTransform().Up();
    EXPECT_NEAR(up.x, -1, 1e-4);
    EXPECT_NEAR(up.y, 0, 1e-4);
}

TEST_F(HudTest, ExplosionForceFallsOffToNothingAtOneUnit) {
    // The strength is 10 x (1 - distance): at 0.25 units that is 7.5. The lift is added to the
    // direction before it is normalised but not to the distance, so in the last case (0.5, 0.5)
    // gives a diagonal while the strength stays at 5.
    struct Case {
        glm::vec2 body;
        float upwards;
        glm::vec2 force;
    } cases[] = {
        {{0.5f, 0}, 0, {5, 0}},        // half way: half the force, straight out
        {{0, -0.25f}, 0, {0, -7.5f}},  // from below
        {{1, 0}, 0, {0, 0}},           // the edge
        {{3, 4}, 0, {0, 0}},           // beyond
        {{0, 0}, 0, {0, 0}},           // the centre has no direction
        {{0, 0}, 2, {0, 10}},          // unless lifted
        {{0.5f, 0}, 0.5f, {5 * 0.70710677f, 5 * 0.70710677f}},
    };
    for (const Case& c : cases) {
        glm::vec2 f = RigidBody2DExtensions::ExplosionForce(c.body, 10, {0, 0}, c.upwards);
        EXPECT_NEAR(f.x, c.force.x, 1e-5) << c.body.x << "," << c.body.y;
        EXPECT_NEAR(f.y, c.force.y, 1e-5) << c.body.x << "," << c.body.y;
    }
}

TEST_F(HudTest, RandomValueRefusesAnEmptySequence) {
    std::vector<int> none;
    EXPECT_THROW(Extensions::IEnumerableExtensions::RandomValue(none),
                 rt::InvalidOperationException);
    std::vector<int> three{1, 2, 3};
    // Indexed by the drawn value, so slot 0 stays unused.
    bool seen[4] = {};
    // The chance of missing a given value in 200 even draws is (2/3)^200, practically nil.
    for (int i = 0; i < 200; ++i)
        seen[Extensions::IEnumerableExtensions::RandomValue(three)] = true;
    EXPECT_TRUE(seen[1] && seen[2] && seen[3]);
}

}  // namespace
}  // namespace game_test
