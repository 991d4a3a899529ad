/*
 * Turns run time into enemies. TimerManager publishes the elapsed time through a TimeSpan
 * variable, and EnemySpawnManager answers each change by opening and closing wave rows, with one
 * spawner copy per open row. An EnemySpawner waits for the pool and for a player level above 0,
 * then pulls enemies at its own pace and hands each a lease that lowers the counts when that life
 * ends. Managers and spawners subscribe to the player variables separately; a target is passed on
 * directly only when a spawner is created or an enemy is placed.
 */
#include "game/EnemyWaves.h"

#include <cmath>
#include <limits>

#include "engine/assets/Instantiate.h"
#include "engine/core/Debug.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/navigation/NavMeshAgent.h"
#include "game/Enemy.h"
#include "game/ObjectPool.h"
#include "game/PositionConstraint.h"
#include "game/RegisterTypes.h"
#include "toolkit/Actors/Damageable.h"

using Gearkit::Actors::Actor;

// ---- run clock ------------------------------------------------------------------

void TimerManager::Start() {
    // A start of 2 minutes 30 seconds sets elapsed to 150, so a run can begin partway through the
    // wave table.
    TimeSpan start = TimeSpan::FromMinutesSeconds(startMinutes, startSeconds);
    elapsed = float(start.TotalSeconds());
    if (timeSpanVariable) timeSpanVariable->SetValue(start);
}

void TimerManager::Update() {
    // A stopped clock also publishes nothing, so waves neither open nor close while it stands.
    if (!updateTimer) return;
    // The scale changes run time, not frame time: at 2, a frame of 0.5 s adds 1 s.
    elapsed += engine::Time::DeltaTime() * timerScale;
    if (timeSpanVariable) timeSpanVariable->SetValue(TimeSpan::FromSeconds(elapsed));
}

// ---- wave scheduler ----------------------------------------------------------------

void EnemySpawnManager::Awake() {
    engine::Ref<EnemySpawnManager> self(this);
    SubscribePlayerVariables(playerSubs_, {playerCreatedVariable, playerCarRepairedVariable},
                             [self](engine::Ref<Actor> a) {
                                 if (auto* m = self.Get()) m->ChangeTarget(a);
                             });
}

void EnemySpawnManager::Start() {
    // Wave changes are driven by this variable alone; without it no spawner is ever created.
    if (!timeSpanVariable) return;
    engine::Ref<EnemySpawnManager> self(this);
    timeSub_ = timeSpanVariable->OnValueChanged.Subscribe([self](TimeSpan t) {
        if (auto* m = self.Get()) m->OnTimeUpdate(t);
    });
}

void EnemySpawnManager::OnDestroy() {
    UnsubscribeAll(playerSubs_);
    if (timeSpanVariable) timeSpanVariable->OnValueChanged.Unsubscribe(timeSub_);
}

void EnemySpawnManager::ChangeTarget(engine::Ref<Actor> actor) {
    // Used for spawners created from now on. Those already running hear of the new player through
    // their own subscriptions.
    playerTarget = actor;
}

EnemySpawner* EnemySpawnManager::OngoingSpawner(Row row) const {
    auto it = ongoingSpawners.find(row);
    // Null means either that the row has no spawner or that its spawner no longer exists.
    return it == ongoingSpawners.end() ? nullptr : it->second.Get();
}

// Moves each row from waiting to ongoing to completed, never back. For a span of (1, 3), the first
// update from minute 1 on creates the spawner and the first at 3 or later completes the row. If
// the clock jumps from before 1 to past 3 in one update, the row is not started at all.
void EnemySpawnManager::OnTimeUpdate(const TimeSpan& time) {
    if (!enemyWaveConfig) return;
    const double m = time.TotalMinutes();
    for (const auto& wave : enemyWaveConfig->intervalWaves) {
        // A row is identified by its address in the config, so intervalWaves must not be resized
        // or reordered while this manager runs.
        Row row = &wave;
        bool completed = false;
        for (Row c : completedWaves) completed = completed || c == row;
        if (completed || !wave.Enabled) continue;
        auto it = ongoingSpawners.find(row);
        if (it != ongoingSpawners.end()) {
            // A spawner that has vanished also completes its row, so no replacement is made.
            // CompleteWave erases the map entry, so the iterator must not be used after this call.
            if (!it->second || m < wave.SpanMinutes.x || m >= wave.SpanMinutes.y) CompleteWave(row);
        } else if (wave.SpanMinutes.x <= m && m <= wave.SpanMinutes.y) {
            // The end bound is inclusive here but exclusive above: a row first seen at exactly its
            // end minute gets a spawner, which the next update closes.
            CreateSpawner(row);
        }
    }
}

void EnemySpawnManager::CompleteWave(Row row) {
    // Recorded before the lookup, so the row counts as completed even when it has no spawner
    // entry.
    completedWaves.push_back(row);
    auto it = ongoingSpawners.find(row);
    if (it == ongoingSpawners.end()) return;
    if (EnemySpawner* s = it->second.Get()) {
        // The spawner is switched off, not destroyed, and enemies it has already placed live on;
        // their leases can still lower its amount.
        s->SetEnabled(false);
        s->GetObject().SetActive(false);
    }
    ongoingSpawners.erase(it);
}

void EnemySpawnManager::CreateSpawner(Row row) {
    if (!templateSpawner) {
        engine::Debug::LogError("[EnemySpawnManager] No spawner template");
        // A row that cannot be served is marked completed, so the error is logged once and not on
        // each clock update.
        completedWaves.push_back(row);
        return;
    }
    engine::Object* copy = nullptr;
    {
        // The row and target must be in place before the copy wakes up.
        engine::AwakeBatch batch(&GetObject().GetWorld());
        // A child of the manager, placed at its origin; the position constraint set up in the
        // spawner's Start then takes it to the player.
        copy = &engine::Instantiate(*templateSpawner, &GetTransform());
        copy->GetTransform().SetLocalPositionAndRotation(glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
        copy->SetName(row->WaveName + " | Spawner");
        if (auto* s = copy->GetComponent<EnemySpawner>()) {
            s->WaveIntervalConfig = row;
            s->SetTarget(playerTarget.Get());
        }
    }
    // Fetched again once the batch has closed and the copy has woken; the pointer inside the batch
    // was needed just to fill in the row and target.
    auto* spawner = copy->GetComponent<EnemySpawner>();
    if (!spawner) {
        engine::Debug::LogError("[EnemySpawnManager] The spawner template has no EnemySpawner");
        engine::Destroy(*copy);
        completedWaves.push_back(row);
        return;
    }
    ongoingSpawners[row] = spawner;
}

// ---- spawner ---------------------------------------------------------------------

void EnemySpawner::Awake() {
    pool = engine::FindObjectOfType<ObjectPool>(true);
    positionConstraint = GetComponent<PositionConstraint>();
    engine::Ref<EnemySpawner> self(this);
    SubscribePlayerVariables(playerSubs_, {playerCreatedVariable, playerCarRepairedVariable},
                             [self](engine::Ref<Actor> a) {
                                 if (auto* s = self.Get()) s->ChangeTarget(a);
                             });
}

void EnemySpawner::OnEnable() {
    // Pairs with OnDisable, which stops the routine and drops the level subscription, so switching
    // a spawner off and on begins with a fresh routine.
    StartRoutine(SpawnRoutine());
    if (playerLevelVariable) {
        engine::Ref<EnemySpawner> self(this);
        levelSub_ = playerLevelVariable->OnValueChanged.Subscribe([self](int32_t) {
            if (auto* s = self.Get()) s->UpdateInterval();
        });
    }
}

void EnemySpawner::OnDisable() {
    StopAllRoutines();
    if (playerLevelVariable) playerLevelVariable->OnValueChanged.Unsubscribe(levelSub_);
    levelSub_ = {};
}

void EnemySpawner::OnDestroy() {
    UnsubscribeAll(playerSubs_);
}

void EnemySpawner::Start() {
    if (PositionConstraint* pc = positionConstraint.Get()) {
        PositionConstraint::ConstraintSource src;
        // Without a target yet, the source is added with no transform.
        if (Actor* t = Target()) src.sourceTransform = &t->GetTransform();
        src.weight = 1.0f;
        pc->AddSource(src);
        pc->SetConstraintActive(true);
    }
    // The pool key is the template's name. Enemies return under their own name without "(Clone)",
    // so a template called "Rat" gets back its "Rat(Clone)" copies.
    if (WaveIntervalConfig && WaveIntervalConfig->TemplateActorSpawn)
        spawnKey = WaveIntervalConfig->TemplateActorSpawn->Name();
}

void EnemySpawner::ChangeTarget(engine::Ref<Actor> actor) {
    // Affects the enemies spawned next; those already out follow their own subscriptions.
    target_ = actor;
}

// Turns spawns per second into seconds per spawn. With SpawnRate 0.5 and RateLevelMult 0.25, level
// 2 gives a rate of 1 and an interval of 1 s; level 6 gives 2 and 0.5 s.
void EnemySpawner::UpdateInterval() {
    if (!WaveIntervalConfig) return;
    int32_t level = playerLevelVariable ? playerLevelVariable->Value() : 0;
    double rate = double(WaveIntervalConfig->SpawnRate) +
                  double(WaveIntervalConfig->RateLevelMult) * double(level);
    // A rate of 0 or less (or not a number) means no spawning, not a division
    // by zero or a spawn every frame.
    interval_ = (rate > 0.0 && std::isfinite(rate)) ? float(1.0 / rate)
                                                    : std::numeric_limits<float>::infinity();
}

engine::Routine EnemySpawner::SpawnRoutine() {
    // Pulling must wait until the pool reports that it has been created.
    co_await engine::WaitUntil{[this] { return pool && pool->IsCreated(); }};
    // Without a level variable this wait never ends and nothing spawns.
    co_await engine::WaitUntil{
        [this] { return playerLevelVariable && playerLevelVariable->Value() > 0; }};
    for (;;) {
        // Spawns first and waits afterwards, so a new wave does not open with an empty interval.
        Spawn();
        // Spawn may have switched this very spawner off, in which case the loop must not go on.
        if (!isActiveAndEnabledForRoutine()) co_return;
        if (interval_ <= 0.0f) {
            // A zero interval still gives up one frame; without this the loop would never return
            // control.
            co_await engine::NextFrame{};
            continue;
        }
        // No rate (0 or less) waits for one; a level-up gives it.
        if (!std::isfinite(interval_))
            co_await engine::WaitUntil{[this] { return std::isfinite(interval_); }};
        // The interval as it stands now; a later level-up counts from the next spawn.
        co_await engine::WaitSeconds{interval_};
    }
}

bool EnemySpawner::isActiveAndEnabledForRoutine() const {
    return IsActiveAndEnabled();
}

void EnemySpawner::Spawn() {
    if (!WaveIntervalConfig) return;
    const auto& cfg = *WaveIntervalConfig;
    // The amount covers enemies whose lease is still held, so a death makes room for another
    // spawn.
    if (amount < cfg.MaxAmount) {
        glm::vec2 d = engine::Random::InsideUnitCircle();
        float len = glm::length(d);
        // Scaling to length 1 puts spawns on the circle's edge, not inside it. From (5, 5) with
        // distance 10, a direction of (0.6, 0.8) gives (11, 13). A draw too close to zero has no
        // direction and lands on the spawner itself.
        d = len > 1e-5f ? d / len : glm::vec2(0.0f);
        glm::vec3 s = GetTransform().Position();
        glm::vec3 p(s.x + d.x * distance, s.y + d.y * distance, s.z);
        ObjectPool* pl = pool.Get();
        if (!pl) return;
        EnemyBehaviour* e =
            pl->Pull<EnemyBehaviour>(spawnKey, p, glm::quat(1, 0, 0, 0), GetObject().GetScene());
        // Nothing has been counted yet, so an empty pull leaves the amounts correct and the next
        // interval tries again.
        if (!e) return;
        Actor* owner = e->Owner();
        if (owner)
            if (auto* agent = owner->NavMeshAgent()) agent->SetEnabled(true);
        e->GetObject().SetActive(true);
        Gearkit::Actors::Damageable* dmg = owner ? owner->Damageable() : nullptr;
        // A reused copy may have died in its last life and must start this one with health.
        if (dmg) dmg->RestoreHealth();
        // Death cleared the target, so a reused enemy would stand still without this.
        if (Actor* t = Target()) e->SetTarget(&t->GetTransform());
        engine::Ref<EnemySpawner> self(this);
        Gearkit::Variables::IntVariable* counter = enemyCountVar;
        // The shared counter is captured on its own, so the total still falls when the spawner is
        // gone; the spawner's own amount is touched only while it exists.
        e->SetSpawnLease([self, counter] {
            if (counter) counter->SetValue(counter->Value() - 1);
            if (auto* s = self.Get()) s->amount -= 1;
        });
        // Both increments pair with the decrements in the lease and must stay in step with them.
        amount += 1;
        if (enemyCountVar) enemyCountVar->SetValue(enemyCountVar->Value() + 1);
        ++StageCounters::Of(GetObject().GetWorld()).spawned;
    } else if (cfg.SpawnOnce) {
        // A one-time wave ends at the first attempt that finds the cap full. With MaxAmount 3 and
        // no deaths in between, three calls place enemies and the fourth switches the spawner off,
        // so later deaths are not refilled.
        SetEnabled(false);
        GetObject().SetActive(false);
    }
}

// ---- level manager ---------------------------------------------------------------

void LevelManager::Start() {
    engine::Ref<LevelManager> self(this);
    SubscribePlayerVariables(playerSubs_, {playerCreatedVariable, playerCarRepairedVariable},
                             [self](engine::Ref<Actor> a) {
                                 if (auto* m = self.Get()) m->ChangeTarget(a);
                             });
}

void LevelManager::OnDestroy() {
    UnsubscribeAll(playerSubs_);
}

void LevelManager::ChangeTarget(engine::Ref<Actor> actor) {
    playerTarget = actor;
}

// Places the ring where the player stands at the moment of the call. It gets no parent, so it is
// not carried along; without a template or player nothing happens.
void LevelManager::SpawnMineRing() {
    Actor* p = playerTarget.Get();
    if (!templateMineRing || !p) return;
    engine::Instantiate(*templateMineRing, p->GetTransform().Position(), glm::quat(1, 0, 0, 0));
}

void RegisterEnemyWaves(rt::TypeRegistry& reg) {
    constexpr const char* kModule = "Game";
    // The elapsed time is registered too, but Start overwrites it from the start minutes and
    // seconds.
    engine::RegisterComponent<TimerManager>("TimerManager", kModule)
        .Base<engine::Behaviour>()
        .Field("timeSpanVariable", &TimerManager::timeSpanVariable)
        .Field("timerScale", &TimerManager::timerScale)
        .Field("startMinutes", &TimerManager::startMinutes)
        .Field("startSeconds", &TimerManager::startSeconds)
        .Field("updateTimer", &TimerManager::updateTimer)
        .Field("elapsed", &TimerManager::elapsed);
    using Row = EnemyWaveConfig::TimeIntervalWaves;
    reg.Register<Row>("EnemyWaveConfig+TimeIntervalWaves", kModule)
        .Field("WaveName", &Row::WaveName)
        .Field("Enabled", &Row::Enabled)
        .Field("SpanMinutes", &Row::SpanMinutes)
        .Field("SpawnRate", &Row::SpawnRate)
        .Field("RateLevelMult", &Row::RateLevelMult)
        .Field("MaxAmount", &Row::MaxAmount)
        .Field("SpawnOnce", &Row::SpawnOnce)
        .Field("TemplateActorSpawn", &Row::TemplateActorSpawn);
    reg.Register<EnemyWaveConfig>("EnemyWaveConfig", kModule)
        .Base<engine::DataAsset>()
        .Field("intervalWaves", &EnemyWaveConfig::intervalWaves);
    engine::RegisterComponent<EnemySpawnManager>("EnemySpawnManager", kModule)
        .Base<engine::Behaviour>()
        .Field("playerTarget", &EnemySpawnManager::playerTarget)
        .Field("templateSpawner", &EnemySpawnManager::templateSpawner)
        .Field("enemyWaveConfig", &EnemySpawnManager::enemyWaveConfig)
        .Field("playerCreatedVariable", &EnemySpawnManager::playerCreatedVariable)
        .Field("playerCarRepairedVariable", &EnemySpawnManager::playerCarRepairedVariable)
        .Field("timeSpanVariable", &EnemySpawnManager::timeSpanVariable)
        .Field("levelVariable", &EnemySpawnManager::levelVariable);
    // The wave row, target and spawn key are left out because they are filled in for each copy at
    // run time.
    engine::RegisterComponent<EnemySpawner>("EnemySpawner", kModule)
        .Base<engine::Behaviour>()
        .Field("playerCreatedVariable", &EnemySpawner::playerCreatedVariable)
        .Field("playerCarRepairedVariable", &EnemySpawner::playerCarRepairedVariable)
        .Field("enemyCountVar", &EnemySpawner::enemyCountVar)
        .Field("playerLevelVariable", &EnemySpawner::playerLevelVariable)
        .Field("distance", &EnemySpawner::distance)
        .Method("Spawn", &EnemySpawner::Spawn)
        .Method("UpdateInterval", &EnemySpawner::UpdateInterval);
    engine::RegisterComponent<LevelManager>("LevelManager", kModule)
        .Base<engine::Behaviour>()
        .Field("playerTarget", &LevelManager::playerTarget)
        .Field("templateMineRing", &LevelManager::templateMineRing)
        .Field("playerCreatedVariable", &LevelManager::playerCreatedVariable)
        .Field("playerCarRepairedVariable", &LevelManager::playerCarRepairedVariable)
        .Method("SpawnMineRing", &LevelManager::SpawnMineRing);
}
