#pragma once
// A 2D rigid body on the z = 0 plane, simulated by the world's PhysicsWorld2D.
// Its pose follows the object's transform both ways: the transform is written
// after each physics step, and a transform moved from outside teleports the
// body before the next one. Angles are degrees (counter-clockwise, about +z);
// torque and inertia are in the physics engine's radian-based units.
//
// The body exists while the object is active; switching the object off and
// on again starts it at rest. The gravity scale defaults to 1 (the world's
// gravity is a project setting, (0, -9.81) unless set); top-down games set
// it to 0 per body or zero the world's gravity.

#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Object.h"

class b2Body;

namespace engine {

class Collider2D;
class PhysicsWorld2D;
void RegisterPhysics2DTypes();

enum class RigidbodyType2D { Dynamic = 0, Kinematic = 1, Static = 2 };
enum class ForceMode2D { Force = 0, Impulse = 1 };

class Rigidbody2D : public Component {
public:
    RigidbodyType2D BodyType() const { return bodyType_; }
    void SetBodyType(RigidbodyType2D type);
    bool IsKinematic() const { return bodyType_ == RigidbodyType2D::Kinematic; }
    void SetIsKinematic(bool kinematic) {
        SetBodyType(kinematic ? RigidbodyType2D::Kinematic : RigidbodyType2D::Dynamic);
    }

    float Mass() const { return mass_; }
    // Values of 0 or less are refused (kept at 0.0001).
    void SetMass(float m);
    float Drag() const { return drag_; }
    void SetDrag(float d);
    void SetAngularDrag(float d);
    void SetGravityScale(float s);
    // Rotational inertia about the centre of mass (0 without shapes or frozen).
    float Inertia() const;

    glm::vec2 Velocity() const;
    void SetVelocity(glm::vec2 v);
    float AngularVelocity() const;  // degrees per second
    void SetAngularVelocity(float degreesPerSecond);

    glm::vec2 Position() const;
    void SetPosition(glm::vec2 p);  // teleports now
    float Rotation() const;         // degrees
    void SetRotation(float degrees);
    // Moves the body there during the next physics step (sweeping, so it
    // pushes and meets what lies between).
    void MovePosition(glm::vec2 p);
    void MoveRotation(float degrees);

    void AddForce(glm::vec2 force, ForceMode2D mode = ForceMode2D::Force);
    void AddRelativeForce(glm::vec2 force, ForceMode2D mode = ForceMode2D::Force);
    void AddForceAtPosition(glm::vec2 force, glm::vec2 position,
                            ForceMode2D mode = ForceMode2D::Force);
    void AddTorque(float torque, ForceMode2D mode = ForceMode2D::Force);

    bool IsAwake() const;


    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld2D;
    friend class Collider2D;
    friend void RegisterPhysics2DTypes();

    // Data fields (scene files set them before the body is made).
    RigidbodyType2D bodyType_ = RigidbodyType2D::Dynamic;
    float mass_ = 1.0f;
    float drag_ = 0.0f;
    float angularDrag_ = 0.05f;
    float gravityScale_ = 1.0f;
    bool freezeRotation_ = false;

    // Whether colliders may attach now (the object is active and this body is
    // not being taken away).
    bool CanHost() const;
    b2Body* EnsureBody();
    void DestroyBody();
    void ApplyMass();

    PhysicsWorld2D* world_ = nullptr;
    b2Body* body_ = nullptr;
    bool closed_ = false;
    std::vector<Collider2D*> colliders_;
    // Pose last written to or read from the transform, to notice outside moves.
    glm::vec2 syncedPosition_{0.0f};
    float syncedAngle_ = 0.0f;  // radians
    glm::vec2 preStepVelocity_{0.0f};
    int index_ = -1;  // in the world's body list
    bool moving_ = false;
    glm::vec2 savedVelocity_{0.0f};
    float savedAngular_ = 0.0f;
    bool hasMoveTarget_ = false;
    glm::vec2 moveTarget_{0.0f};
    bool hasRotationTarget_ = false;
    float rotationTarget_ = 0.0f;  // radians
};

}  // namespace engine
