#include "StageDriver.h"

#include <cmath>

#include "engine/core/Time.h"
#include "game/Actor2D.h"
#include "game/Boons/BoonHolder.h"
#include "game/Enemy.h"
#include "game/ObjectPool.h"
#include "toolkit/Actors/ActorStatProvider.h"
#include "toolkit/Actors/Damageable.h"

StageDriver::StageDriver(engine::World& world, bool autoplay) : world_(world), autoplay_(autoplay) {
    world_.AddSystem(this, -10);
}

StageDriver::~StageDriver() {
    world_.RemoveSystem(this);
}

bool StageDriver::IsStage() const {
    return world_.FindObjectOfType<ObjectPool>(true) != nullptr;
}

void StageDriver::OnPreUpdate() {
    if (!autoplay_) return;
    ActorCar2D* car = world_.FindObjectOfType<ActorCar2D>();
    if (!car) return;
    // A slowly turning stick: the car sweeps wide loops over the plane,
    // easing off now and then so the brake gets its turn.
    double t = engine::Time::TimeSinceStartAsDouble();
    float a = float(t * 0.35);
    float throttle = std::fmod(t, 20.0) < 17.0 ? 1.0f : 0.0f;
    glm::vec2 input = glm::vec2(std::cos(a), std::sin(a)) * throttle;
    if (car->MovementInput() != input) car->SetMovementInput(input);
}

std::string StageDriver::SummaryFields() const {
    size_t alive = 0;
    for (EnemyBehaviour* e : world_.FindObjectsOfType<EnemyBehaviour>()) {
        Gearkit::Actors::Actor* o = e->Owner();
        auto* d = o ? o->Damageable() : nullptr;
        if (d && d->IsAlive()) ++alive;
    }
    int64_t created = 0;
    if (ObjectPool* pool = world_.FindObjectOfType<ObjectPool>(true))
        created = pool->CreatedCount();
    bool dead = false;
    if (ActorCar2D* car = world_.FindObjectOfType<ActorCar2D>(true))
        if (auto* d = car->Damageable()) dead = !d->IsAlive();
    // The player's level and the boon stacks taken.
    int32_t level = 0, boons = 0;
    if (ActorCar2D* car = world_.FindObjectOfType<ActorCar2D>(true))
        if (auto* stats = car->StatProvider()) level = stats->Level();
    if (BoonHolder* holder = world_.FindObjectOfType<BoonHolder>(true))
        for (auto* b : holder->BoonRegistry()) boons += holder->GetBoonStackCount(b);
    auto boss = StageCounters::killedByKey.find("Boss");
    return " spawned=" + std::to_string(StageCounters::spawned) +
           " killed=" + std::to_string(StageCounters::killed) + " alive=" + std::to_string(alive) +
           " pool_created=" + std::to_string(created) + " player_dead=" + (dead ? "1" : "0") +
           " boss_killed=" +
           std::to_string(boss == StageCounters::killedByKey.end() ? 0 : boss->second) +
           " level=" + std::to_string(level) + " boons=" + std::to_string(boons);
}
