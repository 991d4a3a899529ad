#pragma once
// A weapon as data: its name, its model's template, the effects it has on
// the character while equipped and the abilities each use casts in turn.

#include <string>
#include <vector>

#include "engine/assets/DataAsset.h"

namespace Gearkit::Actors {

class AbilityBase;
class EffectBase;

class ActorWeapon : public engine::DataAsset {
public:
    const std::string& WeaponName() const { return weaponName; }
    // A template whose root (or a descendant) carries the WeaponModel.
    engine::Template* TemplateModel() const { return templateModel; }
    const std::vector<EffectBase*>& EquipEffects() const { return equipEffects; }
    const std::vector<AbilityBase*>& AbilitySequence() const { return abilitySequence; }

    std::string weaponName;
    engine::Template* templateModel = nullptr;
    std::vector<EffectBase*> equipEffects;
    std::vector<AbilityBase*> abilitySequence;
};

}  // namespace Gearkit::Actors
