#pragma once
// The component that makes an object a character: movement input and look
// direction become movement, turning, jumping and falling once per frame
// through a fixed chain of overridable steps. The hub through which the
// other toolkit parts reach a character.

#include <cstdint>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/assets/PersistentEvent.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "toolkit/Actors/ActorData.h"
#include "toolkit/Actors/ActorFaction.h"
#include "toolkit/Actors/StatScale.h"

namespace engine {
class Animator;
class CharacterController;
class Rigidbody;
class NavMeshAgent;
}  // namespace engine

namespace Gearkit::Actors {

class ActorStatProvider;
class Damageable;

class Actor : public engine::Behaviour {
public:
    enum class ActorInitMode : int32_t { AtCreation = 0, AtFirstFrame = 1, WhenEnabled = 2 };

    struct ActorEvents {
        engine::PersistentEvent<engine::Ref<Actor>> onActorCreated;
        engine::PersistentEvent<engine::Ref<Actor>> onActorDisabled;
        engine::PersistentEvent<engine::Ref<Actor>> onActorDestroyed;

        engine::PersistentEvent<engine::Ref<Actor>>& OnActorCreated() { return onActorCreated; }
        engine::PersistentEvent<engine::Ref<Actor>>& OnActorDisabled() { return onActorDisabled; }
        engine::PersistentEvent<engine::Ref<Actor>>& OnActorDestroyed() { return onActorDestroyed; }
    };

    static constexpr const char* RunBlendParam = "RunBlend";
    static constexpr const char* JumpParam = "Jump";
    static constexpr const char* FreeFallParam = "FreeFall";
    static constexpr const char* MotionSpeedParam = "MotionSpeed";
    static inline int32_t animID_RunBlend = 0;
    static inline int32_t animID_Jump = 0;
    static inline int32_t animID_FreeFall = 0;
    static inline int32_t animID_MotionSpeed = 0;
    // Computes the four identifiers once per process; the start-up hook.
    static void SetupAnimParams();

    // Engine handlers. A derived class that handles one itself replaces
    // these unless it calls them.
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;
    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;
    // Broadcast by the stat provider after a recomputation.
    void OnActorStatsUpdate();

    // Overridable steps.
    virtual glm::vec3 InitialLookDirection();
    virtual void LateFrameStep();
    virtual void Setup();
    virtual void UpdateSpeed();
    virtual void MoveStep();
    virtual void UpdateMovementAnimator(float currentSpeed);
    virtual void RotateStep();
    virtual engine::Transform* GetRotationTransformY();
    virtual engine::Transform* GetRotationTransformX();
    virtual void JumpGravityStep();
    virtual void SetLookDirectionTarget(engine::Transform* target);
    // Ignored while a dash runs.
    virtual void Dash(glm::vec3 dash, float duration, bool disableCharacterController);

    // Along the transform's forward, keeping the controller enabled afterwards.
    void Dash(float duration, float strength);
    // Flat direction to a point, normalised; zero when (nearly) there.
    glm::vec3 DirectionToPosition(glm::vec3 position) const;
    // Looks along `direction` at once, without smoothing.
    void InstantLookDir(glm::vec3 direction);
    // Announces the destruction, then destroys the object.
    void DestroyActor();
    void UpdateEffectTargets();
    engine::Transform* FindEffectTargetWithName(std::string_view name) const;
    std::vector<engine::Transform*> FindAllEffectTargetsWithName(std::string_view name) const;

    // ---- properties
    glm::vec3 Velocity() const { return velocity_; }
    void SetVelocity(glm::vec3 v) { velocity_ = v; }
    std::vector<engine::Transform*> EffectTargets() const;
    void SetEffectTargets(const std::vector<engine::Transform*>& targets);
    ActorStatProvider* StatProvider() const;
    void SetStatProvider(ActorStatProvider* p);
    Gearkit::Actors::Damageable* Damageable() const;
    void SetDamageable(Gearkit::Actors::Damageable* d);
    ActorData* Data() const { return actorData; }
    void SetData(ActorData* d) { actorData = d; }
    ActorFaction* Faction() const { return faction; }
    void SetFaction(ActorFaction* f) { faction = f; }
    bool UpdateMovementAnimation() const { return updateMovementAnimation_; }
    void SetUpdateMovementAnimation(bool v) { updateMovementAnimation_ = v; }
    bool IsGrounded() const { return isGrounded_; }
    void SetIsGrounded(bool v) { isGrounded_ = v; }
    bool Jump() const { return jump_; }
    void SetJump(bool v) { jump_ = v; }
    glm::vec2 MovementInput() const { return _movementInput; }
    // A zero input runs one move step at once.
    void SetMovementInput(glm::vec2 input);
    glm::vec3 LookDirection() const { return lookDirection_; }
    void SetLookDirection(glm::vec3 d) { lookDirection_ = d; }
    bool CanMove() const { return canMove_; }
    void SetCanMove(bool v) { canMove_ = v; }
    bool CanRotate() const { return canRotate_; }
    void SetCanRotate(bool v) { canRotate_ = v; }
    bool IsDashing() const { return isDashing_; }
    void SetIsDashing(bool v) { isDashing_ = v; }
    // Kept for callers; the dash operations don't read it.
    bool CanDash() const { return canDash_; }
    void SetCanDash(bool v) { canDash_ = v; }
    bool HasAnimator() const { return hasAnimator; }
    void SetHasAnimator(bool v) { hasAnimator = v; }
    engine::CharacterController* CharacterController() const;
    void SetCharacterController(engine::CharacterController* c);
    float MaxMovementSpeed() const { return maxMovementSpeed.Value; }
    engine::NavMeshAgent* NavMeshAgent() const;
    float VerticalVelocity() const { return verticalVelocity; }
    float Speed() const { return speed; }
    engine::Animator* Animator() const;
    ActorEvents& ActorEventCallbacks() { return actorEventCallbacks; }

    // ---- designer-set fields
    ActorInitMode initMode = ActorInitMode::AtFirstFrame;
    engine::Ref<ActorStatProvider> statProvider;
    engine::Ref<Gearkit::Actors::Damageable> damageable;
    engine::Ref<engine::Animator> animator;
    engine::Ref<engine::CharacterController> characterController;
    engine::Ref<engine::Rigidbody> rigidBody;
    engine::Ref<engine::NavMeshAgent> navMeshAgent;
    ActorData* actorData = nullptr;
    ActorFaction* faction = nullptr;
    FloatStatScale maxMovementSpeed;
    int32_t whatIsCollision = 0;  // layer mask of the ground
    ActorEvents actorEventCallbacks;

    // ---- run-time state, for derived classes
    float speed = 0.0f;
    bool hasAnimator = false;
    bool hasCharacterController = false;
    bool hasAgent = false;
    bool hasRigidBody = false;
    bool hasDamageable = false;
    float jumpTimeoutDelta = 0.0f;
    float fallTimeoutDelta = 0.0f;
    glm::vec3 lastPosition{0.0f};
    float walkRunAnimBlend = 0.0f;
    float verticalVelocity = 0.0f;
    float rotationVelocityY = 0.0f;
    float rotationVelocityX = 0.0f;
    engine::RoutineHandle dashRoutine;
    glm::vec2 _movementInput{0.0f};

protected:
    // The linked components, only when Setup saw them and they still exist.
    engine::Animator* LinkedAnimator() const;
    engine::CharacterController* LinkedController() const;
    engine::Rigidbody* LinkedRigidbody() const;
    engine::NavMeshAgent* LinkedAgent() const;

private:
    engine::Routine DashRoutine(glm::vec3 dash, float duration, bool disableCharacterController);

    glm::vec3 velocity_{0.0f};
    std::vector<engine::Ref<engine::Transform>> effectTargets_;
    bool updateMovementAnimation_ = true;
    bool isGrounded_ = false;
    bool jump_ = false;
    glm::vec3 lookDirection_{0.0f, 0.0f, 1.0f};
    bool canMove_ = true;
    bool canRotate_ = true;
    bool isDashing_ = false;
    bool canDash_ = true;
};

}  // namespace Gearkit::Actors
