#pragma once
// What a boon is: a shared, read-only data asset, and the trait tree that
// gates which holder may take it.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/assets/DataAsset.h"
#include "game/GameData.h"

namespace engine {
class Sprite;
}
namespace Gearkit::Actors {
class EffectBase;
}

namespace BoonSystem {

class BoonTrait : public engine::DataAsset {
public:
    BoonTrait* SuperType() const { return superType; }
    std::set<BoonTrait*> Subtypes() const;

    // True when `trait` lies anywhere below this trait.
    bool IsASuperTypeOf(const BoonTrait* trait) const;
    // True when `trait` lies anywhere above this trait.
    bool IsASubtypeOf(const BoonTrait* trait) const;

    // Links every listed subtype back to this trait so both links agree.
    void OnLoaded() override;

    BoonTrait* superType = nullptr;
    std::vector<BoonTrait*> _subtypes;
};

class BoonDefinition : public engine::DataAsset {
public:
    enum class BoonRarity : int32_t { Common = 1, Uncommon = 2, Rare = 3, Epic = 4 };

    engine::Sprite* Icon() const { return _icon; }
    const std::string& DisplayName() const { return _displayName; }
    const std::string& Description() const { return _description; }
    BoonDefinition* Prerequisite() const { return _prerequisite; }
    int32_t StackLimit() const { return _stackLimit; }
    BoonRarity Rarity() const { return _rarity; }
    const std::vector<BoonTrait*>& RequiredTraits() const { return _requiredTraits; }

    engine::Sprite* _icon = nullptr;
    std::string _displayName;
    std::string _description;
    BoonDefinition* _prerequisite = nullptr;
    int32_t _stackLimit = 0;
    BoonRarity _rarity = BoonRarity::Common;
    std::vector<BoonTrait*> _requiredTraits;
};

}  // namespace BoonSystem

// The kind of boon the game uses: a weapon per stack level, or the stat
// effects that hold at each stack level.
class ActorBoonDefinition : public BoonSystem::BoonDefinition,
                            public GameData::Tables::IAssetIdentity {
public:
    enum class BoonType : int32_t { Active = 0, Passive = 1 };
    struct ActorEffectsLevel {
        std::vector<Gearkit::Actors::EffectBase*> Effects;
    };

    const std::vector<engine::Template*>& TemplateBehaviours() const { return templateBehaviours; }
    const std::vector<ActorEffectsLevel>& ActorEffects() const { return actorEffects; }
    BoonType Type() const { return boonType; }
    int32_t ID() const override { return id; }
    void SetID(int32_t v) override { id = v; }

    // A per-level list shorter than the stack limit is reported here; use
    // checks the index again.
    void OnLoaded() override;

    BoonType boonType = BoonType::Active;
    std::vector<engine::Template*> templateBehaviours;
    std::vector<ActorEffectsLevel> actorEffects;
    int32_t id = 0;
};
