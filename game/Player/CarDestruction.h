#pragma once
// The car's wreck and repair: at zero health the car goes invincible, loses
// its weapons, hides and scatters its parts; the player goes on on foot,
// collects the parts on its back, and the last part repairs the car where
// the walker stands. Each wreck throws the parts harder.

#include <cstdint>
#include <vector>

#include "engine/assets/DataAsset.h"
#include "engine/core/Object.h"
#include "engine/core/Timers.h"
#include "runtime/core/Event.h"
#include "toolkit/Actors/Ownable.h"
#include "toolkit/Effects/EffectBase.h"
#include "toolkit/Variables/Variables.h"

namespace engine {
class Collider2D;
}
namespace Gearkit::Actors {
class PickupMagnet;
}
class ActorBoonManager;
class EnemyRepositionBehaviour;
class Actor2D;

class CarDestructionBehaviour : public Gearkit::Actors::OwnableBehaviour {
public:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void DestroyCar();
    void RepairCar();
    void SpawnCarPieces();
    void SpawnPlayerOnFoot();
    void SpawnExplosion();
    bool IsBroken() const { return isBroken_; }
    Actor2D* FootPlayer() const { return footPlayer.Get(); }
    float ExplosionForce() const { return explosionForce; }

    double invincibleTime = 2.0;
    float initialSpawnDistance = 6.0f;
    float initialExplosionForce = 7.0f;
    float forcePerExplosion = 2.5f;
    engine::Ref<engine::Object> carModel;
    engine::Ref<engine::Collider2D> carCollider;
    engine::Ref<Gearkit::Actors::PickupMagnet> magnet;
    engine::Ref<EnemyRepositionBehaviour> repositionBehaviour;
    engine::Ref<engine::Collider2D> carHitBoxCollider;
    Gearkit::Variables::ActorVariable* carDestroyedVariable = nullptr;
    Gearkit::Variables::ActorVariable* carRepairedVariable = nullptr;
    Gearkit::Variables::VoidVariable* screenWipeEvent = nullptr;
    engine::Template* playerOnFootTemplate = nullptr;
    engine::Template* explosionTemplate = nullptr;
    std::vector<engine::Template*> carPickupTemplates;
    engine::Ref<ActorBoonManager> boonManager;
    engine::Ref<Actor2D> footPlayer;
    float explosionForce = 7.0f;

private:
    void SetCarShown(bool shown);
    engine::Ref<engine::Component> deathSource_;
    rt::Subscription deathSub_;
    bool isBroken_ = false;
};

// The wrecked car's parts on the walker's back.
class BackStack : public engine::Behaviour {
public:
    void Awake() override;
    void Start() override;
    void AddToStack(engine::Template* itemTemplate);

    engine::Ref<engine::Transform> stackParent;
    engine::Ref<engine::Transform> stackPointer;
    int32_t maxCount = 3;
    float itemSpacing = 2.0f;
    std::vector<engine::Ref<engine::Object>> stack;
    engine::Ref<CarDestructionBehaviour> carDestructionBehaviour;
};

// A car part: stacks on a walker's back; on anything else it does nothing.
class StackItemEffect : public Gearkit::Actors::EffectBase {
public:
    void ExecuteEffect(Gearkit::Actors::Actor* subject) override;

    engine::Template* itemTemplate = nullptr;
};

void RegisterCarDestructionTypes(rt::TypeRegistry& reg);
