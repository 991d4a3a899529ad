#pragma once
// An enemy's brain: chases the player, dies one frame after touching it and
// goes back to the pool a while after death. The reposition ring keeps the
// fight around the car.

#include <functional>
#include <map>
#include <string>

#include "engine/assets/PersistentEvent.h"
#include "engine/core/Object.h"
#include "engine/core/Timers.h"
#include "engine/core/World.h"
#include "engine/physics2d/ContactReceiver2D.h"
#include "game/PlayerSubscriptions.h"
#include "runtime/core/Event.h"
#include "toolkit/Actors/Actor.h"
#include "toolkit/Actors/Ownable.h"
#include "toolkit/Variables/Variables.h"

namespace engine {
class Collider2D;
}
class ObjectPool;
class Actor2D;

class EnemyBehaviour : public Gearkit::Actors::OwnableBehaviour, public engine::ContactReceiver2D {
public:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnTriggerEnter2D(engine::Collider2D& other) override;

    void ChangeTarget(engine::Ref<Gearkit::Actors::Actor> actor);
    // Switches the object off and hands it back to the pool, once per life.
    void PutInPool();
    bool RepositionBehaviour() const { return repositionBehaviour; }
    engine::Transform* Target() const { return target.Get(); }
    void SetTarget(engine::Transform* t) { target = t; }
    Actor2D* Actor2DOwner() const;
    // The pool key: the object's name without any "(Clone)".
    static std::string PoolKeyOf(const std::string& objectName);

    // What a spawner must undo when this life ends: run once, on death or on
    // the return to the pool, whichever comes first.
    void SetSpawnLease(std::function<void()> release);
    void ReleaseSpawnLease();

    Gearkit::Variables::ActorVariable* playerFootCreatedVariable = nullptr;
    Gearkit::Variables::ActorVariable* playerCarRepairedVariable = nullptr;
    float deathTimer = 1.0f;
    bool repositionBehaviour = true;
    bool destroyOnPlayerContact = true;
    engine::Ref<engine::Transform> target;
    engine::PersistentEvent<> EnemyEnabled;
    engine::Ref<ObjectPool> pool;
    engine::Ref<engine::Collider2D> col2D;

private:
    engine::Routine KillNextFrame();
    void OnOwnerDeath();

    engine::Ref<Actor2D> actor2DOwner_;
    PlayerSubscriptions playerSubs_;
    engine::Ref<engine::Component> deathSource_;
    rt::Subscription deathSub_;
    engine::Disposable deathTimerHandle_;
    std::function<void()> lease_;
    bool pendingKill_ = false;
};

class EnemyRepositionBehaviour : public Gearkit::Actors::OwnableBehaviour,
                                  public engine::ContactReceiver2D {
public:
    void Start() override;
    void FixedUpdate() override;
    void OnTriggerEnter2D(engine::Collider2D& other) override;
    void OnTriggerExit2D(engine::Collider2D& other) override;

    float repositionDistance = 12.0f;
    float repositionRandomRadius = 3.0f;
};

// The counts of one run, kept by its world, for the headless summary and tests.
struct StageCounters {
    int64_t spawned = 0;
    int64_t killed = 0;
    int64_t returned = 0;
    // Deaths by pool key ("Boss"...).
    std::map<std::string, int64_t> killedByKey;

    // The current world's (a blank set when there is no world).
    static StageCounters& Current();
    static StageCounters& Of(engine::World& world) { return world.Context<StageCounters>(); }
    static void Reset() { Current() = StageCounters{}; }
};
