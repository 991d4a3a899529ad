/*
 * Moves an actor along a navigation path through its ordinary movement input. ActorAgentFollower
 * spawns an ActorAgent when enabled; SetActorAgentDestination sends that agent off, and its Update
 * lets it run only while the actor is near. The follower's Update turns the offset to the agent
 * into movement input, but only after SetFollowing(true), a switch separate from the agent's
 * destination. SimpleActorEngine works apart from these two: it listens to the actor's ability
 * casters and sets flags that say whether movement and rotation should be updated.
 */
#include <cmath>

#include "engine/core/Debug.h"
#include "engine/core/World.h"
#include "engine/navigation/NavMeshAgent.h"
#include "toolkit/Abilities/AbilityBase.h"
#include "toolkit/Abilities/ActorAbilityCaster.h"
#include "toolkit/Actors/Actor.h"
#include "toolkit/Agents/ActorAgent.h"
#include "toolkit/Agents/ActorAgentFollower.h"
#include "toolkit/Agents/SimpleActorEngine.h"
#include "toolkit/RegisterTypes.h"

namespace Gearkit::Actors {

namespace {
// Destroys the whole object the component sits on, not just the component. An agent can be asked
// to go both by its owner's destroyed event and by the follower's OnDisable, so an object already
// destroyed is skipped.
void DestroyObject(engine::Component& c) {
    engine::Object& o = c.GetObject();
    if (!o.IsDestroyed()) o.GetWorld().Destroy(o);
}
}  // namespace

// ---- ActorAgent ---------------------------------------------------------------

engine::NavMeshAgent* ActorAgent::Agent() {
    // SetActorAgentDestination and StopActorAgent come through here, so they also work before
    // Start has run. Update reads agent_ directly.
    if (!agent_) agent_ = GetComponent<engine::NavMeshAgent>();
    return agent_.Get();
}

void ActorAgent::SetAgent(engine::NavMeshAgent* agent) {
    agent_ = agent;
}

void ActorAgent::Start() {
    agent_ = GetComponent<engine::NavMeshAgent>();
    if (!agent_) engine::Debug::LogError("[ActorAgent] No navigation agent on " + Name());
    // One listener per agent, removed with it, so a reused actor does not
    // collect the listeners of agents long gone.
    if (Actor* owner = Owner()) {
        // The listener holds a Ref instead of a bare this and resolves it when the event fires, so
        // it does nothing if the agent is gone by then.
        engine::Ref<ActorAgent> self(this);
        subscribedOwner_ = owner;
        ownerDestroyed_ = owner->ActorEventCallbacks().onActorDestroyed.AddListener(
            [self](engine::Ref<Actor>) {
                if (ActorAgent* agent = self.Get()) DestroyObject(*agent);
            });
    }
}

void ActorAgent::OnDestroy() {
    // Uses the actor remembered in Start rather than Owner(), which may have changed since; the
    // subscription belongs to that actor's event.
    if (Actor* owner = subscribedOwner_.Get())
        owner->ActorEventCallbacks().onActorDestroyed.RemoveListener(ownerDestroyed_);
    subscribedOwner_.Reset();
}

void ActorAgent::Update() {
    engine::NavMeshAgent* agent = agent_.Get();
    if (!agent) return;
    agentStopped = agent->IsStopped();
    if (agentStopped) return;
    // Speed 0 holds the agent in place without clearing its path or its stopped state. With the
    // defaults it runs at 30 while the actor is within 1.5, waits once the gap is larger, and runs
    // again when the actor has caught up.
    agent->SetSpeed(DistanceToActor() <= agentActiveDistance ? activeSpeed : 0.0f);
    // Sent again on every update so that a moving target is followed.
    if (engine::Transform* target = destination.Get()) agent->SetDestination(target->Position());
}

float ActorAgent::DistanceToActor() {
    Actor* owner = Owner();
    if (!owner) return distanceToActor = 0.0f;
    glm::vec3 d = GetTransform().Position() - owner->GetTransform().Position();
    // Only x and z count: an offset of (3, 10, 4) gives 5.
    distanceToActor = std::sqrt(d.x * d.x + d.z * d.z);
    return distanceToActor;
}

void ActorAgent::SetActorAgentDestination(engine::Transform* target) {
    destination = target;
    // A null target clears the destination but leaves the navigation agent as it was;
    // StopActorAgent is the call that halts it.
    if (!target) return;
    if (Actor* owner = Owner()) {
        glm::vec3 from = owner->GetTransform().Position();
        // The head start grows with the distance: for a target 20 away the agent starts 3 ahead.
        // That is beyond the default agentActiveDistance of 1.5, so it waits there until the actor
        // comes closer. Without an owner it starts from where it stands.
        GetTransform().SetPosition(from + (target->Position() - from) * 0.15f);
    }
    if (engine::NavMeshAgent* agent = Agent()) {
        agent->SetDestination(target->Position());
        agent->SetIsStopped(false);
    }
}

// This does not switch the follower off. While `following` is set, the follower goes on steering
// toward the halted agent until the actor is within the leash, so a lasting halt also needs
// SetFollowing(false).
void ActorAgent::StopActorAgent(bool inmediatePauseOwner) {
    if (engine::NavMeshAgent* agent = Agent()) agent->SetIsStopped(true);
    if (inmediatePauseOwner)
        if (Actor* owner = Owner()) owner->SetMovementInput(glm::vec2(0.0f));
    destination.Reset();
}

// ---- ActorAgentFollower ---------------------------------------------------------

void ActorAgentFollower::Awake() {
    _owner = GetComponent<Actor>();
    OnOwnerChanged(_owner.Get());
}

void ActorAgentFollower::OnEnable() {
    Gearkit::Actors::ActorAgent* templ = templateActorAgent.Get();
    if (!templ) {
        engine::Debug::LogError("[ActorAgentFollower] No agent template on " + Name());
        return;
    }
    engine::Transform& t = GetTransform();
    actorAgent_ = SpawnWithOwnership(*templ, t.Position(), t.Rotation());
}

void ActorAgentFollower::OnDisable() {
    if (Gearkit::Actors::ActorAgent* agent = actorAgent_.Get()) DestroyObject(*agent);
    // The reference is dropped here and OnEnable spawns a new agent each time. Following is
    // switched off as well, which clears the last input that would otherwise stay on the actor,
    // and it has to be switched on again after re-enabling.
    actorAgent_.Reset();
    SetFollowing(false);
}

// Switching on only sets the flag; the first input comes with the next Update.
void ActorAgentFollower::SetFollowing(bool value) {
    following = value;
    if (!value)
        if (Actor* owner = Owner()) owner->SetMovementInput(glm::vec2(0.0f));
}

void ActorAgentFollower::Update() {
    if (!following) return;
    Gearkit::Actors::ActorAgent* agent = actorAgent_.Get();
    Actor* owner = Owner();
    if (!agent || !owner) return;
    // The distance is flat and the call also refreshes the agent's distanceToActor. Inside the
    // leash the input is zeroed on each update, so the actor stands still instead of circling the
    // agent.
    if (agent->DistanceToActor() < agent->LeashDistance()) {
        owner->SetMovementInput(glm::vec2(0.0f));
        return;
    }
    glm::vec3 d = agent->GetTransform().Position() - GetTransform().Position();
    float length = glm::length(d);
    // With a leash of 0 the two positions can coincide, and the length check then avoids dividing
    // by zero. Height counts in the length, so an offset of (3, 4, 0) gives the input (0.6, 0).
    d = length > 1e-5f ? d / length : glm::vec3(0.0f);
    owner->SetMovementInput(glm::vec2(d.x, d.z));
    owner->SetLookDirectionTarget(&agent->GetTransform());
}

// ---- SimpleActorEngine ----------------------------------------------------------

void SimpleActorEngine::Awake() {
    if (!Owner()) engine::Debug::LogError("[SimpleActorEngine] No subject actor found on this engine");
    // OnEnable subscribes to exactly this list, so a caster that joins later is not heard until it
    // is in the list and the component is enabled again.
    abilityCasters.clear();
    for (ActorAbilityCaster* c : GetComponentsInChildren<ActorAbilityCaster>(false))
        abilityCasters.emplace_back(c);
}

void SimpleActorEngine::OnEnable() {
    engine::Ref<SimpleActorEngine> self(this);
    for (const auto& ref : abilityCasters) {
        ActorAbilityCaster* caster = ref.Get();
        if (!caster) continue;
        auto& events = caster->ActorCombatEvents();
        CasterSubscriptions s;
        s.caster = caster;
        s.cast = events.onActorCastAbility.AddListener([self](AbilityBase* ability) {
            SimpleActorEngine* e = self.Get();
            if (!e) return;
            // A cast reported without an ability counts as one that forbids movement.
            bool canMove = ability && ability->SubjectCanMove();
            e->updateMovement = canMove;
            e->updateRotation = canMove;
        });
        s.end = events.onActorEndCast.AddListener([self](AbilityBase*) {
            SimpleActorEngine* e = self.Get();
            if (!e) return;
            // All three flags go back to true whatever they were before the cast, so a false set
            // through the setters does not outlast it.
            e->updateMovement = e->updateRotation = e->updateJumpGravity = true;
        });
        subscriptions_.push_back(std::move(s));
    }
}

// Each subscription is removed from the caster it was made on, kept beside it in the record.
// Clearing the list keeps a later OnEnable from piling up old entries.
void SimpleActorEngine::OnDisable() {
    for (auto& s : subscriptions_)
        if (ActorAbilityCaster* caster = s.caster.Get()) {
            caster->ActorCombatEvents().onActorCastAbility.RemoveListener(s.cast);
            caster->ActorCombatEvents().onActorEndCast.RemoveListener(s.end);
        }
    subscriptions_.clear();
}

void SimpleActorEngine::Update() {
    if (!alwaysLookAtDirection) return;
    if (Actor* owner = Owner()) {
        glm::vec2 input = owner->MovementInput();
        // Input y becomes world z: (0, 1) looks along (0, 0, 1).
        owner->SetLookDirection(glm::vec3(input.x, 0.0f, input.y));
    }
}

}  // namespace Gearkit::Actors

namespace Gearkit {

// The agent's runtime values distanceToActor and agentStopped are registered along with its
// settings. SimpleActorEngine's abilityCasters is not, and Awake rebuilds it.
void RegisterAgents(rt::TypeRegistry& reg) {
    using namespace Actors;
    constexpr const char* kModule = "Gearkit";
    engine::RegisterComponent<ActorAgent>("Gearkit.Actors.ActorAgent", kModule)
        .Base<OwnableBehaviour>()
        .Field("destination", &ActorAgent::destination)
        .Field("leashDistance", &ActorAgent::leashDistance)
        .Field("agentActiveDistance", &ActorAgent::agentActiveDistance)
        .Field("activeSpeed", &ActorAgent::activeSpeed)
        .Field("distanceToActor", &ActorAgent::distanceToActor)
        .Field("agentStopped", &ActorAgent::agentStopped)
        .Method("StopActorAgent", &ActorAgent::StopActorAgent);
    engine::RegisterComponent<ActorAgentFollower>("Gearkit.Actors.ActorAgentFollower", kModule)
        .Base<OwnableBehaviour>()
        .Field("templateActorAgent", &ActorAgentFollower::templateActorAgent)
        .Field("following", &ActorAgentFollower::following)
        .Method("SetFollowing", &ActorAgentFollower::SetFollowing);
    engine::RegisterComponent<SimpleActorEngine>("Gearkit.Actors.SimpleActorEngine", kModule)
        .Base<OwnableBehaviour>()
        .Field("updateMovement", &SimpleActorEngine::updateMovement)
        .Field("updateRotation", &SimpleActorEngine::updateRotation)
        .Field("updateJumpGravity", &SimpleActorEngine::updateJumpGravity)
        .Field("alwaysLookAtDirection", &SimpleActorEngine::alwaysLookAtDirection);
}

}  // namespace Gearkit
