/*
 * Filters the configured companions against the boons the player holds, draws one of the rest by
 * weight and instantiates its pickup at the spawner's position.
 */
#include "game/Companions/CompanionPickupSpawner.h"

#include <algorithm>

#include "engine/assets/Instantiate.h"
#include "engine/core/Registration.h"
#include "engine/core/World.h"
#include "game/Boons/BoonHolder.h"

void CompanionPickupSpawner::DropPickups() {
    // Looked up on each drop, so a holder created or replaced since the last one is found.
    holder = engine::FindObjectOfType<BoonHolder>();
    BoonHolder* h = holder.Get();
    // Stays empty without a holder, which makes each entry that has data a candidate.
    std::vector<BoonSystem::BoonDefinition*> held;
    if (h) held = h->BoonRegistry();
    std::vector<WeightedCompanion> candidates;
    for (const auto& e : companionTemplateDatas) {
        CompanionData* data = e.obj.Data;
        if (!data) continue;
        BoonSystem::BoonDefinition* boon = data->AppliedBoon();
        // A companion counts as joined when its boon is held, so two companions that share a boon
        // rule each other out.
        if (std::find(held.begin(), held.end(), boon) == held.end()) candidates.push_back(e);
    }
    auto drawn = BoonSystem::Boons::GetWeightedElement(candidates);
    // An entry without a pickup template still takes part in the draw; if it wins, nothing drops.
    if (!drawn || !drawn->obj.PickupTemplate) return;
    engine::Instantiate(*drawn->obj.PickupTemplate, GetTransform().Position(),
                        glm::quat(1, 0, 0, 0));
}

void RegisterCompanionTypes(rt::TypeRegistry& reg) {
    constexpr const char* kModule = "Game";
    using C = CompanionPickupSpawner;
    reg.Register<C::CompanionTemplateData>("CompanionPickupSpawner+CompanionTemplateData", kModule)
        .Field("Data", &C::CompanionTemplateData::Data)
        .Field("PickupTemplate", &C::CompanionTemplateData::PickupTemplate);
    reg.Register<C::WeightedCompanion>(
           "BoonSystem.Boons+WeightedElement`1[CompanionPickupSpawner+CompanionTemplateData]",
           kModule)
        .Field("obj", &C::WeightedCompanion::obj)
        .Field("weight", &C::WeightedCompanion::weight);
    engine::RegisterComponent<C>("CompanionPickupSpawner", kModule)
        .Base<engine::Behaviour>()
        .Field("companionTemplateDatas", &C::companionTemplateDatas)
        .Method("DropPickups", &C::DropPickups);
}
