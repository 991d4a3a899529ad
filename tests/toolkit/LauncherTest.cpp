// Launchers, their bursts and guard, and the projectiles they fire.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CombatTestSupport.h"
#include "engine/core/Debug.h"
#include "engine/core/World.h"
#include "toolkit/Actors/HitBox.h"
#include "toolkit/Actors/Ownable.h"

using namespace Gearkit::Actors;

namespace toolkit_test {
namespace {

// Drives a launcher and its projectiles through simulated frames and checks what they report. The
// fixture gives a hero the stat "mig" at 3 and a launcher with bursts of 3 shots, 0.1 s apart.
// Listeners write launch events with their times into a log and keep handles to the fired shots;
// the tests then advance time and compare both. The later tests reuse this setup through a helper
// that fires a single shot, then examine that shot's lifetime, motion, collisions and owner.
// Template fields have to be set before firing, because the shots are copies.
class LauncherTest : public CombatTest {
protected:
    LauncherTest() {
        might.variableName = "mig";
        data.actorBaseStats = {{&might, 3}};
        hero = MakeCharacter("Hero", &data);
        hero.stats->statAdditions = {{&might, 0}};
        bullet = MakeBulletTemplate();
        launcher = MakeLauncher(hero.actor, bullet, 3, 0.1f);
        Record(*launcher, log);
        hw.Step();  // first frames: stats, launcher start
    }
    // Writes "pre", "shot" and "post" with their times into `out`.
    void Record(ProjectileLauncher& l, std::vector<std::pair<std::string, double>>& out) {
        l.OnPreLaunch.AddListener([this, &out](engine::Ref<Projectile>) {
            out.push_back({"pre", Now()});
        });
        l.OnLaunch.AddListener([this, &out](engine::Ref<Projectile> p) {
            out.push_back({"shot", Now()});
            // Every recorded launcher appends to the same `shots`, whichever log it writes to, so
            // indexes into it follow launch order across launchers.
            shots.push_back(p);
        });
        l.OnPostLaunch.AddListener([this, &out](engine::Ref<Projectile>) {
            out.push_back({"post", Now()});
        });
    }
    int Count(const std::vector<std::pair<std::string, double>>& events, const std::string& what) {
        int n = 0;
        for (const auto& e : events) n += e.first == what;
        return n;
    }

    ActorAttribute& might = MakeAsset<ActorAttribute>("Might");
    ActorData& data = MakeAsset<ActorData>("Data");
    Character hero;
    Projectile* bullet = nullptr;
    ProjectileLauncher* launcher = nullptr;
    std::vector<std::pair<std::string, double>> log;
    // Handles, not raw pointers: a destroyed projectile then tests false instead of leaving a
    // dangling address.
    std::vector<engine::Ref<Projectile>> shots;
};

TEST_F(LauncherTest, ABurstFiresOneShotPerPeriodAndRefusesAnotherWhileItRuns) {
    auto* sub = MakeLauncher(hero.actor, bullet, 1, 0.1f);
    std::vector<std::pair<std::string, double>> subLog;
    Record(*sub, subLog);
    launcher->subLaunchers = {sub};
    // The sub-launcher was made after the constructor's step, so it gets a frame of its own before
    // the burst.
    hw.Step();

    double t0 = Now();
    launcher->LaunchProjectiles();
    EXPECT_TRUE(launcher->IsBursting());
    ASSERT_EQ(log.size(), 2u);  // pre-launch and the first shot, inside the call
    EXPECT_EQ(Count(subLog, "pre"), 1);

    // A burst lasts its shot count times the period: 1 * 0.1 = 0.1 s for the sub-launcher and 3 *
    // 0.1 = 0.3 s for the main one, so 0.15 s falls between the two ends.
    hw.StepSeconds(0.15);  // the sub-launcher's burst is over, this one's is not
    EXPECT_FALSE(sub->IsBursting());
    launcher->LaunchProjectiles();  // ignored, and the sub-launcher is not asked
    EXPECT_EQ(Count(log, "pre"), 1);
    // The sub-launcher is free by now and would have accepted a launch, so an unchanged count
    // means that the refused call stopped before reaching it.
    EXPECT_EQ(Count(subLog, "pre"), 1);

    // Brings the total to 0.35 s, just past the end of the main burst at 0.3 s.
    hw.StepSeconds(0.2);
    EXPECT_FALSE(launcher->IsBursting());
    std::vector<std::string> order;
    std::vector<double> at;
    for (const auto& [what, when] : log) {
        order.push_back(what);
        at.push_back(when - t0);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"pre", "shot", "shot", "shot", "post"}));
    // Offsets from t0. The closing event waits one full period after the last shot: 0.2 + 0.1 =
    // 0.3.
    const std::vector<double> expected{0, 0, 0.1, 0.2, 0.3};
    for (size_t i = 0; i < at.size(); ++i) EXPECT_NEAR(at[i], expected[i], 1e-6) << i;

    launcher->LaunchProjectiles();  // free again
    EXPECT_EQ(Count(log, "pre"), 2);
}

TEST_F(LauncherTest, AnEmptyBurstRaisesBothEventsAtOnceAndLeavesTheGuardFree) {
    for (int amount : {0, -1}) {
        // Each amount starts with an empty log, so the counts below belong to one pass.
        log.clear();
        launcher->SetBurstAmount(amount);
        launcher->LaunchProjectiles();
        EXPECT_FALSE(launcher->IsBursting());
        ASSERT_EQ(log.size(), 2u) << amount;
        EXPECT_EQ(log[0].first, "pre");
        EXPECT_EQ(log[1].first, "post");
        // No time has passed since the previous call, so a second "pre" can appear only if the
        // empty burst released the guard at once.
        launcher->LaunchProjectiles();
        EXPECT_EQ(Count(log, "pre"), 2) << amount;
    }
}

TEST_F(LauncherTest, TheBurstAmountIsReadBeforeEveryShot) {
    launcher->SetBurstAmount(2);
    launcher->LaunchProjectiles();
    // The first shot is already out and the second is still due. The running burst picks up the
    // new limit and ends after 4 shots with a single "post", well within the 1.0 s stepped below.
    launcher->SetBurstAmount(4);  // lengthens the running burst
    hw.StepSeconds(1.0);
    EXPECT_EQ(Count(log, "shot"), 4);
    EXPECT_EQ(Count(log, "post"), 1);
}

TEST_F(LauncherTest, AStoppedBurstReleasesTheGuard) {
    launcher->LaunchProjectiles();
    EXPECT_TRUE(launcher->IsBursting());
    launcher->GetObject().SetActive(false);  // the engine ends its routines
    EXPECT_FALSE(launcher->IsBursting());
    // A burst that is cut off does not raise its closing event, so a listener can't count on one
    // "post" for each "pre".
    EXPECT_EQ(Count(log, "post"), 0);
    launcher->GetObject().SetActive(true);
    launcher->LaunchProjectiles();
    EXPECT_EQ(Count(log, "pre"), 2);
}

TEST_F(LauncherTest, LaunchersThatListEachOtherFireOnceEach) {
    // With zero shots on both launchers the whole exchange happens inside one call. The request
    // travels from the first launcher to the second and back, and must be turned away there, or
    // the two would call each other without end.
    auto* other = MakeLauncher(hero.actor, bullet, 0, 0.1f);
    launcher->SetBurstAmount(0);
    launcher->subLaunchers = {other};
    other->subLaunchers = {launcher};
    hw.Step();
    launcher->LaunchProjectiles();
    EXPECT_EQ(Count(log, "pre"), 1);
}

TEST_F(LauncherTest, AShotLeavesTheLaunchPointWithTheOwnerAndTheImpulse) {
    // A yaw of 90 degrees turns the forward axis from +z to +x, so a launch speed of 5 should give
    // the velocity (5, 0, 0).
    launcher->GetTransform().SetRotation(engine::Euler(0, 90, 0));  // forward is +x
    launcher->SetLaunchSpeed(5.0f);
    // Created now but not handed to the launcher until after the first shot, which therefore has
    // no target to read.
    engine::Object& aim = hw.GetWorld().CreateObject("Aim");
    aim.GetTransform().SetPosition(glm::vec3(7, 0, 0));
    launcher->SetBurstAmount(1);
    launcher->LaunchProjectiles();
    ASSERT_EQ(shots.size(), 1u);
    Projectile* shot = shots[0].Get();
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->GetObject().Name(), "Bullet(Clone)");
    EXPECT_TRUE(shot->GetObject().ActiveInHierarchy());
    EXPECT_EQ(shot->Owner(), hero.actor);
    EXPECT_EQ(shot->Launcher(), launcher);
    glm::vec3 muzzle = launcher->launchPos->Position();
    // Position and velocity are read before any step, so physics has not yet moved the shot from
    // the launch point.
    EXPECT_NEAR(glm::distance(shot->GetTransform().Position(), muzzle), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(shot->RigidBody()->Velocity(), glm::vec3(5, 0, 0)), 0.0f, 1e-5f);
    EXPECT_EQ(shot->Target(), glm::vec3(0, 1, 0));  // no aim point

    // The one-shot burst holds the guard for 0.1 s; launching again before that would be ignored.
    hw.StepSeconds(0.2);
    launcher->SetTarget(&aim.GetTransform());
    launcher->LaunchProjectiles();
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[1]->Target(), glm::vec3(7, 0, 0));
}

TEST_F(LauncherTest, FollowsItsOwnersStatsUntilItIsDestroyed) {
    launcher->burstAmount.Expression = "mig";
    // Taken before the second launcher has started, so the difference of one below is that
    // launcher's subscription alone.
    size_t before = hero.stats->ActorStatsUpdated.ListenerCount();
    auto* late = MakeLauncher(hero.actor, bullet, 1, 0.1f);
    late->burstAmount.Expression = "mig+1";
    hw.Step();
    EXPECT_EQ(hero.stats->ActorStatsUpdated.ListenerCount(), before + 1);
    // "mig+1" with the stat at 3 gives 4. Once the addition of 2 is applied, it gives 3 + 2 + 1 =
    // 6.
    EXPECT_EQ(late->BurstAmount(), 4);
    hero.stats->StatAdditions()[0].Additional = 2;
    hero.stats->UpdateActorCurrentStats();
    EXPECT_EQ(late->BurstAmount(), 6);

    engine::Destroy(late->GetObject());
    hw.Step();
    EXPECT_EQ(hero.stats->ActorStatsUpdated.ListenerCount(), before);
    hero.stats->UpdateActorCurrentStats();  // nothing left to call
}

TEST_F(LauncherTest, AnOwnerThatGoesLeavesItsLauncherAndShotsReadingNone) {
    launcher->LaunchProjectiles();
    ASSERT_EQ(shots.size(), 1u);
    // Only the first shot is out at this point. The other two, due at 0.1 s and 0.2 s, are fired
    // after the owner has gone.
    engine::Destroy(*hero.object);  // the owner and its stats, mid-burst
    hw.StepSeconds(0.3);
    EXPECT_EQ(launcher->Owner(), nullptr);
    EXPECT_EQ(Count(log, "shot"), 3);  // the burst runs out
    // The shot itself must still exist, so that the missing owner is read from a live projectile.
    ASSERT_TRUE(shots[0]);
    EXPECT_EQ(shots[0]->Owner(), nullptr);
    EXPECT_EQ(shots[2]->Owner(), nullptr);
    launcher->LaunchProjectiles();  // and it still fires, for nobody
    EXPECT_EQ(Count(log, "pre"), 2);
}

TEST_F(LauncherTest, AnOwnerWithoutStatsIsReportedNotFollowed) {
    // Capturing starts before the launcher is made, so the warning is caught whether it comes at
    // creation or on the first frame.
    engine::LogCapture logs;
    engine::Object& o = hw.GetWorld().CreateObject("Statless");
    auto* actor = o.AddComponent<Actor>();
    MakeLauncher(actor, bullet, 1, 0.1f);
    hw.Step();
    EXPECT_TRUE(logs.Contains(engine::LogType::Warning, "no stat provider"));
}

// ---- projectiles ----------------------------------------------------------------

class ProjectileTest : public LauncherTest {
protected:
    // Fires one shot and waits 0.15 s, longer than the 0.1 s burst, so that the launcher is free
    // for the next call. The returned shot has therefore already flown for 0.15 s. The burst
    // amount stays at 1 for later direct launches.
    Projectile* Fire() {
        launcher->SetBurstAmount(1);
        launcher->LaunchProjectiles();
        hw.StepSeconds(0.15);
        return shots.empty() ? nullptr : shots.back().Get();
    }
};

TEST_F(ProjectileTest, LivesForItsTimeToLiveOrForEver) {
    // Zero means no time limit. The value is set on the template, and the first shot keeps its own
    // even after the template changes to 0.5.
    bullet->timeToLive = 0.0f;
    engine::Ref<Projectile> lasting = Fire();
    bullet->timeToLive = 0.5f;
    // Launched directly, not through Fire(), so that the clock is read at the moment of launch:
    // the shot is alive at 0.45 s and gone by 0.55 s.
    launcher->LaunchProjectiles();
    double fired = Now();
    engine::Ref<Projectile> shortLived = shots.back();
    hw.StepSeconds(0.45);
    EXPECT_TRUE(shortLived);
    hw.StepSeconds(0.1);
    EXPECT_FALSE(shortLived);
    EXPECT_GE(Now() - fired, 0.5 - 1e-6);
    hw.StepSeconds(5.0);
    EXPECT_TRUE(lasting);
}

TEST_F(ProjectileTest, TheSpeedCapKeepsTheDirection) {
    Projectile* p = Fire();
    ASSERT_NE(p, nullptr);
    p->maxSpeed = 10.0f;
    // The length of (0, 30, 40) is 50, so a cap of 10 scales it by 0.2 to (0, 6, 8).
    p->RigidBody()->SetVelocity(glm::vec3(0, 30, 40));
    hw.Step();  // one physics step
    glm::vec3 v = p->RigidBody()->Velocity();
    EXPECT_FLOAT_EQ(glm::length(v), 10.0f);
    EXPECT_NEAR(v.y, 6.0f, 1e-4f);
    EXPECT_NEAR(v.z, 8.0f, 1e-4f);
}

TEST_F(ProjectileTest, AcceleratesAlongItsForwardAxis) {
    Projectile* p = Fire();
    ASSERT_NE(p, nullptr);
    // Clears the launch velocity, so that whatever is measured comes from the acceleration alone.
    p->RigidBody()->SetVelocity(glm::vec3(0));
    p->forwardAccel = 1.0f;
    p->GetTransform().SetRotation(engine::Euler(0, 0, 0));
    double before = hw.GetWorld().GetTime().fixedTime;
    hw.Step();
    // One frame may run several physics steps, so their number is derived from the fixed clock;
    // rounding absorbs floating-point error in the division. Two steps would give an expected
    // speed of 0.08.
    int steps = int(std::lround((hw.GetWorld().GetTime().fixedTime - before) / 0.02));
    ASSERT_GE(steps, 1);
    // Each step of 0.02 s pushes with 1 * 0.02 * 100 = 2, which is 0.04 of speed.
    glm::vec3 expected(0, 0, 0.04f * float(steps));
    EXPECT_NEAR(glm::distance(p->RigidBody()->Velocity(), expected), 0.0f, 1e-5f);
}

TEST_F(ProjectileTest, DiesOnTheLayersItIsMadeToDieOn) {
    auto wall = [&](int layer, glm::vec3 at) {
        engine::Object& w = hw.GetWorld().CreateObject("Wall");
        w.SetLayer(layer);
        w.GetTransform().SetPosition(at);
        w.AddComponent<engine::BoxCollider>()->SetSize(glm::vec3(1));
    };
    wall(9, glm::vec3(0, 0, 5));
    wall(10, glm::vec3(5, 0, 0));
    Projectile* p = Fire();
    ASSERT_NE(p, nullptr);
    // A bit mask with one bit for each layer: 1 << 9 selects layer 9 and leaves out layer 10.
    p->destroyAgainstLayers = 1 << 9;
    engine::Ref<Projectile> passes(p);
    p->GetTransform().SetPosition(glm::vec3(5, 0, 0));  // into the layer-10 wall
    p->RigidBody()->SetVelocity(glm::vec3(0));
    hw.Step(2);
    EXPECT_TRUE(passes);

    Projectile* q = Fire();
    ASSERT_NE(q, nullptr);
    q->destroyAgainstLayers = 1 << 9;
    engine::Ref<Projectile> dies(q);
    int destroyed = 0;
    q->Destroyed.AddListener([&] { ++destroyed; });
    // The wall is 1 unit deep around z = 5, so its near face lies at 4.5, and the shot starts
    // there moving inwards.
    q->GetTransform().SetPosition(glm::vec3(0, 0, 4.5f));
    q->RigidBody()->SetVelocity(glm::vec3(0, 0, 1));
    hw.Step(2);
    EXPECT_FALSE(dies);
    EXPECT_EQ(destroyed, 1);
}

// Records the owner it was given.
class Leftover : public OwnableBehaviour {};

TEST_F(ProjectileTest, LeavesItsLeftoverBehindButNotWhenItsSceneIsUnloaded) {
    // A function-local static is initialised once, so repeating this test in the same process does
    // not register the type again.
    static const bool registered = [] {
        engine::RegisterComponent<Leftover>("Tests.Leftover", "Tests").Base<OwnableBehaviour>();
        return true;
    }();
    (void)registered;
    auto* puff = MakeTemplate("Puff").AddComponent<Leftover>();
    bullet->spawnOnDestroy = puff;

    Projectile* p = Fire();
    ASSERT_NE(p, nullptr);
    p->GetTransform().SetPosition(glm::vec3(1, 2, 3));
    engine::Destroy(p->GetObject());
    hw.Step();
    auto leftovers = hw.GetWorld().FindObjectsOfType<Leftover>();
    // One result also shows that the template "Puff" is not counted, only its copy.
    ASSERT_EQ(leftovers.size(), 1u);
    EXPECT_EQ(leftovers[0]->GetObject().Name(), "Puff(Clone)");
    EXPECT_EQ(leftovers[0]->Owner(), hero.actor);
    EXPECT_EQ(leftovers[0]->GetTransform().Position(), glm::vec3(1, 2, 3));

    engine::Scene& level = hw.GetWorld().CreateScene("Level");
    // New shots go into the active scene, so the level has to be active before firing; the scene
    // check below confirms it.
    hw.GetWorld().SetActiveScene(level);
    Projectile* q = Fire();
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(q->GetObject().GetScene(), &level);
    hw.GetWorld().UnloadScene(level);
    hw.Step();
    // The one found is the leftover of the first shot. Unloading took the second shot away without
    // leaving another.
    EXPECT_EQ(hw.GetWorld().FindObjectsOfType<Leftover>().size(), 1u);
}

TEST_F(ProjectileTest, HandsItsOwnerToItsPartsThroughItsDistributor) {
    auto* dist = bullet->GetObject().AddComponent<OwnableDistributor>();
    engine::Object& blade = hw.GetWorld().CreateObject("Blade");
    blade.GetTransform().SetParent(&bullet->GetTransform(), false);
    auto* box = blade.AddComponent<HitBox>();
    // The list names the projectile itself as well as its hit box, both on the template. A copy
    // has to refer to its own parts instead, which the checks on the copied distributor and box
    // confirm.
    dist->ownables = {engine::Ref<OwnableBehaviour>(bullet), engine::Ref<OwnableBehaviour>(box)};
    bullet->distributor = dist;

    Projectile* p = Fire();
    ASSERT_NE(p, nullptr);
    auto* copyDist = p->distributor.Get();
    ASSERT_NE(copyDist, nullptr);
    ASSERT_NE(copyDist, dist);
    EXPECT_EQ(copyDist->Owner(), hero.actor);
    ASSERT_EQ(copyDist->ownables.size(), 1u);  // the projectile took itself off
    HitBox* copyBox = p->GetObject().GetComponentInChildren<HitBox>();
    ASSERT_NE(copyBox, nullptr);
    EXPECT_EQ(copyBox->Owner(), hero.actor);
}

}  // namespace
}  // namespace toolkit_test
