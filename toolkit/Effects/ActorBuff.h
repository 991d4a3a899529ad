#pragma once
// A list of effects run on a character for a while, then undone.

#include <string>
#include <vector>

#include "engine/assets/DataAsset.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace Gearkit::Actors {

class Actor;
class EffectBase;

class ActorBuff : public engine::DataAsset {
public:
    const std::string& BuffName() const { return _buffName; }
    // A copy of the list.
    std::vector<EffectBase*> EffectsToApply() const { return _effectsToApply; }

    // Runs on the subject (and stops with it): executes every effect, then
    // removes them after `duration` seconds; a negative duration waits until
    // someone else removes them.
    virtual void Apply(Actor* subject, float duration);
    // Resets every effect of the list on the subject, in order.
    virtual void Remove(Actor* subject);

    std::string _buffName;
    std::vector<EffectBase*> _effectsToApply;

private:
    engine::Routine BuffRoutine(engine::Ref<Actor> subject, float duration);
};

}  // namespace Gearkit::Actors
