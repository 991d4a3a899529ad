#pragma once
// Turns the boons its holder takes into gameplay: an active boon spawns the
// weapon object of its stack level beside the actor, a passive boon runs the
// stat effects of its level on the actor (undoing the previous level's).

#include <map>
#include <vector>

#include "engine/core/Ref.h"
#include "game/Boons/BoonDefinition.h"
#include "runtime/core/Event.h"
#include "toolkit/Actors/Ownable.h"

class BoonHolder;
namespace Gearkit::Actors {
class EffectBase;
}

class ActorBoonManager : public Gearkit::Actors::OwnableBehaviour {
public:
    void AddBoon(ActorBoonDefinition* boon);
    void OnBoonLevelChange(ActorBoonDefinition* boon);
    void SpawnBehaviourForBoon(ActorBoonDefinition* boon);
    void DestroyBehaviourForBoon(ActorBoonDefinition* boon);
    void DestroyAllBoonBehaviours();
    void ApplyStatModifications(ActorBoonDefinition* boon);
    void ApplyAllBoonsOfType(ActorBoonDefinition::BoonType type);

    // The live weapon object of an active boon, none when there is none.
    Gearkit::Actors::OwnableBehaviour* SpawnedBehaviour(const ActorBoonDefinition* boon) const;

    void Awake() override;
    void OnDestroy() override;

    // Weak: a weapon object may go with a scene unload.
    std::map<const ActorBoonDefinition*, engine::Ref<Gearkit::Actors::OwnableBehaviour>>
        spawnedBoonBehaviours;
    std::map<const ActorBoonDefinition*, std::vector<Gearkit::Actors::EffectBase*>>
        passiveBoonEffects;
    engine::Ref<BoonHolder> holder;

private:
    bool Holds(const ActorBoonDefinition* boon) const;
    rt::Subscription added_;
};
