/*
 * Ties four components to one data asset. Wave rows are shared by address: the manager uses them
 * as keys and hands them to its spawners, so the config must outlive both and keep its rows in
 * place. References to scene objects are held as Ref and tested before use, while variables,
 * templates and configs are plain pointers that may be null.
 */
#pragma once
// The run clock, the wave table and its scheduler, the spawners that place
// pooled enemies around the player, and the level manager.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/assets/DataAsset.h"
#include "engine/core/Object.h"
#include "game/GameData.h"
#include "game/PlayerSubscriptions.h"
#include "runtime/core/Event.h"
#include "toolkit/Actors/Actor.h"
#include "toolkit/Variables/Variables.h"

class ObjectPool;
class PositionConstraint;
class EnemySpawner;

// Keeps run time in seconds and publishes it as a TimeSpan; clearing updateTimer pauses both.
class TimerManager : public engine::Behaviour {
public:
    bool UpdateTimer() const { return updateTimer; }
    void SetUpdateTimer(bool v) { updateTimer = v; }
    float Elapsed() const { return elapsed; }

    void Start() override;
    void Update() override;

    TimeSpanVariable* timeSpanVariable = nullptr;
    float timerScale = 1.0f;
    int32_t startMinutes = 0;
    int32_t startSeconds = 0;
    bool updateTimer = true;
    float elapsed = 0.0f;
};

class EnemyWaveConfig : public engine::DataAsset {
public:
    // One wave: when it is open, how fast it spawns and how many of its enemies may be out at
    // once.
    struct TimeIntervalWaves {
        std::string WaveName;
        bool Enabled = true;
        // Start in x and end in y, measured in minutes of the run clock, so 1.5 is 90 seconds.
        glm::vec2 SpanMinutes{0.0f};
        // Spawns per second before the level share is added; a total of 0 or less means none.
        float SpawnRate = 0.0f;
        // Added to the rate once per player level; a negative value slows the wave as the level
        // rises.
        float RateLevelMult = 0.0f;
        // Caps the enemies out at the same time, not the total over the wave.
        int32_t MaxAmount = 0;
        // Once the cap has been reached, the spawner switches off and does not replace the dead.
        bool SpawnOnce = false;
        engine::Template* TemplateActorSpawn = nullptr;
    };
    const std::vector<TimeIntervalWaves>& IntervalWaves() const { return intervalWaves; }

    std::vector<TimeIntervalWaves> intervalWaves;
};

class EnemySpawnManager : public engine::Behaviour {
public:
    using Row = const EnemyWaveConfig::TimeIntervalWaves*;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void OnTimeUpdate(const TimeSpan& time);
    void ChangeTarget(engine::Ref<Gearkit::Actors::Actor> actor);
    const std::vector<Row>& CompletedWaves() const { return completedWaves; }
    EnemySpawner* OngoingSpawner(Row row) const;

    engine::Ref<Gearkit::Actors::Actor> playerTarget;
    engine::Template* templateSpawner = nullptr;
    EnemyWaveConfig* enemyWaveConfig = nullptr;
    Gearkit::Variables::ActorVariable* playerCreatedVariable = nullptr;
    Gearkit::Variables::ActorVariable* playerCarRepairedVariable = nullptr;
    TimeSpanVariable* timeSpanVariable = nullptr;
    Gearkit::Variables::IntVariable* levelVariable = nullptr;

private:
    void CompleteWave(Row row);
    void CreateSpawner(Row row);

    // Holds a row from the creation of its spawner until CompleteWave removes it.
    std::map<Row, engine::Ref<EnemySpawner>> ongoingSpawners;
    // Rows listed here are skipped for the rest of this manager's life, including those whose
    // spawner could not be made.
    std::vector<Row> completedWaves;
    PlayerSubscriptions playerSubs_;
    rt::Subscription timeSub_;
};

class EnemySpawner : public engine::Behaviour {
public:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void OnDestroy() override;

    void Spawn();
    void UpdateInterval();
    void ChangeTarget(engine::Ref<Gearkit::Actors::Actor> actor);
    Gearkit::Actors::Actor* Target() const { return target_.Get(); }
    void SetTarget(Gearkit::Actors::Actor* a) { target_ = a; }
    float Interval() const { return interval_; }
    int32_t Amount() const { return amount; }

    Gearkit::Variables::ActorVariable* playerCreatedVariable = nullptr;
    Gearkit::Variables::ActorVariable* playerCarRepairedVariable = nullptr;
    Gearkit::Variables::IntVariable* enemyCountVar = nullptr;
    Gearkit::Variables::IntVariable* playerLevelVariable = nullptr;
    // Radius of the circle around the spawner on which enemies appear.
    float distance = 10.0f;
    // Enemies placed by this spawner whose lease has not yet been released.
    int32_t amount = 0;
    engine::Ref<PositionConstraint> positionConstraint;
    engine::Ref<ObjectPool> pool;
    std::string spawnKey;
    // Points into the config and is not owned; while it is null, Spawn and UpdateInterval do
    // nothing.
    const EnemyWaveConfig::TimeIntervalWaves* WaveIntervalConfig = nullptr;

private:
    engine::Routine SpawnRoutine();
    bool isActiveAndEnabledForRoutine() const;

    engine::Ref<Gearkit::Actors::Actor> target_;
    // Seconds between spawns; infinity stands for no spawning until a level change yields a usable
    // rate.
    float interval_ = 0.0f;
    rt::Subscription levelSub_;
    PlayerSubscriptions playerSubs_;
};

class LevelManager : public engine::Behaviour {
public:
    void Start() override;
    void OnDestroy() override;
    void SpawnMineRing();
    void ChangeTarget(engine::Ref<Gearkit::Actors::Actor> actor);

    engine::Ref<Gearkit::Actors::Actor> playerTarget;
    engine::Template* templateMineRing = nullptr;
    Gearkit::Variables::ActorVariable* playerCreatedVariable = nullptr;
    Gearkit::Variables::ActorVariable* playerCarRepairedVariable = nullptr;

private:
    PlayerSubscriptions playerSubs_;
};

