#include "GameTestSupport.h"
#include "engine/assets/Scenes.h"
#include "game/Flow/StageLoading.h"
#include "game/Actor2D.h"
#include "game/Enemy.h"
#include "game/ObjectPool.h"
#include "toolkit/Actors/Damageable.h"

namespace game_test {
namespace {

class StageTest : public GameTest {};

// Every copy the pool made is either queued or out in play, never both and
// never lost; the waves spawn, the gun and the contacts kill.
TEST_F(StageTest, OneMinuteOfPlayKeepsThePoolWhole) {
    engine::Debug::SetEnabled(false);  // the ring logs each entry
    LoadStageAlone("scenes/stage-01.yaml");
    auto* pool = W().FindObjectOfType<ObjectPool>(true);
    auto* car = W().FindObjectOfType<ActorCar2D>();
    ASSERT_TRUE(pool && car);
    for (int f = 0; f < 40 * 60; ++f) {
        float a = float(f) * 0.01f;
        car->SetMovementInput({std::cos(a), std::sin(a)});
        hw.Step();
        if (f % 400 == 0 && pool->IsCreated()) {
            size_t out = W().FindObjectsOfType<EnemyBehaviour>().size();
            EXPECT_EQ(int64_t(pool->AvailableCount() + out), pool->CreatedCount()) << f;
        }
    }
    engine::Debug::SetEnabled(true);
    EXPECT_EQ(pool->CreatedCount(), 90 + 45 + 2);
    EXPECT_GT(StageCounters::Current().spawned, 40);
    EXPECT_GT(StageCounters::Current().killed, 0);
    for (EnemyBehaviour* e : W().FindObjectsOfType<EnemyBehaviour>())
        EXPECT_FALSE(pool->IsQueued(e->GetObject()));
    // The stage unloading returns what is out; each copy once.
    for (EnemyBehaviour* e : W().FindObjectsOfType<EnemyBehaviour>()) {
        e->PutInPool();
        e->PutInPool();
    }
    EXPECT_EQ(int64_t(pool->AvailableCount()), pool->CreatedCount());
}

// Left alone, the car is run down: the stage's own enemies hurt it and kill it.
TEST_F(StageTest, StageEnemiesHurtTheCarAndCanKillIt) {
    engine::Debug::SetEnabled(false);
    LoadStageAlone("scenes/stage-01.yaml");
    auto* car = W().FindObjectOfType<ActorCar2D>();
    ASSERT_TRUE(car);
    hw.Step();
    Gearkit::Actors::Damageable& health = *car->Damageable();
    const int full = health.Health();
    ASSERT_GT(full, 0);
    ASSERT_TRUE(StepUntil([&] { return health.Health() < full; }, 40 * 20));
    EXPECT_EQ((full - health.Health()) % 4, 0);  // zombies of the first wave, 4 a bite
    health.SetHealth(5);
    EXPECT_TRUE(StepUntil([&] { return !health.IsAlive(); }, 40 * 30));
    engine::Debug::SetEnabled(true);
}

}  // namespace
}  // namespace game_test
