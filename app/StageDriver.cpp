#include "StageDriver.h"

#include <cmath>

#include "engine/core/Time.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "game/Actor2D.h"
#include "game/Boons/AutoBoonPicker.h"
#include "game/Boons/BoonHolder.h"
#include "game/Boons/PimBoonManager.h"
#include "game/Enemy.h"
#include "game/ObjectPool.h"
#include "game/Pickups/Pickups.h"
#include "game/Player/CarDestruction.h"
#include "game/RunCounters.h"
#include "toolkit/Actors/ActorStatProvider.h"
#include "toolkit/Actors/Damageable.h"

StageDriver::StageDriver(engine::World& world, bool autoplay, bool takeOffers)
    : world_(world), autoplay_(autoplay), takeOffers_(takeOffers) {
    world_.AddSystem(this, -10);
}

StageDriver::~StageDriver() {
    world_.RemoveSystem(this);
}

bool StageDriver::IsStage() const {
    return world_.FindObjectOfType<ObjectPool>(true) != nullptr;
}

namespace {

// The direction to the nearest pickup within `range` that is not already
// pulled (car parts only, when `partsOnly`); zero when there is none.
glm::vec2 TowardsNearestPickup(engine::World& world, glm::vec3 from, float range, bool partsOnly) {
    glm::vec2 best(0.0f);
    float bestDistance = range * range;
    for (Pickup* p : world.FindObjectsOfType<Pickup>()) {
        if (p->HasTarget() || (partsOnly && p->carPickupOnly)) continue;
        glm::vec3 d = p->GetTransform().Position() - from;
        float squared = d.x * d.x + d.y * d.y;
        if (squared < bestDistance) {
            bestDistance = squared;
            best = glm::vec2(d.x, d.y);
        }
    }
    float length = glm::length(best);
    return length > 1e-3f ? best / length : glm::vec2(0.0f);
}

}  // namespace

void StageDriver::OnPreUpdate() {
    if (takeOffers_ && !pickerAdded_)
        if (PimBoonManager* offers = world_.FindObjectOfType<PimBoonManager>()) {
            if (!offers->GetComponent<AutoBoonPicker>())
                offers->GetObject().AddComponent<AutoBoonPicker>();
            pickerAdded_ = true;
        }
    if (!autoplay_) return;
    if (auto* wreck = world_.FindObjectOfType<CarDestructionBehaviour>();
        wreck && wreck->IsBroken()) {
        if (Actor2D* walker = wreck->FootPlayer()) {
            glm::vec2 input =
                TowardsNearestPickup(world_, walker->GetTransform().Position(), 1e4f, true);
            walker->SetMovementInput(input);
            if (input != glm::vec2(0.0f)) walker->SetLookDirection(glm::vec3(input, 0.0f));
        }
        return;
    }
    ActorCar2D* car = world_.FindObjectOfType<ActorCar2D>();
    if (!car) return;
    // Towards the nearest pickup in sight; else a slowly turning stick: the
    // car sweeps wide loops over the plane, easing off now and then so the
    // brake gets its turn.
    double t = engine::Time::TimeSinceStartAsDouble();
    glm::vec2 input = TowardsNearestPickup(world_, car->GetTransform().Position(), 14.0f, false);
    if (input == glm::vec2(0.0f)) {
        float a = float(t * 0.35);
        float throttle = std::fmod(t, 20.0) < 17.0 ? 1.0f : 0.0f;
        input = glm::vec2(std::cos(a), std::sin(a)) * throttle;
    }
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
    // The player is dead when the car is (and cannot be wrecked instead) or
    // when the driver dies on foot.
    bool dead = false;
    auto* wreck = world_.FindObjectOfType<CarDestructionBehaviour>(true);
    if (ActorCar2D* car = world_.FindObjectOfType<ActorCar2D>(true))
        if (auto* d = car->Damageable()) dead = !d->IsAlive() && !(wreck && wreck->IsBroken());
    for (BackStack* walker : world_.FindObjectsOfType<BackStack>(true))
        if (auto* actor = walker->GetComponent<Actor2D>())
            if (auto* d = actor->Damageable(); d && !d->IsAlive()) dead = true;
    // The player's level and the boon stacks taken.
    int32_t level = 0, boons = 0;
    if (ActorCar2D* car = world_.FindObjectOfType<ActorCar2D>(true))
        if (auto* stats = car->StatProvider()) level = stats->Level();
    if (BoonHolder* holder = world_.FindObjectOfType<BoonHolder>(true))
        for (auto* b : holder->BoonRegistry()) boons += holder->GetBoonStackCount(b);
    auto boss = StageCounters::Current().killedByKey.find("Boss");
    const RunCounters& run = RunCounters::Current();
    return " spawned=" + std::to_string(StageCounters::Current().spawned) +
           " killed=" + std::to_string(StageCounters::Current().killed) + " alive=" + std::to_string(alive) +
           " pool_created=" + std::to_string(created) + " player_dead=" + (dead ? "1" : "0") +
           " boss_killed=" +
           std::to_string(boss == StageCounters::Current().killedByKey.end() ? 0 : boss->second) +
           " level=" + std::to_string(level) + " boons=" + std::to_string(boons) +
           " pickups=" + std::to_string(run.pickups) +
           " companions=" + std::to_string(run.companions) +
           " wrecks=" + std::to_string(run.wrecks) + " repairs=" + std::to_string(run.repairs);
}
