/*
 * Listens to the player level and to joining companions, and turns each level above 1 into an
 * offer raised on the world's BoonEvents. Companions add their boon to a list and widen both slot
 * counts, which the next level change reads. That level change gathers companion boons, new boons
 * for free slots and held boons that can still grow, then draws up to three of them by weight. The
 * holder is looked up on first need and kept as a weak reference.
 */
#include "game/Boons/PimBoonManager.h"

#include <algorithm>

#include "engine/core/Debug.h"
#include "engine/core/World.h"
#include "game/Boons/BoonEvents.h"
#include "game/Companions/CompanionData.h"
#include "game/RegisterTypes.h"
#include "toolkit/Variables/Variables.h"

using BoonSystem::Boons;
using BoonSystem::WeightedBoon;

void PimBoonManager::Awake() {
    // Saved before the subscription below: a companion joining first would raise the counts, and
    // ResetManager would then restore the raised values.
    originalActiveWeaponSlots = activeWeaponSlots;
    originalPassiveWeaponSlots = passiveWeaponSlots;
    // At creation, not on the first frame: starting companions join on the
    // player's first frame, which may come before this one's.
    if (companionAddVariable) {
        // The handler holds a Ref instead of a raw pointer and checks it on each call, so a
        // manager that is gone is skipped.
        engine::Ref<PimBoonManager> self(this);
        companionSub_ = companionAddVariable->OnValueChanged.Subscribe([self](CompanionData* d) {
            if (PimBoonManager* m = self.Get()) m->OnCompanionAdd(d);
        });
    }
}

void PimBoonManager::OnEnable() {
    // The check on levelSub_ prevents a second subscription, which would raise two offers per
    // level.
    if (!playerLevelVar || levelSub_) return;
    engine::Ref<PimBoonManager> self(this);
    levelSub_ = playerLevelVar->OnValueChanged.Subscribe([self](int32_t level) {
        if (PimBoonManager* m = self.Get()) m->OnPlayerLevelChange(level);
    });
}

void PimBoonManager::OnDisable() {
    if (playerLevelVar && levelSub_) playerLevelVar->OnValueChanged.Unsubscribe(levelSub_);
    // Cleared so that OnEnable can subscribe again. The companion subscription is kept while
    // disabled, so companions that join meanwhile still count.
    levelSub_ = {};
}

void PimBoonManager::OnDestroy() {
    // The variable asset outlives the scene.
    if (companionAddVariable && companionSub_)
        companionAddVariable->OnValueChanged.Unsubscribe(companionSub_);
    companionSub_ = {};
}

// Stores a copy of the matching pool entry and opens one slot of each type, so 4 and 4 become 5
// and 5. Without a match it logs an error and leaves list and slots as they were.
void PimBoonManager::OnCompanionAdd(CompanionData* data) {
    if (!data) return;
    const WeightedBoon* found = nullptr;
    if (companionBoonPool)
        for (const WeightedBoon& e : companionBoonPool->weightedBoons)
            if (e.obj && e.obj == data->AppliedBoon()) {
                found = &e;
                break;
            }
    if (!found) {
        engine::Debug::LogError("[PimBoonManager] Companion " + data->CompanionName() +
                                    " WeightedBoon not found in companionBoonPool.",
                                this);
        return;
    }
    availableCompanionBoons.push_back(*found);
    ++activeWeaponSlots;
    ++passiveWeaponSlots;
}

void PimBoonManager::ResetManager() {
    // Dropping the holder makes the next level change search for one again; the subscriptions stay
    // in place.
    holder = {};
    activeWeaponSlots = originalActiveWeaponSlots;
    passiveWeaponSlots = originalPassiveWeaponSlots;
    availableCompanionBoons.clear();
}

std::vector<WeightedBoon> PimBoonManager::NewBoonsOfType(
    BoonHolder& h, int type, int free, const std::vector<ActorBoonDefinition*>& held) {
    // The free count goes negative when more boons are held than there are slots, and is then
    // treated as none free.
    if (free <= 0 || !defaultBoonPool) return {};
    std::vector<WeightedBoon> fresh;
    for (WeightedBoon& e : defaultBoonPool->GetUsableWeightedBoons(&h)) {
        auto* actor = dynamic_cast<ActorBoonDefinition*>(e.obj);
        if (!actor || int(actor->Type()) != type) continue;
        // Held boons come in through the pool pass at the end of OnPlayerLevelChange; letting them
        // through here would enter them twice.
        if (std::find(held.begin(), held.end(), actor) != held.end()) continue;
        fresh.push_back(e);
    }
    return Boons::DrawWithoutReplacement(std::move(fresh), free);
}

void PimBoonManager::OnPlayerLevelChange(int level) {
    if (level == 1) return;
    // A holder of an unloaded stage reads as none and is looked up again.
    if (!holder) holder = engine::Ref<BoonHolder>(engine::FindObjectOfType<BoonHolder>());
    BoonHolder* h = holder.Get();
    if (!h) {
        engine::Debug::LogWarning("[PimBoonManager] No boon holder to offer boons to.", this);
        return;
    }

    // Boons that are not ActorBoonDefinition land in neither list and use up no slot. With 4
    // active slots and 3 active boons held, one slot is free, so at most one new active boon
    // becomes a candidate.
    std::vector<ActorBoonDefinition*> heldActive, heldPassive;
    for (auto* b : h->boons)
        if (auto* a = dynamic_cast<ActorBoonDefinition*>(b))
            (a->Type() == ActorBoonDefinition::BoonType::Active ? heldActive : heldPassive)
                .push_back(a);

    std::vector<WeightedBoon> candidates;
    // Companion boons are checked again at each level, since the holder may no longer be able to
    // take one.
    for (const WeightedBoon& e : availableCompanionBoons)
        if (h->CanGetBoon(e.obj)) candidates.push_back(e);

    auto append = [&](std::vector<WeightedBoon> more) {
        candidates.insert(candidates.end(), more.begin(), more.end());
    };
    append(NewBoonsOfType(*h, int(ActorBoonDefinition::BoonType::Active),
                          activeWeaponSlots - int(heldActive.size()), heldActive));
    append(NewBoonsOfType(*h, int(ActorBoonDefinition::BoonType::Passive),
                          passiveWeaponSlots - int(heldPassive.size()), heldPassive));

    // Reads the pool directly, without the weight test of GetUsableWeightedBoons: a held boon of
    // weight 0 is drawn only once no candidate of positive weight is left.
    if (defaultBoonPool)
        for (const WeightedBoon& e : defaultBoonPool->weightedBoons)
            if (e.obj && h->Holds(e.obj) && h->CanGetBoon(e.obj)) candidates.push_back(e);

    BoonSystem::EventBoonsRequestFulfilled message;
    message.holder = h;
    // Just the boon pointers travel on; weights and target holders are dropped, as the message
    // names its one holder. The event is raised even if the list stays empty.
    for (const WeightedBoon& e : Boons::DrawWithoutReplacement(std::move(candidates), 3))
        message.boons.push_back(e.obj);
    BoonSystem::BoonEvents::Of(GetObject().GetWorld()).BoonsRequestFulfilled.Raise(message);
}

// Leaves out the holder, the saved slot counts and the companion list, which are filled at run
// time.
void RegisterPimBoonManager(rt::TypeRegistry& reg) {
    constexpr const char* kModule = "Game";
    engine::RegisterComponent<PimBoonManager>("PimBoonManager", kModule)
        .Base<engine::Behaviour>()
        .Field("defaultBoonPool", &PimBoonManager::defaultBoonPool)
        .Field("companionBoonPool", &PimBoonManager::companionBoonPool)
        .Field("playerLevelVar", &PimBoonManager::playerLevelVar)
        .Field("companionAddVariable", &PimBoonManager::companionAddVariable)
        .Field("activeWeaponSlots", &PimBoonManager::activeWeaponSlots)
        .Field("passiveWeaponSlots", &PimBoonManager::passiveWeaponSlots)
        .Method("ResetManager", &PimBoonManager::ResetManager)
        .Method("OnPlayerLevelChange", &PimBoonManager::OnPlayerLevelChange);
}
