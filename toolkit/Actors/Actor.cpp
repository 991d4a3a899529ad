/*
 * Moves, turns and animates a character from a movement input and a look direction. Setup links
 * the optional components and resets the motion state at the moment initMode selects. Each frame
 * Update moves, turns, applies jump and gravity and feeds the animator, using the speed that
 * LateUpdate measured at the end of the frame before; FixedUpdate supplies the ground check. Which
 * component carries the motion, controller, rigidbody or plain transform, is decided through the
 * Linked getters.
 */
#include "toolkit/Actors/Actor.h"

#include <cmath>

#include "engine/animation/Animator.h"
#include "engine/core/Debug.h"
#include "engine/core/Math.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/physics3d/CharacterController.h"
#include "engine/physics3d/Physics.h"
#include "engine/physics3d/Rigidbody.h"
#include "toolkit/Actors/ActorStatProvider.h"
#include "toolkit/Actors/Damageable.h"
#include "toolkit/RegisterTypes.h"

namespace Gearkit::Actors {
namespace {

// The ground check is a sphere of this radius around the actor's position, so it reaches 0.3 in
// every direction and not only downwards.
constexpr float kGroundProbeRadius = 0.3f;

// Wraps into [0, 360), then takes the short way round: (-180, 180].
float ShortestTurn(float target, float current) {
    // From 350 to 10 the difference is -340, which wraps to 20, a short turn forwards. From 10 to
    // 350 it is 340, which becomes -20. Exactly 180 stays positive.
    float delta = target - current;
    delta -= 360.0f * std::floor(delta / 360.0f);
    // Guards against float rounding: a tiny negative difference plus 360 can round to 360 itself,
    // which the next line turns into 0.
    delta = engine::Mathf::Clamp(delta, 0.0f, 360.0f);
    if (delta > 180.0f) delta -= 360.0f;
    return delta;
}

}  // namespace

// Turns the parameter names into the ids that the animator calls use. The ids are shared by all
// actors, so one run at registration is enough.
void Actor::SetupAnimParams() {
    animID_RunBlend = engine::Animator::StringToHash(RunBlendParam);
    animID_Jump = engine::Animator::StringToHash(JumpParam);
    animID_FreeFall = engine::Animator::StringToHash(FreeFallParam);
    animID_MotionSpeed = engine::Animator::StringToHash(MotionSpeedParam);
}

// ---- engine handlers ----------------------------------------------------------

void Actor::Awake() {
    if (initMode == ActorInitMode::AtCreation) Setup();
}

void Actor::OnEnable() {
    // In this mode Setup runs at every enabling, which resets the motion and raises onActorCreated
    // again.
    if (initMode == ActorInitMode::WhenEnabled) Setup();
}

void Actor::Start() {
    if (initMode == ActorInitMode::AtFirstFrame) Setup();
}

void Actor::OnDisable() {
    actorEventCallbacks.onActorDisabled.Invoke(this);
}

void Actor::Update() {
    // The order matters: the move uses the vertical velocity from the last frame's
    // JumpGravityStep, and gravity from this frame takes effect in the next move.
    MoveStep();
    RotateStep();
    JumpGravityStep();
    UpdateMovementAnimator(speed);
}

void Actor::LateUpdate() {
    LateFrameStep();
}

void Actor::FixedUpdate() {
    // Any collider in the whatIsCollision mask counts as ground. The result stands until the next
    // physics step, so several frames may read the same value.
    isGrounded_ = !engine::Physics::OverlapSphere(GetTransform().Position(), kGroundProbeRadius,
                                                  whatIsCollision)
                       .empty();
    if (hasRigidBody) {
        if (auto* body = LinkedRigidbody()) {
            float step = engine::Time::FixedDeltaTime();
            body->AddForce(
                glm::vec3(_movementInput.x * speed * step, 0.0f, _movementInput.y * speed * step));
        }
    }
}

void Actor::OnActorStatsUpdate() {
    // Evaluate refreshes Value from the actor's stats. An agent moves by its own speed setting, so
    // the new value has to be handed to it as well.
    maxMovementSpeed.Evaluate(this);
    if (hasAgent)
        if (auto* agent = LinkedAgent()) agent->SetSpeed(maxMovementSpeed.Value);
}

// ---- steps ------------------------------------------------------------------------

glm::vec3 Actor::InitialLookDirection() {
    return GetTransform().Forward();
}

void Actor::LateFrameStep() {
    UpdateSpeed();
}

// Can run more than once, so it puts the motion state back to rest before it links the components.
// The has flags are set before onActorCreated is raised, so its listeners meet a linked actor.
void Actor::Setup() {
    UpdateEffectTargets();
    speed = 0.0f;
    SetMovementInput(glm::vec2(0.0f));
    velocity_ = glm::vec3(0.0f);
    // Without this the first position-based measurement would count the distance from an old
    // position as one frame of movement.
    lastPosition = GetTransform().Position();
    if (actorData) {
        // Both timeouts start full, so the first jump needs jumpTimeout of grounded time.
        jumpTimeoutDelta = actorData->jumpTimeout;
        fallTimeoutDelta = actorData->fallTimeout;
    }
    lookDirection_ = InitialLookDirection();
    // The flags are taken once here, and the Linked getters return null while a flag is false. A
    // component assigned later is therefore not used until Setup runs again.
    hasAnimator = bool(animator);
    hasCharacterController = bool(characterController);
    hasRigidBody = bool(rigidBody);
    hasAgent = bool(navMeshAgent);
    hasDamageable = bool(damageable);
    if (auto* agent = LinkedAgent()) {
        agent->SetSpeed(maxMovementSpeed.Value);
        if (actorData) agent->SetAngularSpeed(1.0f / actorData->rotationSmoothTime);
    }
    if (hasRigidBody)
        engine::Debug::LogWarning("[Actor] Rigidbody is not fully supported in Actor yet.");
    if (auto* agent = LinkedAgent()) agent->SetSpeed(maxMovementSpeed.Value);
    actorEventCallbacks.onActorCreated.Invoke(this);
    if (auto* controller = LinkedController()) controller->SimpleMove(glm::vec3(0.0f));
}

// Measures the real velocity first and then eases speed towards the wanted one, so an actor
// stopped by a wall has to build up speed again. The controller's own figure is preferred, then
// the rigidbody's, then distance over time: 0.1 moved in 0.02 gives 5.
void Actor::UpdateSpeed() {
    glm::vec3 position = GetTransform().Position();
    float dt = engine::Time::DeltaTime();
    if (auto* controller = LinkedController()) {
        velocity_ = controller->Velocity();
    } else if (auto* body = LinkedRigidbody()) {
        velocity_ = body->Velocity();
    } else if (dt > 0.0f) {
        velocity_ = (position - lastPosition) / dt;
    }
    // With no frame time (a paused game) nothing moved: the last measured
    // velocity stands instead of 0/0.
    lastPosition = position;

    // A rigidbody is driven by forces, so its speed is only measured and not eased.
    if (hasRigidBody) {
        speed = glm::length(velocity_);
        return;
    }
    float target = maxMovementSpeed.Value;
    float current = glm::length(velocity_);
    // Within 0.1 of the target the speed snaps to it, which ends the easing.
    if (current < target - 0.1f || current > target + 0.1f) {
        float accel = actorData ? actorData->movementAccel : 0.0f;
        // From rest with target 5, full input, an acceleration of 10 and a frame of 0.02 the
        // factor is 0.2 and the speed becomes 1. The clamp stops a long frame from overshooting:
        // 0.2 times 10 counts as 1, not 2.
        float eased = current + (target * glm::length(_movementInput) - current) *
                                    engine::Mathf::Clamp01(dt * accel);
        // Keeps three decimals: 1.23456 becomes 1.235.
        speed = engine::Mathf::RoundHalfEven(eased * 1000.0f) / 1000.0f;
    } else {
        speed = target;
    }
}

void Actor::MoveStep() {
    // This holds back the vertical part too, so a controller neither rises nor falls while
    // movement is off.
    if (!canMove_) return;
    float dt = engine::Time::DeltaTime();
    // Input x and y map to world x and z, without regard to where the actor faces. Input (0, 1) at
    // speed 5 over 0.02 moves 0.1 along z.
    glm::vec3 displacement = glm::vec3(_movementInput.x, 0.0f, _movementInput.y) * speed * dt;
    if (auto* controller = LinkedController()) {
        controller->Move(displacement + glm::vec3(0.0f, verticalVelocity * dt, 0.0f));
    } else {
        auto& t = GetTransform();
        // Without a controller only the horizontal part is applied; vertical velocity has no
        // effect here.
        t.SetPosition(t.Position() + displacement);
    }
}

void Actor::UpdateMovementAnimator(float currentSpeed) {
    float goal = 0.0f;
    // With the animation switched off the goal 0 and factor 1 drop the blend to zero at once.
    // Otherwise it closes part of the gap each frame: towards 5 with a factor of 0.2 it goes 0, 1,
    // 1.8.
    float factor = 1.0f;
    if (updateMovementAnimation_) {
        goal = currentSpeed;
        float accel = actorData ? actorData->movementAccel : 0.0f;
        factor = engine::Mathf::Clamp01(engine::Time::DeltaTime() * accel);
    }
    walkRunAnimBlend += (goal - walkRunAnimBlend) * factor;
    if (auto* anim = LinkedAnimator()) {
        anim->SetFloat(animID_RunBlend, walkRunAnimBlend);
        anim->SetFloat(animID_MotionSpeed, 1.0f);
    }
}

void Actor::RotateStep() {
    // Actors with an agent or a rigidbody are not turned here.
    if (!canRotate_ || hasAgent || hasRigidBody) return;
    float smoothTime = actorData ? actorData->rotationSmoothTime : 0.4f;
    float dt = engine::Time::DeltaTime();
    if (engine::Transform* yaw = GetRotationTransformY()) {
        // The angle is measured from the z axis: looking along (1, 0, 0) gives 90 degrees and
        // along (0, 0, 1) gives 0.
        float target = engine::Mathf::Atan2Deg(lookDirection_.x, lookDirection_.z);
        float current = yaw->EulerAngles().y;
        float delta = ShortestTurn(target, current);
        // Aims at current + delta instead of the target, so going from 350 to 10 heads for 370 and
        // not back through 180. rotationVelocityY carries the turning speed from frame to frame.
        float next = engine::Mathf::SmoothDamp(current, current + delta, rotationVelocityY,
                                               smoothTime, engine::Mathf::Infinity, dt);
        yaw->SetRotation(engine::Euler(0.0f, next, 0.0f));
    }
    if (engine::Transform* pitch = GetRotationTransformX()) {
        // The raw x component is read as degrees, as the steps always have.
        float target = lookDirection_.x;
        float current = pitch->EulerAngles().x;
        float delta = ShortestTurn(target, current);
        float next = engine::Mathf::SmoothDamp(current, current + delta, rotationVelocityX,
                                               smoothTime, engine::Mathf::Infinity, dt);
        pitch->SetRotation(engine::Euler(next, 0.0f, 0.0f));
    }
}

engine::Transform* Actor::GetRotationTransformY() {
    return &GetTransform();
}

// With null here the pitch half of RotateStep is skipped; the yaw half turns the actor's own
// transform.
engine::Transform* Actor::GetRotationTransformX() {
    return nullptr;
}

void Actor::JumpGravityStep() {
    // Without actorData there are no gravity or jump values, so the vertical velocity stays as it
    // is.
    if (hasRigidBody || !actorData) return;
    const ActorData& d = *actorData;
    float dt = engine::Time::DeltaTime();
    engine::Animator* anim = LinkedAnimator();
    if (isGrounded_) {
        fallTimeoutDelta = d.fallTimeout;
        if (anim) {
            anim->SetBool(animID_Jump, false);
            anim->SetBool(animID_FreeFall, false);
        }
        // Gravity is added below even on the ground; without this reset the downward speed would
        // keep growing while the actor stands.
        if (verticalVelocity < 0.0f) verticalVelocity = -2.0f;
        // The request is cleared only once the actor is in the air, so one made during the timeout
        // waits on the ground until the timeout has run out.
        if (jump_ && jumpTimeoutDelta <= 0.0f) {
            // A gravity pointing up would ask for the root of a negative number.
            verticalVelocity = std::sqrt(std::max(0.0f, d.jumpHeight * -2.0f * d.gravity));
            if (anim) anim->SetBool(animID_Jump, true);
        }
        if (jumpTimeoutDelta >= 0.0f) jumpTimeoutDelta -= dt;
    } else {
        // Refilled in the air and counted down on the ground, so the wait between jumps begins at
        // landing.
        jumpTimeoutDelta = d.jumpTimeout;
        // The free fall animation starts only after fallTimeout in the air, so a short drop such
        // as a step does not trigger it.
        if (fallTimeoutDelta >= 0.0f)
            fallTimeoutDelta -= dt;
        else if (anim)
            anim->SetBool(animID_FreeFall, true);
        // A jump asked for in the air is dropped and not saved for the landing.
        jump_ = false;
    }
    if (verticalVelocity < d.terminalVelocity) verticalVelocity += d.gravity * dt;
}

void Actor::SetLookDirectionTarget(engine::Transform* target) {
    if (!target) return;
    lookDirection_ = DirectionToPosition(target->Position());
}

void Actor::Dash(glm::vec3 dash, float duration, bool disableCharacterController) {
    // A dash in progress is never replaced; the new request is ignored.
    if (isDashing_) return;
    if (dashRoutine.IsRunning()) StopRoutine(dashRoutine);
    dashRoutine = StartRoutine(DashRoutine(dash, duration, disableCharacterController));
}

engine::Routine Actor::DashRoutine(glm::vec3 dash, float duration,
                                   bool disableCharacterController) {
    // Clears the flag however the routine ends, also when it is stopped.
    struct DashingFlag {
        engine::Ref<Actor> actor;
        // The routine's frame may be destroyed after the actor, so the flag goes through a Ref.
        ~DashingFlag() {
            if (Actor* a = actor.Get()) a->isDashing_ = false;
        }
    } flag{engine::Ref<Actor>(this)};
    isDashing_ = true;
    float elapsed = 0.0f;
    // A controller left disabled by an earlier dash has to be on again before it can move.
    if (auto* controller = LinkedController()) controller->SetEnabled(true);
    // dash is a velocity: 10 for a duration of 0.2 covers about 2 units, plus up to one frame more
    // because the last step is not shortened. A duration of zero or less skips the movement but
    // still applies the final controller state.
    while (elapsed < duration) {
        float dt = engine::Time::DeltaTime();
        // The controller is looked up again each frame, as it may disappear while the routine
        // waits.
        if (auto* controller = LinkedController()) controller->Move(dash * dt);
        elapsed += dt;
        co_await engine::NextFrame{};
    }
    if (auto* controller = LinkedController()) {
        controller->SimpleMove(glm::vec3(0.0f));
        // Reached only when the dash runs to its end; a stopped routine clears the dashing flag
        // but leaves the controller as it is.
        controller->SetEnabled(!disableCharacterController);
    }
}

// ---- operations -----------------------------------------------------------------

void Actor::Dash(float duration, float strength) {
    // strength is the dash speed along the facing direction, not a distance.
    Dash(GetTransform().Forward() * strength, duration, false);
}

// Height is ignored: an offset of (3, 7, 4) gives (0.6, 0, 0.8). A point straight above, below or
// at the actor gives the zero vector instead of a division by zero.
glm::vec3 Actor::DirectionToPosition(glm::vec3 position) const {
    glm::vec3 d = position - GetTransform().Position();
    d.y = 0.0f;
    float length = glm::length(d);
    return length > 1e-5f ? d / length : glm::vec3(0.0f);
}

void Actor::InstantLookDir(glm::vec3 direction) {
    // Stored as well as applied, or RotateStep would turn the actor back to the old direction.
    lookDirection_ = direction;
    if (engine::Transform* yaw = GetRotationTransformY())
        yaw->SetRotation(
            engine::Euler(0.0f, engine::Mathf::Atan2Deg(direction.x, direction.z), 0.0f));
}

void Actor::DestroyActor() {
    // Raised before the destruction, so listeners still receive a live actor.
    actorEventCallbacks.onActorDestroyed.Invoke(this);
    engine::Destroy(GetObject());
}

void Actor::UpdateEffectTargets() {
    // Rebuilds the list from the tagged children. Children added or tagged later are missing until
    // this runs again, and targets given through SetEffectTargets are replaced.
    effectTargets_.clear();
    for (engine::Transform* t : GetComponentsInChildren<engine::Transform>(false))
        if (t->GetObject().CompareTag("EffectTarget")) effectTargets_.emplace_back(t);
}

// Targets destroyed since the list was built are left out, so callers need no null check.
std::vector<engine::Transform*> Actor::EffectTargets() const {
    std::vector<engine::Transform*> out;
    for (const auto& r : effectTargets_)
        if (auto* t = r.Get()) out.push_back(t);
    return out;
}

void Actor::SetEffectTargets(const std::vector<engine::Transform*>& targets) {
    effectTargets_.assign(targets.begin(), targets.end());
}

engine::Transform* Actor::FindEffectTargetWithName(std::string_view name) const {
    // The first match in list order wins. A missing name logs an error, unlike
    // FindAllEffectTargetsWithName, which quietly returns an empty list.
    for (engine::Transform* t : EffectTargets())
        if (t->GetObject().Name() == name) return t;
    engine::Debug::LogError("[Actor] Effect target with name: " + std::string(name) +
                            " not found in Actor: " + GetObject().Name());
    return nullptr;
}

std::vector<engine::Transform*> Actor::FindAllEffectTargetsWithName(std::string_view name) const {
    std::vector<engine::Transform*> out;
    for (engine::Transform* t : EffectTargets())
        if (t->GetObject().Name() == name) out.push_back(t);
    return out;
}

void Actor::SetMovementInput(glm::vec2 input) {
    _movementInput = input;
    // The limit applies to the squared length, so inputs shorter than 1e-5 count as zero. Such an
    // input runs a move step at once instead of waiting for Update.
    if (glm::dot(input, input) < 1e-10f) MoveStep();
}

// ---- links ------------------------------------------------------------------------

ActorStatProvider* Actor::StatProvider() const {
    return statProvider.Get();
}
void Actor::SetStatProvider(ActorStatProvider* p) {
    statProvider = p;
}
Damageable* Actor::Damageable() const {
    return damageable.Get();
}
void Actor::SetDamageable(Gearkit::Actors::Damageable* d) {
    damageable = d;
}

engine::CharacterController* Actor::CharacterController() const {
    return characterController.Get();
}
// Changes the link but not hasCharacterController, so an actor set up without a controller goes on
// ignoring it until Setup runs again.
void Actor::SetCharacterController(engine::CharacterController* c) {
    characterController = c;
}
engine::NavMeshAgent* Actor::NavMeshAgent() const {
    return navMeshAgent.Get();
}
engine::Animator* Actor::Animator() const {
    return animator.Get();
}

// The steps use this and the three getters below instead of the public ones. Null means either
// that Setup found no link or that the component has since gone, so each caller checks the result.
engine::Animator* Actor::LinkedAnimator() const {
    return hasAnimator ? animator.Get() : nullptr;
}
engine::CharacterController* Actor::LinkedController() const {
    return hasCharacterController ? characterController.Get() : nullptr;
}
engine::Rigidbody* Actor::LinkedRigidbody() const {
    return hasRigidBody ? rigidBody.Get() : nullptr;
}
engine::NavMeshAgent* Actor::LinkedAgent() const {
    return hasAgent ? navMeshAgent.Get() : nullptr;
}

}  // namespace Gearkit::Actors

namespace Gearkit {

void RegisterActor(rt::TypeRegistry& reg) {
    using namespace Actors;
    constexpr const char* kModule = "Gearkit";
    // The names are tied to fixed numbers, which must keep matching the order of the enum.
    reg.Register<Actor::ActorInitMode>("Gearkit.Actors.Actor+ActorInitMode", kModule)
        .Values({{"AtCreation", 0}, {"AtFirstFrame", 1}, {"WhenEnabled", 2}});
    reg.Register<Actor::ActorEvents>("Gearkit.Actors.Actor+ActorEvents", kModule)
        .Field("onActorCreated", &Actor::ActorEvents::onActorCreated)
        .Field("onActorDisabled", &Actor::ActorEvents::onActorDisabled)
        .Field("onActorDestroyed", &Actor::ActorEvents::onActorDestroyed);
    engine::RegisterComponent<Actor>("Gearkit.Actors.Actor", kModule)
        .Base<engine::Behaviour>()
        .Field("initMode", &Actor::initMode)
        .Field("statProvider", &Actor::statProvider)
        .Field("damageable", &Actor::damageable)
        .Field("animator", &Actor::animator)
        .Field("characterController", &Actor::characterController)
        .Field("rigidBody", &Actor::rigidBody)
        .Field("navMeshAgent", &Actor::navMeshAgent)
        .Field("actorData", &Actor::actorData)
        .Field("faction", &Actor::faction)
        .Field("maxMovementSpeed", &Actor::maxMovementSpeed)
        .Field("whatIsCollision", &Actor::whatIsCollision)
        .Field("actorEventCallbacks", &Actor::actorEventCallbacks)
        .Method("OnActorStatsUpdate", &Actor::OnActorStatsUpdate)
        .Method("DestroyActor", &Actor::DestroyActor)
        .Method("UpdateEffectTargets", &Actor::UpdateEffectTargets);
    // Done with the registration so that the parameter ids exist before the first actor writes to
    // its animator.
    Actor::SetupAnimParams();
}

}  // namespace Gearkit
