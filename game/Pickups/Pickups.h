#pragma once
// Pickups the game drops, the magnet that pulls them to the player and the
// spawners that drop them. A pulled pickup flies to its magnet and, once
// close enough, applies its effects to the magnet's owner and goes.

#include <cstdint>
#include <vector>

#include "engine/assets/DataAsset.h"
#include "engine/assets/PersistentEvent.h"
#include "engine/core/Object.h"
#include "engine/core/Timers.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/ContactReceiver2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "game/Boons/Boons.h"
#include "toolkit/Actors/Ownable.h"
#include "toolkit/Actors/StatScale.h"
#include "toolkit/Effects/EffectBase.h"
#include "toolkit/Variables/Variables.h"

namespace Gearkit::Actors {
class PickupMagnet;
}

class Pickup : public engine::Behaviour {
public:
    void Start() override;
    void FixedUpdate() override;

    engine::Collider2D* Collider2D() const { return collider2D.Get(); }
    engine::Rigidbody2D* Rigidbody2D() const { return rigidbody2D.Get(); }
    Gearkit::Actors::PickupMagnet* MagnetTarget() const;
    // Refused for a car-only pickup unless the magnet's owner is the car.
    void SetMagnetTarget(Gearkit::Actors::PickupMagnet* magnet);
    void FindAndGoToMagnet();
    void DestroyPickup();
    bool HasTarget() const { return hasTarget; }

    engine::Ref<engine::Collider2D> collider2D;
    engine::Ref<engine::Rigidbody2D> rigidbody2D;
    std::vector<Gearkit::Actors::EffectBase*> pickupEffects;
    float maxSpeed = 4.0f;
    float pickupDistance = 3.0f;
    float colliderInactiveTime = 0.0f;
    bool carPickupOnly = true;
    engine::PersistentEvent<engine::Ref<Gearkit::Actors::Actor>> OnPickedUp;
    engine::PersistentEvent<> OnMagnetBegin;
    bool hasTarget = false;
    engine::Ref<Gearkit::Actors::PickupMagnet> magnetTarget;
    float originalDrag = 0.0f;
    bool CanPick = false;

    // The scene's magnet, cached for FindAndGoToMagnet, one per world.
    static engine::Ref<Gearkit::Actors::PickupMagnet>& GlobalTargetMagnet(engine::World& world);

private:
    void Collect(Gearkit::Actors::PickupMagnet& magnet);
};

namespace Gearkit::Actors {

// Attracts pickups entering its circle; the circle's radius is a stat of
// its owner.
class PickupMagnet : public OwnableBehaviour, public engine::ContactReceiver2D {
public:
    void Start() override;
    void OnDestroy() override;
    void OnTriggerEnter2D(engine::Collider2D& other) override;

    float MagnetForce = 100.0f;
    IntStatScale radiusSize;
    engine::Ref<engine::CircleCollider2D> collider;

private:
    engine::Ref<ActorStatProvider> provider_;
    rt::Subscription statsSub_;
};

}  // namespace Gearkit::Actors

using WeightedPickup = BoonSystem::Boons::WeightedElement<engine::Template*>;

class PickupSpawner : public engine::Behaviour {
public:
    void DropPickups();
    // One copy of the template near this object, pushed outwards.
    engine::Object* Drop(const engine::Template& pickup);

    std::vector<engine::Template*> fixedDrops;
    int32_t amountWeightedDrops = 0;
    std::vector<WeightedPickup> weightedDrops;
    float randomDropRadius = 3.0f;
    float spawnForce = 6.0f;
};

class CashVaultEffect : public Gearkit::Actors::EffectBase {
public:
    void ExecuteEffect(Gearkit::Actors::Actor* subject) override;

    int32_t amount = 0;
    Gearkit::Variables::IntVariable* cashVaultVariable = nullptr;
};

void RegisterPickupTypes(rt::TypeRegistry& reg);
