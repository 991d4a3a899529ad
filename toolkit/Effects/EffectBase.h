#pragma once
// A reusable thing done to a character, kept as a data asset: weapons run
// effects when equipped, abilities on animation events, buffs for a while and
// the game's boons per level. Some can be undone.

#include <string>

#include "engine/assets/DataAsset.h"

namespace Gearkit::Actors {

class Actor;

class EffectBase : public engine::DataAsset {
public:
    const std::string& EffectName() const { return _effectName; }

    // Both do nothing here. A subject of none does nothing in every kind.
    virtual void ExecuteEffect(Actor* subject) {}
    virtual void ResetEffect(Actor* subject) {}

    std::string _effectName;
};

}  // namespace Gearkit::Actors
