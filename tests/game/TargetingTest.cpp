/*
 * Exercises the chain from finding a target to hitting it: a scanner lists actors inside its
 * trigger, an auto-shooter picks from that list and asks the launcher for bursts, and projectiles
 * meet colliders or home in on a place. A ring that puts straying enemies back in front of the car
 * is covered too. The fixture wires one armed owner, and tests that need no firing switch the
 * shooter off first. Some tests let physics frames raise the contacts; others call the trigger and
 * contact methods directly to control their order.
 */
#include <cmath>

#include "GameTestSupport.h"
#include "engine/assets/Instantiate.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "game/Actor2D.h"
#include "game/Enemy.h"
#include "game/Targeting.h"
#include "toolkit/Actors/ActorStatProvider.h"
#include "toolkit/Actors/Damageable.h"

namespace game_test {
namespace {

using Gearkit::Actors::ActorStatProvider;

// A shooter actor at the origin with a scanner trigger of radius 8, a 2D
// launcher and its auto-shooter; zombies from the shipped template are the
// targets.
class TargetingTest : public GameTest {
protected:
    TargetingTest() {
        // The batch stays open until the constructor ends, so all the references below are
        // assigned within it.
        engine::AwakeBatch batch(&W());
        engine::Object& o = W().CreateObject("Shooter");
        o.AddComponent<engine::Rigidbody2D>()->SetBodyType(engine::RigidbodyType2D::Kinematic);
        owner = &AddActorWithStats<Actor2D>(o, &data);
        engine::Object& gun = W().CreateObject("Gun");
        gun.GetTransform().SetParent(&o.GetTransform(), false);
        gun.AddComponent<engine::CircleCollider2D>()->SetIsTrigger(true);
        gun.GetComponent<engine::CircleCollider2D>()->SetRadius(8);
        scanner = gun.AddComponent<ActorScanner2D>();
        scanner->sortByDistance = true;
        launcher = gun.AddComponent<ProjectileLauncher2D>();
        launcher->_owner = owner;
        launcher->launchPos = &gun.GetTransform();
        // Cleared before the base and expression are set, so no default value is left beside them.
        // The expression has to yield the base, 3, for the throttle time tested below to come out
        // at 0.8 s.
        launcher->burstAmount = {};
        launcher->burstAmount.BaseValue = 3;
        launcher->burstAmount.Expression = "b";
        launcher->burstPeriod = 0.1f;
        shooter = gun.AddComponent<LauncherAutoShoot>();
        shooter->scanner = scanner;
        shooter->launcher = launcher;
        shooter->cooldown.BaseValue = 0.5f;
        shooter->cooldown.Expression = "b";
        // Raised once for a burst, not once for each of its three projectiles, which is why the
        // tests can count bursts with it.
        launcher->OnPreLaunch.AddListener([this](auto) { ++bursts; });
    }
    ~TargetingTest() override { UnloadAll(); }

    Actor2D& Zombie(glm::vec3 at) {
        engine::Object& z =
            engine::Instantiate(Tpl("templates/game/Zombie.yaml"), at, glm::quat(1, 0, 0, 0));
        return *z.GetComponent<Actor2D>();
    }

    ActorData2D data;
    Actor2D* owner = nullptr;
    ActorScanner2D* scanner = nullptr;
    ProjectileLauncher2D* launcher = nullptr;
    LauncherAutoShoot* shooter = nullptr;
    int bursts = 0;
};

TEST_F(TargetingTest, ScannerListsTheNearestLivingTargetsInsideItsTrigger) {
    shooter->SetEnabled(false);
    std::vector<Actor2D*> zombies;
    // Created from far to near, x running from 6.0 down to 0.3, so the nearest is the last one
    // made. The y offsets, at most 0.2, are too small to change that order.
    for (int i = 0; i < 20; ++i)
        zombies.push_back(&Zombie({0.3f * float(20 - i), 0.1f * float(i % 3), 0}));
    Actor2D& outside = Zombie({20, 0, 0});
    hw.Step(3);
    auto near = scanner->NearObjects();
    ASSERT_EQ(near.size(), 15u);  // cut to maxCount, nearest first
    for (size_t i = 0; i < near.size(); ++i) EXPECT_EQ(near[i], zombies[19 - i]) << i;
    // The cut to 15 applies to the returned list only; all 20 inside the trigger stay tracked.
    EXPECT_EQ(scanner->TrackedCount(), 20u);
    (void)outside;
    // The owner itself is never listed; the dead go at the next refresh.
    EXPECT_EQ(std::count(near.begin(), near.end(), owner), 0);
    zombies[19]->Damageable()->Kill();
    hw.Step();
    EXPECT_NE(scanner->NearObjects().front(), zombies[19]);
    // Without sorting nothing is cut.
    scanner->sortByDistance = false;
    // These three are the farthest, at x = 6.0, 5.7 and 5.4; at 50 they are well outside the
    // radius of 8.
    for (int i = 0; i < 3; ++i) zombies[i]->GetTransform().SetPosition({50, 0, 0});
    hw.Step(3);
    EXPECT_EQ(scanner->NearObjects().size(), 16u);  // 20 - 3 that left - 1 dead
}

TEST_F(TargetingTest, ScannerTracksAnActorByOneColliderAtATime) {
    shooter->SetEnabled(false);
    // Far outside the trigger, so the physics step reports no contact of its own and only the
    // calls below change the list.
    Actor2D& z = Zombie({100, 0, 0});
    hw.Step();
    auto* second = z.GetObject().AddComponent<engine::CircleCollider2D>();
    auto* first = z.GetObject().GetComponent<engine::CircleCollider2D>();
    scanner->OnTriggerEnter2D(*first);
    scanner->OnTriggerEnter2D(*second);  // already listed: not tracked twice
    scanner->OnTriggerEnter2D(*first);
    EXPECT_EQ(scanner->TrackedCount(), 1u);
    scanner->OnTriggerExit2D(*second);  // not the tracked one
    EXPECT_EQ(scanner->NearObjects().size(), 1u);
    scanner->OnTriggerExit2D(*first);
    EXPECT_TRUE(scanner->NearObjects().empty());
}

TEST_F(TargetingTest, AutoShooterFiresOneBurstPerWindowAtTargetsInItsCone) {
    Zombie({0, 5, 0});
    hw.Step();
    EXPECT_NEAR(shooter->ThrottleCooldown(), 0.5 + 0.1 * 3, 1e-6);  // cooldown + burst
    hw.StepSeconds(2.0);
    EXPECT_EQ(bursts, 3);  // at 0, 0.8 and 1.6 s
    // A cone of 45 degrees around the gun's up axis misses a target below it.
    shooter->updateRotation = false;
    // With no rotation the gun's up axis is +y. Automatic turning has to be off, or the gun would
    // swing round to face the target.
    shooter->GetTransform().SetRotation(glm::quat(1, 0, 0, 0));
    // No frame is stepped after this move, so HasValidTarget has to work from the actors' present
    // positions.
    for (Actor2D* a : scanner->NearObjects()) a->GetTransform().SetPosition({0, -5, 0});
    shooter->detectionAngle = 45;
    glm::vec3 p;
    EXPECT_FALSE(shooter->HasValidTarget(p));
    // The target is straight behind the axis, 180 degrees away, so the angle counts from the axis
    // to either side and 180 covers the full circle.
    shooter->detectionAngle = 180;
    EXPECT_TRUE(shooter->HasValidTarget(p));
    EXPECT_EQ(p, glm::vec3(0, -5, 0));
}

TEST_F(TargetingTest, AutoShooterWithoutScannerFiresEveryWindowTowardsTheOrigin) {
    shooter->scanner = nullptr;
    shooter->updateRotation = true;
    owner->GetTransform().SetPosition({4, 0, 0});
    hw.StepSeconds(1.2);
    // Windows of 0.8 s open at 0 and 0.8 s; the third is due only at 1.6 s.
    EXPECT_EQ(bursts, 2);
    // The gun moved with its owner to (4, 0), so the direction to the origin is (-1, 0).
    glm::vec3 up = shooter->GetTransform().Up();
    EXPECT_NEAR(up.x, -1.0f, 1e-4);
    EXPECT_NEAR(up.y, 0.0f, 1e-4);
    // A stats update restarts the window: the next request passes at once.
    owner->StatProvider()->UpdateActorCurrentStats();
    // Only about 1.2 s have passed, so a third burst within this single frame can come only from
    // the restarted window.
    hw.Step();
    EXPECT_EQ(bursts, 3);
}

TEST_F(TargetingTest, ProjectilePassesThroughLayersOutsideItsMaskAndDiesOnThoseInIt) {
    shooter->SetEnabled(false);
    engine::Object& b =
        engine::Instantiate(Tpl("templates/game/BenchBullet.yaml"), {0, 0, 0}, {1, 0, 0, 0});
    auto* bullet = b.GetComponent<Projectile2D>();
    // Only bit 9 is set, so the wall on layer 3 is outside the mask and the zombie's layer is
    // inside it.
    bullet->destroyAgainstLayers = 1 << 9;
    Actor2D& z = Zombie({0, 0, 0});  // layer 9
    engine::Object& wall = W().CreateObject("Wall");
    wall.SetLayer(3);
    auto* wallCollider = wall.AddComponent<engine::BoxCollider2D>();
    bullet->Contact(*wallCollider);
    // The passed collider is remembered as an ignored pair in the physics engine, while the bullet
    // lives on.
    EXPECT_TRUE(engine::Physics2D::GetIgnoreCollision(*bullet->collider2D, *wallCollider));
    EXPECT_FALSE(bullet->IsDestroyed());
    bullet->Contact(*z.GetObject().GetComponent<engine::CircleCollider2D>());
    EXPECT_TRUE(bullet->IsDestroyed());
}

TEST_F(TargetingTest, HomingProjectileFliesToTheLastKnownPlaceOfItsTarget) {
    shooter->SetEnabled(false);
    engine::Object& o = W().CreateObject("Homing");
    auto* body = o.AddComponent<engine::Rigidbody2D>();
    body->SetGravityScale(0);
    auto* homing = o.AddComponent<Gearkit::Actors::HomingProjectile2D>();
    homing->rb2d = body;
    // Zero must not end the flight at once: the projectile still has to get past x = 4.
    homing->timeToLive = 0;
    homing->forwardAccel = 5;
    homing->maxSpeed = 6;
    engine::Object& target = W().CreateObject("Target");
    target.GetTransform().SetPosition({6, 0, 0});
    homing->SetTransformTarget(&target.GetTransform());
    // The target lives for these four frames so that its place is recorded before it is destroyed.
    hw.Step(4);
    engine::DestroyImmediate(target);
    engine::Ref<engine::Object> alive(&o);
    float speed = 0, lastX = 0;
    ASSERT_TRUE(StepUntil(
        [&] {
            // The reference is tested first because the homing pointer must not be used once its
            // object is gone.
            if (!alive || homing->IsDestroyed()) return true;
            EXPECT_EQ(homing->Target(), glm::vec3(6, 0, 0));
            speed = std::max(speed, glm::length(body->Velocity()));
            lastX = o.GetTransform().Position().x;
            return false;
        },
        200));
    // The allowance for one step's force is 5 * 0.02 * 100 * 0.02 = 0.2, so the limit is 6.2 plus
    // rounding.
    EXPECT_LE(speed, 6.0f + 5 * 0.02f * 100 * 0.02f + 1e-3f);  // capped before one step's force
    // The position is sampled before the last step, so 0.5 is allowed for movement not seen. The
    // bound works out at x = 4.
    EXPECT_GT(lastX, 6.0f - 1.5f - 0.5f);                      // destroyed on arrival within 1.5
}

// The ring rides the car without turning; a living enemy that leaves it
// comes back ahead of the car, a dead one stays where it is.
TEST_F(TargetingTest, RepositionRingBringsLivingEnemiesBackAheadOfTheCar) {
    shooter->SetEnabled(false);
    engine::Object& ringObject = W().CreateObject("Ring");
    ringObject.GetTransform().SetParent(&owner->GetTransform(), false);
    auto* ring = ringObject.AddComponent<EnemyRepositionBehaviour>();
    ring->_owner = owner;
    ring->repositionDistance = 12;
    ring->repositionRandomRadius = 3;
    // A quarter turn makes the car's up axis (-1, 0, 0), which tells a ring that only follows the
    // position from one that also turns.
    owner->GetTransform().SetPositionAndRotation(
        {10, 0, 0}, glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1)));
    hw.Step(2);
    EXPECT_EQ(ringObject.GetTransform().Parent(), nullptr);
    EXPECT_EQ(ringObject.GetTransform().Position(), glm::vec3(10, 0, 0));
    EXPECT_NEAR(glm::length(ringObject.GetTransform().Up() - glm::vec3(0, 1, 0)), 0.0f, 1e-5);

    Actor2D& alive = Zombie({40, 40, 0});
    Actor2D& dead = Zombie({-40, 40, 0});
    hw.Step();
    dead.Damageable()->Kill();
    // The new place has a random part, so one try would prove little. The enemy is put back
    // outside before each call.
    for (int i = 0; i < 20; ++i) {
        alive.GetTransform().SetPosition({40, 40, 0});
        ring->OnTriggerExit2D(*alive.GetObject().GetComponent<engine::CircleCollider2D>());
        glm::vec3 p = alive.GetTransform().Position();
        const engine::Transform& car = owner->GetTransform();
        // With the car at (10, 0) facing -x this is (-2, 0), the centre of the circle of radius 3
        // in which the enemy may land.
        glm::vec3 ahead = car.Position() + car.Up() * 12.0f;
        EXPECT_LE(glm::length(glm::vec2(p - ahead)), 3.0f + 1e-4f);
        // The distance above leaves z out, so it is checked separately.
        EXPECT_EQ(p.z, 0.0f);
    }
    ring->OnTriggerExit2D(*dead.GetObject().GetComponent<engine::CircleCollider2D>());
    EXPECT_EQ(dead.GetTransform().Position(), glm::vec3(-40, 40, 0));
}

}  // namespace
}  // namespace game_test
