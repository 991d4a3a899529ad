/*
 * Checks how the car turns stick input into torque, force and speed, and how a walking actor picks
 * its facing sector and moves around walls. Most tests call the movement step directly with a
 * fixed time, so the result of a single step can be compared with exact numbers. The fixtures fill
 * the data by hand, and colliders moved by hand must be synced to physics before a step looks for
 * them.
 */
#include <cmath>

#include "GameTestSupport.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "game/Actor2D.h"

namespace game_test {
namespace {

class CarTest : public GameTest {
protected:
    CarTest() {
        data.movementAccel = 8;
        data.rotationSmoothTime = 0.4f;
        // Lives until the constructor ends, so the car's body, data and top speed are all set
        // inside the batch and are there when the components awake.
        engine::AwakeBatch batch(&W());
        engine::Object& o = W().CreateObject("Car");
        body = o.AddComponent<engine::Rigidbody2D>();
        // Without gravity, a change of velocity comes from the drive or the brake alone.
        body->SetGravityScale(0);
        o.AddComponent<engine::CircleCollider2D>();
        car = o.AddComponent<ActorCar2D>();
        car->rb2D = body;
        car->actorData = &data;
        car->maxMovementSpeed.Value = 10;
    }
    ActorCarData2D data;
    engine::Rigidbody2D* body = nullptr;
    ActorCar2D* car = nullptr;
};

TEST_F(CarTest, SteeringAngleIsSignedFromTheNoseToTheStick) {
    hw.Step();
    // The nose points up, along +y. Stick left is therefore +90 and stick right -90, straight back
    // is +180 and not -180, and a centred stick gives 0 even though it has no direction.
    struct Case {
        glm::vec2 stick;
        float angle;
    } cases[] = {{{-1, 0}, 90}, {{1, 0}, -90}, {{0, 1}, 0}, {{0, -1}, 180}, {{0, 0}, 0}};
    for (auto c : cases) {
        car->SetMovementInput(c.stick);
        car->DriveStep(0.02f);
        EXPECT_NEAR(car->torqueInput, c.angle, 1e-3) << c.stick.x << "," << c.stick.y;
    }
    car->SetMovementInput({0, 0.5f});
    car->DriveStep(0.02f);
    // Half deflection counts as 0.5 * 0.5 = 0.25, so the force is 0.25 * 8 * 100 * 0.02 = 4. A
    // linear stick would give 8.
    EXPECT_NEAR(car->rb2DAppliedForce.y, 0.25f * 8 * 100 * 0.02f, 1e-4);  // squared deflection
}

TEST_F(CarTest, BrakeNeverBlowsUpOrSpeedsTheCarUp) {
    hw.Step();
    // The expected share is the step divided by the strength, at most 1: 0.02 / 0.05 keeps 0.4, so
    // a speed of 5 drops to 2. At 0.01 the quotient is 2 and is held at 1, because braking must
    // not add speed. Zero and negative strengths leave the velocity alone instead of dividing by
    // them.
    struct Case {
        float strength;
        float keep;  // share of the velocity after one step
    } cases[] = {{0.0f, 1.0f}, {-1.0f, 1.0f}, {0.05f, 0.4f}, {0.01f, 1.0f}};
    for (auto c : cases) {
        data.breakStrength = c.strength;
        body->SetVelocity({3, 4});
        car->SetMovementInput({0, 0});
        car->DriveStep(0.02f);
        glm::vec2 v = body->Velocity();
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y)) << c.strength;
        EXPECT_NEAR(glm::length(v), 5.0f * c.keep, 1e-4) << c.strength;
    }
}

TEST_F(CarTest, PhysicsStepKeepsTheSpeedUnderTheCapAndSpinsTheWheels) {
    data.maxWheelRotationSpeed = 720;
    engine::Object& w = W().CreateObject("Wheel");
    auto* wheel = w.AddComponent<WheelSpinner>();
    car->wheelSpinners = {wheel};
    hw.Step();
    body->SetVelocity({30, 0});
    car->SetMovementInput({0, 1});
    car->DriveStep(0.02f);
    // One step brings 30 straight down to the cap of 10, and the stored magnitude has to be the
    // capped one.
    EXPECT_NEAR(glm::length(body->Velocity()), 10.0f, 1e-4);
    EXPECT_NEAR(car->rb2DVelocityMag, 10.0f, 1e-4);
    EXPECT_NEAR(wheel->rotation.x, 720.0f, 1e-3);  // 100 / 10, clamped to 1
    car->SetMovementInput({0, 1});
    // At full stick the drive is 8 * 100 * 0.02 = 16, and 16 * 0.02 = 0.32 of added speed fits in
    // the 0.33 allowed above the cap.
    hw.StepSeconds(2.0);
    // Capped before each step; one step of drive (16 N over 0.02 s) may follow.
    EXPECT_LE(glm::length(body->Velocity()), 10.0f + 0.33f);
    EXPECT_GT(car->GetTransform().Position().y, 1.0f);  // it drove along its nose
}

TEST(Actor2DSectors, PicksTheSectorOfTheLookAngle) {
    std::vector<float> table = {0, 45, 90, 135, 180, 225, 270, 315};
    // The nearest entry wins, measured around the circle: 350 is closer to 360 than to 315 and
    // gives 0, and -90 is read as 270. Halfway between two sectors the one before it is kept, so
    // 22.5 gives 0 and 337.5 gives 315.
    struct Case {
        float angle, sector;
    } cases[] = {{350, 0}, {337.5f, 315}, {22.5f, 0}, {0, 0}, {-90, 270}, {359.9f, 0}, {100, 90}};
    for (auto c : cases) EXPECT_EQ(Actor2D::SectorFor(c.angle, table), c.sector) << c.angle;
    // An empty table has no sector to choose from and gives 0.
    EXPECT_EQ(Actor2D::SectorFor(10, {}), 0.0f);
}

class StepMoveTest : public GameTest {
protected:
    ActorData2D data2d;
};

TEST_F(StepMoveTest, SlidesAlongWallsAndStopsWhenBlocked) {
    data2d.collisionSphereRadius = 0.5f;
    engine::Object& wall = W().CreateObject("Wall");
    wall.SetLayer(3);
    auto* box = wall.AddComponent<engine::BoxCollider2D>();
    engine::Object& ghost = W().CreateObject("Ghost");
    ghost.SetLayer(3);
    ghost.AddComponent<engine::CircleCollider2D>()->SetIsTrigger(true);
    engine::Object& o = W().CreateObject("Walker");
    auto* a = o.AddComponent<Actor2D>();
    a->actorData = &data2d;
    // Bit 3 stands for layer 3, which both the wall and the ghost are on, so the ghost is passed
    // over for being a trigger and not for its layer.
    a->whatIsCollision = 1 << 3;
    hw.Step();
    // Run by hand now that the data and the collision mask are set.
    a->Awake();
    // With a radius of 0.5, the wall in the second case starts at y = 1.1 and blocks any move up
    // to y = 1, which would reach 1.5. In the third the box spans 0.9 to 1.5 on both axes: it
    // covers (1, 1), but its corner is 0.9 away from either single-axis move, so both are free.
    struct Case {
        glm::vec2 wallAt, wallSize, start, input, expect;
    } cases[] = {
        // free: full step
        {{50, 50}, {1, 1}, {0, 0}, {1, 1}, {1, 1}},
        // wall above, free along x only
        {{0, 1.6f}, {10, 1}, {0, 0}, {1, 1}, {1, 0}},
        // corner gap diagonal: both single axes free, the y move stands
        {{1.2f, 1.2f}, {0.6f, 0.6f}, {0, 0}, {1, 1}, {0, 1}},
        // boxed in: stays
        {{0, 0}, {10, 10}, {0, 0}, {1, 1}, {0, 0}},
    };
    for (auto c : cases) {
        wall.GetTransform().SetPosition({c.wallAt, 0});
        box->SetSize(c.wallSize);
        ghost.GetTransform().SetPosition({0.5f, 0.5f, 0});  // a trigger in the way blocks nothing
        o.GetTransform().SetPosition({c.start, 0});
        // The transforms were moved by hand with no physics step since, so the colliders must be
        // brought up to date before the move tests for overlaps.
        engine::Physics2D::SyncTransforms();
        // Set again for each case, because a blocked move leaves the speed at 0, as the last check
        // shows.
        a->speed = 1;
        a->SetMovementInput(c.input);
        a->SetCanMove(true);
        // One second at speed 1 makes the step equal to the input, so a free diagonal ends at (1,
        // 1) and is not shortened to unit length.
        a->MoveStepWith(1.0f);
        glm::vec3 p = o.GetTransform().Position();
        EXPECT_NEAR(p.x, c.expect.x, 1e-4) << c.wallAt.x << "," << c.wallAt.y;
        EXPECT_NEAR(p.y, c.expect.y, 1e-4) << c.wallAt.x << "," << c.wallAt.y;
    }
    EXPECT_EQ(a->speed, 0.0f);
}

}  // namespace
}  // namespace game_test
