/*
 * Follows pooled enemies through their life: pulled from the pool, chasing a target, killed,
 * returned after a delay and used again. The pool holds two zombies and hands them out in the
 * order they were queued, which several tests rely on to get one particular copy back. A returned
 * copy keeps its components, so the tests look for state left over from its last life, such as a
 * running death timer or a stopped animator.
 */
#include "GameTestSupport.h"
#include "engine/animation/Animator.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/physics2d/Collider2D.h"
#include "game/Actor2D.h"
#include "game/Enemy.h"
#include "game/ObjectPool.h"
#include "toolkit/Actors/Damageable.h"

namespace game_test {
namespace {

class EnemyTest : public GameTest {
protected:
    EnemyTest() {
        engine::Object& stage = W().CreateObject("Stage");
        pool = stage.AddComponent<ObjectPool>();
        pool->poolDataList = {{"Zombie", true, &Tpl("templates/game/Zombie.yaml"), 2}};
        pool->Initialize();
        // Initialize may not finish at once, so the world is stepped until the pool reports its
        // copies as created.
        StepUntil([&] { return pool->IsCreated(); });
        player = &W().CreateObject("Player");
        player->SetTag("Player");
        playerCollider = player->AddComponent<engine::CircleCollider2D>();
    }
    // Readies a copy that may have died before: the agent is switched on, health is restored and
    // the target, which death clears, is set again. The closing step gives the enemy one frame
    // with all of this in place.
    EnemyBehaviour& Spawn(glm::vec3 at = {3, 0, 0}) {
        EnemyBehaviour* e =
            pool->Pull<EnemyBehaviour>("Zombie", at, glm::quat(1, 0, 0, 0), &W().ActiveScene());
        if (auto* agent = e->Owner()->NavMeshAgent()) agent->SetEnabled(true);
        e->GetObject().SetActive(true);
        e->Owner()->Damageable()->RestoreHealth();
        e->SetTarget(&player->GetTransform());
        hw.Step();
        return *e;
    }
    Gearkit::Actors::Damageable& Dmg(EnemyBehaviour& e) { return *e.Owner()->Damageable(); }

    ObjectPool* pool = nullptr;
    engine::Object* player = nullptr;
    engine::CircleCollider2D* playerCollider = nullptr;
};

TEST_F(EnemyTest, PoolKeyDropsEveryCloneSuffix) {
    // Instantiating a copy of a copy adds the suffix again, so removing it once would leave a key
    // the pool does not know.
    EXPECT_EQ(EnemyBehaviour::PoolKeyOf("Zombie(Clone)"), "Zombie");
    EXPECT_EQ(EnemyBehaviour::PoolKeyOf("Zombie(Clone)(Clone)"), "Zombie");
    EXPECT_EQ(EnemyBehaviour::PoolKeyOf("Boss"), "Boss");
}

TEST_F(EnemyTest, ChasesItsTarget) {
    EnemyBehaviour& e = Spawn({4, 0, 0});
    hw.StepSeconds(0.5);
    float x = e.GetTransform().Position().x;
    // The player stands at the origin, so chasing it from x = 4 lowers x and turns the look
    // direction to -1.
    EXPECT_LT(x, 4.0f);
    EXPECT_NEAR(e.Owner()->LookDirection().x, -1.0f, 1e-4);
}

TEST_F(EnemyTest, TouchingThePlayerKillsOnTheNextFrameUnlessSwitchedOff) {
    EnemyBehaviour& e = Spawn();
    // The contact is reported by a direct call, with no need for the two colliders to meet. The
    // enemy is still alive right after it, since the kill waits for the next frame.
    e.OnTriggerEnter2D(*playerCollider);
    EXPECT_TRUE(Dmg(e).IsAlive());
    hw.Step();
    EXPECT_FALSE(Dmg(e).IsAlive());
    EXPECT_EQ(e.Target(), nullptr);
    EXPECT_FALSE(e.col2D->Enabled());

    EnemyBehaviour& other = Spawn();
    other.destroyOnPlayerContact = false;
    other.OnTriggerEnter2D(*playerCollider);
    // One frame more than a contact kill needs.
    hw.Step(2);
    EXPECT_TRUE(Dmg(other).IsAlive());
}

TEST_F(EnemyTest, BackInThePoolAfterTheDeathTimerOfGameTime) {
    EnemyBehaviour& e = Spawn();
    Dmg(e).Kill();
    engine::Time::SetTimeScale(0);
    // Three seconds of frames at time scale 0 must not advance the timer. Afterwards 0.9 s is too
    // short and 0.9 + 0.2 = 1.1 s is enough, which puts the delay between the two.
    hw.StepSeconds(3);
    EXPECT_TRUE(e.GetObject().ActiveSelf());
    engine::Time::SetTimeScale(1);
    hw.StepSeconds(0.9);
    EXPECT_TRUE(e.GetObject().ActiveSelf());
    hw.StepSeconds(0.2);
    EXPECT_FALSE(e.GetObject().ActiveSelf());
    EXPECT_TRUE(pool->IsQueued(e.GetObject()));
    EXPECT_EQ(pool->AvailableCount("Zombie"), 2u);
}

TEST_F(EnemyTest, UnloadReturnAfterADeathIsNotFollowedByASecondReturn) {
    EnemyBehaviour& e = Spawn();
    Dmg(e).Kill();
    // Part of the death timer has run, and it is still pending when the enemy is returned by other
    // means.
    hw.StepSeconds(0.3);
    e.PutInPool();  // the stage unloading returns every active enemy
    // Both copies are queued, and the dead one is counted once.
    EXPECT_EQ(pool->AvailableCount("Zombie"), 2u);
    // Reused at once (after the copy queued before it): the old death timer
    // must not pull it back.
    Spawn();
    EnemyBehaviour& again = Spawn();
    ASSERT_EQ(&again, &e);
    // Well past what was left of the old timer, so a late return would have happened by now.
    hw.StepSeconds(1.5);
    EXPECT_TRUE(e.GetObject().ActiveSelf());
    EXPECT_TRUE(Dmg(e).IsAlive());
    EXPECT_EQ(pool->AvailableCount("Zombie"), 0u);
}

TEST_F(EnemyTest, AnimatorStoppedAtDeathPlaysAgainWhenReused) {
    // Returned copies go to the back of the queue, so the two rounds reach two different copies
    // and both get an animator, whichever is spawned later.
    for (int i = 0; i < 2; ++i) {
        engine::Object& copy = *pool->Pull("Zombie", {0, 0, 0}, glm::quat(1, 0, 0, 0), nullptr);
        auto* anim = copy.AddComponent<engine::Animator>();
        copy.GetComponent<Gearkit::Actors::Actor>()->animator = anim;
        copy.GetComponent<EnemyBehaviour>()->PutInPool();
    }
    EnemyBehaviour& e = Spawn();
    Dmg(e).Kill();
    engine::Animator* anim = e.Owner()->Animator();
    ASSERT_TRUE(anim);
    EXPECT_FALSE(anim->Enabled());
    hw.StepSeconds(1.2);  // back in the pool
    ASSERT_TRUE(pool->IsQueued(e.GetObject()));
    Spawn();  // the other copy, queued before it
    EnemyBehaviour& again = Spawn();
    ASSERT_EQ(&again, &e);
    // Death disabled this animator, so pulling the copy from the pool has to enable it again.
    EXPECT_TRUE(anim->Enabled());
}

TEST_F(EnemyTest, NewPlayerActorRedirectsEveryEnemy) {
    auto& created = engine::Assets::Load<Gearkit::Variables::ActorVariable>(
        "game/variables/player-created.yaml");
    EnemyBehaviour& a = Spawn();
    EnemyBehaviour& b = Spawn();
    engine::Object& walker = W().CreateObject("Walker");
    auto* actor = walker.AddComponent<Actor2D>();
    created.SetValue(engine::Ref<Gearkit::Actors::Actor>(actor));
    EXPECT_EQ(a.Target(), &walker.GetTransform());
    EXPECT_EQ(b.Target(), &walker.GetTransform());
    // The variable is a loaded asset, so it is cleared to keep it from pointing at a walker that
    // goes with this world.
    created.SetValue(nullptr);
}

}  // namespace
}  // namespace game_test
