#pragma once
// A 3D rigid body, integrated by the world's PhysicsWorld3D at each physics
// step: gravity, forces and drag change its velocity, the velocity moves its
// transform, and its solid colliders are pushed out of the solid colliders
// around them (losing the speed that pointed into them). It does not turn:
// the toolkit only needs it to carry and to be pushed. A kinematic body is
// moved by its transform only.

#include <glm/glm.hpp>

#include "engine/core/Object.h"

namespace engine {

class PhysicsWorld3D;
void RegisterPhysics3DTypes();

enum class ForceMode { Force = 0, Impulse = 1, VelocityChange = 2, Acceleration = 5 };

class Rigidbody : public Component {
public:
    glm::vec3 Velocity() const { return velocity_; }
    void SetVelocity(glm::vec3 v);
    bool IsKinematic() const { return isKinematic_; }
    void SetIsKinematic(bool k);
    void SetUseGravity(bool g) { useGravity_ = g; }
    float Mass() const { return mass_; }
    void SetMass(float m);  // kept at 0.0001 or more
    float Drag() const { return drag_; }
    void SetDrag(float d);

    glm::vec3 Position() const;
    void MovePosition(glm::vec3 p);  // at the next physics step

    // Force and Acceleration act over the next physics step; Impulse and
    // VelocityChange change the velocity at once. Ignored while kinematic.
    void AddForce(glm::vec3 force, ForceMode mode = ForceMode::Force);

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld3D;
    friend void RegisterPhysics3DTypes();
    bool isKinematic_ = false;
    bool useGravity_ = true;
    float mass_ = 1.0f;
    float drag_ = 0.0f;
    glm::vec3 velocity_{0.0f};
    glm::vec3 pendingAcceleration_{0.0f};
    bool hasMoveTarget_ = false;
    glm::vec3 moveTarget_{0.0f};
    glm::vec3 preStepVelocity_{0.0f};
    PhysicsWorld3D* world_ = nullptr;
    int index_ = -1;
};

}  // namespace engine
