#pragma once
// Turns the engine's animation events that carry an animation event asset
// into a designer-bound event, for the ability caster. Only known events
// pass: every event asset loaded from data is known.

#include <vector>

#include "engine/assets/PersistentEvent.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace engine {
class DataAsset;
}

namespace Gearkit::Actors {

class AnimationEventSO;

class ActorAnimationEventListener : public engine::Behaviour {
public:
    void Awake() override;

    // What the engine's animation events call with their asset argument.
    void Event(engine::DataAsset* argument);

    // The known events, class-wide.
    static std::vector<AnimationEventSO*>& registeredEvents();
    // The current world's first listener (none once it is destroyed).
    static ActorAnimationEventListener* Instance();

    engine::PersistentEvent<AnimationEventSO*> OnEvent;
};

}  // namespace Gearkit::Actors
