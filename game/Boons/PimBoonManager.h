#pragma once
// Composes the offer of up to three boons at every level-up above level 1:
// new weapons and passives within the free slots, further levels of held
// boons, and the boons of companions that joined.

#include <cstdint>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "game/Boons/Boons.h"
#include "runtime/core/Event.h"

class CompanionData;
class CompanionVariable;
namespace Gearkit::Variables {
class IntVariable;
}

class PimBoonManager : public engine::Behaviour {
public:
    void OnPlayerLevelChange(int level);
    void OnCompanionAdd(CompanionData* data);
    // Forgets the holder, restores both slot counts and drops the companion boons.
    void ResetManager();

    BoonHolder* Holder() const { return holder.Get(); }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    BoonSystem::BoonPool* defaultBoonPool = nullptr;
    BoonSystem::BoonPool* companionBoonPool = nullptr;
    Gearkit::Variables::IntVariable* playerLevelVar = nullptr;
    CompanionVariable* companionAddVariable = nullptr;
    int32_t activeWeaponSlots = 4;
    int32_t passiveWeaponSlots = 4;
    engine::Ref<BoonHolder> holder;
    int32_t originalActiveWeaponSlots = 4;
    int32_t originalPassiveWeaponSlots = 4;
    std::vector<BoonSystem::WeightedBoon> availableCompanionBoons;

private:
    std::vector<BoonSystem::WeightedBoon> NewBoonsOfType(
        BoonHolder& h, int type, int free, const std::vector<ActorBoonDefinition*>& held);
    rt::Subscription levelSub_;
    rt::Subscription companionSub_;
};
