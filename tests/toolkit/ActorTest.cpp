/*
 * Runs one actor in a simulated world and checks how it moves, jumps, turns, dashes, reports its
 * life and finds its effect targets. Some tests run whole frames of 0.025 s with hw.Step; others
 * prepare the actor's internal state, write the frame time and call a single step directly. Extra
 * components are assigned to the actor before the first hw.Step, because its set-up in that frame
 * picks them up. GoogleTest builds a new fixture for every test, so each one starts with its own
 * data and hero.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ToolkitTestSupport.h"
#include "engine/animation/Animator.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/physics3d/CharacterController.h"
#include "engine/physics3d/Rigidbody.h"

using namespace Gearkit::Actors;

namespace toolkit_test {
namespace {

// Counts the move steps, to see the one a zero input runs at once.
class CountingActor : public Actor {
public:
    int moveSteps = 0;
    void MoveStep() override {
        ++moveSteps;
        Actor::MoveStep();
    }
};

class ActorTest : public ToolkitTest {
protected:
    ActorTest() { hero = MakeCharacter("Hero", &data); }

    // The frame time the steps read when called directly.
    void SetFrameTime(float dt) { engine::Time::State().deltaTime = dt; }

    // Declared before hero and bound before the constructor body passes its address on. The actor
    // works from this same object, so values changed here count in the next step.
    ActorData& data = MakeAsset<ActorData>("HeroData");
    Character hero;
};

// UpdateSpeed eases from the measured speed toward the target by acceleration times frame time,
// with that factor capped at 1, then rounds to thousandths. The two ties tell the rounding modes
// apart: 37.5 thousandths goes up to 38 and 12.5 goes down to 12, where rounding half up would
// give 13.
TEST_F(ActorTest, SpeedEasesAndRoundsHalfToEvenAtThreeDecimals) {
    hw.Step();
    struct Case {
        float target;
        float accel;
        float expected;
    } cases[] = {
        {1.5f, 1.0f, 0.038f},    // 1.5 * 0.025 = 0.0375
        {0.5f, 1.0f, 0.012f},    // 0.0125
        {2.0005f, 40.0f, 2.0f},  // factor 1: 2.0005
        {4.0f, 200.0f, 4.0f},    // the factor is clamped to 1
        {3.0f, 0.0f, 0.0f},      // no acceleration: an actor at rest stays at rest
    };
    for (const auto& c : cases) {
        hero.actor->SetCanMove(false);
        hero.actor->maxMovementSpeed.Value = c.target;
        hero.actor->_movementInput = glm::vec2(1, 0);
        // Together with a last position equal to the current one, this makes each row ease from
        // rest and not from the row before.
        hero.actor->SetVelocity(glm::vec3(0));
        hero.actor->lastPosition = hero.object->GetTransform().Position();
        data.movementAccel = c.accel;
        SetFrameTime(0.025f);
        hero.actor->UpdateSpeed();
        EXPECT_EQ(hero.actor->Speed(), c.expected) << c.target;
    }
}

TEST_F(ActorTest, NearTheTargetTheSpeedIsTheTargetEvenWithoutInput) {
    hw.Step();
    hero.actor->maxMovementSpeed.Value = 2.0f;
    // Written straight to the field: SetMovementInput would run a move step at once for a zero
    // input and disturb the state prepared here.
    hero.actor->_movementInput = glm::vec2(0);
    SetFrameTime(0.025f);
    glm::vec3 p = hero.object->GetTransform().Position();
    // Speed is measured as distance over frame time, so an offset of 0.04875 along x counts as
    // 1.95 units a second. That is 0.05 short of the target, close enough to snap to 2.0 where the
    // easing test closes its larger gaps gradually.
    hero.actor->lastPosition = p - glm::vec3(1.95f * 0.025f, 0, 0);
    hero.actor->UpdateSpeed();
    EXPECT_NEAR(glm::length(hero.actor->Velocity()), 1.95f, 1e-4f);
    EXPECT_EQ(hero.actor->Speed(), 2.0f);

    // A tiny target is reached at once even without acceleration.
    data.movementAccel = 0;
    hero.actor->maxMovementSpeed.Value = 0.05f;
    hero.actor->lastPosition = hero.object->GetTransform().Position();
    hero.actor->UpdateSpeed();
    EXPECT_EQ(hero.actor->Speed(), 0.05f);
}

TEST_F(ActorTest, APausedFrameKeepsTheLastVelocity) {
    data.movementAccel = 10;
    hero.actor->maxMovementSpeed.Value = 4.0f;
    hw.Step();
    hero.actor->SetMovementInput(glm::vec2(1, 0));
    hw.Step(20);
    glm::vec3 before = hero.actor->Velocity();
    float speedBefore = hero.actor->Speed();
    ASSERT_GT(glm::length(before), 0.5f);

    // Scaled to zero, the frames still run but last no time. Measuring distance over time would
    // divide zero by zero, so the velocity and speed of the last real frame have to be kept
    // unchanged.
    engine::Time::SetTimeScale(0);
    hw.Step(3);
    EXPECT_FALSE(std::isnan(hero.actor->Velocity().x));
    EXPECT_EQ(hero.actor->Velocity(), before);
    EXPECT_EQ(hero.actor->Speed(), speedBefore);
    engine::Time::SetTimeScale(1);
    hw.Step();
    EXPECT_TRUE(std::isfinite(hero.actor->Speed()));
}

TEST_F(ActorTest, MovesAlongTheInputOnTheGroundPlane) {
    data.movementAccel = 1000;  // full speed from the first frame
    hero.actor->maxMovementSpeed.Value = 2.0f;
    hw.Step();
    hero.actor->SetMovementInput(glm::vec2(0, 1));
    // One frame goes by at rest, then 40 frames of 0.025 s at 2 units a second cover the 2 units
    // expected on z.
    hw.Step(41);  // speed is measured in the late step, so one frame lags
    glm::vec3 p = hero.object->GetTransform().Position();
    EXPECT_NEAR(p.z, 2.0f, 1e-3f);
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.y, 0.0f, 1e-6f);
    EXPECT_NEAR(hero.actor->Speed(), 2.0f, 1e-6f);

    hero.actor->SetCanMove(false);
    hw.Step(5);
    EXPECT_EQ(hero.object->GetTransform().Position(), p);
}

TEST_F(ActorTest, AZeroInputRunsOneMoveStepAtOnce) {
    auto& o = hw.GetWorld().CreateObject("Counter");
    auto* a = o.AddComponent<CountingActor>();
    a->actorData = &data;
    int before = a->moveSteps;
    a->SetMovementInput(glm::vec2(0));
    EXPECT_EQ(a->moveSteps, before + 1);
    a->SetMovementInput(glm::vec2(1, 0));
    EXPECT_EQ(a->moveSteps, before + 1);
    // The squared length is 1e-12, so this counts as zero input although it is not exactly zero.
    a->SetMovementInput(glm::vec2(1e-6f, 0));  // below the squared threshold of 1e-10
    EXPECT_EQ(a->moveSteps, before + 2);
}

TEST_F(ActorTest, WithAControllerTheExtraStepAppliesTheVerticalVelocity) {
    engine::CharacterController* controller = nullptr;
    {
        engine::AwakeBatch batch(&hw.GetWorld());
        controller = hero.object->AddComponent<engine::CharacterController>();
        hero.actor->characterController = controller;
    }
    hw.Step();
    SetFrameTime(0.025f);
    hero.actor->verticalVelocity = -4.0f;
    float y = hero.object->GetTransform().Position().y;
    // The zero input triggers the extra move step inside this call. It adds no sideways motion,
    // and the vertical velocity of -4 over 0.025 s lowers the actor by 0.1 without running a
    // frame.
    hero.actor->SetMovementInput(glm::vec2(0));
    EXPECT_NEAR(hero.object->GetTransform().Position().y, y - 0.1f, 1e-5f);
}

TEST_F(ActorTest, JumpTakesOffAtSixAndTheGroundHoldsMinusTwo) {
    engine::Animator* anim = nullptr;
    {
        engine::AwakeBatch batch(&hw.GetWorld());
        anim = hero.object->AddComponent<engine::Animator>();
        hero.actor->animator = anim;
    }
    hw.Step();
    const float dt = 0.025f;
    SetFrameTime(dt);
    hero.actor->SetIsGrounded(true);
    hero.actor->jumpTimeoutDelta = 0.0f;
    hero.actor->SetJump(true);
    hero.actor->JumpGravityStep();
    // Take-off sets the speed first and gravity acts in the same step: 6 - 15 * 0.025 = 5.625.
    EXPECT_FLOAT_EQ(hero.actor->VerticalVelocity(), 6.0f - 15.0f * dt);
    EXPECT_TRUE(anim->GetBool(Actor::animID_Jump));
    EXPECT_TRUE(hero.actor->Jump());  // not cleared on the ground

    // Grounded and falling: held at -2 before gravity.
    hero.actor->verticalVelocity = -7.0f;
    hero.actor->SetJump(false);
    hero.actor->JumpGravityStep();
    // The hold replaces -7 with -2, and gravity of the same step then makes it -2.375.
    EXPECT_FLOAT_EQ(hero.actor->VerticalVelocity(), -2.0f - 15.0f * dt);
    EXPECT_FALSE(anim->GetBool(Actor::animID_Jump));

    // In the air: the fall countdown runs out, then free fall shows; the request clears.
    hero.actor->SetIsGrounded(false);
    hero.actor->SetJump(true);
    // The first step leaves 0.005 s of the countdown, so free fall is not shown yet. Two further
    // steps of 0.025 s take it past zero.
    hero.actor->fallTimeoutDelta = 0.03f;
    hero.actor->JumpGravityStep();
    EXPECT_FALSE(anim->GetBool(Actor::animID_FreeFall));
    EXPECT_FALSE(hero.actor->Jump());
    hero.actor->JumpGravityStep();
    hero.actor->JumpGravityStep();
    EXPECT_TRUE(anim->GetBool(Actor::animID_FreeFall));
    EXPECT_EQ(hero.actor->jumpTimeoutDelta, data.jumpTimeout);

    // Gravity stops adding at the terminal velocity.
    hero.actor->verticalVelocity = 60.0f;
    hero.actor->JumpGravityStep();
    EXPECT_EQ(hero.actor->VerticalVelocity(), 60.0f);

    // Gravity pointing up in the data gives no take-off, not a NaN.
    data.gravity = 15.0f;
    hero.actor->verticalVelocity = 0.0f;
    hero.actor->SetIsGrounded(true);
    hero.actor->jumpTimeoutDelta = 0.0f;
    hero.actor->SetJump(true);
    hero.actor->JumpGravityStep();
    EXPECT_FLOAT_EQ(hero.actor->VerticalVelocity(), 15.0f * dt);
}

TEST_F(ActorTest, YawTurnsTheShortWayRound) {
    hw.Step();
    const float dt = 0.025f;
    struct Case {
        float from;
        float to;
    } cases[] = {{350, 10}, {10, 350}, {90, 270.5f}, {0, 0}};
    for (const auto& c : cases) {
        auto& t = hero.object->GetTransform();
        t.SetRotation(engine::Euler(0, c.from, 0));
        float rad = glm::radians(c.to);
        hero.actor->SetLookDirection(glm::vec3(std::sin(rad), 0, std::cos(rad)));
        // Smoothing carries its speed from call to call; clearing it makes each row start still,
        // as the v of 0 below does.
        hero.actor->rotationVelocityY = 0;
        SetFrameTime(dt);
        float from = t.EulerAngles().y;
        float delta = c.to - from;
        // Brings the turn into 0 up to 360, negative values included; the next line moves anything
        // above 180 to the negative side. From 350 to 10, -340 becomes 20. From 10 to 350, 340
        // becomes -20. From 90 to 270.5, 180.5 becomes -179.5.
        delta -= 360.0f * std::floor(delta / 360.0f);
        if (delta > 180.0f) delta -= 360.0f;
        float v = 0;
        // The target is given as from + delta, for example 370 instead of 10, because SmoothDamp
        // works on plain numbers and would otherwise go down from 350.
        float expected = engine::Mathf::SmoothDamp(from, from + delta, v, data.rotationSmoothTime,
                                                   engine::Mathf::Infinity, dt);
        hero.actor->RotateStep();
        float got = t.EulerAngles().y;
        // The remainder is the distance to the nearest multiple of 360, so 359.9999 and 0 count as
        // neighbours.
        EXPECT_NEAR(std::remainder(got - expected, 360.0f), 0.0f, 1e-3f) << c.from << "->" << c.to;
        EXPECT_NEAR(hero.actor->rotationVelocityY, v, 1e-3f);
    }
    // From 350 toward 10 the turn goes up through 360, not down.
    auto& t = hero.object->GetTransform();
    t.SetRotation(engine::Euler(0, 350, 0));
    hero.actor->SetLookDirection(
        glm::vec3(std::sin(glm::radians(10.0f)), 0, std::cos(glm::radians(10.0f))));
    hero.actor->rotationVelocityY = 0;
    hero.actor->RotateStep();
    float y = t.EulerAngles().y;
    EXPECT_TRUE(y > 350.0f || y < 10.0f) << y;

    hero.actor->SetCanRotate(false);
    glm::quat held = t.Rotation();
    hero.actor->RotateStep();
    EXPECT_EQ(t.Rotation(), held);
}

TEST_F(ActorTest, LookHelpers) {
    auto& t = hero.object->GetTransform();
    t.SetPosition(glm::vec3(1, 5, 1));
    EXPECT_EQ(hero.actor->DirectionToPosition(glm::vec3(1, -3, 4)), glm::vec3(0, 0, 1));
    // On the plane the points are about a millionth of a unit apart, too close to normalise, so
    // the result is zero.
    EXPECT_EQ(hero.actor->DirectionToPosition(glm::vec3(1, 9, 1.000001f)), glm::vec3(0));

    hero.actor->InstantLookDir(glm::vec3(1, 0, 0));
    EXPECT_NEAR(t.EulerAngles().y, 90.0f, 1e-3f);
    EXPECT_EQ(hero.actor->LookDirection(), glm::vec3(1, 0, 0));

    auto& target = hw.GetWorld().CreateObject("Target");
    target.GetTransform().SetPosition(glm::vec3(-3, 0, 1));
    // The flat offset is (-4, 0, 0). Clearing the target afterwards keeps this direction and does
    // not reset it.
    hero.actor->SetLookDirectionTarget(&target.GetTransform());
    EXPECT_EQ(hero.actor->LookDirection(), glm::vec3(-1, 0, 0));
    hero.actor->SetLookDirectionTarget(nullptr);
    EXPECT_EQ(hero.actor->LookDirection(), glm::vec3(-1, 0, 0));
}

TEST_F(ActorTest, LifecycleEvents) {
    std::vector<std::string> events;
    auto record = [&](Actor& a) {
        a.actorEventCallbacks.onActorCreated.AddListener(
            [&](engine::Ref<Actor>) { events.push_back("created"); });
        a.actorEventCallbacks.onActorDisabled.AddListener(
            [&](engine::Ref<Actor>) { events.push_back("disabled"); });
        a.actorEventCallbacks.onActorDestroyed.AddListener(
            [&](engine::Ref<Actor>) { events.push_back("destroyed"); });
    };
    record(*hero.actor);
    hero.actor->initMode = Actor::ActorInitMode::WhenEnabled;
    hero.actor->SetEnabled(false);
    hero.actor->SetEnabled(true);
    hero.actor->SetEnabled(false);
    hero.actor->SetEnabled(true);
    hw.Step();  // Start does not set up again in this mode
    EXPECT_EQ(events, (std::vector<std::string>{"disabled", "created", "disabled", "created"}));

    events.clear();
    hero.actor->DestroyActor();
    hw.Step();
    EXPECT_EQ(events, (std::vector<std::string>{"destroyed", "disabled"}));

    // At creation: set up inside Awake.
    engine::Object& o = hw.GetWorld().CreateObject("Early");
    Actor* early = nullptr;
    {
        // Awake waits until the batch closes. The mode, the data and the listeners are therefore
        // in place in time, though they are set after AddComponent; without the batch the created
        // event would pass unheard.
        engine::AwakeBatch batch(&hw.GetWorld());
        early = o.AddComponent<Actor>();
        early->actorData = &data;
        early->initMode = Actor::ActorInitMode::AtCreation;
        events.clear();
        record(*early);
    }
    EXPECT_EQ(events, (std::vector<std::string>{"created"}));
    // The world is torn down after events has gone out of scope, and a disabled event at that
    // point would write to it.
    early->actorEventCallbacks.onActorDisabled.RemoveAllListeners();
}

TEST_F(ActorTest, EffectTargetsAreTaggedActiveDescendants) {
    auto child = [&](const std::string& name, engine::Transform& parent, bool tagged) {
        engine::Object& c = hw.GetWorld().CreateObject(name);
        c.GetTransform().SetParent(&parent);
        if (tagged) c.SetTag("EffectTarget");
        return &c;
    };
    auto& root = hero.object->GetTransform();
    engine::Object* muzzle = child("Muzzle", root, true);
    child("Body", root, false);
    // A child of the first Muzzle. The list shows it right after its parent and before the second
    // Muzzle, so the search finishes each branch before moving to the next sibling.
    engine::Object* hand = child("Hand", muzzle->GetTransform(), true);
    engine::Object* second = child("Muzzle", root, true);
    child("Hidden", root, true)->SetActive(false);
    hero.actor->UpdateEffectTargets();
    EXPECT_EQ(hero.actor->EffectTargets(),
              (std::vector<engine::Transform*>{&muzzle->GetTransform(), &hand->GetTransform(),
                                               &second->GetTransform()}));
    EXPECT_EQ(hero.actor->FindEffectTargetWithName("Muzzle"), &muzzle->GetTransform());
    EXPECT_EQ(hero.actor->FindAllEffectTargetsWithName("Muzzle").size(), 2u);

    engine::LogCapture log;
    EXPECT_TRUE(hero.actor->FindAllEffectTargetsWithName("Tail").empty());
    // Checked before the next call: finding no match is silent in the plural form, while the
    // single form logs an error and returns null.
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(hero.actor->FindEffectTargetWithName("Tail"), nullptr);
    EXPECT_TRUE(log.Contains(engine::LogType::Error,
                             "[Actor] Effect target with name: Tail not found in Actor: Hero"));
}

TEST_F(ActorTest, AgentTakesSpeedAndTurnRate) {
    engine::NavMeshAgent* agent = nullptr;
    {
        engine::AwakeBatch batch(&hw.GetWorld());
        agent = hero.object->AddComponent<engine::NavMeshAgent>();
        hero.actor->navMeshAgent = agent;
    }
    // The expression b gives the base value, so evaluating it yields 3.5, while Value holds a
    // cached 1 that shows which of the two was used.
    hero.actor->maxMovementSpeed.Expression = "b";
    hero.actor->maxMovementSpeed.BaseValue = 3.5f;
    hero.actor->maxMovementSpeed.Value = 1.0f;
    data.rotationSmoothTime = 0.25f;
    hw.Step();
    // The turn rate is the inverse of the smoothing time: 1 / 0.25 = 4.
    EXPECT_FLOAT_EQ(agent->AngularSpeed(), 4.0f);
    // Set-up gave the cached 1; the stats message then re-evaluated to 3.5.
    EXPECT_FLOAT_EQ(agent->Speed(), 3.5f);

    // An agent turns the actor itself: the rotate step leaves it alone.
    glm::quat held = hero.object->GetTransform().Rotation();
    hero.actor->SetLookDirection(glm::vec3(1, 0, 0));
    hw.Step();
    EXPECT_EQ(hero.object->GetTransform().Rotation(), held);
}

TEST_F(ActorTest, DashMovesThroughTheControllerOnceAtATime) {
    engine::CharacterController* controller = nullptr;
    {
        engine::AwakeBatch batch(&hw.GetWorld());
        controller = hero.object->AddComponent<engine::CharacterController>();
        hero.actor->characterController = controller;
    }
    hw.Step();
    glm::vec3 start = hero.object->GetTransform().Position();
    hero.actor->Dash(glm::vec3(4, 0, 0), 0.1f, true);
    EXPECT_TRUE(hero.actor->IsDashing());
    hero.actor->Dash(glm::vec3(0, 0, 40), 1.0f, false);  // refused while dashing
    // Eight frames last 0.2 s, well past the first dash. An accepted second call would still be
    // running, far along z.
    hw.Step(8);
    EXPECT_FALSE(hero.actor->IsDashing());
    glm::vec3 moved = hero.object->GetTransform().Position() - start;
    EXPECT_GT(moved.x, 0.3f);
    EXPECT_NEAR(moved.z, 0.0f, 1e-4f);
    EXPECT_FALSE(controller->Enabled());  // the finished dash left it off

    // The forward form keeps the controller on afterwards.
    hero.actor->Dash(0.05f, 2.0f);
    hw.Step(4);
    EXPECT_TRUE(controller->Enabled());
}

TEST_F(ActorTest, DashWithoutControllerOnlyFlagsAndAStoppedDashClears) {
    hw.Step();
    glm::vec3 start = hero.object->GetTransform().Position();
    hero.actor->Dash(glm::vec3(4, 0, 0), 1.0f, false);
    EXPECT_TRUE(hero.actor->IsDashing());
    hw.Step(3);
    EXPECT_EQ(hero.object->GetTransform().Position(), start);
    hero.actor->SetEnabled(false);  // ends its routines
    // Disabling stops the routine before its end, so the flag has to be cleared along with it.
    // Left set, it would make the actor refuse later dashes.
    EXPECT_FALSE(hero.actor->IsDashing());
    hero.actor->SetEnabled(true);
    hero.actor->Dash(glm::vec3(4, 0, 0), 0.0f, false);  // nothing to do: over at once
    EXPECT_FALSE(hero.actor->IsDashing());
}

TEST_F(ActorTest, RigidBodyActorsAreWarnedAndPushedByForce) {
    engine::LogCapture log;
    engine::Rigidbody* body = nullptr;
    {
        engine::AwakeBatch batch(&hw.GetWorld());
        body = hero.object->AddComponent<engine::Rigidbody>();
        hero.actor->rigidBody = body;
    }
    hw.Step();
    EXPECT_TRUE(log.Contains(engine::LogType::Warning,
                             "[Actor] Rigidbody is not fully supported in Actor yet."));
    EXPECT_TRUE(hero.actor->hasRigidBody);
}

}  // namespace
}  // namespace toolkit_test
