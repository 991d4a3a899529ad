#pragma once
// Spawns the actor's agent while enabled and steers the actor toward it
// through the actor's ordinary movement input.

#include "engine/core/Ref.h"
#include "toolkit/Actors/Ownable.h"

namespace Gearkit::Actors {

class ActorAgent;

class ActorAgentFollower : public OwnableBehaviour {
public:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    bool Following() const { return following; }
    // Stopping zeroes the actor's input.
    void SetFollowing(bool value);
    Gearkit::Actors::ActorAgent* ActorAgent() const { return actorAgent_.Get(); }
    void SetActorAgent(Gearkit::Actors::ActorAgent* agent) { actorAgent_ = agent; }

    engine::Ref<Gearkit::Actors::ActorAgent> templateActorAgent;
    bool following = false;

private:
    engine::Ref<Gearkit::Actors::ActorAgent> actorAgent_;
};

}  // namespace Gearkit::Actors
