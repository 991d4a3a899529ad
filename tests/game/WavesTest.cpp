/*
 * Checks how wave rows turn into spawners and spawners into enemies. The manager compares the
 * clock with each row's span in minutes and starts or stops a spawner for it; a spawner draws
 * zombies from the pool at a rate set by the player level and keeps the shared living count.
 * Scheduler tests feed the manager times by hand or through a timer, while spawner tests build one
 * with MakeSpawner, outside the manager. Tests that expect spawns must call BuildPool first.
 */
#include <cmath>

#include "GameTestSupport.h"
#include "engine/assets/Instantiate.h"
#include "game/Actor2D.h"
#include "game/Enemy.h"
#include "game/EnemyWaves.h"
#include "game/ObjectPool.h"
#include "toolkit/Actors/Damageable.h"

using Gearkit::Variables::IntVariable;

namespace game_test {
namespace {

class WavesTest : public GameTest {
protected:
    WavesTest() {
        level.SetValue(1);
        alive.SetValue(0);
        engine::AwakeBatch batch(&W());
        engine::Object& stage = W().CreateObject("Stage");
        pool = stage.AddComponent<ObjectPool>();
        // Six copies are all there are; the exhaustion test depends on that number.
        pool->poolDataList = {{"Zombie", true, &Tpl("templates/game/Zombie.yaml"), 6}};
        manager = stage.AddComponent<EnemySpawnManager>();
        manager->templateSpawner = &Tpl("templates/game/EnemySpawner.yaml");
        manager->enemyWaveConfig = &config;
        manager->timeSpanVariable = &clock;
        player = &W().CreateObject("Player");
        player->GetTransform().SetPosition({5, 5, 0});
        playerActor = player->AddComponent<Actor2D>();
        manager->playerTarget = playerActor;
    }
    ~WavesTest() override { UnloadAll(); }
    EnemyWaveConfig::TimeIntervalWaves Row(float from, float to, int max, bool once = false,
                                           float rate = 1, float mult = 0) {
        EnemyWaveConfig::TimeIntervalWaves r;
        r.WaveName = "W";
        r.SpanMinutes = {from, to};
        r.SpawnRate = rate;
        r.RateLevelMult = mult;
        r.MaxAmount = max;
        r.SpawnOnce = once;
        r.TemplateActorSpawn = &Tpl("templates/game/Zombie.yaml");
        return r;
    }
    // A spawner wired to this fixture's variables, outside the scheduler.
    EnemySpawner& MakeSpawner(const EnemyWaveConfig::TimeIntervalWaves& row) {
        EnemySpawner* s = nullptr;
        {
            // The inner block closes the batch before the spawner is returned, with its row,
            // target and variables already assigned.
            engine::AwakeBatch batch(&W());
            engine::Object& o = engine::Instantiate(Tpl("templates/game/EnemySpawner.yaml"));
            s = o.GetComponent<EnemySpawner>();
            // The row's address is handed over, so callers keep the row in a named variable; a
            // temporary would be gone right after the call.
            s->WaveIntervalConfig = &row;
            s->SetTarget(playerActor);
            s->enemyCountVar = &alive;
            s->playerLevelVariable = &level;
        }
        return *s;
    }
    void BuildPool() {
        pool->Initialize();
        // The pool fills over several frames, so its completion has to be waited for. A failed
        // assertion leaves only this helper, not the calling test.
        ASSERT_TRUE(StepUntil([&] { return pool->IsCreated(); }));
    }
    static TimeSpan At(int minutes, int seconds = 0) {
        return TimeSpan::FromMinutesSeconds(minutes, seconds);
    }

    EnemyWaveConfig config;
    TimeSpanVariable clock;
    IntVariable level, alive;
    ObjectPool* pool = nullptr;
    EnemySpawnManager* manager = nullptr;
    engine::Object* player = nullptr;
    Actor2D* playerActor = nullptr;
};

TEST_F(WavesTest, RowStartsAtItsFirstMinuteAndStopsAtItsLast) {
    config.intervalWaves = {Row(2, 5, 0)};
    // Running spawners are looked up by the address of their row, so the list must not be changed
    // or resized after this point.
    const auto* row = &config.intervalWaves[0];
    manager->OnTimeUpdate(At(1, 59));
    EXPECT_EQ(manager->OngoingSpawner(row), nullptr);
    manager->OnTimeUpdate(At(2));
    EnemySpawner* s = manager->OngoingSpawner(row);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetObject().Name(), "W | Spawner");
    EXPECT_EQ(s->Target(), playerActor);
    EXPECT_EQ(s->GetTransform().Parent(), &manager->GetTransform());
    manager->OnTimeUpdate(At(4, 59));
    EXPECT_EQ(manager->OngoingSpawner(row), s);
    // The end of the span is exclusive: 4:59 still runs, 5:00 stops. The spawner is switched off
    // but not destroyed, so it can still be inspected.
    manager->OnTimeUpdate(At(5));
    EXPECT_EQ(manager->OngoingSpawner(row), nullptr);
    EXPECT_FALSE(s->GetObject().ActiveSelf());
    ASSERT_EQ(manager->CompletedWaves().size(), 1u);
    // The clock goes back inside the span, but a completed row is not started a second time.
    manager->OnTimeUpdate(At(3));  // never again
    EXPECT_EQ(manager->OngoingSpawner(row), nullptr);
}

TEST_F(WavesTest, RowWhoseSpanHasPassedIsNeverStarted) {
    config.intervalWaves = {Row(2, 5, 0)};
    manager->OnTimeUpdate(At(6));
    EXPECT_EQ(manager->OngoingSpawner(&config.intervalWaves[0]), nullptr);
}

TEST_F(WavesTest, ClockDrivesTheSchedulerAndHonoursScaleAndSwitch) {
    config.intervalWaves = {Row(0.05f, 1, 0)};  // from 3 s
    engine::Object& o = W().CreateObject("Clock");
    auto* timer = o.AddComponent<TimerManager>();
    timer->timeSpanVariable = &clock;
    timer->timerScale = 2;
    hw.Step(2);
    hw.StepSeconds(1.0);
    EXPECT_NEAR(timer->Elapsed(), 2.0f + 2 * engine::Time::DeltaTime(), 0.06f);
    EXPECT_EQ(manager->OngoingSpawner(&config.intervalWaves[0]), nullptr);
    // At double scale this adds 1.2 s to a clock at about 2 s, taking it past the row's start at
    // 0.05 min = 3 s.
    hw.StepSeconds(0.6);  // 3.2 s of clock
    EXPECT_NE(manager->OngoingSpawner(&config.intervalWaves[0]), nullptr);
    timer->SetUpdateTimer(false);
    float held = timer->Elapsed();
    hw.StepSeconds(1.0);
    EXPECT_FLOAT_EQ(timer->Elapsed(), held);
}

TEST_F(WavesTest, IntervalFollowsTheLevelAndARateOfZeroNeverSpawns) {
    struct Case {
        float rate, mult;
        int level;
        float interval;
    };
    // The interval is 1 / (rate + mult * level). The first case gives 1 / (0.5 + 0.1 * 5) = 1 s;
    // the last gives 0.5 - 0.5 * 2 = -0.5, and a rate of zero or less means an endless wait.
    for (Case c : {Case{0.5f, 0.1f, 5, 1.0f}, Case{2, 0, 3, 0.5f}, Case{0, 0, 4, INFINITY},
                   Case{0.5f, -0.5f, 2, INFINITY}}) {
        auto row = Row(0, 10, 5, false, c.rate, c.mult);
        EnemySpawner& s = MakeSpawner(row);
        level.SetValue(c.level);
        EXPECT_EQ(s.Interval(), c.interval) << c.rate << " " << c.mult;
        // Destroyed before the row it points to goes out of scope at the end of the pass.
        engine::DestroyImmediate(s.GetObject());
    }
    BuildPool();
    auto row = Row(0, 10, 5, false, 0, 0);
    EnemySpawner& s = MakeSpawner(row);
    hw.Step(3);  // one spawn per frame until the level is next assigned
    int before = s.Amount();
    EXPECT_GT(before, 0);
    // The multiplier is 0, so the rate stays 0 at any level; it is the assignment that makes the
    // spawner take up the endless interval.
    level.SetValue(2);
    hw.Step();  // the one-frame wait already under way ends in one more spawn
    int after = s.Amount();
    EXPECT_LE(after, before + 1);
    hw.Step(40);
    EXPECT_EQ(s.Amount(), after);
}

TEST_F(WavesTest, SpawnerWaitsTheIntervalItStartedWith) {
    BuildPool();
    // At level 1 the rate is 0.5 + 10 = 10.5 a second, a wait of about 0.095 s.
    auto row = Row(0, 10, 5, false, 0.5f, 10.0f);  // 2 s at level 0, 0.1 s at level 1
    level.SetValue(0);
    EnemySpawner& s = MakeSpawner(row);
    level.SetValue(0);
    level.SetValue(1);  // the routine starts: spawn, then a wait of 0.1 s
    ASSERT_TRUE(StepUntil([&] { return s.Amount() == 1; }, 3));
    level.SetValue(0);  // 2 s
    hw.StepSeconds(0.2);
    EXPECT_EQ(s.Amount(), 2);  // the 0.1 s wait under way ended; the next is 2 s long
    level.SetValue(1);         // a faster rate mid-wait leaves that wait alone
    // The 2 s wait began about 0.1 s before this, so it is now roughly 1.6 s in and no spawn is
    // due.
    hw.StepSeconds(1.5);
    EXPECT_EQ(s.Amount(), 2);
    // Set back before the wait ends; otherwise the next wait would be the short one and more than
    // one spawn would fit into the 0.6 s.
    level.SetValue(0);
    hw.StepSeconds(0.6);
    EXPECT_EQ(s.Amount(), 3);
}

TEST_F(WavesTest, SpawnsAroundThePlayerUpToMaxAndCountsDeathsAfterSwitchOff) {
    BuildPool();
    auto row = Row(0, 10, 3, true);
    EnemySpawner& s = MakeSpawner(row);
    // At one attempt a frame, five frames cover three spawns and the refused fourth.
    hw.Step(5);
    EXPECT_EQ(s.Amount(), 3);
    EXPECT_EQ(alive.Value(), 3);
    EXPECT_EQ(StageCounters::Current().spawned, 3);
    EXPECT_FALSE(s.GetObject().ActiveSelf());  // SpawnOnce: the attempt at 3 alive switched it off
    auto enemies = W().FindObjectsOfType<EnemyBehaviour>();
    ASSERT_EQ(enemies.size(), 3u);
    for (EnemyBehaviour* e : enemies) {
        glm::vec3 d = e->GetTransform().Position() - glm::vec3(5, 5, 0);
        EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y), 10.0f, 1.0f);  // they start chasing at once
        EXPECT_EQ(e->Target(), &player->GetTransform());
    }
    // No frame is stepped before the counts are read: they drop within the kill itself, even with
    // the spawner inactive.
    enemies[0]->Owner()->Damageable()->Kill();
    EXPECT_EQ(alive.Value(), 2);
    EXPECT_EQ(s.Amount(), 2);
    // The spawner gone for good: a death still lowers the shared count, once.
    engine::DestroyImmediate(s.GetObject());
    enemies[1]->Owner()->Damageable()->Kill();
    EXPECT_EQ(alive.Value(), 1);
    // This enemy was already counted as dead, so its return to the pool must not lower the count
    // again.
    enemies[1]->PutInPool();
    EXPECT_EQ(alive.Value(), 1);
}

TEST_F(WavesTest, ExhaustedPoolMakesSpawnsFailSilently) {
    BuildPool();
    // The row allows 20, so the pool's six copies are the limit that is reached first.
    auto row = Row(0, 10, 20);
    engine::LogCapture log;
    EnemySpawner& s = MakeSpawner(row);
    // Twice as many frames as copies, so several attempts meet an empty pool; they neither raise
    // the amount nor log an error.
    hw.Step(12);
    EXPECT_EQ(s.Amount(), 6);  // the pool holds six
    EXPECT_EQ(log.Count(engine::LogType::Error), 0u);
}

}  // namespace
}  // namespace game_test
