#pragma once
// The invisible object that carries a navigation agent ahead of its actor:
// it heads for its destination only while the actor keeps up (within
// agentActiveDistance), and the actor's follower steers toward it.

#include "engine/core/Ref.h"
#include "runtime/core/Event.h"
#include "toolkit/Actors/Ownable.h"

namespace engine {
class NavMeshAgent;
}

namespace Gearkit::Actors {

class ActorAgent : public OwnableBehaviour {
public:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // The flat distance to the actor (height ignored), also kept in
    // distanceToActor; 0 without an actor.
    virtual float DistanceToActor();
    // Places the agent 15% of the way from the actor to the target and sets
    // off toward it.
    void SetActorAgentDestination(engine::Transform* target);
    // Stops the agent and forgets the destination; with the flag the actor's
    // input is zeroed at once.
    void StopActorAgent(bool inmediatePauseOwner);

    float LeashDistance() const { return leashDistance; }
    void SetLeashDistance(float v) { leashDistance = v; }
    // The navigation agent on this object, found when first needed.
    engine::NavMeshAgent* Agent();
    void SetAgent(engine::NavMeshAgent* agent);

    engine::Ref<engine::Transform> destination;
    float leashDistance = 0.3f;
    float agentActiveDistance = 1.5f;
    float activeSpeed = 30.0f;
    float distanceToActor = 0.0f;
    bool agentStopped = false;

private:
    engine::Ref<engine::NavMeshAgent> agent_;
    engine::Ref<Actor> subscribedOwner_;
    rt::Subscription ownerDestroyed_;
};

}  // namespace Gearkit::Actors
