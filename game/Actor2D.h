#pragma once
// The game's actors on the plane (x right, y up): Actor2D moves its transform
// in steps that stop at obstacles and shows a directional sprite; ActorCar2D
// is driven by torque and force on a 2D body.

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Object.h"
#include "engine/core/Timers.h"
#include "toolkit/Actors/Actor.h"
#include "toolkit/Actors/ActorData.h"

namespace engine {
class SpriteRenderer;
class Rigidbody2D;
class Camera;
}  // namespace engine

class ActorData2D : public Gearkit::Actors::ActorData {
public:
    float CollisionSphereRadius() const { return collisionSphereRadius; }
    int32_t SpriteDirectionAngles() const { return spriteDirectionAngles; }

    float collisionSphereRadius = 0.5f;
    int32_t spriteDirectionAngles = 8;
};

class ActorCarData2D : public ActorData2D {
public:
    float BreakStrength() const { return breakStrength; }
    float MaxWheelRotationSpeed() const { return maxWheelRotationSpeed; }

    float breakStrength = 0.0f;
    float maxWheelRotationSpeed = 0.0f;
};

class Actor2D : public Gearkit::Actors::Actor {
public:
    static inline int32_t AnimID_Direction = 0;
    static inline int32_t AnimID_ChangeDirection = 0;
    static void SetupAnimParams();

    void Awake() override;
    void LateUpdate() override;
    void FixedUpdate() override;
    void OnDisable() override;

    glm::vec3 InitialLookDirection() override;
    void Setup() override;
    void MoveStep() override;
    // One step movement over `dt` seconds.
    void MoveStepWith(float dt);
    void RotateStep() override;
    void JumpGravityStep() override {}
    virtual void UpdateRotationSprite();

    engine::Rigidbody2D* RB2D() const;
    ActorData2D* Data2D() const { return actorData2D; }
    // The sector chosen for an angle in degrees, from a table of n entries.
    static float SectorFor(float angleDegrees, const std::vector<float>& table);

    engine::Ref<engine::SpriteRenderer> spriteRenderer;
    engine::Ref<engine::Rigidbody2D> rb2D;
    bool hasSpriteRenderer = false;
    std::vector<float> angleIntervalsForSprite;
    engine::Ref<engine::Camera> cam;
    ActorData2D* actorData2D = nullptr;
    engine::Throttled disposableRotationEvent;
};

// A wheel that turns its object by a rotation vector, degrees per second.
class WheelSpinner : public engine::Behaviour {
public:
    void Update() override;
    glm::vec3 rotation{0.0f};
};

class ActorCar2D : public Actor2D {
public:
    void Awake() override;
    void FixedUpdate() override;
    void MoveStep() override {}
    void RotateStep() override {}

    // One physics step of driving; public for tests.
    void DriveStep(float step);

    std::vector<engine::Ref<WheelSpinner>> wheelSpinners;
    ActorCarData2D* carData2D = nullptr;
    float torqueInput = 0.0f;
    float rb2DVelocityMag = 0.0f;
    glm::vec3 rb2DAppliedForce{0.0f};
};
