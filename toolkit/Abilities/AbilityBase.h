#pragma once
// An ability: a cooldown, resource costs, the animator effect that starts it
// and the effects its animation events run.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets/DataAsset.h"

namespace Gearkit::Actors {

class ActorResource;
class AnimationEventSO;
class EffectAnimator;
class EffectBase;

struct ResourceCost {
    ActorResource* Resource = nullptr;
    int32_t Amount = 0;
};

class AbilityBase : public engine::DataAsset {
public:
    struct EventEffect {
        std::string EventName;  // a label for editors
        AnimationEventSO* Event = nullptr;
        EffectBase* Effect = nullptr;
    };
    struct EventEffectList {
        std::vector<EventEffect> EventEffects;
    };

    const std::string& AbilityName() const { return abilityName; }
    float Cooldown() const { return cooldown; }
    EffectAnimator* InitialAnimatorEffect() const { return initialAnimatorEffect; }
    // Whether the caster may move and turn while casting.
    bool SubjectCanMove() const { return subjectCanMove; }
    const std::vector<ResourceCost>& ResourceCosts() const { return resourceCosts; }
    const std::vector<EventEffect>& EventEffects() const { return eventEffects; }

    std::string abilityName;
    float cooldown = 0.0f;
    EffectAnimator* initialAnimatorEffect = nullptr;
    bool subjectCanMove = false;
    std::vector<ResourceCost> resourceCosts;
    std::vector<EventEffect> eventEffects;
};

}  // namespace Gearkit::Actors
