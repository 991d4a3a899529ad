#pragma once
// Drops the pickup of one companion the player does not have yet, drawn by
// weight.

#include <vector>

#include "engine/assets/DataAsset.h"
#include "engine/core/Object.h"
#include "game/Boons/Boons.h"
#include "game/Companions/CompanionData.h"

class BoonHolder;

class CompanionPickupSpawner : public engine::Behaviour {
public:
    struct CompanionTemplateData {
        CompanionData* Data = nullptr;
        engine::Template* PickupTemplate = nullptr;
        bool operator==(const CompanionTemplateData&) const = default;
    };
    using WeightedCompanion = BoonSystem::Boons::WeightedElement<CompanionTemplateData>;

    // Nothing once every companion has joined.
    void DropPickups();

    std::vector<WeightedCompanion> companionTemplateDatas;
    engine::Ref<BoonHolder> holder;
};

void RegisterCompanionTypes(rt::TypeRegistry& reg);
